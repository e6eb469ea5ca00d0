#include "Platform/Graphics/GraphicsContext.hpp"

#include "Platform/Graphics/Bitmap.hpp"
#include "Platform/Graphics/Image.hpp"
#include "Platform/Memory/MemoryHeadroom.hpp"
#include "Platform/Graphics/detail/BoxBlur.hpp"
#include "Platform/Graphics/detail/CairoTarget.hpp"
#include "Platform/Graphics/detail/Roads.hpp"
#include "Platform/Graphics/detail/GuardBox.hpp"
#include "Platform/Graphics/detail/OpposedEdges.hpp"
#include "Platform/Graphics/detail/RepeatedFill.hpp"
#include "Platform/Graphics/detail/ShadowMaskCache.hpp"
#include "Platform/Graphics/Shortcuts.hpp"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <tuple>

namespace dv::gfx {


namespace {

constexpr double TWO_PI = 6.283185307179586;

bool finite(double v) { return std::isfinite(v); }

cairo_matrix_t toCairo(const AffineTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return m;
}

} // namespace

// ---- construction and state ---------------------------------------------------------------

GraphicsContext::GraphicsContext(Bitmap& target, const ContextOptions& options)
    : shortcuts_(options.shortcuts), measuring_(options.measuring), measuringWindow_(options.measuringWindow),
      workTop_(options.workRows.top), workBottom_(options.workRows.bottom), keptTop_(options.keptRows.top),
      keptBottom_(options.keptRows.bottom) {
    cairo_surface_t* surface = cairo_image_surface_create_for_data(target.data(), CAIRO_FORMAT_ARGB32, target.width(),
                                                                   target.height(), static_cast<int>(target.stride()));
    cr_ = cairo_create(surface);
    width_ = target.width();
    height_ = target.height();
    cairo_surface_destroy(surface); // the cairo context keeps its own reference
}

GraphicsContext::GraphicsContext(cairo_surface_t* target, const ContextOptions& options)
    : shortcuts_(options.shortcuts), measuring_(options.measuring), measuringWindow_(options.measuringWindow),
      workTop_(options.workRows.top), workBottom_(options.workRows.bottom), keptTop_(options.keptRows.top),
      keptBottom_(options.keptRows.bottom) {
    cr_ = cairo_create(target);
    // A surface at a device scale holds a picture of its pixels over the scale (a wide shadow's
    // shape is drawn so, onto cells).
    double scaleX = 1, scaleY = 1;
    cairo_surface_get_device_scale(target, &scaleX, &scaleY);
    width_ = static_cast<int>(std::ceil(cairo_image_surface_get_width(target) / scaleX));
    height_ = static_cast<int>(std::ceil(cairo_image_surface_get_height(target) / scaleY));
    detail::matchTolerance(cr_);
    cairo_set_miter_limit(cr_, state_.pen.miterLimit);
}

GraphicsContext::~GraphicsContext() { cairo_destroy(cr_); }

bool GraphicsContext::isHealthy() const { return !health_.lost && cairo_status(cr_) == CAIRO_STATUS_SUCCESS; }

bool GraphicsContext::ranOutOfMemory() const {
    return health_.lostForMemory || cairo_status(cr_) == CAIRO_STATUS_NO_MEMORY;
}

void GraphicsContext::lose(bool forMemory) {
    health_.lose(forMemory);
}

void GraphicsContext::saveGState() {
    stack_.push_back(state_);
    cairo_save(cr_);
}

bool GraphicsContext::restoreGState() {
    if (stack_.empty()) return false;
    state_ = std::move(stack_.back());
    stack_.pop_back();
    cairo_restore(cr_);
    return true;
}

bool GraphicsContext::concatCTM(const AffineTransform& t) {
    if (!t.isInvertible()) return false;
    const AffineTransform next = t.concatenating(state_.ctm);
    if (!next.isInvertible()) return false;
    state_.ctm = next;
    return true;
}

bool GraphicsContext::setCTM(const AffineTransform& t) {
    if (!t.isInvertible()) return false;
    state_.ctm = t;
    return true;
}

void GraphicsContext::translateCTM(double tx, double ty) { concatCTM({1, 0, 0, 1, tx, ty}); }

void GraphicsContext::scaleCTM(double sx, double sy) { concatCTM({sx, 0, 0, sy, 0, 0}); }

void GraphicsContext::setAlpha(double alpha) {
    if (!finite(alpha)) return;
    state_.alpha = std::clamp(alpha, 0.0, 1.0);
}

void GraphicsContext::setLineWidth(double w) {
    if (finite(w) && w >= 0) state_.pen.width = w;
}

void GraphicsContext::setMiterLimit(double limit) {
    if (finite(limit) && limit >= 1) state_.pen.miterLimit = limit;
}

void GraphicsContext::setLineDash(std::span<const double> lengths, double phase) {
    bool anyPositive = false;
    for (double l : lengths) {
        if (!finite(l) || l < 0) {
            state_.dash = {};
            return;
        }
        anyPositive = anyPositive || l > 0;
    }
    if (!anyPositive || !finite(phase)) {
        state_.dash = {};
        return;
    }
    state_.dash.lengths.assign(lengths.begin(), lengths.end());
    state_.dash.phase = phase;
}

void GraphicsContext::setShadow(double offsetX, double offsetY, double blur, const Color& color) {
    if (!finite(offsetX) || !finite(offsetY) || !finite(blur) || blur < 0) {
        clearShadow();
        return;
    }
    state_.shadowX = offsetX;
    state_.shadowY = offsetY;
    state_.shadowBlur = blur;
    state_.shadowColor = color;
}

void GraphicsContext::clearShadow() {
    state_.shadowX = state_.shadowY = state_.shadowBlur = 0;
    state_.shadowColor = {};
}

bool GraphicsContext::shadowActive() const {
    return state_.shadowColor.alpha > 0 && (state_.shadowBlur > 0 || state_.shadowX != 0 || state_.shadowY != 0);
}

// ---- path ---------------------------------------------------------------------------------

void GraphicsContext::beginPath() {
    path_.clear();
    hasCurrent_ = false;
}

void GraphicsContext::appendMove(DevicePoint p) {
    if (!path_.empty() && path_.back().op == Op::move) path_.pop_back();
    path_.push_back({Op::move, p.x, p.y});
    hasCurrent_ = true;
    current_ = subpathStart_ = p;
}

void GraphicsContext::appendCurve(DevicePoint c1, DevicePoint c2, DevicePoint p) {
    if (!hasCurrent_) appendMove(c1);
    if (path_.back().op == Op::close) path_.push_back({Op::move, subpathStart_.x, subpathStart_.y});
    path_.push_back({Op::curve, c1.x, c1.y});
    path_.push_back({Op::curve, c2.x, c2.y});
    path_.push_back({Op::curve, p.x, p.y});
    current_ = p;
}

namespace {
bool finitePoint(DevicePoint p) { return finite(p.x) && finite(p.y); }
} // namespace

void GraphicsContext::moveTo(double x, double y) {
    const DevicePoint p = state_.ctm.apply(x, y);
    if (finitePoint(p)) appendMove(p);
}

void GraphicsContext::addQuadCurveTo(double cpx, double cpy, double x, double y) {
    const DevicePoint c = state_.ctm.apply(cpx, cpy);
    const DevicePoint p = state_.ctm.apply(x, y);
    if (!finitePoint(c) || !finitePoint(p)) return;
    if (!hasCurrent_) appendMove(c);
    // Degree elevation; affine maps keep it exact, so it is done in device space.
    const DevicePoint p0 = current_;
    const DevicePoint c1{p0.x + 2.0 / 3.0 * (c.x - p0.x), p0.y + 2.0 / 3.0 * (c.y - p0.y)};
    const DevicePoint c2{p.x + 2.0 / 3.0 * (c.x - p.x), p.y + 2.0 / 3.0 * (c.y - p.y)};
    appendCurve(c1, c2, p);
}

void GraphicsContext::addCurveTo(double cp1x, double cp1y, double cp2x, double cp2y, double x, double y) {
    const DevicePoint c1 = state_.ctm.apply(cp1x, cp1y);
    const DevicePoint c2 = state_.ctm.apply(cp2x, cp2y);
    const DevicePoint p = state_.ctm.apply(x, y);
    if (finitePoint(c1) && finitePoint(c2) && finitePoint(p)) appendCurve(c1, c2, p);
}

void GraphicsContext::addArc(double cx, double cy, double radius, double startAngle, double endAngle, bool decreasing) {
    if (!finite(cx) || !finite(cy) || !finite(radius) || radius < 0 || !finite(startAngle) || !finite(endAngle)) return;
    double sweep = endAngle - startAngle;
    if (!finite(sweep)) return;
    if (!decreasing && sweep < 0) sweep = std::fmod(sweep, TWO_PI) + TWO_PI;
    if (decreasing && sweep > 0) sweep = std::fmod(sweep, TWO_PI) - TWO_PI;
    sweep = std::clamp(sweep, -2 * TWO_PI, 2 * TWO_PI);

    const AffineTransform& m = state_.ctm;
    const DevicePoint start = m.apply(cx + radius * std::cos(startAngle), cy + radius * std::sin(startAngle));
    if (!finitePoint(start)) return;
    if (hasCurrent_) appendLine(start);
    else appendMove(start);

    const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (TWO_PI / 4) - 1e-9)));
    const double step = sweep / pieces;
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    double a0 = startAngle;
    for (int i = 0; i < pieces; ++i) {
        const double a1 = (i + 1 == pieces) ? startAngle + sweep : a0 + step;
        const double c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
        const DevicePoint p1 = m.apply(cx + radius * (c0 - k * s0), cy + radius * (s0 + k * c0));
        const DevicePoint p2 = m.apply(cx + radius * (c1 + k * s1), cy + radius * (s1 - k * c1));
        const DevicePoint p3 = m.apply(cx + radius * c1, cy + radius * s1);
        if (!finitePoint(p1) || !finitePoint(p2) || !finitePoint(p3)) return;
        appendCurve(p1, p2, p3);
        a0 = a1;
    }
}

void GraphicsContext::addRect(const Rect& r) {
    const AffineTransform& m = state_.ctm;
    const DevicePoint p[4] = {m.apply(r.x, r.y), m.apply(r.x + r.width, r.y), m.apply(r.x + r.width, r.y + r.height),
                              m.apply(r.x, r.y + r.height)};
    for (const auto& q : p)
        if (!finitePoint(q)) return;
    appendMove(p[0]);
    appendLine(p[1]);
    appendLine(p[2]);
    appendLine(p[3]);
    closePath();
}

void GraphicsContext::addEllipseInRect(const Rect& r) {
    const double rx = r.width / 2, ry = r.height / 2;
    if (!finite(rx) || !finite(ry) || !finite(r.x) || !finite(r.y)) return;
    // An ellipse is a unit circle under a scale; the arc is built under that scale.
    const AffineTransform saved = state_.ctm;
    const AffineTransform local{rx, 0, 0, ry, r.x + rx, r.y + ry};
    state_.ctm = local.concatenating(saved);
    hasCurrent_ = false;
    addArc(0, 0, 1, 0, TWO_PI, false);
    state_.ctm = saved;
    closePath();
}

void GraphicsContext::closePath() {
    if (path_.empty() || path_.back().op == Op::close) return;
    path_.push_back({Op::close, 0, 0});
    current_ = subpathStart_;
}

DeviceBox GraphicsContext::pathBounds() const {
    DeviceBox b = DeviceBox::none();
    for (const auto& e : path_)
        if (e.op != Op::close) b.include(e.x, e.y);
    return b;
}

// ---- painting -----------------------------------------------------------------------------


void GraphicsContext::setUserSpace(cairo_t* cr) const {
    const cairo_matrix_t m = toCairo(state_.ctm);
    cairo_set_matrix(cr, &m);
}

namespace {

// cairo gives its pen a vertex for about every tenth of a pixel of arc: a pen millions of
// pixels across takes seconds to minutes, wider ones more memory than there is (a sticky error)
// and wider still overflow its arithmetic; from a radius of about 2^18 pixels its rasteriser
// already loses the outline altogether. A pen of this radius still reaches across any picture
// from a path within 100,000 pixels of it.
constexpr double PEN_RADIUS_LIMIT = 131072;  // 2^17 device units

} // namespace

// The line width cut so that the pen stays within its limit; unless the transform squeezes one
// direction far more than another, the narrower pen still covers every pixel the wide one does.
double GraphicsContext::strokeWidth() const {
    const double limit = 2 * PEN_RADIUS_LIMIT / state_.ctm.stretch();
    return state_.pen.width > limit ? limit : state_.pen.width;
}

double GraphicsContext::strokeReach() const {
    // Only a mitred corner reaches past half the width times the square cap's diagonal: a wide
    // stroke's bounds decide the size of its shadow's mask and of what the bands redraw.
    const double corner = state_.pen.join == LineJoin::miter ? std::fmax(state_.pen.miterLimit, 1.5) : 1.5;
    return strokeWidth() / 2 * corner * state_.ctm.stretch() + 2;
}

DeviceBox GraphicsContext::strokeBounds(const DeviceBox& b) const {
    if (b.x0 > b.x1) return b;
    const double reach = strokeReach();
    return {b.x0 - reach, b.y0 - reach, b.x1 + reach, b.y1 + reach};
}

DeviceBox GraphicsContext::rectBounds(const Rect& r) const {
    DeviceBox b = DeviceBox::none();
    const AffineTransform& m = state_.ctm;
    for (const DevicePoint p : {m.apply(r.x, r.y), m.apply(r.x + r.width, r.y), m.apply(r.x, r.y + r.height),
                                m.apply(r.x + r.width, r.y + r.height)})
        b.include(p.x, p.y);
    return b;
}

// Rectangles whose corners are not all finite are left out of the bounds of a fill.
void GraphicsContext::includeRect(DeviceBox& bounds, const Rect& r) const {
    const DeviceBox rb = rectBounds(r);
    if (finite(rb.x0) && finite(rb.x1) && finite(rb.y0) && finite(rb.y1)) {
        bounds.include(rb.x0, rb.y0);
        bounds.include(rb.x1, rb.y1);
    }
}

void GraphicsContext::paint(const DeviceBox& bounds, const Painter& draw, Coverage coverage) {
    if (measuring_) return measure(bounds);
    if (!isHealthy()) return;  // the picture is lost already
    // Drawing that neither the shape nor its shadow can bring into the clip is not handed to
    // cairo at all: a picture drawn in bands has most of its shapes outside each band. A pixel
    // of margin covers antialiasing; a box that is not finite is drawn as before.
    const DeviceBox reach = visibleReach();
    if (bounds.x1 + 1 < reach.x0 || bounds.x0 - 1 > reach.x1 || bounds.y1 + 1 < reach.y0 || bounds.y0 - 1 > reach.y1)
        return;
    if (shadowActive()) drawShadow(bounds, draw, coverage);
    cairo_save(cr_);
    draw(cr_, detail::Plane::picture);
    cairo_restore(cr_);
}

namespace {

// The lines cairo flattens a curve into, at its tolerance of a tenth of a pixel, with room to
// spare: it halves a curve until each piece is flat enough, about as often as the square root
// of the length of its control polygon.
double curveEdges(double length) { return 2 + 3 * std::sqrt(length); }

// The vertices of cairo's pen of this radius: one for about every tenth of a pixel of arc.
double penVertices(double radius) {
    if (!(radius > 0.1)) return 4;
    return std::fmin(4 + M_PI / std::acos(1 - 0.1 / radius), 1e7);
}

}  // namespace

double GraphicsContext::fillEdges() const {
    double edges = 0;
    DevicePoint at{0, 0};
    for (std::size_t i = 0; i < path_.size(); ++i) {
        const PathElement& e = path_[i];
        if (e.op == Op::curve && i + 2 < path_.size()) {
            const PathElement& c2 = path_[i + 1];
            const PathElement& end = path_[i + 2];
            edges += curveEdges(std::hypot(e.x - at.x, e.y - at.y) + std::hypot(c2.x - e.x, c2.y - e.y) +
                                std::hypot(end.x - c2.x, end.y - c2.y));
            at = {end.x, end.y};
            i += 2;
            continue;
        }
        edges += 1;
        if (e.op != Op::close) at = {e.x, e.y};
    }
    return edges;
}

// Each piece of the path gives an edge on either side of it and a join to the next, of up to
// half the pen; a dashed stroke has caps at every dash.
double GraphicsContext::strokePieceEdges() const {
    const double radius = strokeWidth() / 2 * state_.ctm.stretch();
    const bool rounded = state_.pen.join == LineJoin::round || state_.pen.cap == LineCap::round;
    return 3 + (rounded ? penVertices(radius) / 2 : 1);
}

double GraphicsContext::strokeDashEdges() const {
    if (state_.dash.lengths.empty()) return 0;
    double period = 0, length = 0;
    for (const double d : state_.dash.lengths) period += d;
    period *= state_.ctm.stretch();
    for (std::size_t i = 1; i < path_.size(); ++i)
        if (path_[i].op != Op::move) length += std::hypot(path_[i].x - path_[i - 1].x, path_[i].y - path_[i - 1].y);
    const double dashes = period > 0 ? std::fmin(2 * length / period + 1, 1e9) : 1;
    return dashes * (4 + penVertices(strokeWidth() / 2 * state_.ctm.stretch()));
}

double GraphicsContext::strokeEdges() const { return fillEdges() * strokePieceEdges() + strokeDashEdges(); }

// What `paint` would test against a clip, turned around: the box that meets every clip for
// which `paint` draws. It holds the bounds with paint's pixel of margin and, with a shadow, the
// bounds moved by the offset and widened by the blur's reach (see shadowReach), and a pixel more
// for the rounding of either; bounds with a NaN are drawn whatever the clip.
namespace {

// The whole pixels that cover a box.
PixelWindow outerPixels(const DeviceBox& box) {
    const auto pixel = [](double v, bool up) {
        return static_cast<int>(std::clamp(up ? std::ceil(v) : std::floor(v), -2147483647.0, 2147483647.0));
    };
    return {pixel(box.x0, false), pixel(box.y0, false), pixel(box.x1, true), pixel(box.y1, true)};
}

} // namespace

void GraphicsContext::measure(const DeviceBox& bounds) {
    if (std::isnan(bounds.x0) || std::isnan(bounds.y0) || std::isnan(bounds.x1) || std::isnan(bounds.y1)) {
        measured_ = {-HUGE_VAL, -HUGE_VAL, HUGE_VAL, HUGE_VAL};
        return;
    }
    if (bounds.x0 > bounds.x1 || bounds.y0 > bounds.y1) return;  // paint never draws it
    DeviceBox box = bounds;
    if (shadowActive()) {
        const PixelWindow own = outerPixels(bounds);
        const PixelWindow cast = detail::shadowReach(own.isEmpty() ? PixelWindow{own.x0, own.y0, own.x0 + 1, own.y0 + 1} : own,
                                                             -state_.shadowX, -state_.shadowY, state_.shadowBlur);
        box.include(cast.x0, cast.y0);
        box.include(cast.x1, cast.y1);
    }
    measured_.include(box.x0 - 2, box.y0 - 2);
    measured_.include(box.x1 + 2, box.y1 + 2);
}

PixelWindow GraphicsContext::clipWindow() const {
    double cx0, cy0, cx1, cy1;
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    cairo_clip_extents(cr_, &cx0, &cy0, &cx1, &cy1);
    cairo_restore(cr_);
    return {static_cast<int>(std::floor(std::fmax(cx0, 0))), static_cast<int>(std::floor(std::fmax(cy0, 0))),
            static_cast<int>(std::ceil(std::fmin(cx1, width_))), static_cast<int>(std::ceil(std::fmin(cy1, height_)))};
}

PixelWindow GraphicsContext::workWindow() const {
    PixelWindow clip = clipWindow();
    clip.y0 = std::max(clip.y0, workTop_);
    clip.y1 = std::min(clip.y1, workBottom_);
    return clip;
}

detail::ShadowWindows GraphicsContext::shadowWindows(const DeviceBox& bounds, const PixelWindow& clip) const {
    return detail::shadowWindows(bounds.x0, bounds.y0, bounds.x1, bounds.y1, clip, state_.shadowX, state_.shadowY,
                                 state_.shadowBlur);
}

DeviceBox GraphicsContext::visibleReach() const {
    if (measuring_ && !measuringWindow_) return {-HUGE_VAL, -HUGE_VAL, HUGE_VAL, HUGE_VAL};
    const PixelWindow clip = measuring_ ? outerPixels(*measuringWindow_) : workWindow();
    if (clip.isEmpty()) return DeviceBox::none();
    DeviceBox box{static_cast<double>(clip.x0), static_cast<double>(clip.y0), static_cast<double>(clip.x1),
                  static_cast<double>(clip.y1)};
    if (shadowActive()) {
        const PixelWindow reach = detail::shadowReach(clip, state_.shadowX, state_.shadowY, state_.shadowBlur);
        box.include(reach.x0, reach.y0);
        box.include(reach.x1, reach.y1);
    }
    return box;
}

DeviceBox GraphicsContext::cullingReach() const {
    return shortcuts_ ? visibleReach() : DeviceBox{-HUGE_VAL, -HUGE_VAL, HUGE_VAL, HUGE_VAL};
}

DrawingReach GraphicsContext::takeMeasured() {
    DrawingReach part;
    part.box = measured_;
    part.heavyFill_ = measuredHeavyFill_;
    measured_ = DeviceBox::none();
    measuredHeavyFill_ = false;
    return part;
}

bool GraphicsContext::cull(const DrawingReach& part) {
    const DeviceBox window = visibleReach();
    const DeviceBox& b = part.box;
    if (!(b.x1 < window.x0 || b.x0 > window.x1 || b.y1 < window.y0 || b.y0 > window.y1)) return false;
    // A heavy fill left out counts as a fill unlike any other, as one that cannot reach the
    // work rows does (see fillPath).
    if (part.heavyFill_) forgetLastHeavyFill();
    return true;
}

// Ink of no alpha changes no pixel, nor casts a shadow: only the operator that adds ink is used.
bool GraphicsContext::invisible(const Color& ink) const { return ink.alpha == 0 || state_.alpha == 0; }

void GraphicsContext::forgetLastHeavyFill() {
    if (repeatedFill_) repeatedFill_->forget();
}

detail::Draw GraphicsContext::describe(detail::Draw::Kind kind, detail::Plane plane, const DeviceBox& bounds) const {
    detail::Draw d;
    d.kind = kind;
    d.plane = plane;
    d.path = path_;
    d.bounds = bounds;
    d.pen = state_.pen;
    d.pen.width = strokeWidth();
    d.dash = &state_.dash;
    d.ctm = state_.ctm;
    d.ink = kind == detail::Draw::Kind::fill ? state_.fill : state_.stroke;
    d.alpha = state_.alpha;
    d.reach = strokeReach();
    d.work = {workTop_, workBottom_};
    d.kept = {keptTop_, keptBottom_};
    d.clippedToPath = state_.clippedToPath;
    d.shortcuts = shortcuts_;
    d.heavy = path_.size() >= detail::OPPOSED_EDGES_MIN_EDGES;
    d.shadowed = shadowActive();
    return d;
}

detail::Draw GraphicsContext::describeRects(detail::Draw::Kind kind, detail::Plane plane, const DeviceBox& bounds,
                                            std::span<const Rect> rects) const {
    detail::Draw d = describe(kind, plane, bounds);
    d.path = {};
    d.rects = rects;
    d.heavy = false;
    return d;
}

void GraphicsContext::drawByRoads(cairo_t* cr, const detail::Draw& draw) {
    detail::CairoTarget target(cr, draw, width_, height_, health_);
    detail::drawByRoads(draw, target);
}

void GraphicsContext::fillPath(FillRule rule) {
    if (path_.empty() || invisible(state_.fill)) return;
    const bool heavy = path_.size() >= detail::OPPOSED_EDGES_MIN_EDGES && shortcuts_;
    if (heavy && measuring_) measuredHeavyFill_ = true;
    // Whether a heavy fill reuses the coverage of the one before must not depend on the work
    // window: only fills laid over the picture count (a shadow's shape is drawn only where the
    // shadow reaches the window), and one left out here, as it cannot reach the window, counts
    // as a fill unlike any other.
    bool laid = false;
    const DeviceBox bounds = pathBounds();
    const double edges = checksMemory() && !heavy ? fillEdges() : 0;
    paint(bounds, [&](cairo_t* cr, detail::Plane plane) {
        detail::Draw draw = describe(detail::Draw::Kind::fill, plane, bounds);
        draw.rule = rule;
        draw.edges = edges;
        if (heavy && plane == detail::Plane::picture) {
            laid = true;
            if (!repeatedFill_) repeatedFill_ = std::make_unique<detail::RepeatedFill>();
            draw.repeated = repeatedFill_.get();
        }
        drawByRoads(cr, draw);
    });
    if (heavy && !laid && !measuring_) forgetLastHeavyFill();
}

void GraphicsContext::strokePath() {
    if (path_.empty() || invisible(state_.stroke)) return;
    const DeviceBox bounds = strokeBounds(pathBounds());
    const bool heavy = path_.size() >= detail::OPPOSED_EDGES_MIN_EDGES;
    const double edges = checksMemory() && !heavy ? strokeEdges() : 0;
    // The same for the shadow's plane and the picture's: worked out once.
    const double perEdge = heavy ? strokePieceEdges() : 1, extra = heavy ? strokeDashEdges() : 0;
    paint(bounds, [&](cairo_t* cr, detail::Plane plane) {
        detail::Draw draw = describe(detail::Draw::Kind::stroke, plane, bounds);
        draw.edges = edges;
        draw.promisePerEdge = perEdge;
        draw.promiseExtra = extra;
        drawByRoads(cr, draw);
    });
}

void GraphicsContext::clip(FillRule rule) {
    if (path_.empty()) return clipToRect({0, 0, 0, 0});
    state_.clippedToPath = true;
    detail::Draw draw = describe(detail::Draw::Kind::fill, detail::Plane::picture, pathBounds());
    draw.rule = rule;
    detail::CairoTarget target(cr_, draw, width_, height_, health_);
    target.setDeviceSpace();
    target.emitPath(path_, detail::CairoTarget::Emit::fill);
    target.setFillRule(rule);
    cairo_clip(cr_);
    setUserSpace(cr_);
}

void GraphicsContext::clipToRect(const Rect& r) {
    const DeviceBox b = rectBounds(r);
    cairo_new_path(cr_);
    cairo_identity_matrix(cr_);
    if (!b.isEmpty() && finite(b.x0) && finite(b.x1) && finite(b.y0) && finite(b.y1)) {
        const double x0 = std::fmax(b.x0, -detail::GUARD_LIMIT), y0 = std::fmax(b.y0, -detail::GUARD_LIMIT);
        const double x1 = std::fmin(b.x1, detail::GUARD_LIMIT), y1 = std::fmin(b.y1, detail::GUARD_LIMIT);
        // Rotated rectangles clip to their own outline.
        if (state_.ctm.b == 0 && state_.ctm.c == 0) cairo_rectangle(cr_, x0, y0, x1 - x0, y1 - y0);
        else {
            state_.clippedToPath = true;
            const AffineTransform& m = state_.ctm;
            const DevicePoint p[4] = {m.apply(r.x, r.y), m.apply(r.x + r.width, r.y),
                                      m.apply(r.x + r.width, r.y + r.height), m.apply(r.x, r.y + r.height)};
            const auto clipped = detail::clipPolygonToGuard({p[0], p[1], p[2], p[3]});
            detail::addSubpath(cr_, clipped.size(), [&](std::size_t k) { return clipped[k]; }, true);
        }
    } else {
        cairo_rectangle(cr_, 0, 0, 0, 0);
    }
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr_);
    setUserSpace(cr_);
}

void GraphicsContext::fillRect(const Rect& r) { fillRects({&r, 1}); }

void GraphicsContext::fillRects(std::span<const Rect> rects) {
    DeviceBox b = DeviceBox::none();
    for (const Rect& r : rects) includeRect(b, r);
    if (b.x0 > b.x1) return;
    paint(b, [&](cairo_t* cr, detail::Plane plane) {
        drawByRoads(cr, describeRects(detail::Draw::Kind::fill, plane, b, rects));
    });
}

void GraphicsContext::fillRectLattice(std::span<const double> xs, std::span<const double> ys, double halfWidth,
                                      double halfHeight) {
    const detail::RectLattice lattice{xs, ys, halfWidth, halfHeight};
    if (xs.empty() || ys.empty()) return;
    // The bounds fillRects would find. Each corner's device coordinates, rounding and all, move
    // one way as a column or a row does: where the four outermost rectangles are finite, they
    // hold every other, and a lattice of millions is bounded by four.
    DeviceBox b = DeviceBox::none();
    const auto [xMin, xMax] = std::minmax_element(xs.begin(), xs.end());
    const auto [yMin, yMax] = std::minmax_element(ys.begin(), ys.end());
    const auto allFinite = [](std::span<const double> v) { return std::all_of(v.begin(), v.end(), finite); };
    bool byCorners = allFinite(xs) && allFinite(ys);
    for (const auto x : {xMin, xMax})
        for (const auto y : {yMin, yMax}) {
            const DeviceBox rb = rectBounds(lattice.at(x - xs.begin(), y - ys.begin()));
            byCorners = byCorners && finite(rb.x0) && finite(rb.x1) && finite(rb.y0) && finite(rb.y1);
            includeRect(b, lattice.at(x - xs.begin(), y - ys.begin()));
        }
    if (!byCorners) {
        b = DeviceBox::none();
        for (std::size_t i = 0; i < xs.size(); ++i)
            for (std::size_t j = 0; j < ys.size(); ++j) includeRect(b, lattice.at(i, j));
    }
    if (b.x0 > b.x1) return;
    paint(b, [&](cairo_t* cr, detail::Plane plane) {
        detail::Draw draw = describeRects(detail::Draw::Kind::fill, plane, b, {});
        draw.lattice = &lattice;
        drawByRoads(cr, draw);
    });
}

void GraphicsContext::strokeRect(const Rect& r) {
    const DeviceBox rb = rectBounds(r);
    if (!(finite(rb.x0) && finite(rb.x1) && finite(rb.y0) && finite(rb.y1))) return;
    const DeviceBox bounds = strokeBounds(rb);
    paint(bounds, [&](cairo_t* cr, detail::Plane plane) {
        drawByRoads(cr, describeRects(detail::Draw::Kind::stroke, plane, bounds, {&r, 1}));
    });
}

void GraphicsContext::drawImage(const PixelView& px, const Rect& dest) {
    if (!px.data || px.width <= 0 || px.height <= 0 || px.stride < px.width * 4) return;
    if (!finite(dest.x) || !finite(dest.y) || !finite(dest.width) || !finite(dest.height)) return;
    if (dest.width == 0 || dest.height == 0) return;
    const DeviceBox b = rectBounds(dest);
    if (!(finite(b.x0) && finite(b.x1) && finite(b.y0) && finite(b.y1))) return;
    // Pattern space: the pixel grid; user space maps onto it with mirroring for negative sizes.
    cairo_matrix_t toPattern;
    cairo_matrix_init(&toPattern, px.width / dest.width, 0, 0, px.height / dest.height,
                      -dest.x * px.width / dest.width, -dest.y * px.height / dest.height);
    if (!finite(toPattern.xx) || !finite(toPattern.yy) || !finite(toPattern.x0) || !finite(toPattern.y0)) return;
    if (toPattern.xx == 0 || toPattern.yy == 0) return;
    cairo_surface_t* src = cairo_image_surface_create_for_data(const_cast<unsigned char*>(px.data),
                                                               CAIRO_FORMAT_ARGB32, px.width, px.height, px.stride);
    if (cairo_surface_status(src) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(src);
        return;
    }
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(src);
    cairo_pattern_set_matrix(pattern, &toPattern);
    // Edge pixels are repeated outward and the destination rectangle clips them: the picture
    // keeps crisp edges instead of fading into transparency at its border.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_filter_t filter = CAIRO_FILTER_GOOD;
    switch (state_.interpolation) {
    case InterpolationQuality::none: filter = CAIRO_FILTER_NEAREST; break;
    case InterpolationQuality::low: filter = CAIRO_FILTER_FAST; break;
    case InterpolationQuality::medium:
    case InterpolationQuality::high: filter = CAIRO_FILTER_GOOD; break;
    }
    cairo_pattern_set_filter(pattern, filter);
    paint(
        b,
        [&](cairo_t* cr, detail::Plane plane) {
            const detail::Draw draw = describeRects(detail::Draw::Kind::fill, plane, b, {&dest, 1});
            detail::CairoTarget target(cr, draw, width_, height_, health_);
            target.setDeviceSpace();
            target.emitDrawn(detail::CairoTarget::Emit::fill);
            cairo_clip(cr);
            target.setUserSpace();
            cairo_set_source(cr, pattern);
            cairo_paint_with_alpha(cr, state_.alpha);
        },
        Coverage::pixelGrid);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(src);
}

void GraphicsContext::paintWithFill(const DeviceBox& deviceBounds, const std::function<void(cairo_t*)>& draw) {
    paint(
        deviceBounds,
        [&](cairo_t* cr, detail::Plane) {
            setUserSpace(cr);
            detail::setSource(cr, state_.fill, state_.alpha);
            draw(cr);
        },
        Coverage::pixelGrid);
}

} // namespace dv::gfx
