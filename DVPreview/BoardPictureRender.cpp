// Rendering a board's picture through the raster export, with the process-wide image store.

#include "DVPreview/BoardPicture.hpp"
#include "DVRender/Images/ImageBudget.hpp"
#include "DVRender/Images/ImageStore.hpp"
#include "DVRender/Scene/ElementPainting.hpp"

#include <utility>

namespace dv {

namespace {

// A picture's image sources, of every kind, are looked up in the order a drawing in one band
// asks for them, before any drawing (which may run on several threads at once, measuring and
// drawing bands in any order): every budget takes them in that order. The elements must stay
// as they are while the picture is drawn.
void lookUpInBoardOrder(BudgetedImages& images, const std::vector<Element>& elements) {
    for (const Element& element : elements)
        if (const std::string* src = pictureSourceOf(element)) images.lookUpAhead(*src);
    images.seal();
}

}  // namespace

std::optional<gfx::ImageRef> BoardPicture::image(std::vector<Element> elements, const RenderTheme& theme,
                                                 double maxPixelSide) {
    // An empty board needs nothing of the image store: it is not even made.
    if (elements.empty()) return std::nullopt;
    // The same plan as `plan`, from the scene the drawing uses.
    BudgetedImages images(ImageStore::shared());
    // The scene takes the elements' storage over as it is: the sources stay where they were.
    lookUpInBoardOrder(images, elements);
    RenderEnvironment environment(theme, images);
    return renderExportImage(
        std::move(elements), true, theme.canvasBackground,
        [maxPixelSide](const ExportRasterPlan& exportPlan) { return capped(exportPlan, maxPixelSide); }, environment);
}

std::optional<std::vector<std::uint8_t>> BoardPicture::png(const std::vector<Element>& elements,
                                                           const RenderTheme& theme, double maxPixelSide) {
    auto p = plan(elements, theme, maxPixelSide);
    if (!p) return std::nullopt;
    BudgetedImages images(ImageStore::shared());
    lookUpInBoardOrder(images, elements);
    RenderEnvironment environment(theme, images);
    try {
        return exportPNGData(elements, *p, environment);
    } catch (const ExportError&) {
        return std::nullopt;
    }
}

namespace detail {

std::optional<gfx::ImageRef> boardImageInBands(const std::vector<Element>& elements, const RenderTheme& theme,
                                               double maxPixelSide, int bands, ImageProvider& store) {
    auto p = BoardPicture::plan(elements, theme, maxPixelSide);
    if (!p) return std::nullopt;
    BudgetedImages images(store);
    lookUpInBoardOrder(images, elements);
    RenderEnvironment environment(theme, images);
    return renderExportImageInBands(elements, *p, environment, bands);
}

}  // namespace detail

}  // namespace dv
