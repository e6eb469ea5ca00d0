/*
 * Tests BoardSearchContent, which turns board elements into search data: trimmed labels and text
 * contents in `texts` in element order, de-duplicated `keywords` from stencil references and layer
 * names, and `elementCount`. `textContent` joins the texts with line feeds and cuts the result
 * both by character count and by `maxTextBytes`. `fromFileData` and `searchableElements` read
 * board bytes directly; the searchable read must give the same content as the full
 * `readDrevalinFile` read while keeping less. The helpers below build elements with the fixed id
 * "e", which these checks never look at.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DVIO/BoardFile.hpp"
#include "DVIO/BoardSearchContent.hpp"

namespace dv {
namespace {

using Strings = std::vector<std::string>;

// Wraps any payload into an element whose optional layer name can become a keyword.
Element element(Element::Payload payload, std::optional<std::string> layer = std::nullopt) {
    Element e;
    e.id = "e";
    e.payload = std::move(payload);
    e.layerName = std::move(layer);
    return e;
}

// A rectangle whose optional label becomes one of `texts` when it is not blank after trimming.
Element box(std::optional<std::string> label, std::optional<std::string> layer = std::nullopt) {
    Element::Box b;
    b.label = std::move(label);
    return element(Element::Payload::rectangle(b), std::move(layer));
}

Element text(std::string content) {
    Element::Text t;
    t.content = std::move(content);
    return element(t);
}

// A stencil whose source gives a keyword and whose label, if any, gives a text.
Element stencil(StencilSource source, std::optional<std::string> label = std::nullopt,
                std::optional<std::string> layer = std::nullopt) {
    Element::Stencil s;
    s.source = std::move(source);
    s.label = std::move(label);
    return element(s, std::move(layer));
}

TEST(BoardSearchContent, CollectsLabelsAndTextsInElementOrder) {
    // An empty element list compares equal to the default value, and an empty content joins to an
    // empty string.
    EXPECT_EQ(BoardSearchContent(std::vector<Element>{}), BoardSearchContent());
    EXPECT_EQ(BoardSearchContent().textContent(), "");

    Element::Shape shape;
    shape.label = "decide";
    Element::Arrow arrow;
    arrow.label = " yes ";
    Element::Line line;
    line.label = "no";
    // Blank or absent labels give no text, and equal texts are both kept. The ellipse, curve,
    // polygon, freehand and image give no text at all. The leading two-byte character and the tab
    // around "tab" are trimmed away.
    const std::vector<Element> elements = {
        box("  word "),
        box(" \n\t\u3000\u2028\r\n "),  // only white space and line breaks
        box(std::nullopt),
        text("Same"),
        text("Same"),
        element(shape),
        element(arrow),
        element(line),
        element(Element::Payload::ellipse({})),
        element(Element::Curve{}),
        element(Element::Polygon{}),
        element(Element::Freehand{}),
        element(Element::Image{}),
        text("\xC2\x85tab\t"),
        text("\xEF\xBB\xBFkept"),  // U+FEFF is not trimmed here
    };
    BoardSearchContent content(elements);
    EXPECT_EQ(content.texts, (Strings{"word", "Same", "Same", "decide", "yes", "no", "tab", "\xEF\xBB\xBFkept"}));
    EXPECT_TRUE(content.keywords.empty());
    // Every element is counted, including the seven that gave no text.
    EXPECT_EQ(content.elementCount, 15);
    // Texts are joined by single line feeds, with none after the last one.
    EXPECT_EQ(content.textContent(), "word\nSame\nSame\ndecide\nyes\nno\ntab\n\xEF\xBB\xBFkept");
}

TEST(BoardSearchContent, KeywordsFromStencilsAndLayersFirstSpellingWins) {
    struct Case {
        std::vector<Element> elements;
        Strings keywords;
    };
    // A builtin reference gives its last non-empty slash-separated part with hyphens turned into
    // spaces. An embedded source gives its name unchanged, hyphen included. Layer names are
    // trimmed and compared without case and in canonical form. Of equal keywords only the first
    // spelling is kept, so "Cloud" from the stencil beats the layer's "cloud".
    const Case cases[] = {
        {{stencil(StencilSource::builtin("pack/group/app-server"))}, {"app server"}},
        {{stencil(StencilSource::builtin("pack/group/app-server/"))}, {"app server"}},
        {{stencil(StencilSource::builtin("pack//app-server//"))}, {"app server"}},
        {{stencil(StencilSource::builtin("load-balancer"))}, {"load balancer"}},
        {{stencil(StencilSource::builtin("///"))}, {"///"}},  // no non-empty part: the whole reference
        {{stencil(StencilSource::builtin("-/"))}, {}},   // "-" becomes a space, then trimmed away
        {{stencil(StencilSource::embedded("data:x", "pack", "my-icon"))}, {"my-icon"}},
        {{box("a", "Layer"), box("b", "LAYER"), box("c", "layer ")}, {"Layer"}},
        {{stencil(StencilSource::embedded("data:x", "pack", "Cloud"), std::nullopt, "cloud")}, {"Cloud"}},
        {{box("a", "Caf\xC3\xA9"), box("b", "CAFE\xCC\x81")}, {"Caf\xC3\xA9"}},  // canonically equal
        {{box("a", "\xC3\x9F"), box("b", "SS")}, {"\xC3\x9F", "SS"}},  // lower-casing does not fold
        {{box("a", "  "), text("t")}, {}},
        {{element(Element::Freehand{}, "Sketch")}, {"Sketch"}},
    };
    for (const Case& c : cases) {
        BoardSearchContent content(c.elements);
        EXPECT_EQ(content.keywords, c.keywords);
        // Elements that give no text or keyword still count, in every case.
        EXPECT_EQ(content.elementCount, static_cast<std::int64_t>(c.elements.size()));
    }
    // The stencil's label is a text; its keyword comes before the layer name.
    BoardSearchContent content({stencil(StencilSource::builtin("k8s/pod"), "web pod", "Cluster")});
    // The keyword "pod" comes from the reference's last part, and "Cluster" from the layer.
    EXPECT_EQ(content.texts, Strings{"web pod"});
    EXPECT_EQ(content.keywords, (Strings{"pod", "Cluster"}));
}

// The texts as textContent joins them, uncut.
std::string joinedByLineFeeds(const Strings& texts) {
    // This reference joiner never cuts, so each expected result below is a byte prefix of its
    // output.
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i) joined += '\n';
        joined += texts[i];
    }
    return joined;
}

TEST(BoardSearchContent, TextContentIsCutAtOneHundredThousandCharacters) {
    const std::string combining = "e\xCC\x81";  // one character of two code points
    struct Case {
        Strings texts;
        std::size_t expectedBytes;
    };
    // 99999 letters plus the joining line feed come to exactly 100000 characters.
    const std::string full(99999, 'a');
    // The limit counts characters, and a joining line feed counts as one. A character made of a
    // letter and a combining mark counts once and is never split. In the combining case, 99999
    // letters and "e" with its mark make 100000 characters over 100002 bytes, so only the trailing
    // "z" goes. The last case holds 50000 letters, a line feed and 50000 more letters, 100001
    // characters in all, so the final "y" goes.
    const Case cases[] = {
        {{std::string(100000, 'a')}, 100000},
        {{std::string(100001, 'a')}, 100000},
        {{full, "b"}, 100000},                  // "a"... "\n" is the 100000th character
        {{full, "bc"}, 100000},                 // "b" would be the 100001st
        {{std::string(99998, 'a'), "b"}, 100000},
        {{std::string(99999, 'x') + combining + "z"}, 99999 + combining.size()},  // not split
        {{std::string(100001 / 2, 'x'), std::string(100001 / 2, 'y')}, 100000},
    };
    for (const Case& c : cases) {
        BoardSearchContent content;
        content.texts = c.texts;
        const std::string joined = joinedByLineFeeds(c.texts);
        EXPECT_EQ(content.textContent(), joined.substr(0, c.expectedBytes));
    }
    BoardSearchContent accents;
    // Even positions get the two-byte precomposed form and odd positions the three-byte combining
    // form. Each text with its line feed is two characters, so 50000 texts fill the 100000
    // characters.
    for (int i = 0; i < 100001; ++i) accents.texts.push_back(i % 2 ? combining : "\xC3\xA9");
    std::string cut = accents.textContent();
    // 50000 texts, each followed by its line feed: half of them two bytes long, half three.
    EXPECT_EQ(cut.size(), 25000u * (2 + 1) + 25000u * (3 + 1));
    // The cut falls right after a line feed, which stays in the text.
    EXPECT_EQ(cut.back(), '\n');
}

// One character can hold thousands of combining marks, so the text is also cut to the characters
// that fit whole in maxTextBytes bytes: at the bound it is kept whole, past it the character that
// crosses the bound is left out with all that follows.
TEST(BoardSearchContent, TextContentIsCutToTheCharactersThatFitInItsBytes) {
    const auto maxBytes = static_cast<std::size_t>(BoardSearchContent::maxTextBytes);
    // 4 << 20 is 4194304 bytes.
    ASSERT_EQ(maxBytes, 4u << 20);
    // A letter under 9,999 marks of three bytes: one character of 29,998 bytes.
    std::string pile = "a";
    for (int i = 0; i < 9999; ++i) pile += "\xE2\x83\x90";
    ASSERT_EQ(pile.size(), 29998u);
    // 139 piles and their line feeds take 139 * 29,999 bytes; a 140th pile would cross the bound.
    const Strings piles(139, pile);
    const std::size_t pilesBytes = 139u * 29999u;
    // 4194304 − 139 × 29999 = 4194304 − 4169861, so fill is 24443 bytes.
    const std::size_t fill = maxBytes - pilesBytes;  // ASCII after the piles reaches the bound
    auto with = [&](std::string last) {
        Strings texts = piles;
        texts.push_back(std::move(last));
        return texts;
    };
    struct Case {
        const char* name;
        Strings texts;
        std::size_t expectedBytes;
    } cases[] = {
        {"at the bound: whole", with(std::string(fill, 'b')), maxBytes},
        {"one byte past: the last letter left out", with(std::string(fill + 1, 'b')), maxBytes},
        {"a character across the bound: left out whole", with(std::string(fill - 2, 'b') + "e\xCC\x81"),
         maxBytes - 2},
        {"a pile across the bound: the text ends with the line feed before it", with(pile), pilesBytes},
        {"ordinary text in several scripts far below the bound",
         Strings(2000, "\xE6\x97\xA5\xE6\x9C\xAC \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD abc"),
         2000u * 29u - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoardSearchContent content;
        content.texts = c.texts;
        const std::string joined = joinedByLineFeeds(c.texts);
        const std::string cut = content.textContent();
        EXPECT_LE(cut.size(), maxBytes);
        EXPECT_EQ(cut.size(), c.expectedBytes);
        // Compared with == inside EXPECT_TRUE, so a failure does not print two strings of
        // megabytes.
        EXPECT_TRUE(cut == joined.substr(0, c.expectedBytes));
    }
}

TEST(BoardSearchContent, ReadsBoardFilesAndPassesReadErrorsOn) {
    // The second entry, 7, is not an object and is skipped: it is neither counted nor read.
    const std::string board =
        "{\"version\":1,\"elements\":[{\"id\":\"t\",\"type\":\"text\",\"x\":0,\"y\":0,\"strokeColor\":\"#000000\","
        "\"fillColor\":\"#ffffff\",\"strokeWidth\":1,\"opacity\":1,\"roughness\":0,\"content\":\" Hello \","
        "\"fontSize\":16,\"fontFamily\":\"Virgil\",\"width\":10,\"height\":10,\"layerName\":\"Notes\"},7]}";
    BoardSearchContent content = BoardSearchContent::fromFileData(
        std::span(reinterpret_cast<const std::uint8_t*>(board.data()), board.size()));
    EXPECT_EQ(content.texts, Strings{"Hello"});
    EXPECT_EQ(content.keywords, Strings{"Notes"});
    EXPECT_EQ(content.elementCount, 1);

    // An object without "elements" is not a board.
    const std::string notBoard = "{\"a\":1}";
    try {
        BoardSearchContent::fromFileData(std::span(reinterpret_cast<const std::uint8_t*>(notBoard.data()), notBoard.size()));
        // Reached only if no error was thrown.
        FAIL();
    } catch (const DrevalinFileError& error) {
        EXPECT_EQ(error, DrevalinFileError::missingElements());
    }
}

// The search reads each element as the board read does, then lets go of what its content is not
// made of, so that the same content comes from far less memory.
TEST(BoardSearchContent, SearchableElementsKeepTheContentAndDropTheRest) {
    // The unknown member "note" is kept in each element's `extra` by the full read.
    const std::string head = "\"x\":0,\"y\":0,\"strokeColor\":\"#000000\",\"fillColor\":\"#ffffff\",\"strokeWidth\":1,"
                             "\"opacity\":1,\"roughness\":0,\"layerName\":\"L\",\"note\":[1,2,3]";
    const std::string svg = "data:image/svg+xml;base64,PHN2ZyB4bWxucz0iaHR0cDovL3d3dy53My5vcmcvMjAwMC9zdmciLz4=";
    // A bare top-level array is also accepted as a board. The last entry, holding only an id and a
    // type, fails to read, so four elements remain.
    const std::string board =
        "[{\"id\":\"i\",\"type\":\"image\"," + head +
        ",\"width\":9,\"height\":9,\"naturalWidth\":9,\"naturalHeight\":9,\"src\":\"data:image/png;base64,AAAA\"},"
        "{\"id\":\"f\",\"type\":\"freehand\"," + head + ",\"points\":[[0,0],[5,5]],\"pressures\":[0.5,0.5]},"
        "{\"id\":\"s\",\"type\":\"stencil\"," + head +
        ",\"width\":9,\"height\":9,\"label\":\" web \",\"source\":{\"kind\":\"embedded\",\"src\":\"" + svg +
        "\",\"pack\":\"p\",\"name\":\"Pod\",\"more\":1}},"
        "{\"id\":\"a\",\"type\":\"arrow\"," + head +
        ",\"x2\":9,\"y2\":9,\"label\":\"calls\",\"startAnchor\":{\"x\":0,\"y\":1,\"z\":2}},"
        "{\"id\":\"bad\",\"type\":\"text\"}]";
    const std::span data(reinterpret_cast<const std::uint8_t*>(board.data()), board.size());
    const std::vector<Element> read = readDrevalinFile(data).document.elements;
    const std::vector<Element> searchable = BoardSearchContent::searchableElements(data);
    ASSERT_EQ(read.size(), 4u);
    ASSERT_EQ(searchable.size(), read.size());
    EXPECT_EQ(BoardSearchContent(searchable), BoardSearchContent(read));
    EXPECT_EQ(BoardSearchContent(searchable).texts, (Strings{"web", "calls"}));
    // "L" comes from the image's layer. The freehand and stencil layers repeat it and are dropped,
    // and "Pod" comes from the stencil's name.
    EXPECT_EQ(BoardSearchContent(searchable).keywords, (Strings{"L", "Pod"}));
    for (std::size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(read[i].id);
        EXPECT_EQ(searchable[i].id, read[i].id);
        // The full read keeps "note"; the searchable read drops it from every element.
        EXPECT_FALSE(read[i].extra.isEmpty());
        EXPECT_TRUE(searchable[i].extra.isEmpty());
    }
    // The image source, freehand points and pressures, embedded stencil source, the stencil
    // source's "more" and the anchor's "z" are all dropped. The stencil name, which makes a
    // keyword, is kept.
    EXPECT_FALSE(read[0].payload.image()->src.empty());
    EXPECT_TRUE(searchable[0].payload.image()->src.empty());
    EXPECT_TRUE(searchable[1].payload.freehand()->points.empty());
    EXPECT_FALSE(searchable[1].payload.freehand()->pressures.has_value());
    const auto& embedded = std::get<StencilSource::Embedded>(searchable[2].payload.stencil()->source.kind);
    EXPECT_TRUE(embedded.src.empty());
    EXPECT_EQ(embedded.name, "Pod");
    EXPECT_TRUE(searchable[2].payload.stencil()->source.extra.isEmpty());
    EXPECT_TRUE(searchable[3].payload.connector()->startAnchor->extra.isEmpty());

    // Read errors are those of the board read.
    const std::string invalid = "[{\"id\":\"bad\",\"type\":\"text\"}]";
    try {
        BoardSearchContent::searchableElements(std::span(reinterpret_cast<const std::uint8_t*>(invalid.data()), invalid.size()));
        FAIL();
    } catch (const DrevalinFileError& error) {
        EXPECT_EQ(error, DrevalinFileError::noValidElements(1));
    }
}

// The search read holds neither a field of another kind nor any string past what a field takes,
// yet its content is the one the whole read gives.
TEST(BoardSearchContent, TheSearchReadHoldsNoLongStringAndGivesTheSameContent) {
    const std::string common = "\"x\":0,\"y\":0,\"strokeColor\":\"#000000\",\"fillColor\":\"#ffffff\",\"strokeWidth\":1,"
                               "\"opacity\":1,\"roughness\":0,";
    const std::string text = "\"fontSize\":16,\"fontFamily\":\"f\",\"width\":9,\"height\":9,";
    std::string past = "a";
    while (past.size() <= kDrevalinFieldStringBytes) past += "\u20d0";
    // The rectangle carries "content", a field of text elements, holding 30000 bytes. The arrow's
    // label is the over-long string. The last text names its type only after its content, so its
    // kind is known only at the end.
    const std::string board =
        "[{\"id\":\"t\",\"type\":\"text\"," + common + text + "\"content\":\" Hello \"}," +
        "{\"id\":\"r\",\"type\":\"rectangle\"," + common + "\"width\":9,\"height\":9,\"label\":\"Box\",\"content\":\"" +
        past.substr(0, 30'000) + "\"}," + "{\"id\":\"a\",\"type\":\"arrow\"," + common + "\"x2\":1,\"y2\":1,\"label\":\"" +
        past + "\"}," + "{\"content\":\"" + past.substr(0, 29'998) + "\",\"id\":\"u\"," + common + text +
        "\"type\":\"text\"}]";
    const std::span data(reinterpret_cast<const std::uint8_t*>(board.data()), board.size());
    const BoardSearchContent whole(readDrevalinFile(data).document.elements);
    const std::vector<Element> searchable = BoardSearchContent::searchableElements(data);
    // Of the four elements, three come back, and the arrow adds no text to either read.
    ASSERT_EQ(searchable.size(), 3u);
    // The rectangle's foreign "content" is not kept in `extra` either.
    for (const Element& element : searchable) EXPECT_TRUE(element.extra.isEmpty()) << element.id;
    const BoardSearchContent content(searchable);
    EXPECT_EQ(content, whole);
    EXPECT_EQ(content.texts, (Strings{"Hello", "Box", past.substr(0, 29'998)}));
    EXPECT_EQ(content.textContent(), whole.textContent());
}

}  // namespace
}  // namespace dv
