// The text work a thumbnail is refused past: what each kind of character, word and shadow costs,
// and boards of ordinary text, in several scripts, within the budget.

#include "DVPreview/TextWork.hpp"
#include "tests/DVGeometry/TestElements.hpp"
#include "tests/support/TextBoards.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using dv::Element;
using dv::TextWork;
namespace t = dv::test;

constexpr double C = TextWork::CHARACTER;
constexpr double W = TextWork::WORD;

TEST(TextWork, EachKindOfCharacterCostsItsWeight) {
    struct Case {
        const char* name;
        std::string text;
        double expected;
    };
    const Case cases[] = {
        {"empty", "", 0},
        {"one word", "abc", 3 * C + W},
        {"two words, spaces cost as characters", "ab  cd", 6 * C + 2 * W},
        {"a line break ends a word", "ab\ncd", 5 * C + 2 * W},
        {"Latin-1 and Cyrillic are plain", "\xC3\xA9t\xC3\xA9 \xD0\xB4\xD0\xB0", 6 * C + 2 * W},
        {"an ideograph is wide", "\xE4\xB8\x80", C + W + TextWork::WIDE},
        {"an ideograph beyond the basic plane is wide", "\xF0\xA0\x80\x80", C + W + TextWork::WIDE},
        {"a private-use character beyond the emoji is not wide but has no font", "\xF3\xB0\x80\x80",
         C + W + TextWork::MISSING},
        {"Thai breaks its lines by a dictionary", "\xE0\xB8\x81\xE0\xB8\x82", 2 * C + W + 2 * TextWork::DICTIONARY},
        {"an emoji is wide", "\xF0\x9F\x98\x80", C + W + TextWork::WIDE},
        {"a letter no font has is a box", "\xE0\xBD\x80", C + W + TextWork::MISSING},
        {"a joiner shows nothing, even without a font", "a\xE2\x80\x8D", 2 * C + W},
        {"three marks on a letter are ordinary", "a\xCC\x81\xCC\x82\xCC\x83", 4 * C + W},
        {"marks past three are stacked", "a\xCC\x81\xCC\x82\xCC\x83\xCC\x84\xCC\x85", 6 * C + W + 2 * TextWork::STACKED_MARK},
        {"marks count again after each letter", "a\xCC\x81\xCC\x82\xCC\x83" "b\xCC\x81\xCC\x82\xCC\x83", 8 * C + W},
        {"Hebrew after Latin changes direction", "a\xD7\x90", 2 * C + W + TextWork::DIRECTION},
        {"digits after Hebrew change it again", "\xD7\x90" "1", 2 * C + W + TextWork::DIRECTION},
        {"neutrals between one direction do not", "a, b", 4 * C + 2 * W},
        {"a direction control costs a change", "\xE2\x80\xAE" "a", 2 * C + W + TextWork::DIRECTION},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(TextWork::ofText(c.text), c.expected) << c.name;
}

TEST(TextWork, ShadowsCostTheirBlurredPixelsUnlessTooFaintToShow) {
    constexpr double P = TextWork::SHADOW_PIXEL, S = TextWork::SHADOW;
    struct Case {
        const char* name;
        double width, height, blur, offsetX, offsetY, side;
        double expected;
    };
    const Case cases[] = {
        {"no blur, no shadow", 100, 20, 0, 4, 4, 1024, 0},
        {"a small blur: the line and its reach",
         100, 20, 4, 4, 4, 1024, S + P * (200 + 2 * 10) * (40 + 2 * 10)},
        {"a wide blur reaches past the picture: the picture", 1000, 500, 1000, 0, 0, 256, S + P * 256 * 256},
        {"a short line under the widest blur is too faint to blur", 40, 20, 1000, 0, 0, 1024, S},
        {"a blur that is not finite casts nothing", 100, 20, NAN, 0, 0, 1024, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(TextWork::ofShadow(c.width, c.height, c.blur, c.offsetX, c.offsetY, c.side), c.expected)
            << c.name;
}

TEST(TextWork, BoardsCountContentsAndLabelsAndTheShadowsOfShapesLabels) {
    Element::Text content;
    content.content = "ab cd";
    content.fontSize = 16;
    content.fontFamily = "sans-serif";
    content.width = 500;
    Element text = t::element("t", 0, 0, Element::Payload(std::move(content)));
    Element box = t::rectangle("r", 0, 0, 100, 50);
    box.payload.labels()->label = "label";
    Element arrow = t::arrow("a", 0, 0, 100, 0);
    arrow.payload.labels()->label = "label";
    // A word of a label costs its layout in the box besides.
    const double plain = TextWork::ofText("ab cd") + 2 * (TextWork::ofText("label") + TextWork::LABEL_WORD);
    EXPECT_DOUBLE_EQ(TextWork::ofBoard({text, box, arrow}, 1024), plain);

    // A shadow of every element: the text's line and the box's label cast one each, and the
    // arrow's label, drawn apart from the arrow, none.
    for (Element* e : {&text, &box, &arrow}) e->shadowBlur = 8;
    const double shadows = TextWork::ofBoard({text, box, arrow}, 1024) - plain;
    EXPECT_GT(shadows, 2 * TextWork::SHADOW);
    EXPECT_LT(shadows, 3 * TextWork::SHADOW);

    // Counting stops once past the bound it is given.
    EXPECT_DOUBLE_EQ(TextWork::ofBoard({arrow, text, box}, 1024, 1), TextWork::ofText("label") + TextWork::LABEL_WORD);
}

// Boards people make: 5,000 notes of ten words in each of eleven scripts by turns, and as labels
// of boxes, of seven words in a script no font covers, of six words of Han (some 27 characters),
// and of twenty Latin words (0.78, 0.94, 0.89, 0.81 and 0.78 of the budget); each is drawn, not
// refused.
TEST(TextWork, OrdinaryBoardsOfTextInSeveralScriptsAreWithinTheBudget) {
    struct Case {
        const char* name;
        std::vector<Element> elements;
    };
    const Case cases[] = {
        {"several scripts", t::textBoard(t::severalScripts(), 5000, 10)},
        {"labels in several scripts", t::textBoard(t::severalScripts(), 5000, 10, true)},
        {"a script no font covers", t::textBoard({t::KHMER}, 5000, 7)},
        {"Han only", t::textBoard({t::severalScripts()[7]}, 5000, 6)},
        {"longer texts", t::textBoard({t::LATIN}, 5000, 20)},
    };
    for (const Case& c : cases) {
        const double work = TextWork::ofBoard(c.elements, 1024);
        EXPECT_LE(work, TextWork::BUDGET) << c.name;
        EXPECT_GT(work, TextWork::BUDGET / 2) << c.name << ": not a board near the budget";
    }
}

}  // namespace
