// The shadow of one paint call, in its steps: the planes it is drawn on, the shape drawn onto
// its cells, the blur, the mask's placement and its laying over the picture.
#include "Platform/Graphics/GraphicsContext.hpp"

#include "Platform/Graphics/detail/BoxBlur.hpp"
#include "Platform/Graphics/detail/CairoTarget.hpp"
#include "Platform/Graphics/detail/MaskOver.hpp"
#include "Platform/Graphics/detail/ShadowMaskCache.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dv::gfx {

namespace {

// Room for the shadow masks of a few dozen distinct shapes at thumbnail sizes.
constexpr std::size_t SHADOW_MASK_BYTES = 32u << 20;
// The planes of a shadow whose memory is kept for the next: a 2048-pixel picture's mask.
constexpr std::size_t SHADOW_PLANE_KEPT_BYTES = 4u << 20;

bool finite(double v) { return std::isfinite(v); }

} // namespace

/// One shadow on its way to the picture.
struct GraphicsContext::ShadowPass {
    // Where the shape is drawn (`source`, on the plane as `drawn`), where its shadow changes the
    // picture (`cast`, before the offset) and the mask's window (`spread`).
    PixelWindow source, cast, spread, drawn;
    double sigma = 0;
    int cell = 1;  // the side of the cells the shape is drawn onto, in pixels
    cairo_surface_t* shape = nullptr;
    cairo_surface_t* mask = nullptr;
    bool keptShape = false;  // the shape's plane is memory kept from the shadow before
    // The part of the mask laid, and where.
    cairo_surface_t* placed = nullptr;
    double atX = 0, atY = 0;
    int faint = -1;  // the level at and below which the mask changes no pixel; -1: none known

    ShadowPass() = default;
    ShadowPass(const ShadowPass&) = delete;
    ShadowPass& operator=(const ShadowPass&) = delete;
    ~ShadowPass() {
        if (placed && placed != mask) cairo_surface_destroy(placed);
        if (shape) cairo_surface_destroy(shape);
        if (mask) cairo_surface_destroy(mask);
    }
    std::uint8_t* maskData() const { return cairo_image_surface_get_data(mask); }
    int maskStride() const { return cairo_image_surface_get_stride(mask); }
};

void GraphicsContext::drawShadow(const DeviceBox& bounds, const Painter& draw, Coverage coverage) {
    ShadowPass pass;
    if (!findShadowWindows(bounds, coverage, pass) || !makeShadowPlanes(pass) || !drawShadowShape(pass, draw) ||
        !blurShadow(pass) || !placeShadow(pass))
        return;
    layShadow(pass);
}

bool GraphicsContext::findShadowWindows(const DeviceBox& bounds, Coverage coverage, ShadowPass& pass) const {
    // Only the part of the shape within the blur's reach of the clip is drawn, and only the
    // shadow's pixels inside the clip (and the work window) are blurred: a wide blur costs its
    // reach, not its area.
    const detail::ShadowWindows work = shadowWindows(bounds, workWindow());
    if (work.source.isEmpty() || work.cast.isEmpty()) return false;
    // The shape is drawn as without a work window, so that its pixels, and with them every
    // blurred pixel, stay the same. Under a clip path the mask also spans what it would without
    // one: cairo rasterises the clip path over the area it composites, and where that area ends
    // changes pixels of the clip's edges far from there.
    const detail::ShadowWindows whole = shadowWindows(bounds, clipWindow());
    pass.source = whole.source;
    pass.cast = work.cast;
    pass.spread = state_.clippedToPath ? whole.cast : work.cast;
    constexpr int maxSide = 32767;  // cairo's own limit on image surfaces
    if (pass.source.width() > maxSide || pass.source.height() > maxSide || pass.spread.width() > maxSide ||
        pass.spread.height() > maxSide)
        return false;
    // A blur computed on cells takes an outline drawn straight onto them: cairo's coverage of a
    // cell stands for the average of its pixels, and the shape costs its cells, not its pixels,
    // in every band that draws it. The cells lie on the device grid, whatever the window.
    pass.sigma = detail::shadowSigma(state_.shadowBlur);
    pass.cell = coverage == Coverage::outline && shortcuts_ ? detail::blurCellSize(pass.sigma) : 1;
    pass.drawn = pass.cell > 1 ? detail::blurCellsHolding(pass.source, pass.sigma) : pass.source;
    return true;
}

// Every shadow of a wide blur takes planes about the size of the picture: their memory is kept
// from one shadow to the next rather than taken fresh (and cleared by the system) for each.
// Every pixel of the mask is written before it is read. A plane cairo makes is known to it as
// clear, and cairo draws onto such a plane by another road (translucent ink is laid as the
// source there, not over it), which gives other levels: the kept shape's plane is cleared by
// cairo, which knows it as clear again (see drawShadowShape), so that a shadow never depends on
// the shadows before it.
bool GraphicsContext::makeShadowPlanes(ShadowPass& pass) {
    const bool keepsPlanes = shortcuts_;
    auto plane = [keepsPlanes](std::vector<std::uint8_t>& keep, const PixelWindow& w, bool clear, bool* kept) {
        const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, w.width());
        const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(w.height());
        if (!keepsPlanes || stride <= 0 || bytes > SHADOW_PLANE_KEPT_BYTES)
            return cairo_image_surface_create(CAIRO_FORMAT_A8, w.width(), w.height());
        if (keep.size() < bytes) keep.resize(bytes);
        if (clear) std::memset(keep.data(), 0, bytes);
        if (kept) *kept = true;
        return cairo_image_surface_create_for_data(keep.data(), CAIRO_FORMAT_A8, w.width(), w.height(), stride);
    };
    pass.shape = plane(shadowShape_, pass.drawn, false, &pass.keptShape);
    // A mask that spreads beyond the cast is 0 there.
    const PixelWindow& spread = pass.spread;
    const PixelWindow& cast = pass.cast;
    const bool spreads = spread.x0 != cast.x0 || spread.y0 != cast.y0 || spread.x1 != cast.x1 || spread.y1 != cast.y1;
    pass.mask = plane(shadowMask_, spread, spreads, nullptr);
    // A shadow cairo could not draw is a loss of the picture's, as a failure on the picture's
    // own context would be.
    const cairo_status_t shaped = cairo_surface_status(pass.shape), masked = cairo_surface_status(pass.mask);
    if (shaped == CAIRO_STATUS_SUCCESS && masked == CAIRO_STATUS_SUCCESS) return true;
    lose((shaped != CAIRO_STATUS_SUCCESS ? shaped : masked) == CAIRO_STATUS_NO_MEMORY);
    return false;
}

bool GraphicsContext::drawShadowShape(ShadowPass& pass, const Painter& draw) {
    // The device transform maps the picture's pixels onto the plane (under the draw's own
    // matrix, which is set in picture space), so cells are reckoned as the picture's are.
    if (pass.cell > 1) cairo_surface_set_device_scale(pass.shape, 1.0 / pass.cell, 1.0 / pass.cell);
    cairo_surface_set_device_offset(pass.shape, -pass.drawn.x0, -pass.drawn.y0);
    cairo_t* scr = cairo_create(pass.shape);
    if (pass.keptShape) {
        cairo_set_operator(scr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(scr);
        cairo_set_operator(scr, CAIRO_OPERATOR_OVER);
    }
    detail::matchTolerance(scr);
    draw(scr, detail::Plane::shadow);
    const cairo_status_t shaped = cairo_status(scr);
    cairo_destroy(scr);
    if (shaped == CAIRO_STATUS_SUCCESS) return true;
    lose(shaped == CAIRO_STATUS_NO_MEMORY);
    return false;
}

bool GraphicsContext::blurShadow(ShadowPass& pass) {
    cairo_surface_flush(pass.shape);
    cairo_surface_flush(pass.mask);
    const detail::AlphaPlane drawn{cairo_image_surface_get_data(pass.shape), cairo_image_surface_get_stride(pass.shape),
                                   pass.drawn};
    if (!shadowMasks_) shadowMasks_ = std::make_unique<detail::ShadowMaskCache>(SHADOW_MASK_BYTES);
    const PixelWindow& cast = pass.cast;
    const int maskStride = pass.maskStride();
    std::uint8_t* castPixels =
        pass.maskData() + static_cast<std::ptrdiff_t>(cast.y0 - pass.spread.y0) * maskStride + (cast.x0 - pass.spread.x0);
    // Laid over the picture, a mask changes no pixel where it is faint for the shadow's colour:
    // a wide shadow of a thin outline is often faint everywhere, and a shadow's mask faint far
    // from the shape. Other operators change pixels where the mask is 0.
    pass.faint = shortcuts_ && cairo_get_operator(cr_) == CAIRO_OPERATOR_OVER ? detail::faintMaskLevel(state_.shadowColor.alpha)
                                                                              : -1;
    const int faint = std::max(pass.faint, 0);
    const double sigma = pass.sigma;
    const bool inked = !shortcuts_      ? detail::gaussianBlurAlpha(drawn, castPixels, maskStride, cast, sigma)
                       : pass.cell > 1 ? shadowMasks_->blurCells(drawn, castPixels, maskStride, cast, sigma, faint)
                                       : shadowMasks_->blur(drawn, castPixels, maskStride, cast, sigma, faint);
    if (inked) cairo_surface_mark_dirty(pass.mask);
    return inked;
}

bool GraphicsContext::placeShadow(ShadowPass& pass) {
    // A wide shadow covers much of the picture, and a mask drawn at a fraction of a pixel is
    // resampled for every pixel it covers on pixman's slow path, ten times the cost of the rest
    // of the shadow: it is moved by the fraction here, as pixman samples it, and drawn at whole
    // pixels. What the move leaves out, a column and a row of the mask's border, lands beyond
    // the clip that the mask's window was cut to.
    const PixelWindow& spread = pass.spread;
    std::uint8_t* maskData = pass.maskData();
    const int maskStride = pass.maskStride();
    double atX = spread.x0 + state_.shadowX, atY = spread.y0 + state_.shadowY;
    pass.placed = pass.mask;
    if (shortcuts_) {
        const DevicePoint sampled = detail::maskSamplingPlace(atX, atY);
        atX = sampled.x;
        atY = sampled.y;
    }
    const double fx = atX - std::floor(atX), fy = atY - std::floor(atY);
    if (shortcuts_ && (fx > 0 || fy > 0) && detail::blurCellSize(pass.sigma) > 1 && spread.width() > 1 &&
        spread.height() > 1) {
        detail::moveByFraction(maskData, maskStride, spread.width(), spread.height(), fx, fy);
        const int sx = fx > 0, sy = fy > 0;
        pass.placed = cairo_image_surface_create_for_data(maskData, CAIRO_FORMAT_A8, spread.width() - sx,
                                                          spread.height() - sy, maskStride);
        atX = std::floor(atX) + sx;
        atY = std::floor(atY) + sy;
    }
    // Only the part of a mask at whole pixels that can change a pixel is laid; cairo resamples a
    // mask at a fraction of a pixel from its neighbours, so that one is laid whole, and so is one
    // under a clip path, whose edges take their levels from the area laid.
    if (pass.faint >= 0 && atX == std::floor(atX) && atY == std::floor(atY)) {
        const int width = cairo_image_surface_get_width(pass.placed), height = cairo_image_surface_get_height(pass.placed);
        PixelWindow inked = detail::above(maskData, maskStride, width, height, pass.faint);
        inked.x0 &= ~3;  // rows of the part start on whole words, as pixman reads them
        if (inked.isEmpty()) return false;
        if (!state_.clippedToPath && (inked.width() < width || inked.height() < height)) {
            if (pass.placed != pass.mask) cairo_surface_destroy(pass.placed);
            pass.placed =
                cairo_image_surface_create_for_data(maskData + static_cast<std::ptrdiff_t>(inked.y0) * maskStride + inked.x0,
                                                    CAIRO_FORMAT_A8, inked.width(), inked.height(), maskStride);
            atX += inked.x0;
            atY += inked.y0;
        }
    }
    pass.atX = atX;
    pass.atY = atY;
    const cairo_status_t placed = cairo_surface_status(pass.placed);
    if (placed == CAIRO_STATUS_SUCCESS) return true;
    lose(placed == CAIRO_STATUS_NO_MEMORY);
    return false;
}

void GraphicsContext::layShadow(const ShadowPass& pass) {
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    if (!layMaskByHand(pass.placed, pass.atX, pass.atY)) {
        detail::setSource(cr_, state_.shadowColor, 1);
        cairo_mask_surface(cr_, pass.placed, pass.atX, pass.atY);
    }
    cairo_restore(cr_);
}

// cairo_mask_surface of the shadow's colour over a plain picture, done by hand where the
// picture, the clip and the mask's place are whole pixels (see MaskOver.hpp); false, with
// nothing laid, where they are not. The matrix of cr_ is the identity.
bool GraphicsContext::layMaskByHand(cairo_surface_t* mask, double atX, double atY) const {
    const Color& c = state_.shadowColor;
    if (!shortcuts_ || cairo_status(cr_) != CAIRO_STATUS_SUCCESS || cairo_get_operator(cr_) != CAIRO_OPERATOR_OVER ||
        state_.clippedToPath || atX != std::floor(atX) || atY != std::floor(atY) || !(std::fabs(atX) < 1e9) ||
        !(std::fabs(atY) < 1e9) || !finite(c.red) || !finite(c.green) || !finite(c.blue) || !finite(c.alpha))
        return false;
    cairo_surface_t* target = cairo_get_group_target(cr_);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32)
        return false;
    double offsetX, offsetY, scaleX, scaleY;
    cairo_surface_get_device_offset(target, &offsetX, &offsetY);
    cairo_surface_get_device_scale(target, &scaleX, &scaleY);
    if (offsetX != 0 || offsetY != 0 || scaleX != 1 || scaleY != 1) return false;
    cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr_);
    const bool whole = detail::onWholePixels(clip);
    if (whole) {
        cairo_surface_flush(target);
        cairo_surface_flush(mask);
        std::uint8_t* pixels = cairo_image_surface_get_data(target);
        const int stride = cairo_image_surface_get_stride(target);
        const std::uint8_t* levels = cairo_image_surface_get_data(mask);
        const int maskStride = cairo_image_surface_get_stride(mask);
        const int x0 = static_cast<int>(atX), y0 = static_cast<int>(atY);
        const PixelWindow laid{std::max(x0, 0), std::max(y0, 0),
                                       std::min(x0 + cairo_image_surface_get_width(mask), cairo_image_surface_get_width(target)),
                                       std::min(y0 + cairo_image_surface_get_height(mask), cairo_image_surface_get_height(target))};
        const std::uint32_t colour = detail::solidPixel(c.red, c.green, c.blue, c.alpha);
        // The clip's rectangles do not overlap.
        for (int i = 0; i < clip->num_rectangles; ++i) {
            const cairo_rectangle_t& r = clip->rectangles[i];
            const int rx0 = std::max<double>(laid.x0, r.x), ry0 = std::max<double>(laid.y0, r.y);
            const int rx1 = std::min<double>(laid.x1, r.x + r.width), ry1 = std::min<double>(laid.y1, r.y + r.height);
            if (rx0 >= rx1 || ry0 >= ry1) continue;
            detail::maskOver(pixels + static_cast<std::ptrdiff_t>(ry0) * stride + 4 * rx0, stride,
                             levels + static_cast<std::ptrdiff_t>(ry0 - y0) * maskStride + (rx0 - x0), maskStride, rx1 - rx0,
                             ry1 - ry0, colour);
            cairo_surface_mark_dirty_rectangle(target, rx0, ry0, rx1 - rx0, ry1 - ry0);
        }
    }
    cairo_rectangle_list_destroy(clip);
    return whole;
}

} // namespace dv::gfx
