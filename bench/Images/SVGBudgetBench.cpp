// What the SVG budget of a picture stands for: the time an SVG image of many shapes costs from its
// source to its pixels, step by step (cleaning, measuring and parsing, drawing at thumbnail sizes),
// per element, with and without many other parsed documents alive in the process.

#include "DVRender/Images/ImageStore.hpp"
#include "DVRender/Images/RenderImage.hpp"
#include "DVRender/Images/SVGImage.hpp"
#include "DVRender/Images/SVGSanitizer.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace dv;

// A distinct icon of `paths` small filled triangles, as the hostile boards draw them.
std::string icon(int seed, int paths) {
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">";
    char path[160];
    for (int i = 0; i < paths; ++i) {
        std::snprintf(path, sizeof path, "<path d=\"M%d %d L%d %d L%d %d Z\" fill=\"#%06x\"/>", (seed * 13 + i) % 97,
                      (seed * 7 + i * 3) % 89, (i * 5) % 83, (seed + i * 11) % 79, (seed * 3 + i) % 71, (i * 17) % 67,
                      (seed * 101 + i * 977) % 0xFFFFFF);
        svg += path;
    }
    return svg + "</svg>";
}

std::string source(const std::string& svg) {
    std::string src = "data:image/svg+xml,";
    for (char c : svg) {
        if (c == '#' || c == '%') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            src += escaped;
        } else {
            src += c;
        }
    }
    return src;
}

std::span<const std::uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

constexpr int PATHS = 1000;

void perElement(benchmark::State& state, std::int64_t icons) {
    state.counters["us_per_element"] = benchmark::Counter(static_cast<double>(icons * PATHS),
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                          benchmark::Counter::kIs1000);
}

void BM_SvgIconClean(benchmark::State& state) {
    const std::string svg = icon(1, PATHS);
    for (auto _ : state) benchmark::DoNotOptimize(sanitizeSvg(svg));
    perElement(state, static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_SvgIconClean)->Unit(benchmark::kMillisecond);

// Measuring a cleaned icon (our own parse), before the renderer parses it.
void BM_SvgIconMeasure(benchmark::State& state) {
    const std::string text = *sanitizeSvg(icon(1, PATHS));
    for (auto _ : state) benchmark::DoNotOptimize(svgRasterLinksWithinLimits(bytes(text)));
    perElement(state, static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_SvgIconMeasure)->Unit(benchmark::kMillisecond);

// Measuring and parsing a cleaned icon, with range(0) other parsed icons alive.
void BM_SvgIconLoad(benchmark::State& state) {
    std::vector<std::shared_ptr<SVGImage>> alive;
    for (int i = 0; i < state.range(0); ++i) alive.push_back(SVGImage::load(bytes(*sanitizeSvg(icon(1000 + i, PATHS)))));
    std::vector<std::string> texts;
    for (int i = 0; i < 64; ++i) texts.push_back(*sanitizeSvg(icon(i, PATHS)));
    std::size_t n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(SVGImage::load(bytes(texts[n++ % texts.size()])));
    perElement(state, static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_SvgIconLoad)->Arg(0)->Arg(50)->Arg(250)->Unit(benchmark::kMillisecond);

void BM_SvgIconRasterize(benchmark::State& state) {
    auto image = SVGImage::load(bytes(*sanitizeSvg(icon(1, PATHS))));
    const auto side = state.range(0);
    for (auto _ : state) benchmark::DoNotOptimize(image->rasterize(side, side));
    perElement(state, static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_SvgIconRasterize)->Arg(16)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

// Text: range(0) bytes in lines of 100 characters, loaded and drawn at 256 pixels.
void BM_SvgTextLoadAndRasterize(benchmark::State& state) {
    std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>";
    for (std::int64_t i = 0; i < state.range(0) / 100; ++i)
        svg += "<text x='0' y='" + std::to_string(i % 100) + "' font-size='4'>" + std::string(100, static_cast<char>('a' + i % 26)) + "</text>";
    svg += "</svg>";
    const std::string text = *sanitizeSvg(svg);
    for (auto _ : state) benchmark::DoNotOptimize(SVGImage::load(bytes(text))->rasterize(256, 256));
    state.counters["us_per_byte"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                       benchmark::Counter::kIs1000);
}
BENCHMARK(BM_SvgTextLoadAndRasterize)->Arg(20000)->Unit(benchmark::kMillisecond);

// From the source to the store's image: cleaning, measuring and parsing.
void BM_SvgIconMake(benchmark::State& state) {
    std::vector<std::string> sources;
    for (int i = 0; i < 64; ++i) sources.push_back(source(icon(i, PATHS)));
    std::size_t n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(RenderImage::make(sources[n++ % sources.size()]));
    perElement(state, static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_SvgIconMake)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
