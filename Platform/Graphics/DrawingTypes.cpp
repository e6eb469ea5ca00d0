#include "Platform/Graphics/DrawingTypes.hpp"

#include <cmath>

namespace dv::gfx {

namespace {
bool finite(double v) { return std::isfinite(v); }
} // namespace

// ---- AffineTransform -------------------------------------------------------------------------

bool AffineTransform::isFinite() const {
    return finite(a) && finite(b) && finite(c) && finite(d) && finite(tx) && finite(ty);
}

bool AffineTransform::isInvertible() const {
    const double det = a * d - b * c;
    return isFinite() && finite(det) && det != 0;
}

AffineTransform AffineTransform::inverted() const {
    if (!isInvertible()) return {};
    const double det = a * d - b * c;
    AffineTransform r{d / det, -b / det, -c / det, a / det, 0, 0};
    r.tx = -(tx * r.a + ty * r.c);
    r.ty = -(tx * r.b + ty * r.d);
    return r;
}

AffineTransform AffineTransform::concatenating(const AffineTransform& n) const {
    return {a * n.a + b * n.c,      a * n.b + b * n.d,      c * n.a + d * n.c,
            c * n.b + d * n.d,      tx * n.a + ty * n.c + n.tx, tx * n.b + ty * n.d + n.ty};
}

DeviceBox DeviceBox::none() {
    return {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
}

double AffineTransform::userLength(double dx, double dy) const {
    if (dx == 0 && dy == 0) return 0;
    // Inverted as cairo inverts: the adjugate times the reciprocal of the determinant. Where an
    // entry overflows (a determinant among the subnormals), cairo measures every length as NaN
    // and its dasher never ends, whatever the direction.
    const double r = 1 / (a * d - b * c);
    const double ia = d * r, ib = -b * r, ic = -c * r, id = a * r;
    if (!(std::isfinite(ia) && std::isfinite(ib) && std::isfinite(ic) && std::isfinite(id))) return HUGE_VAL;
    const double length = std::hypot(ia * dx + ic * dy, ib * dx + id * dy);
    return std::isfinite(length) ? length : HUGE_VAL;
}

void GridPath::moveTo(GridPoint p) {
    if (!subpaths_.empty() && subpaths_.back().size() == 1) {
        subpaths_.back().front() = p;
        return;
    }
    subpaths_.emplace_back();
    // Only the first subpath gets the room: a long path is one subpath, and a path of many
    // short subpaths must not reserve the whole length for each.
    if (subpaths_.size() == 1) subpaths_.back().reserve(reserved_);
    subpaths_.back().push_back(p);
}

void GridPath::reserve(std::size_t points) { reserved_ = points; }

void GridPath::close() {
    if (subpaths_.empty()) return;
    std::vector<GridPoint>& path = subpaths_.back();
    if (path.size() < 2) return;
    const GridPoint start = path.front();
    lineTo(start);
    path.pop_back();
    // The next edge starts a new subpath at the same point, as it does in cairo.
    subpaths_.push_back({start});
}

} // namespace dv::gfx
