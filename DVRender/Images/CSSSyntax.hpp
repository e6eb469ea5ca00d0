#pragma once
// CSS text read as a CSS reader reads it: tokens with escapes, comments and escaped newlines
// resolved, then rules and declarations. The SVG renderer reads every style sheet, style
// attribute and presentation attribute this way, so whatever is checked in such text is checked
// on these tokens, never on the characters as written.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dv::css {

enum class TokenType {
    ident, function, atKeyword, hash, string, badString, url, badURL, delim, number, percentage, dimension,
    whitespace, cdo, cdc, colon, semicolon, comma, openSquare, closeSquare, openParen, closeParen, openCurly,
    closeCurly,
};

struct Token {
    TokenType type = TokenType::delim;
    // The name of an ident, function (without "("), at-keyword (without "@") or hash (without
    // "#"); the value of a string or url; the code point of a delim; the unit of a dimension.
    // Always UTF-8 with every escape resolved.
    std::string value;
    // A number, percentage or dimension as written: sign, digits, point and exponent.
    std::string number;
    bool hashIsID = false;  // the hash's name would start an identifier
    friend bool operator==(const Token&, const Token&) = default;
};

// The tokens of the text (CSS Syntax Level 3, "tokenization"): newlines normalised, NUL and
// escapes of zero, surrogates or past U+10FFFF read as U+FFFD, comments dropped.
std::vector<Token> tokenize(std::string_view text);

// A declaration "name: value": the name ASCII-lowercased, the value without the whitespace around
// it and without "!important", which `important` records.
struct Declaration {
    std::string name;
    std::vector<Token> value;
    bool important = false;
};

// A rule of a style sheet: its prelude (the selectors, or an at-rule's name and prelude) and the
// declarations of its block. An at-rule has `atRule` set; a rule whose block never closes is kept
// as the reader keeps it.
struct Rule {
    std::optional<std::string> atRule;  // the at-keyword's name, as written
    std::vector<Token> prelude;
    std::vector<Declaration> declarations;
    bool hasBlock = false;
};

// The declarations of a style attribute or of a rule's block, in order; invalid ones skipped.
std::vector<Declaration> parseDeclarations(const std::vector<Token>& tokens);
std::vector<Declaration> parseDeclarations(std::string_view text);

// The rules of a style sheet, in order (top-level "<!--" and "-->" skipped).
std::vector<Rule> parseStyleSheet(std::string_view text);

// The text of the tokens in one plain spelling: no escape, no comment. Nothing when a token
// cannot be written without an escape (a name or string holding a character that needs one, a
// lone backslash, a bad string or url), or when `keepJoins` is set and two tokens written
// without white space between them would read as other tokens.
std::optional<std::string> serialize(const std::vector<Token>& tokens, bool keepJoins = false);

// The value of a url() reference among the tokens starting at `at`: a url token, or a "url"
// function (any letter case) holding one string. Advances `at` past it.
std::optional<std::string> urlAt(const std::vector<Token>& tokens, std::size_t& at);

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b);

}  // namespace dv::css
