#pragma once
// A stroke covers the union of its pieces, so running a piece again adds nothing:
// - with round caps and joins the pieces are the segments, each with round ends;
// - with butt caps (any join) they are the corners: two segments meeting at a point, with the
//   join between them and flat ends.
// A long stroke whose pieces mostly repeat on cairo's grid goes to cairo as its distinct pieces,
// each its own subpath, when that at least halves them. Dashes run along the whole path, and
// other caps would show at every piece's ends: those strokes are not thinned.
#include "Platform/Graphics/detail/Draw.hpp"

#include <optional>
#include <span>
#include <vector>

namespace dv::gfx::detail {

/// The distinct pieces of the solid stroke of `path` (device space, lines only, within the
/// guard box) with these caps and joins, each an open polyline on cairo's grid; absent when the
/// path does not qualify or would not lose half of its pieces.
std::optional<std::vector<Polyline>> thinnedStroke(std::span<const PathElement> path, LineCap cap, LineJoin join);

} // namespace dv::gfx::detail
