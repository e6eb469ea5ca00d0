#pragma once
// One fill or stroke as the context hands it to the roads (see Roads.hpp): everything that
// decides how it is drawn, in one value, built once for each plane it lands on.
#include "Platform/Graphics/DrawingTypes.hpp"

#include <cstdint>
#include <span>

namespace dv::gfx::detail {

class RepeatedFill;

enum class PathOp : std::uint8_t { move, line, curve, close };

/// One point of a path in device space. A curve takes three in a row, its two control points
/// and its end, all marked as curve; a close carries no point. Long paths are almost all lines,
/// so a point each keeps them at a third of the memory a slot for a whole curve would take.
struct PathElement {
    PathOp op;
    double x, y;
};

/// Where a draw lands: on the picture itself, or on the plane a shadow's shape is drawn on
/// (whole, at the picture's scale or on coarser cells, and blurred after).
enum class Plane { picture, shadow };

/// What was lost of a picture: everything drawn after a loss is left out.
struct Health {
    bool lost = false, lostForMemory = false;
    void lose(bool forMemory) {
        lost = true;
        lostForMemory = lostForMemory || forMemory;
    }
};

/// Rectangles of one size centred on every crossing of the columns `xs` and the rows `ys`, in
/// user space (a grid's dots, as squares).
struct RectLattice {
    std::span<const double> xs, ys;
    double halfWidth = 0, halfHeight = 0;

    std::size_t count() const { return xs.size() * ys.size(); }
    /// The rectangle at column i and row j.
    Rect at(std::size_t i, std::size_t j) const {
        return {xs[i] - halfWidth, ys[j] - halfHeight, 2 * halfWidth, 2 * halfHeight};
    }
};

struct Draw {
    enum class Kind { fill, stroke };
    Kind kind = Kind::fill;
    Plane plane = Plane::picture;
    /// The geometry: the path in device space; or rectangles in user space under `ctm`,
    /// as a list or as a lattice (a lattice is only filled).
    std::span<const PathElement> path;
    std::span<const Rect> rects;
    const RectLattice* lattice = nullptr;
    /// Where its ink can reach, in device space.
    DeviceBox bounds;
    FillRule rule = FillRule::winding;
    /// The pen as cairo is handed it: its width cut to what cairo can draw.
    Pen pen;
    const DashPattern* dash = nullptr;
    AffineTransform ctm;
    Color ink;
    double alpha = 1;  // the context's, over the ink's own
    /// How far from the path a stroke's ink can reach, in device units.
    double reach = 0;
    /// The edges cairo makes of a light draw, its pen's and dashes' included, promised as memory
    /// before it is handed over (see MemoryPromise); a heavy draw's are read back from cairo.
    double edges = 0;
    /// A heavy stroke's promise of memory: for each edge of the path cairo is handed, and for
    /// its dashes (see MemoryPromise).
    double promisePerEdge = 1, promiseExtra = 0;
    /// The rows that must come out right, and of those the rows whose pixels are kept.
    PixelRows work, kept;
    bool clippedToPath = false;  // a clip that is not a box of the device's axes is set
    bool shortcuts = true;       // roads of our own may be taken (see Shortcuts.hpp)
    /// A path of many edges: roads of its own are tried, and its promise of memory is counted
    /// from what reaches cairo.
    bool heavy = false;
    bool shadowed = false;       // the picture's draw casts a shadow too
    /// The coverage of the last heavy fill like this one (picture fills only).
    RepeatedFill* repeated = nullptr;

    bool dashed() const { return dash && !dash->lengths.empty(); }
    /// The ink's strength as it is laid: tiles are only for ink at full strength.
    double strength() const { return ink.alpha * alpha; }
};

} // namespace dv::gfx::detail
