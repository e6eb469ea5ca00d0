// The pictures of a fixed set of boards, hashed, against the hashes recorded in
// pixel-hashes.txt: every example board, small boards of the hostile generator's pieces at fixed
// seeds (scripts/hostile-boards.py --seeds, made by the suite's fixture) and scenes of the band
// sweep, each drawn at 256 and 1024 pixels and at 256 at twice the zoom, in 1, 2 and 4 bands,
// with the shortcuts on and off. The drawing layer's insides may be rearranged at will; a hash
// that changes is a picture that changed.
//
// DV_PIXEL_HASHES_RECORD=FILE writes the table of the pictures as they are drawn now to FILE
// (run the whole suite); only ever for a board added to the set.

#include "tests/DVRender/Export/BandBoards.hpp"

#include "DVIO/IconPack.hpp"
#include "DVRender/Export/RasterExport.hpp"
#include "DVRender/Images/BundledIconPacks.hpp"
#include "DVRender/Images/RenderImage.hpp"
#include "DVRender/Images/SVGSanitizer.hpp"
#include "Platform/Graphics/Shortcuts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// "examples/NAME", "hostile/NAME" (in DV_HOSTILE_SEEDS), or "sweep/even/SEED" and
// "sweep/rounded/SEED" (a scene of the band sweep).
const char* const BOARDS[] = {
    "examples/architecture.drevalin",
    "examples/empty.drevalin",
    "examples/flowchart.drevalin",
    "examples/sketch.drevalin",
    "hostile/rotated-shadows-9.json",
    "hostile/rough-arrows-40.json",
    "hostile/scribbles-2.json",
    "hostile/scribbles-loops-2.json",
    "hostile/scribbles-pressures-1.json",
    "hostile/shadows-every-kind-26.json",
    "hostile/wide-shadows-mixed-strokes-44.json",
    "hostile/zigzag-polygon.json",
    "sweep/even/228",
    "sweep/even/1571",
    "sweep/rounded/17",
    "sweep/rounded/412",
};

// Pixels along the picture's longer side; 512 is 256 at twice the zoom.
constexpr double SIDES[] = {256, 512, 1024};
constexpr int BAND_COUNTS[] = {1, 2, 4};

struct Board {
    std::vector<dv::Element> elements;
    bool dark = false;
};

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Absent when the board's file is not there (the hostile boards outside CTest).
std::optional<Board> load(const std::string& name) {
    const std::string kind = name.substr(0, name.find('/')), rest = name.substr(name.find('/') + 1);
    if (kind == "examples") return Board{dv::test::read(fileText(std::filesystem::path(DV_SOURCE_DIR) / name))};
    if (kind == "hostile") {
        const char* folder = std::getenv("DV_HOSTILE_SEEDS");
        const std::filesystem::path path = std::filesystem::path(folder ? folder : "") / rest;
        if (!folder || !std::filesystem::exists(path)) return std::nullopt;
        return Board{dv::test::read(fileText(path))};
    }
    const bool rounded = rest.starts_with("rounded/");
    const dv::test::Scene scene = dv::test::adversarialScene(std::stoull(rest.substr(rest.find('/') + 1)),
                                                             rounded ? dv::test::Sweep::rounded : dv::test::Sweep::evenSides);
    return Board{dv::test::read(scene.board), scene.dark};
}

// FNV-1a over the picture's size and every pixel's premultiplied word, as 16 hex digits.
std::string pixelHash(const dv::gfx::ImageRef& image) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    const auto mix = [&h](std::uint32_t word) {
        for (int shift = 0; shift < 32; shift += 8) h = (h ^ ((word >> shift) & 255)) * 0x100000001b3ull;
    };
    mix(static_cast<std::uint32_t>(image->width()));
    mix(static_cast<std::uint32_t>(image->height()));
    for (int y = 0; y < image->height(); ++y)
        for (const std::uint32_t* p = image->row(y), *end = p + image->width(); p != end; ++p) mix(*p);
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// "BOARD SIDE on|off" to "HASH1 HASH2 HASH4" (one hash per band count; "none" for no picture).
std::map<std::string, std::string> recordedHashes() {
    std::map<std::string, std::string> table;
    std::istringstream lines(fileText(std::filesystem::path(DV_SOURCE_DIR) / "tests/PixelHashes/pixel-hashes.txt"));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string board, side, shortcuts, h1, h2, h4;
        fields >> board >> side >> shortcuts >> h1 >> h2 >> h4;
        table[board + " " + side + " " + shortcuts] = h1 + " " + h2 + " " + h4;
    }
    return table;
}

class PixelHashes : public testing::TestWithParam<const char*> {};

TEST_P(PixelHashes, EveryPictureKeepsItsRecordedHash) {
    const std::string name = GetParam();
    const std::optional<Board> board = load(name);
    if (!board) GTEST_SKIP() << name << " is not there: the hostile boards are made by CTest's fixture";
    static const std::map<std::string, std::string> recorded = recordedHashes();
    const dv::RenderEnvironment environment(board->dark ? dv::RenderTheme::dark : dv::RenderTheme::light,
                                            dv::ImageStore::shared());
    std::string rows;
    for (const double side : SIDES)
        for (const bool shortcuts : {true, false}) {
            const dv::gfx::ShortcutsTaken taken(shortcuts);
            std::vector<std::string> hashes;
            for (const int bands : BAND_COUNTS)
                hashes.push_back(board->elements.empty()
                                     ? "none"
                                     : pixelHash(dv::detail::renderExportImageInBands(
                                           board->elements, dv::test::planOfSide(board->elements, side, board->dark),
                                           environment, bands)));
            const std::string key = name + " " + std::to_string(static_cast<int>(side)) + (shortcuts ? " on" : " off");
            const std::string drawn = hashes[0] + " " + hashes[1] + " " + hashes[2];
            rows += key + " " + drawn + "\n";
            const auto it = recorded.find(key);
            EXPECT_EQ(it == recorded.end() ? "(not recorded)" : it->second, drawn) << key;
            EXPECT_TRUE(hashes[1] == hashes[0] && hashes[2] == hashes[0]) << key << ": bands differ";
        }
    if (const char* file = std::getenv("DV_PIXEL_HASHES_RECORD")) {
        static std::mutex lock;
        const std::lock_guard<std::mutex> guard(lock);
        std::ofstream(file, std::ios::app) << rows;
    }
}

INSTANTIATE_TEST_SUITE_P(Boards, PixelHashes, testing::ValuesIn(BOARDS), [](const auto& info) {
    std::string name = info.param;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

TEST(PixelHashes, EveryExampleBoardIsInTheSet) {
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(DV_SOURCE_DIR) / "examples")) {
        const std::string name = "examples/" + entry.path().filename().string();
        EXPECT_NE(std::find(std::begin(BOARDS), std::end(BOARDS), std::string_view(name)), std::end(BOARDS)) << name;
    }
}

}  // namespace

// Every SVG the tree carries, drawn alone as the image store draws it, against svg-hashes.txt:
// the bundled icons, every SVG data: URL in the files of examples/, tests/data/ and the fuzz
// corpora, the .svg files of the corpora drawn as SVG images, and the icons that the corpora's
// ZIP archives import as. Each at its natural size capped to 64 pixels and stretched to
// 200 x 120. DV_SVG_HASHES_RECORD=FILE writes the table as drawn now.
namespace {

std::string percentEncoded(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c)) out += static_cast<char>(c);
        else out += {'%', hex[c >> 4], hex[c & 15]};
    }
    return out;
}

// (name, image source) of every SVG in the tree, in a fixed order.
std::vector<std::pair<std::string, std::string>> sources() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& icon : dv::BundledIconPacks::icons("k8s")) out.emplace_back("icon/k8s/" + icon.id, icon.src);
    const std::filesystem::path top(DV_SOURCE_DIR);
    std::vector<std::filesystem::path> files;
    for (const char* folder : {"examples", "tests/data", "fuzz/corpus"})
        for (const auto& entry : std::filesystem::recursive_directory_iterator(top / folder))
            if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
        const std::string name = std::filesystem::relative(path, top).string();
        const std::string text = fileText(path);
        const std::string extension = path.extension().string();
        if (extension == ".svg") {
            out.emplace_back(name, "data:image/svg+xml," + percentEncoded(text));
        } else if (extension == ".zip") {
            try {
                const auto pack = dv::IconPack::fromZip({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                                                        path.filename().string(), dv::sanitizeSvg, "en_US");
                for (const auto& icon : pack.icons) out.emplace_back(name + "#" + icon.id, icon.src);
            } catch (const std::exception&) {
            }
        } else if (text.starts_with("data:image/svg+xml")) {
            out.emplace_back(name, text.substr(0, text.find_last_not_of("\r\n") + 1));
        } else {
            int n = 0;
            for (auto at = text.find("data:image/svg+xml"); at != std::string::npos;
                 at = text.find("data:image/svg+xml", at + 1)) {
                const auto end = text.find_first_of("\"' \n\r\t", at);
                out.emplace_back(name + "#" + std::to_string(n++), text.substr(at, end == std::string::npos ? end : end - at));
            }
        }
    }
    return out;
}

std::string hashOf(const std::string& src, std::int64_t w, std::int64_t h, std::int64_t cap) {
    const dv::ImageLookup lookup = dv::RenderImage::make(src);
    if (lookup.kind != dv::ImageLookup::Kind::loaded || !lookup.image) return "failed";
    const auto image = lookup.image->cgImage(w, h, cap);
    return image ? pixelHash(image) : "none";
}

TEST(PixelHashes, EverySVGOfTheTreeKeepsItsRecordedPixels) {
    std::map<std::string, std::string> recorded;
    std::istringstream lines(fileText(std::filesystem::path(DV_SOURCE_DIR) / "tests/PixelHashes/svg-hashes.txt"));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        const auto space = line.find(' ');
        recorded[line.substr(0, space)] = line.substr(space + 1);
    }
    std::string rows;
    const auto all = sources();
    EXPECT_GT(all.size(), 60u);
    for (const auto& [name, src] : all) {
        const auto natural = dv::RenderImage::make(src);
        const std::int64_t w = natural.image ? static_cast<std::int64_t>(std::ceil(natural.image->naturalWidth())) : 1;
        const std::int64_t h = natural.image ? static_cast<std::int64_t>(std::ceil(natural.image->naturalHeight())) : 1;
        const std::string drawn = hashOf(src, w, h, 64) + " " + hashOf(src, 200, 120, 1024);
        rows += name + " " + drawn + "\n";
        const auto it = recorded.find(name);
        EXPECT_EQ(it == recorded.end() ? "(not recorded)" : it->second, drawn) << name;
    }
    if (const char* file = std::getenv("DV_SVG_HASHES_RECORD")) std::ofstream(file) << rows;
}

}  // namespace
