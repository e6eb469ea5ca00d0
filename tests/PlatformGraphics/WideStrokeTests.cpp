// A round pen wider than the whole path it strokes is filled as the outline of its stroke; the
// pixels are those of cairo's own stroke within the tolerance, and strokes that do not qualify
// are left to cairo.

#include "Platform/Graphics/GraphicsContext.hpp"
#include "Platform/Graphics/detail/WideStroke.hpp"

#include "tests/support/SamePicture.hpp"
#include "tests/support/Subpaths.hpp"
#include "tests/support/TestSurface.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace dv::gfx {
namespace {

using dv::gfx::Polyline;
using dv::gfx::DevicePoint;

constexpr double PI = 3.141592653589793;

// Points round an ellipse centred on (cx, cy), each pushed off it by rough times the radius along
// sin(7t) in x and cos(5t) in y, so the outline dents at several places; for roughRing(110, 110,
// 6, 5, 48) the first point, t = 0, is (116, 110.1).
std::vector<DevicePoint> roughRing(double cx, double cy, double rx, double ry, int points, double rough = 0.02) {
    std::vector<DevicePoint> ring;
    for (int i = 0; i < points; ++i) {
        const double t = i * 2 * PI / points;
        ring.push_back({cx + rx * std::cos(t) + rough * rx * std::sin(7 * t), cy + ry * std::sin(t) + rough * ry * std::cos(5 * t)});
    }
    return ring;
}

// Each case is stroked twice: once by cairo directly under t, once through the drawing context.
// The two pictures must match whether or not wideStrokeOutline takes the stroke, and its answer
// must match `outlined`.
TEST(WideStroke, AWidePenFilledAsItsOutlineDrawsCairosStroke) {
    struct Case {
        const char* what;
        test::Subpaths subpaths;  // user space
        bool closed;
        double width;
        double angle, scaleX, scaleY;  // of user space, about the picture's centre
        LineCap cap;
        LineJoin join;
        // Whether wideStrokeOutline is expected to give an outline for this case rather than leave
        // the stroke to cairo.
        bool outlined;
    };
    // About 12 by 10 user units, so pens of 90 to 150 units are many times wider than the whole
    // ring.
    const auto ring = roughRing(110, 110, 6, 5, 48);
    const std::vector<DevicePoint> tinyZigzag{{108, 108}, {111, 108.4}, {108.5, 109}, {111.5, 109.4}};
    const std::vector<DevicePoint> line{{100, 105}, {118, 112}};
    const std::vector<DevicePoint> wideC{{120, 100}, {100, 100}, {100, 120}, {120, 120}};
    const Case cases[] = {
        {"a rough ring", {ring}, true, 120, 0, 1, 1, LineCap::butt, LineJoin::round, true},
        {"a rough ring, rotated and scaled", {ring}, true, 100, 0.3, 2, 2, LineCap::butt, LineJoin::round, true},
        {"a ring drawn mirrored", {ring}, true, 110, 0, -1, 1, LineCap::butt, LineJoin::round, true},
        {"a line, round ends", {line}, false, 90, 0, 1, 1, LineCap::round, LineJoin::round, true},
        {"a small zigzag, round ends", {tinyZigzag}, false, 150, 0, 1, 1, LineCap::round, LineJoin::round, true},
        {"a ring round a smaller one", {ring, roughRing(110, 110, 2, 2, 16)}, true, 100, 0, 1, 1, LineCap::butt,
         LineJoin::round, true},
        // Left to cairo.
        {"an open path with butt ends", {line}, false, 100, 0, 1, 1, LineCap::butt, LineJoin::round, false},
        {"mitred corners", {ring}, true, 120, 0, 1, 1, LineCap::butt, LineJoin::miter, false},
        {"a pen narrower than the path", {ring}, true, 30, 0, 1, 1, LineCap::butt, LineJoin::round, false},
        {"a squashed pen", {ring}, true, 80, 0, 1, 0.5, LineCap::butt, LineJoin::round, false},
        {"a bridge with a deep notch", {wideC}, false, 60, 0, 1, 1, LineCap::round, LineJoin::round, false},
        {"a ring dented too deep", {roughRing(110, 110, 6, 5, 48, 0.08)}, true, 120, 0, 1, 1, LineCap::butt,
         LineJoin::round, false},
    };
    constexpr int side = 220;
    for (const Case& c : cases) {
        // Rotates by angle (radians) and scales, with the translation chosen so (110, 110) maps to
        // itself. For angle 0 and scale 2, tx = 110 − 220 = −110. For the mirrored case, a = −1
        // and tx = 220, so x = 116 lands on 104.
        const AffineTransform t = [&] {
            const double co = std::cos(c.angle), si = std::sin(c.angle);
            const double a = co * c.scaleX, b = si * c.scaleX, cc = -si * c.scaleY, d = co * c.scaleY;
            return AffineTransform{a, b, cc, d, 110 - (a * 110 + cc * 110), 110 - (b * 110 + d * 110)};
        }();
        test::TestSurface expected(side, side), actual(side, side);
        cairo_t* cr = cairo_create(expected.get());
        // cairo's matrix takes xx, yx, xy, yy, x0, y0, the same order as a, b, c, d, tx, ty.
        cairo_matrix_t matrix{t.a, t.b, t.c, t.d, t.tx, t.ty};
        cairo_set_matrix(cr, &matrix);
        test::addSubpaths(cr, c.subpaths, c.closed);
        cairo_set_line_width(cr, c.width);
        // Only round or butt caps and round or miter joins map here, which are the only ones the
        // cases use.
        cairo_set_line_cap(cr, c.cap == LineCap::round ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr, c.join == LineJoin::round ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
        // With alpha below 1, a pixel painted twice by an overlapping outline would come out
        // darker than cairo's single stroke.
        cairo_set_source_rgba(cr, 0.1, 0.3, 0.6, 0.85);
        cairo_stroke(cr);
        cairo_destroy(cr);

        GraphicsContext g(actual.get());
        ASSERT_TRUE(g.concatCTM(t)) << c.what;
        g.setStrokeColor({0.1, 0.3, 0.6, 0.85});
        g.setLineWidth(c.width);
        g.setLineCap(c.cap);
        g.setLineJoin(c.join);
        // The same subpaths in device space, as wideStrokeOutline takes them.
        const std::vector<Polyline> device = test::addSubpaths(g, c.subpaths, c.closed);
        g.strokePath();

        const Pen pen{c.width, c.cap, c.join, 10};
        EXPECT_EQ(detail::wideStrokeOutline(device, pen, t, 0.1).has_value(), c.outlined) << c.what;
        test::expectSamePicture(expected, actual, c.what);
        const test::Difference d = test::compare(expected, actual);
        EXPECT_LE(d.beyondFew, 40) << c.what << ": the outline stays on cairo's";
        // Keeps a case from passing by drawing nothing on either surface.
        EXPECT_GT(actual.inkedTotal(), 1000) << c.what;
    }
}

// With tolerance 0.1, the sagitta bound r(1 − cos(π/n)) ≤ 0.1 at r = 1 rules out n = 6 (0.134) and
// allows 8 (0.076). At r = 1000 it needs n of at least about 223, so at least 224 when even.
TEST(WideStroke, PenVerticesGrowWithTheRadius) {
    EXPECT_EQ(detail::penVertices(0.02, 0.1), 1);
    EXPECT_EQ(detail::penVertices(0.05, 0.1), 4);
    // Starts from the count for radius 0.05, so the first loop radius must give more than 4.
    int before = 4;
    for (const double r : {1.0, 10.0, 100.0, 1000.0}) {
        const int n = detail::penVertices(r, 0.1);
        EXPECT_EQ(n % 2, 0) << r;
        EXPECT_GT(n, before) << r;
        // Each chord's sagitta stays within the tolerance.
        EXPECT_LE(r * (1 - std::cos(PI / n)), 0.1) << r;
        before = n;
    }
}

}  // namespace
}  // namespace dv::gfx
