// Uniting the dividers and scoops of a box's compartments.
#pragma once

#include <vector>

#include "geometry/kernel.h"

namespace kantholz {

// The union of the solids of compartmentInserts. Its walls are upright
// axis-aligned boxes of one height that cross each other; their union is the
// extrusion of the union of their footprints, made in 2D, which is much
// cheaper than uniting the crossing boxes in 3D one by one. Everything else
// is united as it is.
geo::Solid uniteInserts(const std::vector<geo::Solid>& inserts);

}  // namespace kantholz
