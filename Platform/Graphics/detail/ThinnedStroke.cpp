#include "Platform/Graphics/detail/ThinnedStroke.hpp"

#include "Platform/Graphics/detail/GuardBox.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <tuple>

namespace dv::gfx::detail {

std::optional<std::vector<Polyline>> thinnedStroke(std::span<const PathElement> path, LineCap cap, LineJoin join) {
    const bool segments = cap == LineCap::round && join == LineJoin::round;
    if (!segments && cap != LineCap::butt) return std::nullopt;
    // The subpaths on the grid, without repeated points (cairo skips segments of no length).
    struct Subpath {
        std::vector<GridPoint> points;
        bool closed = false;
        bool drawn = false;  // a line or a close went from its first point
    };
    std::vector<Subpath> subpaths;
    for (const auto& e : path) {
        if (e.op == PathOp::curve) return std::nullopt;
        if (e.op == PathOp::close) {
            if (!subpaths.empty()) subpaths.back().closed = subpaths.back().drawn = true;
            continue;
        }
        if (!insideGuard({e.x, e.y})) return std::nullopt;
        const auto point = gridPoint(e.x, e.y);
        if (!point) return std::nullopt;
        if (e.op == PathOp::move || subpaths.empty() || subpaths.back().closed) subpaths.push_back({{*point}, false, false});
        if (e.op == PathOp::move) continue;
        subpaths.back().drawn = true;
        if (!(subpaths.back().points.back() == *point)) subpaths.back().points.push_back(*point);
    }
    // Pieces of up to three points, the first no later than the last on the grid (a piece run
    // backwards covers the same pixels); a single point stands for a dot.
    using Piece = std::array<GridPoint, 3>;
    auto before = [](const GridPoint& a, const GridPoint& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); };
    std::vector<Piece> pieces;
    std::vector<std::uint8_t> sizes;
    auto add = [&](Piece piece, std::uint8_t size) {
        if (before(piece[size - 1], piece[0])) std::swap(piece[0], piece[size - 1]);
        pieces.push_back(piece);
        sizes.push_back(size);
    };
    std::size_t runs = 0;
    for (const Subpath& sub : subpaths) {
        const std::vector<GridPoint>& p = sub.points;
        const std::size_t n = p.size();
        if (n == 1) {
            // A line of no length shows as a dot with round caps; a point moved to, as nothing.
            if (segments && sub.drawn) add({p[0], p[0], p[0]}, 1);
            continue;
        }
        const bool loop = sub.closed && n > 2;
        if (segments) {
            for (std::size_t i = 0; i + 1 < n; ++i) add({p[i], p[i + 1], p[i + 1]}, 2);
            if (loop) add({p[n - 1], p[0], p[0]}, 2);
        } else if (n == 2 && !loop) {
            add({p[0], p[1], p[1]}, 2);
        } else if (loop) {
            for (std::size_t i = 0; i < n; ++i) add({p[(i + n - 1) % n], p[i], p[(i + 1) % n]}, 3);
        } else {
            for (std::size_t i = 1; i + 1 < n; ++i) add({p[i - 1], p[i], p[i + 1]}, 3);
        }
    }
    runs = pieces.size();
    std::vector<std::size_t> order(runs);
    for (std::size_t i = 0; i < runs; ++i) order[i] = i;
    auto key = [&](std::size_t i) {
        const Piece& q = pieces[i];
        return std::tie(sizes[i], q[0].x, q[0].y, q[1].x, q[1].y, q[2].x, q[2].y);
    };
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
    order.erase(std::unique(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key(a) == key(b); }),
                order.end());
    if (order.size() * 2 > runs) return std::nullopt;
    std::vector<Polyline> kept;
    kept.reserve(order.size());
    for (const std::size_t i : order) {
        Polyline& line = kept.emplace_back();
        for (std::uint8_t k = 0; k < std::max<std::uint8_t>(sizes[i], 2); ++k) {
            const GridPoint& g = pieces[i][std::min<std::uint8_t>(k, sizes[i] - 1)];
            line.points.push_back(fromGrid(g));
        }
    }
    return kept;
}

} // namespace dv::gfx::detail
