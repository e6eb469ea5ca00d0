/*
 * Paints one element: drawElement resolves the stroke colour against the theme, saves the context,
 * applies the style every kind shares, builds a PaintJob and hands it to the painter of the
 * payload's kind, then restores the context, so no style or transform carries over to the next
 * element. The detail helpers are shared by those painters. paintColor turns "none" into
 * transparent, and addShapeCommands replays shape commands at an offset. strokeRoughQuad,
 * addRoughShapeCommands and addRoughSegment draw the hand-drawn strokes, whose wobble is a sine of
 * phases taken from the job's seed, a hash of the element id. pictureSourceOf picks a stencil's
 * source in the same order as paintStencil.
 */
#include "DVRender/Scene/ElementPainting.hpp"

#include "DVGeometry/ConnectorGeometry.hpp"
#include "DVModel/Element.hpp"
#include "DVModel/JSNumber.hpp"
#include "DVRender/Canvas/DrawingContext.hpp"
#include "DVRender/Images/BundledIconPacks.hpp"
#include "DVRender/Scene/GenericIcons.hpp"
#include "DVRender/Scene/detail/Painting.hpp"

#include <cmath>

namespace dv {

namespace detail {

// Only the exact text "none" becomes transparent; any other text, an empty one included, is passed
// on unchanged.
std::string paintColor(std::string_view color) {
    if (color == "none") return "rgba(0,0,0,0)";
    return std::string(color);
}

// Only appends to the current path; the caller begins, fills or strokes it. A command that is
// neither Move, Line nor Cubic closes the subpath.
void addShapeCommands(DrawingContext& context, const std::vector<ShapeCommand>& commands, double dx,
                      double dy) {
    for (const ShapeCommand& command : commands) {
        std::visit(
            [&](const auto& c) {
                using C = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<C, ShapeCommand::Move>) {
                    context.moveTo(c.x + dx, c.y + dy);
                } else if constexpr (std::is_same_v<C, ShapeCommand::Line>) {
                    context.lineTo(c.x + dx, c.y + dy);
                } else if constexpr (std::is_same_v<C, ShapeCommand::Cubic>) {
                    context.bezierCurveTo(c.x1 + dx, c.y1 + dy, c.x2 + dx, c.y2 + dy, c.x + dx, c.y + dy);
                } else {
                    context.closePath();
                }
            },
            command.command);
    }
}

namespace {

// The two wobbly quadratic halves of a straight piece from p to q: controls at the quarter
// points pushed by the jitter of k1 and k2, ending at the midpoint and then at q.
void addWobblyLine(DrawingContext& context, Point p, Point q, double amplitude, double phase,
                   double phaseY, double k1, double k2) {
    // Example: p=(0,0), q=(8,0) gives m=(4,0), c1=(2,0), c2=(6,0). Each control is then pushed by
    // amplitude times sin(phase+k) in x and sin(phaseY+k) in y, so a zero amplitude draws the
    // straight line.
    const Point m{(p.x + q.x) / 2, (p.y + q.y) / 2};
    const Point c1{(p.x + m.x) / 2, (p.y + m.y) / 2};
    const Point c2{(m.x + q.x) / 2, (m.y + q.y) / 2};
    context.quadraticCurveTo(c1.x + amplitude * std::sin(phase + k1), c1.y + amplitude * std::sin(phaseY + k1),
                             m.x, m.y);
    context.quadraticCurveTo(c2.x + amplitude * std::sin(phase + k2), c2.y + amplitude * std::sin(phaseY + k2),
                             q.x, q.y);
}

}  // namespace

void strokeRoughQuad(DrawingContext& context, const std::array<Point, 4>& corners, double seed,
                     double amplitude) {
    // Jitter constants per edge; each is 1.7 times a whole number.
    static constexpr double k[4][2] = {{1.7, 5.1}, {13.6, 17.0}, {25.5, 28.9}, {37.4, 40.8}};
    const double phase = jitterPhase(seed);
    const double phaseY = jitterPhaseY(seed);
    // Begins and strokes its own path, so any path built before the call is dropped; callers fill
    // their path first and only then call this.
    context.beginPath();
    context.moveTo(corners[0].x, corners[0].y);
    for (std::size_t e = 0; e < 4; ++e) {
        addWobblyLine(context, corners[e], corners[(e + 1) % 4], amplitude, phase, phaseY, k[e][0], k[e][1]);
    }
    context.closePath();
    context.stroke();
}

void addRoughShapeCommands(DrawingContext& context, const std::vector<ShapeCommand>& commands, double dx,
                           double dy, double seed, double amplitude) {
    const double phase = jitterPhase(seed);
    const double phaseY = jitterPhaseY(seed);
    // Pieces drawn before any Move start from the offset origin (dx, dy).
    Point current{dx, dy};
    Point start{dx, dy};
    for (std::size_t index = 0; index < commands.size(); ++index) {
        const double i = static_cast<double>(index);
        // The jitter constants grow with the command index, so neighbouring pieces bend
        // differently: index 2 gives k1 = 15*1.7 = 25.5 and k2 = 17*1.7 = 28.9.
        auto wobbleTo = [&](Point q) {
            addWobblyLine(context, current, q, amplitude, phase, phaseY, (1 + 7 * i) * 1.7, (7 * i + 3) * 1.7);
        };
        const ShapeCommand::Storage& command = commands[index].command;
        if (const auto* move = std::get_if<ShapeCommand::Move>(&command)) {
            current = {move->x + dx, move->y + dy};
            start = current;
            context.moveTo(current.x, current.y);
        } else if (const auto* line = std::get_if<ShapeCommand::Line>(&command)) {
            const Point q{line->x + dx, line->y + dy};
            wobbleTo(q);
            current = q;
        } else if (const auto* cubic = std::get_if<ShapeCommand::Cubic>(&command)) {
            // Only the two control points are pushed (index 1: kA = 11.9, kB = 15.3); the end
            // point stays exact, so the next command starts where the shape says.
            const double kA = (2 + 5 * i) * 1.7;
            const double kB = (5 * i + 4) * 1.7;
            context.bezierCurveTo(cubic->x1 + dx + amplitude * std::sin(phase + kA),
                                  cubic->y1 + dy + amplitude * std::sin(phaseY + kA),
                                  cubic->x2 + dx + amplitude * std::sin(phase + kB),
                                  cubic->y2 + dy + amplitude * std::sin(phaseY + kB), cubic->x + dx, cubic->y + dy);
            current = {cubic->x + dx, cubic->y + dy};
        } else {
            // The close is drawn as a wobbly piece back to the subpath's start rather than with
            // closePath, and only when the gap is over half a unit.
            if (jsHypot(start.x - current.x, start.y - current.y) > 0.5) wobbleTo(start);
            current = start;
        }
    }
}

// Returns false without touching the path when the segment is under 1 unit long; otherwise begins
// a path and adds the pieces, leaving the stroke to the caller.
bool addRoughSegment(DrawingContext& context, Point from, Point to, double seed, double roughness,
                     double extraPhase) {
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    const double len = jsHypot(dx, dy);
    if (len < 1) return false;
    // One piece per 80 units, but never more than 1024: a connector near the coordinate limits
    // would otherwise cost hundreds of thousands of pieces. Kept a double, so a NaN length makes
    // no piece rather than an undefined conversion.
    const double n = jsMin(jsMax(2.0, jsRound(len / 80)), 1024.0);
    // Example: len 400 gives n = round(5) = 5 pieces and amplitude = roughness * min(16, 14) = 14
    // * roughness.
    const double amplitude = roughness * jsMin(len * 0.04, 14.0);
    // Unit normal of the segment: offsets along it bend each piece sideways while its end at te
    // stays on the straight line.
    const double nx = -dy / len;
    const double ny = dx / len;
    context.beginPath();
    context.moveTo(from.x, from.y);
    // extraPhase lets several segments of one element, sharing a seed, wobble differently.
    const double phase = (seed + extraPhase) * 0.001;
    for (double j = 0; j < n; ++j) {
        const double tm = (j + 0.5) / n;
        const double te = (j + 1) / n;
        const double off = std::sin(phase + 1.7 * j) * amplitude;
        context.quadraticCurveTo(from.x + dx * tm + nx * off, from.y + dy * tm + ny * off, from.x + dx * te,
                                 from.y + dy * te);
    }
    return true;
}

}  // namespace detail

namespace {

// An unset cap, like an unset join below, is drawn round.
std::string_view capWord(const std::optional<LineCap>& cap) {
    return cap ? toWord(*cap) : std::string_view("round");
}

std::string_view joinWord(const std::optional<LineJoin>& join) {
    return join ? toWord(*join) : std::string_view("round");
}

void applyCommonStyle(DrawingContext& context, const Element& element, const RenderTheme& theme,
                      const std::string& strokeColor) {
    context.setGlobalAlpha(element.opacity);
    context.setStrokeStyle(strokeColor);
    context.setLineWidth(element.strokeWidth);
    const std::string& fill = element.fillColor.rawValue;
    // Both "transparent" and, through paintColor, "none" become a fully transparent fill.
    context.setFillStyle(fill == "transparent" ? std::string("rgba(0,0,0,0)") : detail::paintColor(fill));
    context.setLineCap(std::string(capWord(element.lineCap)));
    context.setLineJoin(std::string(joinWord(element.lineJoin)));

    const double w = element.strokeWidth;
    switch (element.strokeStyle.value_or(StrokeStyle::solid)) {
    case StrokeStyle::solid:
        context.setLineDash({});
        break;
    case StrokeStyle::dashed:
        // Dashes scale with the width: w = 2 gives 12-unit dashes and 6-unit gaps.
        context.setLineDash({4 * w + 4, 2 * w + 2});
        break;
    case StrokeStyle::dotted:
        // Dots of length w every 4w: w = 2 gives a dot every 8 units.
        context.setLineDash({w, 3 * w});
        context.setLineCap("round");  // dots are always round
        break;
    }

    // The shadow is set only for a positive blur; its offsets default to 4 and 4.
    if (element.shadowBlur && *element.shadowBlur > 0) {
        context.setShadowBlur(*element.shadowBlur);
        const std::string color = element.shadowColor ? element.shadowColor->rawValue : "rgba(0,0,0,0.35)";
        context.setShadowColor(shadowColorForTheme(color, theme.isLight));
        context.setShadowOffsetX(element.shadowOffsetX.value_or(4));
        context.setShadowOffsetY(element.shadowOffsetY.value_or(4));
    }

    // A NaN rotation compares unequal to 0 but is skipped, as is 0 itself.
    if (element.rotation && *element.rotation != 0 && !std::isnan(*element.rotation)) {
        // Rotation turns about the centre of the element's bounds, taken without an index.
        const NormalizedRect bounds = getElementBounds(element, static_cast<const ElementIndex*>(nullptr));
        const double cx = bounds.x + bounds.w / 2;
        const double cy = bounds.y + bounds.h / 2;
        context.translate(cx, cy);
        context.rotate(*element.rotation);
        context.translate(-cx, -cy);
    }
}

}  // namespace

void drawElement(DrawingContext& context, const Element& element, const ElementIndex* index,
                 const std::optional<std::string>& editingShapeLabelId,
                 const RenderEnvironment& environment) {
    const RenderTheme& theme = environment.theme;
    const std::string strokeColor = detail::paintColor(
        resolveStrokeColorForTheme(element.strokeColor.rawValue, theme, element.fillColor.rawValue));

    // Paired with the restore at the end, which undoes every style, shadow and rotation set below.
    context.save();
    applyCommonStyle(context, element, theme, strokeColor);

    // seed is the hash of the id; labelEditing holds only when the ids compare equal; plain, set
    // for roughness under 0.05, makes painters stroke exact paths instead of wobbly ones.
    detail::PaintJob job{element,
                         index,
                         environment,
                         strokeColor,
                         static_cast<double>(hashId(element.id)),
                         editingShapeLabelId && jsStringEquals(*editingShapeLabelId, element.id),
                         element.roughness < 0.05};

    const Element::Payload& payload = element.payload;
    switch (payload.type()) {
    case ElementType::rectangle: detail::paintRectangle(context, job, *payload.box()); break;
    case ElementType::ellipse: detail::paintEllipse(context, job, *payload.box()); break;
    case ElementType::rhombus: detail::paintRhombus(context, job, *payload.box()); break;
    case ElementType::shape: detail::paintShape(context, job, *payload.shape()); break;
    // Only job.strokeColor changes here; the context's stroke style keeps the fill-aware colour
    // from applyCommonStyle unless the painter sets it again, as paintGenericIcon does.
    case ElementType::stencil:
        // A stencil's ink ignores its fill.
        job.strokeColor = detail::paintColor(
            resolveStrokeColorForTheme(element.strokeColor.rawValue, theme, std::nullopt));
        detail::paintStencil(context, job, *payload.stencil());
        break;
    case ElementType::line:
    case ElementType::arrow: detail::paintConnector(context, job); break;
    case ElementType::curve: detail::paintCurve(context, job, *payload.curve()); break;
    case ElementType::polygon: detail::paintPolygon(context, job, *payload.polygon()); break;
    case ElementType::freehand: detail::paintFreehand(context, job, *payload.freehand()); break;
    case ElementType::text: detail::paintText(context, job, *payload.text()); break;
    case ElementType::image: detail::paintImage(context, job, *payload.image()); break;
    }
    context.restore();
}

// Follows paintStencil's order: an embedded source first, then a generic icon (which asks for no
// picture), then a bundled icon.
const std::string* pictureSourceOf(const Element& element) {
    if (const auto* stencil = element.payload.stencil()) {
        if (const auto* embedded = std::get_if<StencilSource::Embedded>(&stencil->source.kind)) return &embedded->src;
        // Generic icons are drawn as strokes, and win over a bundled icon of the same reference.
        const std::string& ref = std::get<StencilSource::Builtin>(stencil->source.kind).ref;
        if (getGenericIcon(ref)) return nullptr;
        if (const BundledIcon* icon = BundledIconPacks::icon(ref)) return &icon->src;
        return nullptr;
    }
    if (const auto* image = element.payload.image()) return &image->src;
    return nullptr;
}

}  // namespace dv
