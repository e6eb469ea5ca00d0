/*
 * Checks that an SVG document spelling a CSS property, a reference or an at-rule in an unusual way
 * (escapes, comments, letter case, entities, a percentage for a fraction) loads or fails like its
 * plain spelling and costs the same. The helpers build the documents: svg puts a drawing after a
 * style sheet, a DOCTYPE and definitions that always include mask "m" and blur filter "f", and
 * nested wraps a rectangle in twelve groups so a per-group effect is paid twelve times. Each
 * Spelling pairs a plain document with its variants. The test loads both with SVGImage::load,
 * compares their success and cost(), then passes each variant through rewriteSvg and checks the
 * output.
 */
#include "DVRender/Images/SVGImage.hpp"
#include "DVRender/Images/SVGRewriter.hpp"
#include "tests/DVRender/Images/ImageFixtures.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dv {
namespace {

// The span points into s's own storage without copying, so it is valid only while s lives
// unchanged.
std::span<const std::uint8_t> bytes(const std::string& s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

// For n of zero or less the loop never runs and the result is empty.
std::string repeated(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// A document whose DOCTYPE, style sheet, definitions and drawing are given.
std::string svg(const std::string& drawing, const std::string& sheet = "", const std::string& defs = "",
                const std::string& doctype = "") {
    // The DOCTYPE goes before the root element, so an entity it declares can be used in the
    // drawing's attributes. Mask "m" and filter "f" are always defined, so "#m" and "#f" resolve
    // in every document.
    return doctype + "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'>" +
           "<style><![CDATA[" + sheet + "]]></style><defs>" + defs +
           "<mask id='m'><rect width='64' height='64' fill='white'/></mask>"
           "<filter id='f'><feGaussianBlur stdDeviation='1'/></filter></defs>" +
           drawing + "</svg>";
}

// Twelve groups nested, each with the attributes given, around a rectangle.
std::string nested(const std::string& attributes) {
    // With "class='l'" this gives twelve groups each matching a ".l" rule, so a cost that a
    // spelling misses shows up twelvefold.
    return repeated("<g " + attributes + ">", 12) + "<rect width='64' height='64' fill='red'/>" + repeated("</g>", 12);
}

// An inner document whose filter the renderer cannot survive (a kernel of order 21), and one it
// can, as base64 data: URLs whose element "f" a reference names.
const std::string crashing = "data:image/svg+xml;base64," +
                             testing::base64("<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'><filter id='f'>"
                                             "<feConvolveMatrix order='21' kernelMatrix='" + repeated("1 ", 441) +
                                             "'/></filter></svg>");
// A linked filter the renderer can draw, so its cost is compared as a number rather than as a load
// failure.
const std::string blurring = "data:image/svg+xml;base64," +
                             testing::base64("<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'><filter id='f'>"
                                             "<feGaussianBlur stdDeviation='2'/></filter></svg>");
// The same address with its first letters escaped ("\64 " is "d").
std::string escapedData(const std::string& url) { return "\\64 " + url.substr(1); }

// what labels failure messages only; plain sets the expected outcome and cost for every entry of
// others.
struct Spelling {
    std::string what;
    std::string plain;
    std::vector<std::string> others;
};

// Each spelling of a reference, a property or an at-rule reads as CSS reads it: escaped,
// commented or in another letter case, it gets the verdict and the cost of its plain spelling,
// and what the renderer is given holds no backslash and no comment.
TEST(SVGRewriter, EverySpellingCostsWhatItsPlainSpellingCosts) {
    // The linked filter lights a surface with a kernelUnitLength of 0.005; its cost under the
    // plain spelling is what the escaped spellings must match.
    const std::string lighting = "data:image/svg+xml;base64," +
                                 testing::base64("<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'><filter id='f'>"
                                                 "<feDiffuseLighting kernelUnitLength='0.005'><feDistantLight/>"
                                                 "</feDiffuseLighting></filter></svg>");
    // In CSS an escape takes up to six hex digits and one following space. So "op\61 city" and
    // "op\000061city" both read as "opacity", while "op\000061 city" reads the same because the
    // space after six digits is also consumed.
    const Spelling spellings[] = {
        {"opacity in a style attribute", svg(nested("style='opacity:0.5'")),
         {svg(nested("style='op\\61 city:0.5'")), svg(nested("style='op\\000061city:0.5'")),
          svg(nested("style='op\\000061 city:0.5'")), svg(nested("style='OPACITY:0.5'")),
          svg(nested("style='o\\pacity/**/:/**/0.5'")), svg(nested("style='opacity:.5;'")),
          svg(nested("style='opacity:50%'"))}},
        {"mix-blend-mode in a style sheet", svg(nested("class='l'"), ".l{mix-blend-mode:multiply}"),
         {svg(nested("class='l'"), ".l{m\\69x-blend-mode:multiply}"),
          svg(nested("class='l'"), "/* x */.\\6c{MIX-BLEND-MODE:Multiply}"),
          svg(nested("class='l'"), "@media print{.x{fill:red}} .l{\\mix-blend-mode:multiply}")}},
        {"a mask reference", svg(nested("mask='url(#m)'")),
         {svg(nested("mask='url(\\23 m)'")), svg(nested("mask='URL(#m)'")), svg(nested("mask='u\\72l(#m)'")),
          svg(nested("mask='Url( \"#m\" )'")), svg(nested("mask='url(#\\6d)'")),
          svg(nested("style='mask:url(\\000023m)'")),
          svg(nested("mask='&u;'"), "", "", "<!DOCTYPE svg [<!ENTITY u 'url(#m)'>]>")}},
        {"a filter reference", svg(repeated("<rect width='64' height='64' filter='url(#f)'/>", 3)),
         {svg(repeated("<rect width='64' height='64' filter='url(\\23 f)'/>", 3)),
          svg(repeated("<rect width='64' height='64' style='f\\ilter:u\\rl(#f)'/>", 3))}},
        {"references in a style sheet", svg(nested("class='k'"), ".k{filter:url(#f);mask:url(#m)}"),
         {svg(nested("class='k'"), ".k{filter:/**/URL(#f);mask:url(\"#\\\nm\")}"),
          svg(nested("class='k'"), ".\\k{f\\000069lter:url(\\23 f)}.k{mask:url(#m)}")}},
        {"an imported data: sheet", svg("<rect width='8' height='8'/>", "@import 'data:text/css,rect{fill:red}';"),
         {svg("<rect width='8' height='8'/>", "@\\69mport 'data:text/css,rect{fill:red}';"),
          svg("<rect width='8' height='8'/>", "@IMPORT/**/\"data:text/css,rect{fill:red}\";"),
          svg("<rect width='8' height='8'/>", "@import u\\72l(\\64 ata:text/css,x);"),
          svg("<rect width='8' height='8'/>", "@import url( \"data:text/css,x\" );")}},
        {"a linked document the renderer cannot survive",
         svg("<rect width='8' height='8' filter='url(" + crashing + "#f)'/>"),
         {svg("<rect width='8' height='8' filter='u\\72l(" + crashing + "#f)'/>"),
          svg("<rect width='8' height='8' filter='url(" + escapedData(crashing) + "#f)'/>"),
          svg("<rect width='8' height='8' style='filter:url(\"" + crashing + "#\\66\")'/>"),
          svg("<rect width='8' height='8' class='c'/>", ".c{filter:URL(" + crashing + "#f)}"),
          svg("<rect width='8' height='8' filter='URL(" + crashing + "#f)'/>")}},
        {"a linked document drawn through its lighting", svg(nested("filter='url(" + lighting + "#f)'")),
         {svg(nested("filter='u\\72l(" + lighting + "#f)'")),
          svg(nested("style='filter:url(" + escapedData(lighting) + "#f)'"))}},
        {"a linked document drawn through its lighting from a sheet",
         svg(nested("class='c'"), ".c{filter:url(" + lighting + "#f)}"),
         {svg(nested("class='c'"), ".c{filter:url(" + lighting + "#\\000066 )}")}},
        {"opacity beside a string or url holding a comment opener", svg(nested("class='o'"), ".o{opacity:0.5}"),
         {svg(nested("class='o'"), ".o{opacity:0.5;font-family:'/*'}"),
          svg(nested("class='o'"), ".o{opacity:0.5}.o{f\\49LTER:URL['*/ /*']}"),
          svg(nested("class='o' style='font-family:\"a/*b\"'"), ".o{opacity:0.5}"),
          svg(nested("class='o' mask='url(#m/*x*/)'"), ".o{opacity:0.5}")}},
        {"a linked blur, drawn twelve times", svg(nested("filter='url(" + blurring + "#f)'")),
         {svg(nested("filter='u\\72l(" + blurring + "#f)'")), svg(nested("filter='URL(\"" + blurring + "#f\")'"))}},
    };
    for (const auto& s : spellings) {
        // The plain document is loaded once per entry and reused for all of its variants.
        const auto plain = SVGImage::load(bytes(s.plain));
        for (const auto& other : s.others) {
            const auto image = SVGImage::load(bytes(other));
            // ASSERT rather than EXPECT stops the test here, because the next line dereferences
            // image whenever plain loaded.
            ASSERT_EQ(image != nullptr, plain != nullptr) << s.what << ": " << other.substr(0, 300);
            if (plain) {
                EXPECT_EQ(image->cost(), plain->cost()) << s.what << ": " << other.substr(0, 300);
            }
            // The callback ignores the address and its use and returns a default-constructed
            // verdict, so every link gets the same treatment.
            const auto text = rewriteSvg(other, [](std::string_view, SVGLinkUse) { return SVGLinkVerdict{}; });
            if (!text) continue;  // an imported data: sheet
            EXPECT_EQ(text->find('\\'), std::string::npos) << *text;
            EXPECT_EQ(text->find("/*"), std::string::npos) << *text;
        }
    }
}

}  // namespace
}  // namespace dv
