#pragma once
// JSON text to the ordered JSON value model, with error messages worded like a browser's
// JSON.parse and the byte offset at which reading stopped.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "DVModel/JSONValue.hpp"

namespace dv {

class JSONParseError : public std::exception {
public:
    enum class Kind : std::uint8_t {
        unexpectedByte,
        depthLimitExceeded,
        unexpectedEndOfInput,
        invalidNumber,
        invalidEscape,
        invalidUnicodeEscape,
        controlCharacterInString,
        trailingContent,
        valueLimitExceeded,
    };

    // The kind with its payload: the byte for unexpectedByte, the depth limit for
    // depthLimitExceeded, the value limit for valueLimitExceeded, 0 otherwise.
    struct Reason {
        Kind kind = Kind::unexpectedEndOfInput;
        std::int64_t payload = 0;

        static Reason unexpectedByte(std::uint8_t byte) { return {Kind::unexpectedByte, byte}; }
        static Reason depthLimitExceeded(std::int64_t limit) { return {Kind::depthLimitExceeded, limit}; }
        static Reason valueLimitExceeded(std::int64_t limit) { return {Kind::valueLimitExceeded, limit}; }
        static Reason of(Kind kind) { return {kind, 0}; }

        bool operator==(const Reason&) const = default;
    };

    JSONParseError(Reason reason, std::int64_t offset);

    const Reason& reason() const noexcept { return reason_; }
    std::int64_t offset() const noexcept { return offset_; }
    const std::string& description() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

    bool operator==(const JSONParseError& other) const noexcept {
        return reason_ == other.reason_ && offset_ == other.offset_;
    }

private:
    Reason reason_;
    std::int64_t offset_;
    std::string message_;
};

// Receives the entries of a document's main list while the document is being parsed, so that a
// reader can turn each entry into something smaller before the next one is read, instead of
// holding the whole tree at once. The main list is a top-level array, or an array that is the
// value of the top-level object's member named `listKey`.
class JSONListConsumer {
public:
    explicit JSONListConsumer(std::string listKey) : listKey_(std::move(listKey)) {}
    virtual ~JSONListConsumer() = default;

    const std::string& listKey() const noexcept { return listKey_; }

    // A main list opens. A member named twice keeps its last value, so a list that opens replaces
    // whatever earlier lists gave.
    virtual void beginList() = 0;
    // The next complete entry of the list that opened last. The parsed tree keeps nothing of it:
    // a main list comes back empty, whatever its length, so that a list of millions of small
    // entries costs the parse no memory. Nothing said here stands if the parse fails later.
    virtual void takeEntry(JSONValue&& entry) = 0;
    // Whether a member of the top-level object, or of an object that is an entry of the main list,
    // is wanted. One that is not is parsed, checked and counted against the value bound all the
    // same, so that the parse succeeds and fails exactly as it would with it, but none of its
    // strings is copied and the object comes back without it.
    virtual bool wantsTopLevelMember(std::string_view) const { return true; }
    virtual bool wantsEntryMember(std::string_view) const { return true; }

    // The member whose string value names an entry's kind, when which of an entry's other members
    // are held depends on it; empty when it does not. A wanted member that the entry's kind does
    // not use keeps a number, true, false or null as it is (they cost the parse no more than
    // their name), but no string, array or object past the entry's close: a string under it, or
    // an array or object met once the kind is known, is checked and counted without being held,
    // its place in the text noted; an array or object met before the kind is known is held until
    // the entry closes. Then the noted members that its kind (the kind member's last value, as
    // for any repeated member) uses are read again from the text, and every name whose last
    // value is a string, array or object that kind does not use leaves the object. An entry
    // whose kind member is absent or no string keeps of those only what every kind uses. A member
    // the kind uses must be wanted; the name must outlive the parse.
    virtual std::string_view entryKindKey() const { return {}; }
    virtual bool kindUsesMember(std::string_view /*kind*/, std::string_view /*key*/) const { return true; }
    virtual bool everyKindUsesMember(std::string_view /*key*/) const { return true; }

    // The most bytes kept of any string value inside an entry of the main list: a longer one is
    // read and checked whole but held cut at a character boundary (after any repair of its
    // UTF-8), so that no one string of a hostile text is held at its full length.
    static constexpr std::size_t wholeStrings = std::numeric_limits<std::size_t>::max();
    virtual std::size_t maxEntryStringBytes() const { return wholeStrings; }

private:
    std::string listKey_;
};

struct JSONParser {
    static constexpr std::int64_t defaultMaxDepth = 512;
    static constexpr std::int64_t unlimitedValues = std::numeric_limits<std::int64_t>::max();

    // `maxValues` bounds the memory a hostile text can make the parse hold: it is the most values
    // and member names held at once, counted as each one completes (a container when it closes)
    // and given back when a main-list entry goes to the consumer. The value or name that would
    // go past it stops the parse with valueLimitExceeded at the byte just after it; errors met
    // earlier in the text are reported as without the bound.

    // Parses the UTF-8 bytes of `text`; offsets in errors count bytes.
    static JSONValue parse(std::string_view text, std::int64_t maxDepth = defaultMaxDepth,
                           std::int64_t maxValues = unlimitedValues);
    // Parses the bytes as they are: no byte-order mark is skipped, no other encoding detected.
    static JSONValue parse(std::span<const std::uint8_t> data, std::int64_t maxDepth = defaultMaxDepth,
                           std::int64_t maxValues = unlimitedValues);
    // The same parse, handing the entries of the main list to `consumer` as they complete.
    static JSONValue parse(std::span<const std::uint8_t> data, JSONListConsumer& consumer,
                           std::int64_t maxDepth = defaultMaxDepth, std::int64_t maxValues = unlimitedValues);
};

}  // namespace dv
