// The mechanical parts: an involute spur gear, spacers and washers, a knob
// for shafts or a star grip with an embedded nut or screw head, and device
// feet and leg caps. All are built centred on the Z axis, bottom at z = 0.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "geometry/construction.h"
#include "geometry/terrace.h"
#include "templates/mounting.h"
#include "templates/templates.h"

namespace kantholz {

using geo::CrossSection;
using geo::Solid;
using std::numbers::pi;

namespace {

double radians(double degrees) { return degrees * pi / 180; }

// A radial hole of radius 1.3 along +X from the axis out to `reach`, at height z.
Solid radialSetScrewHole(double reach, double z) {
  return Solid::cylinder(reach, 1.3, 1.3, 24).rotate(0, 90, 0).translate({0, 0, z});
}

// ============================================================================
// gear
// ============================================================================

double involute(double x) { return std::tan(x) - x; }

// The root of a tooth as a generating rack cuts it: the rack's tooth tip
// corner, c below the pitch line, traces a trochoid as the blank rolls on
// the pitch circle. On small pinions it cuts into the involute above the
// base circle (the undercut) and makes room for the mate's tips, which the
// radial flank below the base circle would run into.
struct RackUndercut {
  double rp, c, tipY;  // pitch radius, corner depth, corner offset along the pitch line

  // The corner's place on the blank when it is `t` before the pitch point
  // (t ≤ 0 on the way out of the tooth space), as (radius, angle of the
  // upper flank of tooth 0).
  std::pair<double, double> corner(double t) const {
    const double x = rp - c;
    return {std::hypot(x, t), std::atan2(t, x) - (t - tipY) / rp};
  }
  // Where the corner passes radius rho ≥ rp − c, and the angle there.
  double offsetAt(double rho) const { return -std::sqrt(std::max(0.0, rho * rho - (rp - c) * (rp - c))); }
  double angleAt(double rho) const { return corner(offsetAt(rho)).second; }
};

// Tooth counts below this are undercut by the rack at a 20° pressure angle
// (the mate's tips reach m below the pitch line, rp·sin²20° = m only at 17).
constexpr int kUndercutBelow = 17;

// The involute outline of a spur gear with pressure angle 20°, tooth 0
// pointing along +X, counter-clockwise. Below the base circle the flank is
// radial, or on pinions of fewer than 17 teeth the trochoid of the rack that
// would cut the gear with its root 1.25·m below the pitch circle.
CrossSection gearProfile(int z, double m, double backlash) {
  const double alpha = radians(20);
  // 1. Circles.
  const double rp = m * z / 2;
  const double rb = rp * std::cos(alpha);
  const double ra = rp + m;
  const double rr = std::max(rp - 1.25 * m, 0.5);
  // 2. Half tooth angle at the pitch circle, thinned by the backlash.
  const double u = pi / (2 * z) - backlash / (4 * rp);
  // 3. Half angle of the involute tooth at radius rho; radial flank below the base circle.
  const auto h = [&](double rho) {
    return std::max(0.0, u + involute(alpha) - involute(std::acos(std::min(1.0, rb / rho))));
  };
  // The rack's tooth fills the space beside tooth 0: half as wide at the
  // pitch line as the space, narrowing by tan 20° per millimetre of depth.
  const RackUndercut rack{rp, rp - rr, pi * m / 2 - ((pi * m / 2 - rp * u) - (rp - rr) * std::tan(alpha))};
  const bool undercut = z < kUndercutBelow && rack.angleAt(rb) < h(rb);
  // 4. Flank radii: from the base circle (or root) to the tip, or on an
  // undercut pinion from where the trochoid meets the involute.
  double rs = std::max(rb, rr);
  if (undercut) {
    double inside = rb, outside = ra;
    for (int i = 0; i < 50; ++i) {
      const double mid = (inside + outside) / 2;
      (rack.angleAt(mid) < h(mid) ? inside : outside) = mid;
    }
    rs = inside;
  }
  std::vector<double> flank;
  for (int k = 0; k <= 10; ++k) flank.push_back(rs + (ra - rs) * k / 10);
  // The trochoid from the root up to rs, as (radius, half angle).
  std::vector<std::pair<double, double>> root;
  if (undercut) {
    const double tEnd = rack.offsetAt(rs);
    for (int k = 0; k < 10; ++k) root.push_back(rack.corner(tEnd * k / 10));
  } else if (rr < rb) {
    root.push_back({rr, h(rb)});
  }
  const double rootHalf = root.empty() ? h(rs) : root.front().second;

  // 5. Points of every tooth.
  geo::SimplePolygon points;
  const auto at = [&](double radius, double angle) {
    points.push_back({radius * std::cos(angle), radius * std::sin(angle)});
  };
  for (int k = 0; k < z; ++k) {
    const double theta = 2 * pi * k / z;
    for (const auto& [radius, half] : root) at(radius, theta - half);
    for (int i = 0; i <= 10; ++i) at(flank[i], theta - h(flank[i]));
    for (int j = 1; j <= 3; ++j) at(ra, theta - h(ra) + 2 * h(ra) * j / 4);
    for (int i = 10; i >= 0; --i) at(flank[i], theta + h(flank[i]));
    for (auto p = root.rbegin(); p != root.rend(); ++p) at(p->first, theta + p->second);
    const double a0 = theta + rootHalf;
    const double a1 = theta + 2 * pi / z - rootHalf;
    for (int j = 1; j <= 3; ++j) at(rr, a0 + (a1 - a0) * j / 4);
  }
  // 6. One polygon.
  return CrossSection::ofPolygons({points}, geo::FillRule::NonZero);
}

// The shaft bore: round, round with a flat of depth f, or hexagonal.
CrossSection boreShape(std::string_view type, double n, double f) {
  if (type == "none" || n <= 0) return {};
  if (type == "hex") return geo::hexagon(n);
  CrossSection bore = CrossSection::circle(n / 2, 64);
  if (type == "d") bore = bore - geo::rectXY(-n / 2, n / 2 - f, n / 2, n / 2 - f + n);
  return bore;
}

BuildResult buildGear(const BuildContext&, const ParamValues& v, const ElementList&) {
  std::vector<std::string> notes;
  const double m = numberValue(v, "mod");
  const int z = wholeNumber(v, "teeth", 3);
  const double w = numberValue(v, "thick");
  const double rr = m * z / 2 - 1.25 * m;  // unclamped, for the checks
  const std::string boreType = textValue(v, "boreType");
  const double n = numberValue(v, "boreD") + numberValue(v, "fit");
  const double hubD = numberValue(v, "hubD");
  const double rh = hubD > 0 ? hubD / 2 : 0;
  const double hubH = numberValue(v, "hubH");

  // 1. Outline.
  CrossSection outline = gearProfile(z, m, numberValue(v, "backlash"));

  // 2. Lightening holes between bore or hub and the teeth.
  if (flagValue(v, "lighten") && rr > 14) {
    const double ri = std::max(rh, n / 2 + 3) + 3;
    const double ro = rr - 3;
    if (ro - ri > 5) {
      const double rc = (ri + ro) / 2;
      // Half the arc between neighbouring holes less 2.5; on large circles
      // the arc outgrows the chord and the holes would run into each other
      // and cut the rim off the hub, so at least 3 mm of spoke stay.
      const double rl = std::min({(ro - ri) / 2, pi * rc / 6 - 2.5, rc / 2 - 1.5});
      std::vector<CrossSection> holes;
      for (int k = 0; k < 6; ++k) {
        const double angle = radians(60.0 * k);
        holes.push_back(CrossSection::circle(rl, 48).translate({rc * std::cos(angle), rc * std::sin(angle)}));
      }
      outline = outline - CrossSection::unionOf(holes);
    }
  }

  // 3. Body and hub, and 4. the bore straight through them: a terraced
  // block. The bore's entry chamfer at the bottom is cut afterwards.
  geo::TerraceSteps steps;
  steps.add(outline, w);
  double H = w;
  if (rh > 0) {
    if (rh > rr - 1) notes.push_back("Die Nabe ist größer als der Fußkreis und verdeckt die Zähne teilweise.");
    steps.add(CrossSection::circle(rh, 96), w + hubH);
    H = w + hubH;
  }
  const CrossSection bore = boreShape(boreType, n, numberValue(v, "flat"));
  std::vector<Solid> cutters;
  if (!bore.isEmpty()) {
    if (n / 2 > rr - 2) notes.push_back("Die Bohrung ist zu groß für dieses Zahnrad.");
    steps.cut(bore, -1, H + 1);
    const CrossSection wide = bore.offset(0.6, geo::JoinType::Round);
    const CrossSection narrow = bore.offset(-0.3, geo::JoinType::Miter);
    std::vector<Solid> slabs{Solid::extrude(wide, 0.02).translate({0, 0, -0.02})};
    if (!narrow.isEmpty()) slabs.push_back(Solid::extrude(narrow, 0.02).translate({0, 0, 0.9}));
    cutters.push_back(Solid::hull(slabs));
  }
  Solid body = steps.solid();

  // 5. Set screw through the hub.
  if (flagValue(v, "setScrew") && rh > 0) {
    if (hubH < 5) notes.push_back("Für die Madenschraube sollte die Nabe mindestens 5 mm hoch sein.");
    cutters.push_back(radialSetScrewHole(rh + 2, w + hubH / 2));
  }
  if (!cutters.empty()) body = body - Solid::unionOf(cutters);

  // 6. Sizes for the user.
  notes.push_back("Teilkreis-Ø " + geo::formatShort(m * z) + " mm, Kopfkreis-Ø " + geo::formatShort(m * (z + 2)) +
                  " mm.");
  const int mate = wholeNumber(v, "mate", 0);
  if (mate > 0)
    notes.push_back("Achsabstand zum Gegenrad mit " + std::to_string(mate) +
                    " Zähnen: " + geo::formatShort(m * (z + mate) / 2) + " mm.");
  if (m < 0.8) notes.push_back("Sehr feine Zähne: mit 0,2-mm-Düse oder kleiner Schichthöhe drucken.");

  return singlePartResult(body, partColor(v), std::move(notes), "Zahnrad");
}

// ============================================================================
// spacer
// ============================================================================

BuildResult buildSpacer(const BuildContext&, const ParamValues& v, const ElementList&) {
  std::vector<std::string> notes;
  const double inner = numberValue(v, "inner");
  const double outer = numberValue(v, "outer");
  const double height = numberValue(v, "height");

  // 1. Outline.
  const CrossSection outline =
      textValue(v, "shape") == "hex" ? geo::hexagon(outer) : CrossSection::circle(outer / 2, 96);
  Solid spacer = Solid::extrude(outline, height);

  // 2. Wall.
  const bool tooSmall = outer - inner < 0.8;
  if (tooSmall)
    notes.push_back("Der Innen-Ø ist größer als der Außen-Ø. Werte prüfen.");
  else if (outer - inner < 2.4)
    notes.push_back("Die Wand ist sehr dünn und kann beim Anziehen brechen.");

  // 3. Bore with 45° chamfers at both ends.
  if (inner > 0 && !tooSmall) {
    const double t = inner / 2;
    const double h = height;
    const geo::SimplePolygon profile =
        h >= 2 ? geo::SimplePolygon{{0, -1},      {t + 0.5, -1}, {t + 0.5, 0},     {t, 0.5},
                                    {t, h - 0.5}, {t + 0.5, h},  {t + 0.5, h + 1}, {0, h + 1}}
               : geo::SimplePolygon{{0, -1}, {t, -1}, {t, h + 1}, {0, h + 1}};
    spacer = spacer - Solid::revolve(CrossSection::ofPolygons({profile}, geo::FillRule::NonZero), 64);
  }

  // 4. Thin washers.
  if (height < 1) notes.push_back("Unter 1 mm Höhe besteht die Scheibe nur aus wenigen Schichten.");

  // 5. Copies.
  return multiPartResult(gridCopies(spacer, wholeNumber(v, "count"), "Hülse", "Hülsen"), partColor(v),
                         std::move(notes));
}

// ============================================================================
// knob
// ============================================================================

struct NutRow {
  const char* key;
  double af;
  double nutH;
  double headH;
  double d;
};

// Nuts after ISO 4032 (across flats, largest height) and hex heads after
// ISO 4017.
const std::vector<NutRow>& nutTable() {
  static const std::vector<NutRow> table{
      {"m3", 5.5, 2.4, 2, 3}, {"m4", 7, 3.2, 2.8, 4},    {"m5", 8, 4.7, 3.5, 5},
      {"m6", 10, 5.2, 4, 6},  {"m8", 13, 6.8, 5.3, 8},  {"m10", 16, 8.4, 6.4, 10},
  };
  return table;
}

const NutRow& nutRow(std::string_view key) {
  for (const auto& row : nutTable())
    if (key == row.key) return row;
  return nutTable()[3];  // m6
}

// The knob's outline: a star grip, a fluted or a smooth round knob.
CrossSection knobOutline(std::string_view style, double r, int g) {
  if (style == "star") {
    const double t = std::min(0.32 * r, 0.55 * pi * r / g);
    std::vector<CrossSection> shapes{CrossSection::circle(0.62 * r, 96)};
    // With many arms the lobes shrink until they no longer reach the core;
    // each is then carried on a spoke of its own width so the grip holds together.
    const bool detached = r - 2 * t > 0.62 * r - 0.3;
    for (int k = 0; k < g; ++k) {
      const double angle = 2 * pi * k / g;
      const geo::Vec2 dir{std::cos(angle), std::sin(angle)};
      const CrossSection lobe = CrossSection::circle(t, 48).translate(dir * (r - t));
      shapes.push_back(
          detached ? CrossSection::hull({lobe, CrossSection::circle(t, 48).translate(dir * (0.62 * r - t))}) : lobe);
    }
    return CrossSection::unionOf(shapes).offset(t / 2, geo::JoinType::Round).offset(-t / 2, geo::JoinType::Round);
  }
  if (style == "fluted") {
    const double t = std::min(0.38 * pi * r / g, 0.2 * r);
    std::vector<CrossSection> flutes;
    for (int k = 0; k < g; ++k) {
      const double angle = 2 * pi * k / g;
      flutes.push_back(
          CrossSection::circle(t, 24).translate({(r + 0.35 * t) * std::cos(angle), (r + 0.35 * t) * std::sin(angle)}));
    }
    return CrossSection::circle(r, 128) - CrossSection::unionOf(flutes);
  }
  return CrossSection::circle(r, 128);
}

BuildResult buildKnob(const BuildContext&, const ParamValues& v, const ElementList&) {
  std::vector<std::string> notes;
  const std::string style = textValue(v, "style");
  const std::string mount = textValue(v, "mount");
  const double r = numberValue(v, "diam") / 2;
  const double H = numberValue(v, "height");
  const int g = wholeNumber(v, "grips", 3);
  const double c = numberValue(v, "fit");

  // 1. Outline; 2. body with a 0.6 mm chamfer at the (top) face on the bed:
  // the smaller outline from the bed up, the full one from 0.6. The body and
  // the straight sockets are terraces; a turned socket and the set screw
  // are cut afterwards.
  const CrossSection outline = knobOutline(style, r, g);
  geo::TerraceSteps steps;
  steps.add(outline.offset(-0.6, geo::JoinType::Round), 0, H);
  steps.add(outline, 0.6, H);

  std::vector<Solid> cutters;
  double socket = 0;
  if (mount == "dshaft" || mount == "round") {
    // 3. Shaft socket.
    const double a = numberValue(v, "shaftD") + c;
    const double shaftL = numberValue(v, "shaftL");
    const double s = std::min(shaftL, H - 1.2);
    CrossSection hole = CrossSection::circle(a / 2, 64);
    if (mount == "dshaft") {
      const double y = numberValue(v, "flatW") + c - a / 2;
      hole = hole - geo::rectXY(-a, y, a, y + 2 * a);
    }
    if (mount == "round") {
      // The bore and its entry chamfer (a cone from a/2 − 0.2 at H − 0.79 to
      // a/2 + 0.6 at H + 0.01) turned as one profile: the cone meets the bore
      // on the bore's own edges, which the Boolean handles badly.
      const double coneAtBore = H - 0.79 + 0.2;
      const geo::SimplePolygon profile{{0, H - s},        {a / 2, H - s}, {a / 2, coneAtBore}, {a / 2 + 0.6, H + 0.01},
                                       {a / 2, H + 0.01}, {a / 2, H + 1}, {0, H + 1}};
      cutters.push_back(Solid::revolve(CrossSection::ofPolygons({profile}, geo::FillRule::NonZero), 64));
      cutters.push_back(radialSetScrewHole(r + 2, H - s / 2));
    } else if (!steps.cut(hole, H - s, H + 1)) {
      cutters.push_back(Solid::extrude(hole, s + 1).translate({0, 0, H - s}));
    }
    if (shaftL > H - 1.2) notes.push_back("Die Einstecktiefe wurde begrenzt, damit oben 1,2 mm Material bleiben.");
    socket = a;
  } else {
    // 4. Nut or screw head in a hexagon pocket.
    const NutRow& row = nutRow(textValue(v, "thread"));
    const bool nut = mount == "nut";
    const double p = (nut ? row.nutH : row.headH) + 0.3;
    const CrossSection pocket = geo::hexagon(row.af + c + 0.1);
    const CrossSection bolt = CrossSection::circle(row.d / 2 + 0.3, 48);
    if (!steps.cut(pocket, H - p, H + 1)) cutters.push_back(Solid::extrude(pocket, p + 1).translate({0, 0, H - p}));
    if (!steps.cut(bolt, 1.6, H + 1)) cutters.push_back(Solid::extrude(bolt, H + 1 - 1.6).translate({0, 0, 1.6}));
    notes.push_back(nut ? "Mutter von unten einpressen, ggf. mit einem Tropfen Sekundenkleber sichern."
                        : "Schraube von unten durchstecken, der Kopf sitzt im Sechskant.");
    if (H - p < 4) notes.push_back("Über der Mutter bzw. dem Kopf ist wenig Material. Knopf höher machen.");
    socket = row.af / std::cos(radians(30));
  }

  // 5. Socket against the knob's size.
  const double room = style == "star" ? 2 * 0.62 * r : 2 * r;
  if (socket + 4 > room) notes.push_back("Die Aufnahme ist für diesen Durchmesser zu groß. Knopf größer machen.");

  // 6. Pointer groove in the face on the bed.
  const bool pointer = flagValue(v, "pointer");
  if (pointer) {
    const CrossSection groove = geo::rectXY(0.38 * r, -0.6, 0.93 * r, 0.6);
    if (!steps.cut(groove, -0.6, 0.6)) cutters.push_back(Solid::extrude(groove, 1.2).translate({0, 0, -0.6}));
  }

  Solid body = steps.solid();
  if (!cutters.empty()) body = body - Solid::unionOf(cutters);

  // 7. The face on the bed carries the label.
  const LabelFace face{.origin = {0, pointer ? -0.25 * r : 0, 0},
                       .normal = {0, 0, -1},
                       .up = {0, -1, 0},
                       .w = style == "star" ? 0.9 * r : 1.3 * r,
                       .h = 0.4 * r,
                       .maxDepth = 1,
                       .engraveOnly = true};
  return singlePartResult(body, partColor(v), std::move(notes), "Drehknopf", face);
}

// ============================================================================
// foot
// ============================================================================

BuildResult buildFoot(const BuildContext&, const ParamValues& v, const ElementList&) {
  std::vector<std::string> notes;
  const std::string kind = textValue(v, "kind");
  const bool cap = kind == "capRound" || kind == "capSquare";
  const double H = numberValue(v, "height");
  Solid part;

  if (cap) {
    // 1. Cap: a cup over the leg with a floor H thick.
    const bool square = kind == "capSquare";
    const double o = numberValue(v, "leg") + numberValue(v, "fit");
    const double s = numberValue(v, "capWall");
    const double D = numberValue(v, "capDepth");
    const auto outer = [&](double k) {
      const double size = o + 2 * s - k;
      return square ? geo::roundedRectCentered(size, size, 2.5) : CrossSection::circle(size / 2, 96);
    };
    const Solid body = Solid::extrude(outer(1.2), 0.61) + Solid::extrude(outer(0), H + D - 0.6).translate({0, 0, 0.6});
    const CrossSection socket = square ? geo::roundedRectCentered(o, o, 1) : CrossSection::circle(o / 2, 96);
    Solid cutter;
    if (square) {
      const Solid chamfer = Solid::hull({Solid::extrude(socket, 0.01).translate({0, 0, H + D - 0.8}),
                                         Solid::extrude(socket.offset(0.8), 0.01).translate({0, 0, H + D + 0.01})});
      cutter = Solid::extrude(socket, D + 1).translate({0, 0, H}) + chamfer;
    } else {
      // Socket and mouth cone (o/2 at H + D − 0.8 to o/2 + 0.8, 0.81 high)
      // turned as one profile: the cone starts on the socket's own edges,
      // which the Boolean handles badly.
      const geo::SimplePolygon profile{{0, H},
                                       {o / 2, H},
                                       {o / 2, H + D - 0.8},
                                       {o / 2 + 0.8, H + D + 0.01},
                                       {o / 2, H + D + 0.01},
                                       {o / 2, H + D + 1},
                                       {0, H + D + 1}};
      cutter = Solid::revolve(CrossSection::ofPolygons({profile}, geo::FillRule::NonZero), 96);
    }
    part = body - cutter;
  } else {
    // 2. Foot: a frustum from d at the bottom to dTop, chamfered at the bed.
    const double d = numberValue(v, "d");
    const double e = std::min(numberValue(v, "dTop"), d);
    if (textValue(v, "shape") == "square") {
      const auto slab = [](double w, double z) {
        return Solid::extrude(geo::roundedRectCentered(w, w, std::min(3.0, w / 4)), 0.01).translate({0, 0, z});
      };
      part = Solid::hull({slab(d - 1.2, 0), slab(d, 0.6), slab(e, H - 0.01)});
    } else {
      // The chamfer cone and the frustum share their 0.6 mm ring and together
      // are convex: their hull is their union without a Boolean on a shared face.
      part = Solid::hull({Solid::cylinder(0.6, d / 2 - 0.6, d / 2, 96),
                          Solid::cylinder(H - 0.6, d / 2, e / 2, 96).translate({0, 0, 0.6})});
    }
    if (kind == "screw") {
      // Countersink opening at the bottom face.
      part = part - geo::screwHoleCutter(textValue(v, "screw"), "csk", H).mirror({0, 0, 1}).translate({0, 0, H});
      if (H < 5) notes.push_back("Für eine versenkte Schraube sollte der Fuß mindestens 5 mm hoch sein.");
    }
  }

  // 3. Recess for a glide pad, 1 mm deep in the bottom.
  if (flagValue(v, "felt")) {
    const double largest = cap ? numberValue(v, "leg") + 2 * numberValue(v, "capWall") - 3
                               : std::min(numberValue(v, "d"), numberValue(v, "dTop")) - 3;
    const double feltD = numberValue(v, "feltD");
    if (feltD > largest) notes.push_back("Der Gleiter ist größer als der Fuß.");
    const double rf = std::min(feltD, largest) / 2 + 0.2;
    part = part - Solid::cylinder(1.6, rf, rf, 96).translate({0, 0, -0.6});
    notes.push_back("Die Mulde ist 1 mm tief, passend für übliche Filz- oder Gummigleiter zum Aufkleben.");
  }

  // 4. Copies.
  const int count = wholeNumber(v, "count");
  return multiPartResult(cap ? gridCopies(part, count, "Kappe", "Kappen") : gridCopies(part, count, "Fuß", "Füße"),
                         partColor(v), std::move(notes));
}

}  // namespace

TemplateDef gearTemplate() {
  return TemplateDef{
      .id = "gear",
      .name = "Zahnrad",
      .description =
          "Stirnrad mit Evolventenverzahnung nach Modul und Zähnezahl, mit Nabe und "
          "Bohrung für die Welle.",
      .category = "Mechanik",
      .keywords = "Zahnrad Ritzel Getriebe Modul Gear Stirnrad Ersatzteil",
      .params =
          {
              numberParam("mod", "Modul", "Verzahnung", 1.5, 0.5, 5, 0.25)
                  .withHint("Zwei Zahnräder greifen nur ineinander, wenn sie dasselbe Modul haben."),
              numberParam("teeth", "Zähne", "Verzahnung", 24, 8, 150, 1),
              numberParam("thick", "Breite", "Verzahnung", 8, 2, 50, 0.5, "mm"),
              numberParam("backlash", "Flankenspiel", "Verzahnung", 0.15, 0, 0.6, 0.05, "mm"),
              numberParam("mate", "Gegenrad (Zähne)", "Verzahnung", 0, 0, 150, 1)
                  .withHint("Optional: Damit wird der richtige Achsabstand angezeigt."),
              selectParam("boreType", "Bohrung", "Welle", "round",
                          {{"round", "Rund"}, {"d", "Mit Abflachung (D)"}, {"hex", "Sechskant"}, {"none", "Keine"}}),
              numberParam("boreD", "Durchmesser bzw. Schlüsselweite", "Welle", 5, 1, 60, 0.1, "mm")
                  .when(whenNot("boreType", "none")),
              numberParam("flat", "Tiefe der Abflachung", "Welle", 0.5, 0.2, 5, 0.1, "mm")
                  .when(whenIs("boreType", {"d"})),
              numberParam("fit", "Spiel der Bohrung", "Welle", 0.15, -0.2, 1, 0.05, "mm")
                  .when(whenNot("boreType", "none")),
              numberParam("hubD", "Naben-Ø", "Welle", 0, 0, 100, 0.5, "mm").withHint("0 = keine Nabe."),
              numberParam("hubH", "Nabenhöhe", "Welle", 6, 1, 40, 0.5, "mm").when(whenPositive("hubD")),
              boolParam("setScrew", "Loch für Madenschraube (M3)", "Welle", false).when(whenPositive("hubD")),
              boolParam("lighten", "Aussparungen", "Welle", false).withHint("Spart bei großen Rädern Material."),
              colorParam(),
          },
      .presets =
          {
              {"Modul 1 · 20 Zähne · Welle 5 mm",
               {{"mod", 1.0},
                {"teeth", 20.0},
                {"thick", 6.0},
                {"boreType", std::string("round")},
                {"boreD", 5.0},
                {"hubD", 0.0}}},
              {"Modul 1,5 · 30 Zähne mit Nabe",
               {{"mod", 1.5},
                {"teeth", 30.0},
                {"thick", 8.0},
                {"boreType", std::string("round")},
                {"boreD", 8.0},
                {"hubD", 18.0},
                {"hubH", 8.0},
                {"setScrew", true}}},
              {"Für Motorwelle 5 mm (D)",
               {{"mod", 1.0},
                {"teeth", 16.0},
                {"thick", 8.0},
                {"boreType", std::string("d")},
                {"boreD", 5.0},
                {"flat", 0.5},
                {"hubD", 14.0},
                {"hubH", 6.0},
                {"setScrew", true}}},
              {"Modul 0,5 · 40 Zähne (fein)",
               {{"mod", 0.5},
                {"teeth", 40.0},
                {"thick", 4.0},
                {"boreType", std::string("round")},
                {"boreD", 3.0},
                {"hubD", 0.0}}},
          },
      .build = buildGear,
  };
}

TemplateDef spacerTemplate() {
  const auto washer = [](double inner, double outer, double height) {
    return ParamValues{{"shape", std::string("round")}, {"inner", inner}, {"outer", outer}, {"height", height}};
  };
  return TemplateDef{
      .id = "spacer",
      .name = "Distanzhülse / Scheibe",
      .description =
          "Distanzhülsen, Unterlegscheiben und Abstandshalter in genau der Größe, die "
          "gerade fehlt, auch gleich mehrfach.",
      .category = "Mechanik",
      .keywords = "Distanzhülse Unterlegscheibe Abstandshalter Spacer Scheibe Beilagscheibe Hülse",
      .params =
          {
              selectParam("shape", "Form", "Hülse", "round", {{"round", "Rund"}, {"hex", "Sechskant"}}),
              numberParam("inner", "Innen-Ø", "Hülse", 3.3, 0, 100, 0.1, "mm")
                  .withHint("Etwas größer als die Schraube, z. B. 3,3 mm für M3."),
              numberParam("outer", "Außen-Ø bzw. Schlüsselweite", "Hülse", 7, 2, 150, 0.1, "mm"),
              numberParam("height", "Höhe", "Hülse", 5, 0.4, 100, 0.1, "mm"),
              numberParam("count", "Anzahl", "Hülse", 4, 1, 36, 1),
              colorParam(),
          },
      .presets =
          {
              {"Distanzhülse M3 · 5 mm", washer(3.3, 7, 5)},
              {"Distanzhülse M3 · 10 mm", washer(3.3, 7, 10)},
              {"Unterlegscheibe M4", washer(4.4, 9, 0.8)},
              {"Unterlegscheibe M6", washer(6.5, 12, 1.6)},
              {"Karosseriescheibe M6 (Ø 25)", washer(6.5, 25, 1.6)},
              {"Unterlegscheibe M8", washer(8.5, 16, 1.6)},
          },
      .build = buildSpacer,
  };
}

TemplateDef knobTemplate() {
  std::vector<SelectOption> threads;
  for (const auto& row : nutTable()) {
    std::string label = row.key;
    for (char& ch : label) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    threads.push_back({row.key, label});
  }
  return TemplateDef{
      .id = "knob",
      .name = "Drehknopf",
      .description =
          "Knopf für Potentiometer und Wellen oder Sterngriff für Schrauben und "
          "Gewindestangen, mit Mutter oder Schraubenkopf.",
      .category = "Mechanik",
      .keywords = "Drehknopf Poti Potentiometer Sterngriff Knauf Griff Encoder Klemmschraube",
      .params =
          {
              selectParam("style", "Form", "Knopf", "fluted",
                          {{"fluted", "Rund mit Riffelung"}, {"star", "Sterngriff"}, {"smooth", "Rund, glatt"}}),
              numberParam("diam", "Durchmesser", "Knopf", 30, 10, 100, 0.5, "mm"),
              numberParam("height", "Höhe", "Knopf", 16, 6, 60, 0.5, "mm"),
              numberParam("grips", "Rillen bzw. Arme", "Knopf", 18, 3, 48, 1).when(whenNot("style", "smooth")),
              boolParam("pointer", "Zeigerstrich oben", "Knopf", false),
              selectParam("mount", "Befestigung", "Aufnahme", "dshaft",
                          {{"dshaft", "Welle mit Abflachung (Poti)"},
                           {"round", "Runde Welle mit Madenschraube"},
                           {"nut", "Mutter eingesetzt (für Gewindestange)"},
                           {"head", "Schraubenkopf eingesetzt"}}),
              numberParam("shaftD", "Wellen-Ø", "Aufnahme", 6, 2, 20, 0.1, "mm")
                  .when(whenIs("mount", {"dshaft", "round"})),
              numberParam("flatW", "Maß über der Abflachung", "Aufnahme", 4.5, 1, 19, 0.1, "mm")
                  .when(whenIs("mount", {"dshaft"}))
                  .withHint("Bei üblichen 6-mm-Potis sind es 4,5 mm."),
              numberParam("shaftL", "Einstecktiefe", "Aufnahme", 10, 3, 50, 0.5, "mm")
                  .when(whenIs("mount", {"dshaft", "round"})),
              selectParam("thread", "Gewinde", "Aufnahme", "m6", threads).when(whenIs("mount", {"nut", "head"})),
              numberParam("fit", "Spiel", "Aufnahme", 0.15, -0.2, 0.8, 0.05, "mm"),
              colorParam(),
          },
      .presets =
          {
              {"Potentiometer 6 mm (D-Welle)",
               {{"style", std::string("fluted")},
                {"diam", 25.0},
                {"height", 15.0},
                {"grips", 18.0},
                {"mount", std::string("dshaft")},
                {"shaftD", 6.0},
                {"flatW", 4.5},
                {"shaftL", 10.0},
                {"pointer", true}}},
              {"Sterngriff M6 mit Mutter",
               {{"style", std::string("star")},
                {"diam", 40.0},
                {"height", 16.0},
                {"grips", 5.0},
                {"mount", std::string("nut")},
                {"thread", std::string("m6")}}},
              {"Sterngriff M8 mit Schraubenkopf",
               {{"style", std::string("star")},
                {"diam", 50.0},
                {"height", 20.0},
                {"grips", 5.0},
                {"mount", std::string("head")},
                {"thread", std::string("m8")}}},
              {"Kleiner Knopf für Encoder",
               {{"style", std::string("fluted")},
                {"diam", 18.0},
                {"height", 14.0},
                {"grips", 15.0},
                {"mount", std::string("dshaft")},
                {"shaftD", 6.0},
                {"flatW", 4.5},
                {"shaftL", 9.0}}},
          },
      .label = true,
      .build = buildKnob,
  };
}

TemplateDef footTemplate() {
  const Visibility footKinds = whenIs("kind", {"screw", "pad"});
  const Visibility capKinds = whenIs("kind", {"capRound", "capSquare"});
  const auto cap = [](const char* kind, double leg) {
    return ParamValues{
        {"kind", std::string(kind)}, {"leg", leg}, {"capDepth", 12.0}, {"height", 4.0}, {"capWall", 2.0}};
  };
  return TemplateDef{
      .id = "foot",
      .name = "Fuß / Beinkappe",
      .description =
          "Gerätefüße zum Anschrauben oder Aufkleben und Kappen für runde oder eckige "
          "Stuhl- und Tischbeine.",
      .category = "Mechanik",
      .keywords = "Möbelfuß Gerätefuß Stuhlbein Kappe Gleiter Fußkappe Filzgleiter Tischbein",
      .params =
          {
              selectParam("kind", "Art", "Fuß", "screw",
                          {{"screw", "Fuß zum Anschrauben"},
                           {"pad", "Fuß zum Aufkleben"},
                           {"capRound", "Kappe für rundes Bein"},
                           {"capSquare", "Kappe für eckiges Bein"}}),
              selectParam("shape", "Form", "Fuß", "round", {{"round", "Rund"}, {"square", "Eckig"}}).when(footKinds),
              numberParam("d", "Durchmesser unten", "Fuß", 30, 8, 120, 0.5, "mm").when(footKinds),
              numberParam("dTop", "Durchmesser oben", "Fuß", 24, 6, 120, 0.5, "mm").when(footKinds),
              numberParam("height", "Höhe", "Fuß", 12, 2, 80, 0.5, "mm").withHint("Bei Kappen: Stärke unter dem Bein."),
              numberParam("leg", "Bein-Ø bzw. Kantenlänge", "Kappe", 22, 5, 100, 0.1, "mm").when(capKinds),
              numberParam("capDepth", "Einstecktiefe", "Kappe", 12, 3, 50, 0.5, "mm").when(capKinds),
              numberParam("capWall", "Wandstärke", "Kappe", 2, 1.2, 6, 0.2, "mm").when(capKinds),
              numberParam("fit", "Spiel", "Kappe", 0.2, -0.6, 1.5, 0.05, "mm")
                  .when(capKinds)
                  .withHint("Negativ für einen strammen Sitz."),
              selectParam("screw", "Schraube", "Befestigung", "w40",
                          {{"w35", "Holzschraube 3,5 mm"},
                           {"w40", "Holzschraube 4,0 mm"},
                           {"w50", "Holzschraube 5,0 mm"},
                           {"m4", "M4"},
                           {"m5", "M5"},
                           {"m6", "M6"}})
                  .when(whenIs("kind", {"screw"})),
              boolParam("felt", "Mulde für Filz- oder Gummigleiter", "Befestigung", false),
              numberParam("feltD", "Gleiter-Ø", "Befestigung", 20, 5, 100, 0.5, "mm").when(whenOn("felt")),
              numberParam("count", "Anzahl", "Fuß", 4, 1, 12, 1),
              colorParam(),
          },
      .presets =
          {
              {"Stuhlbein-Kappe Ø 22 mm", cap("capRound", 22)},
              {"Stuhlbein-Kappe Ø 25 mm", cap("capRound", 25)},
              {"Vierkant-Kappe 25 × 25 mm", cap("capSquare", 25)},
              {"Möbelfuß 20 mm hoch",
               {{"kind", std::string("screw")},
                {"shape", std::string("round")},
                {"d", 40.0},
                {"dTop", 34.0},
                {"height", 20.0}}},
              {"Gerätefuß klein (kleben)",
               {{"kind", std::string("pad")},
                {"shape", std::string("round")},
                {"d", 18.0},
                {"dTop", 14.0},
                {"height", 6.0}}},
          },
      .build = buildFoot,
  };
}

}  // namespace kantholz
