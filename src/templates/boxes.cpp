// The box with lid: a box made to its inner size, with a slip-over, sliding,
// snap-on or one-piece hinged lid, and optional compartments.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "geometry/construction.h"
#include "geometry/terrace.h"
#include "templates/box_inserts.h"
#include "templates/templates.h"

namespace kantholz {

using namespace std::string_literals;
using geo::CrossSection;
using geo::Solid;

namespace {

const std::vector<ParamDef>& lidBoxParams();

double paramNumber(const ParamValues& values, std::string_view key) {
  return clampedNumber(lidBoxParams(), values, key);
}

int paramCount(const ParamValues& values, std::string_view key) { return clampedCount(lidBoxParams(), values, key); }

// A rounded rectangle w × d with corner radius r whose corner is at (x, y).
CrossSection roundedRectAt(double w, double d, double r, double x, double y) {
  const double limited = std::max(0.01, std::min(r, std::min(w, d) / 2 - 0.01));
  return geo::roundedRect(w, d, limited).translate({x, y});
}

using geo::extrudeBetween;

Solid boxAt(double x, double y, double z, double sx, double sy, double sz) {
  return Solid::cube({sx, sy, sz}).translate({x, y, z});
}

const char* const kSlideWallNote = "Für einen Schiebedeckel sollte die Wand mindestens 1,6 mm stark sein.";
const char* const kHingeNote =
    "Wird geschlossen gedruckt: Der Deckel überbrückt den Innenraum. Nach dem Druck das Scharnier "
    "einmal vorsichtig durchbewegen.";
const char* const kHingeSpanNote = "Bei mehr als 100 mm Spannweite kann der Deckel beim Überbrücken durchhängen.";

// The common dimensions of the lid box, named as in its drawing: inner size
// W × D × H, wall t, floor F, clearance c, lid thickness L, outer and inner
// corner radius R and r, outer size OW × OD, box height M.
struct LidBoxSize {
  double W, D, H, t, F, c, L, R, r, OW, OD, M;
  CrossSection outer;          // the outer block's outline
  CrossSection cavityOutline;  // the cavity's outline
  Solid cavity;                // open at the top
};

LidBoxSize lidBoxSize(const ParamValues& values) {
  LidBoxSize s{};
  s.W = paramNumber(values, "iw");
  s.D = paramNumber(values, "id");
  s.H = paramNumber(values, "ih");
  s.t = paramNumber(values, "wall");
  s.F = paramNumber(values, "floor");
  s.c = paramNumber(values, "clearance");
  s.L = paramNumber(values, "lidT");
  s.R = std::max(0.5, paramNumber(values, "radius"));
  s.r = std::max(0.5, s.R - s.t);
  s.OW = s.W + 2 * s.t;
  s.OD = s.D + 2 * s.t;
  s.M = s.F + s.H;
  s.outer = roundedRectAt(s.OW, s.OD, s.R, 0, 0);
  s.cavityOutline = roundedRectAt(s.W, s.D, s.r, s.t, s.t);
  s.cavity = extrudeBetween(s.cavityOutline, s.F, s.M + 2);
  return s;
}

// Box and lid of one lid kind, before the compartments.
struct LidBoxParts {
  Solid box;
  Solid lid;
  // The closed lid reaches into the box here; dividers are kept out of it so
  // that the lid still closes over low compartments.
  Solid lidKeepOut;
  // The box for a slip-over lid, as terraces (then `box` is empty).
  geo::TerraceSteps slipBox;
  double frontHeight = 0;  // of the front face that carries the label
};

LidBoxParts snapLid(const LidBoxSize& size) {
  const auto& [W, D, H, t, F, c, L, R, r, OW, OD, M, outer, cavityOutline, cavity] = size;
  LidBoxParts parts;
  const double b = 0.5;
  const double G = M - 3.2;

  // Groove all round the inner wall, 3.2 below the rim.
  const Solid groove = geo::loftStack({{G - 1.1, W - 0.4, D - 0.4, r},
                                       {G - 0.3, W + 2 * b, D + 2 * b, r + b},
                                       {G + 0.3, W + 2 * b, D + 2 * b, r + b},
                                       {G + 1.1, W - 0.4, D - 0.4, r}})
                           .translate({OW / 2, OD / 2, 0});
  parts.box = Solid::extrude(outer, M) - Solid::unionOf({cavity, groove});

  // The plug that drops into the box, with the bead that snaps into the groove.
  const double PW = W - 2 * c;
  const double PD = D - 2 * c;
  const CrossSection plugOuter = geo::roundedRectCentered(PW, PD, r - c);
  const CrossSection plugInner = geo::roundedRectCentered(PW - 3.2, PD - 3.2, std::max(0.3, r - c - 1.6));
  const double X = L + 3.2;
  const double s = 2 * (c + 0.35);
  const Solid beadLoft = geo::loftStack({{X - 0.9, PW - 0.4, PD - 0.4, r - c},
                                         {X - 0.3, PW + s, PD + s, r - c + b},
                                         {X + 0.3, PW + s, PD + s, r - c + b},
                                         {X + 0.9, PW - 0.4, PD - 0.4, r - c}});
  const Solid bead = beadLoft - Solid::extrude(plugInner.offset(0.5, geo::JoinType::Round), 20);
  const Solid plug = extrudeBetween(plugOuter - plugInner, L - 0.01, L - 0.01 + 4.6);
  parts.lid = Solid::unionOf({Solid::extrude(geo::roundedRectCentered(OW, OD, R), L), plug, bead})
                  .translate({OW / 2 + OW + 8, OD / 2, 0});

  const CrossSection plugRoom =
      geo::rectXY(-1, -1, OW + 1, OD + 1) - plugInner.offset(-c, geo::JoinType::Round).translate({OW / 2, OD / 2});
  parts.lidKeepOut = extrudeBetween(plugRoom, M - 4.6 - c, M + 1);
  parts.frontHeight = M;
  return parts;
}

LidBoxParts slideLid(const LidBoxSize& size, std::vector<std::string>& notes) {
  const auto& [W, D, H, t, F, c, L, R, r, OW, OD, M, outer, cavityOutline, cavity] = size;
  LidBoxParts parts;
  if (t < 1.6) notes.emplace_back(kSlideWallNote);
  const double g = std::min(1.2, t / 2);
  const double A = M - 1.2 - L;
  const double S = L + 0.3;

  // The slot runs from in front of the box through the front wall to g into
  // the back and side walls; the front wall above it is gone, so the lid
  // slides in from the front.
  const Solid slot = boxAt(t - g, -1, A, W + 2 * g, D + g + t + 1, S);
  const Solid frontOpening = boxAt(t, -1, A, W, t + 1.01, M);
  parts.box = Solid::extrude(outer, M) - Solid::unionOf({cavity, slot, frontOpening});

  const double lidW = W + 2 * g - 2 * c;
  const double lidD = D + t + g - c;
  const double lidH = L - 0.1;
  const double gripLength = std::min(24.0, lidW / 2);
  std::vector<Solid> grips;
  for (const double y : {3.0, 5.0, 7.0}) {
    grips.push_back(boxAt((lidW - gripLength) / 2, y, lidH + 0.01 - 0.6, gripLength, 0.8, 0.6));
  }
  parts.lid = (Solid::cube({lidW, lidD, lidH}) - Solid::unionOf(grips)).translate({OW + 8, 0, 0});

  parts.lidKeepOut = boxAt(-1, -1, A - c, OW + 2, OD + 2, M);
  parts.frontHeight = M - 1.2 - L;
  return parts;
}

LidBoxParts hingeLid(const LidBoxSize& size, std::vector<std::string>& notes) {
  const auto& [W, D, H, t, F, c, L, R, r, OW, OD, M, outer, cavityOutline, cavity] = size;
  LidBoxParts parts;
  const double a = 0.4;
  const double k = std::max(2.6, std::min(4.0, L + 1.2));
  const double q = std::max(1.1, 0.42 * k);
  const double Ay = OD + k + a;  // hinge axis, along X
  const double Az = M + 0.175;

  const Solid box = Solid::extrude(outer, M) - cavity;
  // Printed closed, 0.35 above the box: the lid bridges the cavity.
  const Solid lid = extrudeBetween(outer, M + 0.35, M + 0.35 + L);

  // The span: n segments of length x, an odd number, inset e from each side.
  const double e = std::max(R, 3.0);
  const double Lh = OW - 2 * e;
  int n = std::max(3, static_cast<int>(std::floor(Lh / 12)));
  if (n % 2 == 0) --n;
  const double x = Lh / n;

  const CrossSection K0 = CrossSection::circle(k, 64).translate({Ay, Az});
  const CrossSection boxLeafProfile = CrossSection::hull({K0, geo::rectXY(OD - 0.6, Az - 2.2 * k, OD, Az)}) -
                                      geo::rectXY(OD - 2.6, M, OD + 0.4, M + 3 * k);
  const CrossSection lidLeaf = CrossSection::hull({K0 ^ geo::rectXY(Ay - k, M + 0.35, Ay + k, M + 0.35 + k),
                                                   geo::rectXY(OD - 1, M + 0.55, OD, M + 0.55 + (L - 0.4))});
  const CrossSection knuckleProfile = (K0 + lidLeaf) - CrossSection::circle(q + a, 64).translate({Ay, Az});
  const CrossSection clearanceProfile =
      CrossSection::circle(k + a, 64).translate({Ay, Az}) + geo::rectXY(OD - 1, M, OD - 1 + 3 * k, M + 3 * k);

  // Even segments (both ends) belong to the box, odd ones to the lid.
  std::vector<Solid> clearances;
  std::vector<Solid> knuckles;
  for (int j = 1; j < n; j += 2) {
    const double x0 = e + j * x;
    clearances.push_back(geo::extrudeAlongX(clearanceProfile, x).translate({x0, 0, 0}));
    knuckles.push_back(geo::extrudeAlongX(knuckleProfile, x - 2 * a).translate({x0 + a, 0, 0}));
  }
  const Solid pin = Solid::cylinder(Lh - 1.2, q).rotate(0, 90, 0).translate({e + 0.6, Ay, Az});
  const Solid boxLeaf =
      (geo::extrudeAlongX(boxLeafProfile, Lh).translate({e, 0, 0}) - Solid::unionOf(clearances)) + pin;

  knuckles.push_back(lid);
  parts.box = box + boxLeaf;
  parts.lid = Solid::unionOf(knuckles);
  parts.frontHeight = M;

  notes.emplace_back(kHingeNote);
  if (W > 100 || D > 100) notes.emplace_back(kHingeSpanNote);
  return parts;
}

// The thinnest rim of the slip lid's skirt and of the box's collar that
// prints as two lines of a 0.35 to 0.4 mm nozzle.
constexpr double kSlipRimMin = 0.7;

// The collar's inset n: half the wall, so that collar (t − n) and skirt
// (n − c) share the wall less the clearance. Where the skirt would come out
// thinner than kSlipRimMin, the collar gives way as far as it can keep the
// same; where both cannot, they share evenly and the note says what to change.
double slipCollarInset(double t, double c, std::vector<std::string>& notes) {
  double n = t / 2;
  if (n - c < kSlipRimMin - 1e-9) n = std::min(c + kSlipRimMin, t - kSlipRimMin);
  if (t - c < 2 * kSlipRimMin - 1e-9) {
    n = (t + c) / 2;
    const double wall = std::ceil((c + 2 * kSlipRimMin) / 0.2 - 1e-9) * 0.2;
    notes.push_back("Wandstärke und Spiel lassen für den Rand des Stülpdeckels und den Kragen der Box nur je " +
                    geo::formatShort(std::round((t - c) / 2 * 100) / 100) +
                    " mm, zu dünn zum Drucken. Die Wandstärke auf mindestens " + geo::formatShort(wall) +
                    " mm erhöhen oder das Spiel verringern.");
  }
  return n;
}

LidBoxParts slipLid(const LidBoxSize& size, std::vector<std::string>& notes) {
  const auto& [W, D, H, t, F, c, L, R, r, OW, OD, M, outer, cavityOutline, cavity] = size;
  LidBoxParts parts;
  const double K = std::min(8.0, 0.4 * H);
  const double n = slipCollarInset(t, c, notes);

  // The collar on top of the box has about half the wall thickness. Box and lid
  // are terraced blocks, and so are the dividers on the box's floor.
  parts.slipBox.add(outer, M - K);
  parts.slipBox.add(roundedRectAt(OW - 2 * n, OD - 2 * n, R - n, n, n), M);
  parts.slipBox.cut(cavityOutline, F, M + 2);

  // Top plate on the bed, with a skirt that hugs the collar with clearance c.
  const CrossSection skirt = outer - roundedRectAt(OW - 2 * n + 2 * c, OD - 2 * n + 2 * c, R - n + c, n - c, n - c);
  geo::TerraceSteps lid;
  lid.add(outer, L);
  lid.add(skirt, L - 0.01, L - 0.01 + K - 0.2);
  parts.lid = lid.solid().translate({OW + 8, 0, 0});
  parts.frontHeight = M - K;
  return parts;
}

// The compartment dividers on the box's floor: more terraces of a slip-lid
// box, else added to the box clear of the closed lid.
void addCompartments(const LidBoxSize& s, int nx, int ny, LidBoxParts& parts) {
  const std::vector<Solid> inserts = geo::compartmentInserts(s.t, s.t, s.W, s.D, s.F, 0.85 * s.H, nx, ny, 1.2, 0);
  bool dividersAdded = false;
  if (!parts.slipBox.terraces().empty()) {
    // Upright boxes standing on the floor: each one more terrace.
    dividersAdded = true;
    for (const Solid& insert : inserts) {
      const geo::Box b = insert.boundingBox();
      dividersAdded =
          dividersAdded && parts.slipBox.add(geo::rectXY(b.min.x, b.min.y, b.max.x, b.max.y), b.min.z, b.max.z);
    }
    parts.box = parts.slipBox.solid();
  }
  if (!inserts.empty() && !dividersAdded) {
    Solid dividers = uniteInserts(inserts);
    if (!parts.lidKeepOut.isEmpty() && s.F + 0.85 * s.H > parts.lidKeepOut.boundingBox().min.z) {
      dividers = dividers - parts.lidKeepOut;
    }
    parts.box = parts.box + dividers;
  }
}

// The box's front face, for the label.
LabelFace lidBoxLabelFace(const LidBoxSize& s, double frontHeight) {
  LabelFace face;
  face.origin = {s.OW / 2, 0, frontHeight / 2};
  face.normal = {0, -1, 0};
  face.up = {0, 0, 1};
  face.w = s.OW - 2 * s.R;
  face.h = frontHeight - 1;
  face.maxDepth = s.t - 0.8;
  face.part = 0;
  return face;
}

BuildResult buildLidBox(const BuildContext&, const ParamValues& values, const ElementList&) {
  const std::string kind = textValue(values, "lid");
  const LidBoxSize size = lidBoxSize(values);
  std::vector<std::string> notes;
  LidBoxParts parts;
  if (kind == "snap") {
    parts = snapLid(size);
  } else if (kind == "slide") {
    parts = slideLid(size, notes);
  } else if (kind == "hinge") {
    parts = hingeLid(size, notes);
  } else {  // slip, also for an unknown lid kind
    parts = slipLid(size, notes);
  }
  addCompartments(size, paramCount(values, "fx"), paramCount(values, "fy"), parts);
  return multiPartResult({{"Box", parts.box, std::nullopt}, {"Deckel", parts.lid, std::nullopt}}, partColor(values),
                         std::move(notes), lidBoxLabelFace(size, parts.frontHeight));
}

const std::vector<ParamDef>& lidBoxParams() {
  static const std::vector<ParamDef> params{
      selectParam("lid", "Deckel", "Box", "slip",
                  {{"slip", "Stülpdeckel"},
                   {"slide", "Schiebedeckel"},
                   {"snap", "Schnappdeckel"},
                   {"hinge", "Scharnier (in einem Stück)"}}),
      numberParam("iw", "Innenbreite", "Box", 70, 15, 250, 1, "mm"),
      numberParam("id", "Innentiefe", "Box", 45, 15, 250, 1, "mm"),
      numberParam("ih", "Innenhöhe", "Box", 30, 5, 200, 1, "mm"),
      numberParam("wall", "Wandstärke", "Box", 2, 1.2, 6, 0.2, "mm"),
      numberParam("floor", "Bodenstärke", "Box", 1.6, 0.8, 6, 0.2, "mm"),
      numberParam("radius", "Eckradius", "Box", 4, 0, 20, 0.5, "mm"),
      numberParam("lidT", "Deckelstärke", "Deckel", 2, 1.2, 6, 0.2, "mm"),
      numberParam("clearance", "Spiel", "Deckel", 0.3, 0.1, 1, 0.05, "mm")
          .withHint("Luft zwischen Deckel und Box. Mehr Spiel = leichter, weniger = straffer."),
      numberParam("fx", "Fächer quer", "Fächer", 1, 1, 10, 1),
      numberParam("fy", "Fächer längs", "Fächer", 1, 1, 10, 1),
      colorParam(),
  };
  return params;
}

}  // namespace

TemplateDef lidBoxTemplate() {
  return TemplateDef{
      .id = "lid-box",
      .name = "Box mit Deckel",
      .description = "Box nach Innenmaß mit Stülp-, Schiebe-, Schnapp- oder Scharnierdeckel.",
      .category = "Boxen & Deckel",
      .keywords = "Dose Schachtel Aufbewahrung Scharnier",
      .params = lidBoxParams(),
      .presets =
          {
              {"Visitenkarten (90 × 55 mm)", {{"iw", 92.0}, {"id", 57.0}, {"ih", 30.0}, {"fx", 1.0}, {"fy", 1.0}}},
              {"SD- und microSD-Karten", {{"iw", 60.0}, {"id", 40.0}, {"ih", 14.0}, {"fx", 3.0}, {"fy", 2.0}}},
              {"Kleinteile mit 4 Fächern", {{"iw", 80.0}, {"id", 60.0}, {"ih", 20.0}, {"fx", 2.0}, {"fy", 2.0}}},
              {"Akkus AA (8 Stück)", {{"iw", 60.0}, {"id", 52.0}, {"ih", 50.0}, {"fx", 1.0}, {"fy", 1.0}}},
              {"Kabel und Ladegeräte", {{"iw", 140.0}, {"id", 90.0}, {"ih", 60.0}, {"fx", 1.0}, {"fy", 1.0}}},
          },
      .label = true,
      .build = buildLidBox,
      .elements = std::nullopt,
  };
}

}  // namespace kantholz
