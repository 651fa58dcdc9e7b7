// Reader for SVG path data (the `d` attribute): turns the commands into
// closed polygon rings that the kernel can fill.
#pragma once

#include <string_view>

#include "geometry/kernel.h"

namespace kantholz::lettering {

// One polygon ring per subpath, curves flattened into `steps` straight
// segments each (elliptical arcs first become one cubic per quarter turn at
// most). Every point is stored as (x, -y): SVG's y axis points down, ours up.
// Rings of two points or fewer are dropped.
//
// Malformed data never throws: reading stops at the first character that does
// not fit the path grammar, and what was read up to there is kept, as an SVG
// renderer does. Data that does not start with a moveto gives no rings.
geo::Polygons pathDataToPolygons(std::string_view d, int steps = 10);

}  // namespace kantholz::lettering
