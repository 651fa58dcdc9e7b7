// Solids that are flat shapes standing at different heights: a stepped
// block, a plate with a raised wall, a coaster with its rim. Built as one
// mesh straight from the 2D regions, without unions of extrusions.
#pragma once

#include <vector>

#include "geometry/kernel.h"

namespace kantholz::geo {

struct Terrace {
  CrossSection region;
  double top = 0;
};

// The solid standing on z = 0 that reaches up to `top` over each region: the
// union of the regions extruded to their tops. The regions must not overlap;
// where they share an edge, the higher one steps down to the lower.
Solid terraced(const std::vector<Terrace>& terraces);

}  // namespace kantholz::geo

namespace kantholz::geo {

// Rings about the z axis, each {radius, z} with `segments` corners (the
// first on +x), joined in order by straight bands and closed by flat caps at
// both ends: a turned solid without a vertex on the axis. Neighbouring rings
// may share their height (a flat step).
Solid stackedRings(const std::vector<Vec2>& rings, int segments);

}  // namespace kantholz::geo
