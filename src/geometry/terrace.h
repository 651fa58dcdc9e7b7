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
  double bottom = 0;
  // When given, the top follows these (y, z) points instead of `top`,
  // straight between them (y rising; level with the first point before it
  // and with the last after it): a floor that slopes or curves across y,
  // such as a scoop. Give the points' y on the 1e-6 mm grid of the 2D
  // shapes (they cut the region into strips), and keep the top above the
  // bottom.
  std::vector<Vec2> topAlongY = {};
};

// The solid that fills `bottom` … `top` over each region: the union of the
// regions' prisms. The regions must not overlap; where they share an edge,
// the walls cover what the neighbour's prism leaves open. Throws KernelError
// when the regions' borders do not come together into a closed mesh.
Solid terraced(const std::vector<Terrace>& terraces);

// A terraced solid made the way a template describes it: prisms added,
// pockets and holes cut from above or from below. Every step is a 2D
// operation on the regions; the mesh is made once, at the end.
class TerraceSteps {
 public:
  // Starts from terraces that do not overlap.
  explicit TerraceSteps(std::vector<Terrace> terraces = {});

  // Adds the prism of `region` from the ground up to `top`.
  void add(const CrossSection& region, double top) { add(region, 0, top); }
  // Adds the prism of `region` from `bottom` up to `top`. Each region's
  // solid is one span of heights: where the prism would stand apart from
  // what is under it, nothing changes and the answer is false.
  bool add(const CrossSection& region, double bottom, double top);
  // Takes away the prism of `region` from `bottom` up to `top` (a bottom at
  // or below the ground and a top above everything make a hole through).
  // Only cuts that leave through the top or the bottom of what they meet
  // fit: where one would leave a cavity, nothing changes and the answer is
  // false.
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
  void merge(const CrossSection& region, double bottom, double top);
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
