// Which characters the installed fonts (the test configuration: DejaVu, Liberation, WenQuanYi)
// show, asked of fontconfig once for each block of code points.

#include "Platform/Text/FontCoverage.hpp"

#include <gtest/gtest.h>

namespace dv::gfx {
namespace {

TEST(FontCoverage, KnowsWhichCharactersSomeFontHas) {
    struct Case {
        char32_t c;
        bool covered;
    };
    const Case cases[] = {
        {U'a', true},      {0x00E9, true},   {0x0416, true},  {0x05D0, true},  {0x4E00, true},
        {0x0F40, false},   {0x1780, false},  {0xE000, false}, {0xF0000, false}, {0x110000, false},
    };
    for (const Case& c : cases) EXPECT_EQ(FontCoverage::anyFontHas(c.c), c.covered) << std::hex << unsigned(c.c);
}

TEST(FontCoverage, CharactersThatShowNothingAndMarks) {
    for (char32_t c : {char32_t{0}, char32_t{0x1B}, char32_t{' '}, char32_t{0x200D}, char32_t{0x202E},
                       char32_t{0x2028}, char32_t{0xFEFF}, char32_t{0xD800}})
        EXPECT_TRUE(FontCoverage::showsNothing(c)) << std::hex << unsigned(c);
    for (char32_t c : {char32_t{'a'}, char32_t{0x0F40}, char32_t{0xE000}, char32_t{0x0301}})
        EXPECT_FALSE(FontCoverage::showsNothing(c)) << std::hex << unsigned(c);
    EXPECT_TRUE(FontCoverage::isMark(0x0301));
    EXPECT_TRUE(FontCoverage::isMark(0x093F));  // a spacing mark
    EXPECT_FALSE(FontCoverage::isMark('a'));
}

// A text of a thousand letters of a script no font covers asks once for its block, however many
// texts and letters follow; another block is another question.
TEST(FontCoverage, AsksFontconfigOncePerBlockOfCodePoints) {
    const std::uint64_t before = FontCoverage::fontconfigQueries();
    for (int text = 0; text < 5; ++text)
        for (char32_t k = 0; k < 1000; ++k) EXPECT_FALSE(FontCoverage::anyFontHas(0x1B05 + k % 0x2E));
    EXPECT_EQ(FontCoverage::fontconfigQueries() - before, 1u);
    FontCoverage::anyFontHas(0xA984);
    FontCoverage::blockCoverage(0xA984 / FontCoverage::BLOCK);
    EXPECT_EQ(FontCoverage::fontconfigQueries() - before, 2u);
}

}  // namespace
}  // namespace dv::gfx
