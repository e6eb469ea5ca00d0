/*
 * Answers whether any installed font can draw a code point by asking fontconfig about a whole
 * 256-code-point block at once and caching each block's bitset in a process-wide map guarded by
 * one mutex. Each query compares FontSystem's generation with the cached one and empties the map
 * when they differ, so fonts that were reloaded are asked about again. The mark and
 * blank-character tests come from GLib's Unicode tables. A counter records how many blocks were
 * looked up.
 */
#include "Platform/Text/FontCoverage.hpp"

#include "Platform/Text/FontSystem.hpp"
#include "Platform/Text/detail/FontContext.hpp"

#include <fontconfig/fontconfig.h>
#include <glib.h>

#include <atomic>
#include <bitset>
#include <map>
#include <mutex>

namespace dv::gfx {

namespace {

constexpr char32_t LAST_CODE_POINT = 0x10FFFF;

struct Coverage {
    std::mutex mutex;
    // Starts at all ones, unlike the 0 FontSystem reports first, so the first query clears the
    // empty map and records the real generation.
    std::uint64_t generation = ~std::uint64_t{0};
    // Keyed by block number; a text touches a handful of blocks, a hostile one at most the
    // 4,352 there are.
    std::map<char32_t, std::bitset<FontCoverage::BLOCK>> blocks;
    std::atomic<std::uint64_t> queries{0};
};

Coverage& coverage() {
    static Coverage& kept = *new Coverage;  // never destroyed: text may be measured at exit
    return kept;
}

// One question to fontconfig: which code points of the block any font of the configuration has.
std::bitset<FontCoverage::BLOCK> lookUpBlock(char32_t block) {
    std::bitset<FontCoverage::BLOCK> covered;
    FcConfig* config = detail::acquireFontConfig();
    if (!config) return covered;
    const char32_t first = block * FontCoverage::BLOCK;
    for (FcSetName which : {FcSetSystem, FcSetApplication}) {
        FcFontSet* set = FcConfigGetFonts(config, which);
        // Stops going through fonts once every code point of the block is covered.
        for (int i = 0; set && i < set->nfont && !covered.all(); ++i) {
            FcCharSet* charset = nullptr;
            if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch || !charset) continue;
            for (char32_t k = 0; k < FontCoverage::BLOCK; ++k)
                if (!covered[k] && FcCharSetHasChar(charset, first + k)) covered.set(k);
        }
    }
    // Releases the reference acquireFontConfig took.
    FcConfigDestroy(config);
    return covered;
}

} // namespace

// For example, U+0416 is looked up as bit 0x16 of block 4.
bool FontCoverage::anyFontHas(char32_t c) { return c <= LAST_CODE_POINT && blockCoverage(c / BLOCK)[c % BLOCK]; }

std::bitset<FontCoverage::BLOCK> FontCoverage::blockCoverage(char32_t block) {
    // Blocks past 4351 (0x10FFFF / 256) yield an empty set and are never cached.
    if (block > LAST_CODE_POINT / BLOCK) return {};
    Coverage& kept = coverage();
    const std::uint64_t generation = FontSystem::generation();
    std::lock_guard lock(kept.mutex);
    if (kept.generation != generation) {
        kept.blocks.clear();
        kept.generation = generation;
    }
    auto it = kept.blocks.find(block);
    if (it == kept.blocks.end()) {
        kept.queries.fetch_add(1, std::memory_order_relaxed);
        it = kept.blocks.emplace(block, lookUpBlock(block)).first;
    }
    return it->second;
}

bool FontCoverage::isMark(char32_t c) { return c <= LAST_CODE_POINT && g_unichar_ismark(c); }

bool FontCoverage::showsNothing(char32_t c) {
    if (c > LAST_CODE_POINT) return true;
    // Zero-width marks are excluded, so they count as showing something.
    return g_unichar_iscntrl(c) || g_unichar_isspace(c) || (g_unichar_iszerowidth(c) && !g_unichar_ismark(c)) ||
           g_unichar_type(c) == G_UNICODE_SURROGATE;
}

std::uint64_t FontCoverage::fontconfigQueries() { return coverage().queries.load(std::memory_order_relaxed); }

} // namespace dv::gfx
