/*
 * Builds render snapshots of a scene and keeps what it can between builds: each visible element is
 * recorded into a display list under an ElementRenderKey and reused while a new key compares
 * equal. `snapshot` takes the incremental path only when changed positions are given and an
 * earlier build exists; otherwise `full` rebuilds the index, the map from bound elements to the
 * connectors that name them, the visible list, the label layout and the labels. `incremental`
 * re-keys only the changed positions and their dependent connectors, patches a spare element list
 * instead of copying, and re-records only the labels it must, falling back to `relabel`. The state
 * these share (`entries_`, `labels_`, `labelPositions_`, `labelLayout_`, `last_`) must stay in
 * step, which is why every path ends by refreshing it.
 */
#include "DVRender/Editor/RenderCache.hpp"

#include "DVGeometry/ConnectorGeometry.hpp"
#include "DVModel/JSNumber.hpp"
#include "DVRender/Canvas/RecordingContext.hpp"
#include "DVRender/Scene/ElementPainting.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace dv {

namespace {

// Two absent texts are equal, one absent and one present are not, and two present ones are
// compared with jsStringEquals.
bool sameOptionalText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || jsStringEquals(*a, *b);
}

// Only the light flag and the background colour take part, so a theme differing in any other field
// still counts as the same for cache reuse.
bool sameTheme(const RenderTheme& a, const RenderTheme& b) {
    return a.isLight == b.isLight && jsStringEquals(a.canvasBackground, b.canvasBackground);
}

// An element with no visibility value counts as visible.
bool isVisible(const Element& element) { return element.visible.value_or(true); }

}  // namespace

ElementRenderKey::ElementRenderKey(const Element& e, const ElementIndex& index, const RenderTheme& t,
                                   const std::optional<std::string>& editingShapeLabelId, ImageProvider* images)
    : element(e), theme(t) {
    // Only a connector bound at either end gets resolved geometry, since where it is drawn depends
    // on other elements; an unbound connector leaves the vector empty.
    if (auto ends = connectorEnds(e); ends && (ends->startElementId || ends->endElementId)) {
        if (ends->routing == ConnectorRouting::elbow) {
            // The elbow route is flattened into x,y pairs, so a route of three points gives six
            // numbers.
            for (const Point& p : resolveConnectorRoute(*ends, index)) {
                resolvedGeometry.push_back(p.x);
                resolvedGeometry.push_back(p.y);
            }
        } else {
            const ConnectorEndpoints p = resolveArrowEndpoints(*ends, index);
            resolvedGeometry = {p.x, p.y, p.x2, p.y2};
        }
    }
    // True only when the label being edited belongs to this very element.
    labelHidden = editingShapeLabelId && jsStringEquals(*editingShapeLabelId, e.id);
    // The picture an element shows makes its painting depend on the image's loading state.
    if (const std::string* source = pictureSourceOf(e); source && images) imageState = images->image(*source).stateKey();
}

// The cheap fields are compared first; the full element comparison runs only when everything else
// already matches.
bool ElementRenderKey::operator==(const ElementRenderKey& other) const {
    if (labelHidden != other.labelHidden) return false;
    if (imageState != other.imageState) return false;
    if (!sameTheme(theme, other.theme)) return false;
    if (resolvedGeometry.size() != other.resolvedGeometry.size()) return false;
    for (std::size_t i = 0; i < resolvedGeometry.size(); ++i) {
        // Coordinates are compared bit for bit: a NaN equals a NaN with the same bits, so it does
        // not force a new recording each build, while 0 and -0 differ.
        if (std::bit_cast<std::uint64_t>(resolvedGeometry[i]) != std::bit_cast<std::uint64_t>(other.resolvedGeometry[i])) {
            return false;
        }
    }
    return element.isIdentical(other.element);
}

// A recording's drawn bounds are widened by the cull bounds; when the display list reports none,
// the cull bounds stand alone.
RenderedElement::RenderedElement(std::string i, ElementRenderKey k, DisplayList list, NormalizedRect cull)
    : id(std::move(i)), key(std::move(k)), displayList(std::move(list)), cullBounds(cull) {
    drawnBounds = displayList.drawnBounds();
    if (drawnBounds.rect) drawnBounds.unionWith(cullBounds);
    else drawnBounds.rect = cullBounds;
}

namespace {
// Edges are inclusive: a rect at x 0 with width 10 meets one starting at x 10.
bool meets(const NormalizedRect& a, const NormalizedRect& b) {
    return a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h;
}
}  // namespace

bool RenderedElement::intersects(const NormalizedRect& rect) const { return meets(rect, cullBounds); }

// Starts from the element's bounds, replaces them with the axis-aligned box of the rotated rect
// when there is a rotation, then pads for stroke and shadow.
NormalizedRect cullBounds(const Element& element, const ElementIndex& index) {
    NormalizedRect r = getElementBounds(element, &index);
    // An absent, zero or NaN rotation keeps the unrotated rect.
    if (element.rotation && *element.rotation != 0 && !std::isnan(*element.rotation)) {
        const double cx = r.x + r.w / 2, cy = r.y + r.h / 2;
        const double c = std::cos(*element.rotation), s = std::sin(*element.rotation);
        double minX = 0, minY = 0, maxX = 0, maxY = 0;
        bool first = true;
        // Each corner is rotated about the centre; a 10 by 10 square at pi/4 puts its corners
        // about 7.07 from the centre, so its box becomes about 14.14 wide.
        for (const Point p : {Point{r.x, r.y}, Point{r.x + r.w, r.y}, Point{r.x + r.w, r.y + r.h}, Point{r.x, r.y + r.h}}) {
            const double dx = p.x - cx, dy = p.y - cy;
            const double x = cx + dx * c - dy * s, y = cy + dx * s + dy * c;
            // The first corner seeds all four extremes, and later corners widen them.
            minX = first ? x : jsMin({minX, x});
            minY = first ? y : jsMin({minY, y});
            maxX = first ? x : jsMax({maxX, x});
            maxY = first ? y : jsMax({maxY, y});
            first = false;
        }
        r = {minX, minY, maxX - minX, maxY - minY};
    }
    // For shadow blur 6, stroke width 2 and shadow offsets 3 and -5, the margin is 6 + 1 + 5 + 4 =
    // 16, so the rect grows by 16 on each side.
    const double margin = element.shadowBlur.value_or(0) + element.strokeWidth * 0.5 +
                          jsMax({std::fabs(element.shadowOffsetX.value_or(0)), std::fabs(element.shadowOffsetY.value_or(0))}) + 4;
    return {r.x - margin, r.y - margin, r.w + 2 * margin, r.h + 2 * margin};
}

// The device padding of a recording is in device pixels: seen in board units at the context's
// scale.
void RenderSnapshot::draw(DrawingContext& context, const std::optional<NormalizedRect>& visibleRect) const {
    // The scale comes from the transform's determinant, so a transform with 2 on the diagonal and
    // no skew gives a scale of 2.
    const auto& m = context.state().transform.values();
    const double scale = std::sqrt(std::fabs(m[0] * m[3] - m[1] * m[2]));
    // With no visible rect everything is drawn; otherwise the kept bounds are tried first and,
    // only if they miss, the drawn bounds at this scale, which can reach further.
    auto inView = [&](const NormalizedRect& kept, const DrawnBounds& drawn) {
        if (!visibleRect || meets(*visibleRect, kept)) return true;
        const auto reach = drawn.rectForDeviceScale(scale);
        return reach && meets(*visibleRect, *reach);
    };
    // Elements are replayed before labels, so labels paint over every element.
    for (const RenderedElementRef& element : elements) {
        if (inView(element->cullBounds, element->drawnBounds)) element->displayList.replay(context);
    }
    for (const ConnectorLabelItemRef& label : labels) {
        if (inView(label->bounds, label->drawnBounds)) label->displayList.replay(context);
    }
}

// Reuses the cached recording when the entry under the element's id has an equal key, otherwise
// records the element afresh; either way the result is stored in `into` under that id.
RenderedElementRef RenderCache::keyed(const Element& element, const ElementIndex& index,
                                      const RenderEnvironment& environment,
                                      const std::optional<std::string>& editingShapeLabelId,
                                      std::unordered_map<JSStringKey, RenderedElementRef>& into) {
    ElementRenderKey key(element, index, environment.theme, editingShapeLabelId, environment.images);
    // Elements sharing an id share one entry, and the last one keyed wins it.
    if (auto it = entries_.find(JSStringKey(element.id)); it != entries_.end() && it->second->key == key) {
        into[JSStringKey(element.id)] = it->second;
        return it->second;
    }
    // Drawing into a recording context yields a display list that can be replayed later on any
    // context.
    RecordingContext recording;
    drawElement(recording, element, &index, editingShapeLabelId, environment);
    auto rendered = std::make_shared<const RenderedElement>(element.id, std::move(key), recording.displayList(),
                                                            cullBounds(element, index));
    into[JSStringKey(element.id)] = rendered;
    return rendered;
}

namespace {

// A connector counts as labelled only when its label text is present and not empty.
bool hasPaintedLabel(const Element& element) {
    const ConnectorFields* connector = element.payload.connector();
    return connector && connector->label && !connector->label->empty();
}

// Same bit-for-bit comparison as the resolved geometry, so a box with NaN or -0 is matched
// exactly.
bool sameBox(const LabelBox& a, const LabelBox& b) {
    return std::bit_cast<std::uint64_t>(a.x) == std::bit_cast<std::uint64_t>(b.x) &&
           std::bit_cast<std::uint64_t>(a.y) == std::bit_cast<std::uint64_t>(b.y) &&
           std::bit_cast<std::uint64_t>(a.w) == std::bit_cast<std::uint64_t>(b.w) &&
           std::bit_cast<std::uint64_t>(a.h) == std::bit_cast<std::uint64_t>(b.h);
}

// The label `element` paints now, `old` itself when its recording still holds.
std::optional<ConnectorLabelItemRef> labelOf(const Element& element, const ConnectorLabelBoxes& boxes,
                                             const RenderEnvironment& environment,
                                             const std::optional<std::string>& editingShapeLabelId,
                                             const ConnectorLabelItemRef& old) {
    // Only `old` is offered for reuse, and the item list is built from this single element.
    std::unordered_map<JSStringKey, ConnectorLabelItem> reusing;
    if (old) reusing.emplace(JSStringKey(old->id), *old);
    std::vector<ConnectorLabelItem> items = connectorLabelItems(
        std::vector<Element>{element}, boxes, environment.theme.canvasBackground, editingShapeLabelId, environment, reusing);
    // No item means the element paints no label now.
    if (items.empty()) return std::nullopt;
    // An equal key hands back the very same shared item, so snapshots keep pointing at one
    // recording.
    if (old && items.front().key == old->key) return old;
    return std::make_shared<const ConnectorLabelItem>(std::move(items.front()));
}

}  // namespace

// Every current label is offered for reuse by id, then `labels_` and `labelPositions_` are rebuilt
// from scratch in element order.
void RenderCache::relabel(const ElementIndex& scene, const RenderEnvironment& environment,
                          const std::optional<std::string>& editingShapeLabelId) {
    std::unordered_map<JSStringKey, ConnectorLabelItem> reusing;
    std::unordered_map<JSStringKey, ConnectorLabelItemRef> kept;
    for (const ConnectorLabelItemRef& item : labels_) {
        // With duplicate ids the later item replaces the earlier in both maps.
        reusing.insert_or_assign(JSStringKey(item->id), *item);
        kept.insert_or_assign(JSStringKey(item->id), item);
    }
    const std::vector<Element>& elements = scene.elements();
    std::vector<ConnectorLabelItem> items = connectorLabelItems(elements, labelLayout_.boxes(),
                                                                environment.theme.canvasBackground,
                                                                editingShapeLabelId, environment, reusing);
    labels_.clear();
    labelPositions_.clear();
    labels_.reserve(items.size());
    labelPositions_.reserve(items.size());
    // Items come in element order, one per labelled connector with a box; elements sharing an
    // id share their box, so the next labelled element of the item's id is the one it paints.
    std::size_t at = 0;
    // Because `at` only moves forward, `labelPositions_` stays ascending, which the binary
    // searches in `relabelAt` rely on.
    for (ConnectorLabelItem& item : items) {
        while (at < elements.size() && !(hasPaintedLabel(elements[at]) && jsStringEquals(elements[at].id, item.id))) ++at;
        // When no element matches, the recorded position is at or past the end, and `rebox` then
        // asks for the full pass.
        labelPositions_.push_back(at++);
        auto same = kept.find(JSStringKey(item.id));
        // An unchanged key keeps the old shared item rather than the new copy.
        if (same != kept.end() && same->second->key == item.key) labels_.push_back(same->second);
        else labels_.push_back(std::make_shared<const ConnectorLabelItem>(std::move(item)));
    }
}

// Returns false when the patch cannot be trusted, and the caller then runs `relabel`; `rekeyed` is
// indexed by element position.
bool RenderCache::relabelAt(const ElementIndex& scene, const RenderEnvironment& environment,
                            const std::optional<std::string>& editingShapeLabelId, const std::vector<bool>& rekeyed) {
    // Only labels of re-keyed connectors and labels whose box moved are recorded again; a
    // label that appears or goes changes the list's shape and takes the full pass.
    const std::vector<Element>& elements = scene.elements();
    const ConnectorLabelBoxes& boxes = labelLayout_.boxes();
    for (std::size_t position = 0; position < rekeyed.size(); ++position) {
        if (!rekeyed[position]) continue;
        // Binary search on the ascending positions finds this element's label slot, if it has one.
        const auto slot = std::lower_bound(labelPositions_.begin(), labelPositions_.end(), position);
        const bool had = slot != labelPositions_.end() && *slot == position;
        const std::size_t k = static_cast<std::size_t>(slot - labelPositions_.begin());
        auto now = labelOf(elements[position], boxes, environment, editingShapeLabelId, had ? labels_[k] : nullptr);
        // A label appearing or vanishing changes the shape of the list.
        if (had != now.has_value()) return false;
        if (now) labels_[k] = std::move(*now);
    }
    // Labels of re-keyed positions were already handled above; for the others, a missing box
    // forces the full pass, an unchanged box keeps the label, and a moved box re-records it.
    auto rebox = [&](std::size_t k) {
        const std::size_t position = labelPositions_[k];
        if (position >= rekeyed.size()) return false;
        if (rekeyed[position]) return true;
        const std::optional<LabelBox> box = boxes[labels_[k]->id];
        if (!box) return false;
        if (sameBox(*box, labels_[k]->key.box)) return true;
        auto now = labelOf(elements[position], boxes, environment, editingShapeLabelId, labels_[k]);
        if (!now) return false;
        labels_[k] = std::move(*now);
        return true;
    };
    // When the layout tells where boxes changed, only the labels there are looked at.
    if (const auto& changed = labelLayout_.boxesChangedAt()) {
        for (std::size_t position : *changed) {
            const auto slot = std::lower_bound(labelPositions_.begin(), labelPositions_.end(), position);
            if (slot == labelPositions_.end() || *slot != position) {
                // A changed box at a position with no label is fine only when that position was
                // re-keyed, since the first loop would already have caught a new label there.
                if (position < rekeyed.size() && rekeyed[position]) continue;
                return false;
            }
            if (!rebox(static_cast<std::size_t>(slot - labelPositions_.begin()))) return false;
        }
        return true;
    }
    // Without a change list, any label that fails its box check abandons the patch.
    for (std::size_t k = 0; k < labels_.size(); ++k) {
        if (!rebox(k)) return false;
    }
    return true;
}

// Alternates two lists: `spare`, from the build before last, differs from the current elements
// only at `spareStale` and at `changed`.
std::shared_ptr<std::vector<Element>> RenderCache::nextList(const std::vector<Element>& elements,
                                                            const std::vector<std::size_t>& changed) {
    // The list of the build before differs from the last one only where that build changed it,
    // so patching it there and where this build changes it gives the new list, unless something
    // (a label layout not yet updated) still reads it.
    Last& last = *last_;
    std::shared_ptr<std::vector<Element>> list = std::move(last.spare);
    // A use count of one means nothing else holds the spare, so patching it in place cannot change
    // what another holder reads; a size mismatch also forces a copy.
    if (list && list.use_count() == 1 && list->size() == elements.size()) {
        for (std::size_t i : last.spareStale) (*list)[i] = elements[i];
        for (std::size_t i : changed) (*list)[i] = elements[i];
    } else {
        list = std::make_shared<std::vector<Element>>(elements);
    }
    // Cleared here; `incremental` sets it again once the lists are rotated.
    last.spareStale.clear();
    return list;
}

RenderSnapshot RenderCache::full(const std::vector<Element>& elements, const RenderEnvironment& environment,
                                 const std::optional<std::string>& editingId,
                                 const std::optional<std::string>& editingShapeLabelId) {
    auto list = std::make_shared<std::vector<Element>>(elements);
    ElementIndex index{std::shared_ptr<const std::vector<Element>>(list)};
    std::unordered_map<JSStringKey, RenderedElementRef> next;
    next.reserve(elements.size());
    // Minus one marks elements with no slot in the visible list.
    std::vector<std::int64_t> visibleIndex(elements.size(), -1);
    // Maps the position of a bound element to the positions of connectors naming it; only the
    // first element carrying that id is recorded.
    std::unordered_map<std::size_t, std::vector<std::size_t>> dependents;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const auto ends = connectorEnds(elements[i]);
        if (!ends) continue;
        for (const auto* id : {&ends->startElementId, &ends->endElementId}) {
            // Absent or empty end ids bind to nothing.
            if (!*id || (*id)->empty()) continue;
            if (auto at = index.firstPosition(**id)) dependents[*at].push_back(i);
        }
    }
    std::vector<RenderedElementRef> visible;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const Element& element = elements[i];
        // The element being edited and hidden elements get no recording and no slot.
        if ((editingId && jsStringEquals(*editingId, element.id)) || !isVisible(element)) continue;
        visibleIndex[i] = static_cast<std::int64_t>(visible.size());
        visible.push_back(keyed(element, index, environment, editingShapeLabelId, next));
    }
    // Replacing the map drops entries for ids not drawn in this build.
    entries_ = std::move(next);
    // The layout must be updated before `relabel`, which reads its boxes.
    labelLayout_.update(index);
    relabel(index, environment, editingShapeLabelId);
    // A full build leaves no spare list, so the next `nextList` copies.
    last_ = Last{std::move(list), std::move(index), nullptr, {}, environment.theme, editingId, editingShapeLabelId,
                 visible, std::move(visibleIndex), std::move(dependents)};
    // A full build re-keys everything, so no partial list of re-keyed positions is kept.
    lastRekeyedIndices_.reset();
    return {std::move(visible), labels_, environment.theme};
}

// Returns nullopt whenever the earlier build cannot be patched, and the caller then runs `full`.
std::optional<RenderSnapshot> RenderCache::incremental(const std::vector<Element>& elements,
                                                       const RenderEnvironment& environment,
                                                       const std::optional<std::string>& editingId,
                                                       const std::optional<std::string>& editingShapeLabelId,
                                                       const std::vector<std::int64_t>& changedAt) {
    Last& last = *last_;
    const std::vector<Element>& before = last.scene.elements();
    if (elements.size() != before.size()) return std::nullopt;
    if (!sameTheme(environment.theme, last.theme)) return std::nullopt;
    if (!sameOptionalText(editingId, last.editingId)) return std::nullopt;
    if (!sameOptionalText(editingShapeLabelId, last.editingShapeLabelId)) return std::nullopt;

    std::vector<std::size_t> changed;
    std::vector<bool> listed(elements.size(), false);
    // `listed` drops duplicate positions so each is checked once.
    for (std::int64_t position : changedAt) {
        // Positions from a careless caller (negative or past the end) are ignored.
        if (position < 0 || static_cast<std::uint64_t>(position) >= elements.size()) continue;
        const auto i = static_cast<std::size_t>(position);
        if (listed[i]) continue;
        listed[i] = true;
        const Element& now = elements[i];
        const Element& was = before[i];
        if (now.isIdentical(was)) continue;
        // A changed id, visibility or connector binding would leave `visibleIndex` and
        // `dependents` stale, so these changes take the full path.
        if (!jsStringEquals(now.id, was.id) || now.visible != was.visible) return std::nullopt;
        const auto a = connectorEnds(now), b = connectorEnds(was);
        const std::optional<std::string> none;
        if (!sameOptionalText(a ? a->startElementId : none, b ? b->startElementId : none) ||
            !sameOptionalText(a ? a->endElementId : none, b ? b->endElementId : none)) {
            return std::nullopt;
        }
        changed.push_back(i);
    }
    std::shared_ptr<std::vector<Element>> list = nextList(elements, changed);
    // If the index cannot take the new list, the build falls back to the full path.
    auto scene = last.scene.replacingSharedElements(list);
    if (!scene) return std::nullopt;

    // Changed positions plus their dependent connectors, each once: moving a shape at position 2
    // bound by connectors at 5 and 7 re-keys 2, 5 and 7.
    std::vector<std::size_t> rekey = changed;
    std::vector<bool> queued(elements.size(), false);
    for (std::size_t i : changed) queued[i] = true;
    for (std::size_t i : changed) {
        if (auto it = last.dependents.find(i); it != last.dependents.end()) {
            for (std::size_t d : it->second) {
                if (!queued[d]) {
                    queued[d] = true;
                    rekey.push_back(d);
                }
            }
        }
    }
    for (std::size_t i : rekey) {
        // Hidden or edited elements have no slot to refresh.
        const std::int64_t slot = last.visibleIndex[i];
        if (slot < 0) continue;
        // Keying straight into `entries_` overwrites the entry for that id in place.
        last.visible[static_cast<std::size_t>(slot)] =
            keyed(elements[i], *scene, environment, editingShapeLabelId, entries_);
    }
    // Kept sorted so later readers can search the re-keyed positions.
    std::vector<std::int64_t> sorted(rekey.begin(), rekey.end());
    std::sort(sorted.begin(), sorted.end());
    lastRekeyedIndices_ = std::move(sorted);

    // The layout is told only the positions whose elements changed.
    std::vector<std::int64_t> positions(changed.begin(), changed.end());
    labelLayout_.update(*scene, positions);
    // `queued` marks both the changed positions and their dependents, so both get their labels
    // re-checked.
    if (!relabelAt(*scene, environment, editingShapeLabelId, queued)) relabel(*scene, environment, editingShapeLabelId);
    // The outgoing list becomes the spare and differs from the new one exactly at `changed`.
    last.spare = std::move(last.list);
    last.spareStale = std::move(changed);
    last.list = std::move(list);
    last.scene = std::move(*scene);
    return RenderSnapshot{last.visible, labels_, environment.theme};
}

// A missing change list or no earlier build goes straight to the full build, as does any refusal
// from `incremental`.
RenderSnapshot RenderCache::snapshot(const std::vector<Element>& elements, const RenderEnvironment& environment,
                                     const std::optional<std::string>& editingId,
                                     const std::optional<std::string>& editingShapeLabelId,
                                     const std::optional<std::vector<std::int64_t>>& changedAt) {
    if (changedAt && last_) {
        if (auto snapshot = incremental(elements, environment, editingId, editingShapeLabelId, *changedAt)) {
            return std::move(*snapshot);
        }
    }
    return full(elements, environment, editingId, editingShapeLabelId);
}

}  // namespace dv

// The id as its map key hashes it (by its bytes), the position bit for bit as the key compares it.
std::size_t std::hash<dv::ElementRenderKey>::operator()(const dv::ElementRenderKey& key) const noexcept {
    // Only the id, position, label flag and geometry length feed the hash; keys differing
    // elsewhere land in the same bucket and are told apart by operator==.
    return dv::hashFields(std::string_view(key.element.id), std::bit_cast<std::uint64_t>(key.element.x),
                          std::bit_cast<std::uint64_t>(key.element.y), key.labelHidden, key.resolvedGeometry.size());
}
