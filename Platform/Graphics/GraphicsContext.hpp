#pragma once
// A drawing context over cairo, shaped like the bitmap contexts the renderer was written for:
// paths kept in device space, transforms, clipping, dashes, caps and joins, plus the state cairo
// has no notion of (separate fill and stroke colours, a global alpha, shadows).
//
// Device space is y-down with row 0 at the top of the bitmap. Painting and clipping keep the
// current path; only beginPath() discards it. No call can put the underlying cairo context into
// its sticky error state: singular matrices, unbalanced restores, unusable dashes and non-finite
// numbers are refused here, and path coordinates far outside cairo's fixed-point range are cut
// at a guard box before they reach it.
#include "Platform/Graphics/DrawingTypes.hpp"
#include "Platform/Graphics/detail/Draw.hpp"

#include <cmath>
#include <cstdint>
#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "Platform/Graphics/Shortcuts.hpp"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace dv::gfx {

namespace detail {
struct ShadowWindows;
class ShadowMaskCache;
class RepeatedFill;
}

class Bitmap;
class Image;
class MemoryPromise;

enum class InterpolationQuality { none, low, medium, high };

/// How a context draws, for its whole life.
struct ContextOptions {
    /// Whether it takes the speed shortcuts (see Shortcuts.hpp): the process's choice where not
    /// given.
    bool shortcuts = shortcutsTaken();

    /// A band of a picture (see BandedDrawing.hpp): only the pixels of the work rows need to be
    /// right. Drawing that cannot change them is left out and shadows are blurred for them
    /// alone, but everything drawn reaches cairo as it would without them, so those pixels are
    /// the same, to the bit, as on a context without. Pixels outside may be drawn or not. A clip
    /// would not do: cairo joins a clip path to the clip's other edges, and a shape's edges
    /// under the joined clip change pixels far from where the clip's edge lies; opaque shapes
    /// are laid in tiles of rows fixed in the picture, with or without work rows, and only the
    /// tiles meeting them are laid (see layInTiles).
    PixelRows workRows;
    /// Of the work rows, the ones whose pixels are kept (a band's own, without the rows it
    /// draws beyond them): a tile of an opaque shape meeting none of them is not laid, for the
    /// tile's clip keeps it from every other row. The work rows where not given.
    PixelRows keptRows;

    /// Measuring: no drawing call changes a pixel and everything counts as visible; each call
    /// only widens what is measured (see takeMeasured) to take in the device box that a clip
    /// must meet for the call to change a pixel within that clip, its shadow included. A caller
    /// that leaves out the calls measured outside a clip draws the same pixels within that clip.
    bool measuring = false;
    /// Within a measuring window, only what can change a pixel within it counts as visible
    /// (visibleReach): the measured boxes then hold for clips inside the window, and a drawing
    /// far taller than the picture is measured at the cost of the part that shows.
    std::optional<DeviceBox> measuringWindow;
};

/// Where a part of a drawing can change a pixel, as a measuring context found it (see
/// GraphicsContext::takeMeasured); a part never measured reaches everywhere.
class DrawingReach {
public:
    /// Outside of it the part changes no pixel of a clip within the measuring window.
    DeviceBox box{-HUGE_VAL, -HUGE_VAL, HUGE_VAL, HUGE_VAL};

private:
    friend class GraphicsContext;
    bool heavyFill_ = true;  // whether it holds a heavy fill (see RepeatedFill)
};

class GraphicsContext {
public:
    /// Draws into the bitmap's memory; the bitmap must outlive the context.
    explicit GraphicsContext(Bitmap& target, const ContextOptions& options = {});
    /// Draws into an image surface; takes its own reference to the surface.
    explicit GraphicsContext(cairo_surface_t* target, const ContextOptions& options = {});
    ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }

    // Graphics state: transform, clip and every paint setting below.
    void saveGState();
    /// Pops the last saved state; with nothing saved it does nothing and returns false.
    bool restoreGState();

    AffineTransform userToDevice() const { return state_.ctm; }
    /// Applies `t` to user coordinates before the current transform. Refused (false) unless
    /// both `t` and the result are invertible.
    bool concatCTM(const AffineTransform& t);
    /// Replaces the transform; refused (false) unless `t` is invertible.
    bool setCTM(const AffineTransform& t);
    void translateCTM(double tx, double ty);
    void scaleCTM(double sx, double sy);

    // The current path, in user coordinates of the transform current at each call. Points that
    // are not finite after the transform are dropped.
    void beginPath();
    void moveTo(double x, double y);
    /// Acts as moveTo when the path has no current point. Inline: the outline of a long stroke
    /// comes here point by point.
    void addLineTo(double x, double y) {
        const DevicePoint p = state_.ctm.apply(x, y);
        if (std::isfinite(p.x) && std::isfinite(p.y)) appendLine(p);
    }
    void addQuadCurveTo(double cpx, double cpy, double x, double y);
    void addCurveTo(double cp1x, double cp1y, double cp2x, double cp2y, double x, double y);
    /// A circular arc from `startAngle` to `endAngle`, turning towards decreasing angles when
    /// `decreasing`; joined to the current point by a line when there is one.
    void addArc(double cx, double cy, double radius, double startAngle, double endAngle, bool decreasing);
    void addRect(const Rect& r);
    void addEllipseInRect(const Rect& r);
    void closePath();
    bool isPathEmpty() const { return path_.empty(); }

    // Paint settings.
    void setAlpha(double alpha);
    void setFillColor(const Color& c) { state_.fill = c; }
    void setStrokeColor(const Color& c) { state_.stroke = c; }
    void setLineWidth(double w);
    void setLineCap(LineCap cap) { state_.pen.cap = cap; }
    void setLineJoin(LineJoin join) { state_.pen.join = join; }
    void setMiterLimit(double limit);
    /// A pattern with no positive length, or with a negative or non-finite one, draws solid.
    void setLineDash(std::span<const double> lengths, double phase);
    /// Offsets and blur are in device units and ignore the transform; blur is twice the
    /// standard deviation of the Gaussian it approximates.
    void setShadow(double offsetX, double offsetY, double blur, const Color& color);
    void clearShadow();
    void setInterpolationQuality(InterpolationQuality q) { state_.interpolation = q; }

    // Painting and clipping. The current path is kept.
    void fillPath(FillRule rule);
    void strokePath();
    void clip(FillRule rule);
    void clipToRect(const Rect& r);
    void fillRect(const Rect& r);
    void fillRects(std::span<const Rect> rects);
    /// Fills the rectangles 2·halfWidth × 2·halfHeight centred on every point of xs × ys, as
    /// fillRects would to within a level; a large lattice under a transform that keeps the axes
    /// is laid as one mask of its columns' and rows' coverage (see LinesAcross.hpp).
    void fillRectLattice(std::span<const double> xs, std::span<const double> ys, double halfWidth, double halfHeight);
    void strokeRect(const Rect& r);
    /// Draws the pixels scaled into `dest`; a negative width or height mirrors the picture.
    void drawImage(const PixelView& pixels, const Rect& dest);

    /// For layers that draw shapes of their own (text): `paint` draws coverage on the given cairo
    /// context, whose transform is the current one and whose source is already the fill colour
    /// with the global alpha. It runs once for the shadow (when one is set) and once for the
    /// picture. `deviceBounds` must contain everything it draws.
    void paintWithFill(const DeviceBox& deviceBounds, const std::function<void(cairo_t*)>& paint);

    /// The device box outside of which nothing drawn now can change a pixel: the clip (within
    /// the work rows), widened while a shadow is set by where the shadow can still reach it
    /// from. Empty (x0 > x1) when everything is clipped away. While measuring everything counts
    /// as visible, or, within a measuring window, what can change a pixel within it.
    DeviceBox visibleReach() const;
    /// The device box outside of which a caller may leave out drawing by a reckoning of its own
    /// of where that drawing reaches: the visible reach where the context takes the speed
    /// shortcuts; everywhere where it takes none, so that such a reckoning is held to the pixels
    /// of the drawing done in full.
    DeviceBox cullingReach() const;

    /// What a part of a drawing (an element, say) measured since the last call changes: on a
    /// measuring context (see ContextOptions::measuring), to be handed to `cull` on the
    /// contexts that draw. Nothing on a context that draws.
    DrawingReach takeMeasured();

    /// Whether a part of the drawing measured as `part` can be left out here: true where it can
    /// change no pixel this context keeps. The caller leaves out those parts and draws every
    /// other; the context takes note of what is left out where the drawing after it depends on
    /// it, so that the pixels it keeps are those of the drawing done in full.
    bool cull(const DrawingReach& part);

    /// True while nothing drawn has been lost: the underlying cairo context has never entered an
    /// error state, nor has one of the contexts cairo draws a shadow with, nor has a call been
    /// left out for want of memory (see MemoryPromise). After a loss nothing more is drawn.
    bool isHealthy() const;
    /// Whether what was lost was lost for want of memory.
    bool ranOutOfMemory() const;

private:
    struct State {
        AffineTransform ctm;
        Color fill{0, 0, 0, 1};
        Color stroke{0, 0, 0, 1};
        double alpha = 1;
        Pen pen;
        DashPattern dash;
        double shadowX = 0, shadowY = 0, shadowBlur = 0;
        Color shadowColor;
        InterpolationQuality interpolation = InterpolationQuality::high;
        bool clippedToPath = false;  // a clip that is not a box of the device's axes is set
    };
    using Op = detail::PathOp;
    using PathElement = detail::PathElement;

    /// Drops the coverage kept from the last heavy fill (see RepeatedFill): a heavy fill like
    /// the one before it reuses that one's coverage, whose pixels may round a level the other
    /// way, and the pixels kept must not depend on what is left out before it.
    void forgetLastHeavyFill();
    void appendMove(DevicePoint p);
    void appendLine(DevicePoint p) {
        if (!hasCurrent_) return appendMove(p);
        if (path_.back().op == Op::close) path_.push_back({Op::move, subpathStart_.x, subpathStart_.y});
        path_.push_back({Op::line, p.x, p.y});
        current_ = p;
    }
    void appendCurve(DevicePoint c1, DevicePoint c2, DevicePoint p);
    /// A fill or a stroke of the path (or of rectangles) as the roads take it (see Roads.hpp),
    /// landing on `plane`.
    detail::Draw describe(detail::Draw::Kind kind, detail::Plane plane, const DeviceBox& bounds) const;
    detail::Draw describeRects(detail::Draw::Kind kind, detail::Plane plane, const DeviceBox& bounds,
                               std::span<const Rect> rects) const;
    void drawByRoads(cairo_t* cr, const detail::Draw& draw);
    /// The line width handed to cairo.
    double strokeWidth() const;
    /// How far from the path, in device units, a stroke's ink can reach.
    double strokeReach() const;
    void setUserSpace(cairo_t* cr) const;
    bool shadowActive() const;
    bool invisible(const Color& ink) const;
    /// What the coverage of a shape drawn for a wide shadow stands for. An outline (a path
    /// filled or stroked) drawn onto a grid k times coarser covers each cell by the average of
    /// its k × k pixels, as the blur takes them; images, resampled by their filter, and glyphs,
    /// fitted to the pixel grid, are drawn at full resolution.
    enum class Coverage { outline, pixelGrid };
    /// Draws on `cr`, which lands on `plane`, with the current transform and clip.
    using Painter = std::function<void(cairo_t* cr, detail::Plane plane)>;
    void paint(const DeviceBox& bounds, const Painter& draw, Coverage coverage = Coverage::outline);
    /// The edges cairo makes of the path filled, and stroked with the current settings: for
    /// each edge of the path and in all for its dashes.
    double fillEdges() const;
    double strokeEdges() const;
    double strokePieceEdges() const;
    double strokeDashEdges() const;
    /// Records a loss: for want of memory or another failure of cairo's.
    void lose(bool forMemory);
    void measure(const DeviceBox& bounds);
    /// Casts the shadow of what `draw` draws within `bounds` (see ContextShadow.cpp), in steps
    /// that each return false where the shadow ends there: nothing to draw, or lost.
    void drawShadow(const DeviceBox& bounds, const Painter& draw, Coverage coverage);
    struct ShadowPass;
    /// Where the shape is drawn, where its shadow is cast and on what cells.
    bool findShadowWindows(const DeviceBox& bounds, Coverage coverage, ShadowPass& pass) const;
    /// The planes of the shape and of its mask.
    bool makeShadowPlanes(ShadowPass& pass);
    /// The shape, drawn onto its plane's cells.
    bool drawShadowShape(ShadowPass& pass, const Painter& draw);
    /// The mask: the shape blurred, over the pixels the shadow is cast on.
    bool blurShadow(ShadowPass& pass);
    /// The part of the mask laid and its place on the picture.
    bool placeShadow(ShadowPass& pass);
    void layShadow(const ShadowPass& pass);
    bool layMaskByHand(cairo_surface_t* mask, double atX, double atY) const;
    /// Where the shadow of a shape drawn within `bounds` matters for `clip`.
    detail::ShadowWindows shadowWindows(const DeviceBox& bounds, const PixelWindow& clip) const;
    PixelWindow clipWindow() const;
    /// The clip within the work window.
    PixelWindow workWindow() const;
    DeviceBox pathBounds() const;
    DeviceBox strokeBounds(const DeviceBox& b) const;
    DeviceBox rectBounds(const Rect& r) const;
    void includeRect(DeviceBox& bounds, const Rect& r) const;

    cairo_t* cr_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    State state_;
    std::vector<State> stack_;
    std::vector<PathElement> path_;
    bool hasCurrent_ = false;
    DevicePoint current_;
    DevicePoint subpathStart_;
    std::unique_ptr<detail::ShadowMaskCache> shadowMasks_;
    /// Memory for the planes of the next shadow: its shape and its mask (see drawShadow).
    std::vector<std::uint8_t> shadowShape_, shadowMask_;
    std::unique_ptr<detail::RepeatedFill> repeatedFill_;  // of heavy fills
    // The options, for the context's life.
    const bool shortcuts_;
    const bool measuring_;
    const std::optional<DeviceBox> measuringWindow_;
    const int workTop_, workBottom_;
    const int keptTop_, keptBottom_;
    DeviceBox measured_ = DeviceBox::none();  // while measuring, since takeMeasured
    bool measuredHeavyFill_ = false;
    detail::Health health_;
};

} // namespace dv::gfx
