// The holders: a wall pocket made to the size of an object, a pipe clamp
// (strap or snap-in clip), an L bracket and a clamp for table edges.
// Every one ends in a single solid.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "geometry/construction.h"
#include "templates/mounting.h"
#include "templates/templates.h"

namespace kantholz {

using namespace std::string_literals;
using geo::CrossSection;
using geo::polygon;
using geo::Solid;

namespace {

// --- small helpers shared by the four builds -------------------------------

// Everything on the wall side of y = 0 is cut away, so the mounting face stays flat.
CrossSection keepAboveWall(const CrossSection& profile) {
  // The bounding box decides whether any cut is needed; an empty profile, or one that already lies
  // wholly at y ≥ 0, is returned unchanged.
  const geo::Rect box = profile.bounds();
  if (box.isEmpty() || box.min.y >= 0) return profile;
  // The intersecting box runs from y = 0 to 1 mm above the top and is 1 mm wider on each side, so
  // only the part below y = 0 is removed.
  return profile ^ geo::rectXY(box.min.x - 1, 0, box.max.x + 1, box.max.y + 1);
}

// ============================================================================
// device-holder
// ============================================================================

BuildResult buildDeviceHolder(const BuildContext&, const ParamValues& v, const ElementList&) {
  std::vector<std::string> notes;

  // 1. Sizes.
  const double t = numberValue(v, "wall");
  const double F = numberValue(v, "floor");
  const double c = numberValue(v, "clearance");
  const double objW = numberValue(v, "objW");
  const double objD = numberValue(v, "objD");
  const double objH = numberValue(v, "objH");
  const double backExtra = numberValue(v, "backExtra");
  // Pocket and outer sizes: with objW 60, clearance 0.6 and wall 2.4, the pocket is 61.2 wide and
  // the block 66.
  const double PW = objW + 2 * c;
  const double PD = objD + 2 * c;
  const double OW = PW + 2 * t;
  const double OD = PD + 2 * t;
  // U is the height of the pocket's top edge above z = 0; the back wall rises backExtra above it
  // to HB.
  const double U = F + objH;
  const double HB = U + backExtra;
  // The front height is capped at U, so the slope never climbs above the pocket top; with the
  // defaults it is 2.4 + 20 = 22.4 against U = 47.4.
  const double Hf = std::min(F + numberValue(v, "front"), U);
  // The corner radius stays at least 0.5 below half the smaller outer side; with objD 22 the outer
  // depth is 28, so the cap is 13.5.
  const double R = std::min(numberValue(v, "radius"), std::min(OW, OD) / 2 - 0.5);

  // 2. Block with the open-topped pocket.
  const Solid outer = Solid::extrude(geo::roundedRect(OW, OD, R), HB);
  // The pocket radius R − t keeps the wall the same thickness around the corners. The pocket
  // starts at z = F, leaving the floor, and is 2 mm taller than the block, so it opens through the
  // top.
  const Solid pocket = Solid::extrude(geo::roundedRect(PW, PD, std::max(0.0, R - t)), HB + 2).translate({t, t, F});
  std::vector<Solid> cutters{pocket};

  // 3. Side walls sloping from the back wall's pocket top down to the front height.
  const double e = HB - U < 0.5 ? -1 : t;
  // The profile lies in the (depth, height) plane. Its lower edge runs from the pocket's back face
  // at height U down to Hf just beyond the front, and it is closed 5 above HB.
  const CrossSection slope = polygon({{e, U}, {t, U}, {OD + 1, Hf}, {OD + 1, HB + 5}, {e, HB + 5}});
  // The cutter is 2 wider than the block and shifted by −1, so it passes through both side walls.
  cutters.push_back(geo::extrudeAlongX(slope, OW + 2).translate({-1, 0, 0}));

  // 4. Window in the front wall.
  if (flagValue(v, "window") && Hf - F > 6) {
    // The window width is a percentage of the pocket width: 60 % of 61.2 is 36.72.
    const double n = PW * numberValue(v, "windowW") / 100;
    // The window's lower edge sits 6 above the floor, or 35 % of the front wall height when that
    // is less. With 20 of front wall this gives 6.
    const double zb = F + std::min(6.0, 0.35 * (Hf - F));
    // The window shape is HB tall, so it runs out through the top edge. Its corner radius is at
    // most half its width and at most 6, and it is centred across the block.
    const CrossSection window = geo::roundedRect(n, HB, std::min(n / 2, 6.0)).translate({(OW - n) / 2, zb});
    // The window is extruded 2 thicker than the front wall and starts 1 in front of its inner
    // face, so it cuts clean through.
    cutters.push_back(geo::extrudeAlongY(window, t + 2).translate({0, OD - t - 1, 0}));
  }

  // 5. Cable hole through the floor.
  if (flagValue(v, "cable")) {
    // The hole diameter is capped at the pocket width and depth less 2, so it stays inside the
    // pocket floor.
    const double cableD = std::min({numberValue(v, "cableD"), PW - 2, PD - 2});
    // The cylinder starts at z = −1 and is F + 2 tall, so it passes through the floor. It sits at
    // the block centre.
    cutters.push_back(Solid::cylinder(F + 2, cableD / 2, -1, 64).translate({OW / 2, OD / 2, -1}));
  }

  // 6. Screws: above the pocket when the back wall is high enough, else inside it.
  const double k = headDiameter(v);
  // Screws go above the pocket only when the extra back wall leaves a head diameter plus 6.
  const bool abovePocket = backExtra >= k + 6;
  // Above the pocket, the screws sit halfway up the extra back wall. Inside the pocket they sit at
  // 60 % of objH above the floor, but at most 2 plus half a head below the pocket top; with objH
  // 45 and k 8 that is min(27, 39) = 27 above the floor.
  const double screwZ = abovePocket ? U + backExtra / 2 : F + std::min(0.6 * objH, objH - k / 2 - 2);
  // b is the room from the centre to a point where the head edge stays 3 clear of the inner side
  // wall. Inside the pocket with PW 61.2 and k 8, it is 30.6 − 4 − 3 = 23.6.
  const double b = abovePocket ? OW / 2 - k / 2 - (t + 3) : PW / 2 - k / 2 - 3;
  const std::string holes = textValue(v, "holes");
  std::vector<double> screwXs;
  // "0" leaves screwXs empty, so no holes are drilled.
  if (holes == "0") {
  } else if (holes == "1" || b < 0.8 * k) {
    screwXs = {OW / 2};
  } else {
    // Two screws are set at ±0.75·b from the centre: ±17.7 for b = 23.6.
    screwXs = {OW / 2 - 0.75 * b, OW / 2 + 0.75 * b};
  }

  // 7. Notes.
  if (b < 0 && !screwXs.empty()) {
    screwXs = {OW / 2};
    notes.push_back("Für den Schraubenkopf ist es sehr eng. Eine kleinere Schraube wählen.");
  }
  if (!abovePocket && !screwXs.empty())
    notes.push_back("Die Schrauben sitzen im Fach: erst festschrauben, dann den Gegenstand einsetzen.");
  if (screwXs.empty())
    notes.push_back("Ohne Schrauben: Rückseite mit doppelseitigem Klebeband oder Klebepads befestigen.");

  // 8. Through the back wall, the head on the pocket side.
  std::vector<geo::Vec3> screwsAt;
  // The screw points lie on the back face, y = 0, at the chosen height.
  for (double x : screwXs) screwsAt.push_back({x, 0, screwZ});

  // 9. Open front towards −Y; the label goes on the right-hand side wall.
  // The cutters are taken away one by one: the slope starts on the pocket's
  // back face, and cutting them apart keeps that contact out of a union.
  Solid block = outer;
  for (const Solid& cutter : cutters) block = block - cutter;
  // Holes are drilled through the back wall thickness t along Y. The pocket depth less 1 is
  // passed, but never less than 1.
  block = drillScrewHoles(block, v, t, std::max(1.0, PD - 1), kScrewAlongY, screwsAt, notes);
  // Mirroring across the plane y = 0 keeps the back face at y = 0 and moves the open front to y =
  // −OD. That is why the label's origin uses −OD/2.
  const Solid holder = block.mirror({0, 1, 0});
  // The label sits on the outer right side wall, at x = OW, centred in depth and at half the front
  // height. It is kept 2 inside the wall's edges and leaves at least 0.8 of wall behind it.
  const LabelFace face{.origin = {OW, -OD / 2, Hf / 2},
                       .normal = {1, 0, 0},
                       .up = {0, 0, 1},
                       .w = OD - 4,
                       .h = Hf - 2,
                       .maxDepth = t - 0.8};
  return singlePartResult(holder, partColor(v), std::move(notes), "Wandhalter", face);
}

// ============================================================================
// pipe-clamp
// ============================================================================

BuildResult buildPipeClamp(const BuildContext&, const ParamValues& v, const ElementList&) {
  std::vector<std::string> notes;
  const double d = numberValue(v, "d");
  // r is the inner radius; a negative clearance makes it smaller than the pipe for a tight fit. a
  // is the outer radius, one wall thickness larger.
  const double r = (d + numberValue(v, "clearance")) / 2;
  const double a = r + numberValue(v, "wall");
  const double k = headDiameter(v);
  const double w = widthForHead(numberValue(v, "width"), k, notes);

  // Only "clip" builds the snap-in clip; any other kind builds the strap.
  if (textValue(v, "kind") == "clip") {
    // 1. Base and opening.
    const double bt = numberValue(v, "base");
    // The base is at least 1.6 outer radii wide and at least a head diameter plus 6, so the screw
    // head fits.
    const double bw = std::max(1.6 * a, k + 6);
    // The pipe centre sits one inner radius above the base top; with base 4, d 20 and clearance
    // 0.4, r is 10.2 and yc is 14.2.
    const double yc = bt + r;
    // The mouth width is a percentage of the pipe diameter, 80 % of 20 giving 16. The mouth is
    // narrower than the pipe, so the pipe snaps past it.
    const double o = d * numberValue(v, "opening") / 100;
    // 2. Ring with its mouth above the centre line.
    const CrossSection ring =
        geo::circleAt(0, yc, a) - geo::circleAt(0, yc, r) - geo::rectXY(-o / 2, yc, o / 2, yc + a + 1);
    // 3. Base; a wall thicker than the base must not reach behind it.
    const CrossSection profile =
        geo::roundOff(keepAboveWall(ring + geo::rectXY(-bw / 2, 0, bw / 2, bt + 0.5) - geo::circleAt(0, yc, r)), 0.5);
    // 4. One screw through the base.
    const Solid clip = drillScrewHoles(Solid::extrude(profile, w), v, bt, 1, kScrewAlongY, {{0, 0, w / 2}}, notes);
    // The clip is drilled once through the base thickness, centred across the width.
    return singlePartResult(clip, partColor(v), std::move(notes), "Rohrschelle");
  }

  // Strap. 1. Heights and lugs.
  const double s = numberValue(v, "standoff");
  const double e = numberValue(v, "extraH");
  // The pipe centre sits the standoff plus one radius above the wall, so the pipe stays s clear of
  // it. The arch centre is raised a further extraH, and the straight legs bridge the difference.
  const double yc = r + s;
  const double yu = yc + e;
  // The lugs are at least 3 thick, however thin the wall.
  const double g = std::max(numberValue(v, "wall"), 3.0);
  // Each lug reaches a head diameter plus 6 beyond the leg. The screws at ±(a + m/2) land in the
  // middle of each lug.
  const double m = k + 6;
  // 2. Arch.
  const CrossSection arch =
      (geo::circleAt(0, yu, a) - geo::circleAt(0, yu, r)) ^ geo::rectXY(-a - 1, yu, a + 1, yu + a + 1);
  // 3. Legs and lugs.
  CrossSection profile = CrossSection::unionOf({
      arch,
      geo::rectXY(-a, 0, -r, yu),
      geo::rectXY(r, 0, a, yu),
      geo::rectXY(-a - m, 0, -r, g),
      geo::rectXY(r, 0, a + m, g),
  });
  // 4. With a standoff the ring closes below the pipe.
  if (s > 0.4) profile = profile + (geo::rectXY(-a, 0, a, s + 0.35 * r) - geo::circleAt(0, yc, r));
  // 5. Screws through the lugs.
  const Solid strap = drillScrewHoles(Solid::extrude(geo::roundOff(profile, 0.5), w), v, g, 20, kScrewAlongY,
                                      {{-(a + m / 2), 0, w / 2}, {a + m / 2, 0, w / 2}}, notes);
  // The strap is drilled through the lug thickness g, once in each lug.
  return singlePartResult(strap, partColor(v), std::move(notes), "Rohrschelle");
}

// ============================================================================
// angle-bracket
// ============================================================================

BuildResult buildAngleBracket(const BuildContext&, const ParamValues& v, const ElementList&) {
  std::vector<std::string> notes;

  // 1. Sizes.
  const double a = numberValue(v, "a");
  const double b = numberValue(v, "b");
  const double w = numberValue(v, "width");
  const double t = numberValue(v, "thick");
  // The fillet is capped 1 short of the inner length of the shorter leg; for legs of 40 and
  // thickness 4, the cap is 35.
  const double f = std::min(numberValue(v, "fillet"), std::min(a, b) - t - 1);

  // 2. L profile with the inner fillet, printed on its side.
  CrossSection profile = geo::rectXY(0, 0, a, t) + geo::rectXY(0, 0, t, b);
  // A square in the inner corner minus a circle tangent to both legs gives the concave fillet.
  // Values of 0.2 or less are skipped.
  if (f > 0.2) profile = profile + (geo::rectXY(t, t, t + f, t + f) - geo::circleAt(t + f, t + f, f));
  // The L profile lies in XY and is extruded by the width, so the bracket prints on its side.
  std::vector<Solid> pieces{Solid::extrude(geo::roundOff(profile, 0.4), w)};

  // 3. Gussets.
  const std::string gusset = textValue(v, "gusset");
  // The gusset legs are 55 % of the shorter leg less the thickness: 0.55·40 − 4 = 18.
  const double gs = std::max(0.0, 0.55 * std::min(a, b) - t);
  // The rib thickness is 0.75·t, at least 2.4 and at most a third of the width. For t 4 and width
  // 20, it is 3.
  const double gt = std::min(std::max(0.75 * t, 2.4), w / 3);
  const bool hasGussets = gusset != "none" && gs > 3;
  if (hasGussets) {
    // The triangle's corner starts 0.1 inside the L, so the rib overlaps both legs and joins them
    // in the union.
    const Solid rib = Solid::extrude(polygon({{t - 0.1, t - 0.1}, {t + gs, t - 0.1}, {t - 0.1, t + gs}}), gt);
    // "center" places one rib at mid-width. "edges" places one rib at each side face.
    if (gusset == "center") {
      pieces.push_back(rib.translate({0, 0, w / 2 - gt / 2}));
    } else {
      pieces.push_back(rib);
      pieces.push_back(rib.translate({0, 0, w - gt}));
    }
  }

  // 4. Edge gussets in the way of the heads.
  const double k = headDiameter(v);
  // The heads sit at mid-width, so a head clears an edge rib only when its edge is more than gt +
  // 0.5 from each side face.
  if (gusset == "edges" && w / 2 - k / 2 < gt + 0.5)
    notes.push_back(
        "Die Versteifungen sind dem Schraubenkopf im Weg. Winkel breiter machen oder „Eine in der "
        "Mitte“ wählen.");

  // 5. Hole positions along each leg.
  const double p = (gusset == "center" && gs > 3 ? gs : f) + t + k / 2 + 2;
  const auto holesAlong = [&](const char* key, double leg, const char* shortNote) {
    const double count = numberValue(v, key);
    // The negated comparison also turns a NaN count into no holes.
    if (!(count >= 1)) return std::vector<double>{};
    // Holes are spread from p up to half a head plus 2 short of the leg's end. An empty result
    // raises that leg's too-short note.
    std::vector<double> at = geo::spacedPositions(p, leg - k / 2 - 2, static_cast<int>(count));
    if (at.empty()) notes.push_back(shortNote);
    return at;
  };
  const std::vector<double> holesA = holesAlong("holesA", a, "Der waagerechte Schenkel ist zu kurz für Schraublöcher.");
  const std::vector<double> holesB = holesAlong("holesB", b, "Der senkrechte Schenkel ist zu kurz für Schraublöcher.");

  // 6. Heads on the inner faces. The head clearances of the two legs meet
  // in the air inside the corner, tangent to each other when both legs use
  // the same spacing; each leg is cut on its own so they never meet. The
  // vertical leg's cutter is the horizontal one turned onto the X axis (the
  // same as screwHoleX).
  std::vector<geo::Vec3> atA, atB;
  // Horizontal-leg holes run along X and vertical-leg holes run along Y, all at mid-width.
  for (double x : holesA) atA.push_back({x, 0, w / 2});
  for (double y : holesB) atB.push_back({0, y, w / 2});

  // 7. Thin material.
  if (t < 3)
    notes.push_back(
        "Unter 3 mm Materialstärke ist kaum Platz für eine Senkung. Zylinderkopf oder dickeres "
        "Material wählen.");

  Solid bracket = drillScrewHoles(Solid::unionOf(pieces), v, t, 12, kScrewAlongY, atA, notes);
  // The vertical leg is drilled with its own rotation, as a second pass after the first leg's
  // holes.
  bracket = drillScrewHoles(bracket, v, t, 12, {-90, 0, -90}, atB, notes);
  return singlePartResult(bracket, partColor(v), std::move(notes), "Winkel");
}

// ============================================================================
// edge-clip
// ============================================================================

BuildResult buildEdgeClip(const BuildContext&, const ParamValues& v, const ElementList&) {
  std::vector<std::string> notes;

  // 1. Sizes.
  const double B = numberValue(v, "board");
  const double D = numberValue(v, "depth");
  const double t = numberValue(v, "wall");
  // The squeeze is capped at 30 % of the board thickness.
  const double s = std::min(numberValue(v, "squeeze"), 0.3 * B);

  // 2. Body with jaws converging towards the mouth at x = D.
  const double slant = (s / 2) * (D + 1) / D;
  // The cavity polygon is cut from a box that adds a wall t on the back and on both faces. The
  // opening at the mouth is B − s wide.
  CrossSection profile = geo::rectXY(-t, -t, D, B + t) - polygon({{0, 0}, {D + 1, slant}, {D + 1, B - slant}, {0, B}});

  // 3. Lead-in chamfers at the mouth.
  const double d = std::min(1.2, 0.4 * t);
  profile = profile - polygon({{D + 0.01, s / 2 + 1.5 * d}, {D - 2 * d, s / 2}, {D + 0.01, s / 2 - 0.01}}) -
            polygon({{D + 0.01, B - s / 2 - 1.5 * d}, {D + 0.01, B - s / 2 + 0.01}, {D - 2 * d, B - s / 2}});

  // 4. Accessory on the clamp's back.
  const double f = 1.25 * t;
  const std::string extra = textValue(v, "extra");
  if (extra == "hook" || extra == "shelf") {
    const double n = numberValue(v, "len");
    // A shelf gets a fixed lip of 4; a hook uses its own height.
    const double h = extra == "hook" ? numberValue(v, "hookH") : 4;
    // The fillet where the arm meets the clamp back is 20 % of the arm length, at most 3.
    const double i = std::min(3.0, 0.2 * n);
    // The arm runs behind the back wall along the bottom edge y = −t. The upright stands at its
    // far end, h + f tall. The last piece is the fillet, a square minus a circle.
    profile = CrossSection::unionOf({
        profile,
        geo::rectXY(-t - n, -t, -t + 0.01, -t + f),
        geo::rectXY(-t - n, -t, -t - n + f, -t + h + f),
        geo::rectXY(-t - i, -t + f, -t + 0.01, -t + f + i) - geo::circleAt(-t - i, -t + f + i, i),
    });
  } else if (extra == "cable") {
    // The cable hole is 0.3 larger in radius than the cable. The ring wall is 0.7 walls thick, at
    // least 1.8.
    const double rc = numberValue(v, "cableD") / 2 + 0.3;
    const double ro = rc + std::max(1.8, 0.7 * t);
    // The ring centre lies behind the back wall, so the inner circle ends 0.2 behind the back
    // face. It is centred on the board's height.
    const double xc = -t - rc - 0.2;
    const double yc = B / 2;
    // The inner circle is cut again after the union, so clamp material inside the ring is also
    // removed. The rectangle opens a slot 1.1·rc tall from the centre towards −X.
    profile = (profile + (geo::circleAt(xc, yc, ro) - geo::circleAt(xc, yc, rc))) - geo::circleAt(xc, yc, rc) -
              geo::rectXY(xc - 1.6 * rc, yc - 0.55 * rc, xc, yc + 0.55 * rc);
    // A ring wider than the clamp's total height B + 2t sticks out; the check only warns.
    if (2 * ro > B + 2 * t) notes.push_back("Der Kabelhalter ist größer als die Klemme und steht oben und unten über.");
  }

  // 5. Extrude by the width.
  const Solid clip = Solid::extrude(geo::roundOff(profile, 0.5), numberValue(v, "width"));
  // The warning applies when the clamp depth is under half the board thickness.
  if (D < 0.5 * B) notes.push_back("Bei so wenig Klemmtiefe sitzt der Halter eher locker.");
  return singlePartResult(clip, partColor(v), std::move(notes), "Steckhalter");
}

}  // namespace

// ============================================================================
// Definitions
// ============================================================================

TemplateDef deviceHolderTemplate() {
  // Every key that buildDeviceHolder reads must appear in params. Presets override only the keys
  // they list.
  return TemplateDef{
      .id = "device-holder",
      .name = "Wandhalter für Gegenstand",
      .description = "Ein Fach genau nach den Maßen deines Gegenstands, mit Schraublöchern in der Rückwand.",
      .category = "Halterungen",
      .keywords = "Halterung Fernbedienung Handy Smartphone Powerbank Wandhalterung Fach",
      .params = paramList({
          {
              numberParam("objW", "Breite", "Gegenstand", 60, 10, 250, 0.5, "mm"),
              numberParam("objD", "Tiefe", "Gegenstand", 22, 5, 150, 0.5, "mm")
                  .withHint("Wie dick der Gegenstand von der Wand aus ist."),
              numberParam("objH", "Einstecktiefe", "Gegenstand", 45, 5, 250, 1, "mm")
                  .withHint("Wie weit der Gegenstand im Fach steckt."),
              numberParam("clearance", "Spiel", "Gegenstand", 0.6, 0, 3, 0.1, "mm")
                  .withHint("Luft rundherum, damit er leicht hineinpasst."),
              numberParam("wall", "Wandstärke", "Halter", 2.4, 1.2, 8, 0.2, "mm"),
              numberParam("floor", "Bodenstärke", "Halter", 2.4, 1.2, 8, 0.2, "mm"),
              numberParam("front", "Höhe vorne", "Halter", 20, 3, 250, 1, "mm")
                  .withHint("Die Seiten laufen von hinten schräg auf diese Höhe herunter."),
              numberParam("backExtra", "Rückwand höher", "Halter", 16, 0, 100, 1, "mm")
                  .withHint("Platz über dem Fach für die Schrauben."),
              numberParam("radius", "Eckradius", "Halter", 2, 0, 10, 0.5, "mm"),
              boolParam("window", "Ausschnitt vorne", "Halter", true),
              numberParam("windowW", "Ausschnitt-Breite", "Halter", 60, 20, 90, 5, "%").when(whenOn("window")),
              boolParam("cable", "Kabelloch im Boden", "Halter", false),
              numberParam("cableD", "Kabelloch-Ø", "Halter", 8, 3, 40, 0.5, "mm").when(whenOn("cable")),
          },
          mountingParams(),
          {
              selectParam("holes", "Anzahl Schrauben", "Befestigung", "2",
                          {{"0", "Keine (kleben)"}, {"1", "1"}, {"2", "2"}}),
              colorParam(),
          },
      }),
      .presets =
          {
              {"TV-Fernbedienung", {{"objW", 50.0}, {"objD", 22.0}, {"objH", 60.0}, {"front", 25.0}}},
              {"Smartphone", {{"objW", 78.0}, {"objD", 11.0}, {"objH", 70.0}, {"front", 30.0}, {"cable", true}}},
              {"Powerbank", {{"objW", 72.0}, {"objD", 24.0}, {"objH", 60.0}, {"front", 30.0}}},
              {"Spraydose (Ø 66 mm)",
               {{"objW", 67.0}, {"objD", 67.0}, {"objH", 50.0}, {"front", 35.0}, {"window", false}}},
          },
      .label = true,
      .build = buildDeviceHolder,
      .elements = std::nullopt,
  };
}

TemplateDef pipeClampTemplate() {
  // The strap-only fields show only for kind "omega", although buildPipeClamp builds the strap for
  // any kind other than "clip".
  const Visibility strapOnly = whenIs("kind", {"omega"});
  const Visibility clipOnly = whenIs("kind", {"clip"});
  return TemplateDef{
      .id = "pipe-clamp",
      .name = "Rohrschelle",
      .description =
          "Für Rohre, Stangen oder Kabelbündel, als Bügel mit zwei Laschen oder als Clip "
          "zum Einrasten.",
      .category = "Halterungen",
      .keywords = "Rohr Stange Kupferrohr Besenstiel Kabelbündel Halter",
      .params = paramList({
          {
              selectParam("kind", "Bauart", "Schelle", "omega",
                          {{"omega", "Bügel mit zwei Laschen"}, {"clip", "Clip zum Einrasten"}}),
              numberParam("d", "Rohrdurchmesser", "Schelle", 20, 3, 160, 0.5, "mm"),
              numberParam("clearance", "Spiel", "Schelle", 0.4, -1, 3, 0.1, "mm")
                  .withHint("Negativ für eine stramme Klemmung."),
              numberParam("width", "Breite", "Schelle", 14, 5, 80, 0.5, "mm"),
              numberParam("wall", "Materialstärke", "Schelle", 3, 1.2, 10, 0.2, "mm"),
              numberParam("extraH", "Zusatzhöhe", "Schelle", 0, 0, 150, 0.5, "mm")
                  .when(strapOnly)
                  .withHint("Macht den Innenraum höher, ohne ihn breiter zu machen, z. B. für zwei "
                            "Rohre übereinander oder Kabel über dem Rohr."),
              numberParam("standoff", "Wandabstand", "Schelle", 0, 0, 60, 0.5, "mm")
                  .when(strapOnly)
                  .withHint("Hält das Rohr von der Wand weg (z. B. für Isolierung). Mit Abstand ist "
                            "die Schelle ein geschlossener Ring, durch den das Rohr geschoben wird."),
              numberParam("opening", "Öffnung", "Schelle", 80, 50, 95, 1, "%")
                  .when(clipOnly)
                  .withHint("Anteil des Durchmessers. Kleiner rastet fester."),
              numberParam("base", "Sockelstärke", "Schelle", 4, 2, 20, 0.5, "mm").when(clipOnly),
          },
          mountingParams(),
          {colorParam()},
      }),
      .presets =
          {
              {"Kupferrohr 15 mm", {{"d", 15.0}}},
              {"Kupferrohr 18 mm", {{"d", 18.0}}},
              {"Kupfer-/Kunststoffrohr 22 mm", {{"d", 22.0}}},
              {"Abflussrohr HT 40 mm", {{"d", 40.0}, {"wall", 4.0}, {"width", 18.0}}},
              {"Besenstiel 24 mm (Clip)", {{"kind", "clip"s}, {"d", 24.0}}},
              {"Gardinenstange 20 mm (Clip)", {{"kind", "clip"s}, {"d", 20.0}}},
          },
      .build = buildPipeClamp,
      .elements = std::nullopt,
  };
}

TemplateDef angleBracketTemplate() {
  // The same 0 to 3 options serve both legs. buildAngleBracket reads the chosen text as a number.
  const std::vector<SelectOption> holeCounts{{"0", "0"}, {"1", "1"}, {"2", "2"}, {"3", "3"}};
  return TemplateDef{
      .id = "angle-bracket",
      .name = "Winkel",
      .description =
          "L-Winkel mit Schraublöchern und Versteifung. Liegt zum Drucken auf der Seite, "
          "damit er stabil wird.",
      .category = "Halterungen",
      .keywords = "L-Winkel Regalwinkel Eckverbinder Möbel",
      .params = paramList({
          {
              numberParam("a", "Schenkel waagerecht", "Winkel", 40, 10, 250, 1, "mm"),
              numberParam("b", "Schenkel senkrecht", "Winkel", 40, 10, 250, 1, "mm"),
              numberParam("width", "Breite", "Winkel", 20, 6, 150, 1, "mm"),
              numberParam("thick", "Materialstärke", "Winkel", 4, 1.6, 15, 0.2, "mm"),
              numberParam("fillet", "Innenradius", "Winkel", 3, 0, 20, 0.5, "mm"),
              selectParam("gusset", "Versteifung", "Winkel", "edges",
                          {{"none", "Keine"}, {"edges", "Zwei außen"}, {"center", "Eine in der Mitte"}}),
          },
          mountingParams(),
          {
              selectParam("holesA", "Löcher waagerecht", "Befestigung", "2", holeCounts),
              selectParam("holesB", "Löcher senkrecht", "Befestigung", "2", holeCounts),
              colorParam(),
          },
      }),
      .presets =
          {
              {"Kleiner Möbelwinkel",
               {{"a", 25.0},
                {"b", 25.0},
                {"width", 15.0},
                {"thick", 3.0},
                {"gusset", "center"s},
                {"holesA", "1"s},
                {"holesB", "1"s},
                {"screw", "w35"s}}},
              {"Regalwinkel",
               {{"a", 80.0},
                {"b", 100.0},
                {"width", 25.0},
                {"thick", 5.0},
                {"gusset", "edges"s},
                {"holesA", "2"s},
                {"holesB", "2"s},
                {"screw", "w45"s}}},
          },
      .build = buildAngleBracket,
      .elements = std::nullopt,
  };
}

TemplateDef edgeClipTemplate() {
  // The params are listed directly, without paramList or mountingParams, because buildEdgeClip
  // drills no screw holes.
  return TemplateDef{
      .id = "edge-clip",
      .name = "Steckhalter",
      .description =
          "Wird auf eine Tischkante oder ein Regalbrett gesteckt, mit Haken, Ablage oder "
          "Kabelhalter.",
      .category = "Halterungen",
      .keywords = "Tischkante Regalbrett Klemme Kopfhörerhalter Untertisch",
      .params =
          {
              numberParam("board", "Plattenstärke", "Klemme", 19, 2, 60, 0.5, "mm")
                  .withHint("So dick ist die Kante, auf die der Halter kommt."),
              numberParam("depth", "Klemmtiefe", "Klemme", 25, 8, 120, 1, "mm"),
              numberParam("width", "Breite", "Klemme", 20, 5, 150, 1, "mm"),
              numberParam("wall", "Materialstärke", "Klemme", 3.2, 1.6, 10, 0.2, "mm"),
              numberParam("squeeze", "Klemmung", "Klemme", 0.6, 0, 4, 0.1, "mm")
                  .withHint("So viel enger ist die Öffnung vorne. Größer hält fester."),
              selectParam("extra", "Zubehör", "Zubehör", "hook",
                          {{"none", "Nur Klemme"}, {"hook", "Haken"}, {"shelf", "Ablage"}, {"cable", "Kabelhalter"}}),
              numberParam("len", "Länge", "Zubehör", 25, 5, 150, 1, "mm").when(whenIs("extra", {"hook", "shelf"})),
              numberParam("hookH", "Hakenhöhe", "Zubehör", 14, 4, 100, 1, "mm").when(whenIs("extra", {"hook"})),
              numberParam("cableD", "Kabel-Ø", "Zubehör", 7, 2, 40, 0.5, "mm").when(whenIs("extra", {"cable"})),
              colorParam(),
          },
      .presets =
          {
              {"Kopfhörer am Schreibtisch (19 mm)",
               {{"board", 19.0}, {"extra", "hook"s}, {"len", 30.0}, {"hookH", 14.0}, {"width", 25.0}}},
              {"Regalbrett 16 mm", {{"board", 16.0}}},
              {"Glasplatte 8 mm", {{"board", 8.0}, {"squeeze", 0.4}}},
          },
      .build = buildEdgeClip,
      .elements = std::nullopt,
  };
}

}  // namespace kantholz
