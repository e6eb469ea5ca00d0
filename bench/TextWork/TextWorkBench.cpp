// 5,000 texts of eight words in a script no installed font covers (Khmer, on a plain
// installation: every letter a box of its code point) against the same board in Latin (the same
// random draws), drawn as a thumbnail of 1024 pixels in this process; the ratio of the two is
// printed after the table, with the blocks of code points fontconfig was asked about.
//
//     bench_TextWork [benchmark options]
//     bench_TextWork --work FILE...   the text work of board files at 256 and 1024 pixels, and
//                                     what it is weighed from

#include "bench/DVIO/RatioReporter.hpp"

#include "DVIO/BoardFile.hpp"
#include "DVPreview/BoardPicture.hpp"
#include "DVPreview/TextWork.hpp"
#include "Platform/Files/FileData.hpp"
#include "Platform/Text/FontCoverage.hpp"
#include "tests/support/TextBoards.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int TEXTS = 5000;
constexpr int WORDS = 8;  // the board in the script without a font comes within the text budget

void drawBoard(benchmark::State& state, const std::vector<dv::Element>& elements) {
    const dv::RenderTheme theme = dv::BoardPicture::theme(true);
    for (auto _ : state) {
        if (dv::TextWork::ofBoard(elements, 1024) > dv::TextWork::BUDGET) state.SkipWithError("refused");
        benchmark::DoNotOptimize(dv::BoardPicture::image(elements, theme, 1024));
    }
    state.counters["work_s"] = dv::TextWork::ofBoard(elements, 1024, HUGE_VAL) / 1e6;
}

void BM_LatinWords(benchmark::State& state) {
    static const std::vector<dv::Element> board = dv::test::textBoard({dv::test::LATIN}, TEXTS, WORDS);
    drawBoard(state, board);
}

void BM_UncoveredScriptWords(benchmark::State& state) {
    static const std::vector<dv::Element> board = dv::test::textBoard({dv::test::KHMER}, TEXTS, WORDS);
    drawBoard(state, board);
}

BENCHMARK(BM_LatinWords)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_UncoveredScriptWords)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

int printWork(int count, char** files) {
    for (int i = 0; i < count; ++i) {
        try {
            const auto elements = dv::readDrevalinFile(dv::platform::readRegularFile(files[i])).document.elements;
            std::printf("%-40s %10.3f s at 256  %10.3f s at 1024  (budget %.3f s)\n", files[i],
                        dv::TextWork::ofBoard(elements, 256, HUGE_VAL) / 1e6,
                        dv::TextWork::ofBoard(elements, 1024, HUGE_VAL) / 1e6, dv::TextWork::BUDGET / 1e6);
            for (const int side : {256, 1024}) {
                const dv::TextWork::Counts c = dv::TextWork::countsOfBoard(elements, side);
                std::printf("  counts at %4d: characters %.0f words %.0f label-words %.0f wide %.0f missing %.0f "
                            "dictionary %.0f stacked-marks %.0f directions %.0f shadows %.0f shadow-pixels %.0f\n",
                            side, c.characters, c.words, c.labelWords, c.wide, c.missing, c.brokenByDictionary,
                            c.stackedMarks, c.directions, c.shadows, c.shadowPixels);
            }
        } catch (const std::exception& e) {
            std::printf("%-40s %s\n", files[i], e.what());
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--work") == 0) return printWork(argc - 2, argv + 2);
    dv::bench::RatioReporter reporter;
    if (!dv::bench::runBenchmarks(argc, argv, reporter)) return 1;
    const double latin = reporter.time("BM_LatinWords"), uncovered = reporter.time("BM_UncoveredScriptWords");
    if (latin > 0 && uncovered > 0)
        std::printf("\nuncovered script / Latin: %.2f (%.0f ms against %.0f ms); fontconfig asked about %llu blocks\n",
                    uncovered / latin, uncovered * 1e3, latin * 1e3,
                    static_cast<unsigned long long>(dv::gfx::FontCoverage::fontconfigQueries()));
    return 0;
}
