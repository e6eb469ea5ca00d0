#pragma once
// Which characters the installed fonts can show at all, known before any text is laid out.
// A text in a script no installed font covers is shown as boxes of its code points, each drawn
// by hand, and asking the font layer character by character which font could show it would
// ask it once for every character of every text: coverage is asked of fontconfig once for each
// block of code points, and kept until the fonts are reloaded.
#include <bitset>
#include <cstdint>

namespace dv::gfx {

class FontCoverage {
public:
    /// Code points are looked up a block of this many at a time.
    static constexpr char32_t BLOCK = 256;

    /// Whether some installed font has a glyph for `c`. Code points past U+10FFFF have none.
    static bool anyFontHas(char32_t c);
    /// The same for every code point of block `block` (code points block * BLOCK onwards).
    static std::bitset<BLOCK> blockCoverage(char32_t block);

    /// Whether `c` is a combining mark (of general category Mn, Mc or Me).
    static bool isMark(char32_t c);
    /// Whether `c` shows nothing even where no font has it: controls, format characters and
    /// other characters of no width, and white space. The rest show a box where no font has them.
    static bool showsNothing(char32_t c);

    /// How many blocks fontconfig has been asked about so far in the process.
    static std::uint64_t fontconfigQueries();
};

} // namespace dv::gfx
