// The clips and cable holders: a snap-in cable clip, a flat cable comb, a bag
// clip printed open that latches when squeezed, and a clamp with a spring
// bow. All are one solid; the profiles are drawn in the XY plane and extruded
// along Z (the comb is a flat plate extruded by its thickness).
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "geometry/construction.h"
#include "templates/mounting.h"
#include "templates/templates.h"

namespace kantholz {

using geo::CrossSection;
using geo::polygon;
using geo::Solid;

namespace {

// ============================================================================
// cable-clip
// ============================================================================

BuildResult buildCableClip(const BuildContext&, const ParamValues& v, const ElementList&) {
  std::vector<std::string> notes;
  const double wall = numberValue(v, "wall");

  // 1. Seats, rings, base and mouth.
  const int n = wholeNumber(v, "count");
  // Seat radius is half the cable diameter plus 0.2 mm of clearance. With d = 6 it is 3.2.
  const double a = numberValue(v, "d") / 2 + 0.2;
  // Outer ring radius. With d = 6 and wall = 1.8 this gives 3.2 + 1.8 = 5.0.
  const double o = a + wall;
  // Height of the material under the rings: 1.2 × wall, but never below 2 mm. With wall 1.8 it is
  // max(2, 2.16) = 2.16.
  const double s = std::max(2.0, 1.2 * wall);
  // The mouth is a percentage of the cable diameter, so it stays narrower than the cable and the
  // cable has to snap past it. With d = 6 and 75 % the mouth is 4.5 mm.
  const double c = numberValue(v, "d") * numberValue(v, "opening") / 100;
  // Ring pitch. Two neighbouring outer radii add up to 2a + 2·wall, so adjacent rings overlap by
  // one wall and their seats stay a wall apart. With the numbers above the pitch is 8.2.
  const double p = 2 * a + wall;
  // The ring centre is placed so that the bottom of each seat (yc − a) lands exactly at height s.
  const double yc = s + a;

  // 2. One open ring per cable.
  std::vector<CrossSection> rings;
  for (int k = 0; k < n; ++k) {
    const double x = k * p;
    // The rectangle starts at the ring centre and reaches 1 mm past the top of the ring, so it
    // cuts the open mouth of width c through the upper half.
    rings.push_back(geo::circleAt(x, yc, o) - geo::rectXY(x - c / 2, yc, x + c / 2, yc + o + 1));
  }

  // 3. Ends.
  const double xr = (n - 1) * p + o;
  // Not const, because the screw branch may replace it with the result of widthForHead.
  double w = numberValue(v, "width");

  // 4. Base: a lug with one screw, or a plain strip for tape.
  CrossSection base;
  // Stays 0 for tape, where no screw is drilled.
  double b = 0;  // base thickness under the screw
  // Stays empty for tape.
  std::vector<geo::Vec3> screwAt;
  if (textValue(v, "mount") != "tape") {
    const double k = headDiameter(v);
    w = widthForHead(w, k, notes);
    // The lug runs past the last ring by the head diameter plus 5 mm, and the screw sits in the
    // middle of it.
    const double e = k + 5;
    // The lug is at least 2.5 mm thick and never thinner than the material under the rings.
    b = std::max(s, 2.5);
    base = geo::rectXY(-o, 0, xr + e, b);
    // The screw position is the lug centre in X, the base bottom (y = 0) in Y, and half the
    // extruded width in Z.
    screwAt.push_back({xr + e / 2, 0, w / 2});
  } else {
    // The tape strip runs 4 mm past the outer rings on both sides and is only s high.
    base = geo::rectXY(-o - 4, 0, xr + 4, s);
  }

  // 5. Profile less the seats, rounded, extruded by the width.
  std::vector<CrossSection> seats;
  // The seats are subtracted after the rings and the base are joined. Otherwise a base thicker
  // than s (b = 2.5 with s = 2.16) would fill the bottom of each seat.
  for (int k = 0; k < n; ++k) seats.push_back(geo::circleAt(k * p, yc, a));
  // The 0.4 mm rounding softens the mouth edges that the cable is pushed past.
  const CrossSection profile = geo::roundOff((CrossSection::unionOf(rings) + base) - CrossSection::unionOf(seats), 0.4);
  // The base thickness b goes to the hole drilling together with the screw list. Both are 0 and
  // empty for tape.
  const Solid body = drillScrewHoles(Solid::extrude(profile, w), v, b, 20, kScrewAlongY, screwAt, notes);
  return singlePartResult(body, partColor(v), std::move(notes), "Kabelclip");
}

// ============================================================================
// cable-comb
// ============================================================================

BuildResult buildCableComb(const BuildContext&, const ParamValues& v, const ElementList&) {
  std::vector<std::string> notes;
  const double gapW = numberValue(v, "gapW");
  const double mountD = numberValue(v, "mountD");
  const double thick = numberValue(v, "thick");
  const int count = wholeNumber(v, "count");

  // 1. Plate.
  const double r = numberValue(v, "d") + 0.3;
  // Slot pitch. With d = 6 and a 4 mm web it is 6.3 + 4 = 10.3.
  const double c = r + gapW;
  // Plate length: count pitches, one extra web, and 4 mm at each end. The default comes to 6 ·
  // 10.3 + 4 + 8 = 73.8.
  const double L = count * c + gapW + 8;
  // Plate depth: the mounting strip, one seat diameter, and 3 mm of neck material. Defaults give
  // 18 + 6.3 + 3 = 27.3.
  const double D = mountD + r + 3;
  // The neck is 82 % of the seat diameter (5.17 for a 6.3 seat), so the cable has to be squeezed
  // through it.
  const double f = 0.82 * r;
  const CrossSection plate = geo::roundedRect(L, D, 3);

  // 2. Seat, neck and lead-in chamfer per cable.
  std::vector<CrossSection> slots;
  for (int k = 0; k < count; ++k) {
    // The first seat is centred at 4 + gapW + r/2. The last seat then ends at 4 + count·c, which
    // leaves gapW + 4 at both ends.
    const double x = 4 + gapW + r / 2 + k * c;
    // The seat circle's lower edge touches the top of the mounting strip at y = mountD.
    const double y = mountD + r / 2;
    slots.push_back(geo::circleAt(x, y, r / 2));
    // The neck runs from the seat centre to 1 mm past the plate's front edge D, so it opens
    // cleanly.
    slots.push_back(geo::rectXY(x - f / 2, y, x + f / 2, D + 1));
    // The chamfer widens the neck by 1.2 mm on each side at the edge. Its outer points sit 0.01
    // above D so no edge coincides with the plate outline.
    slots.push_back(polygon(
        {{x - f / 2 - 1.2, D + 0.01}, {x - f / 2, D - 1.2}, {x + f / 2, D - 1.2}, {x + f / 2 + 1.2, D + 0.01}}));
  }

  // 3. Rounded and extruded.
  Solid body = Solid::extrude(geo::roundOff(plate - CrossSection::unionOf(slots), 0.4), thick);

  // 4. Label span and screws.
  double x0 = 4;
  // Without screws, the label may use the whole strip except 4 mm at each end.
  double x1 = L - 4;
  if (textValue(v, "mount") != "tape") {
    const double k = headDiameter(v);
    // Plates longer than 120 mm get a third screw.
    const bool long_ = L > 120;
    // The label starts past the left screw head.
    x0 = k + 8;
    // On long plates the label ends before the middle screw. Otherwise it ends before the right
    // screw.
    x1 = long_ ? L / 2 - k / 2 - 3 : L - k - 8;
    if (mountD < k + 3) notes.push_back("Die Befestigungsfläche ist schmal für diese Schraube.");
    // The screws sit in a row at half the strip depth and are drilled through the plate thickness.
    body = drillScrewHoles(body, v, thick, 20, {0, 0, 0}, screwRow(L, k / 2 + 4, long_ ? 3 : 2, mountD / 2, 0), notes);
  }

  // 5. Label on the mounting strip.
  std::optional<LabelFace> face;
  // A label is only offered when its span is over 10 mm and the strip is deeper than 6 mm. Its
  // depth leaves at least 1 mm of plate behind it.
  if (x1 - x0 > 10 && mountD > 6) {
    face = LabelFace{.origin = {(x0 + x1) / 2, mountD / 2, thick},
                     .normal = {0, 0, 1},
                     .up = {0, 1, 0},
                     .w = x1 - x0,
                     .h = mountD - 2,
                     .maxDepth = thick - 1};
  }
  return singlePartResult(body, partColor(v), std::move(notes), "Kabelkamm", face);
}

// ============================================================================
// bag-clip
// ============================================================================

BuildResult buildBagClip(const BuildContext&, const ParamValues& v, const ElementList&) {
  // 1. Sizes.
  const double L = numberValue(v, "length");
  // Arm thickness, used for both arms and for the spring ring.
  const double t = numberValue(v, "thick");
  const double width = numberValue(v, "width");
  // Height of the nose's flat underside. A closed upper arm lying on the lower arm has its top at
  // 2t, which is 0.55 below the nose, so the tip has room to slip under it.
  const double a = 2 * t + 0.55;
  // Height of the nose above its underside. The post ends at a + o.
  const double o = 2.2;
  // Gap between the arms as printed. The upper arm's underside, at t + s = a + o + 0.8, clears the
  // top of the post by 0.8. With t = 2.6: a = 5.75, s = 6.15, and the underside is at 8.75 against
  // a post top of 7.95.
  const double s = a + o - t + 0.8;
  // Ring radius, half the clip's total height. The outer circle then spans y from 0 to 2t + s, and
  // the inner circle (radius c − t) touches both inner faces of the arms. With t = 2.6 the radius
  // is 5.675.
  const double c = (2 * t + s) / 2;

  // 2. The spring: the left half of a ring.
  const CrossSection spring =
      (geo::circleAt(0, c, c) - geo::circleAt(0, c, c - t)) ^ geo::rectXY(-c - 1, -1, 0.01, 2 * c + 1);

  // 3. Lower arm, post and nose.
  std::vector<CrossSection> pieces{
      spring,
      geo::rectXY(0, 0, L + t, t),
      geo::rectXY(L, 0, L + t, a + o),
      polygon({{L + 0.01, a}, {L + 0.01, a + o}, {L - 2, a}}),
  };

  // 4. Upper arm with a lead-in under its tip.
  CrossSection upper = geo::rectXY(0, t + s, L - 0.8, 2 * t + s) -
                       polygon({{L - 2.4, t + s - 0.01}, {L - 0.79, t + s - 0.01}, {L - 0.79, t + s + 1.2}});

  // 5. Ridges facing each other.
  if (flagValue(v, "grip")) {
    std::vector<CrossSection> lowerRidges;
    std::vector<CrossSection> upperGrooves;
    // Ridges start at a quarter of the length and repeat every 3 mm. They stop 6 mm short of L,
    // which keeps them clear of the nose starting at L − 2.
    for (double x = 0.25 * L; x < L - 6; x += 3) {
      // Each triangle is 1.4 wide and 0.5 high on the lower arm's top face, sunk 0.01 into it so
      // the two fuse.
      lowerRidges.push_back(polygon({{x, t - 0.01}, {x + 1.4, t - 0.01}, {x + 0.7, t + 0.5}}));
      // These teeth hang 0.5 below the upper arm, centred at x + 1.5, which falls between two
      // lower ridges. The two rows therefore interlock when the clip is closed.
      upperGrooves.push_back(polygon({{x + 1.5, t + s + 0.01}, {x + 0.8, t + s - 0.5}, {x + 2.2, t + s + 0.01}}));
    }
    // Lower ridges go straight into the pieces list, while the teeth are merged into upper first.
    pieces.insert(pieces.end(), lowerRidges.begin(), lowerRidges.end());
    upper = upper + CrossSection::unionOf(upperGrooves);
  }
  pieces.push_back(upper);

  // 6. Union, rounded, extruded by the width.
  const Solid body = Solid::extrude(geo::roundOff(CrossSection::unionOf(pieces), 0.3), width);

  // 7. How to close it.
  std::vector<std::string> notes{
      "Gedruckt wird der Clip offen. Zum Schließen die Arme zusammendrücken, bis die Spitze "
      "unter der Nase einrastet."};

  // 8. The upper arm's outer face carries the label.
  const LabelFace face{.origin = {0.48 * L, 2 * t + s, width / 2},
                       .normal = {0, 1, 0},
                       .up = {0, 0, -1},
                       .w = 0.72 * L,
                       .h = width - 1,
                       .maxDepth = t - 1.2};
  return singlePartResult(body, partColor(v), std::move(notes), "Tütenclip", face);
}

// ============================================================================
// spring-clamp
// ============================================================================

BuildResult buildSpringClamp(const BuildContext&, const ParamValues& v, const ElementList&) {
  std::vector<std::string> notes;

  // 1. Sizes.
  const double S = numberValue(v, "size");
  // How much tighter than the workpiece the jaw tips (edge) or the seat (rod) are made.
  const double q = numberValue(v, "squeeze");
  const double L = numberValue(v, "length");
  const double k = numberValue(v, "spring");
  const bool rod = textValue(v, "target") == "rod";
  // Jaw thickness at the tip: at least 2.4 and 1.3 × the spring thickness. Rods also need 0.25·S +
  // 1 so the seat has material around it. For a rod with S = 10 and k = 2 this gives max(2.6, 3.5,
  // 2.4) = 3.5.
  const double j = rod ? std::max({1.3 * k, 0.25 * S + 1, 2.4}) : std::max(1.3 * k, 2.4);
  // Inner bow radius: half the workpiece plus 1.5 mm for rods or 2.5 mm for edges.
  const double u = rod ? S / 2 + 1.5 : S / 2 + 2.5;
  const double D = u + k;
  // Half the opening at the jaw tips. For an edge, S = 10 and q = 1 give tips 9 mm apart, 1 mm
  // tighter than the plate. For a rod the tips stay 0.36·S apart and the seat is cut in later.
  const double f = rod ? 0.36 * S : S / 2 - q / 2;

  // 2. Bow: the left half of a ring.
  const CrossSection bow = (geo::circleAt(0, 0, D) - geo::circleAt(0, 0, u)) ^ geo::rectXY(-D - 1, -D - 1, 0.01, D + 1);

  // 3. Jaws converging to the gap, each ending in an outward lip.
  const auto jaw = [&](double sigma) {
    // Sigma mirrors the jaw about the X axis. The inner edge narrows from u at the root to f at x
    // = L. The jaw then bends outward into a 2.5 mm lip before its outer edge returns to the root
    // at thickness k. At the tip the jaw is j thick.
    return polygon({{0, sigma * u},
                    {L, sigma * f},
                    {L + 2.5, sigma * (f + 2.5)},
                    {L + 2.5, sigma * (f + 2.5 + 0.8 * j)},
                    {L, sigma * (f + j)},
                    {0, sigma * (u + k)}});
  };
  const CrossSection upperJaw = jaw(+1);
  const CrossSection lowerJaw = jaw(-1);

  // 4. Profile.
  CrossSection profile = CrossSection::unionOf({bow, upperJaw, lowerJaw});

  // 5. A round seat between the jaws for rods.
  if (rod) {
    // The seat centre sits S/2 + 1 behind the jaw tips.
    const double xs = L - S / 2 - 1;
    const CrossSection jawsHull = CrossSection::hull({upperJaw, lowerJaw});
    // A block one seat wide, clipped to the hull of both jaws, fills the space between them so the
    // round seat can be cut into solid material.
    profile = profile + (geo::rectXY(xs - S / 2, -u - k, xs + S / 2, u + k) ^ jawsHull);
    // The seat's diameter is the rod's diameter minus the squeeze. A wedge opens from ±f at the
    // seat centre to ±(f + 1.5) past the tips, forming the mouth the rod is pressed through.
    profile = profile - geo::circleAt(xs, 0, S / 2 - q / 2) -
              polygon({{xs, -f}, {L + 3, -f - 1.5}, {L + 3, f + 1.5}, {xs, f}});
    // With L < S + 4 the back edge of the seat (L − S − 1) comes within 3 mm of the bow at x = 0.
    // For example, L = 12 and S = 10 put it at 1.
    if (L < S + 4) notes.push_back("Für diese Stange sind die Backen zu kurz. Backenlänge vergrößern.");
  }

  // 6. Rounded and extruded by the width.
  const Solid body = Solid::extrude(geo::roundOff(profile, 0.4), numberValue(v, "width"));
  return singlePartResult(body, partColor(v), std::move(notes), "Federklemme");
}

}  // namespace

TemplateDef cableClipTemplate() {
  // The parameter keys here are the ones the build function reads. The mounting parameters only
  // show while mount is screw.
  return TemplateDef{
      .id = "cable-clip",
      .name = "Kabelclip",
      .description =
          "Hält ein oder mehrere Kabel nebeneinander, zum Anschrauben oder Aufkleben, "
          "Kabel rasten von oben ein.",
      .category = "Haken & Clips",
      .keywords = "Kabelhalter Kabel",
      .params = paramList({
          {
              numberParam("d", "Kabel-Ø", "Clip", 6, 2, 40, 0.5, "mm"),
              numberParam("count", "Anzahl Kabel", "Clip", 1, 1, 12, 1),
              numberParam("width", "Breite", "Clip", 10, 4, 60, 1, "mm"),
              numberParam("wall", "Materialstärke", "Clip", 1.8, 1, 5, 0.2, "mm"),
              numberParam("opening", "Öffnung", "Clip", 75, 40, 95, 1, "%"),
              selectParam("mount", "Befestigung", "Befestigung", "screw",
                          {{"screw", "Schraube"}, {"tape", "Klebeband"}}),
          },
          mountingParams("Befestigung", whenIs("mount", {"screw"})),
          {colorParam()},
      }),
      .build = buildCableClip,
  };
}

TemplateDef cableCombTemplate() {
  return TemplateDef{
      .id = "cable-comb",
      .name = "Kabelkamm",
      .description =
          "Ordnet mehrere Kabel nebeneinander, z. B. unter der Schreibtischkante. Die "
          "Kabel rasten in die Schlitze ein.",
      .category = "Haken & Clips",
      .keywords = "Kabelmanagement Schreibtisch Kabelführung",
      .params = paramList({
          {
              numberParam("d", "Kabel-Ø", "Kamm", 6, 2, 30, 0.5, "mm"),
              numberParam("count", "Anzahl Kabel", "Kamm", 6, 1, 30, 1),
              numberParam("gapW", "Steg zwischen Kabeln", "Kamm", 4, 1.5, 20, 0.5, "mm"),
              numberParam("thick", "Stärke", "Kamm", 4, 1.6, 12, 0.2, "mm"),
              numberParam("mountD", "Befestigungsfläche", "Kamm", 18, 8, 80, 1, "mm")
                  .withHint("Tiefe des hinteren Teils, der angeschraubt oder angeklebt wird."),
              selectParam("mount", "Befestigung", "Befestigung", "screw",
                          {{"screw", "Schrauben"}, {"tape", "Klebeband"}}),
          },
          mountingParams("Befestigung", whenIs("mount", {"screw"})),
          {colorParam()},
      }),
      .label = true,
      .build = buildCableComb,
  };
}

TemplateDef bagClipTemplate() {
  return TemplateDef{
      .id = "bag-clip",
      .name = "Tütenclip",
      .description =
          "Verschlussklammer für Tüten, in einem Stück gedruckt, wird zugedrückt und "
          "rastet hörbar ein.",
      .category = "Haken & Clips",
      .keywords = "Beutelclip Verschluss Küche Klammer",
      .params =
          {
              numberParam("length", "Länge", "Clip", 90, 40, 220, 1, "mm"),
              numberParam("width", "Breite", "Clip", 12, 6, 40, 1, "mm"),
              numberParam("thick", "Armstärke", "Clip", 2.6, 1.6, 5, 0.2, "mm"),
              boolParam("grip", "Rillen", "Clip", true),
              colorParam(),
          },
      .presets =
          {
              {"Klein (Gewürze)", {{"length", 60.0}, {"width", 10.0}}},
              {"Mittel (Chips, Kaffee)", {{"length", 110.0}, {"width", 12.0}}},
              {"Groß (Mehl, Tiefkühl)", {{"length", 180.0}, {"width", 15.0}, {"thick", 3.0}}},
          },
      .label = true,
      .build = buildBagClip,
  };
}

TemplateDef springClampTemplate() {
  return TemplateDef{
      .id = "spring-clamp",
      .name = "Federklemme",
      .description = "Klemme mit Federbogen zum Aufstecken auf Kanten oder Stangen, ohne Schrauben.",
      .category = "Haken & Clips",
      .keywords = "Klemme Clip Stange",
      .params =
          {
              selectParam("target", "Klemmt auf", "Klemme", "edge",
                          {{"edge", "Kante / Platte"}, {"rod", "Stange / Rohr"}}),
              numberParam("size", "Stärke bzw. Ø", "Klemme", 10, 1, 60, 0.5, "mm"),
              numberParam("squeeze", "Klemmkraft", "Klemme", 1, 0, 5, 0.1, "mm")
                  .withHint("So viel enger als das Werkstück sind die Backen. Mehr = fester."),
              numberParam("length", "Backenlänge", "Klemme", 25, 8, 100, 1, "mm"),
              numberParam("width", "Breite", "Klemme", 12, 4, 60, 1, "mm"),
              numberParam("spring", "Federstärke", "Klemme", 2, 1, 5, 0.2, "mm").withHint("Dicke des Federbogens."),
              colorParam(),
          },
      .build = buildSpringClamp,
  };
}

}  // namespace kantholz
