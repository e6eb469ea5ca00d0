#pragma once
// The values the drawing layer passes between its parts, one type for each: a point and a box
// in device space, a window of whole pixels, a point and a path on cairo's 24.8 fixed-point
// grid, a polyline, a transform, a pen, a dash pattern, a colour and a view of pixels. The
// public context and every part behind it speak these, and nothing else of one another.
#include <array>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace dv::gfx {

struct Color {
    double red = 0, green = 0, blue = 0, alpha = 0;
    bool operator==(const Color&) const = default;
};

/// A rectangle in user space, as callers give one.
struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

/// A point in device space (y-down, row 0 at the top of the picture).
struct DevicePoint {
    double x = 0, y = 0;
};

/// A closed loop of four corners in device pixels (a trapezoid of a banded fill, a piece of a
/// sparse one).
using Quad = std::array<DevicePoint, 4>;

/// x' = a·x + c·y + tx, y' = b·x + d·y + ty.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    bool operator==(const AffineTransform&) const = default;

    bool isFinite() const;
    /// Finite with a finite, non-zero determinant.
    bool isInvertible() const;
    /// The inverse; the identity when the matrix is not invertible.
    AffineTransform inverted() const;
    /// This transform followed by `next` (a point goes through this one first).
    AffineTransform concatenating(const AffineTransform& next) const;
    DevicePoint apply(double x, double y) const { return {a * x + c * y + tx, b * x + d * y + ty}; }
    /// The most the transform stretches a user length, within a factor of the square root of 2.
    double stretch() const { return std::fmax(std::hypot(a, b), std::hypot(c, d)); }
    /// The length in user space of a device vector under the linear part alone; infinite where
    /// the transform squeezes user space beyond what a double can undo.
    double userLength(double dx, double dy) const;
};

enum class FillRule { winding, evenOdd };
enum class LineCap { butt, round, square };
enum class LineJoin { miter, round, bevel };

/// How a stroke is drawn around its path, in user space.
struct Pen {
    double width = 1;
    LineCap cap = LineCap::butt;
    LineJoin join = LineJoin::miter;
    double miterLimit = 10;
    bool operator==(const Pen&) const = default;
};

/// Dash lengths in user space, as the stroke was given them, and the offset into the pattern.
/// No lengths: a solid stroke.
struct DashPattern {
    std::vector<double> lengths;
    double phase = 0;
};

/// Read-only premultiplied ARGB32 pixels (cairo's layout: one native-endian 32-bit word per
/// pixel, alpha in the top byte). `stride` is in bytes.
struct PixelView {
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

/// An axis-aligned box in device space (x0 ≤ x1, y0 ≤ y1 when not empty).
struct DeviceBox {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool isEmpty() const { return !(x0 < x1) || !(y0 < y1); }
    void include(double x, double y) {
        if (x < x0) x0 = x;
        if (x > x1) x1 = x;
        if (y < y0) y0 = y;
        if (y > y1) y1 = y;
    }
    static DeviceBox none();
};

/// Columns x0 .. x1 - 1 and rows y0 .. y1 - 1 of the device pixel grid.
struct PixelWindow {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
    bool isEmpty() const { return x1 <= x0 || y1 <= y0; }
};

/// Device rows [top, bottom); every row where not given.
struct PixelRows {
    int top = INT_MIN, bottom = INT_MAX;
};

/// A subpath in device space: straight segments between the points, and one back to the first
/// point when closed.
struct Polyline {
    std::vector<DevicePoint> points;
    bool closed = false;
};

/// A point on cairo's fixed-point grid, in units of 1/256 device pixel.
struct GridPoint {
    std::int64_t x, y;
    bool operator==(const GridPoint&) const = default;
};

/// A device point as cairo stores it: rounded to the nearest 1/256, ties to even; absent for a
/// point beyond ±2^22. Inline, as a long path converts every one of its points.
inline std::optional<GridPoint> gridPoint(double x, double y) {
    // Well inside cairo's range of ±2^23, so that products of two differences fit in 64 bits.
    constexpr double limit = 4194304.0;  // 2^22
    if (!(std::fabs(x) < limit && std::fabs(y) < limit)) return std::nullopt;
    // Scaling by 256 is exact; rounding is left to the current mode, nearest-even unless changed,
    // which is what cairo's own conversion relies on too.
    return GridPoint{static_cast<std::int64_t>(std::rint(x * 256)), static_cast<std::int64_t>(std::rint(y * 256))};
}

/// The device point a grid point stands for (exact: a division by 256).
inline DevicePoint fromGrid(const GridPoint& g) { return {static_cast<double>(g.x) / 256, static_cast<double>(g.y) / 256}; }

/// Collects a path on the grid as cairo keeps it: a point equal to the current one is skipped,
/// a point that carries on in the direction of the last edge replaces that edge's end, and
/// closing drops a last point that lies on the closing edge.
class GridPath {
public:
    /// Room for the first subpath to take `points` without moving.
    void reserve(std::size_t points);
    void moveTo(GridPoint p);
    void lineTo(GridPoint p) {
        if (subpaths_.empty()) return moveTo(p);
        std::vector<GridPoint>& path = subpaths_.back();
        const GridPoint current = path.back();
        if (p == current) return;
        if (path.size() >= 2) {
            const GridPoint previous = path[path.size() - 2];
            const std::int64_t ax = current.x - previous.x, ay = current.y - previous.y;
            const std::int64_t bx = p.x - current.x, by = p.y - current.y;
            // Same slope and neither coordinate turning back.
            if (ay * bx == by * ax && ((ax ^ bx) | (ay ^ by)) >= 0) path.pop_back();
        }
        path.push_back(p);
    }
    void close();
    const std::vector<std::vector<GridPoint>>& subpaths() const { return subpaths_; }

private:
    std::vector<std::vector<GridPoint>> subpaths_;
    std::size_t reserved_ = 0;
};

} // namespace dv::gfx
