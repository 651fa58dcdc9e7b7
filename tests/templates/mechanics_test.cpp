// The mechanical parts: every parameter case builds printable parts, the
// involute gear's circles and teeth, the knob's sockets, the copies of
// spacers and feet, and the notes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "parts_checks.h"
#include "templates/templates.h"

namespace kantholz {
namespace {

using checks::buildWith;
using checks::materialAt;

constexpr double kTol = 2e-3;

std::vector<checks::BuildCase> mechanicsCases() {
  std::vector<checks::BuildCase> all;
  checks::append(all, checks::parameterCases(
                          gearTemplate,
                          {{"hub", {{"hubD", 18.0}, {"setScrew", true}, {"lighten", true}}, {"hubD", "hubH", "teeth"}},
                           {"dBore", {{"boreType", std::string("d")}}, {"flat", "boreD"}},
                           {"hexBore", {{"boreType", std::string("hex")}}, {"boreD"}}}));
  checks::append(all, checks::parameterCases(spacerTemplate, {{"hex", {{"shape", std::string("hex")}}, {"outer"}}}));
  checks::append(all,
                 checks::parameterCases(
                     knobTemplate,
                     {{"star", {{"style", std::string("star")}}, {"diam", "grips"}},
                      {"round", {{"mount", std::string("round")}}, {"shaftD", "shaftL", "height"}},
                      {"nut", {{"mount", std::string("nut")}, {"thread", std::string("m10")}}, {"height", "diam"}}}));
  checks::append(
      all,
      checks::parameterCases(
          footTemplate, {{"capRound", {{"kind", std::string("capRound")}}, {}},
                         {"capSquare", {{"kind", std::string("capSquare")}, {"felt", true}}, {"leg", "height"}},
                         {"squareFelt", {{"shape", std::string("square")}, {"felt", true}}, {"d", "dTop", "feltD"}}}));
  return all;
}

class MechanicsBuild : public ::testing::TestWithParam<checks::BuildCase> {};

TEST_P(MechanicsBuild, MakesPrintableParts) {
  const TemplateDef def = GetParam().make();
  const BuildResult result = buildWith(def, GetParam().values);
  // A bore wider than the whole gear leaves nothing; the gear says so.
  const std::string boreTooBig = "Die Bohrung ist zu groß für dieses Zahnrad.";
  // So does a nut pocket wider than the knob.
  const std::string socketTooBig = "Die Aufnahme ist für diesen Durchmesser zu groß. Knopf größer machen.";
  if (result.parts[0].solid.isEmpty()) {
    const std::string& note = def.id == "gear" ? boreTooBig : socketTooBig;
    EXPECT_NE(std::find(result.notes.begin(), result.notes.end(), note), result.notes.end());
    return;
  }
  checks::expectPrintableParts(result);
  for (const ModelPart& part : result.parts) EXPECT_EQ(part.color, "#8D9096");
}

TEST(Gear, LargeLighteningHolesLeaveSpokes) {
  // Module 5, 150 teeth: the holes on a circle of radius ≈ 210 stop 3 mm
  // short of each other instead of cutting the rim off the hub.
  const BuildResult result =
      buildWith(gearTemplate(), {{"mod", 5.0}, {"teeth", 150.0}, {"thick", 2.0}, {"lighten", true}});
  EXPECT_EQ(result.parts[0].solid.decompose().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Mechanics, MechanicsBuild, ::testing::ValuesIn(mechanicsCases()), checks::CaseName());

TEST(MechanicsDefinitions, AgreeWithThemselves) {
  for (const auto& make : {gearTemplate, spacerTemplate, knobTemplate, footTemplate})
    checks::expectConsistentDefinition(make());
  EXPECT_TRUE(knobTemplate().label);
  EXPECT_FALSE(gearTemplate().label);
  // The foot's count follows the mounting fields but belongs to "Fuß".
  const TemplateDef foot = footTemplate();
  EXPECT_EQ(foot.params[foot.params.size() - 2].key, "count");
  EXPECT_EQ(foot.params[foot.params.size() - 2].group, "Fuß");
  // The thread menu shows the keys in upper case.
  for (const ParamDef& p : knobTemplate().params) {
    if (p.key != "thread") continue;
    ASSERT_EQ(p.options.size(), 6u);
    EXPECT_EQ(p.options.front().value, "m3");
    EXPECT_EQ(p.options.front().label, "M3");
    EXPECT_EQ(p.options.back().label, "M10");
  }
}

// --- gear --------------------------------------------------------------------

struct RadialCount {
  double minR = 1e9;
  double maxR = 0;
  int atTip = 0;
  int atRoot = 0;
};

// Radii of the vertices of the gear's top face about the centre, outside
// the bore.
RadialCount topFaceRadii(const geo::Solid& solid, geo::Vec3 centre, double top, double tip, double root,
                         double borePast) {
  RadialCount count;
  const geo::Solid::Mesh mesh = solid.getMesh();
  for (std::size_t i = 0; i < mesh.numVert(); ++i) {
    const double x = mesh.vertProperties[3 * i] - centre.x;
    const double y = mesh.vertProperties[3 * i + 1] - centre.y;
    const double z = mesh.vertProperties[3 * i + 2];
    if (std::abs(z - top) > 1e-4) continue;
    const double r = std::hypot(x, y);
    if (r < borePast) continue;
    count.minR = std::min(count.minR, r);
    count.maxR = std::max(count.maxR, r);
    if (std::abs(r - tip) < 1e-3) ++count.atTip;
    if (std::abs(r - root) < 1e-3) ++count.atRoot;
  }
  return count;
}

TEST(Gear, DefaultInvoluteCirclesAndTeeth) {
  const BuildResult result = buildWith(gearTemplate());
  EXPECT_EQ(result.notes, std::vector<std::string>{"Teilkreis-Ø 36 mm, Kopfkreis-Ø 39 mm."});
  EXPECT_NEAR(result.size.w, 39, kTol);
  EXPECT_NEAR(result.size.h, 39, kTol);
  EXPECT_NEAR(result.surfaceZ, 8, kTol);
  // Tip 19.5, root 16.125 (below the base circle 16.91, so each flank starts
  // with a radial step); every tooth has its two flank ends and three
  // points on the tip circle, and three root points plus the two radial
  // step feet on the root circle.
  const RadialCount r = topFaceRadii(result.parts[0].solid, {19.5, 19.5, 0}, 8, 19.5, 16.125, 5);
  EXPECT_NEAR(r.maxR, 19.5, kTol);
  EXPECT_NEAR(r.minR, 16.125, kTol);
  EXPECT_EQ(r.atTip, 24 * 5);
  EXPECT_EQ(r.atRoot, 24 * 5);
  // The 5.15 bore goes through; its entry chamfer widens it at the bottom.
  const geo::Solid& solid = result.parts[0].solid;
  EXPECT_FALSE(materialAt(solid, {19.5 + 2.45, 19.5, 4}));
  EXPECT_TRUE(materialAt(solid, {19.5 + 2.75, 19.5, 4}));
  EXPECT_FALSE(materialAt(solid, {19.5 + 2.9, 19.5, 0.1}));
}

TEST(Gear, ToothThicknessAtThePitchCircleIsHalfThePitchLessBacklash) {
  // Module 2, 20 teeth, backlash 0.4: pitch radius 20; tooth 0 along +X is
  // π·2/2 − 0.2 = 2.94 thick in arc length at r = 20, so its flanks cross the
  // pitch circle at ±0.0735 rad.
  const BuildResult result =
      buildWith(gearTemplate(), {{"mod", 2.0}, {"teeth", 20.0}, {"backlash", 0.4}, {"boreType", std::string("none")}});
  const geo::Solid& solid = result.parts[0].solid;
  const geo::Vec3 c{22, 22, 0};
  const double half = (std::numbers::pi * 2 / 2 - 0.2) / 2 / 20;
  const auto at = [&](double angle) { return geo::Vec3{c.x + 20 * std::cos(angle), c.y + 20 * std::sin(angle), 3}; };
  EXPECT_TRUE(materialAt(solid, at(half - 0.004), 0.02));
  EXPECT_FALSE(materialAt(solid, at(half + 0.004), 0.02));
  EXPECT_TRUE(materialAt(solid, at(-half + 0.004), 0.02));
  EXPECT_FALSE(materialAt(solid, at(-half - 0.004), 0.02));
}

// The outline of a gear built without a bore, centred on the origin: the
// union of its top face's triangles. Both tooth counts of a pair are
// multiples of four, so the bounding box is centred on the axis.
geo::CrossSection gearOutline(double module, int teeth, double backlash) {
  const BuildResult result = buildWith(gearTemplate(), {{"mod", module},
                                                        {"teeth", static_cast<double>(teeth)},
                                                        {"backlash", backlash},
                                                        {"thick", 4.0},
                                                        {"boreType", std::string("none")}});
  const geo::Solid& solid = result.parts[0].solid;
  const geo::Vec3 c = checks::boxCentre(solid);
  const geo::Solid::Mesh mesh = solid.getMesh();
  geo::Polygons triangles;
  for (std::size_t t = 0; t < mesh.numTri(); ++t) {
    geo::SimplePolygon triangle;
    for (int k = 0; k < 3; ++k) {
      const std::size_t i = mesh.triVerts[3 * t + k];
      if (std::abs(mesh.vertProperties[3 * i + 2] - 4.0) > 1e-4) break;
      triangle.push_back({mesh.vertProperties[3 * i] - c.x, mesh.vertProperties[3 * i + 1] - c.y});
    }
    if (triangle.size() == 3) triangles.push_back(triangle);
  }
  return geo::CrossSection::ofPolygons(triangles, geo::FillRule::NonZero);
}

// Two gears of one module at their nominal centre distance m·(z1 + z2)/2,
// the pinion on the origin, its mate on +X, rolled through one pinion
// pitch. At every step the mate is turned both ways from its rolling
// position until the teeth touch; the play is the sum of both turns as an
// arc on the mate's pitch circle.
struct Rolling {
  double worstOverlap = 0;  // largest overlap in mm² at the rolling position
  double minPlay = 1e9;
  double maxPlay = 0;
};

Rolling rollPair(double module, int z1, int z2, double backlash) {
  using std::numbers::pi;
  const geo::CrossSection pinion = gearOutline(module, z1, backlash);
  const geo::CrossSection mate = gearOutline(module, z2, backlash);
  const double a = module * (z1 + z2) / 2;
  const double r2 = module * z2 / 2;
  // Only the mate's teeth near the pinion matter.
  const geo::CrossSection window = geo::CrossSection::square({4 * module + module * z1, module * (z1 + 4)}, true);
  const auto overlap = [&](double phi, double extra) {
    const double psi = pi / z2 - phi * z1 / z2 + extra;  // a gap of the mate faces the pinion's tooth 0
    const geo::CrossSection placed = (mate.rotate(psi * 180 / pi).translate({a, 0})) ^ window;
    return (pinion.rotate(phi * 180 / pi) ^ placed).area();
  };
  const auto contact = [&](double phi, double sign) {
    double free = 0, touching = sign * 0.5 / r2;  // half a millimetre along the pitch circle
    for (int i = 0; i < 18; ++i) {
      const double mid = (free + touching) / 2;
      (overlap(phi, mid) > 1e-7 ? touching : free) = mid;
    }
    return std::abs(free) * r2;
  };
  Rolling rolling;
  const int steps = 24;
  for (int s = 0; s < steps; ++s) {
    const double phi = 2 * pi / z1 * s / steps;
    rolling.worstOverlap = std::max(rolling.worstOverlap, overlap(phi, 0));
    const double play = contact(phi, 1) + contact(phi, -1);
    rolling.minPlay = std::min(rolling.minPlay, play);
    rolling.maxPlay = std::max(rolling.maxPlay, play);
  }
  return rolling;
}

TEST(Gear, PairsRollAtTheirCentreDistanceWithTheSetBacklash) {
  // Small pinions are undercut as a generating rack cuts them, so the mate's
  // tips pass below their base circle without touching; the radial flank
  // they used to have overlapped a 60-tooth mate (up to 5e-4 mm²) and left
  // 8 against 24 teeth 0.09 mm of play where 0.15 is set. Play measured
  // here: 0.152..0.159 for 8/60, 0.153..0.160 for 8/24.
  struct Case {
    double module;
    int z1, z2;
    double backlash;
  };
  for (const Case& c : {Case{2, 8, 60, 0.15}, Case{2, 8, 24, 0.15}, Case{1.5, 12, 40, 0.15}, Case{1, 16, 16, 0.3},
                        Case{1.5, 24, 24, 0.15}}) {
    SCOPED_TRACE("m" + std::to_string(c.module) + " z" + std::to_string(c.z1) + "/" + std::to_string(c.z2));
    const Rolling rolling = rollPair(c.module, c.z1, c.z2, c.backlash);
    EXPECT_LT(rolling.worstOverlap, 1e-6);
    EXPECT_GT(rolling.minPlay, 0.9 * c.backlash);
    EXPECT_LT(rolling.maxPlay, 1.15 * c.backlash);
  }
}

TEST(Gear, Notes) {
  const std::string pitch = "Teilkreis-Ø 36 mm, Kopfkreis-Ø 39 mm.";
  struct Case {
    ParamValues values;
    std::vector<std::string> notes;
  };
  const std::vector<Case> cases{
      {{{"mod", 0.5}, {"teeth", 40.0}, {"boreD", 3.0}},
       {"Teilkreis-Ø 20 mm, Kopfkreis-Ø 21 mm.",
        "Sehr feine Zähne: mit 0,2-mm-Düse oder kleiner Schichthöhe drucken."}},
      {{{"mate", 30.0}}, {pitch, "Achsabstand zum Gegenrad mit 30 Zähnen: 40,5 mm."}},
      {{{"hubD", 40.0}}, {"Die Nabe ist größer als der Fußkreis und verdeckt die Zähne teilweise.", pitch}},
      {{{"boreD", 30.0}}, {"Die Bohrung ist zu groß für dieses Zahnrad.", pitch}},
      {{{"hubD", 14.0}, {"hubH", 4.0}, {"setScrew", true}},
       {"Für die Madenschraube sollte die Nabe mindestens 5 mm hoch sein.", pitch}},
      {{{"hubH", 4.0}, {"setScrew", true}}, {pitch}},  // no hub, no set screw
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(buildWith(gearTemplate(), cases[i].values).notes, cases[i].notes) << "case " << i;
}

TEST(Gear, LighteningHolesOnlyWhereThereIsRoom) {
  // Default gear: ro − ri = 4.55, no holes.
  const double plain = buildWith(gearTemplate()).parts[0].solid.volume();
  EXPECT_NEAR(buildWith(gearTemplate(), {{"lighten", true}}).parts[0].solid.volume(), plain, 1e-6);

  // Module 2, 60 teeth, bore 8: six holes of radius ≈ 14.4 on radius ≈ 32.3.
  const ParamValues big{{"mod", 2.0}, {"teeth", 60.0}, {"boreD", 8.0}};
  ParamValues lightened = big;
  lightened.set("lighten", true);
  const geo::Solid full = buildWith(gearTemplate(), big).parts[0].solid;
  const geo::Solid holed = buildWith(gearTemplate(), lightened).parts[0].solid;
  const double rc = (10.075 + 54.5) / 2;
  const double rl = std::numbers::pi * rc / 6 - 2.5;
  const double hole = 48.0 / 2 * rl * rl * std::sin(2 * std::numbers::pi / 48);
  EXPECT_NEAR(full.volume() - holed.volume(), 6 * hole * 8, 1e-3 * full.volume());
  const geo::Vec3 c = checks::boxCentre(holed);
  for (int k = 0; k < 6; ++k) {
    const double a = std::numbers::pi / 3 * k;
    EXPECT_FALSE(materialAt(holed, {c.x + rc * std::cos(a), c.y + rc * std::sin(a), 4})) << k;
    EXPECT_TRUE(materialAt(holed, {c.x + rc * std::cos(a + 0.52), c.y + rc * std::sin(a + 0.52), 4})) << k;
  }
}

TEST(Gear, HubWithSetScrewAndDBore) {
  const TemplateDef def = gearTemplate();
  const BuildResult result = buildWith(def, def.presets[2].values);  // motor shaft 5 mm (D)
  EXPECT_NEAR(result.surfaceZ, 14, kTol);
  const geo::Solid& solid = result.parts[0].solid;
  const geo::Vec3 c = checks::boxCentre(solid);
  // Bore 5.15 with its flat 0.5 deep at +Y: open at y = −2.4 and +1.9, closed at y = +2.3.
  EXPECT_FALSE(materialAt(solid, {c.x, c.y - 2.4, 11}));
  EXPECT_FALSE(materialAt(solid, {c.x, c.y + 1.9, 11}));
  EXPECT_TRUE(materialAt(solid, {c.x, c.y + 2.3, 11}));
  // Set screw along +X at mid-hub height 11, out through the hub (radius 7).
  EXPECT_FALSE(materialAt(solid, {c.x + 5, c.y, 11}));
  EXPECT_TRUE(materialAt(solid, {c.x - 5, c.y, 11}));
}

// --- spacer ------------------------------------------------------------------

TEST(Spacer, DefaultCopiesInTwoColumns) {
  const BuildResult result = buildWith(spacerTemplate());
  EXPECT_TRUE(result.notes.empty());
  ASSERT_EQ(result.parts.size(), 4u);
  for (int k = 0; k < 4; ++k) {
    const ModelPart& part = result.parts[k];
    EXPECT_EQ(part.name, "Hülse " + std::to_string(k + 1));
    EXPECT_EQ(part.group, std::optional<std::string>("Hülsen"));
    const geo::Box box = part.solid.boundingBox();
    EXPECT_NEAR(box.min.x, (k % 2) * 11, kTol) << k;
    EXPECT_NEAR(box.min.y, (k / 2) * 11, kTol) << k;
  }
  // The 3.3 bore with 0.5 mm chamfers at both ends.
  const geo::Solid& first = result.parts[0].solid;
  EXPECT_FALSE(materialAt(first, {3.5 + 1.5, 3.5, 2.5}));
  EXPECT_TRUE(materialAt(first, {3.5 + 1.75, 3.5, 2.5}));
  EXPECT_FALSE(materialAt(first, {3.5 + 1.9, 3.5, 0.1}));
  EXPECT_FALSE(materialAt(first, {3.5 + 1.9, 3.5, 4.9}));
}

TEST(Spacer, WallChecksAndSolidDisc) {
  const double disc = 96.0 / 2 * 3.5 * 3.5 * std::sin(2 * std::numbers::pi / 96) * 5;
  const BuildResult tooBig = buildWith(spacerTemplate(), {{"inner", 6.5}, {"count", 1.0}});
  EXPECT_EQ(tooBig.notes, std::vector<std::string>{"Der Innen-Ø ist größer als der Außen-Ø. Werte prüfen."});
  EXPECT_NEAR(tooBig.parts[0].solid.volume(), disc, 1e-6 * disc);
  EXPECT_EQ(tooBig.parts[0].name, "Hülse");
  EXPECT_EQ(tooBig.parts[0].group, std::optional<std::string>("Hülse"));

  const BuildResult solid = buildWith(spacerTemplate(), {{"inner", 0.0}, {"count", 1.0}});
  EXPECT_TRUE(solid.notes.empty());
  EXPECT_NEAR(solid.parts[0].solid.volume(), disc, 1e-6 * disc);

  EXPECT_EQ(buildWith(spacerTemplate(), {{"inner", 5.0}}).notes,
            std::vector<std::string>{"Die Wand ist sehr dünn und kann beim Anziehen brechen."});
  EXPECT_EQ(buildWith(spacerTemplate(), {{"height", 0.8}}).notes,
            std::vector<std::string>{"Unter 1 mm Höhe besteht die Scheibe nur aus wenigen Schichten."});
}

// --- knob --------------------------------------------------------------------

// The knob's axis, found from its label face (on the axis without a pointer).
geo::Vec3 knobAxis(const BuildResult& result) { return {result.labelFace->origin.x, result.labelFace->origin.y, 0}; }

TEST(Knob, StarGripNutPocketAcrossFlats) {
  const TemplateDef def = knobTemplate();
  const BuildResult result = buildWith(def, def.presets[1].values);  // Sterngriff M6 mit Mutter
  EXPECT_EQ(result.notes, std::vector<std::string>{"Mutter von unten einpressen, ggf. mit einem "
                                                   "Tropfen Sekundenkleber sichern."});
  ASSERT_TRUE(result.labelFace);
  EXPECT_TRUE(result.labelFace->engraveOnly);
  EXPECT_NEAR(result.labelFace->maxDepth.value_or(0), 1, kTol);
  EXPECT_NEAR(result.labelFace->w, 0.9 * 20, kTol);
  const geo::Solid& solid = result.parts[0].solid;
  const geo::Vec3 c = knobAxis(result);
  // Five lobes reach r = 20 (lobe radius 6.4, centred at 13.6); the core
  // radius 12.4 shows between them.
  EXPECT_TRUE(materialAt(solid, {c.x + 19.8, c.y, 8}));
  const double between = std::numbers::pi / 5;
  EXPECT_TRUE(materialAt(solid, {c.x + 12.2 * std::cos(between), c.y + 12.2 * std::sin(between), 8}));
  EXPECT_FALSE(materialAt(solid, {c.x + 15 * std::cos(between), c.y + 15 * std::sin(between), 8}));
  // Hexagon af 10.25, flats parallel to X, pocket 5.5 deep from the top (16)
  // for the 5.2 mm of an ISO 4032 nut.
  EXPECT_FALSE(materialAt(solid, {c.x, c.y + 5.0, 13}));
  EXPECT_TRUE(materialAt(solid, {c.x, c.y + 5.25, 13}));
  EXPECT_FALSE(materialAt(solid, {c.x + 5.8, c.y, 13}));    // towards a corner (5.92)
  EXPECT_FALSE(materialAt(solid, {c.x, c.y + 5.0, 10.6}));  // nut 5.2 high
  EXPECT_TRUE(materialAt(solid, {c.x, c.y + 5.0, 10.3}));   // below the pocket
  // Through hole 3.3 from 1.6 up; 1.6 mm closed at the face.
  EXPECT_FALSE(materialAt(solid, {c.x + 3.1, c.y, 5}));
  EXPECT_TRUE(materialAt(solid, {c.x, c.y, 1.4}));
}

// The pockets take ISO 4032 nuts and ISO 4017 heads: a nut of the largest
// ISO size (across flats, height) fits, and the flats hold it.
TEST(Knob, PocketsTakeIsoNutsAndHeads) {
  struct Case {
    const char* thread;
    const char* mount;
    double af;      // of the nut or head
    double height;  // of the nut or head
  };
  const Case cases[] = {{"m3", "nut", 5.5, 2.4}, {"m5", "nut", 8, 4.7},   {"m6", "nut", 10, 5.2},
                        {"m8", "nut", 13, 6.8}, {"m10", "nut", 16, 8.4}, {"m5", "head", 8, 3.5},
                        {"m10", "head", 16, 6.4}};
  const double fit = 0.15;
  for (const Case& k : cases) {
    const BuildResult result = buildWith(
        knobTemplate(),
        {{"mount", std::string(k.mount)}, {"thread", std::string(k.thread)}, {"diam", 50.0}, {"height", 20.0}});
    SCOPED_TRACE(std::string(k.thread) + " " + k.mount);
    const geo::Solid& solid = result.parts[0].solid;
    const geo::Vec3 c = knobAxis(result);
    const double flat = (k.af + fit + 0.1) / 2;  // flats parallel to X
    const double z = 20 - k.height + 0.15;       // inside the nut, near its bottom
    EXPECT_FALSE(materialAt(solid, {c.x, c.y + k.af / 2 - 0.03, z}, 0.02));
    EXPECT_TRUE(materialAt(solid, {c.x, c.y + flat + 0.05, z}, 0.02));
    // The pocket's floor lies below the nut.
    EXPECT_FALSE(materialAt(solid, {c.x, c.y + k.af / 2 - 0.5, 20 - k.height - 0.1}, 0.02));
    EXPECT_TRUE(materialAt(solid, {c.x, c.y + k.af / 2 - 0.5, 20 - k.height - 0.45}, 0.02));
  }
}

TEST(Knob, ShaftDepthLimitedByTheHeight) {
  const BuildResult result = buildWith(knobTemplate(), {{"shaftL", 20.0}});
  EXPECT_EQ(result.notes,
            std::vector<std::string>{"Die Einstecktiefe wurde begrenzt, damit oben 1,2 mm Material bleiben."});
  const geo::Solid& solid = result.parts[0].solid;
  const geo::Vec3 c = knobAxis(result);
  EXPECT_TRUE(materialAt(solid, {c.x, c.y, 1.0}));
  EXPECT_FALSE(materialAt(solid, {c.x, c.y, 1.4}));
  // D shaft 6.15 with the flat at 4.65 across: open at y = −2.9, closed at +1.7.
  EXPECT_FALSE(materialAt(solid, {c.x, c.y - 2.9, 10}));
  EXPECT_FALSE(materialAt(solid, {c.x, c.y + 1.45, 10}));
  EXPECT_TRUE(materialAt(solid, {c.x, c.y + 1.7, 10}));
}

TEST(Knob, Notes) {
  struct Case {
    ParamValues values;
    std::vector<std::string> notes;
  };
  const std::string head = "Schraube von unten durchstecken, der Kopf sitzt im Sechskant.";
  const std::vector<Case> cases{
      {{{"mount", std::string("head")}, {"thread", std::string("m10")}, {"height", 10.0}},
       {head, "Über der Mutter bzw. dem Kopf ist wenig Material. Knopf höher machen."}},
      {{{"mount", std::string("head")}, {"thread", std::string("m10")}, {"diam", 20.0}},
       {head, "Die Aufnahme ist für diesen Durchmesser zu groß. Knopf größer machen."}},
      // A star's core is 0.62·r: 30 mm star with an M8 nut (15.0 across corners).
      {{{"style", std::string("star")}, {"mount", std::string("nut")}, {"thread", std::string("m8")}},
       {"Mutter von unten einpressen, ggf. mit einem Tropfen Sekundenkleber sichern.",
        "Die Aufnahme ist für diesen Durchmesser zu groß. Knopf größer machen."}},
      {{{"mount", std::string("round")}, {"shaftD", 6.0}}, {}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(buildWith(knobTemplate(), cases[i].values).notes, cases[i].notes) << "case " << i;
}

TEST(Knob, PointerGrooveAndShiftedLabel) {
  const BuildResult result = buildWith(knobTemplate(), {{"pointer", true}});
  ASSERT_TRUE(result.labelFace);
  const geo::Solid& solid = result.parts[0].solid;
  // The axis is 0.25·r above the label's centre.
  const geo::Vec3 c{result.labelFace->origin.x, result.labelFace->origin.y + 3.75, 0};
  EXPECT_FALSE(materialAt(solid, {c.x + 8, c.y, 0.3}));
  EXPECT_TRUE(materialAt(solid, {c.x + 8, c.y, 0.8}));
  EXPECT_TRUE(materialAt(solid, {c.x - 8, c.y, 0.3}));
}

// --- foot --------------------------------------------------------------------

TEST(Foot, CopiesAndNames) {
  const BuildResult feet = buildWith(footTemplate());
  ASSERT_EQ(feet.parts.size(), 4u);
  EXPECT_EQ(feet.parts[3].name, "Fuß 4");
  EXPECT_EQ(feet.parts[3].group, std::optional<std::string>("Füße"));
  EXPECT_NEAR(feet.parts[3].solid.boundingBox().min.x, 34, kTol);
  EXPECT_NEAR(feet.parts[3].solid.boundingBox().min.y, 34, kTol);

  const BuildResult caps = buildWith(footTemplate(), {{"kind", std::string("capRound")}, {"count", 5.0}});
  ASSERT_EQ(caps.parts.size(), 5u);
  EXPECT_EQ(caps.parts[0].name, "Kappe 1");
  EXPECT_EQ(caps.parts[0].group, std::optional<std::string>("Kappen"));
  // 3 columns of 26.2 + 4.
  EXPECT_NEAR(caps.parts[2].solid.boundingBox().min.x, 2 * 30.2, kTol);
  EXPECT_NEAR(caps.parts[4].solid.boundingBox().min.y, 30.2, kTol);
}

TEST(Foot, CountersinkOpensAtTheBottom) {
  const BuildResult result = buildWith(footTemplate(), {{"count", 1.0}});
  EXPECT_TRUE(result.notes.empty());
  const geo::Solid& solid = result.parts[0].solid;
  const geo::Vec3 c = checks::boxCentre(solid);
  // w40: hole 4.5, countersink top radius 4.3 at the bed.
  EXPECT_FALSE(materialAt(solid, {c.x + 4.0, c.y, 0.1}));
  EXPECT_TRUE(materialAt(solid, {c.x + 4.1, c.y, 6}));
  EXPECT_FALSE(materialAt(solid, {c.x + 2.1, c.y, 11.9}));
  EXPECT_TRUE(materialAt(solid, {c.x + 2.4, c.y, 11.9}));
}

TEST(Foot, CapFloorAndNotes) {
  const BuildResult cap =
      buildWith(footTemplate(), {{"kind", std::string("capRound")}, {"height", 2.0}, {"count", 1.0}});
  EXPECT_TRUE(cap.notes.empty());
  EXPECT_NEAR(cap.surfaceZ, 14, kTol);
  const geo::Vec3 c = checks::boxCentre(cap.parts[0].solid);
  EXPECT_TRUE(materialAt(cap.parts[0].solid, {c.x, c.y, 1.9}));
  EXPECT_FALSE(materialAt(cap.parts[0].solid, {c.x, c.y, 2.1}));

  const std::string recess = "Die Mulde ist 1 mm tief, passend für übliche Filz- oder Gummigleiter zum Aufkleben.";
  EXPECT_EQ(buildWith(footTemplate(), {{"height", 4.0}}).notes,
            std::vector<std::string>{"Für eine versenkte Schraube sollte der Fuß mindestens 5 mm hoch sein."});
  EXPECT_EQ(buildWith(footTemplate(), {{"felt", true}, {"feltD", 30.0}}).notes,
            (std::vector<std::string>{"Der Gleiter ist größer als der Fuß.", recess}));
  const BuildResult felt = buildWith(footTemplate(), {{"kind", std::string("pad")}, {"felt", true}, {"count", 1.0}});
  EXPECT_EQ(felt.notes, std::vector<std::string>{recess});
  const geo::Vec3 f = checks::boxCentre(felt.parts[0].solid);
  EXPECT_FALSE(materialAt(felt.parts[0].solid, {f.x + 10, f.y, 0.9}));
  EXPECT_TRUE(materialAt(felt.parts[0].solid, {f.x + 10.4, f.y, 0.9}));
  EXPECT_TRUE(materialAt(felt.parts[0].solid, {f.x + 10, f.y, 1.1}));
}

}  // namespace
}  // namespace kantholz
