// Construction pieces that the templates share: screw holes, 2D shape makers,
// profiles stood up in space, spaced positions, box inserts, stacked lofts
// and the two number formats of notes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "geometry/kernel.h"

namespace kantholz::geo {

// --- screws ---------------------------------------------------------------

struct ScrewRow {
  const char* key;
  const char* label;
  double hole;  // clearance hole diameter
  double csk;   // countersunk head diameter
  double cyl;   // cylinder head diameter
  double cylH;  // cylinder head height
};

// w30 … w50, m3 … m6 in menu order.
const std::vector<ScrewRow>& screwTable();
// The row of `key`; w40 for a key the table does not hold.
const ScrewRow& screwRow(std::string_view key);
// `cyl` for head kind "cyl", else `csk`.
double headDiameter(std::string_view screwKey, std::string_view headKind);
// The depth of the 90° countersink that takes the row's head flush: from the
// head's diameter plus 0.2 all round down to the clearance hole.
double countersinkDepth(const ScrewRow& row);
// Cutter to subtract. Material spans z = 0 … thickness, the head sits on the
// side z = thickness, the axis is the z axis. The last few cutters made are
// kept and handed out again.
Solid screwHoleCutter(std::string_view screwKey, std::string_view headKind, double thickness, double headroom = 20);
// The part of that cutter within the material (z = 0 … thickness), its ends
// flat in the two faces: what the hole takes out of a wall that thick.
// Empty where the head is too shallow for a clean part.
Solid screwHoleInside(std::string_view screwKey, std::string_view headKind, double thickness);

// --- 2D shapes ------------------------------------------------------------

// One ring, filled by the non-zero rule (either direction).
CrossSection polygon(SimplePolygon points);
CrossSection rectXY(double x0, double y0, double x1, double y1);
CrossSection circleAt(double x, double y, double r);  // 96 segments
CrossSection roundedRect(double w, double h, double r);
CrossSection roundedRectCentered(double w, double h, double r);
CrossSection hexagon(double acrossFlats);
CrossSection roundOff(const CrossSection& shape, double t = 0.6);

// --- profiles to solids -----------------------------------------------------

// The shape extruded from z0 up to z1.
Solid extrudeBetween(const CrossSection& shape, double z0, double z1);
// Profile in the (y, z) plane, extruded along +X from 0 to length.
Solid extrudeAlongX(const CrossSection& profile, double length);
// Profile in the (x, z) plane, extruded along +Y from 0 to length.
Solid extrudeAlongY(const CrossSection& profile, double length);

struct LoftLayer {
  double z;
  double w;
  double d;
  double r;
};
Solid loftStack(const std::vector<LoftLayer>& layers);

// --- placement --------------------------------------------------------------

std::vector<double> spacedPositions(double a, double b, int n);

std::vector<Solid> compartmentInserts(double x0, double y0, double W, double D, double z0, double H, int nx, int ny,
                                      double t, double scoop);

// --- number formats of notes -----------------------------------------------

std::string formatOneDecimal(double x);  // "2,4", "10,0"; ties round up
std::string formatShort(double x);       // "1,5", "0,25", "10"

}  // namespace kantholz::geo
