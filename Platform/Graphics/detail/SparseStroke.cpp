#include "Platform/Graphics/detail/SparseStroke.hpp"

#include "Platform/Graphics/detail/SharedWork.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <tuple>
#include <utility>

namespace dv::gfx::detail {

namespace {

using Wide = __int128;

// cairo rounds the corners of its outline to 1/256 of a pixel: every reach is widened, and the
// pen's half width narrowed, by a few of its steps.
constexpr double SLACK = 1.0 / 256;
// The pen must stretch every direction alike to within this ratio.
constexpr double EVEN_STRETCH = 0.999;
// A spoke may stray this far (device pixels) outside the region between the neighbours kept in
// its place: far below what cairo's grid resolves.
constexpr double STRAY = 1.0 / 256;

struct GridPt {
    std::int64_t x, y;
    bool operator==(const GridPt&) const = default;
};

GridPt onGrid(DevicePoint p) { return {std::llround(p.x * 256), std::llround(p.y * 256)}; }

struct Segment {
    std::size_t line = 0, index = 0;  // from the line's point `index` to the next one
    GridPt a, b;
    DevicePoint pa, pb;
    std::size_t component = 0;
    Wide lo = 0, hi = 0;  // along the component's line
    enum : std::uint8_t { kept, betweenNeighbours, insideRail } state = kept;
};

// Segments along one line whose spans overlap. Along the line a point lies at dx·x + dy·y.
struct Component {
    std::int64_t dx = 0, dy = 0;
    Wide c = 0, lo = 0, hi = 0;
    double pixelsPerStep = 0;  // device pixels per unit of the position along the line
    bool rail = false;
    Wide at(GridPt p) const { return Wide(dx) * p.x + Wide(dy) * p.y; }
    // How far inside the component's ends the point at `t` lies, in device pixels.
    double inside(Wide t) const { return static_cast<double>(std::min(t - lo, hi - t)) * pixelsPerStep; }
};

struct Line {
    std::vector<DevicePoint> points;
    bool closed = false;
    std::size_t first = 0, count = 0;  // its segments
};

DevicePoint unit(DevicePoint from, DevicePoint to) {
    const double dx = to.x - from.x, dy = to.y - from.y, l = std::hypot(dx, dy);
    return {dx / l, dy / l};
}

// Segments between two rails: each end a point inside the rail its neighbour runs along.
struct Spoke {
    std::size_t segment;
    std::size_t railA, railB;
    Wide tA, tB;
    GridPt a, b;
    DevicePoint from, normal;  // device space: a, and the unit normal of the spoke's line
};

// How far the spoke strays from the region between two others: the points on either side of
// both their lines, which everything in it is closer to than half the pen's width.
double strayFrom(const Spoke& c, const Spoke& k1, const Spoke& k2) {
    auto side = [](const Spoke& k, GridPt q) {
        return k.normal.x * (double(q.x) / 256 - k.from.x) + k.normal.y * (double(q.y) / 256 - k.from.y);
    };
    const double f0 = side(k1, c.a), f1 = side(k1, c.b), g0 = side(k2, c.a), g1 = side(k2, c.b);
    double stray = 0;
    auto at = [&](double t) {
        if (!(t >= 0 && t <= 1)) return;
        const double f = f0 + (f1 - f0) * t, g = g0 + (g1 - g0) * t;
        if ((f > 0 && g > 0) || (f < 0 && g < 0)) stray = std::max(stray, std::min(std::fabs(f), std::fabs(g)));
    };
    at(0);
    at(1);
    if (f1 != f0) at(f0 / (f0 - f1));
    if (g1 != g0) at(g0 / (g0 - g1));
    if ((f1 - f0) != (g1 - g0)) at((g0 - f0) / ((f1 - f0) - (g1 - g0)));
    if ((f1 - f0) != -(g1 - g0)) at(-(g0 + f0) / ((f1 - f0) + (g1 - g0)));
    return stray;
}

// The pen's half width in device pixels, where the transform stretches every direction alike.
std::optional<double> evenHalfWidth(const Pen& pen, const AffineTransform& m) {
    const double p = m.a * m.a + m.b * m.b + m.c * m.c + m.d * m.d;
    const double det = std::fabs(m.a * m.d - m.b * m.c);
    const double most = std::sqrt((p + std::sqrt(std::fmax(0.0, p * p - 4 * det * det))) / 2);
    if (!(most > 0) || !(det / most >= most * EVEN_STRETCH)) return std::nullopt;
    return pen.width / 2 * most;
}

// The pieces of one path, found for the whole path: nothing here depends on the rows drawn.
// Each step marks segments left out; what is kept is joined into pieces at the end.
class PieceFinder {
public:
    PieceFinder(const Pen& pen, double half)
        : pen_(pen), half_(half), closeEnough_(2 * (half * EVEN_STRETCH - 2 * SLACK)) {}

    // Neighbours whose ends lie this close together leave no point between them unreached.
    bool usable() const { return closeEnough_ > 0 && std::isfinite(half_); }

    // Lines without repeated points, and their segments; how many segments.
    std::size_t readLines(const std::vector<Polyline>& path) {
        for (const Polyline& in : path) {
            Line line;
            line.closed = in.closed;
            for (const DevicePoint& v : in.points)
                if (line.points.empty() || !(onGrid(line.points.back()) == onGrid(v))) line.points.push_back(v);
            const std::size_t n = line.points.size();
            if (line.closed && n > 1 && onGrid(line.points.back()) == onGrid(line.points.front())) line.points.pop_back();
            line.first = segments_.size();
            line.count = n < 2 ? 0 : line.closed ? line.points.size() : n - 1;
            for (std::size_t k = 0; k < line.count; ++k) {
                Segment s;
                s.line = lines_.size();
                s.index = k;
                s.pa = line.points[k];
                s.pb = line.points[(k + 1) % line.points.size()];
                s.a = onGrid(s.pa);
                s.b = onGrid(s.pb);
                segments_.push_back(s);
            }
            lines_.push_back(std::move(line));
        }
        return segments_.size();
    }

    // Components: segments sorted by line, then along it.
    void findComponents() {
        struct Key {
            std::int64_t dx, dy;
            Wide c, lo, hi;
            std::size_t segment;
        };
        std::vector<Key> keys;
        keys.reserve(segments_.size());
        for (std::size_t i = 0; i < segments_.size(); ++i) {
            const Segment& s = segments_[i];
            std::int64_t dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
            const std::int64_t g = std::gcd(dx, dy);
            dx /= g;
            dy /= g;
            if (dx < 0 || (dx == 0 && dy < 0)) dx = -dx, dy = -dy;
            const Wide c = Wide(dx) * s.a.y - Wide(dy) * s.a.x;
            const Wide ta = Wide(dx) * s.a.x + Wide(dy) * s.a.y, tb = Wide(dx) * s.b.x + Wide(dy) * s.b.y;
            keys.push_back({dx, dy, c, std::min(ta, tb), std::max(ta, tb), i});
        }
        std::sort(keys.begin(), keys.end(), [](const Key& u, const Key& v) {
            return std::tie(u.dx, u.dy, u.c, u.lo) < std::tie(v.dx, v.dy, v.c, v.lo);
        });
        for (std::size_t k = 0; k < keys.size(); ++k) {
            const Key& key = keys[k];
            const bool joins = k > 0 && keys[k - 1].dx == key.dx && keys[k - 1].dy == key.dy &&
                               keys[k - 1].c == key.c && key.lo <= components_.back().hi;
            if (!joins) {
                Component comp;
                comp.dx = key.dx;
                comp.dy = key.dy;
                comp.c = key.c;
                comp.lo = key.lo;
                comp.hi = key.hi;
                comp.pixelsPerStep = 1 / (256 * std::hypot(double(key.dx), double(key.dy)));
                components_.push_back(comp);
            }
            components_.back().hi = std::max(components_.back().hi, key.hi);
            Segment& s = segments_[key.segment];
            s.component = components_.size() - 1;
            s.lo = key.lo;
            s.hi = key.hi;
        }
    }

    // The segments between two rails (see Spoke); the components they run between become rails.
    std::vector<Spoke> findSpokes() {
        std::vector<Spoke> spokes;
        for (std::size_t i = 0; i < segments_.size(); ++i) {
            const Segment& s = segments_[i];
            const Segment* prev = before(s);
            const Segment* next = after(s);
            if (!prev || !next || prev->component == s.component || next->component == s.component) continue;
            const Component& ra = components_[prev->component];
            const Component& rb = components_[next->component];
            const DevicePoint u = unit(s.pa, s.pb);
            const Wide ta = ra.at(s.a), tb = rb.at(s.b);
            if (ra.inside(ta) < reachAlong(ra, u) || rb.inside(tb) < reachAlong(rb, u)) continue;
            if (prev->component < next->component)
                spokes.push_back({i, prev->component, next->component, ta, tb, s.a, s.b, s.pa, DevicePoint{-u.y, u.x}});
            else
                spokes.push_back({i, next->component, prev->component, tb, ta, s.b, s.a, s.pb, DevicePoint{u.y, -u.x}});
        }
        // A rail must stay whole: a segment along one is not a spoke.
        for (const Spoke& sp : spokes) components_[sp.railA].rail = components_[sp.railB].rail = true;
        std::erase_if(spokes, [&](const Spoke& sp) { return components_[segments_[sp.segment].component].rail; });
        return spokes;
    }

    // Along each pair of rails, between each kept spoke and the furthest next one whose ends lie
    // close enough to its own on both rails, with every spoke passed on the way between the two
    // on both rails and within the region between them, the spokes are left out.
    void leaveOutSpokesBetweenNeighbours(std::vector<Spoke>& spokes) {
        std::sort(spokes.begin(), spokes.end(), [](const Spoke& u, const Spoke& v) {
            return std::tie(u.railA, u.railB, u.tA, u.tB) < std::tie(v.railA, v.railB, v.tA, v.tB);
        });
        for (std::size_t g = 0; g < spokes.size();) {
            std::size_t end = g;
            while (end < spokes.size() && spokes[end].railA == spokes[g].railA && spokes[end].railB == spokes[g].railB)
                ++end;
            for (std::size_t i = g; i + 1 < end;) {
                const std::size_t best = furthestNeighbour(spokes, i, end);
                for (std::size_t j = i + 1; j < best; ++j) segments_[spokes[j].segment].state = Segment::betweenNeighbours;
                i = best;
            }
            g = end;
        }
    }

    // Along each rail, the fewest segments that cover it; the others left out where their ends,
    // and the stub a piece may end with along them, keep clear of the rail's ends.
    void leaveOutInsideRails() {
        std::vector<std::size_t> along;
        for (std::size_t i = 0; i < segments_.size(); ++i)
            if (components_[segments_[i].component].rail) along.push_back(i);
        std::sort(along.begin(), along.end(), [&](std::size_t u, std::size_t v) {
            return std::tie(segments_[u].component, segments_[u].lo) < std::tie(segments_[v].component, segments_[v].lo);
        });
        const std::vector<bool> covering = coveringSegments(along);
        for (const std::size_t i : along) {
            Segment& s = segments_[i];
            if (covering[i]) continue;
            const Component& rail = components_[s.component];
            bool clear = true;
            for (const auto& [at, other] : {std::pair{s.a, before(s)}, std::pair{s.b, after(s)}}) {
                std::optional<DevicePoint> u;
                if (other && other->component != s.component) u = unit(other->pa, other->pb);
                clear = clear && rail.inside(rail.at(at)) >= reachAlong(rail, u) + STUB;
            }
            if (clear) s.state = Segment::insideRail;
        }
    }

    // Whether at most half the segments are kept: the pieces are worth drawing instead.
    bool leftOutEnough() const {
        std::size_t keptCount = 0;
        for (const Segment& s : segments_) keptCount += s.state == Segment::kept;
        return keptCount * 2 <= segments_.size();
    }

    // The kept segments, joined into pieces along each line.
    std::vector<Polyline> joinPieces() const {
        std::vector<Polyline> pieces;
        for (const Line& line : lines_) {
            const std::optional<std::size_t> start = firstAfterLeftOut(line);
            if (!start) {
                pieces.push_back({line.points, line.closed});
                continue;
            }
            bool open = false;
            for (std::size_t step = 0; step < line.count; ++step) {
                const Segment& s = segments_[line.first + (*start + step) % line.count];
                const Segment* prev = before(s);
                const Segment* next = after(s);
                if (s.state != Segment::kept) {
                    open = false;
                    continue;
                }
                if (!open) {
                    pieces.emplace_back();
                    if (prev && prev->state == Segment::insideRail) pieces.back().points.push_back(stubEnd(prev->pb, prev->pa));
                    pieces.back().points.push_back(s.pa);
                    open = true;
                }
                pieces.back().points.push_back(s.pb);
                if (!next || next->state != Segment::kept || (line.closed && step + 1 == line.count)) {
                    if (next && next->state == Segment::insideRail) pieces.back().points.push_back(stubEnd(next->pa, next->pb));
                    open = false;
                }
            }
        }
        return pieces;
    }

private:
    // A piece may end with a stub this long (device pixels) along a segment left out inside a
    // rail.
    static constexpr double STUB = 1;

    const Segment* before(const Segment& s) const {
        const Line& l = lines_[s.line];
        if (s.index > 0) return &segments_[l.first + s.index - 1];
        return l.closed ? &segments_[l.first + l.count - 1] : nullptr;
    }
    const Segment* after(const Segment& s) const {
        const Line& l = lines_[s.line];
        if (s.index + 1 < l.count) return &segments_[l.first + s.index + 1];
        return l.closed ? &segments_[l.first] : nullptr;
    }

    // How far along a rail a join or cap at one of its points reaches: the pen's half width, or
    // the tip of a mitre between the rail and a segment leaving it along `other`.
    double reachAlong(const Component& rail, std::optional<DevicePoint> other) const {
        const double l = 1 / (256 * rail.pixelsPerStep);
        const DevicePoint along{double(rail.dx) / l, double(rail.dy) / l};
        double reach = half_;
        if (pen_.join == LineJoin::miter && other) {
            const double chord = std::min(std::hypot(along.x - other->x, along.y - other->y),
                                          std::hypot(along.x + other->x, along.y + other->y));
            if (chord > 0 && 2 / chord <= pen_.miterLimit) reach = std::max(reach, half_ * 2 / chord);
        }
        return reach + 2 * SLACK;
    }

    // Of the spokes after spokes[i] on the same pair of rails (up to `end`), the furthest one
    // close enough on both rails, the spokes passed lying between the two on the second rail,
    // that every spoke between strays from by no more than the grid; the next one where none is.
    std::size_t furthestNeighbour(const std::vector<Spoke>& spokes, std::size_t i, std::size_t end) {
        const Component& ra = components_[spokes[i].railA];
        const Component& rb = components_[spokes[i].railB];
        const Spoke& k1 = spokes[i];
        candidates_.clear();
        Wide lowest = 0, highest = 0;  // positions on the second rail of the spokes passed
        for (std::size_t j = i + 1; j < end; ++j) {
            const Spoke& k2 = spokes[j];
            if (static_cast<double>(k2.tA - k1.tA) * ra.pixelsPerStep > closeEnough_) break;
            const Wide lo = std::min(k1.tB, k2.tB), hi = std::max(k1.tB, k2.tB);
            const bool between = j == i + 1 || (lowest >= lo && highest <= hi);
            const bool near = static_cast<double>(hi - lo) * rb.pixelsPerStep <= closeEnough_;
            if (between && near) candidates_.push_back(j);
            lowest = j == i + 1 ? k2.tB : std::min(lowest, k2.tB);
            highest = j == i + 1 ? k2.tB : std::max(highest, k2.tB);
        }
        for (auto it = candidates_.rbegin(); it != candidates_.rend(); ++it) {
            bool inside = true;
            for (std::size_t c = i + 1; c < *it && inside; ++c) inside = strayFrom(spokes[c], k1, spokes[*it]) <= STRAY;
            if (inside) return *it;
        }
        return i + 1;
    }

    // Of the segments along rails (`along`, sorted by rail and then along it), those of the
    // fewest that cover each rail.
    std::vector<bool> coveringSegments(const std::vector<std::size_t>& along) const {
        std::vector<bool> covering(segments_.size(), false);
        for (std::size_t k = 0; k < along.size();) {
            const std::size_t comp = segments_[along[k]].component;
            std::size_t end = k;
            while (end < along.size() && segments_[along[end]].component == comp) ++end;
            Wide reached = components_[comp].lo;
            std::size_t next = k;
            while (reached < components_[comp].hi && next < end) {
                std::size_t pick = along[next];
                for (; next < end && segments_[along[next]].lo <= reached; ++next)
                    if (segments_[along[next]].hi > segments_[pick].hi) pick = along[next];
                covering[pick] = true;
                if (segments_[pick].hi <= reached) break;  // cannot happen: the members overlap
                reached = segments_[pick].hi;
            }
            k = end;
        }
        return covering;
    }

    // Where a line's pieces start: after a segment left out (the last one), so that a closed
    // line's first piece is whole; absent when every segment is kept, or the line has none.
    std::optional<std::size_t> firstAfterLeftOut(const Line& line) const {
        std::optional<std::size_t> start;
        for (std::size_t k = 0; k < line.count; ++k)
            if (segments_[line.first + k].state != Segment::kept) start = (k + 1) % line.count;
        return start;
    }

    // The end of a stub from `from` towards `to`.
    static DevicePoint stubEnd(DevicePoint from, DevicePoint to) {
        const double l = std::hypot(from.x - to.x, from.y - to.y);
        return lerp(from, to, std::min(1.0, STUB / l));
    }

    const Pen& pen_;
    const double half_, closeEnough_;
    std::vector<Line> lines_;
    std::vector<Segment> segments_;
    std::vector<Component> components_;
    std::vector<std::size_t> candidates_;
};

std::optional<std::vector<Polyline>> findPieces(const std::vector<Polyline>& path, const Pen& pen, const AffineTransform& m,
                                                std::size_t minSegments, SparseStrokeWork* work) {
    const std::optional<double> half = evenHalfWidth(pen, m);
    if (!half) return std::nullopt;
    PieceFinder finder(pen, *half);
    if (!finder.usable()) return std::nullopt;
    const std::size_t segments = finder.readLines(path);
    if (work) work->segmentsWeighed += segments;
    if (segments < minSegments) return std::nullopt;
    finder.findComponents();
    std::vector<Spoke> spokes = finder.findSpokes();
    finder.leaveOutSpokesBetweenNeighbours(spokes);
    finder.leaveOutInsideRails();
    if (!finder.leftOutEnough()) return std::nullopt;
    return finder.joinPieces();
}

// The bands of a picture each stroke the same path with the same pen; the first to ask finds
// the pieces and the others wait for them. Strokes just found are kept for the bands drawn
// one after another.
constexpr std::size_t KEPT_STROKES = 4;

class SharedStroke {
public:
    SharedStroke(const std::vector<Polyline>& path, const Pen& pen, const AffineTransform& map, std::size_t minSegments,
                 std::uint64_t hash)
        : path_(path), pen_(pen), map_(map), minSegments_(minSegments), hash_(hash) {}

    bool strokes(const std::vector<Polyline>& path, const Pen& pen, const AffineTransform& map, std::size_t minSegments,
                 std::uint64_t hash) const {
        if (hash != hash_ || minSegments != minSegments_ || path.size() != path_.size() ||
            !(pen == pen_) || map.a != map_.a || map.b != map_.b || map.c != map_.c || map.d != map_.d)
            return false;
        for (std::size_t k = 0; k < path.size(); ++k)
            if (path[k].closed != path_[k].closed || !samePoints(path[k].points, path_[k].points)) return false;
        return true;
    }

    // Found once, by whichever call comes first; the others wait for it. A call that fails
    // (out of memory) leaves the finding to the next.
    const std::optional<std::vector<Polyline>>& pieces(SparseStrokeWork* work) {
        std::call_once(found_, [&] { pieces_ = findPieces(path_, pen_, map_, minSegments_, work); });
        return pieces_;
    }

private:
    const std::vector<Polyline> path_;
    const Pen pen_;
    const AffineTransform map_;
    const std::size_t minSegments_;
    const std::uint64_t hash_;
    std::once_flag found_;
    std::optional<std::vector<Polyline>> pieces_;
};

} // namespace

std::optional<std::vector<Polyline>> sparseStroke(const std::vector<Polyline>& path, const Pen& pen, const AffineTransform& map,
                                                  std::size_t minSegments, SparseStrokeWork* work) {
    // Repeated points only take segments away: a path too light before is too light after, and
    // is not worth keeping.
    std::size_t most = 0;
    for (const Polyline& line : path) most += line.points.size();
    if (most < minSegments) {
        if (work) work->segmentsWeighed += most;
        return std::nullopt;
    }
    static KeptWork<SharedStroke, KEPT_STROKES> kept;
    PointHash h;
    for (const Polyline& line : path) {
        h.mix(line.closed ? 1.0 : 0.0);
        h.mix(line.points);
    }
    const std::uint64_t hash = h.value();
    const auto shared = kept.find([&](const SharedStroke& s) { return s.strokes(path, pen, map, minSegments, hash); },
                                  [&] { return std::make_shared<SharedStroke>(path, pen, map, minSegments, hash); });
    return shared->pieces(work);
}

} // namespace dv::gfx::detail
