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

// A terraced solid made the way a template describes it: prisms standing on
// the ground added, pockets and holes cut from above. Every step is a 2D
// operation on the regions; the mesh is made once, at the end.
class TerraceSteps {
 public:
  // Starts from terraces that do not overlap.
  explicit TerraceSteps(std::vector<Terrace> terraces = {});

  // Adds the prism of `region` from the ground up to `top`.
  void add(const CrossSection& region, double top);
  // Takes away the prism of `region` from `bottom` up to `top` (a bottom at
  // or below the ground makes a hole through). A terraced solid only has
  // room for cuts that leave through its top: when a region under the cut
  // reaches above `top`, nothing changes and the answer is false.
  bool cut(const CrossSection& region, double bottom, double top);
  // The highest top over `region`; 0 where nothing stands.
  double topOver(const CrossSection& region) const;

  const std::vector<Terrace>& terraces() const { return terraces_; }
  // The terraced solid; should the regions not make a closed mesh, the
  // Booleans of the steps.
  Solid solid() const;

 private:
  struct Step {
    CrossSection region;
    double bottom, top;
    bool cut;
  };
  void merge(const CrossSection& region, double top);
  std::vector<Terrace> terraces_;
  std::vector<Step> steps_;
};

}  // namespace kantholz::geo

namespace kantholz::geo {

// Rings about the z axis, each {radius, z} with `segments` corners (the
// first on +x), joined in order by straight bands and closed by flat caps at
// both ends: a turned solid without a vertex on the axis. Neighbouring rings
// may share their height (a flat step).
Solid stackedRings(const std::vector<Vec2>& rings, int segments);

// Convex rings of corresponding points (all of one size, counter-clockwise
// seen from above) at rising heights, joined in order by bands between
// corresponding points and closed by flat caps: a loft made as one mesh,
// in double precision.
Solid loftedRings(const std::vector<std::vector<Vec2>>& rings, const std::vector<double>& heights);

}  // namespace kantholz::geo
