/*
 * Turns the screw and head selects into parameter rows, cutters and notes for parts that are
 * screwed on. The option lists come from the geometry screw table and headKinds, and every helper
 * that takes ParamValues reads the chosen values by the keys "screw" and "head". drillScrewHoles
 * groups the positions by wall, skips repeated points, sorts overlapping cutters into rounds and
 * cuts each round through the wall's face in turn. The remaining helpers lay out screw rows, widen
 * a part for the head and copy a part into a grid.
 */
#include "templates/mounting.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace kantholz {

const std::vector<HeadKind>& headKinds() {
  static const std::vector<HeadKind> kinds = {
      {"csk", "Senkkopf"},
      {"cyl", "Zylinderkopf"},
  };
  return kinds;
}

std::vector<ParamDef> mountingParams(const std::string& group, Visibility visible) {
  std::vector<SelectOption> screws;
  for (const auto& row : geo::screwTable()) screws.push_back({row.key, row.label});
  std::vector<SelectOption> heads;
  for (const auto& kind : headKinds()) heads.push_back({kind.value, kind.label});

  // An empty `visible` leaves both rows always visible, since isVisible treats an empty rule as
  // true.
  return {
      selectParam("screw", "Schraube", group, "w40", std::move(screws)).when(visible),
      selectParam("head", "Kopf", group, "csk", std::move(heads)).when(visible),
  };
}

double headDiameter(const ParamValues& values) {
  return geo::headDiameter(textValue(values, "screw"), textValue(values, "head"));
}

// Turning -90° about X carries the cutter's head side (z = thickness) to y = thickness, the same
// turn as kScrewAlongY.
geo::Solid screwHoleY(const ParamValues& values, double thickness, double headroom) {
  return geo::screwHoleCutter(textValue(values, "screw"), textValue(values, "head"), thickness, headroom)
      .rotate(-90, 0, 0);
}

// Turning 90° about Y carries the head side to x = thickness, the same turn as kScrewAlongX.
geo::Solid screwHoleX(const ParamValues& values, double thickness, double headroom) {
  return geo::screwHoleCutter(textValue(values, "screw"), textValue(values, "head"), thickness, headroom)
      .rotate(0, 90, 0);
}

namespace {

// sin and cos of a multiple of 90°, exactly.
void quarterTurn(double degrees, double& s, double& c) {
  // C++ `%` keeps the sign, so the +4 and second `%` bring the quarter into 0…3; e.g. -90° gives
  // -1, then 3, so s = -1 and c = 0. Exact values keep the wall keys below free of tiny sine
  // residues.
  const long q = ((std::lround(degrees / 90) % 4) + 4) % 4;
  s = q == 1 ? 1 : q == 3 ? -1 : 0;
  c = q == 0 ? 1 : q == 2 ? -1 : 0;
}

// (0, 0, 1) turned as Solid::rotate turns it: about X, then Y, then Z.
geo::Vec3 turnedAxis(geo::Vec3 turn) {
  double sx, cx, sy, cy, sz, cz;
  quarterTurn(turn.x, sx, cx);
  quarterTurn(turn.y, sy, cy);
  quarterTurn(turn.z, sz, cz);
  // Rotating (0, 0, 1) about X gives y = -sin and z = cos; each next line applies the Y and then
  // the Z rotation to the previous result.
  const geo::Vec3 a{0, -sx, cx};                                      // about X
  const geo::Vec3 b{cy * a.x + sy * a.z, a.y, -sy * a.x + cy * a.z};  // about Y
  return {cz * b.x - sz * b.y, sz * b.x + cz * b.y, b.z};             // about Z
}

// Boxes that overlap or touch.
bool boxesMeet(const geo::Box& a, const geo::Box& b) {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y && a.min.z <= b.max.z &&
         b.min.z <= a.max.z;
}

}  // namespace

geo::Solid drillScrewHoles(const geo::Solid& body, std::string_view screwKey, std::string_view headKind,
                           double thickness, double headroom, geo::Vec3 turn, const std::vector<geo::Vec3>& positions,
                           geo::FaceReport* report) {
  if (positions.empty()) return body;
  const geo::Solid cutter = geo::screwHoleCutter(screwKey, headKind, thickness, headroom).rotate(turn);
  const geo::Solid inside = geo::screwHoleInside(screwKey, headKind, thickness).rotate(turn);
  // Picking Y as up when the normal is nearly vertical keeps the face frame's up from running
  // parallel to its normal.
  const geo::Vec3 n = turnedAxis(turn);  // towards the head
  const geo::Vec3 up = std::fabs(n.z) < 0.5 ? geo::Vec3{0, 0, 1} : geo::Vec3{0, 1, 0};
  // Holes in one wall share its face.
  std::map<double, std::vector<geo::Vec3>> walls;
  // The key is each position's offset along n, so positions in one plane across the screw axis
  // share a wall. Keys are compared exactly; e.g. with n = (0, 1, 0), (10, 0, 5) and (30, 0, 5)
  // both fall under 0.
  for (const geo::Vec3& p : positions) walls[n.x * p.x + n.y * p.y + n.z * p.z].push_back(p);
  geo::Solid out = body;
  for (const auto& [level, at] : walls) {
    // Cutters that overlap go into separate rounds, each taken away from
    // the result of the one before. The union of nearly coincident cutters
    // costs the corefinement far more than cutting them one after another.
    std::vector<std::vector<geo::FaceTool>> rounds;
    std::vector<std::vector<geo::Box>> roundBoxes;
    // First fit: each tool joins the first round where its box meets none already there. With
    // holes A and B overlapping and C apart, A and C share round 0 and B goes to round 1.
    for (std::size_t i = 0; i < at.size(); ++i) {
      // A hole at the spot of an earlier one (a row squeezed to one point)
      // takes nothing more away.
      const geo::Vec3& p = at[i];
      const auto samePlace = [&](const geo::Vec3& q) { return q.x == p.x && q.y == p.y && q.z == p.z; };
      if (std::any_of(at.begin(), at.begin() + static_cast<std::ptrdiff_t>(i), samePlace)) continue;
      const geo::FaceTool tool{cutter.translate(p), inside.translate(p)};
      const geo::Box box = tool.tool.boundingBox();
      std::size_t r = 0;
      while (r < rounds.size() && std::any_of(roundBoxes[r].begin(), roundBoxes[r].end(),
                                              [&](const geo::Box& b) { return boxesMeet(b, box); }))
        ++r;
      if (r == rounds.size()) {
        rounds.emplace_back();
        roundBoxes.emplace_back();
      }
      rounds[r].push_back(tool);
      roundBoxes[r].push_back(box);
    }
    // All positions of a wall share one offset along n, so the first of them places the head-side
    // face for the whole wall.
    const geo::FaceFrame face{at.front() + n * thickness, n, up};
    for (const auto& tools : rounds) out = geo::cutThroughFace(out, face, thickness, tools, report);
  }
  return out;
}

geo::Solid drillScrewHoles(const geo::Solid& body, const ParamValues& values, double thickness, double headroom,
                           geo::Vec3 turn, const std::vector<geo::Vec3>& positions, std::vector<std::string>& notes) {
  const std::string screw = textValue(values, "screw"), head = textValue(values, "head");
  // The note is added only when holes are actually drilled, and only once, however many calls
  // share `notes`.
  if (auto note = positions.empty() ? std::nullopt : countersinkNote(screw, head, thickness)) {
    if (std::find(notes.begin(), notes.end(), *note) == notes.end()) notes.push_back(*note);
  }
  return drillScrewHoles(body, screw, head, thickness, headroom, turn, positions);
}

std::optional<std::string> countersinkNote(std::string_view screwKey, std::string_view headKind, double thickness) {
  if (headKind == "cyl") return std::nullopt;
  const geo::ScrewRow& row = geo::screwRow(screwKey);
  const double depth = geo::countersinkDepth(row);
  if (thickness >= depth) return std::nullopt;
  // The cone keeps 1 mm at its narrow end (see screwHoleCutter).
  const double proud = depth - std::max(0.0, thickness - 1);
  return "Der Senkkopf (" + std::string(row.label) + ") steht " + geo::formatOneDecimal(proud) + " mm über: " +
         "Das Material ist hier " + geo::formatOneDecimal(thickness) + " mm stark, bündig braucht es " +
         geo::formatOneDecimal(std::ceil(depth * 10 - 1e-9) / 10) + " mm. Material verstärken oder Zylinderkopf wählen.";
}

std::vector<geo::Vec3> screwRow(double length, double inset, int count, double y, double z) {
  std::vector<geo::Vec3> row;
  for (double x : geo::spacedPositions(inset, length - inset, count)) row.push_back({x, y, z});
  return row;
}

double widthForHead(double width, double head, std::vector<std::string>& notes) {
  // Example: head 8, width 10 → width 11 and one note.
  if (width >= head + 3) return width;
  notes.push_back("Breite auf " + geo::formatOneDecimal(head + 3) + " mm erhöht, damit der Schraubenkopf Platz hat.");
  return head + 3;
}

std::vector<NamedSolid> gridCopies(const geo::Solid& solid, int count, const std::string& name,
                                   const std::string& groupName) {
  // A single copy keeps the bare name and is grouped under that name, not under `groupName`.
  if (count == 1) return {{name, solid, name}};

  int columns = 1;
  while (columns * columns < count) ++columns;  // ⌈√count⌉ without rounding trouble
  const geo::Vec3 extent = solid.boundingBox().size();
  const double pitchX = extent.x + 4;
  const double pitchY = extent.y + 4;

  std::vector<NamedSolid> copies;
  for (int k = 0; k < count; ++k) {
    // Copies fill the grid row by row; with count 5 there are 3 columns, so copy 5 (k = 4) sits in
    // column 1 of row 1.
    const geo::Vec3 offset{(k % columns) * pitchX, (k / columns) * pitchY, 0};
    copies.push_back({name + " " + std::to_string(k + 1), solid.translate(offset), groupName});
  }
  return copies;
}

}  // namespace kantholz
