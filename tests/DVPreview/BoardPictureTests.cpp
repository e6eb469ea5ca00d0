// The board picture's decisions: the theme vote, the budgeted plan, fitting and the appearance.

#include "DVIO/BoardFile.hpp"
#include "DVModel/Base64.hpp"
#include "DVPreview/BoardPicture.hpp"
#include "DVRender/Images/BundledIconPacks.hpp"
#include "DVRender/Images/ImageBudget.hpp"
#include "DVRender/Images/ImageStore.hpp"
#include "DVRender/Images/SVGImage.hpp"
#include "Platform/Defaults/UserDefaults.hpp"
#include "tests/DVGeometry/TestElements.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>

namespace {

using dv::BoardPicture;
using dv::Element;
using dv::ExportRasterPlan;
namespace t = dv::test;

Element stroked(std::string color, std::optional<bool> visible = std::nullopt) {
    Element e = t::rectangle("r", 0, 0, 10, 10);
    e.strokeColor = dv::CSSColor(std::move(color));
    e.visible = visible;
    return e;
}

TEST(BoardPicture, StrokeColoursVoteForTheCanvas) {
    struct Case {
        const char* name;
        std::vector<Element> elements;
        std::optional<bool> expected;
    };
    const std::vector<Case> cases = {
        {"empty board", {}, std::nullopt},
        {"dark strokes want a light canvas", {stroked("#1e1e1e"), stroked("#000")}, true},
        {"light strokes want a dark canvas", {stroked("#ffffff"), stroked("#eeeeee")}, false},
        {"two against two", {stroked("#1e1e1e"), stroked("#ffffff"), stroked("#000000"), stroked("#f0f0f0")},
         std::nullopt},
        {"majority wins", {stroked("#1e1e1e"), stroked("#ffffff"), stroked("#000000")}, true},
        {"hidden elements do not vote", {stroked("#1e1e1e", false), stroked("#ffffff")}, false},
        {"visible true votes", {stroked("#1e1e1e", true)}, true},
        {"the dark ink does not vote", {stroked("#E2e2EF"), stroked("#e2e2ef"), stroked("#000000")}, true},
        {"names and transparent do not vote", {stroked("red"), stroked("transparent"), stroked("#ffffff")}, false},
        {"only unjudged colours", {stroked("red"), stroked("rgb(0,0,0)")}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(BoardPicture::prefersLightCanvas(c.elements), c.expected) << c.name;
}

TEST(BoardPicture, ThemeFollowsTheBoardThenTheSystem) {
    struct Case {
        std::vector<Element> elements;
        bool systemIsLight;
        bool expectLight;
    };
    const std::vector<Case> cases = {
        {{stroked("#1e1e1e")}, false, true},  {{stroked("#ffffff")}, true, false},
        {{}, true, true},                     {{}, false, false},
        {{stroked("#1e1e1e"), stroked("#ffffff")}, false, false},
    };
    for (const Case& c : cases) {
        dv::RenderTheme theme = BoardPicture::theme(c.elements, c.systemIsLight);
        EXPECT_EQ(theme, c.expectLight ? dv::RenderTheme::light : dv::RenderTheme::dark);
    }
    EXPECT_EQ(BoardPicture::theme(true), dv::RenderTheme::light);
    EXPECT_EQ(BoardPicture::theme(false), dv::RenderTheme::dark);
}

ExportRasterPlan exportPlan(double worldWidth, double worldHeight) {
    return ExportRasterPlan{worldWidth, worldHeight, 0, 0, 2, 7, -3, "#abc", true};
}

TEST(BoardPicture, PlanIsCappedByTheBudget) {
    struct Case {
        double worldWidth, worldHeight, budget;
        double scale;
        std::uint32_t pixelWidth, pixelHeight;
    };
    const Case cases[] = {
        {1200, 600, 512, 512.0 / 1200, 512, 256},
        {600, 1200, 512, 512.0 / 1200, 256, 512},
        {1200, 600, 4000, 2, 2400, 1200},
        {10000, 1, 100, 0.01, 100, 1},       // a side that rounds to 0 gets 1 pixel
        {1, 0.5, 100, 2, 2, 1},              // longest <= 1: the budget itself is the factor
        {100.25, 60, 1000, 2, 201, 120},     // 200.5 rounds half away from zero
        {148, 98, 600, 2, 296, 196},
    };
    for (const Case& c : cases) {
        ExportRasterPlan p = BoardPicture::capped(exportPlan(c.worldWidth, c.worldHeight), c.budget);
        EXPECT_DOUBLE_EQ(p.scale, c.scale) << c.worldWidth << "x" << c.worldHeight << " @" << c.budget;
        EXPECT_EQ(p.pixelWidth, c.pixelWidth) << c.worldWidth << "x" << c.worldHeight << " @" << c.budget;
        EXPECT_EQ(p.pixelHeight, c.pixelHeight) << c.worldWidth << "x" << c.worldHeight << " @" << c.budget;
        EXPECT_EQ(p.worldWidth, c.worldWidth);
        EXPECT_EQ(p.translateX, 7);
        EXPECT_EQ(p.translateY, -3);
        EXPECT_EQ(p.canvasColor, "#abc");
        EXPECT_TRUE(p.fillsBackground);
    }
}

// Sides that cannot be pixel counts become 0 and are then refused by the export, instead of
// converting a NaN or an out-of-range double to an integer.
TEST(BoardPicture, UnrepresentableSidesBecomeZeroAndAreRefused) {
    struct Case {
        double worldWidth, worldHeight, budget;
        std::uint32_t pixelWidth, pixelHeight;
    };
    const Case cases[] = {
        {std::nan(""), 100, 256, 0, 200},  // a NaN factor leaves the scale at 2
        {1e10, 100, 1e12, 0, 200},       // 2e10 pixels do not fit in 32 bits
        {200, 100, std::numeric_limits<double>::infinity(), 400, 200},
    };
    for (const Case& c : cases) {
        ExportRasterPlan p = BoardPicture::capped(exportPlan(c.worldWidth, c.worldHeight), c.budget);
        EXPECT_EQ(p.pixelWidth, c.pixelWidth);
        EXPECT_EQ(p.pixelHeight, c.pixelHeight);
        if (p.pixelWidth == 0 || p.pixelHeight == 0) {
            EXPECT_THROW(dv::checkExportSize(p), dv::ExportError);
        }
    }
}

TEST(BoardPicture, PlanOfABoard) {
    EXPECT_FALSE(BoardPicture::plan({}, dv::RenderTheme::dark, 256).has_value());
    auto p = BoardPicture::plan({t::rectangle("r", 0, 0, 100, 50)}, dv::RenderTheme::dark, 100);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->pixelWidth, 100u);
    EXPECT_EQ(p->pixelHeight, 66u);  // 98 x 100/148 = 66.2
    EXPECT_EQ(p->canvasColor, dv::RenderTheme::dark.canvasBackground);
    EXPECT_TRUE(p->fillsBackground);
    EXPECT_EQ(p->translateX, 24);
}

TEST(BoardPicture, FittedScalesDownOnly) {
    struct Case {
        dv::ql::Size size, bounds, expected;
    };
    const Case cases[] = {
        {{1000, 500}, {256, 256}, {256, 128}},
        {{100, 50}, {256, 256}, {100, 50}},
        {{0, 50}, {256, 256}, {256, 256}},
        {{50, -1}, {256, 256}, {256, 256}},
        {{400, 300}, {256, 256}, {256, 192}},
        {{400, 300}, {1024, 1024}, {400, 300}},
        {{400, 300}, {512, 256}, {341, 256}},
        {{500, 250}, {256, 256}, {256, 128}},
        {{3, 1}, {1, 1}, {1, 0}},  // 0.333... rounds to 0
        {{5, 1}, {2, 2}, {2, 0}},  // 0.4 rounds down
        {{5, 2.5}, {2, 2}, {2, 1}},  // 1 exactly
        {{4, 3}, {2, 2}, {2, 2}},  // 1.5 rounds half away from zero
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BoardPicture::fitted(c.size, c.bounds), c.expected)
            << c.size.width << "x" << c.size.height << " in " << c.bounds.width << "x" << c.bounds.height;
    }
}

TEST(BoardPicture, SystemAppearance) {
    struct Case {
        std::optional<std::string> stored;
        bool light;
    };
    const Case cases[] = {
        {std::nullopt, true}, {"Dark", false}, {"dark", false}, {"DARK", false},
        {"Light", true},      {"", true},      {"Darker", true}, {" Dark", true},
    };
    for (const Case& c : cases) {
        dv::platform::InMemoryUserDefaults defaults;
        if (c.stored) defaults.setString("AppleInterfaceStyle", *c.stored);
        EXPECT_EQ(BoardPicture::systemIsLight(defaults), c.light) << c.stored.value_or("(none)");
    }
}

TEST(BoardPicture, BackgroundColourDependsOnLightnessOnly) {
    const dv::gfx::Color white{1, 1, 1, 1};
    const dv::gfx::Color grey{8.0 / 255, 8.0 / 255, 8.0 / 255, 1};
    EXPECT_EQ(BoardPicture::backgroundColor(dv::RenderTheme::light), white);
    EXPECT_EQ(BoardPicture::backgroundColor(dv::RenderTheme::dark), grey);
    EXPECT_EQ(BoardPicture::backgroundColor(dv::RenderTheme{true, "#000000"}), white);
    EXPECT_EQ(BoardPicture::backgroundColor(dv::RenderTheme{false, "#ffffff"}), grey);
    EXPECT_DOUBLE_EQ(grey.red, 0.03137254901960784);
}

TEST(BoardPicture, ElementsOfFileData) {
    std::string board = R"({"version":1,"elements":[{"id":"a","type":"rectangle","x":1,"y":2,"width":3,"height":4,"strokeColor":"#000000","fillColor":"transparent","strokeWidth":1,"opacity":1,"roughness":0}]})";
    auto elements = BoardPicture::elements(std::span(reinterpret_cast<const std::uint8_t*>(board.data()), board.size()));
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0].id, "a");
    std::string notBoard = "{\"elements\": 5";
    EXPECT_THROW(BoardPicture::elements(std::span(reinterpret_cast<const std::uint8_t*>(notBoard.data()), notBoard.size())),
                 dv::DrevalinFileError);
}

// A GIF whose logical screen is width x height around a 1 x 1 black frame: its decode lays out
// every screen row, and counts twice its pixels against the picture's budget.
std::string gifOfScreen(std::uint16_t width, std::uint16_t height) {
    std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', static_cast<std::uint8_t>(width),
                                     static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(height),
                                     static_cast<std::uint8_t>(height >> 8)};
    const std::uint8_t rest[] = {0x80, 0, 0, 0, 0, 0, 255, 255, 255, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0,
                                 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
    gif.insert(gif.end(), std::begin(rest), std::end(rest));
    return "data:image/gif;base64," + dv::base64Encode(gif);
}

// Pictures from image sources are decoded within the picture's budget, taken in the board's
// order: sixteen screens of 4000 x 4000 and a little more fit (513 M of 2^29), a seventeenth is
// drawn as a failed image (its reddish placeholder), at the end of the row however it is drawn.
TEST(BoardPicture, ImagesPastThePicturesDecodeBudgetDrawAsFailedImages) {
    for (const int count : {16, 17}) {
        std::vector<Element> elements;
        for (int i = 0; i < count; ++i) {
            Element e = t::rectangle("g" + std::to_string(i), i * 110, 0, 100, 100);
            e.payload = Element::Payload(Element::Image{gifOfScreen(4000, static_cast<std::uint16_t>(4000 + i)), 100, 100, 4000, 4000});
            elements.push_back(e);
        }
        auto picture = BoardPicture::image(elements, dv::RenderTheme::light, 1024);
        ASSERT_TRUE(picture && *picture);
        const dv::gfx::ImageRef& image = *picture;
        int reddish = 0, firstReddish = image->width();
        for (int y = 0; y < image->height(); ++y)
            for (int x = 0; x < image->width(); ++x) {
                const std::uint32_t p = image->pixel(x, y);
                const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF;
                if (r > g + 20) {
                    ++reddish;
                    firstReddish = std::min(firstReddish, x);
                }
            }
        if (count == 16) {
            EXPECT_EQ(reddish, 0);
        } else {
            EXPECT_GT(reddish, 100);
            // The picture spans the row and the export's padding of 24 each side: the last
            // image starts at 1760 of 1870.
            EXPECT_GE(firstReddish, static_cast<int>(image->width() * (1760.0 + 24) / (1870 + 48)) - 1)
                << "only the last image fails";
        }
    }
}

// What an SVG source costs a picture's SVG budget: its reading, then its drawing.
std::int64_t svgCharge(dv::ImageStore& store, const std::string& src) {
    const dv::ImageLookup lookup = store.image(src);
    EXPECT_EQ(lookup.kind, dv::ImageLookup::Kind::loaded);
    if (!lookup.image) return 0;
    return dv::SVGTime::ofSource(src.size()) + dv::SVGTime::ofDrawing(lookup.image->content().vector->cost());
}

// An SVG image of `rects` small squares, as an embedded data URL.
std::string squaresSource(int rects, int variant) {
    std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'><!--" + std::to_string(variant) + "-->";
    for (int i = 0; i < rects; ++i) svg += "<rect width='1' height='1'/>";
    svg += "</svg>";
    return "data:image/svg+xml;base64," + dv::base64Encode(std::vector<std::uint8_t>(svg.begin(), svg.end()));
}

bool reddish(std::uint32_t p) {
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return r > g + 20 && r > b + 20;
}

// A board whose own SVG images leave room in the picture's SVG budget for only some of its
// built-in icons: the icons admitted are the first in board order, however many bands draw the
// picture and whichever band thread asks first. The icons lie in board order from the bottom of
// the picture up, cheapest first, so that each band asks for them in another order than the board
// gives; every source a band asks for was looked up before the drawing.
TEST(BoardPicture, BuiltInIconsPastTheSvgBudgetFailInBoardOrderInAnyBands) {
    dv::ImageStore probe;
    std::vector<std::pair<std::int64_t, std::string>> icons;  // charge, reference
    std::set<std::string> ids;
    for (const dv::BundledIcon& icon : dv::BundledIconPacks::icons("k8s"))
        if (ids.insert(icon.id).second) icons.emplace_back(svgCharge(probe, icon.src), "k8s/" + icon.id);
    std::sort(icons.begin(), icons.end());
    ASSERT_GE(icons.size(), 20u);
    constexpr std::size_t ADMITTED = 9;
    std::int64_t room = icons[ADMITTED].first / 2;
    for (std::size_t i = 0; i < ADMITTED; ++i) room += icons[i].first;

    // A filtered square and squares fill the rest: an image of many blurs, and one of as many
    // squares as leave `room` (each square costs the same, so the charge grows evenly with their
    // count).
    auto blurred = [](int blurs) {
        std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'><filter id='f'>";
        for (int i = 0; i < blurs; ++i) svg += "<feGaussianBlur stdDeviation='1'/>";
        svg += "</filter><rect width='100' height='100' filter='url(#f)'/></svg>";
        return "data:image/svg+xml;base64," + dv::base64Encode(std::vector<std::uint8_t>(svg.begin(), svg.end()));
    };
    int blurs = 1;
    while (svgCharge(probe, blurred(blurs + 1)) < dv::BudgetedImages::boardSvgBudget * 3 / 4) ++blurs;
    const std::string first = blurred(blurs);
    const std::int64_t target = dv::BudgetedImages::boardSvgBudget - svgCharge(probe, first) - room;
    const std::int64_t none = svgCharge(probe, squaresSource(0, 2)), hundred = svgCharge(probe, squaresSource(100, 2));
    int count = static_cast<int>((target - none) * 100 / (hundred - none));
    while (count > 0 && svgCharge(probe, squaresSource(count, 2)) > target) --count;
    const std::string second = squaresSource(count, 2);
    const std::int64_t left = dv::BudgetedImages::boardSvgBudget - svgCharge(probe, first) - svgCharge(probe, second);
    ASSERT_GT(count, 0);
    ASSERT_GE(left, room - icons[ADMITTED].first / 2);
    ASSERT_LT(left, room - icons[ADMITTED].first / 2 + icons[ADMITTED].first);

    std::vector<Element> elements;
    for (const std::string* src : {&first, &second}) {
        Element e = t::rectangle("s" + std::to_string(elements.size()), static_cast<double>(elements.size()) * 20, 0, 10, 10);
        e.payload = Element::Payload(Element::Image{*src, 10, 10, 100, 100});
        elements.push_back(e);
    }
    const double rows = static_cast<double>(icons.size());
    for (std::size_t i = 0; i < icons.size(); ++i) {
        Element::Stencil stencil;
        stencil.width = stencil.height = 30;
        stencil.source = dv::StencilSource::builtin(icons[i].second);
        elements.push_back(t::element("i" + std::to_string(i), 40, (rows - 1 - static_cast<double>(i)) * 40,
                                      Element::Payload(stencil)));
    }

    const std::size_t straysBefore = dv::BudgetedImages::straysInProcess();
    std::optional<std::string> expected;
    for (const int bands : {1, 2, 3, 4, 8}) {
        for (int run = 0; run < 5; ++run) {
            auto picture = dv::detail::boardImageInBands(elements, dv::RenderTheme::light, 1024, bands, probe);
            ASSERT_TRUE(picture && *picture);
            const dv::gfx::ImageRef& image = *picture;
            std::string pixels;
            for (int y = 0; y < image->height(); ++y)
                pixels.append(reinterpret_cast<const char*>(image->row(y)), static_cast<std::size_t>(image->width()) * 4);
            if (!expected) {
                expected = pixels;
                // Each icon's row of the picture, from the bottom up: reddish only where the
                // icon was refused, from the (ADMITTED + 1)th on.
                const auto plan = BoardPicture::plan(elements, dv::RenderTheme::light, 1024);
                ASSERT_TRUE(plan);
                for (std::size_t i = 0; i < icons.size(); ++i) {
                    const double top = ((rows - 1 - static_cast<double>(i)) * 40 + plan->translateY) * plan->scale;
                    int red = 0;
                    for (int y = static_cast<int>(top) + 1; y < static_cast<int>(top + 30 * plan->scale) - 1; ++y)
                        for (int x = 0; x < image->width(); ++x) red += reddish(image->pixel(x, y));
                    EXPECT_EQ(red > 20, i >= ADMITTED) << "icon " << i << " (" << icons[i].second << ")";
                }
            }
            EXPECT_TRUE(pixels == *expected) << bands << " bands, run " << run;
        }
    }
    EXPECT_EQ(dv::BudgetedImages::straysInProcess(), straysBefore) << "a band asked for a source not looked up";
}

// The example boards' pictures (built-in icons, embedded stencils and SVG images among them)
// ask in every band only for sources looked up before the drawing.
TEST(BoardPicture, ExampleBoardsAskOnlyForSourcesLookedUpAhead) {
    for (const char* name : {"architecture.drevalin", "sketch.drevalin", "flowchart.drevalin"}) {
        std::ifstream in(std::filesystem::path(DV_SOURCE_DIR) / "examples" / name, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto elements = BoardPicture::elements(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        for (const int bands : {1, 4}) {
            const std::size_t before = dv::BudgetedImages::straysInProcess();
            dv::ImageStore store;
            ASSERT_TRUE(dv::detail::boardImageInBands(elements, dv::RenderTheme::light, 1024, bands, store)) << name;
            EXPECT_EQ(dv::BudgetedImages::straysInProcess(), before) << name << " in " << bands << " bands";
        }
    }
}

}  // namespace
