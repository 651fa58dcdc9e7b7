// The electronics templates: an enclosure made to the size of a circuit
// board with a screwed lid, a guard for computer fans, and a desk cable
// grommet of sleeve and cap.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "geometry/construction.h"
#include "geometry/face_engraving.h"
#include "geometry/terrace.h"
#include "templates/mounting.h"
#include "templates/templates.h"

namespace kantholz {

using geo::CrossSection;
using geo::Solid;

namespace {

// The segment count gives callers control over round detail: ears use 48, pilots 32, the grill
// disc 128.
CrossSection circleOf(double x, double y, double r, int segments) {
  return CrossSection::circle(r, segments).translate({x, y});
}

// ============================================================================
// pcb-case
// ============================================================================

// Pilot hole diameters of the board screws.
struct BoardScrew {
  const char* key;
  const char* label;
  double pilot;
};
// These rows also fill the board screw choices in pcbCaseTemplate, so adding a row adds a choice.
constexpr BoardScrew kBoardScrews[] = {
    {"m2", "M2", 1.7},
    {"m25", "M2,5", 2.1},
    {"m3", "M3", 2.6},
};
constexpr double kOtherBoardScrewPilot = 2.1;

// A linear search by key. Any key not in the table gets the 2.1 mm fallback, the same pilot as
// M2,5.
double boardScrewPilot(const std::string& key) {
  for (const BoardScrew& row : kBoardScrews)
    if (key == row.key) return row.pilot;
  return kOtherBoardScrewPilot;
}

// The cut-out of one connector opening through the wall it sits in, with
// its part within the wall and the wall's outer face.
struct Opening {
  // Built from two solids: one reaching 1 mm past both faces of the wall, and one filling exactly
  // the wall thickness t.
  geo::FaceTool tool;
  geo::FaceFrame face;
};

// The profile's first coordinate runs along the wall, centred at c. Its bottom sits at zo but
// never below the 2 mm floor. The corner radius is at most 1.5 and stays below half of either
// side. The face frame is placed on the wall's outer plane with an outward normal. Any side other
// than front, back or left is built as the right wall.
Opening openingCutter(const std::string& side, double OW, double OD, double t, double c, double w, double h,
                      double zo) {
  const CrossSection profile =
      geo::roundedRect(w, h, std::min({1.5, w / 2 - 0.01, h / 2 - 0.01})).translate({c - w / 2, std::max(2.0, zo)});
  const geo::Vec3 up{0, 0, 1};
  if (side == "front") {
    return {{geo::extrudeAlongY(profile, t + 2).translate({0, -1, 0}), geo::extrudeAlongY(profile, t)},
            {{0, 0, 0}, {0, -1, 0}, up}};
  }
  if (side == "back") {
    return {{geo::extrudeAlongY(profile, t + 2).translate({0, OD - t - 1, 0}),
             geo::extrudeAlongY(profile, t).translate({0, OD - t, 0})},
            {{0, OD, 0}, {0, 1, 0}, up}};
  }
  if (side == "left") {
    return {{geo::extrudeAlongX(profile, t + 2).translate({-1, 0, 0}), geo::extrudeAlongX(profile, t)},
            {{0, 0, 0}, {-1, 0, 0}, up}};
  }
  return {{geo::extrudeAlongX(profile, t + 2).translate({OW - t - 1, 0, 0}),
           geo::extrudeAlongX(profile, t).translate({OW - t, 0, 0})},
          {{OW, 0, 0}, {1, 0, 0}, up}};
}

BuildResult buildPcbCase(const BuildContext&, const ParamValues& v, const ElementList&) {
  std::vector<std::string> notes;
  const double t = numberValue(v, "wall");
  const double g = numberValue(v, "gap");
  const double R = numberValue(v, "radius");
  const double bw = numberValue(v, "bw");
  const double bd = numberValue(v, "bd");
  const double bt = numberValue(v, "bt");

  // 1. Outer sizes; the board's lower-left corner at (t + g, t + g).
  const double OW = bw + 2 * g + 2 * t;
  const double OD = bd + 2 * g + 2 * t;
  // The board's underside sits above the 2 mm floor by the under clearance: 6 by default.
  const double zb = 2 + numberValue(v, "under");
  // Case height: the board underside, the board, the parts on it, and 1.6 mm of headroom. Defaults
  // give 6 + 1.6 + 18 + 1.6 = 27.2.
  const double HC = zb + bt + numberValue(v, "compH") + 1.6;

  // 2. Lid screw points just outside the outer corners.
  const std::vector<geo::Vec2> screwPoints{{-1.2, -1.2}, {OW + 1.2, -1.2}, {-1.2, OD + 1.2}, {OW + 1.2, OD + 1.2}};

  // 3. Outline with the four ears blended into the body.
  std::vector<CrossSection> outlinePieces{geo::roundedRect(OW, OD, R)};
  // A 4 mm ear around each lid screw point, 1.2 mm outside each corner.
  for (const geo::Vec2& p : screwPoints) outlinePieces.push_back(circleOf(p.x, p.y, 4, 48));
  // Growing and then shrinking by 2.5 fills the notches where the ears meet the body, leaving
  // fillets instead of sharp inner corners.
  const CrossSection outline = CrossSection::unionOf(outlinePieces).offset(2.5).offset(-2.5);

  // 4. Case: the outline up to HC with an open-topped cavity from the 2 mm
  // floor, and the lid screws' pilot holes 10 deep into the ears. Every
  // step up to the connector openings stands on the floor or is cut from
  // above, so the case is built as a terraced block.
  const CrossSection cavity = geo::roundedRect(OW - 2 * t, OD - 2 * t, std::max(0.5, R - t)).translate({t, t});
  geo::TerraceSteps steps;
  steps.add(outline, HC);
  // The cut runs past the top (HC + 2), so the cavity is open above its 2 mm floor.
  steps.cut(cavity, 2, HC + 2);
  // Pilot holes (from z0 up to z1) that leave through the top are cut from
  // the terraces; the others afterwards by the Boolean.
  struct Pilot {
    CrossSection hole;
    double z0, z1;
  };
  std::vector<Pilot> pilots;
  // The lid screw pilots are 2.6 mm wide and run from 10 below the top edge to 1 above it, leaving
  // through the top.
  for (const geo::Vec2& p : screwPoints) pilots.push_back({circleOf(p.x, p.y, 1.3, 32), HC - 10, HC + 1});

  // 5./6. Board support: screw bosses or two rails.
  std::vector<CrossSection> supports;
  if (textValue(v, "mountHoles") == "4") {
    const double pd = boardScrewPilot(textValue(v, "boardScrew"));
    const double ox = numberValue(v, "ox");
    const double oy = numberValue(v, "oy");
    const double hx = numberValue(v, "hx");
    const double hy = numberValue(v, "hy");
    for (int i = 0; i < 2; ++i) {
      for (int j = 0; j < 2; ++j) {
        // The board origin is at (t + g, t + g). Holes are placed from there by the first-hole
        // offset plus i or j times the spacing.
        const double x = t + g + ox + i * hx;
        const double y = t + g + oy + j * hy;
        // A hole past the inner face of the right or back wall is reported and skipped. The other
        // holes are still built.
        if (x > OW - t || y > OD - t) {
          notes.push_back("Ein Befestigungsloch liegt außerhalb der Platine. Lochabstände prüfen.");
          continue;
        }
        // Boss radius: pilot radius plus 2 mm of material. For M2,5 that is 1.05 + 2 = 3.05.
        double rb = pd / 2 + 2;
        // Distance from the boss edge to the nearest inner wall face. Negative values mean the
        // boss reaches into the wall.
        const double e = std::min({x - t, OW - t - x, y - t, OD - t - y}) - rb;
        // Near-tangent bosses grow so they overlap the nearest wall by exactly 0.2. With e = 0.1,
        // rb grows by 0.3, and the new distance is 0.1 + 3.05 − 3.35 = −0.2.
        if (std::abs(e) < 0.15) rb += 0.2 + e;  // touch the wall properly or not at all
        // Each boss turned a little differently: four identical overlapping
        // outlines make degenerate crossings.
        supports.push_back(CrossSection::circle(rb, 40).rotate(2.0 * (2 * i + j)).translate({x, y}));
        // Turned by half a segment: with bosses 2 apart a neighbour's boss
        // wall would run exactly through the pilot's corners.
        pilots.push_back({CrossSection::circle(pd / 2, 24).rotate(7.5).translate({x, y}), 2.8, zb + 1});
      }
    }
  } else {
    // Two 3 mm rails, centred 1.5 mm inside the board's front and back edges, spanning the middle
    // 80 % of the board width.
    for (double y : {t + g + 1.5, t + g + bd - 1.5})
      supports.push_back(geo::rectXY(t + g + 0.1 * bw, y - 1.5, t + g + 0.9 * bw, y + 1.5));
    notes.push_back(
        "Die Platine liegt auf zwei Leisten und wird vom Deckel gehalten. Bei Bedarf mit einem "
        "Tropfen Heißkleber sichern.");
  }
  // Bosses close to a wall join it but never show through its outer face.
  if (!supports.empty()) {
    // The cavity grown by 0.2, so supports clipped to it can overlap the walls by 0.2 and no
    // further.
    const CrossSection inside =
        geo::roundedRect(OW - 2 * t + 0.4, OD - 2 * t + 0.4, std::max(0.5, R - t) + 0.2).translate({t - 0.2, t - 0.2});
    // Supports rise to zb, where the board's underside rests.
    steps.add(CrossSection::unionOf(supports) ^ inside, zb);
  }
  std::vector<Solid> caseCutters;
  for (const Pilot& p : pilots) {
    // A hole that steps.cut does not take is kept as an extruded solid from z0 to z1. It is
    // subtracted after the openings.
    if (!steps.cut(p.hole, p.z0, p.z1)) {
      caseCutters.push_back(Solid::extrude(p.hole, p.z1 - p.z0).translate({0, 0, p.z0}));
    }
  }
  Solid box = steps.solid();

  // 7. Connector openings, straight through their wall.
  for (int N = 1; N <= 2; ++N) {
    const std::string prefix = "o" + std::to_string(N);
    const std::string side = textValue(v, prefix + "Side");
    if (side == "none" || side.empty()) continue;
    const double w = numberValue(v, prefix + "W");
    const double h = numberValue(v, prefix + "H");
    // Opening height is measured from the board's top. The Pi 4 preset's −0.5 puts it at 6 + 1.6 −
    // 0.5 = 7.1.
    const double zo = zb + bt + numberValue(v, prefix + "Z");
    // Front and back walls run along the width OW. Left and right walls run along the depth OD.
    const double length = side == "front" || side == "back" ? OW : OD;
    const double c = length / 2 + numberValue(v, prefix + "X");
    // Reported when either end of the opening reaches into the last wall thickness at a corner.
    if (c - w / 2 < t || c + w / 2 > length - t)
      notes.push_back("Öffnung " + std::to_string(N) + " reicht bis in die Ecke des Gehäuses.");
    // Only reported. openingCutter raises the bottom to 2 mm.
    if (zo < 2) notes.push_back("Öffnung " + std::to_string(N) + " reicht bis in den Boden.");
    const Opening opening = openingCutter(side, OW, OD, t, c, w, h, zo);
    box = geo::cutThroughFace(box, opening.face, t, {opening.tool});
  }
  // One by one: overlapping pilot holes of close bosses share their end
  // planes, and a union of them is a poor cutter.
  for (const Solid& cutter : caseCutters) box = box - cutter;

  // 8. Lid with the lip ring, vent slots and countersunk screw holes on its
  // underside.
  const CrossSection lipOuter =
      geo::roundedRect(OW - 2 * t - 0.6, OD - 2 * t - 0.6, std::max(0.3, R - t - 0.3)).translate({t + 0.3, t + 0.3});
  // A ring 1.2 mm wide.
  const CrossSection lipRing = lipOuter - lipOuter.offset(-1.2);
  geo::TerraceSteps lidSteps;
  lidSteps.add(outline, 2);
  // The ring reaches 3.39, standing about 1.4 above the 2 mm lid plate.
  lidSteps.add(lipRing, 1.99 + 1.4);
  std::vector<Solid> lidCutters;

  // 9. Vent slots.
  const bool vents = flagValue(v, "vents");
  if (vents) {
    // The vent field covers 60 % of the inner width and 50 % of the inner depth.
    const double vw = 0.6 * (OW - 2 * t);
    const double vl = 0.5 * (OD - 2 * t);
    // One slot for every 5 mm of field, but at least 2 so the division by n − 1 below is never
    // zero. An inner width of 87 gives vw = 52.2 and n = 10.
    const int n = std::max(2, static_cast<int>(std::floor(vw / 5)));
    // Slots are 2 mm wide with a radius just under half of that.
    const CrossSection slot = geo::roundedRect(2, vl, 0.99);
    for (int k = 0; k < n; ++k) {
      // Slot left edges step by (vw − 2)/(n − 1), so the first slot starts at the field's left
      // edge and the last one ends at its right edge. Here the step is 50.2/9 ≈ 5.58.
      const CrossSection at = slot.translate({OW / 2 - vw / 2 + k * (vw - 2) / (n - 1), OD / 2 - vl / 2});
      // The cut runs from −1 to 3, through the whole 2 mm plate. Slots the terraces decline become
      // extruded cutters.
      if (!lidSteps.cut(at, -1, 3)) lidCutters.push_back(Solid::extrude(at, 4).translate({0, 0, -1}));
    }
  }
  Solid lid = lidSteps.solid();
  if (!lidCutters.empty()) lid = lid - Solid::unionOf(lidCutters);
  std::vector<geo::Vec3> lidScrews;
  // The screw points are given at z = 2, the top of the lid plate.
  for (const geo::Vec2& p : screwPoints) lidScrews.push_back({p.x, p.y, 2});
  lid = drillScrewHoles(lid, "m3", "csk", 2, 20, {180, 0, 0}, lidScrews);

  // 10. The lid beside the case.
  const double shift = OW + 12;
  notes.push_back("Deckel mit 4 Schrauben M3 × 10 befestigen, sie schneiden ihr Gewinde selbst.");

  // 11. Label on the lid's underside, its outer face when mounted.
  const LabelFace face{.origin = {shift + OW / 2, vents ? OD * 0.13 : OD * 0.5, 0},
                       .normal = {0, 0, -1},
                       .up = {0, 1, 0},
                       .w = OW - 12,
                       .h = vents ? 0.2 * OD : OD - 8,
                       .maxDepth = 1,
                       .part = 1,
                       .engraveOnly = true};
  // The case stays at the origin, and the lid is moved over by shift.
  return multiPartResult({{"Gehäuse", box, std::nullopt}, {"Deckel", lid.translate({shift, 0, 0}), std::nullopt}},
                         partColor(v), std::move(notes), face);
}

// ============================================================================
// fan-grill
// ============================================================================

struct FanRow {
  int size;      // nominal fan size = outer size of the grill
  double pitch;  // mounting hole spacing
  double hole;   // mounting hole diameter
};
// These rows also fill the size choices in fanGrillTemplate. The keys are the sizes written as
// decimal text.
constexpr FanRow kFanTable[] = {
    {30, 24, 3.4},   {40, 32, 3.4},   {50, 40, 3.4},   {60, 50, 3.4},     {70, 61.5, 4.4},
    {80, 71.5, 4.4}, {92, 82.5, 4.4}, {120, 105, 4.5}, {140, 124.5, 4.5},
};

// The key is compared with each size written as text. An unknown key gets the 80 mm row. The last
// return is only reached if the table has no 80 row.
const FanRow& fanRow(const std::string& key) {
  for (const FanRow& row : kFanTable)
    if (key == std::to_string(row.size)) return row;
  for (const FanRow& row : kFanTable)
    if (row.size == 80) return row;
  return kFanTable[0];
}

// m is the centre. Each pattern lays cells over a square that covers radius ro, with c as the
// opening size and b as the rib between openings. The caller clips the result to the open disc.
CrossSection grillOpenings(const std::string& pattern, double S, double c, double b, double ro) {
  const double m = S / 2;
  std::vector<CrossSection> cells;
  if (pattern == "hex") {
    const CrossSection cell = geo::hexagon(c).rotate(30);
    // Horizontal pitch is opening plus rib. Rows are px·√3/2 apart and every other row is offset
    // by half a pitch, which gives hexagonal packing.
    const double px = c + b;
    const double py = (c + b) * std::sqrt(3.0) / 2;
    // Enough rows and columns each way to cover ro, plus one. For S = 80, c = 6 and b = 1.4 this
    // gives ne = 8 and nk = 7.
    const int ne = static_cast<int>(std::ceil(ro / py)) + 1;
    const int nk = static_cast<int>(std::ceil(ro / px)) + 1;
    for (int e = -ne; e <= ne; ++e)
      for (int k = -nk; k <= nk; ++k)
        cells.push_back(cell.translate({m + k * px + (e % 2 != 0 ? px / 2 : 0), m + e * py}));
    return CrossSection::unionOf(cells);
  }
  if (pattern == "grid") {
    const double q = c + b;
    const int n = static_cast<int>(std::ceil(ro / q)) + 1;
    for (int i = -n; i <= n; ++i)
      for (int j = -n; j <= n; ++j)
        cells.push_back(geo::rectXY(m + i * q - c / 2, m + j * q - c / 2, m + i * q + c / 2, m + j * q + c / 2));
    return CrossSection::unionOf(cells);
  }
  if (pattern == "slots") {
    const double q = c + b;
    const int n = static_cast<int>(std::ceil(ro / q)) + 1;
    // Full-width strips c tall at pitch c + b. Subtracting the centre band leaves a solid spine
    // 1.6·b wide that holds the slats.
    for (int j = -n; j <= n; ++j) cells.push_back(geo::rectXY(0, m + j * q - c / 2, S, m + j * q + c / 2));
    return CrossSection::unionOf(cells) - geo::rectXY(m - 0.8 * b, 0, m + 0.8 * b, S);
  }
  // Rings; the disc inside the first ring stays solid.
  for (double n = 0.75 * c + b; n < ro; n += c + b)
    cells.push_back(circleOf(m, m, std::min(n + c, ro), 96) - circleOf(m, m, n, 96));
  // Removing two crossing bands leaves solid spokes, 1.4·b wide, that tie the rings to the hub and
  // to the frame.
  return CrossSection::unionOf(cells) - geo::rectXY(0, m - 0.7 * b, S, m + 0.7 * b) -
         geo::rectXY(m - 0.7 * b, 0, m + 0.7 * b, S);
}

BuildResult buildFanGrill(const BuildContext&, const ParamValues& v, const ElementList&) {
  std::vector<std::string> notes;
  const FanRow& row = fanRow(textValue(v, "size"));
  const double S = row.size;
  const double c = numberValue(v, "cell");
  const double b = numberValue(v, "rib");
  // The open disc stops 1.2 mm inside the outer edge: 38.8 for an 80 mm fan.
  const double ro = S / 2 - 1.2;

  // 1./2. Openings, clipped to the open disc.
  const CrossSection openings = grillOpenings(textValue(v, "pattern"), S, c, b, ro) ^ circleOf(S / 2, S / 2, ro, 128);

  // 3. Frame with the four mounting holes.
  std::vector<CrossSection> holes;
  // Mounting holes sit at ±pitch/2 from the centre. For 80 mm that is 4.25 and 75.75, each 4.4 mm
  // across.
  for (double sx : {-1.0, 1.0})
    for (double sy : {-1.0, 1.0})
      holes.push_back(circleOf(S / 2 + sx * row.pitch / 2, S / 2 + sy * row.pitch / 2, row.hole / 2, 32));
  // The corner radius is 7 % of the fan size.
  CrossSection frame = geo::roundedRect(S, S, 0.07 * S) - openings - CrossSection::unionOf(holes);

  // 4. Only the largest connected piece is printable as one grill.
  const std::vector<CrossSection> pieces = frame.decompose();
  if (pieces.size() > 1) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < pieces.size(); ++i)
      if (pieces[i].area() >= pieces[best].area()) best = i;
    frame = pieces[best];
    notes.push_back("Einzelne Stücke ohne Verbindung wurden entfernt. Stegbreite oder Maschenweite ändern.");
  }

  // 5. Finger safety.
  if (c > 12) notes.push_back("Bei mehr als 12 mm Maschenweite passen Finger hindurch.");

  // 6. Plate.
  return singlePartResult(Solid::extrude(frame, numberValue(v, "thick")), partColor(v), std::move(notes),
                          "Lüftergitter");
}

// ============================================================================
// grommet
// ============================================================================

BuildResult buildGrommet(const BuildContext&, const ParamValues& v, const ElementList&) {
  std::vector<std::string> notes;
  constexpr int kSeg = 128;
  // Sleeve outer radius: the drilled hole minus the play, halved. A 60 mm hole with 0.4 play gives
  // 29.8, and a negative play makes the sleeve larger than the hole.
  const double r = (numberValue(v, "hole") - numberValue(v, "fit")) / 2;
  // Bore radius: 27.8 with the defaults.
  const double ri = r - numberValue(v, "wall");
  const double a = numberValue(v, "flange");
  const double depth = numberValue(v, "depth");
  const double rf = r + a;

  // 1. Sleeve, printed flange down: flange disc, tube and bore as one turned profile.
  const CrossSection sleeveProfile = CrossSection::ofPolygons(
      {{{ri, 0}, {rf, 0}, {rf, 2.4}, {r, 2.4}, {r, depth + 2.4}, {ri, depth + 2.4}}}, geo::FillRule::NonZero);
  const Solid sleeve = Solid::revolve(sleeveProfile, kSeg);

  // 2. Cap: plate and a 1.6 mm plug ring that sits in the bore, turned as one profile.
  const double rc = ri + std::min(a, r - ri + 0.6 * a);
  // The plug is 0.25 mm smaller than the bore so it slides in.
  const double rp = ri - 0.25;
  // The plate spans from the axis to rc and is 2.4 mm thick. The plug ring is 1.6 mm wide and
  // rises from 2.4 to 6.39.
  const CrossSection capProfile = CrossSection::ofPolygons(
      {{{0, 0}, {rc, 0}, {rc, 2.4}, {rp, 2.4}, {rp, 6.39}, {rp - 1.6, 6.39}, {rp - 1.6, 2.4}, {0, 2.4}}},
      geo::FillRule::NonZero);
  Solid cap = Solid::revolve(capProfile, kSeg);

  // 3. Cable slots: one from the centre to the rim, or two facing each other
  // with a bridge between them.
  const bool two = textValue(v, "slots") == "2";
  // The slot width is capped at 1.4 × the bore radius.
  const double m = std::min(numberValue(v, "slot"), 1.4 * ri);
  // The bridge stays at least 2 mm wide, else the cap would fall into halves.
  const double h = two ? std::max(1.0, std::min(0.35 * ri, rc - m - 2)) : -m / 2;
  // The slot runs from h to m beyond the cap's rim. It is 8.4 tall from z = −1, which clears the
  // whole 6.39 mm cap.
  const Solid slot = Solid::extrude(geo::roundedRect(rc + m - h, m, m / 2 - 0.01), 8.4).translate({h, -m / 2, -1});
  // The second slot is the first one turned 180 degrees about Z.
  cap = two ? cap - (slot + slot.rotate(0, 0, 180)) : cap - slot;

  // 4. A slot nearly as wide as the cap.
  if (rc - m < 3) notes.push_back("Der Schlitz ist fast so breit wie der Deckel.");

  // 5. The cap beside the sleeve.
  return multiPartResult(
      {{"Hülse", sleeve, std::nullopt}, {"Deckel", cap.translate({rf + rc + 8, 0, 0}), std::nullopt}}, partColor(v),
      std::move(notes));
}

// --- parameter pieces ----------------------------------------------------------

std::vector<ParamDef> openingParams(int N, const std::string& defaultSide) {
  // The o1 and o2 prefixes match the keys read in buildPcbCase's opening loop.
  const std::string p = "o" + std::to_string(N);
  const std::string group = "Öffnung " + std::to_string(N);
  // Hides size and position while the side is none.
  const Visibility open = whenNot(p + "Side", "none");
  return {
      selectParam(p + "Side", "Seite", group, defaultSide,
                  {{"none", "Keine"}, {"front", "Vorne"}, {"back", "Hinten"}, {"left", "Links"}, {"right", "Rechts"}}),
      numberParam(p + "W", "Breite", group, 20, 2, 200, 0.5, "mm").when(open),
      numberParam(p + "H", "Höhe", group, 10, 2, 100, 0.5, "mm").when(open),
      numberParam(p + "Z", "Unterkante über Platine", group, 0, -10, 80, 0.5, "mm")
          .when(open)
          .withHint("Negativ = Öffnung reicht unter die Platinenoberseite."),
      numberParam(p + "X", "Versatz aus der Mitte", group, 0, -150, 150, 0.5, "mm").when(open),
  };
}

}  // namespace

// ============================================================================
// definitions
// ============================================================================

TemplateDef pcbCaseTemplate() {
  const Visibility fourHoles = whenIs("mountHoles", {"4"});
  std::vector<SelectOption> boardScrews;
  // Option keys come straight from kBoardScrews, so every choice has a pilot in boardScrewPilot.
  for (const BoardScrew& row : kBoardScrews) boardScrews.push_back({row.key, row.label});
  return TemplateDef{
      .id = "pcb-case",
      .name = "Platinen-Gehäuse",
      .description =
          "Gehäuse nach Platinenmaß mit Schraubdomen, Öffnungen für Anschlüsse und verschraubtem "
          "Deckel.",
      .category = "Elektronik",
      .keywords = "Raspberry Pi Arduino ESP32 Lochraster Gehäuse Case Platine Elektronik",
      .params = paramList({
          {
              numberParam("bw", "Breite", "Platine", 85, 10, 250, 0.5, "mm"),
              numberParam("bd", "Tiefe", "Platine", 56, 10, 250, 0.5, "mm"),
              numberParam("bt", "Platinenstärke", "Platine", 1.6, 0.6, 4, 0.1, "mm"),
              numberParam("compH", "Bauteilhöhe darüber", "Platine", 18, 2, 120, 0.5, "mm"),
              selectParam("mountHoles", "Befestigungslöcher", "Platine", "4",
                          {{"4", "4 Löcher im Rechteck"}, {"none", "Keine (liegt auf Leisten)"}}),
              numberParam("hx", "Lochabstand Breite", "Platine", 58, 2, 240, 0.1, "mm").when(fourHoles),
              numberParam("hy", "Lochabstand Tiefe", "Platine", 49, 2, 240, 0.1, "mm").when(fourHoles),
              numberParam("ox", "Erstes Loch vom linken Rand", "Platine", 3.5, 0.5, 100, 0.1, "mm").when(fourHoles),
              numberParam("oy", "Erstes Loch vom vorderen Rand", "Platine", 3.5, 0.5, 100, 0.1, "mm").when(fourHoles),
              numberParam("under", "Abstand zum Boden", "Platine", 4, 2, 20, 0.5, "mm")
                  .withHint("Platz für Lötstellen unter der Platine."),
              selectParam("boardScrew", "Schrauben für die Platine", "Platine", "m25", boardScrews).when(fourHoles),
              numberParam("wall", "Wandstärke", "Gehäuse", 2, 1.2, 5, 0.2, "mm"),
              numberParam("gap", "Luft um die Platine", "Gehäuse", 1, 0.3, 20, 0.1, "mm"),
              numberParam("radius", "Eckradius", "Gehäuse", 3, 0, 15, 0.5, "mm"),
              boolParam("vents", "Lüftungsschlitze im Deckel", "Gehäuse", true),
          },
          openingParams(1, "right"),
          openingParams(2, "none"),
          {colorParam()},
      }),
      .presets =
          {
              {"Raspberry Pi 4 / 5",
               {{"bw", 85.0},
                {"bd", 56.0},
                {"hx", 58.0},
                {"hy", 49.0},
                {"ox", 3.5},
                {"oy", 3.5},
                {"mountHoles", std::string("4")},
                {"boardScrew", std::string("m25")},
                {"compH", 18.0},
                {"o1Side", std::string("right")},
                {"o1W", 54.0},
                {"o1H", 17.0},
                {"o1Z", -0.5},
                {"o1X", 0.0},
                {"o2Side", std::string("front")},
                {"o2W", 52.0},
                {"o2H", 8.0},
                {"o2Z", -0.5},
                {"o2X", -10.5}}},
              {"Raspberry Pi Zero",
               {{"bw", 65.0},
                {"bd", 30.0},
                {"hx", 58.0},
                {"hy", 23.0},
                {"ox", 3.5},
                {"oy", 3.5},
                {"mountHoles", std::string("4")},
                {"boardScrew", std::string("m25")},
                {"compH", 6.0},
                {"o1Side", std::string("front")},
                {"o1W", 52.0},
                {"o1H", 6.0},
                {"o1Z", -0.5},
                {"o1X", 0.0},
                {"o2Side", std::string("left")},
                {"o2W", 15.0},
                {"o2H", 4.0},
                {"o2Z", -1.5},
                {"o2X", 0.0}}},
              {"Lochrasterplatine 70 × 50",
               {{"bw", 70.0},
                {"bd", 50.0},
                {"hx", 66.0},
                {"hy", 46.0},
                {"ox", 2.0},
                {"oy", 2.0},
                {"mountHoles", std::string("4")},
                {"boardScrew", std::string("m25")},
                {"compH", 15.0},
                {"o1Side", std::string("right")},
                {"o1W", 12.0},
                {"o1H", 8.0},
                {"o1Z", 0.0},
                {"o1X", 0.0},
                {"o2Side", std::string("none")}}},
              {"ESP32-DevKit (ohne Löcher)",
               {{"bw", 55.0},
                {"bd", 28.5},
                {"mountHoles", std::string("none")},
                {"compH", 8.0},
                {"o1Side", std::string("left")},
                {"o1W", 12.0},
                {"o1H", 7.0},
                {"o1Z", -1.0},
                {"o1X", 0.0},
                {"o2Side", std::string("none")}}},
          },
      .label = true,
      .build = buildPcbCase,
  };
}

TemplateDef fanGrillTemplate() {
  std::vector<SelectOption> sizes;
  // The key is the size written as text, the form fanRow compares against.
  for (const FanRow& row : kFanTable) sizes.push_back({std::to_string(row.size), std::to_string(row.size) + " mm"});
  return TemplateDef{
      .id = "fan-grill",
      .name = "Lüftergitter",
      .description =
          "Schutzgitter für PC- und Gehäuselüfter von 30 bis 140 mm, mit Ringen, Waben, Gitter "
          "oder Schlitzen.",
      .category = "Elektronik",
      .keywords = "Lüfter Fan Gitter Grill PC Ventilator Schutz",
      .params =
          {
              selectParam("size", "Lüftergröße", "Gitter", "80", sizes),
              selectParam("pattern", "Muster", "Gitter", "rings",
                          {{"rings", "Ringe"}, {"hex", "Waben"}, {"grid", "Gitter"}, {"slots", "Schlitze"}}),
              numberParam("cell", "Maschenweite", "Gitter", 6, 3, 20, 0.5, "mm")
                  .withHint("Kleiner schützt Finger besser, größer lässt mehr Luft durch."),
              numberParam("rib", "Stegbreite", "Gitter", 1.4, 0.8, 4, 0.2, "mm"),
              numberParam("thick", "Stärke", "Gitter", 2, 1, 6, 0.2, "mm"),
              colorParam(),
          },
      .build = buildFanGrill,
  };
}

TemplateDef grommetTemplate() {
  return TemplateDef{
      .id = "grommet",
      .name = "Kabeldurchlass",
      .description =
          "Abdeckung für ein Kabelloch in der Tischplatte: Hülse mit Rand und Deckel mit "
          "Kabelschlitz.",
      .category = "Elektronik",
      .keywords = "Kabeldurchführung Tisch Schreibtisch Kabelloch Grommet Abdeckung",
      .params =
          {
              numberParam("hole", "Bohrloch-Ø", "Durchlass", 60, 15, 120, 0.5, "mm"),
              numberParam("depth", "Einstecktiefe", "Durchlass", 18, 4, 60, 0.5, "mm")
                  .withHint("Etwa so tief wie die Tischplatte stark ist."),
              numberParam("fit", "Spiel im Loch", "Durchlass", 0.4, -0.5, 2, 0.1, "mm")
                  .withHint("Negativ für eine stramme Klemmung."),
              numberParam("flange", "Randbreite", "Durchlass", 6, 2, 20, 0.5, "mm"),
              numberParam("wall", "Wandstärke", "Durchlass", 2, 1.2, 5, 0.2, "mm"),
              numberParam("slot", "Kabelschlitz", "Deckel", 14, 5, 60, 0.5, "mm"),
              selectParam("slots", "Anzahl Schlitze", "Deckel", "1", {{"1", "1"}, {"2", "2 (gegenüber)"}}),
              colorParam(),
          },
      .presets =
          {
              {"Standard 60 mm", {{"hole", 60.0}}},
              {"Groß 80 mm", {{"hole", 80.0}, {"slot", 18.0}}},
              {"Klein 35 mm", {{"hole", 35.0}, {"slot", 10.0}, {"flange", 4.0}}},
          },
      .build = buildGrommet,
  };
}

}  // namespace kantholz
