/*
 * Turns JSON element and viewport values into model values, answering absent rather than saying
 * why. One template parses an element, either copying from a const tree or moving out of a mutable
 * one. It reads the kind from "type", feeds each key the kind reads to that kind's field slot,
 * checks required slots and the cross-field rules, and then keeps the remaining keys as extras.
 * ElementList runs that parse over an array: it counts offered entries, drops entries whose id is
 * already taken, and settles the overall answer in finish, which must be the last call. The key
 * lookups build their sorted key lists once, on first use.
 */
#include "DVModel/ElementValidation.hpp"

#include "DVModel/JSStringKey.hpp"
#include "DVModel/StencilRegistry.hpp"
#include "DVModel/detail/ElementFields.hpp"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace dv {

namespace {

// Rules that look at more than one field, once every field has passed on its own.
bool passesElementRules(const Element& element) {
    // stencil() gives a pointer only for a stencil payload, so every other kind skips this rule.
    if (const Element::Stencil* stencil = element.payload.stencil()) {
        // An embedded picture cannot be rotated; +0 and -0 both count as no rotation.
        if (!StencilRegistry::isRotatableStencil(*stencil) && element.rotation && *element.rotation != 0) {
            return false;
        }
    }
    if (const Element::Freehand* freehand = element.payload.freehand()) {
        // Pressures, when present, need one value per point: 3 points with 2 pressures rejects the
        // element.
        if (freehand->pressures && freehand->pressures->size() != freehand->points.size()) return false;
    }
    return true;
}

// `Object` is const when the element copies what it keeps, non-const when it takes it.
template <class Object>
std::optional<Element> parseElementObject(Object& object) {
    // Deduced from the caller: a non-const JSONValue gives a non-const object, so the rvalue entry
    // points reach this with taking set.
    constexpr bool taking = !std::is_const_v<Object>;
    const JSONValue* typeValue = object.find("type");
    const std::string* word = typeValue != nullptr ? typeValue->stringValue() : nullptr;
    // A missing "type", a non-string one, or a word that names no kind all end here with absent.
    const auto type = word != nullptr ? fromWord<ElementType>(*word) : std::nullopt;
    if (!type) return std::nullopt;

    const detail::KindFields& fields = detail::fieldsOf(*type);
    Element element;
    // The payload starts as the empty case of the kind, so each slot writes into the right case.
    element.payload = Element::Payload::empty(*type);

    // One pass over the object: keys are unique, so each slot is met at most once, and the keys
    // that are no field of the kind are exactly the ones left for `extra`.
    std::uint64_t seen = 0;
    std::vector<std::size_t> unknown;
    for (std::size_t i = 0; i < object.count(); ++i) {
        const std::string_view key = object.keyAt(i);
        if (key == "type") continue;
        // find gives the slot's position, which also serves as its bit in seen, or a negative
        // number for a key this kind does not read.
        const int position = fields.find(key);
        if (position < 0) {
            unknown.push_back(i);
            continue;
        }
        const detail::FieldSlot& slot = *fields.slots[static_cast<std::size_t>(position)];
        bool valid;
        // take may move the value out of the object; validate leaves the object as it is and
        // copies.
        if constexpr (taking) valid = slot.take(element, object.valueAt(i), slot.bounds);
        else valid = slot.validate(element, object.valueAt(i), slot.bounds);
        // The first bad field drops the whole element before any later key is looked at.
        if (!valid) return std::nullopt;
        seen |= std::uint64_t{1} << position;
    }
    for (std::size_t i = 0; i < fields.slots.size(); ++i) {
        // A required slot whose bit is still clear was never met in the object, so the element is
        // rejected.
        if (fields.slots[i]->required && (seen & (std::uint64_t{1} << i)) == 0) return std::nullopt;
    }
    if (!passesElementRules(element)) return std::nullopt;

    // Extras are copied only after every check has passed, so a rejected element never pays for
    // them; they keep the object's key order.
    if (!unknown.empty()) {
        element.extra.reserve(unknown.size());
        for (std::size_t i : unknown) {
            if constexpr (taking) element.extra.set(object.keyAt(i), std::move(object.valueAt(i)));
            else element.extra.set(object.keyAt(i), object.valueAt(i));
        }
    }
    return element;
}

template <class Value>
std::optional<Element> parseElementValue(Value& value) {
    auto* object = value.objectValue();
    if (object == nullptr) return std::nullopt;
    return parseElementObject(*object);
}

}  // namespace

bool ElementValidation::isElementKey(std::string_view key) {
    // Asked for each key of each element a lean read meets: one sorted list of every kind's keys.
    static const std::vector<std::string_view> keys = [] {
        std::vector<std::string_view> all{"type"};
        for (ElementType type : allCases<ElementType>())
            for (const auto& entry : detail::fieldsOf(type).index) all.push_back(entry.first);
        // Several kinds share keys, so sorting and then unique leaves each key once, in the sorted
        // order binary_search below needs.
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        return all;
    }();
    return std::binary_search(keys.begin(), keys.end(), key);
}

bool ElementValidation::kindReadsKey(std::string_view word, std::string_view key) {
    const auto type = fromWord<ElementType>(word);
    return type && kindReadsKey(*type, key);
}

bool ElementValidation::kindReadsKey(ElementType type, std::string_view key) {
    return detail::fieldsOf(type).find(key) >= 0;
}

bool ElementValidation::everyKindReadsKey(std::string_view key) {
    static const std::vector<std::string_view> keys = [] {
        std::vector<std::string_view> common;
        // Starts from one kind's keys, since any key that every kind reads is among them, and then
        // drops each key that some kind does not read.
        for (const auto& entry : detail::fieldsOf(ElementType::rectangle).index) common.push_back(entry.first);
        for (ElementType type : allCases<ElementType>())
            std::erase_if(common, [&](std::string_view k) { return detail::fieldsOf(type).find(k) < 0; });
        return common;  // sorted, as each kind's index is
    }();
    return std::binary_search(keys.begin(), keys.end(), key);
}

ElementValidation::ElementList::ElementList(std::size_t expected) {
    // At most maxElements entries can be accepted, so a larger count is not reserved.
    accepted_.reserve(expected < maxElements ? expected : maxElements);
    ids_.reserve(expected < maxElements ? expected : maxElements);
}

template <class Entry>
void ElementValidation::ElementList::addEntry(Entry& entry) {
    // Past the limit the answer is known; the rest is not worth validating.
    if (++offered_ > maxElements) return;
    auto element = parseElementValue(entry);
    if (!element) return;
    // Only an accepted element claims its id.
    if (!ids_.insert(JSStringKey(element->id)).second) return;
    accepted_.push_back(std::move(*element));
}

void ElementValidation::ElementList::add(const JSONValue& entry) { addEntry(entry); }
void ElementValidation::ElementList::add(JSONValue&& entry) { addEntry(entry); }

std::optional<std::vector<Element>> ElementValidation::ElementList::finish() && {
    // An empty array gives an empty list, but one or more entries with none valid gives absent,
    // and so does going past maxElements.
    if (offered_ > maxElements || (offered_ > 0 && accepted_.empty())) return std::nullopt;
    return std::move(accepted_);
}

std::optional<std::vector<Element>> ElementValidation::validateElements(const JSONValue& value) {
    const JSONValue::Array* entries = value.arrayValue();
    // Too long an array is refused before any entry is parsed.
    if (entries == nullptr || entries->size() > maxElements) return std::nullopt;
    ElementList list(entries->size());
    for (const JSONValue& entry : *entries) list.add(entry);
    return std::move(list).finish();
}

std::optional<std::vector<Element>> ElementValidation::validateElements(JSONValue&& value) {
    JSONValue::Array* entries = value.arrayValue();
    if (entries == nullptr || entries->size() > maxElements) return std::nullopt;
    ElementList list(entries->size());
    for (JSONValue& entry : *entries) {
        list.add(std::move(entry));
        // Resetting the emptied entry frees what is left of it at once, rather than when the whole
        // array goes.
        entry = JSONValue();
    }
    return std::move(list).finish();
}

std::optional<Element> ElementValidation::parseElement(const JSONValue& value) { return parseElementValue(value); }
std::optional<Element> ElementValidation::parseElement(JSONValue&& value) { return parseElementValue(value); }

bool ElementValidation::isValidElement(const JSONValue& value) { return parseElement(value).has_value(); }

std::optional<Viewport> ElementValidation::validateViewport(const JSONValue& value) {
    const JSONObject* object = value.objectValue();
    if (object == nullptr) return std::nullopt;
    const auto offsetX = detail::numberWithin(object->find("offsetX"), -1e7, 1e7);
    const auto offsetY = detail::numberWithin(object->find("offsetY"), -1e7, 1e7);
    const auto zoom = detail::numberWithin(object->find("zoom"), 0.05, 30);
    // If numberWithin answers absent for any of the three, the whole viewport is rejected.
    if (!offsetX || !offsetY || !zoom) return std::nullopt;
    return Viewport{*offsetX, *offsetY, *zoom};
}

bool ElementValidation::isCssColor(const JSONValue& value) {
    const std::string* text = value.stringValue();
    // A non-string value is never a colour.
    return text != nullptr && CSSColor::isValid(*text);
}

}  // namespace dv
