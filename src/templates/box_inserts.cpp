/*
 * Sorts the inserts into plain boxes and other solids, groups the boxes by z range, unites each
 * group's footprints in 2D and extrudes them once, then unites these slabs with the remaining
 * solids.
 */
#include "templates/box_inserts.h"

#include <cmath>
#include <map>
#include <utility>

namespace kantholz {

using geo::CrossSection;
using geo::Solid;

geo::Solid uniteInserts(const std::vector<geo::Solid>& inserts) {
  std::map<std::pair<double, double>, std::vector<CrossSection>> footprints;  // by z range
  std::vector<Solid> pieces;
  for (const Solid& insert : inserts) {
    const geo::Box box = insert.boundingBox();
    const geo::Vec3 size = box.size();
    const double boxVolume = size.x * size.y * size.z;
    // Eight vertices and a volume filling the bounding box within a relative 1e-9 mark an
    // axis-aligned box.
    const bool isBox = insert.numVert() == 8 && std::abs(insert.volume() - boxVolume) <= 1e-9 * boxVolume;
    if (isBox) {
      footprints[{box.min.z, box.max.z}].push_back(
          CrossSection::square({size.x, size.y}).translate({box.min.x, box.min.y}));
    } else {
      pieces.push_back(insert);
    }
  }
  for (const auto& [range, shapes] : footprints) {
    pieces.push_back(
        Solid::extrude(CrossSection::unionOf(shapes), range.second - range.first).translate({0, 0, range.first}));
  }
  return Solid::unionOf(pieces);
}

}  // namespace kantholz
