/*
 * These tests read and write board files in the Drevalin format. readDrevalinFile takes raw bytes
 * and either throws DrevalinFileError with a fixed message or returns a result holding the file's
 * shape, semantics, a newer-version flag, ordered warnings and the document; writeDrevalinFile
 * turns a document back into bytes. Small helpers build JSON text and turn outcomes into strings,
 * so each test can be a table of input text and expected outcome. The cases check the order in
 * which errors are decided, the limits on elements, values, points and string length, that the
 * last top-level "elements" member wins, extra keys kept or skipped, the key order on write, and
 * the fallback in loadViewport.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "DVIO/BoardFile.hpp"
#include "DVIO/JSONParser.hpp"
#include "tests/support/PointBudgetBoards.hpp"

namespace dv {
namespace {

using Warning = DrevalinReadWarning;
using Shape = DrevalinFileShape;
using Semantics = DrevalinReaderSemantics;

// The span views the string's bytes without copying, so the string must outlive it. Every caller
// passes either a named string or a temporary that lives until the end of the full expression.
std::span<const std::uint8_t> bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// This builds one complete rectangle element with the given id. Tests use it as an entry known to
// pass every element rule.
std::string rect(const std::string& id) {
    return "{\"id\":\"" + id +
           "\",\"type\":\"rectangle\",\"x\":10,\"y\":20,\"width\":100,\"height\":50,\"strokeColor\":\"#1e1e1e\","
           "\"fillColor\":\"#ffffff\",\"strokeWidth\":2,\"opacity\":1,\"roughness\":1,\"label\":\"Start\"}";
}

// On success this returns "(read)", so successful and failed reads compare as plain strings in one
// table. Exceptions of any other type propagate and fail the test.
std::string readError(const std::string& text) {
    try {
        readDrevalinFile(bytes(text));
    } catch (const DrevalinFileError& error) {
        return error.what();
    }
    return "(read)";
}

// The entries are joined by commas inside brackets; for example, repeated("0", 3) is "[0,0,0]",
// and a count of 0 gives "[]".
std::string repeated(const std::string& entry, int count) {
    std::string out = "[";
    for (int i = 0; i < count; ++i) out += (i ? "," : "") + entry;
    return out + "]";
}

std::string written(const DrevalinDocumentData& document) {
    std::vector<std::uint8_t> data = writeDrevalinFile(document);
    return std::string(data.begin(), data.end());
}

std::vector<std::string> topLevelKeys(const std::string& text) {
    // The text must parse to an object, because objectValue() is dereferenced without a check. The
    // keys come back in the object's order.
    return JSONParser::parse(text).objectValue()->keys();
}

TEST(BoardFile, ErrorsHaveTheirMessagesAndAreDecidedInOrder) {
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        std::string text;
        const char* message;
    };
    // The table shows the order in which checks run: valid JSON, then an object or array, then an
    // elements member, then a list, then the count limit of 5000, then at least one valid element.
    // Byte offsets count from after a single leading byte-order mark: "[1," ends at byte 3. A
    // second mark is reported at byte 0. After "{\"elements\":[]}", which is 15 bytes, the space
    // sits at 15 and the '[' at 16.
    const Case cases[] = {
        {"", "The file is not valid JSON: Unexpected end of JSON input at byte 0"},
        {"not json", "The file is not valid JSON: Unexpected character 'o' in JSON at byte 1"},
        {bom + "[1,", "The file is not valid JSON: Unexpected end of JSON input at byte 3"},
        {bom + bom + "[]", "The file is not valid JSON: Unexpected byte 0xef in JSON at byte 0"},
        {"null", "The file is not a Drevalin document."},
        {"42", "The file is not a Drevalin document."},
        {"\"board\"", "The file is not a Drevalin document."},
        {"{}", "The file has no elements."},
        {"{\"version\":1,\"viewport\":{\"offsetX\":0,\"offsetY\":0,\"zoom\":1}}", "The file has no elements."},
        {"{\"elements\":\"[]\"}", "The file's elements are not a list."},
        {"{\"version\":\"x\",\"cloud\":1,\"elements\":{}}", "The file's elements are not a list."},
        {repeated("0", 5001), "The file has 5001 elements; at most 5000 are supported."},
        {"{\"elements\":" + repeated(rect("a"), 5001) + "}", "The file has 5001 elements; at most 5000 are supported."},
        {"[1,\"a\",null]", "None of the file's 3 elements is valid."},
        {"{\"elements\":[{\"id\":\"a\"}]}", "None of the file's 1 elements is valid."},
        // A member named twice keeps its last value, which alone is read.
        {"{\"elements\":[" + rect("a") + "],\"elements\":[{\"id\":\"b\"}]}", "None of the file's 1 elements is valid."},
        {"{\"elements\":[" + rect("a") + "],\"elements\":7}", "The file's elements are not a list."},
        {"{\"elements\":" + repeated(rect("a"), 5001) + ",\"elements\":" + repeated("0", 5001) + "}",
         "The file has 5001 elements; at most 5000 are supported."},
        {"{\"elements\":[]} [", "The file is not valid JSON: Unexpected non-whitespace character after JSON at byte 16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        EXPECT_EQ(readError(c.text), c.message);
    }

    try {
        // "[1," is three bytes, so the parse error is the end of input at offset 3. An error
        // rebuilt from that parse error must compare equal to the thrown one.
        readDrevalinFile(bytes("[1,"));
        FAIL();
    } catch (const DrevalinFileError& error) {
        EXPECT_EQ(error.kind(), DrevalinFileError::Kind::invalidJSON);
        ASSERT_TRUE(error.parseError().has_value());
        EXPECT_EQ(*error.parseError(), JSONParseError(JSONParseError::Reason::of(JSONParseError::Kind::unexpectedEndOfInput), 3));
        EXPECT_EQ(error, DrevalinFileError::invalidJSON(*error.parseError()));
    }
    // tooManyElements keeps its count, and noValidElements errors with different counts compare
    // unequal.
    EXPECT_EQ(DrevalinFileError::tooManyElements(5001).count(), 5001);
    EXPECT_FALSE(DrevalinFileError::noValidElements(3) == DrevalinFileError::noValidElements(4));
}

TEST(BoardFile, AFileHoldingTooManyValuesAtOnceIsTooLargeToRead) {
    // The list has count zeros: 2·count + 1 characters, commas at the even indexes, then brackets
    // at the ends. For a count of 2: "00000" becomes ",0,0," and then "[0,0]".
    auto zeroList = [](std::int64_t count) {
        std::string text(static_cast<std::size_t>(2 * count + 1), '0');
        for (std::size_t i = 0; i < text.size(); i += 2) text[i] = ',';
        text.front() = '[';
        text.back() = ']';
        return text;
    };
    // A list of kDrevalinReadValueLimit zeros, together with the list and the values around it, is
    // more than the bound. It is placed once inside an element's extra key and once in a top-level
    // extra key.
    const std::string zeros = zeroList(kDrevalinReadValueLimit);
    const std::string box = rect("a");
    const std::string boxWithExtra = box.substr(0, box.size() - 1) + ",\"extra\":" + zeros + "}";
    const std::string head = "{\"version\":1,\"elements\":[" + box + "],\"extra\":";
    struct Case {
        std::string text;
        std::string message;
    };
    // In the third case, the '[' of the extra list sits at head.size(), so the 'x' is at
    // head.size() + 3. The last case is one bare array: the rectangle followed by 4999 lists of
    // 900 zeros, 5000 entries in all. That is about 4.5 million zeros, yet it reads.
    const Case cases[] = {
        {"{\"version\":1,\"elements\":[" + boxWithExtra + "]}", "The file is too large to read."},
        {head + zeros + "}", "The file is too large to read."},
        // A fault in the text before the bound is reached is reported as it always was.
        {head + "[0,x," + zeros.substr(1) + "}",
         "The file is not valid JSON: Unexpected character 'x' in JSON at byte " + std::to_string(head.size() + 3)},
        // Entries of the element list are given back once looked at: far more values in all
        // than the bound, each entry small.
        {"[" + box + "," + repeated(zeroList(900), 4999).substr(1), "(read)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        EXPECT_EQ(readError(c.text), c.message);
    }
}

TEST(BoardFile, AFileWhoseElementsHoldTooManyPointsIsTooLargeToRead) {
    using test::pointStroke;
    using test::strokesHolding;
    // The budget counts numbers, not points. Each expected outcome below comes from adding up the
    // numbers that the strokes and the polygon hold.
    const std::int64_t budget = test::kREADMEPointNumberBudget;
    const std::string polygon =
        "{\"id\":\"p\",\"type\":\"polygon\",\"x\":0,\"y\":0,\"strokeColor\":\"#1e1e1e\","
        "\"fillColor\":\"transparent\",\"strokeWidth\":2,\"opacity\":1,\"roughness\":1,"
        "\"closed\":true,\"points\":[[3,1],[4,1]]}";
    // Each board is some 50 MB of text, made only when its turn comes.
    struct Case {
        const char* what;
        std::function<std::string()> entries;
        std::string message;
    };
    // Two points with pressures hold 2·2 + 2 = 6 numbers, so the first case lands exactly on the
    // budget. Three points hold 9, one past budget - 8. The polygon's two points hold 4, two past
    // budget - 2.
    const Case cases[] = {
        // Two numbers a point and one a pressure.
        {"at the budget, with pressures",
         [&] { return strokesHolding(budget - 6) + "," + pointStroke("w", 2, true); }, "(read)"},
        {"one number past it", [&] { return strokesHolding(budget - 8) + "," + pointStroke("w", 3, true); },
         "The file is too large to read."},
        {"past it by a polygon", [&] { return strokesHolding(budget - 2) + "," + polygon; },
         "The file is too large to read."},
        // Elements let go as soon as they are read hold nothing: one that fails a rule, and one
        // that repeats the id of an element kept.
        {"at the budget, with strokes dropped",
         [&] {
             // The fourth case wraps the budget-filling strokes with two strokes of 100,000 points
             // each. One is given a rotation and fails a rule; the other repeats the id "f0", as
             // its inner comment says. Both are dropped, so the board still reads.
             return pointStroke("bad", 100'000, false, ",\"rotation\":7") + "," + strokesHolding(budget) + "," +
                    pointStroke("f0", 100'000);
         },
         "(read)"},
    };
    // Each case's text is built only when its turn comes, through its std::function, and is freed
    // before the next case starts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(readError(test::boardOf(c.entries())), c.message);
    }
}

TEST(BoardFile, ShapeSemanticsAndVersion) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::int64_t maxVersion = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::string text;
        Shape shape;
        Semantics semantics;
        bool newer;
        std::int64_t version;
        std::vector<Warning> warnings;
    };
    auto versioned = [](const std::string& version) { return "{\"version\":" + version + ",\"elements\":[]}"; };
    // Bare arrays and elements-only objects read as mcp at version 1. A valid whole version of 1
    // or more reads as web, and any version above 1 is flagged newer with a warning. 9e18 and
    // 9.1e18 are stored as the largest int64, while 8999999999999998976 (9e18 minus the 1024 gap
    // between doubles there) is kept exactly. Invalid versions fall back to mcp and version 1, and
    // the warning keeps the raw value. 1.5 and 1e400 (infinity) are still flagged newer.
    const Case cases[] = {
        {"[]", Shape::bareArray, Semantics::mcp, false, 1, {}},
        {" [ ] ", Shape::bareArray, Semantics::mcp, false, 1, {}},
        {"{\"elements\":[]}", Shape::elementsOnly, Semantics::mcp, false, 1, {}},
        {versioned("1"), Shape::versioned, Semantics::web, false, 1, {}},
        {versioned("1.0"), Shape::versioned, Semantics::web, false, 1, {}},
        {versioned("2"), Shape::versioned, Semantics::web, true, 2, {{Warning::NewerVersion{2}}}},
        {versioned("9.1e18"), Shape::versioned, Semantics::web, true, maxVersion, {{Warning::NewerVersion{9.1e18}}}},
        {versioned("9e18"), Shape::versioned, Semantics::web, true, maxVersion, {{Warning::NewerVersion{9e18}}}},
        {versioned("8999999999999998976"), Shape::versioned, Semantics::web, true, 8999999999999998976,
         {{Warning::NewerVersion{8999999999999998976.0}}}},
        {versioned("0"), Shape::versioned, Semantics::mcp, false, 1, {{Warning::InvalidVersion{JSONValue(0)}}}},
        {versioned("-3"), Shape::versioned, Semantics::mcp, false, 1, {{Warning::InvalidVersion{JSONValue(-3)}}}},
        {versioned("\"1\""), Shape::versioned, Semantics::mcp, false, 1, {{Warning::InvalidVersion{JSONValue("1")}}}},
        {versioned("null"), Shape::versioned, Semantics::mcp, false, 1, {{Warning::InvalidVersion{JSONValue()}}}},
        {versioned("1.5"), Shape::versioned, Semantics::mcp, true, 1, {{Warning::InvalidVersion{JSONValue(1.5)}}}},
        {versioned("0.5"), Shape::versioned, Semantics::mcp, false, 1, {{Warning::InvalidVersion{JSONValue(0.5)}}}},
        {versioned("1e400"), Shape::versioned, Semantics::mcp, true, 1, {{Warning::InvalidVersion{JSONValue(inf)}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DrevalinReadResult result = readDrevalinFile(bytes(c.text));
        EXPECT_EQ(result.shape, c.shape);
        EXPECT_EQ(result.semantics, c.semantics);
        EXPECT_EQ(result.isNewerVersion, c.newer);
        EXPECT_EQ(result.document.version, c.version);
        EXPECT_EQ(result.warnings, c.warnings);
        EXPECT_TRUE(result.document.elements.empty());
    }
}

TEST(BoardFile, WarningsComeInTheirOrderAndValidElementsSurvive) {
    // In this text the cloud comes first and the version last, but the warnings follow a fixed
    // order instead: version, viewport, cloud, dropped elements. A zoom of 99 makes the viewport
    // invalid. Two elements are dropped: {"id":"b"}, and the second "a", which repeats an id
    // already kept.
    const std::string text = "{\"cloud\":null,\"elements\":[" + rect("a") + ",{\"id\":\"b\"}," + rect("c") + "," +
                             rect("a") + "],\"viewport\":{\"offsetX\":0,\"offsetY\":0,\"zoom\":99},\"version\":2}";
    DrevalinReadResult result = readDrevalinFile(bytes(text));
    const std::vector<Warning> expected = {{Warning::NewerVersion{2}},
                                           {Warning::InvalidViewport{}},
                                           {Warning::InvalidCloud{}},
                                           {Warning::DroppedElements{2}}};
    EXPECT_EQ(result.warnings, expected);
    ASSERT_EQ(result.document.elements.size(), 2u);
    EXPECT_EQ(result.document.elements[0].id, "a");
    EXPECT_EQ(result.document.elements[1].id, "c");
    EXPECT_FALSE(result.document.viewport.has_value());
    // The unreadable cloud value is kept for writing back; the invalid viewport is not.
    EXPECT_EQ(result.document.extraTopLevel.keys(), std::vector<std::string>{"cloud"});

    // In a bare array the number 7 is one dropped entry; the two rectangles remain.
    std::string bareText = "[";
    bareText.append(rect("a")).append(",7,").append(rect("b")).append("]");
    DrevalinReadResult bare = readDrevalinFile(bytes(bareText));
    EXPECT_EQ(bare.warnings, std::vector<Warning>{{Warning::DroppedElements{1}}});
    EXPECT_EQ(bare.document.elements.size(), 2u);

    // A byte-order mark changes nothing.
    EXPECT_EQ(readDrevalinFile(bytes("\xEF\xBB\xBF" + text)), result);
}

// Only the top level's last "elements" member (or the top-level array) holds the elements; lists
// of that name deeper down are extra data of whatever holds them.
TEST(BoardFile, TheLastElementsListIsTheOneRead) {
    struct Case {
        std::string text;
        std::vector<std::string> ids;
        std::int64_t dropped;
    };
    // In order, the cases show: the last list is empty, so nothing is read; a later list replaces
    // an earlier one and drops its number; a nested "elements" under "x" is ignored; a non-list is
    // replaced by a later list, where the repeated "b" is dropped; and an entry, or an element,
    // holding its own "elements" is dropped without that list being read as elements.
    const Case cases[] = {
        {"{\"elements\":[" + rect("a") + "],\"elements\":[]}", {}, 0},
        {"{\"elements\":[],\"elements\":[" + rect("b") + ",1]}", {"b"}, 1},
        {"{\"elements\":[" + rect("a") + "],\"x\":{\"elements\":[" + rect("c") + "]},\"elements\":[" + rect("b") + "]}",
         {"b"}, 0},
        {"{\"elements\":7,\"elements\":[" + rect("b") + "," + rect("b") + "]}", {"b"}, 1},
        {"[" + rect("a") + ",{\"elements\":[" + rect("b") + "]}]", {"a"}, 1},
        {"{\"elements\":[" + rect("a") + ",{\"id\":\"d\",\"type\":\"rectangle\",\"elements\":[" + rect("b") + "]}]}",
         {"a"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 100));
        DrevalinReadResult result = readDrevalinFile(bytes(c.text));
        std::vector<std::string> ids;
        for (const Element& element : result.document.elements) ids.push_back(element.id);
        EXPECT_EQ(ids, c.ids);
        std::vector<Warning> warnings;
        // A warning is expected only when something was dropped, so a case with no dropped
        // elements expects no warnings at all.
        if (c.dropped) warnings.push_back({Warning::DroppedElements{c.dropped}});
        EXPECT_EQ(result.warnings, warnings);
    }

    // Extra keys of an element survive the read, nested lists included.
    const std::string withExtra = rect("a").substr(0, rect("a").size() - 1) + ",\"elements\":[1,{\"k\":\"v\"}]}";
    DrevalinReadResult read = readDrevalinFile(bytes("[" + withExtra + "]"));
    ASSERT_EQ(read.document.elements.size(), 1u);
    EXPECT_EQ(read.document.elements[0].extra,
              *JSONParser::parse(std::string_view("{\"elements\":[1,{\"k\":\"v\"}]}")).objectValue());
}

TEST(BoardFile, ReadsTheViewportAndTheCloudLink) {
    // The viewport's extra key is ignored without any warning. The cloud with a board id and a
    // synced version reads as a link, so nothing is left over as a top-level extra.
    const std::string text = "{\"version\":1,\"viewport\":{\"offsetX\":-5,\"offsetY\":7.5,\"zoom\":2,\"extra\":1},"
                             "\"elements\":[],\"cloud\":{\"boardId\":\"abcdefghijkl\",\"syncedVersion\":3}}";
    DrevalinReadResult result = readDrevalinFile(bytes(text));
    EXPECT_TRUE(result.warnings.empty());
    EXPECT_EQ(result.document.viewport, (Viewport{-5, 7.5, 2}));
    ASSERT_TRUE(result.document.cloud.has_value());
    EXPECT_EQ(result.document.cloud->boardId, "abcdefghijkl");
    EXPECT_EQ(result.document.cloud->syncedVersion, 3);
    EXPECT_TRUE(result.document.extraTopLevel.isEmpty());
}

TEST(BoardFile, WritingKeepsExtraKeysAndAnUnreadableCloudInPlace) {
    // The cloud's id "short" makes the cloud unreadable. It is then kept as a top-level extra
    // value, and written back in the position it held.
    const std::string text = "{\"version\":1,\"a\":1,\"elements\":[" + rect("r") +
                             "],\"cloud\":{\"boardId\":\"short\",\"x\":[1]},\"b\":[true]}";
    DrevalinReadResult result = readDrevalinFile(bytes(text));
    EXPECT_EQ(result.warnings, std::vector<Warning>{{Warning::InvalidCloud{}}});
    std::string out = written(result.document);
    // On write, version and elements come first, then the extra keys a, cloud and b in the order
    // they were read. The text uses two-space indents and ends with "]\n}\n".
    EXPECT_EQ(topLevelKeys(out), (std::vector<std::string>{"version", "elements", "a", "cloud", "b"}));
    EXPECT_EQ(*JSONParser::parse(out)["cloud"], JSONParser::parse(std::string_view("{\"boardId\":\"short\",\"x\":[1]}")));
    EXPECT_EQ(out.substr(0, 17), "{\n  \"version\": 1,");
    EXPECT_EQ(out.substr(out.size() - 4), "]\n}\n");
    // Reading the written file gives the same document back.
    EXPECT_EQ(readDrevalinFile(bytes(out)).document, result.document);

    // A null cloud is written back as null.
    DrevalinReadResult nullCloud = readDrevalinFile(bytes("{\"version\":1,\"elements\":[],\"cloud\":null}"));
    EXPECT_EQ(nullCloud.warnings, std::vector<Warning>{{Warning::InvalidCloud{}}});
    EXPECT_EQ(written(nullCloud.document), "{\n  \"version\": 1,\n  \"elements\": [],\n  \"cloud\": null\n}\n");
}

TEST(BoardFile, AReadThatSkipsUnknownKeysHoldsNoneButReadsTheSame) {
    // "cx" is a field of lines and curves only: on a box it is an extra value the drawing may read.
    std::string box = rect("r");
    box.insert(box.size() - 1, ",\"note\":\"a\\nb\",\"cx\":5,\"more\":{\"k\":[1,\"\\u00e9\"]}");
    std::string other = rect("s");
    other.insert(other.size() - 1, ",\"note\":[]");
    const std::string text = "{\"version\":1,\"a\":\"x\",\"elements\":[" + box + "," + other +
                             "],\"cloud\":{\"boardId\":\"short\"},\"b\":[true]}";
    // kept reads with every unknown key; skipped passes nullptr and DrevalinUnknownKeys::skipped.
    const DrevalinReadResult kept = readDrevalinFile(bytes(text));
    const DrevalinReadResult skipped = readDrevalinFile(bytes(text), nullptr, DrevalinUnknownKeys::skipped);
    // The ordinary read keeps every key, so that writing the board back loses nothing.
    EXPECT_EQ(kept.document.extraTopLevel.keys(), (std::vector<std::string>{"a", "cloud", "b"}));
    ASSERT_EQ(kept.document.elements.size(), 2u);
    EXPECT_EQ(kept.document.elements[0].extra.keys(), (std::vector<std::string>{"note", "cx", "more"}));
    EXPECT_EQ(kept.document.elements[1].extra.keys(), std::vector<std::string>{"note"});
    // Skipping keeps what some element or the drawing reads: an unreadable cloud, a field of another kind.
    EXPECT_EQ(skipped.document.extraTopLevel.keys(), std::vector<std::string>{"cloud"});
    ASSERT_EQ(skipped.document.elements.size(), 2u);
    EXPECT_EQ(skipped.document.elements[0].extra.keys(), std::vector<std::string>{"cx"});
    EXPECT_TRUE(skipped.document.elements[1].extra.isEmpty());
    EXPECT_EQ(skipped.warnings, kept.warnings);
    for (std::size_t i = 0; i < 2; ++i) {
        Element element = kept.document.elements[i];
        element.extra = skipped.document.elements[i].extra;
        EXPECT_EQ(element, skipped.document.elements[i]);
    }

    // What the file is decided to be does not change: the same errors, the same bound.
    const std::string failing[] = {"{\"x\":\"\\q\",\"elements\":[]}", "{\"elements\":[{\"note\":[1,]}]}",
                                   "{\"x\":1}", "{\"x\":" + repeated("0", 5'000'000) + ",\"elements\":[]}"};
    for (const std::string& input : failing) {
        SCOPED_TRACE(input.substr(0, 40));
        std::string error = "(read)";
        try {
            readDrevalinFile(bytes(input), nullptr, DrevalinUnknownKeys::skipped);
        } catch (const DrevalinFileError& e) {
            error = e.what();
        }
        EXPECT_EQ(error, readError(input));
        EXPECT_NE(error, "(read)");
    }
}

TEST(BoardFile, ASkippingReadHoldsNoTextListOrObjectOfAnotherKind) {
    // Fields of texts, strokes and pictures on a box; a picture's source before an arrow's type;
    // a text's content and a stroke's points before the text's type.
    std::string box = rect("r");
    // A rectangle is given a text's content, a stroke's points, a number, and an object source.
    box.insert(box.size() - 1,
               ",\"content\":\"not a box's\",\"points\":[[1,2],[3,4]],\"cx\":5,\"src\":{\"a\":\"b\"}");
    const std::string common =
        "\"strokeColor\":\"#1e1e1e\",\"fillColor\":\"#ffffff\",\"strokeWidth\":2,\"opacity\":1,\"roughness\":1,";
    const std::string arrow = "{\"src\":\"data:image/png;base64,AAAA\",\"id\":\"a\"," + common +
                              "\"label\":\"l\\u00e9\",\"points\":[],\"type\":\"arrow\",\"x\":0,\"y\":0,\"x2\":5,\"y2\":5}";
    // Content and points likewise come before type. Content, with its escaped line feed and
    // quotes, belongs to texts, so only points stays as an extra key when kept.
    const std::string text = "{\"id\":\"t\"," + common +
                             "\"content\":\"Hello\\n\\\"you\\\"\",\"points\":[[0,0]],\"x\":1,\"y\":2,\"fontSize\":16,"
                             "\"fontFamily\":\"sans-serif\",\"width\":10,\"height\":10,\"type\":\"text\"}";
    const std::string board = "[" + box + "," + arrow + "," + text + "]";
    const DrevalinReadResult kept = readDrevalinFile(bytes(board));
    const DrevalinReadResult skipped = readDrevalinFile(bytes(board), nullptr, DrevalinUnknownKeys::skipped);
    ASSERT_EQ(kept.document.elements.size(), 3u);
    ASSERT_EQ(skipped.document.elements.size(), 3u);
    // For the arrow, src and the empty points list stay as extra keys in the kept read; the label
    // is a field of its own.
    EXPECT_EQ(kept.document.elements[0].extra.keys(), (std::vector<std::string>{"content", "points", "cx", "src"}));
    EXPECT_EQ(kept.document.elements[1].extra.keys(), (std::vector<std::string>{"src", "points"}));
    EXPECT_EQ(kept.document.elements[2].extra.keys(), std::vector<std::string>{"points"});
    // A number stays: it costs no more than its name.
    EXPECT_EQ(skipped.document.elements[0].extra.keys(), std::vector<std::string>{"cx"});
    EXPECT_TRUE(skipped.document.elements[1].extra.isEmpty());
    EXPECT_TRUE(skipped.document.elements[2].extra.isEmpty());
    for (std::size_t i = 0; i < 3; ++i) {
        Element element = kept.document.elements[i];
        element.extra = skipped.document.elements[i].extra;
        EXPECT_EQ(element, skipped.document.elements[i]);
    }
    // The skipping read still decodes the text's content and the arrow's label in full.
    EXPECT_EQ(skipped.document.elements[2].payload.text()->content, "Hello\n\"you\"");
    EXPECT_EQ(skipped.document.elements[1].payload.labels()->label, "l\u00e9");
}

TEST(BoardFile, StringsPastTheLongestFieldTextReadTheSameElements) {
    // One character and more past the bound, the cut falling inside a character: as a text's content
    // (too long either way), and in a stencil source's extra values, which only such a read cuts.
    const std::string common =
        "\"strokeColor\":\"#1e1e1e\",\"fillColor\":\"#ffffff\",\"strokeWidth\":2,\"opacity\":1,\"roughness\":1,";
    const std::string text = "\"x\":0,\"y\":0,\"fontSize\":16,\"fontFamily\":\"f\",\"width\":9,\"height\":9,";
    // past starts with "a", and each é adds two bytes, until its length exceeds
    // kDrevalinFieldStringBytes.
    std::string past = "a";
    while (past.size() <= kDrevalinFieldStringBytes) past += "\u00e9";
    const std::string stencil =
        "{\"id\":\"s\",\"type\":\"stencil\"," + common +
        "\"x\":0,\"y\":0,\"width\":9,\"height\":9,\"source\":{\"kind\":\"builtin\",\"ref\":\"generic/server\",\"more\":\"" +
        past + "\"}}";
    const std::string longText = "{\"content\":\"" + past + "\",\"id\":\"t\"," + common + text + "\"type\":\"text\"}";
    // Ten thousand characters: the longest content a text takes.
    const std::string shortText =
        "{\"id\":\"u\",\"type\":\"text\"," + common + text + "\"content\":\"" + past.substr(0, 19'999) + "\"}";
    const std::string board = "[" + stencil + "," + longText + "," + shortText + "," + rect("r") + "]";
    // whole reads with no string bound, and drops the over-long text. bounded reads with
    // kDrevalinFieldStringBytes as the bound.
    const DrevalinReadResult whole = readDrevalinFile(bytes(board), nullptr, DrevalinUnknownKeys::skipped);
    DrevalinReadResult bounded =
        readDrevalinFile(bytes(board), nullptr, DrevalinUnknownKeys::skipped, kDrevalinFieldStringBytes);
    ASSERT_EQ(whole.document.elements.size(), 3u);
    EXPECT_EQ(whole.warnings, (std::vector<DrevalinReadWarning>{{DrevalinReadWarning::DroppedElements{1}}}));
    JSONObject& more = bounded.document.elements[0].payload.stencil()->source.extra;
    ASSERT_TRUE(more.contains("more"));
    // The stencil's "more" string is cut to its first kDrevalinFieldStringBytes - 1 bytes. Once it
    // is patched back from the unbounded read, the two results must be equal.
    EXPECT_EQ(*more.find("more")->stringValue(), past.substr(0, kDrevalinFieldStringBytes - 1));
    more.set("more", *whole.document.elements[0].payload.stencil()->source.extra.find("more"));
    EXPECT_EQ(bounded, whole);
}

TEST(BoardFile, WritesVersionOneModelledKeysFirstAndIndexKeysBeforeAll) {
    // The document asks for version 3 and sets extra keys with the same names as modelled ones.
    // Modelled values replace those extras on write, and the version is written as 1.
    DrevalinDocumentData document;
    document.version = 3;
    document.viewport = Viewport{1, 2, 0.5};
    document.cloud = CloudLink{"abcdefghijkl", std::nullopt, std::nullopt, std::nullopt, JSONObject()};
    document.extraTopLevel.set("z", JSONValue(true));
    document.extraTopLevel.set("cloud", JSONValue("replaced by the link"));
    document.extraTopLevel.set("version", JSONValue(9));
    document.extraTopLevel.set("elements", JSONValue(9));
    document.extraTopLevel.set("7", JSONValue(nullptr));
    // The text writer puts the key "7" ahead of every other key, while drevalinFileObject lists it
    // last. A cloud holding only a board id writes that id alone.
    EXPECT_EQ(written(document),
              "{\n  \"7\": null,\n  \"version\": 1,\n  \"viewport\": {\n    \"offsetX\": 1,\n    \"offsetY\": 2,\n"
              "    \"zoom\": 0.5\n  },\n  \"elements\": [],\n  \"cloud\": {\n    \"boardId\": \"abcdefghijkl\"\n  },\n"
              "  \"z\": true\n}\n");
    EXPECT_EQ(drevalinFileObject(document).keys(),
              (std::vector<std::string>{"version", "viewport", "elements", "cloud", "z", "7"}));
}

TEST(BoardFile, LoadViewportKeepsTheStoredOneOrFitsTheElements) {
    // A valid stored viewport is returned unchanged, whatever the canvas size.
    DrevalinDocumentData stored = readDrevalinFile(bytes(
        "{\"version\":1,\"viewport\":{\"offsetX\":-3,\"offsetY\":4,\"zoom\":0.25},\"elements\":[" + rect("a") + "]}")).document;
    EXPECT_EQ(loadViewport(stored, 1000, 800), (Viewport{-3, 4, 0.25}));

    // A 100 x 50 rectangle at the origin in a 1000 x 800 canvas with the default insets.
    DrevalinDocumentData fitted = readDrevalinFile(bytes(
        "{\"viewport\":{\"zoom\":0},\"elements\":[{\"id\":\"a\",\"type\":\"rectangle\",\"x\":0,\"y\":0,"
        "\"width\":100,\"height\":50,\"strokeColor\":\"#000000\",\"fillColor\":\"#ffffff\",\"strokeWidth\":1,"
        "\"opacity\":1,\"roughness\":0}]}")).document;
    EXPECT_EQ(loadViewport(fitted, 1000, 800), (Viewport{20, 160, 9.6}));
    // A document with no elements and no viewport gets the identity viewport: offsets 0 and zoom
    // 1.
    EXPECT_EQ(loadViewport(DrevalinDocumentData{}, 1000, 800), (Viewport{0, 0, 1}));
}

}  // namespace
}  // namespace dv
