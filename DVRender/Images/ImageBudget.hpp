#pragma once
// The images of one picture within a budget of decoded pixels and one of SVG time: a board of
// many large images costs a decode of each, a board of many SVG images the parse and the drawing
// of each, and past the budget further images are drawn as failed ones.

#include "DVRender/Images/ImageStore.hpp"
#include "DVRender/Images/RenderImage.hpp"
#include "DVRender/Images/SVGBounds.hpp"

#include <cstddef>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace dv {

// What an SVG image costs a picture, in microseconds of this kind of machine, as measured with
// bench_SVGBudget (README.md): reading its text (cleaning, measuring, the renderer's parse), charged
// before it is read, then drawing it, charged from its measure (SVGImage::cost).
struct SVGTime {
    // Cleaning, measuring and the renderer's parse, per byte of the source.
    static constexpr std::int64_t nanosecondsPerSourceByte = 150;
    // The renderer's drawing of an element at up to a quarter of a 1024-pixel picture, with
    // as many other documents held as the budget admits.
    static constexpr std::int64_t microsecondsPerNode = 40;
    // The measure's unit of filter, layer and outline work is about a millisecond.
    static constexpr std::int64_t microsecondsPerWork = 1000;
    // Text is laid out and drawn glyph by glyph.
    static constexpr std::int64_t microsecondsPerTextByte = 15;

    static std::int64_t ofSource(std::size_t sourceBytes);
    static std::int64_t ofDrawing(const SVGCost& cost);
};

class BudgetedImages final : public ImageProvider {
public:
    // About two seconds of decoding: two PNGs of 2^28 pixels, eight of 8000 x 8000 (four GIFs),
    // or forty-four photographs of 12 megapixels (twenty-eight progressive ones of ten scans).
    static constexpr std::int64_t boardPixelBudget = std::int64_t{1} << 29;
    // The SVG time of a picture, in microseconds (see SVGTime): with the reading of a board of
    // 250 MB beside it, a picture that spends it all is drawn within 2.5 seconds.
    static constexpr std::int64_t boardSvgBudget = 1'000'000;

    // Looks sources up in `images`, which must outlive this provider and keeps at most
    // `keptBytes` of images (counted as ImageStore::heldBytes counts them), of them at most
    // `keptParsedBytes` of parsed vector documents.
    explicit BudgetedImages(ImageProvider& images, std::int64_t budget = boardPixelBudget,
                            std::size_t keptBytes = ImageStore::byteLimit, std::int64_t svgBudget = boardSvgBudget,
                            std::size_t keptParsedBytes = ImageStore::parsedLimit)
        : images_(images), left_(budget), keptBytes_(keptBytes), keptParsedBytes_(keptParsedBytes),
          svgLeft_(svgBudget) {}

    // The source's image from the other provider, decided the first time the source is asked
    // for and answered alike every later time. A raster image is charged the pixels its decode
    // goes through at any size (gfx::ImageSource::decodedPixels); an SVG source is charged the
    // time of reading it before it is read (refused unread when that does not fit), then the time
    // of drawing it. Past the budget an image counts as failed. An SVG image taken is held for
    // as long as this provider lives, so that it is parsed once for the whole picture however
    // many documents the store keeps.
    ImageLookup image(const std::string& src) override;

    // The same, for a picture's sources looked up before it is drawn, in the order a drawing in
    // one band asks for them: the text is not copied, so it must stay alive and unchanged while
    // this provider is asked for images.
    void lookUpAhead(const std::string& src);
    // Ends the looking up ahead: from now on a source not yet decided is not decided by
    // whichever thread asks first; it counts as failed and as a stray (a fault of the caller,
    // which missed a source the drawing asks for).
    void seal();
    std::size_t strays() const;
    // Strays of every provider in the process (for tests).
    static std::size_t straysInProcess();

    std::int64_t left() const;
    // What is left of the SVG time, in microseconds.
    std::int64_t svgLeft() const;

    // Whether the distinct images handed out so far fit within what the other provider keeps.
    bool keepsImagesSeen() const override;

private:
    struct Decision {
        ImageLookup held;        // an SVG image taken, or any failure
        bool fromStore = false;  // a raster image taken: asked of the store again
        std::unique_ptr<const std::string> ownKey;  // the source's text, when copied
    };
    ImageLookup decide(const std::string& src, bool copyKey);

    ImageProvider& images_;
    mutable std::mutex lock_;
    std::int64_t left_;
    std::map<std::string_view, Decision, std::less<>> decisions_;  // by source text
    bool sealed_ = false;
    std::size_t strays_ = 0;
    std::size_t keptBytes_, keptParsedBytes_;
    std::int64_t svgLeft_;
    std::set<std::uint64_t> seen_;  // identities of the images handed out
    std::size_t seenBytes_ = 0, seenParsedBytes_ = 0;
};

}  // namespace dv
