/*
 * Reads and writes board files. A read drops a UTF-8 byte-order mark and parses the JSON with an
 * ElementListReader hooked into the parser, so each entry of the element list is validated,
 * counted and trimmed as soon as it is parsed. The root's form then fixes the shape: a bare array,
 * an object with elements only, or a versioned object whose version sets the reader semantics and
 * any warnings. Top-level keys the reader does not interpret move into the document's extra keys.
 * The element count is checked, and dropped entries become a warning. A write builds the top-level
 * object in a fixed key order and serialises it.
 */
#include "DVIO/BoardFile.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "DVGeometry/ViewportGeometry.hpp"
#include "DVIO/detail/ElementArray.hpp"
#include "DVIO/detail/JSONWriterCore.hpp"
#include "DVModel/ElementValidation.hpp"

namespace dv {

namespace {

// Compared against the number of entries offered, so invalid entries count toward it. The check
// runs only after the whole parse.
constexpr std::int64_t kMaxElements = 5000;

std::string decimal(std::int64_t value) {
    // Twenty-four bytes hold any int64 in decimal, sign included, so to_chars cannot run out of
    // room here.
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

// These are the keys the reader interprets itself. drevalinFileObject uses the same set so none of
// them is written twice from the extra keys.
bool isKnownTopLevelKey(std::string_view key) {
    return key == "version" || key == "viewport" || key == "elements" || key == "cloud";
}

// The version as a 64-bit integer. Doubles from 9e18 upwards saturate; below that the
// conversion is exact for the integral values the caller passes.
std::int64_t versionNumber(double value) {
    // 9e18 lies below the int64 maximum, so the cast below never overflows. 1e19 gives the
    // maximum, and so does any value from 9e18 up.
    if (value >= 9e18) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(value);
}

void readVersion(const JSONValue& value, DrevalinReadResult& result) {
    std::optional<double> number = value.doubleValue();
    // Only a finite integral number from 1 up is accepted. For example, 2 gives version 2, web
    // semantics and a NewerVersion warning. A value such as 0 or 1.5 gives InvalidVersion with mcp
    // semantics.
    if (number && std::isfinite(*number) && *number >= 1 && std::trunc(*number) == *number) {
        result.document.version = versionNumber(*number);
        result.semantics = DrevalinReaderSemantics::web;
        if (*number > 1) {
            result.warnings.push_back({DrevalinReadWarning::NewerVersion{*number}});
            result.isNewerVersion = true;
        }
        return;
    }
    result.warnings.push_back({DrevalinReadWarning::InvalidVersion{value}});
    result.semantics = DrevalinReaderSemantics::mcp;
    // A rejected number above 1, such as 2.5 or infinity, still marks the file as newer. NaN does
    // not.
    result.isNewerVersion = number && *number > 1;
}

// The numbers an element's points and pressures hold.
std::int64_t pointNumbers(const Element& element) {
    std::size_t numbers = 0;
    // Each point adds two numbers and each pressure one, so a stroke of 10 points with 10
    // pressures gives 30.
    if (const Element::Polygon* polygon = element.payload.polygon()) numbers = 2 * polygon->points.size();
    if (const Element::Freehand* freehand = element.payload.freehand()) {
        numbers = 2 * freehand->points.size() + (freehand->pressures ? freehand->pressures->size() : 0);
    }
    return static_cast<std::int64_t>(numbers);
}

// Validates the entries of the element list while the file is parsed, so that besides the
// elements already built only one entry's JSON is alive at a time, never the whole tree. The
// points of the elements kept are counted as they come, so that a file holding too many stops
// being read there.
class ElementListReader final : public JSONListConsumer {
public:
    ElementListReader(void (*keep)(Element&), DrevalinUnknownKeys unknownKeys, std::size_t maxStringBytes)
        : JSONListConsumer("elements"), keep_(keep), skipUnknown_(unknownKeys == DrevalinUnknownKeys::skipped),
          maxStringBytes_(maxStringBytes) {}

    // In kept mode every member is wanted. In skipped mode only the four known top-level keys
    // pass.
    bool wantsTopLevelMember(std::string_view key) const override {
        return !skipUnknown_ || isKnownTopLevelKey(key);
    }
    bool wantsEntryMember(std::string_view key) const override {
        return !skipUnknown_ || ElementValidation::isElementKey(key);
    }
    // A field of another kind would only ever be one of the element's extra values, which nothing
    // drawn or searched reads but as a number.
    std::string_view entryKindKey() const override { return skipUnknown_ ? "type" : std::string_view(); }
    // The cache is mutable because the parser calls this through a const interface. An unknown
    // type word leaves lastType_ empty, so no member of that kind is used.
    bool kindUsesMember(std::string_view kind, std::string_view key) const override {
        // Asked for each member of each element once its type is read: the type's word is
        // looked up once per run of elements of one kind.
        if (kind != lastKind_) {
            lastKind_.assign(kind);
            lastType_ = fromWord<ElementType>(kind);
        }
        return lastType_ && ElementValidation::kindReadsKey(*lastType_, key);
    }
    bool everyKindUsesMember(std::string_view key) const override { return ElementValidation::everyKindReadsKey(key); }
    std::size_t maxEntryStringBytes() const override { return maxStringBytes_; }

    // Replaces any list opened earlier, so only the list that opens last is kept, and its point
    // count starts over.
    void beginList() override {
        list_.emplace();
        pointNumbers_ = 0;
    }
    void takeEntry(JSONValue&& entry) override {
        // add does not report acceptance, so the accepted size before and after shows whether this
        // entry was kept.
        const std::size_t before = list_->accepted().size();
        list_->add(std::move(entry));
        if (list_->accepted().size() > before) {
            // Points are counted before keep trims the element, so trimming never hides points
            // from the limit.
            hold(list_->accepted().back());
            if (keep_) keep_(list_->lastAccepted());
        }
    }

    // The length of the element list, and what validateElements gives for it: the list that
    // opened last, which the parsed tree holds empty.
    std::int64_t count(const JSONValue& elements) const {
        return static_cast<std::int64_t>(list_ ? list_->offered() : elements.arrayValue()->size());
    }
    // When no list was streamed, the whole array is validated at once. The same counting and
    // trimming is then applied to each element it kept.
    std::optional<std::vector<Element>> finish(JSONValue&& elements) {
        if (list_) return std::move(*list_).finish();
        auto valid = ElementValidation::validateElements(std::move(elements));
        if (valid)
            for (Element& element : *valid) {
                hold(element);
                if (keep_) keep_(element);
            }
        return valid;
    }

private:
    // Once the running total passes the limit, tooLarge is thrown out of the parse and ends the
    // read there.
    void hold(const Element& element) {
        pointNumbers_ += pointNumbers(element);
        if (pointNumbers_ > kDrevalinReadPointNumberLimit) throw DrevalinFileError::tooLarge();
    }

    void (*keep_)(Element&);
    bool skipUnknown_;
    std::size_t maxStringBytes_;
    mutable std::string lastKind_;
    mutable std::optional<ElementType> lastType_;
    std::optional<ElementValidation::ElementList> list_;
    std::int64_t pointNumbers_ = 0;
};

}  // namespace

DrevalinFileError::DrevalinFileError(Kind kind, std::optional<JSONParseError> parseError, std::int64_t count,
                                     std::string message)
    : kind_(kind), parseError_(std::move(parseError)), count_(count), message_(std::move(message)) {}

DrevalinFileError DrevalinFileError::invalidJSON(JSONParseError error) {
    std::string message = "The file is not valid JSON: " + error.description();
    return DrevalinFileError(Kind::invalidJSON, std::move(error), 0, std::move(message));
}

// For example, 6000 entries give "The file has 6000 elements; at most 5000 are supported."
DrevalinFileError DrevalinFileError::tooManyElements(std::int64_t count) {
    return DrevalinFileError(Kind::tooManyElements, std::nullopt, count,
                             "The file has " + decimal(count) + " elements; at most " + decimal(kMaxElements) +
                                 " are supported.");
}

DrevalinFileError DrevalinFileError::noValidElements(std::int64_t count) {
    return DrevalinFileError(Kind::noValidElements, std::nullopt, count,
                             "None of the file's " + decimal(count) + " elements is valid.");
}

DrevalinFileError DrevalinFileError::notADocument() {
    return DrevalinFileError(Kind::notADocument, std::nullopt, 0, "The file is not a Drevalin document.");
}

DrevalinFileError DrevalinFileError::missingElements() {
    return DrevalinFileError(Kind::missingElements, std::nullopt, 0, "The file has no elements.");
}

DrevalinFileError DrevalinFileError::elementsNotAnArray() {
    return DrevalinFileError(Kind::elementsNotAnArray, std::nullopt, 0, "The file's elements are not a list.");
}

DrevalinFileError DrevalinFileError::tooLarge() {
    return DrevalinFileError(Kind::tooLarge, std::nullopt, 0, "The file is too large to read.");
}

// The shorter overloads chain down to the full one with these defaults: no trimming, unknown keys
// kept, and whole strings.
DrevalinReadResult readDrevalinFile(std::span<const std::uint8_t> data) { return readDrevalinFile(data, nullptr); }

DrevalinReadResult readDrevalinFile(std::span<const std::uint8_t> data, void (*keep)(Element&)) {
    return readDrevalinFile(data, keep, DrevalinUnknownKeys::kept);
}

DrevalinReadResult readDrevalinFile(std::span<const std::uint8_t> data, void (*keep)(Element&),
                                    DrevalinUnknownKeys unknownKeys) {
    return readDrevalinFile(data, keep, unknownKeys, JSONListConsumer::wholeStrings);
}

DrevalinReadResult readDrevalinFile(std::span<const std::uint8_t> data, void (*keep)(Element&),
                                    DrevalinUnknownKeys unknownKeys, std::size_t maxStringBytes) {
    if (data.size() >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) data = data.subspan(3);

    JSONValue root;
    ElementListReader reader(keep, unknownKeys, maxStringBytes);
    try {
        // DrevalinFileError thrown by the reader is not a JSONParseError, so it passes through
        // this handler unchanged.
        root = JSONParser::parse(data, reader, JSONParser::defaultMaxDepth, kDrevalinReadValueLimit);
    } catch (const JSONParseError& error) {
        // Hitting the value limit is reported as tooLarge rather than as invalid JSON.
        if (error.reason().kind == JSONParseError::Kind::valueLimitExceeded) throw DrevalinFileError::tooLarge();
        throw DrevalinFileError::invalidJSON(error);
    }

    DrevalinReadResult result;
    JSONValue elements;
    // A bare array has no version and is read with mcp semantics.
    if (root.arrayValue()) {
        result.shape = DrevalinFileShape::bareArray;
        result.semantics = DrevalinReaderSemantics::mcp;
        elements = std::move(root);
    } else if (JSONObject* object = root.objectValue()) {
        // A missing "elements" key is reported before the version or viewport is looked at.
        if (!object->contains("elements")) throw DrevalinFileError::missingElements();
        if (const JSONValue* version = object->find("version")) {
            result.shape = DrevalinFileShape::versioned;
            readVersion(*version, result);
        } else {
            result.shape = DrevalinFileShape::elementsOnly;
            result.semantics = DrevalinReaderSemantics::mcp;
        }
        if (const JSONValue* viewport = object->find("viewport")) {
            result.document.viewport = ElementValidation::validateViewport(*viewport);
            // An invalid viewport is dropped with a warning, so loadViewport will fit the elements
            // instead.
            if (!result.document.viewport) result.warnings.push_back({DrevalinReadWarning::InvalidViewport{}});
        }
        // The root is ours: values move out of it rather than being copied.
        for (std::size_t i = 0; i < object->count(); ++i) {
            const std::string_view key = object->keyAt(i);
            JSONValue& value = object->valueAt(i);
            if (key == "elements") {
                elements = std::move(value);
            } else if (key == "cloud") {
                result.document.cloud = CloudLink::fromJSONValue(value);
                if (!result.document.cloud) {
                    result.warnings.push_back({DrevalinReadWarning::InvalidCloud{}});
                    // The unreadable value is kept among the extra keys so that writing the board
                    // back preserves it.
                    result.document.extraTopLevel.set(key, std::move(value));
                }
            } else if (key != "version" && key != "viewport") {
                result.document.extraTopLevel.set(key, std::move(value));
            }
        }
        if (!elements.arrayValue()) throw DrevalinFileError::elementsNotAnArray();
    } else {
        throw DrevalinFileError::notADocument();
    }

    // Counts every entry offered, valid or not.
    const std::int64_t count = reader.count(elements);
    if (count > kMaxElements) throw DrevalinFileError::tooManyElements(count);
    std::optional<std::vector<Element>> valid = reader.finish(std::move(elements));
    if (!valid) throw DrevalinFileError::noValidElements(count);
    const auto kept = static_cast<std::int64_t>(valid->size());
    result.document.elements = std::move(*valid);
    // For example, 10 entries with 7 kept give DroppedElements{3}.
    if (kept < count) result.warnings.push_back({DrevalinReadWarning::DroppedElements{count - kept}});
    return result;
}

JSONObject drevalinFileObject(const DrevalinDocumentData& document) {
    JSONObject out;
    // Always writes the format version, not the version that was read.
    out.set("version", JSONValue(static_cast<double>(DrevalinDocumentData::formatVersion)));
    if (document.viewport) out.set("viewport", JSONValue(document.viewport->jsonObject()));
    out.set("elements", detail::elementArray(document.elements));
    if (document.cloud) out.set("cloud", JSONValue(document.cloud->jsonObject()));
    for (const auto& [key, value] : document.extraTopLevel) {
        // An unreadable cloud value survives through the extra keys while no link replaces it.
        bool keep = !isKnownTopLevelKey(key) || (key == "cloud" && !document.cloud);
        if (keep) out.set(key, value);
    }
    return out;
}

std::vector<std::uint8_t> writeDrevalinFile(const DrevalinDocumentData& document) {
    std::string text;
    text.reserve(4096);
    detail::writeJSON(text, JSONValue(drevalinFileObject(document)), 0, 2);
    text.push_back('\n');
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

Viewport loadViewport(const DrevalinDocumentData& document, double canvasWidth, double canvasHeight) {
    // A stored viewport wins; without one the view is fitted to the elements.
    if (document.viewport) return *document.viewport;
    // Every inset absent: the fitting's own defaults apply.
    return fitToElements(document.elements, canvasWidth, canvasHeight, FitInsets{});
}

}  // namespace dv
