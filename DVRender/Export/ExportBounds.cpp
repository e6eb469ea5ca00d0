/*
 * Computes the board rectangle an export covers by folding each element's extent, then each
 * connector-label box, into one running minimum and maximum. BoundsFold holds that running box.
 * exportBounds picks the extent rule for each element type and feeds it to the fold.
 * computeExportBounds builds the index and label layout for callers that have neither.
 * resolveCanvasBackground is unrelated to bounds and only picks the export's canvas colour.
 */
#include "DVRender/Export/ExportBounds.hpp"

#include "DVGeometry/ConnectorGeometry.hpp"
#include "DVGeometry/ConnectorLabelLayout.hpp"
#include "DVGeometry/ElementIndex.hpp"
#include "DVGeometry/ShapeGeometry.hpp"
#include "DVModel/Hashing.hpp"
#include "DVModel/JSNumber.hpp"
#include "DVModel/JSString.hpp"
#include "DVModel/StencilRegistry.hpp"

#include <cmath>
#include <limits>

namespace dv {

namespace {

struct BoundsFold {
    // Starting at +infinity and -infinity lets the first add take every side outright; with no
    // elements and no label boxes these values come back unchanged.
    ExportBounds bounds{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};

    void add(double left, double top, double right, double bottom) {
        bounds.minX = jsMin(bounds.minX, left);
        bounds.minY = jsMin(bounds.minY, top);
        bounds.maxX = jsMax(bounds.maxX, right);
        bounds.maxY = jsMax(bounds.maxY, bottom);
    }
    // A negative size extends back from the origin: x=10, w=-4 gives left 6 and right 10.
    void addNormalized(double x, double y, double w, double h) {
        double left = w < 0 ? x + w : x;
        double top = h < 0 ? y + h : y;
        add(left, top, left + std::fabs(w), top + std::fabs(h));
    }
    void addPoints(const std::vector<Point>& points) {
        for (const Point& p : points) add(p.x, p.y, p.x, p.y);
    }
};

}  // namespace

ExportBounds exportBounds(const ElementIndex& index, const ConnectorLabelBoxes& labelBoxes) {
    BoundsFold fold;
    for (const Element& element : index.elements()) {
        const auto& payload = element.payload;
        switch (element.type()) {
            case ElementType::rectangle:
            case ElementType::ellipse:
            case ElementType::rhombus:
                fold.addNormalized(element.x, element.y, payload.box()->width, payload.box()->height);
                break;
            case ElementType::shape:
                fold.addNormalized(element.x, element.y, payload.shape()->width, payload.shape()->height);
                break;
            case ElementType::text:
                fold.addNormalized(element.x, element.y, payload.text()->width, payload.text()->height);
                break;
            case ElementType::image:
                fold.addNormalized(element.x, element.y, payload.image()->width, payload.image()->height);
                break;
            case ElementType::stencil: {
                const Element::Stencil& s = *payload.stencil();
                double w = std::fabs(s.width);
                double left = s.width < 0 ? element.x + s.width : element.x;
                double top = s.height < 0 ? element.y + s.height : element.y;
                double bottom = top + std::fabs(s.height);
                // Only a non-empty label widens the box to the registry's caption width for this
                // width; otherwise the box keeps the stencil's own width.
                bool captioned = s.label && !s.label->empty();
                double captionWidth = captioned ? StencilRegistry::getStencilLabelWidth(w) : w;
                // The caption box is centred on the stencil, and the label height is added below
                // its bottom.
                double centre = left + w / 2;
                fold.add(centre - captionWidth / 2, top, centre + captionWidth / 2,
                         bottom + getStencilLabelHeight(s));
                break;
            }
            case ElementType::line:
            case ElementType::arrow: {
                // The index is passed so that getElementBounds can work from the other elements,
                // not only this one.
                NormalizedRect r = getElementBounds(element, &index);
                fold.add(r.x, r.y, r.x + r.w, r.y + r.h);
                break;
            }
            case ElementType::curve: {
                const Element::Curve& c = *payload.curve();
                // The box spans the start point, the end point and the control point, so it holds
                // the quadratic curve between them.
                fold.add(jsMin(element.x, c.x2, c.cx), jsMin(element.y, c.y2, c.cy), jsMax(element.x, c.x2, c.cx),
                         jsMax(element.y, c.y2, c.cy));
                break;
            }
            case ElementType::polygon:
                // Points are folded as stored, without adding element.x or element.y.
                fold.addPoints(payload.polygon()->points);
                break;
            case ElementType::freehand:
                fold.addPoints(payload.freehand()->points);
                break;
        }
    }
    // Label boxes are centred on x and y: x=50 and w=20 give 40 to 60.
    for (const LabelBox& box : labelBoxes.values())
        fold.add(box.x - box.w / 2, box.y - box.h / 2, box.x + box.w / 2, box.y + box.h / 2);
    return fold.bounds;
}

ExportBounds computeExportBounds(const std::vector<Element>& elements) {
    ElementIndex index(elements);
    // The index and layout are built for this call alone; callers that also draw pass their own to
    // exportBounds.
    return exportBounds(index, ConnectorLabelLayout::once(index).boxes());
}

std::string resolveCanvasBackground(std::string_view color) {
    std::string trimmed = jsTrim(color);
    // A colour that is empty or only white space falls back to the default.
    if (trimmed.empty()) return "#080808";
    return trimmed;
}

}  // namespace dv
