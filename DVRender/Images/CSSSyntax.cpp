/*
 * Turns CSS text into tokens, groups tokens into rules and declarations, and writes tokens back as
 * text. The text is first decoded and normalised to code points. The Tokenizer then walks it with
 * one-code-point lookahead (peek) and consumption (take), producing one token per call to next.
 * declarationsIn and parseStyleSheet walk the token list and use afterComponent to step over
 * nested blocks whole. serialize writes tokens only where the result tokenizes back to the same
 * tokens, calling tokenize itself to check. urlAt reads a URL value in either of the two token
 * shapes the tokenizer gives it.
 */
#include "DVRender/Images/CSSSyntax.hpp"

#include "DVModel/UTF8.hpp"

#include <cstddef>

namespace dv::css {

namespace {

// Lies above every Unicode scalar, so no input code point can equal it. peek and take return it
// past the end.
constexpr char32_t EOF_CP = 0xFFFFFFFF;
constexpr char32_t REPLACEMENT = 0xFFFD;

// Newlines normalised to LF, NUL and surrogates to U+FFFD.
std::u32string preprocessed(std::string_view text) {
    // A CR LF pair becomes one LF, and a lone CR or FF becomes LF: "a\r\nb\rc" turns into
    // "a\nb\nc". After this step, isNewline only has to test LF.
    const std::u32string in = decodeUTF8ToCodePoints(text);
    std::u32string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        char32_t c = in[i];
        if (c == U'\r') {
            if (i + 1 < in.size() && in[i + 1] == U'\n') ++i;
            c = U'\n';
        } else if (c == U'\f') {
            c = U'\n';
        } else if (c == 0 || (c >= 0xD800 && c <= 0xDFFF)) {
            c = REPLACEMENT;
        }
        out.push_back(c);
    }
    return out;
}

bool isDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool isHexDigit(char32_t c) { return isDigit(c) || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F'); }
bool isLetter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
bool isNewline(char32_t c) { return c == U'\n'; }
bool isWhitespace(char32_t c) { return c == U'\n' || c == U'\t' || c == U' '; }
// Every code point from 0x80 up starts an identifier. The EOF sentinel is excluded because it too
// is above 0x80.
bool isIdentStart(char32_t c) { return isLetter(c) || (c >= 0x80 && c != EOF_CP) || c == U'_'; }
bool isIdentChar(char32_t c) { return isIdentStart(c) || isDigit(c) || c == U'-'; }
// Controls other than tab, LF, FF and CR, plus DEL. These make an unquoted url() bad.
bool isNonPrintable(char32_t c) { return c <= 8 || c == 0x0B || (c >= 0x0E && c <= 0x1F) || c == 0x7F; }

// The caller must pass a hex digit: anything else falls into the uppercase branch and gives a
// meaningless value.
int hexValue(char32_t c) {
    if (isDigit(c)) return static_cast<int>(c - U'0');
    if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a' + 10);
    return static_cast<int>(c - U'A' + 10);
}

class Tokenizer {
public:
    explicit Tokenizer(std::string_view text) : in_(preprocessed(text)) {}

    std::vector<Token> run() {
        std::vector<Token> out;
        for (;;) {
            consumeComments();
            if (peek(0) == EOF_CP) break;
            out.push_back(next());
        }
        return out;
    }

private:
    char32_t peek(std::size_t k) const { return pos_ + k < in_.size() ? in_[pos_ + k] : EOF_CP; }
    // Past the end it still advances pos_, so peek goes on reporting EOF afterwards.
    char32_t take() { return pos_ < in_.size() ? in_[pos_++] : (++pos_, EOF_CP); }

    void consumeComments() {
        while (peek(0) == U'/' && peek(1) == U'*') {
            pos_ += 2;
            while (pos_ < in_.size() && !(peek(0) == U'*' && peek(1) == U'/')) ++pos_;
            pos_ = pos_ < in_.size() ? pos_ + 2 : in_.size();
        }
    }

    // A backslash escapes anything but a newline, EOF included; consumeEscape then turns EOF into
    // U+FFFD.
    static bool validEscape(char32_t a, char32_t b) { return a == U'\\' && !isNewline(b); }

    static bool startsIdent(char32_t a, char32_t b, char32_t c) {
        // After "-", an ident needs an ident start, a second "-" (as in "--x") or an escape. "-5"
        // is not an ident; next sends it to the number path first.
        if (a == U'-') return isIdentStart(b) || b == U'-' || validEscape(b, c);
        if (isIdentStart(a)) return true;
        return a == U'\\' && validEscape(a, b);
    }

    static bool startsNumber(char32_t a, char32_t b, char32_t c) {
        // "+5", "-.5", ".5" and "7" start numbers; "+." and "+a" do not.
        if (a == U'+' || a == U'-') return isDigit(b) || (b == U'.' && isDigit(c));
        if (a == U'.') return isDigit(b);
        return isDigit(a);
    }

    // After the backslash.
    char32_t consumeEscape() {
        const char32_t c = take();
        if (c == EOF_CP) return REPLACEMENT;
        // A non-hex character stands for itself: "\;" gives ";".
        if (!isHexDigit(c)) return c;
        std::uint32_t v = static_cast<std::uint32_t>(hexValue(c));
        // Up to six hex digits in all, then one white-space character is eaten as the terminator.
        // "\41 B" gives "A" followed by "B".
        for (int n = 1; n < 6 && isHexDigit(peek(0)); ++n) v = v * 16 + static_cast<std::uint32_t>(hexValue(take()));
        if (isWhitespace(peek(0))) take();
        // Zero, surrogates and values above U+10FFFF all become U+FFFD.
        if (v == 0 || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) return REPLACEMENT;
        return static_cast<char32_t>(v);
    }

    std::string consumeIdentSequence() {
        std::string out;
        for (;;) {
            const char32_t c = peek(0);
            if (isIdentChar(c)) {
                appendUTF8(out, take());
            } else if (validEscape(c, peek(1))) {
                take();
                appendUTF8(out, consumeEscape());
            } else {
                return out;
            }
        }
    }

    // Returns the number's text as written, not its value. This keeps "1.50" and "1.5" distinct in
    // the tokens and on output.
    std::string consumeNumber() {
        std::string repr;
        if (peek(0) == U'+' || peek(0) == U'-') repr += static_cast<char>(take());
        while (isDigit(peek(0))) repr += static_cast<char>(take());
        if (peek(0) == U'.' && isDigit(peek(1))) {
            repr += static_cast<char>(take());
            while (isDigit(peek(0))) repr += static_cast<char>(take());
        }
        const char32_t e = peek(0);
        // An exponent is taken only when a digit follows it, optionally after a sign. "1e5" is one
        // number, while "1em" becomes the dimension "1" with unit "em".
        if ((e == U'e' || e == U'E') &&
            (isDigit(peek(1)) || ((peek(1) == U'+' || peek(1) == U'-') && isDigit(peek(2))))) {
            repr += static_cast<char>(take());
            if (!isDigit(peek(0))) repr += static_cast<char>(take());
            while (isDigit(peek(0))) repr += static_cast<char>(take());
        }
        return repr;
    }

    // "10px" gives a dimension with number "10" and value "px", "50%" gives a percentage, and "3"
    // a plain number.
    Token numeric() {
        Token t;
        t.number = consumeNumber();
        if (startsIdent(peek(0), peek(1), peek(2))) {
            t.type = TokenType::dimension;
            t.value = consumeIdentSequence();
        } else if (peek(0) == U'%') {
            take();
            t.type = TokenType::percentage;
        } else {
            t.type = TokenType::number;
        }
        return t;
    }

    // Consumes up to ")" or EOF. Escapes are consumed whole, so "\)" does not end the bad URL.
    void consumeBadURLRemnants() {
        for (;;) {
            const char32_t c = take();
            if (c == U')' || c == EOF_CP) return;
            if (validEscape(c, peek(0))) consumeEscape();
        }
    }

    // Reads the body of an unquoted url(). White space is allowed only at the ends: "url( a.png )"
    // gives "a.png", while "url(a b)" is a badURL.
    Token url() {
        Token t{TokenType::url, {}, {}, false};
        while (isWhitespace(peek(0))) take();
        for (;;) {
            const char32_t c = take();
            // EOF ends the URL with what was read so far rather than making it bad.
            if (c == U')' || c == EOF_CP) return t;
            if (isWhitespace(c)) {
                while (isWhitespace(peek(0))) take();
                if (peek(0) == U')' || peek(0) == EOF_CP) {
                    take();
                    return t;
                }
                consumeBadURLRemnants();
                return {TokenType::badURL, {}, {}, false};
            }
            // Quotes, "(" and non-printable characters cannot stand unescaped in an unquoted URL.
            if (c == U'"' || c == U'\'' || c == U'(' || isNonPrintable(c)) {
                consumeBadURLRemnants();
                return {TokenType::badURL, {}, {}, false};
            }
            if (c == U'\\') {
                if (validEscape(c, peek(0))) {
                    appendUTF8(t.value, consumeEscape());
                    continue;
                }
                consumeBadURLRemnants();
                return {TokenType::badURL, {}, {}, false};
            }
            appendUTF8(t.value, c);
        }
    }

    Token identLike() {
        std::string name = consumeIdentSequence();
        if (equalsIgnoringASCIICase(name, "url") && peek(0) == U'(') {
            take();
            while (isWhitespace(peek(0)) && isWhitespace(peek(1))) take();
            const char32_t a = peek(0), b = peek(1);
            // A quoted url(...) becomes a function token named url, with the string following as
            // its own token; urlAt reads both shapes.
            if (a == U'"' || a == U'\'' || (isWhitespace(a) && (b == U'"' || b == U'\''))) {
                return {TokenType::function, std::move(name), {}, false};
            }
            return url();
        }
        if (peek(0) == U'(') {
            take();
            return {TokenType::function, std::move(name), {}, false};
        }
        return {TokenType::ident, std::move(name), {}, false};
    }

    Token string(char32_t quote) {
        Token t{TokenType::string, {}, {}, false};
        for (;;) {
            const char32_t c = peek(0);
            // A string unterminated at EOF still counts as a string.
            if (c == EOF_CP) return t;
            if (c == quote) {
                take();
                return t;
            }
            // An unescaped newline makes the string bad and is left in place, to be read as white
            // space.
            if (isNewline(c)) return {TokenType::badString, {}, {}, false};
            take();
            if (c == U'\\') {
                if (peek(0) == EOF_CP) continue;
                // A backslash followed by a newline is a line continuation: both are dropped. A
                // backslash at EOF is dropped too.
                if (isNewline(peek(0))) {
                    take();
                    continue;
                }
                appendUTF8(t.value, consumeEscape());
                continue;
            }
            appendUTF8(t.value, c);
        }
    }

    Token delim(char32_t c) {
        Token t{TokenType::delim, {}, {}, false};
        appendUTF8(t.value, c);
        return t;
    }

    // The order of tests matters. The number check comes before the "-" cases, so "-5" is a
    // number; "-->" is tested before idents, so it is CDC and not an ident.
    Token next() {
        const char32_t c = peek(0);
        if (isWhitespace(c)) {
            while (isWhitespace(peek(0))) take();
            return {TokenType::whitespace, {}, {}, false};
        }
        if (c == U'"' || c == U'\'') {
            take();
            return string(c);
        }
        if (c == U'#') {
            if (isIdentChar(peek(1)) || validEscape(peek(1), peek(2))) {
                take();
                // hashIsID is set when the text after "#" would start an ident: "#abc" sets it,
                // "#123" does not.
                Token t{TokenType::hash, {}, {}, startsIdent(peek(0), peek(1), peek(2))};
                t.value = consumeIdentSequence();
                return t;
            }
            return delim(take());
        }
        if (startsNumber(c, peek(1), peek(2))) return numeric();
        if (c == U'-') {
            if (peek(1) == U'-' && peek(2) == U'>') {
                pos_ += 3;
                return {TokenType::cdc, {}, {}, false};
            }
            if (startsIdent(c, peek(1), peek(2))) return identLike();
            return delim(take());
        }
        if (c == U'<' && peek(1) == U'!' && peek(2) == U'-' && peek(3) == U'-') {
            pos_ += 4;
            return {TokenType::cdo, {}, {}, false};
        }
        if (c == U'@') {
            take();
            // "@media" gives an at-keyword; an "@" that starts no ident is a delim.
            if (startsIdent(peek(0), peek(1), peek(2))) return {TokenType::atKeyword, consumeIdentSequence(), {}, false};
            return delim(U'@');
        }
        if (c == U'\\') {
            if (validEscape(c, peek(1))) return identLike();
            return delim(take());
        }
        if (isIdentStart(c)) return identLike();
        take();
        switch (c) {
            case U'(': return {TokenType::openParen, {}, {}, false};
            case U')': return {TokenType::closeParen, {}, {}, false};
            case U'[': return {TokenType::openSquare, {}, {}, false};
            case U']': return {TokenType::closeSquare, {}, {}, false};
            case U'{': return {TokenType::openCurly, {}, {}, false};
            case U'}': return {TokenType::closeCurly, {}, {}, false};
            case U',': return {TokenType::comma, {}, {}, false};
            case U':': return {TokenType::colon, {}, {}, false};
            case U';': return {TokenType::semicolon, {}, {}, false};
            default: return delim(c);
        }
    }

    std::u32string in_;
    std::size_t pos_ = 0;
};

bool opensBlock(TokenType t) {
    return t == TokenType::function || t == TokenType::openParen || t == TokenType::openSquare ||
           t == TokenType::openCurly;
}

// The index after the component value at `i`: one token, or a block or function with what it
// holds up to its matching end (or the end of the tokens).
std::size_t afterComponent(const std::vector<Token>& tokens, std::size_t i) {
    // Tracks a stack of expected closers, where a function closes with ")". A closer that does not
    // match the top is skipped. For example, in "f(", "[", ")", "]", ")", the first ")" is skipped
    // and the last one ends the component.
    if (!opensBlock(tokens[i].type)) return i + 1;
    std::vector<TokenType> ends;
    for (; i < tokens.size(); ++i) {
        const TokenType t = tokens[i].type;
        if (opensBlock(t)) {
            ends.push_back(t == TokenType::openSquare  ? TokenType::closeSquare
                           : t == TokenType::openCurly ? TokenType::closeCurly
                                                       : TokenType::closeParen);
        } else if (t == ends.back()) {
            ends.pop_back();
            if (ends.empty()) return i + 1;
        }
    }
    return tokens.size();
}

bool isSpace(const Token& t) { return t.type == TokenType::whitespace; }

std::optional<Declaration> declarationOf(const std::vector<Token>& tokens, std::size_t begin, std::size_t end) {
    Declaration d;
    d.name = tokens[begin].value;
    // Property names are lowered in ASCII only, so "Color" and "color" are one property.
    for (char& c : d.name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    std::size_t i = begin + 1;
    while (i < end && isSpace(tokens[i])) ++i;
    // Without a colon after the name and optional white space, there is no declaration.
    if (i >= end || tokens[i].type != TokenType::colon) return std::nullopt;
    ++i;
    while (i < end && isSpace(tokens[i])) ++i;
    std::size_t last = end;
    while (last > i && isSpace(tokens[last - 1])) --last;
    // "!" and "important", white space allowed between and after.
    if (last > i && tokens[last - 1].type == TokenType::ident && equalsIgnoringASCIICase(tokens[last - 1].value, "important")) {
        std::size_t bang = last - 1;
        while (bang > i && isSpace(tokens[bang - 1])) --bang;
        if (bang > i && tokens[bang - 1].type == TokenType::delim && tokens[bang - 1].value == "!") {
            d.important = true;
            last = bang - 1;
            while (last > i && isSpace(tokens[last - 1])) --last;
        }
    }
    // The value keeps its inner white space; only the ends are trimmed.
    d.value.assign(tokens.begin() + static_cast<std::ptrdiff_t>(i), tokens.begin() + static_cast<std::ptrdiff_t>(last));
    return d;
}

std::vector<Declaration> declarationsIn(const std::vector<Token>& tokens, std::size_t begin, std::size_t end) {
    std::vector<Declaration> out;
    std::size_t i = begin;
    while (i < end) {
        const TokenType t = tokens[i].type;
        if (t == TokenType::whitespace || t == TokenType::semicolon) {
            ++i;
            continue;
        }
        // An at-rule or anything else that starts no declaration: skipped to the next ";"
        // (an at-rule's block ends it too).
        std::size_t stop = i;
        // Steps over whole components, so a ";" inside "(...)" or "{...}" does not end the
        // declaration.
        while (stop < end && tokens[stop].type != TokenType::semicolon) {
            const bool block = tokens[stop].type == TokenType::openCurly;
            stop = std::min(afterComponent(tokens, stop), end);
            // An at-rule ends after its block even without a ";".
            if (block && t == TokenType::atKeyword) break;
        }
        // Only runs that start with an ident can become declarations; anything else is skipped
        // silently.
        if (t == TokenType::ident) {
            if (auto d = declarationOf(tokens, i, stop)) out.push_back(std::move(*d));
        }
        i = stop;
    }
    return out;
}

}  // namespace

// Folds ASCII letters only; all other bytes must match exactly.
bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::vector<Token> tokenize(std::string_view text) { return Tokenizer(text).run(); }

std::vector<Declaration> parseDeclarations(const std::vector<Token>& tokens) {
    return declarationsIn(tokens, 0, tokens.size());
}

std::vector<Declaration> parseDeclarations(std::string_view text) { return parseDeclarations(tokenize(text)); }

std::vector<Rule> parseStyleSheet(std::string_view text) {
    const std::vector<Token> tokens = tokenize(text);
    std::vector<Rule> out;
    std::size_t i = 0;
    while (i < tokens.size()) {
        const TokenType t = tokens[i].type;
        if (t == TokenType::whitespace || t == TokenType::cdo || t == TokenType::cdc) {
            ++i;
            continue;
        }
        Rule rule;
        if (t == TokenType::atKeyword) rule.atRule = tokens[i++].value;
        const std::size_t preludeBegin = i;
        // The prelude runs to the first top-level "{", or for an at-rule to a ";" as well. For
        // example, "@import url(x);" gives atRule "import", prelude [url], and no block.
        while (i < tokens.size() && tokens[i].type != TokenType::openCurly &&
               !(rule.atRule && tokens[i].type == TokenType::semicolon)) {
            i = afterComponent(tokens, i);
        }
        std::size_t preludeEnd = i;
        while (preludeEnd > preludeBegin && isSpace(tokens[preludeEnd - 1])) --preludeEnd;
        std::size_t preludeStart = preludeBegin;
        while (preludeStart < preludeEnd && isSpace(tokens[preludeStart])) ++preludeStart;
        rule.prelude.assign(tokens.begin() + static_cast<std::ptrdiff_t>(preludeStart),
                            tokens.begin() + static_cast<std::ptrdiff_t>(preludeEnd));
        // This branch runs when the tokens ran out before a block or ";".
        if (i >= tokens.size()) {
            // A qualified rule without a block is no rule; an at-rule may end at the end.
            if (rule.atRule) out.push_back(std::move(rule));
            break;
        }
        if (tokens[i].type == TokenType::semicolon) {
            ++i;
            out.push_back(std::move(rule));
            continue;
        }
        const std::size_t blockEnd = afterComponent(tokens, i);
        // The closing "}" is excluded only when it is actually there; an unterminated block runs
        // to the end of the tokens.
        const std::size_t contentEnd =
            blockEnd > i + 1 && blockEnd <= tokens.size() && tokens[blockEnd - 1].type == TokenType::closeCurly
                ? blockEnd - 1
                : blockEnd;
        rule.hasBlock = true;
        rule.declarations = declarationsIn(tokens, i + 1, contentEnd);
        out.push_back(std::move(rule));
        i = blockEnd;
    }
    return out;
}

namespace {

// Every code point must be an ident character and not U+FFFD. The start test applies unless
// mayStartAnywhere is set, which hash names use so that "#123" can be written while the ident
// "123" cannot.
bool writableName(std::string_view name, bool mayStartAnywhere) {
    if (name.empty()) return false;
    const std::u32string cps = decodeUTF8ToCodePoints(name);
    for (char32_t c : cps) {
        if (!isIdentChar(c) || c == REPLACEMENT) return false;
    }
    if (mayStartAnywhere) return true;
    const char32_t a = cps[0], b = cps.size() > 1 ? cps[1] : EOF_CP;
    return isIdentStart(a) || (a == U'-' && (isIdentStart(b) || b == U'-'));
}

// Nothing is ever escaped, so strings that would need escapes are refused. Single quotes are used
// when the value holds a double quote.
std::optional<std::string> writeString(const std::string& value) {
    const bool hasDouble = value.find('"') != std::string::npos;
    const bool hasSingle = value.find('\'') != std::string::npos;
    // "/*" inside a string opens no comment, yet a string that holds it would leave the style
    // text with a comment opener in it, which no reader of that text should have to tell apart.
    if ((hasDouble && hasSingle) || value.find('\\') != std::string::npos || value.find('\n') != std::string::npos ||
        value.find("/*") != std::string::npos) {
        return std::nullopt;
    }
    const char quote = hasDouble ? '\'' : '"';
    return quote + value + quote;
}

// Returns absent for any token that cannot be written without escapes. Function names are lowered,
// which is why sameTokens ignores their case.
std::optional<std::string> writeToken(const Token& t) {
    switch (t.type) {
        case TokenType::ident: if (writableName(t.value, false)) return t.value; break;
        case TokenType::function: {
            if (!writableName(t.value, false)) break;
            std::string name = t.value;
            for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            return name + "(";
        }
        case TokenType::atKeyword: if (writableName(t.value, false)) return "@" + t.value; break;
        case TokenType::hash: if (writableName(t.value, true)) return "#" + t.value; break;
        case TokenType::string: return writeString(t.value);
        case TokenType::url: {
            for (unsigned char c : t.value) {
                // White space, quotes, parentheses, backslash and controls would end or spoil an
                // unquoted url().
                if (c <= ' ' || c == '"' || c == '\'' || c == '(' || c == ')' || c == '\\' || c == 0x7F) return std::nullopt;
            }
            if (t.value.find("/*") != std::string::npos) return std::nullopt;  // as in a string
            return "url(" + t.value + ")";
        }
        // A lone backslash would begin an escape when read back.
        case TokenType::delim: if (t.value != "\\") return t.value; break;
        case TokenType::number: return t.number;
        case TokenType::percentage: return t.number + "%";
        case TokenType::dimension: if (writableName(t.value, false)) return t.number + t.value; break;
        case TokenType::whitespace: return " ";
        case TokenType::colon: return ":";
        case TokenType::semicolon: return ";";
        case TokenType::comma: return ",";
        case TokenType::openSquare: return "[";
        case TokenType::closeSquare: return "]";
        case TokenType::openParen: return "(";
        case TokenType::closeParen: return ")";
        case TokenType::openCurly: return "{";
        case TokenType::closeCurly: return "}";
        case TokenType::badString:
        case TokenType::badURL:
        case TokenType::cdo:
        case TokenType::cdc: break;
    }
    return std::nullopt;
}

// Tokens equal but for a function name's letter case.
bool sameTokens(const std::vector<Token>& a, const std::vector<Token>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].type != b[i].type || a[i].number != b[i].number || a[i].hashIsID != b[i].hashIsID) return false;
        if (a[i].type == TokenType::function ? !equalsIgnoringASCIICase(a[i].value, b[i].value) : a[i].value != b[i].value) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Writes each token and checks every adjacent pair by retokenizing it. For example, the idents "a"
// and "b" would read as the single ident "ab", and the number "1" followed by the ident "px" would
// read as a dimension. Such pairs get a space between them, or the whole call fails when keepJoins
// is set.
std::optional<std::string> serialize(const std::vector<Token>& tokens, bool keepJoins) {
    std::string out;
    std::vector<Token> meant;
    const Token space{TokenType::whitespace, {}, {}, false};
    for (const Token& t : tokens) {
        auto text = writeToken(t);
        if (!text) return std::nullopt;
        if (t.type == TokenType::whitespace) {
            // Runs of white space collapse to one space.
            if (!meant.empty() && meant.back().type == TokenType::whitespace) continue;
        } else if (!meant.empty() && meant.back().type != TokenType::whitespace) {
            // Two tokens that would run together once written side by side take a space
            // between them, where a comment or an escape kept them apart.
            std::string tail = *writeToken(meant.back());
            const auto joined = tokenize(tail + *text);
            if (joined.size() != 2 || !sameTokens({joined[1]}, {t})) {
                if (keepJoins) return std::nullopt;
                out += ' ';
                // The inserted space is recorded in `meant`, so the final check expects it.
                meant.push_back(space);
            }
        }
        out += *text;
        meant.push_back(t);
    }
    // What was written must read back as what was meant.
    if (!sameTokens(tokenize(out), meant)) return std::nullopt;
    return out;
}

// On success, `at` moves past the URL; on failure it is left as it was. The function form needs
// exactly one string, optional white space, and then ")" or the end of the tokens.
std::optional<std::string> urlAt(const std::vector<Token>& tokens, std::size_t& at) {
    if (at >= tokens.size()) return std::nullopt;
    if (tokens[at].type == TokenType::url) return tokens[at++].value;
    if (tokens[at].type != TokenType::function || !equalsIgnoringASCIICase(tokens[at].value, "url")) return std::nullopt;
    std::size_t i = at + 1;
    while (i < tokens.size() && isSpace(tokens[i])) ++i;
    if (i >= tokens.size() || tokens[i].type != TokenType::string) return std::nullopt;
    const std::string value = tokens[i++].value;
    while (i < tokens.size() && isSpace(tokens[i])) ++i;
    if (i < tokens.size() && tokens[i].type != TokenType::closeParen) return std::nullopt;
    at = i < tokens.size() ? i + 1 : i;
    return value;
}

}  // namespace dv::css
