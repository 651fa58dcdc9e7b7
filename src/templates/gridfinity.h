// The Gridfinity grid: its constants, the bin foot and the base receptacle
// profiles, and the cell centres of a grid. Shared by the bin and base
// templates and by the tests that check that a foot fits its receptacle.
#pragma once

#include <vector>

#include "geometry/construction.h"

namespace kantholz::gridfinity {

inline constexpr double kPitch = 42;         // size of one grid cell in X and Y
inline constexpr double kHeightUnit = 7;     // bin height step
inline constexpr double kFootSize = 41.5;    // nominal size of one bin foot
inline constexpr double kBodyRadius = 3.75;  // outer corner radius of the bin body
inline constexpr double kFootHeight = 4.75;  // height of the foot profile
inline constexpr double kFloorLevel = 7;     // height of the bin's inner floor
inline constexpr double kMagnetOffset = 13;  // magnet holes at (±13, ±13) from a cell centre

// The layers of one bin foot, centred on the origin, from z = 0 up.
const std::vector<geo::LoftLayer>& footLayers();
// The layers of one base receptacle cutter, centred on the origin, from the
// top of the floor up.
const std::vector<geo::LoftLayer>& receptacleLayers();

// Cell centres of an nx × ny grid centred on the origin: i outer, j inner.
std::vector<geo::Vec2> cellCenters(int nx, int ny);

}  // namespace kantholz::gridfinity
