/*
 * Writes a viewport's two pan offsets and its zoom into a JSON object as they are stored, with no
 * range check.
 */
#include "DVModel/Viewport.hpp"

#include "DVModel/Hashing.hpp"

namespace dv {

JSONObject Viewport::jsonObject() const {
    JSONObject object;
    object.set("offsetX", JSONValue(offsetX));
    object.set("offsetY", JSONValue(offsetY));
    object.set("zoom", JSONValue(zoom));
    return object;
}

}  // namespace dv
