#pragma once
// The one place geometry reaches cairo. A draw's target wraps the cairo context of the plane it
// lands on and takes what the roads made of the draw: a path cut at the guard box, polygons,
// polylines or a path on cairo's grid, and lays it by filling, stroking or masking, tile by
// tile where the draw allows, each cairo call promised the memory of what it is handed.
#include "Platform/Graphics/detail/Draw.hpp"
#include "Platform/Memory/MemoryHeadroom.hpp"

#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <cairo.h>

namespace dv::gfx::detail {

/// How many edges cairo is handed at most, promised as memory of the picture (see
/// MemoryPromise); false, the picture lost in `health`, when the memory cannot be had.
bool promiseEdges(double edges, std::optional<MemoryPromise>& promise, Health& health);

/// cairo's tolerance is in the surface's own pixels: on a surface at a device scale (a wide
/// shadow's shape drawn onto cells) curves are flattened, and pens and outlines drawn, as
/// finely in the picture's pixels as on any picture.
void matchTolerance(cairo_t* cr);

/// The colour, its alpha times `alpha`, as the source of `cr`.
void setSource(cairo_t* cr, const Color& c, double alpha);

/// cairo's names for a pen's cap and join.
inline cairo_line_cap_t cairoCap(LineCap cap) {
    return cap == LineCap::round ? CAIRO_LINE_CAP_ROUND : cap == LineCap::square ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_BUTT;
}
inline cairo_line_join_t cairoJoin(LineJoin join) {
    return join == LineJoin::round ? CAIRO_LINE_JOIN_ROUND : join == LineJoin::bevel ? CAIRO_LINE_JOIN_BEVEL : CAIRO_LINE_JOIN_MITER;
}

/// Whether a clip, as cairo lists it, is rectangles on whole pixels.
bool onWholePixels(const cairo_rectangle_list_t* clip);
/// Whether the clip of `cr` is.
bool clipOnWholePixels(cairo_t* cr);

/// The points of one subpath handed to cairo: a move to the first, lines to the rest, closed
/// when asked. `at(k)` gives point k in device space.
template <typename At>
void addSubpath(cairo_t* cr, std::size_t count, At&& at, bool close) {
    if (count == 0) return;
    for (std::size_t k = 0; k < count; ++k) {
        const DevicePoint p = at(k);
        if (k == 0) cairo_move_to(cr, p.x, p.y);
        else cairo_line_to(cr, p.x, p.y);
    }
    if (close) cairo_close_path(cr);
}

/// The rows of tiles a shape is laid in (see CairoTarget::layInTiles): rows [first, last] in
/// tiles of `rows`, of which those meeting [laidTop, laidBottom) are laid.
struct Tiles {
    long long rows;
    int first, last, laidTop, laidBottom;
};

class CairoTarget {
public:
    /// `width` and `height` are the picture's, in device pixels.
    CairoTarget(cairo_t* cr, const Draw& draw, int width, int height, Health& health)
        : cr_(cr), draw_(draw), width_(width), height_(height), health_(health) {}
    CairoTarget(const CairoTarget&) = delete;
    CairoTarget& operator=(const CairoTarget&) = delete;


    // ---- geometry in (each replaces the path cairo holds, in device space) ----------------
    enum class Emit { fill, stroke };
    /// The draw's path, or its rectangles; what lies beyond the guard box is cut at it, as a
    /// polygon for a fill and as segments for a stroke.
    void emitDrawn(Emit mode);
    void emitPath(std::span<const PathElement> path, Emit mode);
    void emitRects(std::span<const Rect> rects, const AffineTransform& ctm);
    /// Closed polygons.
    void emitLoops(const std::vector<std::vector<DevicePoint>>& loops);
    void emitPolylines(const std::vector<Polyline>& lines);
    /// Subpaths on cairo's grid, left open: the fill closes each without the merging of a last
    /// point that cairo's close does, which those of a grid path have had already.

    // ---- what cairo makes of it --------------------------------------------------------
    /// The path cairo holds, its curves flattened as its stroker flattens them.
    std::vector<Polyline> flatPath() const;
    DeviceBox pathExtents() const;
    /// The clip's extents in device space.
    DeviceBox clipExtents() const;
    /// The clip's whole pixels within the picture.
    PixelWindow clipWindow() const;
    /// Whether the clip is rectangles on whole pixels.
    bool onWholePixels() const;
    bool laysOver() const;  // the operator is OVER
    /// cairo's tolerance in the picture's pixels.
    double pictureTolerance() const;

    // ---- memory ----------------------------------------------------------------------
    /// Whether the picture is lost already: nothing more is drawn.
    bool lost() const { return health_.lost; }
    /// Promises `edges` edges for as long as the target lives; false, the picture lost, when
    /// they cannot be had.
    bool promise(double edges) { return promiseEdges(edges, promise_, health_); }
    /// Promises `perEdge` times the edges of the path cairo holds, as it flattens it, and
    /// `extra` more, for as long as the target lives; false, the picture lost, when it cannot
    /// be had (the path is then dropped).
    bool promiseHeld(double perEdge, double extra);

    // ---- laying ----------------------------------------------------------------------
    void setDeviceSpace() const;
    void setUserSpace() const;
    void setSource(const Color& c, double alpha) const;
    void setFillRule(FillRule rule) const;
    /// Line width, caps, joins, mitre limit and dashes of the draw.
    void setStroke() const;
    /// No dashes: the dashes laid as strokes of their own.
    void setSolid() const;
    /// Fills or strokes (`lay`) the path cairo holds with its source set; on the picture, for
    /// a shape within `bounds` in ink of `strength`, tile by tile, the tiles meeting the work
    /// rows alone. Without `bounds` the path goes whole. `fine`: a path of many edges, laid in
    /// finer tiles.
    void layInTiles(const DeviceBox* bounds, double strength, void (*lay)(cairo_t*), bool fine = false);
    std::optional<Tiles> tilesFor(const DeviceBox& bounds, double strength, bool fine) const;
    /// Fills `grid` (cairo's own path in device space) on `on`, which is this target's context
    /// or one whose user space is the same, tile by tile as `tiles` says or whole, each tile
    /// handed only the edges that can reach it (see RowsPath.hpp). The picture is lost, and the
    /// rest left out, where the memory for a pass cannot be had.
    void fillGridInTiles(cairo_t* on, const std::vector<std::vector<GridPoint>>& grid,
                         const std::optional<Tiles>& tiles);
    /// Lays `ink` over the clip within the work rows through a mask whose columns the
    /// intervals `across` cover and whose rows those `down` cover, by their union or, with
    /// `both`, by their crossings.
    void layCoverage(std::vector<std::pair<double, double>> across, std::vector<std::pair<double, double>> down,
                     bool both, const Color& ink) const;

    /// For the coverage kept of a repeated fill (see RepeatedFill.hpp), which makes its mask
    /// on a context of its own and lays it here.
    cairo_t* context() const { return cr_; }

private:
    void forEachLaidTile(cairo_t* cr, const Tiles& tiles, const std::function<bool(long long, long long)>& lay) const;

    cairo_t* cr_;
    const Draw& draw_;
    int width_, height_;
    Health& health_;
    std::optional<MemoryPromise> promise_;
};

} // namespace dv::gfx::detail
