// The parameter pair through which the user chooses screw and head, the
// cutters made from it, and copies laid out in a grid.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/construction.h"
#include "geometry/face_engraving.h"
#include "templates/model.h"

namespace kantholz {

struct HeadKind {
  const char* value;
  const char* label;
};
const std::vector<HeadKind>& headKinds();  // csk "Senkkopf", cyl "Zylinderkopf"

// `screw` and `head` selects; both share the visibility rule.
std::vector<ParamDef> mountingParams(const std::string& group = "Befestigung", Visibility visible = {});

// The head diameter of the values' screw and head.
double headDiameter(const ParamValues& values);

// The cutter for the values' screw and head, axis along Y: material spans
// y = 0 … thickness, head on the side y = thickness.
geo::Solid screwHoleY(const ParamValues& values, double thickness, double headroom = 20);
// Axis along X: material spans x = 0 … thickness, head on the side x = thickness.
geo::Solid screwHoleX(const ParamValues& values, double thickness, double headroom = 20);

// Screw holes of the screw and head through a wall `thickness` thick: in the
// cutter's own frame the material spans z = 0 … thickness and the head is on
// the side z = thickness; the cutter is turned by `turn` (Euler degrees as
// Solid::rotate, multiples of 90°) and moved to each position. Taken straight
// through the wall's two faces where the cutter meets nothing else, else by
// the Boolean: the same solid as subtracting the cutters.
geo::Solid drillScrewHoles(const geo::Solid& body, std::string_view screwKey, std::string_view headKind,
                           double thickness, double headroom, geo::Vec3 turn, const std::vector<geo::Vec3>& positions,
                           geo::FaceReport* report = nullptr);
// The same for the values' `screw` and `head`; a countersunk head that
// cannot sit flush in the thickness adds countersinkNote to `notes` (once).
geo::Solid drillScrewHoles(const geo::Solid& body, const ParamValues& values, double thickness, double headroom,
                           geo::Vec3 turn, const std::vector<geo::Vec3>& positions, std::vector<std::string>& notes);

// The note for a countersunk head that stands proud of material `thickness`
// thick (the countersink cannot be as deep as the head), saying by how much
// and what to change; nothing for cylinder heads or where the head fits.
std::optional<std::string> countersinkNote(std::string_view screwKey, std::string_view headKind, double thickness);
// The turns of screwHoleY and screwHoleX.
inline constexpr geo::Vec3 kScrewAlongY{-90, 0, 0};
inline constexpr geo::Vec3 kScrewAlongX{0, 90, 0};

// `count` screw positions in a row along X on a part `length` long, at (y, z):
// the outer two `inset` from the ends, the others evenly spaced between them.
std::vector<geo::Vec3> screwRow(double length, double inset, int count, double y, double z);

// The width of a screwed part raised to the head diameter + 3 when it is
// narrower, with the note that says so.
double widthForHead(double width, double head, std::vector<std::string>& notes);

// `count` copies in ⌈√count⌉ columns with 4 mm gaps, for multiPartResult.
std::vector<NamedSolid> gridCopies(const geo::Solid& solid, int count, const std::string& name,
                                   const std::string& groupName);

}  // namespace kantholz
