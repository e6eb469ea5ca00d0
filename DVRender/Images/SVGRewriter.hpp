#pragma once
// SVG text written anew for the SVG renderer: the renderer reads only what we wrote and checked.
// The document is parsed, kept to the elements, attributes and style properties the renderer
// draws, its style text (style attributes, style sheets, presentation attributes) read as CSS and
// written out in one plain spelling: no escape, no comment, no at-rule, and no reference to
// another document but data: links that the caller checked and wrote anew itself.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dv {

// What a data: link is used for: the picture of an <image> or <feImage>, or an element of
// another document named by a url() reference ("url(data:...#id)").
enum class SVGLinkUse { picture, element };

// What becomes of a data: link: its new text (a data: URL the caller checked, without any
// fragment), nothing to leave it out (a url() then names no element), or refused: the whole
// document is refused.
struct SVGLinkVerdict {
    std::optional<std::string> url;
    bool refuse = false;
};

using SVGLinkCheck = std::function<SVGLinkVerdict(std::string_view dataURL, SVGLinkUse use)>;

// The re-written document, or nothing when the text is no SVG document (not XML, a root other
// than an <svg> in the SVG namespace) or a link was refused. Re-writing the result again gives
// the result. Lowers what draws no differently lowered: kernelUnitLength is left out of
// convolution and lighting primitives and numOctaves cut to SVGLimits::maxOctaves.
std::optional<std::string> rewriteSvg(std::string_view svg, const SVGLinkCheck& links);

// Whether the renderer reads the attribute's value as CSS: "style" and the presentation
// attributes.
bool isCSSAttribute(std::string_view name);

}  // namespace dv
