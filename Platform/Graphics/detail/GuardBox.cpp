#include "Platform/Graphics/detail/GuardBox.hpp"

#include <algorithm>
#include <cmath>

namespace dv::gfx::detail {

void flattenCubic(DevicePoint p0, DevicePoint c1, DevicePoint c2, DevicePoint p3, std::vector<DevicePoint>& out) {
    // The second differences bound how far the curve strays from its chord.
    const double ddx = std::fmax(std::fabs(p0.x - 2 * c1.x + c2.x), std::fabs(c1.x - 2 * c2.x + p3.x));
    const double ddy = std::fmax(std::fabs(p0.y - 2 * c1.y + c2.y), std::fabs(c1.y - 2 * c2.y + p3.y));
    const double dd = std::sqrt(ddx * ddx + ddy * ddy);
    constexpr double tolerance = 0.1;
    double segments = std::ceil(std::sqrt(0.75 * dd / tolerance));
    if (!(segments >= 1)) segments = 1;
    if (segments > 16384) segments = 16384;
    const int n = static_cast<int>(segments);
    for (int i = 1; i <= n; ++i) {
        const double t = static_cast<double>(i) / n;
        const double u = 1 - t;
        const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
        out.push_back({w0 * p0.x + w1 * c1.x + w2 * c2.x + w3 * p3.x, w0 * p0.y + w1 * c1.y + w2 * c2.y + w3 * p3.y});
    }
}

namespace {

// Liang–Barsky: [t0, t1] is the part of segment ab within the box; false when not even a point
// of it is.
bool clipRange(DevicePoint a, DevicePoint b, double x0, double y0, double x1, double y1, double& t0, double& t1) {
    t0 = 0;
    t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - x0, x1 - a.x, a.y - y0, y1 - a.y};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
    }
    return t0 <= t1;
}

} // namespace

bool clipParameters(DevicePoint a, DevicePoint b, double x0, double y0, double x1, double y1, double& t0, double& t1) {
    // A segment of no length never gets here with t0 == t1; one that only touches the box does.
    return clipRange(a, b, x0, y0, x1, y1, t0, t1) && t0 < t1;
}

DevicePoint lerp(DevicePoint a, DevicePoint b, double t) {
    if (t <= 0) return a;
    if (t >= 1) return b;
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

namespace {

// One Sutherland–Hodgman pass against the half plane sign·(coordinate) ≤ limit.
template <typename Inside, typename Cross>
std::vector<DevicePoint> clipAgainst(const std::vector<DevicePoint>& in, Inside inside, Cross cross) {
    std::vector<DevicePoint> out;
    if (in.empty()) return out;
    out.reserve(in.size() + 4);
    DevicePoint prev = in.back();
    bool prevIn = inside(prev);
    for (const DevicePoint& cur : in) {
        const bool curIn = inside(cur);
        if (curIn != prevIn) out.push_back(cross(prev, cur));
        if (curIn) out.push_back(cur);
        prev = cur;
        prevIn = curIn;
    }
    return out;
}

DevicePoint atX(DevicePoint a, DevicePoint b, double x) {
    const double t = (x - a.x) / (b.x - a.x);
    return {x, a.y + t * (b.y - a.y)};
}

DevicePoint atY(DevicePoint a, DevicePoint b, double y) {
    const double t = (y - a.y) / (b.y - a.y);
    return {a.x + t * (b.x - a.x), y};
}

} // namespace

std::vector<DevicePoint> clipPolygonToGuard(const std::vector<DevicePoint>& polygon) {
    constexpr double g = GUARD_LIMIT;
    auto r = clipAgainst(polygon, [](DevicePoint p) { return p.x >= -g; }, [](DevicePoint a, DevicePoint b) { return atX(a, b, -g); });
    r = clipAgainst(r, [](DevicePoint p) { return p.x <= g; }, [](DevicePoint a, DevicePoint b) { return atX(a, b, g); });
    r = clipAgainst(r, [](DevicePoint p) { return p.y >= -g; }, [](DevicePoint a, DevicePoint b) { return atY(a, b, -g); });
    r = clipAgainst(r, [](DevicePoint p) { return p.y <= g; }, [](DevicePoint a, DevicePoint b) { return atY(a, b, g); });
    return r;
}

bool clipSegmentToGuard(DevicePoint& a, DevicePoint& b) {
    // A segment that only touches the guard's corner is kept as the point it touches.
    constexpr double g = GUARD_LIMIT;
    double t0, t1;
    if (!clipRange(a, b, -g, -g, g, g, t0, t1)) return false;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const DevicePoint start{a.x + t0 * dx, a.y + t0 * dy};
    const DevicePoint end{a.x + t1 * dx, a.y + t1 * dy};
    a = start;
    b = end;
    return true;
}

} // namespace dv::gfx::detail
