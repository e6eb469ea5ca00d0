#include "Platform/Graphics/detail/Roads.hpp"

#include "Platform/Graphics/detail/BandedFill.hpp"
#include "Platform/Graphics/detail/DashedStroke.hpp"
#include "Platform/Graphics/detail/GuardBox.hpp"
#include "Platform/Graphics/detail/OpposedEdges.hpp"
#include "Platform/Graphics/detail/RepeatedFill.hpp"
#include "Platform/Graphics/detail/SparseFill.hpp"
#include "Platform/Graphics/detail/SparseStroke.hpp"
#include "Platform/Graphics/detail/ThinnedStroke.hpp"
#include "Platform/Graphics/detail/WideStroke.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace dv::gfx::detail {

namespace {

// Lines fewer than this go to cairo: its boxes cost it little.
constexpr std::size_t LINES_ACROSS_MIN = 256;
// Lattices of fewer rectangles go to cairo as they are.
constexpr std::size_t LATTICE_MIN_RECTS = 1 << 16;

// What the roads found on the way, for the roads after them.
struct Work {
    Work(const Draw& d, CairoTarget& t) : draw(d), target(t) {}
    const Draw& draw;
    CairoTarget& target;
    // A fill's path on cairo's grid, made once for the roads that thin it; absent where the
    // path has curves or points beyond the guard box.
    bool gridTried = false;
    std::optional<GridPath> grid;
    EdgeRunCounts runs;
    std::optional<DeviceBox> clip;
    // What a rewriting road made of the geometry.
    bool rewritten = false;
    std::vector<std::vector<DevicePoint>> loops;
    std::optional<RepeatedFill::Key> key;
    // The tiles of a stroke laid in tiles (a heavy mitred outline goes whole).
    const DeviceBox* tileBounds = nullptr;

    const GridPath* gridPath() {
        if (gridTried) return grid ? &*grid : nullptr;
        gridTried = true;
        GridPath g;
        g.reserve(draw.path.size());
        for (const PathElement& e : draw.path) {
            if (e.op == PathOp::curve) return nullptr;
            if (e.op == PathOp::close) {
                g.close();
                continue;
            }
            if (!insideGuard({e.x, e.y})) return nullptr;
            const auto point = gridPoint(e.x, e.y);
            if (!point) return nullptr;
            if (e.op == PathOp::move) g.moveTo(*point);
            else g.lineTo(*point);
        }
        grid = std::move(g);
        return &*grid;
    }
    const DeviceBox& clipExtents() {
        if (!clip) clip = target.clipExtents();
        return *clip;
    }
};

struct Road {
    const char* name;
    bool (*applies)(const Draw&);
    /// False, leaving the target as it was, where the road turns out not to fit after all.
    bool (*take)(Work&);
};

bool always(const Draw&) { return true; }

// Roads of our own are only for heavy paths, and only with the shortcuts on.
bool heavyShortcut(const Draw& d) { return d.heavy && d.shortcuts; }

// ---- fills ------------------------------------------------------------------------------------

// A heavy fill like the last one lays the coverage kept from it, its path not even thinned
// (see RepeatedFill.hpp). Only fills laid over the picture count.
bool keptCoverageApplies(const Draw& d) { return heavyShortcut(d) && d.plane == Plane::picture && d.repeated; }

bool layKeptCoverage(Work& w) {
    std::vector<double> spelled(w.draw.path.size() * 3);
    for (std::size_t k = 0; k < w.draw.path.size(); ++k) {
        spelled[3 * k] = static_cast<double>(w.draw.path[k].op);
        spelled[3 * k + 1] = w.draw.path[k].x;
        spelled[3 * k + 2] = w.draw.path[k].y;
    }
    w.key = RepeatedFill::keyOf(w.target, std::move(spelled));
    return w.draw.repeated->lay(w.target, *w.key);
}

// A large lattice of rectangles under a transform that keeps the axes: laid as the coverage of
// its columns crossed with its rows (see LinesAcross.hpp). A shadow's is drawn by cairo.
bool latticeApplies(const Draw& d) {
    return d.lattice && d.plane == Plane::picture && d.lattice->count() >= LATTICE_MIN_RECTS && !d.shadowed &&
           d.ctm.b == 0 && d.ctm.c == 0;
}

bool layLatticeCoverage(Work& w) {
    const Draw& d = w.draw;
    if (!w.target.laysOver() || !w.target.onWholePixels()) return false;
    // The lattice's columns and rows in device space.
    const auto intervals = [](std::span<const double> at, double scale, double offset, double half,
                              std::vector<std::pair<double, double>>& out) {
        for (const double p : at) {
            const double centre = scale * p + offset, reach = std::fabs(scale) * half;
            if (!std::isfinite(centre) || !std::isfinite(reach)) return false;
            out.push_back({centre - reach, centre + reach});
        }
        return true;
    };
    const RectLattice& l = *d.lattice;
    std::vector<std::pair<double, double>> across, down;
    if (!intervals(l.xs, d.ctm.a, d.ctm.tx, l.halfWidth, across) || !intervals(l.ys, d.ctm.d, d.ctm.ty, l.halfHeight, down))
        return false;
    if (d.ink.alpha == 0 || d.alpha == 0) return true;  // over the picture, it changes nothing
    w.target.layCoverage(std::move(across), std::move(down), true, d.ink);
    return true;
}

std::vector<DevicePoint> fromGrid(const std::vector<GridPoint>& walk) {
    std::vector<DevicePoint> loop;
    loop.reserve(walk.size());
    for (const GridPoint& g : walk) loop.push_back(fromGrid(g));
    return loop;
}

// A long path of straight edges, all within the guard box, goes to cairo with the opposite runs
// of each edge cancelled (see OpposedEdges.hpp). The points are rounded to cairo's grid the way
// cairo itself rounds them, so the runs are matched exactly as its rasteriser would see them.
bool cancelOpposedEdges(Work& w) {
    const GridPath* grid = w.gridPath();
    if (!grid) return false;
    const auto walks = dropOpposedEdges(grid->subpaths(), OPPOSED_EDGES_MIN_EDGES, &w.runs);
    if (!walks) return false;
    for (const auto& walk : *walks) w.loops.push_back(fromGrid(walk));
    return true;
}

// Where its edges mostly coincide: the trapezoids of its fill (see BandedFill.hpp). Only the
// rows that can be seen are worth the bands; on the picture, only the work rows, whose
// trapezoids are those of the picture there. A shadow's shape is drawn whole.
bool fillInBands(Work& w) {
    const GridPath* grid = w.gridPath();
    if (!grid) return false;
    const DeviceBox& clip = w.clipExtents();
    const bool band = w.draw.plane == Plane::picture;
    const auto trapezoids = bandedFill(grid->subpaths(), w.draw.rule == FillRule::evenOdd,
                                       band ? std::fmax(clip.y0, w.draw.work.top) : clip.y0,
                                       band ? std::fmin(clip.y1, w.draw.work.bottom) : clip.y1,
                                       OPPOSED_EDGES_MIN_EDGES, &w.runs);
    if (!trapezoids) return false;
    for (const Quad& t : *trapezoids) w.loops.emplace_back(t.begin(), t.end());
    return true;
}

// Edges that do not coincide: only the pixels the winding alone cannot decide go to cairo (see
// SparseFill.hpp). The rows its edges cross, counted on the grid with a row to spare for each,
// bound those it counts: a path too light for it is left to cairo at once.
bool sparseFillApplies(const Draw& d) { return heavyShortcut(d) && d.rule != FillRule::evenOdd; }

bool fillSparsely(Work& w) {
    const GridPath* grid = w.gridPath();
    if (!grid) return false;
    double edgeRows = 0;
    for (const auto& walk : grid->subpaths()) {
        std::int64_t rise = walk.empty() ? 0 : std::llabs(walk.front().y - walk.back().y);
        for (std::size_t k = 1; k < walk.size(); ++k) rise += std::llabs(walk[k].y - walk[k - 1].y);
        edgeRows += static_cast<double>(rise) / 256 + 2 * static_cast<double>(walk.size());
    }
    if (edgeRows < SPARSE_FILL_MIN_EDGE_ROWS) return false;
    std::vector<std::vector<DevicePoint>> subpaths;
    for (const auto& walk : grid->subpaths()) subpaths.push_back(fromGrid(walk));
    const DeviceBox& clip = w.clipExtents();
    const PixelWindow window{static_cast<int>(std::floor(clip.x0)), static_cast<int>(std::floor(clip.y0)),
                             static_cast<int>(std::ceil(clip.x1)), static_cast<int>(std::ceil(clip.y1))};
    const PixelRows rows = w.draw.plane == Plane::picture ? w.draw.work : PixelRows{};
    const auto quads = sparseFill(subpaths, false, window, SPARSE_FILL_MIN_EDGE_ROWS, 0.5, rows);
    if (!quads) return false;
    for (const Quad& q : *quads) w.loops.emplace_back(q.begin(), q.end());
    return true;
}

// A heavy path no thinning took, cairo's own path point for point, goes to cairo tile by tile,
// as lighter ones do, each tile given only the edges that can reach it.
bool gridInTilesApplies(const Draw& d) { return keptCoverageApplies(d); }

bool fillGridInTiles(Work& w) {
    if (w.rewritten || !w.grid) return false;
    const Draw& d = w.draw;
    const auto& grid = w.grid->subpaths();
    const auto extents = [&grid] {
        DeviceBox box = DeviceBox::none();
        for (const auto& sub : grid)
            for (const GridPoint& g : sub) {
                const DevicePoint p = fromGrid(g);
                box.include(p.x, p.y);
            }
        return box;
    };
    const std::optional<Tiles> tiles = w.target.tilesFor(d.bounds, d.strength(), true);
    d.repeated->fill(w.target, std::move(*w.key), [&](cairo_t* on) { w.target.fillGridInTiles(on, grid, tiles); },
                     extents);
    return true;
}

// Rectangles go to cairo as they are, whole.
bool rectsApplies(const Draw& d) { return d.lattice || !d.rects.empty(); }

bool fillRectsOnCairo(Work& w) {
    const Draw& d = w.draw;
    if (!d.lattice) {
        w.target.emitDrawn(CairoTarget::Emit::fill);
    } else {
        const RectLattice& l = *d.lattice;
        std::vector<Rect> rects;
        rects.reserve(l.count());
        for (std::size_t i = 0; i < l.xs.size(); ++i)
            for (std::size_t j = 0; j < l.ys.size(); ++j) rects.push_back(l.at(i, j));
        w.target.emitRects(rects, d.ctm);
    }
    w.target.layInTiles(nullptr, d.strength(), cairo_fill);
    return true;
}

bool fillOnCairo(Work& w) {
    const Draw& d = w.draw;
    if (w.rewritten) w.target.emitLoops(w.loops);
    else w.target.emitPath(d.path, CairoTarget::Emit::fill);
    const bool heavy = heavyShortcut(d);
    if (heavy && !w.target.promiseHeld(1, 0)) return true;
    if (keptCoverageApplies(d)) {
        d.repeated->fill(w.target, std::move(*w.key));
        return true;
    }
    // Off the shortcuts, a heavy fill goes to cairo as any other, in finer tiles.
    const bool fine = d.heavy;
    w.target.layInTiles(heavy ? nullptr : &d.bounds, d.strength(), cairo_fill, fine);
    return true;
}

// ---- strokes ----------------------------------------------------------------------------------

// Many straight lines, each across the whole window, upright or level, with flat ends: laid as
// the coverage of their columns and rows (see LinesAcross.hpp).
bool linesAcrossApplies(const Draw& d) {
    const AffineTransform& m = d.ctm;
    return d.plane == Plane::picture && d.rects.empty() && d.path.size() >= 2 * LINES_ACROSS_MIN &&
           d.path.size() % 2 == 0 && !d.dashed() && d.pen.cap == LineCap::butt && !d.shadowed && m.b == 0 && m.c == 0;
}

bool layLinesAcross(Work& w) {
    const Draw& d = w.draw;
    if (!w.target.laysOver()) return false;
    const PixelWindow clip = w.target.clipWindow();
    const int top = std::max(clip.y0, d.work.top), bottom = std::min(clip.y1, d.work.bottom);
    // The pen's reach across an upright line and across a level one.
    const double acrossUpright = d.pen.width * std::fabs(d.ctm.a) / 2, acrossLevel = d.pen.width * std::fabs(d.ctm.d) / 2;
    if (!(acrossUpright > 0) || !(acrossLevel > 0) || !std::isfinite(acrossUpright) || !std::isfinite(acrossLevel))
        return false;
    std::vector<std::pair<double, double>> upright, level;
    for (std::size_t i = 0; i < d.path.size(); i += 2) {
        const PathElement& a = d.path[i];
        const PathElement& b = d.path[i + 1];
        if (a.op != PathOp::move || b.op != PathOp::line) return false;
        // Each line crosses every row (or column) laid.
        if (a.x == b.x && a.y != b.y && std::fmin(a.y, b.y) <= top && std::fmax(a.y, b.y) >= bottom)
            upright.push_back({a.x - acrossUpright, a.x + acrossUpright});
        else if (a.y == b.y && a.x != b.x && std::fmin(a.x, b.x) <= clip.x0 && std::fmax(a.x, b.x) >= clip.x1)
            level.push_back({a.y - acrossLevel, a.y + acrossLevel});
        else
            return false;
    }
    if (!w.target.onWholePixels()) return false;
    w.target.layCoverage(std::move(upright), std::move(level), false, d.ink);
    return true;
}

// A heavy solid stroke goes to cairo without the segments that lie inside the rest of it (see
// SparseStroke.hpp). Rails go first: where the pen is a few grid steps wide, passes that repeat
// on the grid still cross the picture by the thousand, a cost that grows with the square of the
// picture's side.
bool solidHeavy(const Draw& d) { return heavyShortcut(d) && !d.dashed(); }

bool strokeSparsely(Work& w) {
    const auto pieces = sparseStroke(w.target.flatPath(), w.draw.pen, w.draw.ctm);
    if (!pieces) return false;
    w.target.emitPolylines(*pieces);
    return true;
}

// Else the runs repeated on cairo's grid are left out (see ThinnedStroke.hpp).
bool strokeThinned(Work& w) {
    const auto pieces = thinnedStroke(w.draw.path, w.draw.pen.cap, w.draw.pen.join);
    if (!pieces) return false;
    w.target.emitPolylines(*pieces);
    return true;
}

// A dashed stroke that would keep cairo's dasher walking too long (see DashedStroke.hpp) is
// dashed here, within the clip and the stroke's reach of it, and so is one whose pen reaches
// further than cairo's grid: cairo's dasher trips over such pens (it can crash under a clip),
// while its plain stroker copes with them. A dash that covers a whole subpath is not the solid
// stroke: cairo's dasher and its plain stroker are different strokers, whose pens, joins and
// flattened curves give other levels along the edges.
bool dashedApplies(const Draw& d) { return d.dashed(); }

bool dashOurselves(Work& w) {
    const Draw& d = w.draw;
    const std::vector<Polyline> path = w.target.flatPath();
    if (d.reach <= GUARD_LIMIT && !(dashSteps(path, d.ctm, *d.dash) > DASH_STEP_LIMIT)) return false;
    const DeviceBox& clip = w.clipExtents();
    const DashedPieces pieces = dashWithin(path, d.ctm, *d.dash, clip.x0 - d.reach, clip.y0 - d.reach, clip.x1 + d.reach,
                                           clip.y1 + d.reach, static_cast<std::size_t>(DASH_STEP_LIMIT));
    w.target.setSolid();
    const double coverage = dashCoverage(*d.dash, d.pen.width, d.pen.cap);
    for (const auto& [lines, alpha] : {std::pair{&pieces.dashes, d.alpha}, std::pair{&pieces.averaged, d.alpha * coverage}}) {
        w.target.setDeviceSpace();
        w.target.emitPolylines(*lines);
        w.target.setUserSpace();
        w.target.setSource(d.ink, alpha);
        w.target.layInTiles(w.tileBounds, d.ink.alpha * alpha, cairo_stroke);
    }
    return true;
}

// A round pen that covers the whole path is replaced by the outline of its stroke, to fill (see
// WideStroke.hpp). A dashed stroke is not the solid one, whatever the pen.
bool wideApplies(const Draw& d) {
    return !d.dashed() && d.pen.join == LineJoin::round && d.pen.width / 2 * d.ctm.stretch() >= WIDE_STROKE_MIN_RADIUS;
}

bool fillWideOutline(Work& w) {
    const Draw& d = w.draw;
    const DeviceBox extents = w.target.pathExtents();
    if (!(std::hypot(extents.x1 - extents.x0, extents.y1 - extents.y0) <= d.pen.width / 2 * d.ctm.stretch())) return false;
    auto outline = wideStrokeOutline(w.target.flatPath(), d.pen, d.ctm, w.target.pictureTolerance());
    if (!outline) return false;
    std::vector<std::vector<DevicePoint>> loop;
    loop.push_back(std::move(*outline));
    w.target.emitLoops(loop);
    w.target.setFillRule(FillRule::winding);
    w.target.setSource(d.ink, d.alpha);
    w.target.layInTiles(w.tileBounds, d.strength(), cairo_fill);
    return true;
}

bool strokeOnCairo(Work& w) {
    w.target.setUserSpace();
    w.target.setSource(w.draw.ink, w.draw.alpha);
    w.target.layInTiles(w.tileBounds, w.draw.strength(), cairo_stroke);
    return true;
}

// ---- the tables -------------------------------------------------------------------------------

struct Roads {
    std::span<const Road> asGiven, rewrites, lays;
};

constexpr Road FILL_AS_GIVEN[] = {
    {"kept coverage", keptCoverageApplies, layKeptCoverage},
    {"lattice coverage", latticeApplies, layLatticeCoverage},
};
constexpr Road FILL_REWRITES[] = {
    {"opposed edges", heavyShortcut, cancelOpposedEdges},
    {"banded fill", heavyShortcut, fillInBands},
    {"sparse fill", sparseFillApplies, fillSparsely},
};
constexpr Road FILL_LAYS[] = {
    {"grid in tiles", gridInTilesApplies, fillGridInTiles},
    {"cairo rectangles", rectsApplies, fillRectsOnCairo},
    {"cairo fill", always, fillOnCairo},
};

constexpr Road STROKE_AS_GIVEN[] = {{"lines across", linesAcrossApplies, layLinesAcross}};
constexpr Road STROKE_REWRITES[] = {
    {"sparse stroke", solidHeavy, strokeSparsely},
    {"thinned stroke", solidHeavy, strokeThinned},
};
constexpr Road STROKE_LAYS[] = {
    {"dashed stroke", dashedApplies, dashOurselves},
    {"wide stroke", wideApplies, fillWideOutline},
    {"cairo stroke", always, strokeOnCairo},
};

bool take(std::span<const Road> roads, Work& w) {
    for (const Road& road : roads)
        if (road.applies(w.draw) && road.take(w)) return true;
    return false;
}

} // namespace

void drawByRoads(const Draw& draw, CairoTarget& target) {
    // One promise of memory for what this draw hands cairo, as long as it draws (a tile of a
    // heavy fill promises its own).
    if (target.lost() || !target.promise(draw.edges)) return;
    Work w(draw, target);
    const bool fill = draw.kind == Draw::Kind::fill;
    const Roads roads = fill ? Roads{FILL_AS_GIVEN, FILL_REWRITES, FILL_LAYS}
                             : Roads{STROKE_AS_GIVEN, STROKE_REWRITES, STROKE_LAYS};
    if (fill) {
        target.setDeviceSpace();
        target.setFillRule(draw.rule);
        target.setSource(draw.ink, draw.alpha);
    }
    if (take(roads.asGiven, w)) return;
    if (!fill) {
        // The roads of a stroke read the path as cairo holds it, its curves flattened.
        target.setDeviceSpace();
        target.emitDrawn(CairoTarget::Emit::stroke);
    }
    w.rewritten = take(roads.rewrites, w);
    if (!fill) {
        if (draw.heavy && !target.promiseHeld(draw.promisePerEdge, draw.promiseExtra)) return;
        // The pieces of a heavy outline with mitred corners changed a few pixels by a level when
        // laid in tiles; they go whole.
        w.tileBounds = !draw.heavy || draw.pen.join != LineJoin::miter ? &draw.bounds : nullptr;
        target.setStroke();
    }
    take(roads.lays, w);
}

} // namespace dv::gfx::detail
