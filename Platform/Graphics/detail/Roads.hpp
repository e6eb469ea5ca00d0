#pragma once
// The roads a fill or a stroke can take to the picture, and the one place that chooses among
// them. Each road says whether it applies to a draw and, when it does, turns the draw into what
// is laid: polygons or polylines handed to cairo, or coverage laid at its place. The roads are
// tried in the order of their table (see Roads.cpp), in three stages:
// - roads that lay the draw as it is given, without cairo's path (kept coverage, lattice
//   coverage, lines across);
// - roads that rewrite the geometry into less of it for cairo to draw the same pixels from
//   (the first that takes the draw rewrites it, the others are passed by);
// - roads that lay the geometry, as it is or as rewritten, the last of which is cairo itself.
#include "Platform/Graphics/detail/CairoTarget.hpp"
#include "Platform/Graphics/detail/Draw.hpp"

namespace dv::gfx::detail {

/// Draws `draw` on `target` by the roads its table gives, in order.
void drawByRoads(const Draw& draw, CairoTarget& target);

} // namespace dv::gfx::detail
