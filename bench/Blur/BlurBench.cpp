// The shadow of a dotted outline 360 pixels across blurred onto a 1024-pixel picture, as a
// shadow is drawn: with a blur of sigma 10 (computed exactly either way), 100 and 500, by the
// blur shadows use against the exact three-box blur at full resolution; from the shape's cells
// (as an outline is drawn onto them) and from the blurred cells a shadow keeps; and the mask
// laid over the picture by hand against cairo.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include "Platform/Graphics/detail/BoxBlur.hpp"
#include "Platform/Graphics/detail/MaskOver.hpp"
#include "bench/DVIO/RatioReporter.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using dv::gfx::detail::AlphaPlane;
using dv::gfx::PixelWindow;

// SHAPE is the side of the ring's square alpha plane, and PICTURE is the side of the square mask
// and surfaces. The plane is placed at 330,300, so its far corner is 690,660, which lies inside
// the 1024-pixel picture.
constexpr int SHAPE = 360, PICTURE = 1024;
// Each benchmark takes an index into this table as range(0), and main looks the results up by that
// index (BM_ShadowBlur/1 is sigma 100), so the order here and the loops in main must agree.
constexpr double SIGMAS[] = {10, 100, 500};

// Round dots along a ring, anti-aliased.
const std::vector<std::uint8_t>& shape() {
    // The ring is built on the first call and shared by every benchmark, so its trigonometry never
    // runs inside a timed loop.
    static const std::vector<std::uint8_t> pixels = [] {
        std::vector<std::uint8_t> p(SHAPE * SHAPE);
        for (int y = 0; y < SHAPE; ++y)
            for (int x = 0; x < SHAPE; ++x) {
                // Offsets are taken from each pixel's middle (hence the half) to the centre of the
                // square.
                const double dx = x + 0.5 - SHAPE / 2.0, dy = y + 0.5 - SHAPE / 2.0;
                const double angle = std::atan2(dy, dx), radius = std::hypot(dx, dy);
                // The angle runs from -pi to pi, so adding 3.2 keeps it positive before the fmod.
                // The result splits the ring into periods of 0.5 radians, and along runs from
                // -0.25 to 0.25 within each period, with 0 at a dot's centre.
                const double along = std::fmod(angle + 3.2, 0.5) - 0.25;
                // Here d is the distance from the nearest dot's centre on the ring of radius 150.
                // The term along times 150 approximates the arc length to that centre.
                const double d = std::hypot(radius - 150, along * 150);
                // Coverage falls linearly over one pixel: d of 39.5 or less gives 255, and 40.5 or
                // more gives 0. For example, d = 40 gives 0.5, which stores 127.
                p[static_cast<std::size_t>(y * SHAPE + x)] =
                    static_cast<std::uint8_t>(255 * std::fmin(1, std::fmax(0, 40.5 - d)));
            }
        return p;
    }();
    return pixels;
}

template <bool exact>
void BM_Blur(benchmark::State& state) {
    const double sigma = SIGMAS[state.range(0)];
    const AlphaPlane src{shape().data(), SHAPE, {330, 300, 330 + SHAPE, 300 + SHAPE}};
    const PixelWindow out{0, 0, PICTURE, PICTURE};
    // The mask is allocated once, outside the timed loop, with rows PICTURE bytes apart.
    std::vector<std::uint8_t> mask(PICTURE * PICTURE);
    for (auto _ : state) {
        // The result goes through DoNotOptimize, and ClobberMemory forces the mask writes, so
        // neither blur can be dropped as unused.
        const bool inked = exact ? dv::gfx::detail::exactGaussianBlurAlpha(src, mask.data(), PICTURE, out, sigma)
                                 : dv::gfx::detail::gaussianBlurAlpha(src, mask.data(), PICTURE, out, sigma);
        benchmark::DoNotOptimize(inked);
        benchmark::ClobberMemory();
    }
    // The cell size reported here is the same one main prints beside each sigma.
    state.counters["cell"] = dv::gfx::detail::blurCellSize(sigma);
}
// DenseRange(0, 2) yields the suffixes /0, /1 and /2 that main reads back.
BENCHMARK(BM_Blur<false>)->Name("BM_ShadowBlur")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Blur<true>)->Name("BM_ExactBlur")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// From the ring's cells, blurred afresh, or from their blur kept once (the cells of sigma 10 are
// its pixels).
template <bool kept>
void BM_FromCells(benchmark::State& state) {
    const double sigma = SIGMAS[state.range(0)];
    const AlphaPlane src{shape().data(), SHAPE, {330, 300, 330 + SHAPE, 300 + SHAPE}};
    // All the cell work is done once before timing. blurOnCells fills blurred and reached, which
    // the kept variant only interpolates.
    const PixelWindow cells = dv::gfx::detail::blurCellsHolding(src.window, sigma);
    const std::vector<std::uint8_t> averaged = dv::gfx::detail::averagedCells(src, cells, sigma);
    const AlphaPlane onCells{averaged.data(), cells.width(), cells};
    std::vector<std::uint8_t> blurred;
    PixelWindow reached;
    dv::gfx::detail::blurOnCells(onCells, sigma, blurred, reached);
    const PixelWindow out{0, 0, PICTURE, PICTURE};
    std::vector<std::uint8_t> mask(PICTURE * PICTURE);
    for (auto _ : state) {
        // The kept variant lays the held blur over the picture, while the other blurs the cells
        // again on every iteration.
        const bool inked = kept ? dv::gfx::detail::interpolateCells({blurred.data(), reached.width(), reached}, mask.data(),
                                                                    PICTURE, out, sigma)
                                : dv::gfx::detail::gaussianBlurCells(onCells, mask.data(), PICTURE, out, sigma);
        benchmark::DoNotOptimize(inked);
        benchmark::ClobberMemory();
    }
}
// Only indices 1 and 2 are run, because at sigma 10 the cells are the pixels themselves.
BENCHMARK(BM_FromCells<false>)->Name("BM_CellsBlur")->DenseRange(1, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromCells<true>)->Name("BM_KeptCellsBlur")->DenseRange(1, 2)->Unit(benchmark::kMillisecond);

// A mask over the whole picture laid in a colour of half alpha.
template <bool byHand>
void BM_LayMask(benchmark::State& state) {
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, PICTURE, PICTURE);
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, PICTURE, PICTURE);
    // The surface is flushed before its bytes are written directly and marked dirty afterwards, so
    // that cairo sees the levels.
    cairo_surface_flush(mask);
    std::uint8_t* levels = cairo_image_surface_get_data(mask);
    const int maskStride = cairo_image_surface_get_stride(mask);
    for (int y = 0; y < PICTURE; ++y)
        for (int x = 0; x < PICTURE; ++x) levels[y * maskStride + x] = static_cast<std::uint8_t>(40 + (x + y) % 100);
    cairo_surface_mark_dirty(mask);
    cairo_t* cr = cairo_create(picture);
    // The cairo source is black at half alpha, which matches solidPixel(0, 0, 0, 0.5), so both
    // variants lay the same colour.
    cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
    for (auto _ : state) {
        if (byHand) {
            // The same flush and mark-dirty pairing applies around the direct write into the
            // picture.
            cairo_surface_flush(picture);
            dv::gfx::detail::maskOver(cairo_image_surface_get_data(picture), cairo_image_surface_get_stride(picture), levels,
                                      maskStride, PICTURE, PICTURE, dv::gfx::detail::solidPixel(0, 0, 0, 0.5));
            cairo_surface_mark_dirty(picture);
        } else {
            cairo_mask_surface(cr, mask, 0, 0);
            // Flushing inside the loop makes the timing include cairo's finished drawing.
            cairo_surface_flush(picture);
        }
        benchmark::ClobberMemory();
    }
    cairo_destroy(cr);
    cairo_surface_destroy(mask);
    cairo_surface_destroy(picture);
}
BENCHMARK(BM_LayMask<true>)->Name("BM_LayMaskByHand")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayMask<false>)->Name("BM_LayMaskByCairo")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    dv::bench::RatioReporter reporter;
    // When the benchmarks fail, the process exits with 1 before any table is printed.
    if (!dv::bench::runBenchmarks(argc, argv, reporter)) return 1;
    std::printf("\nShadow of a %d-pixel dotted ring blurred onto a %d-pixel picture\n", SHAPE, PICTURE);
    std::printf("(ratio = exact time / shadow blur time; above 1 the shadow blur is faster)\n");
    std::printf("%8s %6s %14s %14s %9s\n", "sigma", "cell", "shadow ms", "exact ms", "ratio");
    for (int i = 0; i < 3; ++i) {
        const std::string arg = std::to_string(i);
        // A time of zero prints a ratio of 0 rather than dividing by it.
        const double ours = reporter.time("BM_ShadowBlur/" + arg), exact = reporter.time("BM_ExactBlur/" + arg);
        std::printf("%8.0f %6d %14.3f %14.3f %8.1fx\n", SIGMAS[i], dv::gfx::detail::blurCellSize(SIGMAS[i]), ours * 1e3,
                    exact * 1e3, ours > 0 ? exact / ours : 0.0);
    }
    std::printf("\nThe same from the ring's cells (ratio = exact time / time from the cells)\n");
    std::printf("%8s %6s %14s %14s %9s %9s\n", "sigma", "cell", "cells ms", "kept ms", "cells", "kept");
    // The loop starts at 1 because the cells benchmarks were registered only for indices 1 and 2.
    for (int i = 1; i < 3; ++i) {
        const std::string arg = std::to_string(i);
        const double exact = reporter.time("BM_ExactBlur/" + arg), cells = reporter.time("BM_CellsBlur/" + arg),
                     kept = reporter.time("BM_KeptCellsBlur/" + arg);
        std::printf("%8.0f %6d %14.3f %14.3f %8.1fx %8.1fx\n", SIGMAS[i], dv::gfx::detail::blurCellSize(SIGMAS[i]), cells * 1e3,
                    kept * 1e3, cells > 0 ? exact / cells : 0.0, kept > 0 ? exact / kept : 0.0);
    }
    const double byHand = reporter.time("BM_LayMaskByHand"), byCairo = reporter.time("BM_LayMaskByCairo");
    // This ratio is inverted from the others: above 1 means the hand-laid mask is faster than
    // cairo.
    std::printf("\nA mask laid over the %d-pixel picture: by hand %.3f ms, by cairo %.3f ms, %.1fx\n", PICTURE, byHand * 1e3,
                byCairo * 1e3, byHand > 0 ? byCairo / byHand : 0.0);
    return 0;
}
