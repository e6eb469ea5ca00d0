// Random hard scenes drawn in 1 to 8, 12 and 16 bands give the same picture to the bit: large
// text (its glyphs overhang their boxes), wide blurred shadows moved far from their shapes,
// strokes up to 60 units wide with every join and cap, dashes, translucent ink, rounded corners,
// rotations, both themes, and pictures of 200 to 2000 pixels at 1 to 3 pixels per unit of zoom.
// A band edge falls wherever the drawing's cost puts it, so across the scenes it cuts through
// every kind of edge, and each band leaves out what its measurement says cannot reach it.
// The sweep is cut into shares, each its own CTest entry (see CMakeLists.txt), run at once.

#include "BandBoards.hpp"

#include "DVRender/Export/RasterExport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using dv::test::adversarialScene;
using dv::test::firstDifference;
using dv::test::read;
using dv::test::planOfSide;
using dv::test::Scene;
using dv::test::Sweep;

// Seeds whose scenes differed between band counts. Sides spread evenly: while each band was
// clipped to its rows as a whole, most of them through connectors whose heads a clip path cuts
// out of the shaft (in one, a row of the shaft's edge 52 rows above a band's edge took other
// levels).
constexpr std::uint64_t FAILED_EVEN_SIDES[] = {228, 334, 423, 428, 539, 786, 997, 1085, 1247, 1571, 1656, 1858};

// The scenes of the sweep, in SHARES shares of CTest's. The sanitizers make every scene many
// times slower, and run a part of each share.
constexpr std::uint64_t SHARES = 10;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::uint64_t SCENES_PER_SHARE = 8;
#else
constexpr std::uint64_t SCENES_PER_SHARE = 104;
#endif

constexpr int BAND_COUNTS[] = {2, 3, 4, 5, 6, 7, 8, 12, 16};


// "" when every band count gives the one-band picture, else where the first one differs.
std::string bandDifference(std::uint64_t seed, Sweep sweep) {
    const Scene scene = adversarialScene(seed, sweep);
    const std::vector<dv::Element> elements = read(scene.board);
    if (elements.empty()) return "no elements";
    const dv::RenderEnvironment environment(scene.dark ? dv::RenderTheme::dark : dv::RenderTheme::light,
                                            dv::ImageStore::shared());
    const dv::ExportRasterPlan plan = planOfSide(elements, scene.side, scene.dark);
    const auto whole = dv::detail::renderExportImageInBands(elements, plan, environment, 1);
    for (const int bands : BAND_COUNTS) {
        const std::string at = firstDifference(whole, dv::detail::renderExportImageInBands(elements, plan, environment, bands));
        if (!at.empty())
            return "in " + std::to_string(bands) + " bands at " + at + " of " + std::to_string(plan.pixelWidth) + "x" +
                   std::to_string(plan.pixelHeight);
    }
    return "";
}

TEST(BandedRasterSweep, ScenesThatDifferedBefore) {
    for (const std::uint64_t seed : FAILED_EVEN_SIDES) EXPECT_EQ(bandDifference(seed, Sweep::evenSides), "") << "seed " << seed;
}

class BandedRasterSweepShare : public testing::TestWithParam<std::uint64_t> {};

TEST_P(BandedRasterSweepShare, EveryBandCountGivesThePictureDrawnAtOnce) {
    // DV_BAND_SCENES=first,count sweeps other seeds (in the first share) when hunting for a
    // difference.
    std::uint64_t first = 1 + GetParam() * SCENES_PER_SHARE, count = SCENES_PER_SHARE;
    if (const char* range = std::getenv("DV_BAND_SCENES")) {
        if (GetParam() != 0) GTEST_SKIP();
        char* end = nullptr;
        first = std::strtoull(range, &end, 10);
        if (end && *end == ',') count = std::strtoull(end + 1, nullptr, 10);
    }
    int failed = 0;
    for (std::uint64_t seed = first; seed < first + count; ++seed) {
        const std::string difference = bandDifference(seed, Sweep::rounded);
        EXPECT_EQ(difference, "") << "seed " << seed;
        failed += !difference.empty();
    }
    EXPECT_EQ(failed, 0) << "of " << count << " scenes";
}

INSTANTIATE_TEST_SUITE_P(Shares, BandedRasterSweepShare, testing::Range<std::uint64_t>(0, SHARES));

}  // namespace
