/*
 * Charges each source of a picture once against a pixel budget and an SVG-time budget, keeping the
 * first decision for each source text in a map under one mutex. A first request goes through
 * decide: SVG reading time is charged before the store is asked, then a loaded raster is charged
 * its decoded pixels and a vector image its drawing time. Raster decisions go back to the store on
 * later requests, while vector images and failures are held here. After sealing, undecided sources
 * count as strays.
 */
#include "DVRender/Images/ImageBudget.hpp"
#include "DVRender/Images/SVGImage.hpp"
#include "Platform/ImageIO/ImageSource.hpp"

#include <limits>

namespace dv {

namespace {

// Strays of every provider in the process, read by straysInProcess.
std::atomic<std::size_t> straysOfProcess{0};

// Products kept far from overflow: costs past any budget are all alike.
std::int64_t product(std::int64_t count, std::int64_t each) {
    // Capped at a quarter of the int64 range so that the sum of three capped products in ofDrawing
    // cannot overflow.
    constexpr std::int64_t ceiling = std::numeric_limits<std::int64_t>::max() / 4;
    if (count <= 0) return 0;
    return count > ceiling / each ? ceiling : count * each;
}

}  // namespace

std::int64_t SVGTime::ofSource(std::size_t sourceBytes) {
    // The size is clamped before the cast so it stays a positive int64; 1,000,000 bytes cost
    // 150,000,000 ns, returned as 150,000 microseconds.
    return product(static_cast<std::int64_t>(std::min<std::size_t>(sourceBytes, std::numeric_limits<std::int64_t>::max() / 4)),
                   nanosecondsPerSourceByte) / 1000;
}

std::int64_t SVGTime::ofDrawing(const SVGCost& cost) {
    return product(cost.nodes, microsecondsPerNode) + product(cost.work, microsecondsPerWork) +
           product(cost.textBytes, microsecondsPerTextByte);
}

ImageLookup BudgetedImages::image(const std::string& src) { return decide(src, true); }

void BudgetedImages::lookUpAhead(const std::string& src) { decide(src, false); }

void BudgetedImages::seal() {
    std::lock_guard guard(lock_);
    sealed_ = true;
}

std::size_t BudgetedImages::strays() const {
    std::lock_guard guard(lock_);
    return strays_;
}

std::size_t BudgetedImages::straysInProcess() { return straysOfProcess.load(); }

// Decisions are taken one at a time under the lock, each in full (the store's work included), so
// that they follow the order in which sources are first asked for; after sealing, answers only
// read them.
ImageLookup BudgetedImages::decide(const std::string& src, bool copyKey) {
    std::unique_lock guard(lock_);
    if (auto it = decisions_.find(std::string_view(src)); it != decisions_.end()) {
        // A raster image is not held here, so it is asked of the store again, outside the lock.
        if (!it->second.fromStore) return it->second.held;
        guard.unlock();
        return images_.image(src);
    }
    if (sealed_) {
        ++strays_;
        straysOfProcess.fetch_add(1);
        return ImageLookup::failed();
    }
    Decision decision;
    // lookUpAhead keys the map by the caller's text without copying; image copies it so the key
    // outlives `src`.
    if (copyKey) decision.ownKey = std::make_unique<const std::string>(src);
    const std::string_view key = copyKey ? std::string_view(*decision.ownKey) : std::string_view(src);
    // A refusal is recorded, so later requests fail alike without being charged again.
    auto refuse = [&] {
        decision.held = ImageLookup::failed();
        decisions_.emplace(key, std::move(decision));
        return ImageLookup::failed();
    };
    // An SVG source costs its reading whether or not it is drawn: past the budget it is not read.
    if (RenderImage::isVectorSource(src)) {
        const std::int64_t reading = SVGTime::ofSource(src.size());
        if (reading > svgLeft_) return refuse();
        svgLeft_ -= reading;
    }
    ImageLookup lookup = images_.image(src);
    // A failed lookup is remembered as it is; only any SVG reading time was charged.
    if (lookup.kind != ImageLookup::Kind::loaded || !lookup.image) {
        decision.held = lookup;
        decisions_.emplace(key, std::move(decision));
        return lookup;
    }
    const RenderImage::Content& content = lookup.image->content();
    const bool raster = content.kind == RenderImage::Content::Kind::raster;
    if (raster) {
        const std::int64_t pixels = content.raster->decodedPixels();
        if (pixels > left_) return refuse();
        left_ -= pixels;
        decision.fromStore = true;
    } else {
        const std::int64_t drawing = content.vector ? SVGTime::ofDrawing(content.vector->cost()) : 0;
        if (drawing > svgLeft_) return refuse();
        svgLeft_ -= drawing;
        decision.held = lookup;
    }
    // Kept bytes are counted once for each distinct image identity, even when several sources give
    // the same image.
    if (seen_.insert(lookup.image->identity()).second) {
        seenBytes_ += ImageStore::heldBytes(lookup, src.size());
        seenParsedBytes_ += ImageStore::parsedBytes(lookup);
    }
    decisions_.emplace(key, std::move(decision));
    return lookup;
}

std::int64_t BudgetedImages::svgLeft() const {
    std::lock_guard guard(lock_);
    return svgLeft_;
}

bool BudgetedImages::keepsImagesSeen() const {
    std::lock_guard guard(lock_);
    return seenBytes_ <= keptBytes_ && seenParsedBytes_ <= keptParsedBytes_;
}

std::int64_t BudgetedImages::left() const {
    std::lock_guard guard(lock_);
    return left_;
}

}  // namespace dv
