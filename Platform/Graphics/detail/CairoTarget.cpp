#include "Platform/Graphics/detail/CairoTarget.hpp"

#include "Platform/Graphics/detail/GuardBox.hpp"
#include "Platform/Graphics/detail/LinesAcross.hpp"
#include "Platform/Graphics/detail/RowsPath.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dv::gfx::detail {

namespace {

// Rows of a mask of coverage laid at a time.
constexpr int COVERAGE_ROWS = 64;

double deviceScale(cairo_t* cr) {
    double scaleX = 1, scaleY = 1;
    cairo_surface_get_device_scale(cairo_get_target(cr), &scaleX, &scaleY);
    return std::fmin(scaleX, scaleY);
}

void emitGrid(cairo_t* cr, const std::vector<std::vector<GridPoint>>& subpaths) {
    for (const auto& path : subpaths)
        if (path.size() >= 2) addSubpath(cr, path.size(), [&](std::size_t k) { return fromGrid(path[k]); }, false);
}

} // namespace

void matchTolerance(cairo_t* cr) {
    const double scale = deviceScale(cr);
    if (scale > 0 && scale < 1) cairo_set_tolerance(cr, cairo_get_tolerance(cr) * scale);
}

void setSource(cairo_t* cr, const Color& c, double alpha) {
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha * alpha);
}

bool promiseEdges(double edges, std::optional<MemoryPromise>& promise, Health& health) {
    if (!checksMemory()) return true;
    if (edges > CAIRO_UNCHECKED_EDGES)
        promise.emplace(edges < 1e15 ? static_cast<std::size_t>(edges) * CAIRO_BYTES_PER_EDGE : SIZE_MAX);
    if (!promise || promise->kept()) return true;
    health.lose(true);
    return false;
}

bool onWholePixels(const cairo_rectangle_list_t* clip) {
    bool whole = clip->status == CAIRO_STATUS_SUCCESS;
    for (int i = 0; whole && i < clip->num_rectangles; ++i) {
        const cairo_rectangle_t& r = clip->rectangles[i];
        whole = r.x == std::floor(r.x) && r.y == std::floor(r.y) && r.width == std::floor(r.width) &&
                r.height == std::floor(r.height);
    }
    return whole;
}

// ---- geometry in ------------------------------------------------------------------------------

void CairoTarget::emitDrawn(Emit mode) {
    if (!draw_.rects.empty()) return emitRects(draw_.rects, draw_.ctm);
    emitPath(draw_.path, mode);
}

void CairoTarget::emitPath(std::span<const PathElement> path, Emit mode) {
    cairo_t* cr = cr_;
    cairo_new_path(cr);
    std::size_t i = 0;
    std::vector<DevicePoint> poly;
    while (i < path.size()) {
        // One subpath: a move and everything up to the next move.
        std::size_t end = i + 1;
        while (end < path.size() && path[end].op != PathOp::move) ++end;
        bool inside = true;
        for (std::size_t j = i; j < end && inside; ++j) {
            const auto& e = path[j];
            if (e.op != PathOp::close) inside = insideGuard({e.x, e.y});
        }
        if (inside) {
            for (std::size_t j = i; j < end; ++j) {
                const auto& e = path[j];
                switch (e.op) {
                case PathOp::move: cairo_move_to(cr, e.x, e.y); break;
                case PathOp::line: cairo_line_to(cr, e.x, e.y); break;
                case PathOp::curve:
                    cairo_curve_to(cr, e.x, e.y, path[j + 1].x, path[j + 1].y, path[j + 2].x, path[j + 2].y);
                    j += 2;
                    break;
                case PathOp::close: cairo_close_path(cr); break;
                }
            }
        } else {
            poly.clear();
            bool closed = false;
            for (std::size_t j = i; j < end; ++j) {
                const auto& e = path[j];
                switch (e.op) {
                case PathOp::move:
                case PathOp::line: poly.push_back({e.x, e.y}); break;
                case PathOp::curve:
                    flattenCubic(poly.back(), {e.x, e.y}, {path[j + 1].x, path[j + 1].y}, {path[j + 2].x, path[j + 2].y},
                                 poly);
                    j += 2;
                    break;
                case PathOp::close: closed = true; break;
                }
            }
            if (mode == Emit::fill) {
                const auto clipped = clipPolygonToGuard(poly);
                addSubpath(cr, clipped.size(), [&](std::size_t k) { return clipped[k]; }, true);
            } else {
                if (closed && poly.size() > 1) poly.push_back(poly.front());
                bool open = false;
                DevicePoint last{0, 0};
                for (std::size_t k = 1; k < poly.size(); ++k) {
                    DevicePoint a = poly[k - 1], b = poly[k];
                    if (!clipSegmentToGuard(a, b)) {
                        open = false;
                        continue;
                    }
                    if (!open || a.x != last.x || a.y != last.y) cairo_move_to(cr, a.x, a.y);
                    cairo_line_to(cr, b.x, b.y);
                    last = b;
                    open = b.x == poly[k].x && b.y == poly[k].y;
                }
            }
        }
        i = end;
    }
}

void CairoTarget::emitRects(std::span<const Rect> rects, const AffineTransform& m) {
    // Built as a temporary path so that the guard box applies to rectangles too.
    cairo_new_path(cr_);
    std::vector<DevicePoint> poly;
    for (const Rect& r : rects) {
        poly = {m.apply(r.x, r.y), m.apply(r.x + r.width, r.y), m.apply(r.x + r.width, r.y + r.height),
                m.apply(r.x, r.y + r.height)};
        bool finite = true, inside = true;
        for (const DevicePoint& q : poly) {
            finite = finite && std::isfinite(q.x) && std::isfinite(q.y);
            inside = inside && insideGuard(q);
        }
        if (!finite) continue;
        const auto clipped = inside ? poly : clipPolygonToGuard(poly);
        addSubpath(cr_, clipped.size(), [&](std::size_t k) { return clipped[k]; }, true);
    }
}

void CairoTarget::emitLoops(const std::vector<std::vector<DevicePoint>>& loops) {
    cairo_new_path(cr_);
    for (const auto& loop : loops) addSubpath(cr_, loop.size(), [&](std::size_t k) { return loop[k]; }, true);
}

void CairoTarget::emitPolylines(const std::vector<Polyline>& lines) {
    cairo_new_path(cr_);
    for (const Polyline& line : lines)
        addSubpath(cr_, line.points.size(), [&](std::size_t k) { return line.points[k]; }, line.closed);
}


// ---- what cairo makes of it -------------------------------------------------------------------

std::vector<Polyline> CairoTarget::flatPath() const {
    std::vector<Polyline> lines;
    cairo_path_t* path = cairo_copy_path_flat(cr_);
    if (path->status == CAIRO_STATUS_SUCCESS) {
        for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
            const cairo_path_data_t* d = &path->data[i];
            const auto add = [&](int k) {
                if (lines.empty()) lines.emplace_back();
                if (lines.back().closed) lines.push_back({{lines.back().points.front()}, false});
                lines.back().points.push_back({d[k].point.x, d[k].point.y});
            };
            switch (d->header.type) {
            case CAIRO_PATH_MOVE_TO:
                lines.emplace_back();
                add(1);
                break;
            case CAIRO_PATH_LINE_TO: add(1); break;
            case CAIRO_PATH_CURVE_TO: break;  // never in a flattened path
            case CAIRO_PATH_CLOSE_PATH:
                if (!lines.empty() && !lines.back().points.empty()) lines.back().closed = true;
                break;
            }
        }
    }
    cairo_path_destroy(path);
    return lines;
}

DeviceBox CairoTarget::pathExtents() const {
    DeviceBox b;
    cairo_path_extents(cr_, &b.x0, &b.y0, &b.x1, &b.y1);
    return b;
}

DeviceBox CairoTarget::clipExtents() const {
    DeviceBox b;
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    cairo_clip_extents(cr_, &b.x0, &b.y0, &b.x1, &b.y1);
    cairo_restore(cr_);
    return b;
}

PixelWindow CairoTarget::clipWindow() const {
    const DeviceBox c = clipExtents();
    return {static_cast<int>(std::floor(std::fmax(c.x0, 0))), static_cast<int>(std::floor(std::fmax(c.y0, 0))),
            static_cast<int>(std::ceil(std::fmin(c.x1, width_))), static_cast<int>(std::ceil(std::fmin(c.y1, height_)))};
}

bool clipOnWholePixels(cairo_t* cr) {
    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    cairo_identity_matrix(cr);
    cairo_rectangle_list_t* rectangles = cairo_copy_clip_rectangle_list(cr);
    const bool whole = onWholePixels(rectangles);
    cairo_rectangle_list_destroy(rectangles);
    cairo_set_matrix(cr, &matrix);
    return whole;
}

bool CairoTarget::onWholePixels() const { return clipOnWholePixels(cr_); }

bool CairoTarget::laysOver() const { return cairo_get_operator(cr_) == CAIRO_OPERATOR_OVER; }

double CairoTarget::pictureTolerance() const {
    const double scale = deviceScale(cr_);
    return scale > 0 && scale < 1 ? cairo_get_tolerance(cr_) / scale : cairo_get_tolerance(cr_);
}

// ---- memory -----------------------------------------------------------------------------------

// A heavy path reaches cairo thinned, often to a small part of its edges: its promise is made
// for the path cairo holds, as cairo flattens it.
bool CairoTarget::promiseHeld(double perEdge, double extra) {
    if (!checksMemory()) return true;
    cairo_path_t* flat = cairo_copy_path_flat(cr_);
    const bool copied = flat->status == CAIRO_STATUS_SUCCESS;
    const double edges = copied ? flat->num_data / 2.0 * perEdge + extra : 0;  // two entries a point
    cairo_path_destroy(flat);
    if (copied && promiseEdges(edges, promise_, health_)) return true;
    if (!copied) health_.lose(true);
    cairo_new_path(cr_);
    return false;
}

// ---- laying -----------------------------------------------------------------------------------

void CairoTarget::setDeviceSpace() const { cairo_identity_matrix(cr_); }

void CairoTarget::setUserSpace() const {
    const AffineTransform& t = draw_.ctm;
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_set_matrix(cr_, &m);
}

void CairoTarget::setSource(const Color& c, double alpha) const { detail::setSource(cr_, c, alpha); }

void CairoTarget::setFillRule(FillRule rule) const {
    cairo_set_fill_rule(cr_, rule == FillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
}

void CairoTarget::setStroke() const {
    const Pen& pen = draw_.pen;
    cairo_set_line_width(cr_, pen.width);
    cairo_set_line_cap(cr_, cairoCap(pen.cap));
    cairo_set_line_join(cr_, cairoJoin(pen.join));
    cairo_set_miter_limit(cr_, pen.miterLimit);
    if (!draw_.dashed()) cairo_set_dash(cr_, nullptr, 0, 0);
    else cairo_set_dash(cr_, draw_.dash->lengths.data(), static_cast<int>(draw_.dash->lengths.size()), draw_.dash->phase);
}

void CairoTarget::setSolid() const { cairo_set_dash(cr_, nullptr, 0, 0); }

// A band draws the whole picture, and a shape across it made cairo stroke and fill every row of
// it in every band. It is laid instead tile by tile, each pass clipped to one tile's rows.
// cairo's pixels within a clip depend on where the clip's rows start (edges that coincide at the
// start of a row; the flattened curves of rounded corners and rotated ellipses, whose rows took
// up to 9 levels more or less clipped to a band's rows than drawn whole): the tiles are the same
// ones whatever the window, and a picture drawn at once lays them too, so every pass hands cairo
// the same path under the same clip over the same pixels, whatever the bands; a band lays only
// the tiles meeting its own rows, not those met only by the rows it draws beyond them. The tiles
// are rows of the picture from row 0, the fewest in a power of two times TILE_ROWS that keeps a
// shape within MAX_TILES of them, so that a shape costs a bounded number of passes; a shape
// within one tile goes whole. Only ink laid at full strength on whole pixels is laid in tiles:
// translucent ink reaches cairo's span compositor by another road when clipped, and cairo's
// dasher, leaving out dashes that keep clear of the clip, misjudges how far a square cap
// reaches; either changed pixels by a level against the shape drawn whole.
std::optional<Tiles> CairoTarget::tilesFor(const DeviceBox& bounds, double strength, bool fine) const {
    // A path of many edges costs cairo its edges more than its passes: it is laid in finer
    // tiles, so that a band lays little beyond its own rows.
    const int TILE_ROWS = fine ? 16 : 128, MAX_TILES = fine ? 64 : 8;
    if (draw_.plane != Plane::picture || draw_.clippedToPath || strength != 1 || !laysOver()) return std::nullopt;
    if (draw_.dashed() && draw_.pen.cap == LineCap::square) return std::nullopt;
    // The rows the shape can reach, with a pixel of antialiasing and one more to spare.
    const double top = std::fmax(bounds.y0 - 2, 0), bottom = std::fmin(bounds.y1 + 2, height_);
    if (!(top < bottom)) return std::nullopt;
    const int first = static_cast<int>(top), last = static_cast<int>(std::ceil(bottom)) - 1;
    long long tile = TILE_ROWS;
    while (last / tile - first / tile + 1 > MAX_TILES) tile *= 2;
    if (first / tile == last / tile) return std::nullopt;
    if (!onWholePixels()) return std::nullopt;
    // A tile's clip keeps it from every other row: one meeting no kept row changes nothing kept.
    const PixelRows& work = draw_.work;
    const PixelRows& kept = draw_.kept;
    const bool keep = draw_.shortcuts;
    return Tiles{tile, first, last, keep ? std::max(work.top, kept.top) : work.top,
                 keep ? std::min(work.bottom, kept.bottom) : work.bottom};
}

void CairoTarget::layInTiles(const DeviceBox* bounds, double strength, void (*lay)(cairo_t*), bool fine) {
    cairo_t* cr = cr_;
    const std::optional<Tiles> tiles = bounds ? tilesFor(*bounds, strength, fine) : std::nullopt;
    if (!tiles) return lay(cr);
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    cairo_identity_matrix(cr);
    // cairo_clip takes the path: it is set aside and put back for each tile. A path that
    // cannot be copied (out of memory) goes whole.
    cairo_path_t* path = cairo_copy_path(cr);
    if (path->status != CAIRO_STATUS_SUCCESS) {
        cairo_path_destroy(path);
        cairo_set_matrix(cr, &m);
        return lay(cr);
    }
    forEachLaidTile(cr, *tiles, [&](long long, long long) {
        cairo_append_path(cr, path);
        cairo_set_matrix(cr, &m);
        lay(cr);
        return true;
    });
    cairo_path_destroy(path);
    cairo_new_path(cr);
    cairo_set_matrix(cr, &m);
}

void CairoTarget::forEachLaidTile(cairo_t* cr, const Tiles& tiles,
                                  const std::function<bool(long long top, long long bottom)>& lay) const {
    for (long long t = tiles.first / tiles.rows; t <= tiles.last / tiles.rows; ++t) {
        const long long top = t * tiles.rows, bottom = std::min<long long>(top + tiles.rows, height_);
        if (bottom <= tiles.laidTop || top >= tiles.laidBottom) continue;
        cairo_save(cr);
        cairo_new_path(cr);
        cairo_rectangle(cr, 0, static_cast<double>(top), width_, static_cast<double>(bottom - top));
        cairo_clip(cr);
        const bool more = lay(top, bottom);
        cairo_restore(cr);
        if (!more) return;
    }
}

void CairoTarget::fillGridInTiles(cairo_t* on, const std::vector<std::vector<GridPoint>>& grid,
                                  const std::optional<Tiles>& tiles) {
    // Each pass promises the memory of the edges it hands cairo, and no more: a tile's are a
    // small part of the path's.
    const auto fill = [&](const std::vector<std::vector<GridPoint>>& path) {
        std::size_t points = 0;
        for (const auto& sub : path) points += sub.size();
        std::optional<MemoryPromise> promise;
        if (!promiseEdges(static_cast<double>(points), promise, health_)) return false;
        emitGrid(on, path);
        cairo_fill(on);
        return true;
    };
    cairo_save(on);
    cairo_identity_matrix(on);
    cairo_new_path(on);
    if (!tiles) {
        fill(grid);
    } else {
        // The path cut to the rows of the tiles laid is cut again for each: it gives cairo the
        // same polygon within any of them.
        const long long firstLaid = std::max<long long>(tiles->first / tiles->rows, tiles->laidTop / tiles->rows);
        const long long lastLaid = std::min<long long>(tiles->last / tiles->rows, (tiles->laidBottom - 1) / tiles->rows);
        const auto laid = keptWithinRows(grid, firstLaid * tiles->rows * 256,
                                         std::min<long long>((lastLaid + 1) * tiles->rows, height_) * 256);
        const auto& within = laid ? *laid : grid;
        // A pass that cannot be had loses the picture: the rest is left out.
        forEachLaidTile(on, *tiles, [&](long long top, long long bottom) {
            const auto cut = keptWithinRows(within, top * 256, bottom * 256);
            return fill(cut ? *cut : within);
        });
    }
    cairo_restore(on);
    cairo_new_path(on);
}

void CairoTarget::layCoverage(std::vector<std::pair<double, double>> across, std::vector<std::pair<double, double>> down,
                              bool both, const Color& ink) const {
    cairo_t* cr = cr_;
    const PixelWindow clip = clipWindow();
    const int top = std::max(clip.y0, draw_.work.top), bottom = std::min(clip.y1, draw_.work.bottom);
    if (clip.isEmpty() || top >= bottom) return;
    const int width = clip.width();
    const std::vector<float> columns = intervalCoverage(std::move(across), clip.x0, width);
    const std::vector<float> rows = intervalCoverage(std::move(down), top, bottom - top);
    const auto level = [both](float v, float h) { return both ? bothLevel(v, h) : eitherLevel(v, h); };
    std::vector<unsigned char> columnsOnly(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) columnsOnly[static_cast<std::size_t>(x)] = level(columns[static_cast<std::size_t>(x)], 0);
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, width, std::min(COVERAGE_ROWS, bottom - top));
    if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(mask);
        return;
    }
    unsigned char* levels = cairo_image_surface_get_data(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    setSource(ink, draw_.alpha);
    for (int from = top; from < bottom; from += COVERAGE_ROWS) {
        const int count = std::min(COVERAGE_ROWS, bottom - from);
        cairo_surface_flush(mask);
        for (int y = 0; y < count; ++y) {
            unsigned char* row = levels + static_cast<std::ptrdiff_t>(y) * stride;
            const float h = rows[static_cast<std::size_t>(from - top + y)];
            if (h == 0) {
                if (both) std::memset(row, 0, columnsOnly.size());
                else std::memcpy(row, columnsOnly.data(), columnsOnly.size());
            } else if (h >= 1 && !both) {
                std::memset(row, 255, columnsOnly.size());
            } else {
                for (int x = 0; x < width; ++x) row[x] = level(columns[static_cast<std::size_t>(x)], h);
            }
        }
        cairo_surface_mark_dirty(mask);
        cairo_save(cr);
        cairo_rectangle(cr, clip.x0, from, width, count);
        cairo_clip(cr);
        cairo_mask_surface(cr, mask, clip.x0, from);
        cairo_restore(cr);
    }
    cairo_restore(cr);
    cairo_surface_destroy(mask);
}

} // namespace dv::gfx::detail
