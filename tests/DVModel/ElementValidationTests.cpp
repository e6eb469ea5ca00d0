/*
 * Tests how ElementValidation reads element JSON: single elements, element arrays, an
 * entry-by-entry list, viewports, colours and the queries about which keys each kind reads. Most
 * tests take a valid sample from `base`, change one key with `with`, and check the verdict of
 * `accepts`; the nested-key syntax of `with` reaches into anchors, stencil sources and point
 * arrays. Bounds are probed at both ends and one representable double or one character past them.
 * The randomized tests use fixed seeds with ElementSamples' generators, so failures reproduce.
 * They check that every accepted element writes and reads back identical, and that every entry
 * point gives the same verdict on the same input.
 */
#include "DVModel/ElementValidation.hpp"
#include "DVModel/Identity.hpp"
#include "DVModel/detail/ElementFields.hpp"

#include "ElementSamples.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace dv {
namespace {

using A = JSONValue::Array;
using Keys = std::vector<std::string>;
// Used as the direction for std::nextafter, so a bound steps to the nearest double just outside
// it.
constexpr double kInf = std::numeric_limits<double>::infinity();
// 2π to double precision, the two ends of the rotation range.
constexpr double kTwoPi = 6.283185307179586;

// Every test that mutates a key starts from this; the numeric-bound loop asserts that it is
// accepted unchanged.
JSONObject base(ElementType type) { return test::fullElement(type).jsonObject(); }

// Only the verdict matters here, so the parsed element is discarded.
bool accepts(const JSONObject& object) { return ElementValidation::parseElement(JSONValue(object)).has_value(); }

// The object with `key` set; a key in the form "outer.inner" sets a member of a nested object,
// "outer[i]" an entry of a nested array.
JSONObject with(JSONObject object, const std::string& key, JSONValue value) {
    // The dot is looked for first, so "source.ref" edits the nested object; only one level of
    // nesting is handled, and the outer key must already exist and hold an object or an array.
    const auto dot = key.find('.');
    const auto bracket = key.find('[');
    if (dot != std::string::npos) {
        // The nested object is copied out, changed, and written back whole under its outer key.
        // For example, "startAnchor.x" sets x inside a copy of startAnchor.
        JSONObject inner = *object.find(key.substr(0, dot))->objectValue();
        inner.set(key.substr(dot + 1), std::move(value));
        object.set(key.substr(0, dot), JSONValue(std::move(inner)));
    } else if (bracket != std::string::npos) {
        A outer = *object.find(key.substr(0, bracket))->arrayValue();
        // std::stoul stops at the first non-digit, so "points[2]" gives index 2; the entry at that
        // index is overwritten, so it must already exist.
        outer[std::stoul(key.substr(bracket + 1))] = std::move(value);
        object.set(key.substr(0, bracket), JSONValue(std::move(outer)));
    } else {
        object.set(key, std::move(value));
    }
    return object;
}

// A text of exactly `units` UTF-16 code units, made mostly of a character outside the BMP.
std::string textOfUnits(std::size_t units, const std::string& prefix = "") {
    std::string out = prefix;
    std::size_t n = prefix.size();
    // A four-byte character adds two units, so an odd remainder is first filled with one "a". For
    // example, 5 units gives "a" plus two such characters: 5 units, 3 code points, 9 bytes.
    if ((units - n) % 2 == 1) {
        out += "a";
        ++n;
    }
    while (n < units) {
        // Bytes, code points and UTF-16 units all differ for this text, so a limit counted in the
        // wrong unit would give a different verdict.
        out += "\xF0\x9F\x98\x80";  // U+1F600, two code units
        n += 2;
    }
    return out;
}

// One numeric key of one kind with its allowed range; both ends are inclusive.
struct NumberRule {
    ElementType type;
    std::string key;
    double lo;
    double hi;
};

TEST(ElementValidation, EveryNumericBoundIsInclusiveAndFinite) {
    using T = ElementType;
    const NumberRule rules[] = {
        {T::rectangle, "x", -1e7, 1e7},
        {T::rectangle, "y", -1e7, 1e7},
        {T::rectangle, "strokeWidth", 0, 1000},
        {T::rectangle, "opacity", 0, 1},
        {T::rectangle, "roughness", 0, 10},
        {T::rectangle, "rotation", -kTwoPi, kTwoPi},
        {T::rectangle, "shadowBlur", 0, 1000},
        {T::rectangle, "shadowOffsetX", -1e7, 1e7},
        {T::rectangle, "shadowOffsetY", -1e7, 1e7},
        {T::rectangle, "width", -1e7, 1e7},
        {T::ellipse, "height", -1e7, 1e7},
        {T::rhombus, "cornerRadius", 0, 1000},
        {T::rectangle, "labelFontSize", 1, 1000},
        {T::shape, "width", -1e7, 1e7},
        {T::shape, "labelFontSize", 1, 1000},
        {T::stencil, "height", -1e7, 1e7},
        {T::line, "x2", -1e7, 1e7},
        {T::line, "y2", -1e7, 1e7},
        {T::line, "cx", -1e7, 1e7},
        {T::line, "cy", -1e7, 1e7},
        {T::line, "startAnchor.x", 0, 1},
        {T::line, "endAnchor.y", 0, 1},
        {T::arrow, "x2", -1e7, 1e7},
        {T::arrow, "labelFontSize", 1, 1000},
        {T::curve, "x2", -1e7, 1e7},
        {T::curve, "cy", -1e7, 1e7},
        {T::text, "padding", 0, 1000},
        {T::text, "fontSize", 1, 1000},
        {T::text, "width", -1e7, 1e7},
        {T::image, "height", -1e7, 1e7},
        {T::image, "naturalWidth", 1, 100000},
        {T::image, "naturalHeight", 1, 100000},
        {T::freehand, "pressures[1]", 0, 1},
    };
    // Each rule is checked at both ends, one double past each end, at NaN and ±infinity, and as a
    // numeric string or null.
    for (const NumberRule& r : rules) {
        SCOPED_TRACE(std::string(toWord(r.type)) + " " + r.key);
        const JSONObject object = base(r.type);
        // Asserting the unmodified sample first means any later refusal comes from the changed key
        // alone.
        ASSERT_TRUE(accepts(object));
        EXPECT_TRUE(accepts(with(object, r.key, JSONValue(r.lo))));
        EXPECT_TRUE(accepts(with(object, r.key, JSONValue(r.hi))));
        // Just below 0 this is the smallest negative subnormal, so no tolerance around a bound is
        // allowed.
        EXPECT_FALSE(accepts(with(object, r.key, JSONValue(std::nextafter(r.lo, -kInf)))));
        EXPECT_FALSE(accepts(with(object, r.key, JSONValue(std::nextafter(r.hi, kInf)))));
        for (double bad : {std::nan(""), kInf, -kInf}) EXPECT_FALSE(accepts(with(object, r.key, JSONValue(bad))));
        // A string that spells a number is refused, so numbers are never coerced from text.
        EXPECT_FALSE(accepts(with(object, r.key, JSONValue("1"))));
        EXPECT_FALSE(accepts(with(object, r.key, JSONValue())));
    }
    // Point coordinates, inside the nested arrays.
    for (ElementType type : {T::polygon, T::freehand}) {
        const JSONObject object = base(type);
        EXPECT_TRUE(accepts(with(object, "points[0]", JSONValue(A{-1e7, 1e7}))));
        EXPECT_FALSE(accepts(with(object, "points[0]", JSONValue(A{std::nextafter(-1e7, -kInf), 0}))));
        EXPECT_FALSE(accepts(with(object, "points[2]", JSONValue(A{0, std::nextafter(1e7, kInf)}))));
        EXPECT_FALSE(accepts(with(object, "points[1]", JSONValue(A{0, std::nan("")}))));
    }
    // -0 lies within 0…1.
    EXPECT_TRUE(accepts(with(base(T::rectangle), "opacity", JSONValue(-0.0))));
    // 6.3 is just above 2π (about 6.2832), so it lies outside the rotation range.
    EXPECT_FALSE(accepts(with(base(T::rectangle), "rotation", JSONValue(6.3))));
}

// One text key of one kind with its maximum length in UTF-16 units.
struct LengthRule {
    ElementType type;
    std::string key;
    std::size_t max;
    // Every rule in the table below leaves this empty.
    std::string prefix;  // what a valid text of this key starts with
};

TEST(ElementValidation, EveryLengthBoundCountsUTF16Units) {
    using T = ElementType;
    const std::string svg = "data:image/svg+xml;base64,";
    const LengthRule rules[] = {
        {T::rectangle, "id", 128, ""},
        {T::rectangle, "groupId", 128, ""},
        {T::rectangle, "layerName", 1000, ""},
        {T::rectangle, "label", 10000, ""},
        {T::shape, "labelFontFamily", 256, ""},
        {T::line, "startElementId", 128, ""},
        {T::arrow, "endElementId", 128, ""},
        {T::text, "content", 10000, ""},
        {T::text, "fontFamily", 256, ""},
    };
    for (const LengthRule& r : rules) {
        SCOPED_TRACE(std::string(toWord(r.type)) + " " + r.key);
        const JSONObject object = base(r.type);
        // Exactly `max` units, built mostly from two-unit characters, so one added "a" makes max +
        // 1.
        const std::string atLimit = textOfUnits(r.max, r.prefix);
        EXPECT_TRUE(accepts(with(object, r.key, JSONValue(atLimit))));
        EXPECT_FALSE(accepts(with(object, r.key, JSONValue(atLimit + "a"))));
        EXPECT_FALSE(accepts(with(object, r.key, JSONValue(1))));
    }
    // An id needs at least one character, while a label may be empty.
    EXPECT_FALSE(accepts(with(base(T::rectangle), "id", JSONValue(""))));
    EXPECT_TRUE(accepts(with(base(T::rectangle), "label", JSONValue(""))));

    // Stencil references and embedded pictures: their own syntax restricts them to ASCII.
    JSONObject builtin = base(T::stencil);
    // 63 + 1 + 64 = 128 ASCII characters in pack/name form; since each is one unit, one more "a"
    // gives 129.
    const std::string ref128 = std::string(63, 'a') + "/" + std::string(64, 'b');
    EXPECT_TRUE(accepts(with(builtin, "source.ref", JSONValue(ref128))));
    EXPECT_FALSE(accepts(with(builtin, "source.ref", JSONValue("a" + ref128))));
    // The builtin source is replaced by an embedded one. The rotation key is dropped because an
    // embedded source accepts only a zero rotation, as the stencil test shows.
    JSONObject embedded = with(base(T::stencil), "source",
                               JSONValue(StencilSource::embedded(svg + "PHN2Zz4=", "p", "n").jsonObject()));
    embedded.remove("rotation");
    ASSERT_TRUE(accepts(embedded));
    // Pack and name limits are counted in UTF-16 units, as text made of four-byte characters
    // shows.
    EXPECT_TRUE(accepts(with(embedded, "source.pack", JSONValue(textOfUnits(128)))));
    EXPECT_FALSE(accepts(with(embedded, "source.pack", JSONValue(textOfUnits(129)))));
    EXPECT_TRUE(accepts(with(embedded, "source.name", JSONValue(textOfUnits(256)))));
    EXPECT_FALSE(accepts(with(embedded, "source.name", JSONValue(textOfUnits(257)))));
    // The whole data URL, prefix included, is exactly 65536 characters; 'Q' keeps the payload
    // within the base64 alphabet.
    const std::string src65536 = svg + std::string(65536 - svg.size(), 'Q');
    EXPECT_TRUE(accepts(with(embedded, "source.src", JSONValue(src65536))));
    EXPECT_FALSE(accepts(with(embedded, "source.src", JSONValue(src65536 + "Q"))));

    const std::string png = "data:image/png;base64,";
    // 10,000,000 characters in all: the 22-character prefix plus 9,999,978 'A's.
    const std::string image10M = png + std::string(10000000 - png.size(), 'A');
    EXPECT_TRUE(accepts(with(base(T::image), "src", JSONValue(image10M))));
    EXPECT_FALSE(accepts(with(base(T::image), "src", JSONValue(image10M + "A"))));
}

// A read may cut any string past maxFieldTextBytes and a character more, and keys of another kind
// are set aside, on the strength of these answers: a field taking longer texts, or a key some
// kind reads that is taken for one none reads, would change what such a read accepts.
TEST(ElementValidation, KeysEachKindReadsAndTheLongestFieldText) {
    std::size_t longest = 0;
    for (ElementType type : allCases<ElementType>()) {
        SCOPED_TRACE(toWord(type));
        const detail::KindFields& fields = detail::fieldsOf(type);
        for (const detail::FieldSlot* slot : fields.slots) {
            longest = std::max(longest, 3 * slot->bounds.maxUnits);
            // Every key a kind's slot table lists must be read by that kind and known as an
            // element key.
            EXPECT_TRUE(ElementValidation::kindReadsKey(toWord(type), slot->key)) << slot->key;
            EXPECT_TRUE(ElementValidation::isElementKey(slot->key));
        }
        // "type" is not counted as a read key; "Content" shows that key matching is
        // case-sensitive.
        for (std::string_view key : {"type", "note", "Content", ""})
            EXPECT_FALSE(ElementValidation::kindReadsKey(toWord(type), key));
    }
    EXPECT_EQ(longest, ElementValidation::maxFieldTextBytes);

    EXPECT_FALSE(ElementValidation::kindReadsKey("rectangle", "content"));
    EXPECT_FALSE(ElementValidation::kindReadsKey("arrow", "src"));
    // The kind word is matched case-sensitively too: "Text" names no kind.
    EXPECT_FALSE(ElementValidation::kindReadsKey("Text", "content"));
    // These keys are shared by every kind; keys that only some kinds read, and "type", give false.
    for (std::string_view key : {"id", "x", "y", "strokeColor", "layerName", "groupId"})
        EXPECT_TRUE(ElementValidation::everyKindReadsKey(key)) << key;
    for (std::string_view key : {"type", "width", "label", "content", "points", "note"})
        EXPECT_FALSE(ElementValidation::everyKindReadsKey(key)) << key;
}

TEST(ElementValidation, ElementArraysAndTheirLimits) {
    const auto validate = [](JSONValue v) { return ElementValidation::validateElements(v); };
    // Input that is not an array gives no list, while an empty array gives an empty list.
    EXPECT_EQ(validate(JSONValue(JSONObject{})), std::nullopt);
    EXPECT_EQ(validate(JSONValue(A{})), std::vector<Element>{});
    // A non-empty array in which no entry is accepted gives no list at all.
    EXPECT_EQ(validate(JSONValue(A{1, "a", nullptr})), std::nullopt);

    A many;
    for (int i = 0; i < 5000; ++i) {
        // Types cycle through the first twelve kinds, and each id is distinct, so no entry is
        // dropped as a repeat.
        many.push_back(test::minimalElement(allCases<ElementType>()[i % 12], "id" + std::to_string(i)).jsonValue());
    }
    const auto all = validate(JSONValue(many));
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 5000u);
    EXPECT_EQ(all->back().id, "id4999");
    // 5001 valid entries refuse the whole array, not just the extra one.
    many.push_back(test::minimalElement(ElementType::text, "one more").jsonValue());
    EXPECT_EQ(validate(JSONValue(many)), std::nullopt);

    EXPECT_EQ(ElementValidation::maxElements, 5000u);
    EXPECT_EQ(ElementValidation::maxPointsPerElement, 100000u);
}

// The first rectangle claims "same", so the ellipse is dropped. The broken text is refused and so
// claims nothing, which leaves "dup" to the curve. The string entry is skipped. The two spellings
// of é differ in bytes and are both kept, so ids are compared without Unicode normalisation.
TEST(ElementValidation, RepeatedIdsKeepTheFirstValidEntry) {
    Element first = test::minimalElement(ElementType::rectangle, "same");
    Element second = test::minimalElement(ElementType::ellipse, "same");
    JSONObject broken = test::minimalElement(ElementType::text, "dup").jsonObject();
    broken.set("opacity", JSONValue(2));
    const Element valid = test::minimalElement(ElementType::curve, "dup");
    const Element composed = test::minimalElement(ElementType::line, "\u00E9");
    const Element decomposed = test::minimalElement(ElementType::line, "e\u0301");
    const auto out = ElementValidation::validateElements(JSONValue(A{first.jsonValue(), second.jsonValue(), broken,
                                                                     valid.jsonValue(), JSONValue("skip me"),
                                                                     composed.jsonValue(), decomposed.jsonValue()}));
    ASSERT_TRUE(out);
    ASSERT_EQ(out->size(), 4u);
    EXPECT_EQ((*out)[0].type(), ElementType::rectangle);
    EXPECT_EQ((*out)[1].type(), ElementType::curve);
    EXPECT_EQ((*out)[2].id, "\u00E9");
    EXPECT_EQ((*out)[3].id, "e\u0301");
}

TEST(ElementValidation, NullInAnyModelledKeyDropsTheElement) {
    for (ElementType type : allCases<ElementType>()) {
        SCOPED_TRACE(std::string(toWord(type)));
        const JSONObject object = base(type);
        // Setting any key of the sample to null refuses the element, so null is never read as an
        // absent optional key.
        for (const std::string& key : object.keys()) {
            EXPECT_FALSE(accepts(with(object, key, JSONValue()))) << key;
        }
    }
    EXPECT_FALSE(accepts(with(base(ElementType::line), "startAnchor.y", JSONValue())));
    EXPECT_FALSE(accepts(with(base(ElementType::stencil), "source.ref", JSONValue())));
    // an absent optional key is simply absent
    JSONObject noVisible = base(ElementType::rectangle);
    // Without the key, the parsed element has visible false, whatever value the sample held.
    noVisible.remove("visible");
    const auto element = ElementValidation::parseElement(JSONValue(noVisible));
    ASSERT_TRUE(element);
    EXPECT_FALSE(element->visible);
}

TEST(ElementValidation, WordsMatchExactly) {
    using T = ElementType;
    const std::pair<T, std::string> keys[] = {
        {T::rectangle, "type"},     {T::rectangle, "strokeStyle"},  {T::rectangle, "lineCap"},
        {T::rectangle, "lineJoin"}, {T::shape, "kind"},             {T::line, "routing"},
        {T::line, "arrowHead"},     {T::line, "startHeadStyle"},    {T::arrow, "endHeadStyle"},
        {T::text, "textAlign"},     {T::stencil, "source.kind"},
    };
    // Each word is first capitalised and then given a trailing space; both are refused, so
    // matching is case-sensitive and nothing is trimmed.
    for (const auto& [type, key] : keys) {
        SCOPED_TRACE(key);
        const JSONObject object = base(type);
        // The only dotted key in the table is "source.kind", so its nested path is written out
        // here.
        const JSONValue* current = key.find('.') == std::string::npos ? object.find(key)
                                                                       : object.find("source")->objectValue()->find("kind");
        std::string word = *current->stringValue();
        // The cast to unsigned char keeps std::toupper defined for any byte; the sample word must
        // not be empty.
        word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
        EXPECT_FALSE(accepts(with(object, key, JSONValue(word))));
        EXPECT_FALSE(accepts(with(object, key, JSONValue(*current->stringValue() + " "))));
    }
    // Not one of the shape kinds.
    EXPECT_FALSE(accepts(with(base(T::shape), "kind", JSONValue("process"))));
}

TEST(ElementValidation, ColoursGoThroughTheColourGate) {
    for (const char* key : {"strokeColor", "fillColor", "shadowColor", "labelColor"}) {
        const JSONObject object = base(ElementType::rectangle);
        // Each of the four colour keys accepts an rgb() form with spaces but refuses a leading
        // space and a 129-character text.
        EXPECT_TRUE(accepts(with(object, key, JSONValue("rgb(1, 2, 3)")))) << key;
        EXPECT_FALSE(accepts(with(object, key, JSONValue(" #fff")))) << key;
        EXPECT_FALSE(accepts(with(object, key, JSONValue(std::string(129, 'a'))))) << key;
    }
    // isCssColor accepts "none", and refuses non-strings and an empty rgb().
    EXPECT_TRUE(ElementValidation::isCssColor(JSONValue("none")));
    EXPECT_FALSE(ElementValidation::isCssColor(JSONValue(1)));
    EXPECT_FALSE(ElementValidation::isCssColor(JSONValue("rgb()")));
}

TEST(ElementValidation, UnknownKeysGoToExtraInObjectOrder) {
    JSONObject rect = base(ElementType::rectangle);
    // These keys belong to other kinds or to none; on a rectangle they are not checked, and go to
    // extra in insertion order, null included.
    rect.set("points", JSONValue(A{1}));
    rect.set("meta", JSONValue());
    rect.set("x2", JSONValue("anything"));
    auto element = ElementValidation::parseElement(JSONValue(rect));
    ASSERT_TRUE(element);
    EXPECT_EQ(element->extra.keys(), (Keys{"points", "meta", "x2"}));
    EXPECT_TRUE(element->extra.find("meta")->isNull());

    JSONObject arrow = base(ElementType::arrow);
    // An arrow does not read these keys, so any value passes into extra, while a line reads cx and
    // refuses a string there.
    for (const char* key : {"cx", "cy", "startHeadStyle", "arrowHead"}) arrow.set(key, JSONValue("unchecked"));
    element = ElementValidation::parseElement(JSONValue(arrow));
    ASSERT_TRUE(element);
    EXPECT_EQ(element->extra.keys(), (Keys{"cx", "cy", "startHeadStyle", "arrowHead"}));
    EXPECT_FALSE(accepts(with(base(ElementType::line), "cx", JSONValue("a"))));

    // A source's and an anchor's own unknown keys stay with them.
    const auto stencil = ElementValidation::parseElement(
        JSONValue(with(base(ElementType::stencil), "source.style", JSONValue("outline"))));
    ASSERT_TRUE(stencil);
    // The sample's source already holds "note" in its own extra; "style" follows it, and nothing
    // moves up to the element's extra.
    EXPECT_EQ(stencil->payload.stencil()->source.extra.keys(), (Keys{"note", "style"}));
    EXPECT_TRUE(stencil->extra.isEmpty());
    const auto line = ElementValidation::parseElement(JSONValue(base(ElementType::line)));
    ASSERT_TRUE(line);
    // The sample line's start anchor carries "side" as an unknown key of its own.
    EXPECT_EQ(line->payload.line()->startAnchor->extra.keys(), Keys{"side"});
}

TEST(ElementValidation, RequiredKeysAndTheirKinds) {
    for (ElementType type : allCases<ElementType>()) {
        const JSONObject object = base(type);
        // Removing any one required key refuses the element; id and type are also checked
        // separately below.
        for (std::string_view key : Element::requiredKeys(type)) {
            JSONObject missing = object;
            missing.remove(key);
            EXPECT_FALSE(accepts(missing)) << toWord(type) << " " << key;
        }
        JSONObject noId = object;
        noId.remove("id");
        EXPECT_FALSE(accepts(noId));
        JSONObject noType = object;
        noType.remove("type");
        EXPECT_FALSE(accepts(noType));
    }
    // An array is not an element; the image sample, passed as an object, is one.
    EXPECT_FALSE(ElementValidation::isValidElement(JSONValue(A{})));
    EXPECT_TRUE(ElementValidation::isValidElement(base(ElementType::image)));
    // Booleans and anchors are not coerced: 1, "true" and an array are all refused.
    EXPECT_FALSE(accepts(with(base(ElementType::polygon), "closed", JSONValue(1))));
    EXPECT_FALSE(accepts(with(base(ElementType::text), "bold", JSONValue("true"))));
    EXPECT_FALSE(accepts(with(base(ElementType::line), "startAnchor", JSONValue(A{0, 0}))));
}

TEST(ElementValidation, PointAndPressureCounts) {
    const auto points = [](std::size_t n) {
        A out;
        for (std::size_t i = 0; i < n; ++i) out.push_back(JSONValue(A{double(i), 0}));
        return JSONValue(std::move(out));
    };
    // Pressures are removed so that only the point count is checked: 2 to 100000 points are
    // accepted, which matches maxPointsPerElement.
    for (ElementType type : {ElementType::polygon, ElementType::freehand}) {
        JSONObject object = base(type);
        object.remove("pressures");
        EXPECT_FALSE(accepts(with(object, "points", points(1))));
        EXPECT_TRUE(accepts(with(object, "points", points(2))));
        EXPECT_TRUE(accepts(with(object, "points", points(100000))));
        EXPECT_FALSE(accepts(with(object, "points", points(100001))));
        // Each point must have exactly two coordinates.
        EXPECT_FALSE(accepts(with(object, "points[1]", JSONValue(A{1, 2, 3}))));
        EXPECT_FALSE(accepts(with(object, "points[1]", JSONValue(A{1}))));
    }
    const JSONObject freehand = base(ElementType::freehand);  // three points, three pressures
    // The number of pressures must equal the number of points, and an empty list does not count as
    // absent.
    EXPECT_FALSE(accepts(with(freehand, "pressures", JSONValue(A{0.5, 0.5}))));
    EXPECT_FALSE(accepts(with(freehand, "pressures", JSONValue(A{}))));
    EXPECT_FALSE(accepts(with(freehand, "pressures[0]", JSONValue(1.5))));
    // the pressures may come before the points in the object
    JSONObject reordered;
    // Two pressures are set before two points, so the count check does not depend on key order.
    reordered.set("pressures", JSONValue(A{0, 1}));
    for (const auto& [key, value] : freehand) {
        // The other keys are copied in the sample's order, with the points replaced by two new
        // ones.
        if (key != "pressures") reordered.set(key, key == "points" ? points(2) : value);
    }
    EXPECT_TRUE(accepts(reordered));
}

TEST(ElementValidation, StencilSourcesAndRotation) {
    const std::string svg = "data:image/svg+xml;base64,PHN2Zz4=";
    JSONObject embedded =
        with(base(ElementType::stencil), "source", JSONValue(StencilSource::embedded(svg, "p", "n").jsonObject()));
    // An embedded source allows only a zero rotation, and -0.0 counts as zero; a builtin one
    // accepts 1.
    EXPECT_FALSE(accepts(with(embedded, "rotation", JSONValue(0.5))));
    EXPECT_TRUE(accepts(with(embedded, "rotation", JSONValue(-0.0))));
    EXPECT_TRUE(accepts(with(embedded, "rotation", JSONValue(0.0))));
    embedded.remove("rotation");
    EXPECT_TRUE(accepts(embedded));
    EXPECT_TRUE(accepts(with(base(ElementType::stencil), "rotation", JSONValue(1))));

    JSONObject noRef = base(ElementType::stencil);
    JSONObject source = *noRef.find("source")->objectValue();
    source.remove("ref");
    // A builtin source without ref is refused.
    EXPECT_FALSE(accepts(with(noRef, "source", JSONValue(source))));
    EXPECT_FALSE(accepts(with(base(ElementType::stencil), "source.ref", JSONValue("K8s/pod"))));
    // An SVG data URL with an empty payload is refused here, unlike the image src check below.
    EXPECT_FALSE(accepts(with(embedded, "source.src", JSONValue("data:image/svg+xml;base64,"))));
    // The source must be an object, not a bare reference string.
    EXPECT_FALSE(accepts(with(base(ElementType::stencil), "source", JSONValue("generic/server"))));
}

TEST(ElementValidation, ImageSources) {
    const JSONObject image = base(ElementType::image);
    // The scheme, media type and "base64" are matched case-insensitively, and an empty payload is
    // allowed; jpg, jpeg, gif, webp and svg+xml are accepted alongside png.
    for (const char* src : {"data:image/png;base64,", "DATA:Image/PNG;Base64,x", "data:image/jpg;base64,x",
                            "data:image/jpeg;base64,x", "data:image/gif;base64,x", "data:image/webp;base64,x",
                            "data:image/SVG+xml;base64,x"}) {
        EXPECT_TRUE(accepts(with(image, "src", JSONValue(src)))) << src;
    }
    // Refused: bmp, a data URL without base64, one without a comma, a plain URL, and an empty
    // text.
    for (const char* src : {"data:image/bmp;base64,x", "data:image/png,x", "data:image/png", "https://x/y.png", ""}) {
        EXPECT_FALSE(accepts(with(image, "src", JSONValue(src)))) << src;
    }
}

TEST(ElementValidation, Viewports) {
    const auto viewport = [](double x, double y, double zoom) {
        return ElementValidation::validateViewport(
            JSONValue(JSONObject{{"offsetX", JSONValue(x)}, {"offsetY", JSONValue(y)}, {"zoom", JSONValue(zoom)}}));
    };
    // Zoom ranges over 0.05 to 30, and both offsets over -1e7 to 1e7, all ends inclusive.
    EXPECT_EQ(viewport(1, 2, 0.05), (Viewport{1, 2, 0.05}));
    EXPECT_TRUE(viewport(0, 0, 30));
    EXPECT_FALSE(viewport(0, 0, 0.049));
    EXPECT_FALSE(viewport(0, 0, 30.5));
    EXPECT_FALSE(viewport(0, 0, std::nextafter(30.0, kInf)));
    EXPECT_TRUE(viewport(1e7, -1e7, 1));
    EXPECT_FALSE(viewport(std::nextafter(1e7, kInf), 0, 1));
    EXPECT_FALSE(viewport(0, std::nextafter(-1e7, -kInf), 1));
    EXPECT_FALSE(viewport(std::nan(""), 0, 1));
    // Zoom is required.
    EXPECT_FALSE(ElementValidation::validateViewport(JSONValue(JSONObject{{"offsetX", JSONValue(0)},
                                                                           {"offsetY", JSONValue(0)}})));
    // Unknown keys are ignored, and the order of keys does not matter.
    EXPECT_EQ(ElementValidation::validateViewport(JSONValue(JSONObject{{"extra", JSONValue()},
                                                                        {"zoom", JSONValue(2)},
                                                                        {"offsetY", JSONValue(0)},
                                                                        {"offsetX", JSONValue(0)}})),
              (Viewport{0, 0, 2}));
    EXPECT_FALSE(ElementValidation::validateViewport(JSONValue(A{0, 0, 1})));
}

TEST(ElementValidation, WrittenElementsReadBackIdentical) {
    // A fixed seed makes the 100000 random elements the same on every run; the "r" suffix keeps
    // ids unique.
    std::mt19937_64 rng(20261209);
    for (int i = 0; i < 100000; ++i) {
        const Element e = test::randomValidElement(rng, std::to_string(i).append("r"));
        const auto back = ElementValidation::parseElement(e.jsonValue());
        ASSERT_TRUE(back) << i;
        ASSERT_TRUE(back->isIdentical(e)) << i;
    }
}

// Valid elements with one key given a random value of any kind: whatever is accepted must write
// and read back identical, and its extra must hold none of the keys its kind models.
TEST(ElementValidation, MutatedElementsNeverYieldInconsistentResults) {
    std::mt19937_64 rng(99);
    // The values mix types, signed zero, a bound, an out-of-range number, NaN, texts, arrays and
    // objects, so most keys get a mismatched value.
    const JSONValue values[] = {JSONValue(),         JSONValue(true),      JSONValue(-0.0),
                                JSONValue(1e7),      JSONValue(1e300),     JSONValue(std::nan("")),
                                JSONValue(""),       JSONValue("solid"),   JSONValue("k8s/pod"),
                                JSONValue(A{}),      JSONValue(A{A{1, 2}, A{3, 4}}), JSONValue(A{0.5, 0.5}),
                                JSONValue(JSONObject()), JSONValue(StencilSource::builtin("generic/x").jsonObject())};
    for (int i = 0; i < 20000; ++i) {
        const Element e = test::randomValidElement(rng, std::to_string(i).append("m"));
        JSONObject object = e.jsonObject();
        // One key is picked at random from the element's own keys and replaced.
        const std::string key(object.keyAt(rng() % object.count()));
        object.set(key, values[rng() % std::size(values)]);
        const auto parsed = ElementValidation::parseElement(JSONValue(object));
        // parseElement and isValidElement must agree on every mutated object.
        ASSERT_EQ(parsed.has_value(), ElementValidation::isValidElement(JSONValue(object)));
        if (!parsed) continue;
        const auto again = ElementValidation::parseElement(parsed->jsonValue());
        ASSERT_TRUE(again) << key;
        ASSERT_TRUE(again->isIdentical(*parsed)) << key;
        // With extra emptied, the element's own JSON holds only modelled keys, so no key of extra
        // may appear there.
        Element bare = *parsed;
        bare.extra = JSONObject();
        for (const std::string& k : parsed->extra.keys()) ASSERT_FALSE(bare.jsonObject().contains(k)) << k;
    }
}

// Validation that takes texts and values out of the JSON, and the list fed entry by entry, must
// give exactly what validation of a const tree gives, for accepted and refused input alike.
TEST(ElementValidation, TakingFromTheTreeGivesTheSameElements) {
    std::mt19937_64 rng(1213);
    const JSONValue odd[] = {JSONValue(),           JSONValue(3),       JSONValue("solid"),
                             JSONValue(A{1, 2}),    JSONValue(-0.0),    JSONValue(std::string(300, 'x')),
                             JSONValue(JSONObject{{"k", JSONValue(A{JSONValue("v")})}})};
    const auto sameLists = [](const std::optional<std::vector<Element>>& a,
                              const std::optional<std::vector<Element>>& b) {
        return a.has_value() == b.has_value() && (!a || elementsAreIdentical(*a, *b));
    };
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        // Valid elements, some with a key set to an odd value, repeated ids, and entries that are
        // no objects at all.
        A entries;
        // Between 0 and 11 entries, so empty arrays occur; ids are drawn from 0 to 7, so repeats
        // are common.
        const int count = static_cast<int>(rng() % 12);
        for (int i = 0; i < count; ++i) {
            const std::string id = std::to_string(rng() % 8);
            JSONObject object = test::randomValidElement(rng, id).jsonObject();
            // About one object in three gets a random key set to an odd value, and about one entry
            // in ten is replaced by an odd value outright.
            if (rng() % 3 == 0) object.set(object.keyAt(rng() % object.count()), odd[rng() % std::size(odd)]);
            entries.push_back(rng() % 10 == 0 ? odd[rng() % std::size(odd)] : JSONValue(std::move(object)));
        }
        const JSONValue tree(entries);

        for (const JSONValue& entry : entries) {
            const auto copied = ElementValidation::parseElement(entry);
            // The same entry is passed once as a const reference and once as a temporary; both
            // must give the same verdict and element.
            const auto taken = ElementValidation::parseElement(JSONValue(entry));
            ASSERT_EQ(copied.has_value(), taken.has_value());
            if (copied) {
                ASSERT_TRUE(copied->isIdentical(*taken));
            }
        }

        const auto copied = ElementValidation::validateElements(tree);
        // A copy is moved in, so the moved-from tree is never reused.
        JSONValue owned = tree;
        ASSERT_TRUE(sameLists(copied, ElementValidation::validateElements(std::move(owned))));
        ElementValidation::ElementList byCopy, byTaking;
        for (const JSONValue& entry : entries) {
            // The list gets each entry both as a const reference and as a temporary; offered
            // counts every entry added, including ones that are not objects.
            byCopy.add(entry);
            byTaking.add(JSONValue(entry));
        }
        EXPECT_EQ(byTaking.offered(), entries.size());
        ASSERT_TRUE(sameLists(copied, std::move(byCopy).finish()));
        ASSERT_TRUE(sameLists(copied, std::move(byTaking).finish()));
    }
}

TEST(ElementValidation, ElementListKeepsTheArrayLimits) {
    const JSONValue valid = test::minimalElement(ElementType::rectangle, "r").jsonValue();
    struct Case {
        JSONValue::Array entries;
        std::optional<std::size_t> kept;  // absent: no list at all
    };
    // 5001 entries with a valid one first: the limit counts entries offered, not elements kept, so
    // no list results.
    JSONValue::Array tooMany(ElementValidation::maxElements + 1, JSONValue(7));
    tooMany.front() = valid;
    // Exactly 5000 entries with the valid one last, so the limit is inclusive and the last entry
    // is still read.
    JSONValue::Array atLimit(ElementValidation::maxElements, JSONValue(7));
    atLimit.back() = valid;
    // The second case has no valid entry and gives no list; the third keeps one because both valid
    // entries share the id "r".
    const Case cases[] = {
        {{}, 0},
        {{JSONValue(1), JSONValue("a")}, std::nullopt},
        {{JSONValue(1), valid, valid}, 1},
        {atLimit, 1},
        {tooMany, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries.size());
        ElementValidation::ElementList list;
        for (const JSONValue& entry : c.entries) list.add(entry);
        const auto out = std::move(list).finish();
        ASSERT_EQ(out.has_value(), c.kept.has_value());
        if (out) {
            EXPECT_EQ(out->size(), *c.kept);
        }
        // validateElements must agree with the list on whether a list results.
        EXPECT_EQ(ElementValidation::validateElements(JSONValue(A(c.entries))).has_value(), c.kept.has_value());
    }
}

}  // namespace
}  // namespace dv
