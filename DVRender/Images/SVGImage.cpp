#include "DVRender/Images/SVGImage.hpp"

#include "DVModel/Base64.hpp"
#include "DVRender/Images/DataURL.hpp"
#include "DVRender/Images/SVGBounds.hpp"
#include "DVRender/Images/SVGRewriter.hpp"
#include "Platform/ImageIO/ImageSource.hpp"
#include "Platform/Memory/MemoryHeadroom.hpp"
#include "Platform/XML/XMLDocument.hpp"

#include <mutex>
#include <new>
#include <string_view>

namespace dv {

namespace {

// The SVG renderer is not safe for concurrent use: every load and every rasterisation in the
// process holds this lock.
std::mutex svgLock;

constexpr int maxNestedSVG = 4;

// What the documents of one SVG image (the outer one and those it links) add up to.
struct Tally {
    std::int64_t wholePixels = 0;
    SVGCost cost;
    std::size_t elements = 0;  // of the outer document
};

constexpr std::size_t heldPerElement = 1800;
constexpr std::size_t heldPerByte = 3;

struct Rewritten {
    std::string text;
    std::shared_ptr<const xml::Document> document;  // the text parsed, as measured
};

std::optional<Rewritten> rewrittenWithinLimits(std::span<const std::uint8_t> svg, int depth, Tally& tally,
                                               LinkedSVGs& linked);

std::string_view mediaTypeOf(gfx::ImageFormat format) {
    switch (format) {
        case gfx::ImageFormat::png: return "image/png";
        case gfx::ImageFormat::jpeg: return "image/jpeg";
        case gfx::ImageFormat::gif: return "image/gif";
        case gfx::ImageFormat::webp: return "image/webp";
    }
    return "image/png";
}

std::string base64DataURL(std::string_view mediaType, std::span<const std::uint8_t> bytes) {
    return "data:" + std::string(mediaType) + ";base64," + base64Encode(bytes);
}

// The renderer is handed no base address and the re-written text holds no reference to another
// document but data: links, each written anew here from what was checked. A raster picture must
// pass the decoders' limits: the renderer decodes every raster image whole, so the pixels of all
// the pictures one SVG image links (nested SVG documents included) count against the limit of
// whole-image decoders. A linked SVG document is re-written and measured in turn, within the
// nesting limit, and its cost counts with the image's. A picture link the renderer could not
// show is left out; a style link (url()) that is not a document within the limits fails the
// image, since it cannot be left out of the style without changing it.
SVGLinkVerdict checkedLink(std::string_view address, SVGLinkUse use, int depth, Tally& tally, LinkedSVGs& linked) {
    const SVGLinkVerdict unusable{std::nullopt, use == SVGLinkUse::element};
    const SVGLinkVerdict refused{std::nullopt, true};
    auto url = parseDataURL(std::string(address));
    if (!url) return unusable;
    if (url->mediaType == "image/svg+xml") {
        if (depth >= maxNestedSVG) return refused;
        auto inner = rewrittenWithinLimits(url->body, depth + 1, tally, linked);
        if (!inner) return refused;
        std::string rewritten = base64DataURL(
            "image/svg+xml", {reinterpret_cast<const std::uint8_t*>(inner->text.data()), inner->text.size()});
        linked.try_emplace(rewritten, inner->document);
        return {std::move(rewritten)};
    }
    // Bytes of no format we know are not shown: the renderer's own decoders know more formats,
    // whose headers nobody here has checked.
    const auto format = gfx::sniffImageFormat(url->body);
    if (!format) return unusable;
    const auto pixels = gfx::rasterHeaderPixelCount(url->body);
    if (!pixels) return refused;
    tally.wholePixels += *pixels;
    if (tally.wholePixels > gfx::DecodeLimits::maxWholeDecodePixels) return refused;
    // A raster picture names no element: in a style it is a reference that never resolves.
    if (use == SVGLinkUse::element) return {};
    return {base64DataURL(mediaTypeOf(*format), url->body)};
}

// The SVG text re-written for the renderer and measured as re-written, with the documents it
// links (at any depth) added to `linked` and their costs and raster pixels to `tally`; nothing
// when the text is no SVG document, a link is refused or the whole is beyond the limits.
std::optional<Rewritten> rewrittenWithinLimits(std::span<const std::uint8_t> svg, int depth, Tally& tally,
                                               LinkedSVGs& linked) {
    const SVGLinkCheck links = [&](std::string_view address, SVGLinkUse use) {
        return checkedLink(address, use, depth, tally, linked);
    };
    auto text = rewriteSvg(std::string_view(reinterpret_cast<const char*>(svg.data()), svg.size()), links);
    if (!text) return std::nullopt;
    auto doc = xml::Document::parse(*text);
    if (!doc) return std::nullopt;
    auto measure = measureSvg(doc->root(), linked);
    if (!measure) return std::nullopt;
    tally.cost = combined(tally.cost, measure->cost);
    if (!withinSvgLimits(tally.cost)) return std::nullopt;
    if (depth == 0) tally.elements = 1 + doc->root().descendants().size();
    return Rewritten{std::move(*text), std::make_shared<const xml::Document>(std::move(*doc))};
}

// The text the renderer is given, its cost in `tally`; nothing when the SVG is refused.
std::optional<std::string> textWithinLimits(std::span<const std::uint8_t> svg, Tally& tally) {
    LinkedSVGs linked;
    auto rewritten = rewrittenWithinLimits(svg, 0, tally, linked);
    if (!rewritten) return std::nullopt;
    return std::move(rewritten->text);
}

}  // namespace

std::optional<std::string> svgTextForRenderer(std::span<const std::uint8_t> svg) {
    Tally tally;
    return textWithinLimits(svg, tally);
}

bool svgRasterLinksWithinLimits(std::span<const std::uint8_t> svg) { return svgTextForRenderer(svg).has_value(); }

std::shared_ptr<SVGImage> SVGImage::load(std::span<const std::uint8_t> data) {
    Tally tally;
    const auto cleaned = textWithinLimits(data, tally);
    if (!cleaned) return nullptr;
    data = std::span(reinterpret_cast<const std::uint8_t*>(cleaned->data()), cleaned->size());
    const std::size_t held = tally.elements * heldPerElement + data.size() * heldPerByte;
    // The renderer ends the process when an allocation of its parse fails: under a memory limit
    // what the parsed document holds must be there first, or the picture fails for memory.
    const gfx::MemoryPromise parse(held);
    if (!parse.kept()) throw std::bad_alloc();
    std::lock_guard guard(svgLock);
    auto document = gfx::SVGDocument::load(data);
    if (!document) return nullptr;
    return std::shared_ptr<SVGImage>(new SVGImage(std::move(*document), held, tally.wholePixels, tally.cost));
}

gfx::ImageRef SVGImage::rasterize(std::int64_t pixelWidth, std::int64_t pixelHeight) const {
    if (pixelWidth < 1 || pixelHeight < 1 || pixelWidth > gfx::Bitmap::maxSide || pixelHeight > gfx::Bitmap::maxSide) {
        return nullptr;
    }
    // The renderer decodes each raster image the document links whole, into the decoder's
    // buffer and a surface made from it, and each offscreen surface is as large as the picture;
    // when such an allocation fails it leaves the image or the effect out and reports success.
    // Under a memory limit that memory must be there first: a picture drawn without it is no
    // picture of the document, and fails for memory rather than as a broken image.
    const auto pictureBytes = static_cast<std::size_t>(pixelWidth) * static_cast<std::size_t>(pixelHeight) * 4;
    const gfx::MemoryPromise drawing(pictureBytes * (1 + static_cast<std::size_t>(cost_.surfaces)) +
                                     static_cast<std::size_t>(linkedPixels_) * 8);
    if (!drawing.kept()) throw std::bad_alloc();
    auto bitmap = gfx::Bitmap::create(static_cast<int>(pixelWidth), static_cast<int>(pixelHeight));
    if (!bitmap) throw std::bad_alloc();  // the size is within a bitmap's bounds
    bool drawn = false;
    {
        std::lock_guard guard(svgLock);
        drawn = document_.render(*bitmap);
    }
    // The renderer answers an allocation it could not make with an error of another name as
    // often as with one of memory: under a memory limit a failed drawing fails for memory, so that
    // a picture drawn under a limit is the picture drawn without one or none.
    if (!drawn && gfx::checksMemory()) throw std::bad_alloc();
    if (!drawn) return nullptr;
    return std::move(*bitmap).takeImage();
}

}  // namespace dv
