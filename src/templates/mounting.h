// The parameter pair through which the user chooses screw and head, the
// cutters made from it, and copies laid out in a grid.
#pragma once

#include <string>
#include <vector>

#include "geometry/construction.h"
#include "templates/model.h"

namespace kantholz {

struct HeadKind {
  const char* value;
  const char* label;
};
const std::vector<HeadKind>& headKinds();  // csk "Senkkopf", cyl "Zylinderkopf"

// `screw` and `head` selects; both share the visibility rule.
std::vector<ParamDef> mountingParams(const std::string& group = "Befestigung",
                                     Visibility visible = {});

// The cutter for the values' screw and head, axis along Y: material spans
// y = 0 … thickness, head on the side y = thickness.
geo::Solid screwHoleY(const ParamValues& values, double thickness, double headroom = 20);
// Axis along X: material spans x = 0 … thickness, head on the side x = thickness.
geo::Solid screwHoleX(const ParamValues& values, double thickness, double headroom = 20);

// `count` copies in ⌈√count⌉ columns with 4 mm gaps, for multiPartResult.
std::vector<NamedSolid> gridCopies(const geo::Solid& solid, int count, const std::string& name,
                                   const std::string& groupName);

}  // namespace kantholz
