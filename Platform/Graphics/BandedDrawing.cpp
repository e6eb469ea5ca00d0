#include "Platform/Graphics/BandedDrawing.hpp"

#include "Platform/Graphics/Bitmap.hpp"
#include "Platform/Graphics/GraphicsContext.hpp"
#include "Platform/Threads/BandThreads.hpp"
#include "Platform/Threads/Parallelism.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

namespace dv::gfx {

namespace {

int bandCountAtMost(int height, std::int64_t most, int minRows) {
    const std::int64_t bands = std::min(most, std::int64_t{height} / std::max(minRows, 1));
    return bands < 2 ? 1 : static_cast<int>(bands);
}

}  // namespace

int bandCountAtMost(int height, std::int64_t most) { return bandCountAtMost(height, most, BAND_MIN_ROWS); }

int bandCount(int width, int height, int most) {
    const std::int64_t pixels = std::int64_t{width} * height;
    const auto free = static_cast<std::int64_t>(freeProcessorCount());
    return bandCountAtMost(height, std::min({pixels / BAND_MIN_PIXELS, free, std::int64_t{most}}));
}

int bandCountFor(int width, int height, std::int64_t maxPixels, int most, std::optional<int> asked) {
    if (asked) return bandCountAtMost(height, *asked, ASKED_BAND_MIN_ROWS);
    return std::int64_t{width} * height <= maxPixels ? bandCount(width, height, most) : 1;
}

int heavyBandCount(int width, int height, std::int64_t maxPixels) {
    if (std::int64_t{width} * height > maxPixels) return 1;
    const auto free = static_cast<std::int64_t>(freeProcessorCount());
    return bandCountAtMost(height, std::min<std::int64_t>(free, MAX_BANDS), HEAVY_BAND_MIN_ROWS);
}

std::vector<BandRows> bandsByCost(int height, int bands, std::span<const BandWork> work, int minRows) {
    height = std::max(height, 0);
    minRows = std::max(minRows, 1);
    bands = bandCountAtMost(height, bands, minRows);
    if (bands < 2) return {{0, height, 0, height}};
    std::vector<int> edges{0};
    // The cost of each row: every part's cost spread evenly over the rows it touches, added up
    // as a running change of cost per row.
    std::vector<double> change(static_cast<std::size_t>(height) + 1, 0.0);
    double total = 0;
    for (const BandWork& part : work) {
        if (!(part.cost > 0) || !std::isfinite(part.cost)) continue;
        int top = 0, bottom = height;
        if (std::isfinite(part.top) && std::isfinite(part.bottom) && part.bottom > part.top) {
            top = static_cast<int>(std::clamp(std::floor(part.top), 0.0, static_cast<double>(height)));
            bottom = static_cast<int>(std::clamp(std::ceil(part.bottom), 0.0, static_cast<double>(height)));
            if (bottom <= top) continue;  // wholly above or below the picture
        }
        const double perRow = part.cost / (bottom - top);
        change[static_cast<std::size_t>(top)] += perRow;
        change[static_cast<std::size_t>(bottom)] -= perRow;
        total += part.cost;
    }
    // Every edge where the rows above it carry its share of the cost, kept far enough from the
    // edge before it and from the end for the bands still to come.
    double rate = 0, above = 0;
    int row = 0;
    for (int k = 1; k < bands; ++k) {
        const int lowest = edges.back() + minRows;
        const int highest = height - (bands - k) * minRows;
        const double share = total * k / bands;
        int edge = static_cast<int>(std::int64_t{height} * k / bands);
        if (total > 0) {
            while (row < highest && above + rate + change[static_cast<std::size_t>(row)] <= share) {
                rate += change[static_cast<std::size_t>(row)];
                above += rate;
                ++row;
            }
            edge = row;
        }
        edges.push_back(std::clamp(edge, lowest, highest));
    }
    edges.push_back(height);
    std::vector<BandRows> rows;
    for (std::size_t k = 0; k + 1 < edges.size(); ++k)
        rows.push_back({edges[k], edges[k + 1], std::max(0, edges[k] - BAND_OVERLAP_ROWS),
                        std::min(height, edges[k + 1] + BAND_OVERLAP_ROWS)});
    return rows;
}

bool drawInBands(Bitmap& bitmap, const std::vector<BandRows>& bands,
                 const std::function<void(const std::shared_ptr<GraphicsContext>& context, const BandRows& band)>& draw) {
    const int w = bitmap.width();
    const std::size_t count = bands.size();
    if (count == 0) return true;
    // A band draws beyond its rows (it has no clip), so every band but the first draws into a
    // bitmap of its own, cleared, whose memory is touched only where the band draws.
    std::vector<Bitmap> layers;
    for (std::size_t band = 1; band < count; ++band) {
        auto made = Bitmap::create(w, bitmap.height());
        if (!made) return false;
        layers.push_back(std::move(*made));
    }
    auto target = [&](std::size_t band) -> Bitmap& { return band == 0 ? bitmap : layers[band - 1]; };
    std::vector<std::exception_ptr> errors(count);
    const std::function<void(std::size_t)> work = [&](std::size_t band) {
        try {
            const BandRows& rows = bands[band];
            ContextOptions options;
            options.workRows = {rows.drawnTop, rows.drawnBottom};
            options.keptRows = {rows.top, rows.bottom};
            auto context = std::make_shared<GraphicsContext>(target(band), options);
            draw(context, rows);
        } catch (...) {
            errors[band] = std::current_exception();
        }
    };
    detail::runOnBandWorkers(count, work);
    for (const auto& error : errors)
        if (error) std::rethrow_exception(error);
    // The first band was drawn in place; the others' own rows are copied over it, at once.
    const std::function<void(std::size_t)> copy = [&](std::size_t index) {
        const std::size_t band = index + 1;
        const Bitmap& mine = target(band);
        for (int y = bands[band].top; y < bands[band].bottom; ++y)
            std::memcpy(bitmap.row(y), mine.row(y), static_cast<std::size_t>(w) * sizeof(std::uint32_t));
    };
    if (count > 1) detail::runOnBandWorkers(count - 1, copy);
    return true;
}

}  // namespace dv::gfx
