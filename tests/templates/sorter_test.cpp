#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>

#include <gtest/gtest.h>

#include "geometry/construction.h"
#include "no_elements.h"
#include "templates/templates.h"

namespace kantholz {
namespace {

class Sorter : public ::testing::Test {
 protected:
  BuildResult build(const ParamValues& changes = {}) const {
    ParamValues values = defaultValues(def);
    values.overlay(changes);
    return def.build(BuildContext{}, values, ElementList{});
  }
  static const geo::Solid& solidOf(const BuildResult& result) { return result.parts.at(0).solid; }

  const TemplateDef def = sorterTemplate();
};

// A quarter of the 64-gon of circumradius r (the scoop's concave side).
double quarterOfPolygon(double r) { return 64 * r * r * std::sin(2 * std::numbers::pi / 64) / 8; }

// Every directed edge of a closed, oriented mesh appears once, and its
// reverse once.
bool closedAndOriented(const geo::Solid& solid) {
  const geo::Solid::Mesh mesh = solid.getMesh();
  std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
  for (std::size_t t = 0; t < mesh.numTri(); ++t) {
    for (int k = 0; k < 3; ++k) {
      ++edges[{mesh.triVerts[3 * t + k], mesh.triVerts[3 * t + (k + 1) % 3]}];
    }
  }
  for (const auto& [edge, count] : edges) {
    if (count != 1) return false;
    const auto reverse = edges.find({edge.second, edge.first});
    if (reverse == edges.end() || reverse->second != 1) return false;
  }
  return !edges.empty();
}

TEST_F(Sorter, Definition) {
  EXPECT_EQ(def.id, "sorter");
  EXPECT_EQ(def.name, "Sortierkasten");
  EXPECT_EQ(def.category, "Boxen & Deckel");
  EXPECT_EQ(def.description,
            "Kasten mit beliebig vielen Fächern in Reihen und Spalten, optional mit Griffmulden zum "
            "Herausschieben.");
  EXPECT_EQ(def.keywords, "Schraubenkasten Sortimentskasten Fächer Schublade Einsatz");
  EXPECT_TRUE(def.label);

  std::vector<std::string> keys;
  for (const auto& p : def.params) keys.push_back(p.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"w", "d", "h", "wall", "floor", "radius", "cols", "rows", "divT", "divH",
                                            "scoop", "scoopR", "color"}));
  EXPECT_EQ(def.params.back().group, "Farbe");

  const ParamDef& scoopR = def.params[11];
  ParamValues values = defaultValues(def);
  EXPECT_TRUE(scoopR.isVisible(values));
  values.set("scoop", false);
  EXPECT_FALSE(scoopR.isVisible(values));
  for (const auto& p : def.params) {
    if (p.key != "scoopR") {
      EXPECT_TRUE(p.isVisible(values)) << p.key;
    }
  }
}

TEST_F(Sorter, DefaultsBuildOneClosedTray) {
  const BuildResult result = build();
  ASSERT_EQ(result.parts.size(), 1u);
  EXPECT_EQ(result.parts[0].name, "Sortierkasten");
  EXPECT_EQ(result.parts[0].color, "#8D9096");
  EXPECT_TRUE(result.display.at(0).solid.sameAs(solidOf(result)));
  EXPECT_TRUE(result.notes.empty());

  const geo::Solid& tray = solidOf(result);
  ASSERT_FALSE(tray.isEmpty());
  EXPECT_TRUE(closedAndOriented(tray));
  EXPECT_EQ(tray.decompose().size(), 1u);
  const geo::Box box = tray.boundingBox();
  EXPECT_NEAR(box.min.x, 0, 1e-9);
  EXPECT_NEAR(box.min.y, 0, 1e-9);
  EXPECT_NEAR(box.min.z, 0, 1e-9);
  EXPECT_NEAR(box.max.x, 120, 1e-6);
  EXPECT_NEAR(box.max.y, 80, 1e-6);
  EXPECT_NEAR(box.max.z, 30, 1e-6);
  EXPECT_DOUBLE_EQ(result.size.w, 120);
  EXPECT_DOUBLE_EQ(result.size.h, 80);
  EXPECT_DOUBLE_EQ(result.surfaceZ, 30);

  // Far less material than a full block, far more than the floor alone.
  EXPECT_GT(tray.volume(), 120 * 80 * 1.2);
  EXPECT_LT(tray.volume(), 120 * 80 * 30 * 0.3);
}

TEST_F(Sorter, ColourReachesThePart) {
  EXPECT_EQ(build({{"color", std::string("#2563D9")}}).parts[0].color, "#2563D9");
}

TEST_F(Sorter, SmallCellsRaiseTheNote) {
  EXPECT_EQ(build({{"w", 20.0}}).notes, std::vector<std::string>{"Die Fächer sind nur 3,3 × 37,8 mm groß."});
  // Deep enough but too narrow in depth: 6 rows in 50 mm.
  EXPECT_EQ(build({{"d", 50.0}, {"rows", 6.0}}).notes,
            std::vector<std::string>{"Die Fächer sind nur 28,3 × 6,8 mm groß."});
  EXPECT_TRUE(build({{"w", 45.0}}).notes.empty());  // cells 9.55 mm wide
}

TEST_F(Sorter, DividerHeightIsAShareOfTheInnerHeight) {
  // Measured as the difference to a tray without dividers, scoops off: the
  // walls stand in the pocket from the floor to 0.01 below (H - F) · divH.
  const ParamValues noScoop{{"scoop", false}};
  ParamValues plain = noScoop;
  plain.set("cols", 1.0);
  plain.set("rows", 1.0);
  const double empty = solidOf(build(plain)).volume();

  const double IW = 120 - 3.2, ID = 80 - 3.2, t = 1.2;
  for (double divH : {20.0, 100.0}) {
    ParamValues values = noScoop;
    values.set("divH", divH);
    const double wallH = (30 - 1.2) * divH / 100 - 0.01;
    const double walls = (3 * t * ID + 1 * t * IW - 3 * t * t) * wallH;
    EXPECT_NEAR(solidOf(build(values)).volume() - empty, walls, 1e-2) << divH;
  }
}

TEST_F(Sorter, ScoopsAreLimitedByTheDividerHeight) {
  // A probe 10 mm long in the first cell, against the front wall, from the
  // floor up: it holds the quarter-round scoop of size m. With divH 20 % the
  // dividers are 5.76 high and m = 0.8 × 5.76; at full height the scoop
  // radius 10 limits it. The scoop starts 0.01 below the floor, so a strip
  // of about m × 0.01 lies in the floor.
  struct Case {
    double divH;
    double m;
  };
  for (const Case c : {Case{20, 0.8 * 5.76}, Case{100, 10}}) {
    const geo::Solid probe = geo::Solid::cube({10, c.m, 30}).translate({10, 1.6, 1.2});
    const double quarter = c.m * c.m - quarterOfPolygon(c.m);
    const double expected = 10 * (quarter - c.m * 0.01);
    EXPECT_NEAR((solidOf(build({{"divH", c.divH}})) ^ probe).volume(), expected, 0.1) << c.divH;
    EXPECT_NEAR((solidOf(build({{"divH", c.divH}, {"scoop", false}})) ^ probe).volume(), 0, 1e-3);
  }
}

// The tray as it is described, all by Booleans: the outer block less the
// pocket, plus the inserts trimmed to the pocket grown by 0.25 mm.
geo::Solid plainTray(const ParamValues& v) {
  using geo::CrossSection;
  using geo::Solid;
  const double W = numberValue(v, "w"), D = numberValue(v, "d"), H = numberValue(v, "h");
  const double t = numberValue(v, "wall"), F = numberValue(v, "floor"), R = numberValue(v, "radius");
  const double IW = W - 2 * t, ID = D - 2 * t, ri = std::max(0.3, R - t);
  const auto rounded = [](double w, double d, double r, double x, double y) {
    return geo::roundedRect(w, d, std::clamp(r, 0.01, std::max(0.01, std::min(w, d) / 2 - 0.01))).translate({x, y});
  };
  const Solid body =
      Solid::extrude(rounded(W, D, R, 0, 0), H) - Solid::extrude(rounded(IW, ID, ri, t, t), H).translate({0, 0, F});
  const std::vector<Solid> inserts = geo::compartmentInserts(
      t, t, IW, ID, F, (H - F) * numberValue(v, "divH") / 100, wholeNumber(v, "cols"), wholeNumber(v, "rows"),
      numberValue(v, "divT"), flagValue(v, "scoop") ? numberValue(v, "scoopR") : 0);
  if (inserts.empty()) return body;
  const Solid trim = Solid::extrude(rounded(IW + 0.5, ID + 0.5, ri, t - 0.25, t - 0.25), H);
  return body + (Solid::unionOf(inserts) ^ trim);
}

// The tray is built without the Booleans of the dividers and scoops (as one
// terraced mesh whose compartment floors follow the scoops); it is the same
// solid.
TEST_F(Sorter, SameSolidAsThePlainBooleans) {
  const std::vector<ParamValues> cases = {
      {},
      {{"divH", 20.0}},
      {{"divH", 55.0}, {"cols", 3.0}, {"rows", 3.0}},
      {{"radius", 0.0}, {"scoop", false}},
      {{"radius", 20.0}, {"wall", 0.8}, {"scoopR", 40.0}},
      {{"cols", 1.0}, {"rows", 1.0}},
      {{"cols", 1.0}, {"rows", 1.0}, {"scoop", false}},
      {{"w", 20.0}, {"d", 300.0}, {"rows", 7.0}, {"divT", 5.0}},
      // Cells narrower than the corner radius and scoops wider than the
      // cells: the cavities at the rounded corners are cut on their own.
      {{"w", 30.0}, {"h", 200.0}, {"floor", 6.0}, {"cols", 18.0}, {"rows", 17.0}, {"divH", 90.0}, {"scoopR", 9.0}},
      {{"w", 45.0},
       {"d", 40.0},
       {"h", 67.0},
       {"wall", 2.6},
       {"floor", 0.8},
       {"radius", 12.0},
       {"cols", 14.0},
       {"rows", 12.0}},
      {{"w", 240.0},
       {"h", 194.0},
       {"wall", 1.0},
       {"radius", 10.5},
       {"cols", 9.0},
       {"rows", 20.0},
       {"divT", 1.8},
       {"scoop", false}},
  };
  for (const ParamValues& changes : cases) {
    ParamValues values = defaultValues(def);
    values.overlay(changes);
    const geo::Solid tray = solidOf(build(changes));
    const geo::Solid plain = plainTray(values);
    SCOPED_TRACE(::testing::PrintToString(changes.size()) + " changes, cols " +
                 ::testing::PrintToString(numberValue(values, "cols")) + ", divH " +
                 ::testing::PrintToString(numberValue(values, "divH")) + ", radius " +
                 ::testing::PrintToString(numberValue(values, "radius")));
    EXPECT_TRUE(closedAndOriented(tray));
    EXPECT_EQ(tray.decompose().size(), 1u);
    EXPECT_NEAR(tray.volume(), plain.volume(), 1e-6 * plain.volume());
    const geo::Vec3 size = tray.boundingBox().size(), plainSize = plain.boundingBox().size();
    EXPECT_NEAR(size.x, plainSize.x, 1e-6);
    EXPECT_NEAR(size.y, plainSize.y, 1e-6);
    EXPECT_NEAR(size.z, plainSize.z, 1e-6);
  }
}

TEST_F(Sorter, RadiusZeroGivesSquareCorners) {
  const geo::Solid corner = geo::Solid::cube({0.5, 0.5, 30});
  EXPECT_NEAR((solidOf(build({{"radius", 0.0}})) ^ corner).volume(), 0.25 * 30, 1e-6);
  EXPECT_NEAR((solidOf(build()) ^ corner).volume(), 0, 1e-6);
  EXPECT_TRUE(closedAndOriented(solidOf(build({{"radius", 0.0}}))));
}

TEST_F(Sorter, Presets) {
  ASSERT_EQ(def.presets.size(), 3u);
  EXPECT_EQ(def.presets[0].label, "Schubladeneinsatz 4 × 2");
  EXPECT_EQ(def.presets[1].label, "Schrauben-Sortiment 6 × 3");
  EXPECT_EQ(def.presets[2].label, "Stifteschale 3 Fächer");
  for (const Preset& preset : def.presets) {
    for (const auto& [key, value] : preset.values) {
      EXPECT_TRUE(defaultValues(def).contains(key)) << preset.label << ": " << key;
    }
  }
  // The first preset is what the defaults already are.
  ParamValues values = defaultValues(def);
  values.overlay(def.presets[0].values);
  EXPECT_EQ(values, defaultValues(def));

  // A preset keeps what it does not name.
  values.set("wall", 2.0);
  values.overlay(def.presets[1].values);
  EXPECT_EQ(numberValue(values, "wall"), 2.0);
  EXPECT_EQ(numberValue(values, "cols"), 6.0);
  const BuildResult screws = def.build(BuildContext{}, values, ElementList{});
  EXPECT_TRUE(screws.notes.empty());
  EXPECT_NEAR(screws.size.w, 180, 1e-6);
  EXPECT_NEAR(screws.size.h, 100, 1e-6);
  EXPECT_NEAR(screws.surfaceZ, 35, 1e-6);

  values.overlay(def.presets[2].values);
  EXPECT_EQ(numberValue(values, "scoopR"), 20.0);
  EXPECT_EQ(numberValue(values, "rows"), 1.0);
}

TEST_F(Sorter, FrontFaceCarriesTheLabel) {
  const BuildResult result = build();
  ASSERT_TRUE(result.labelFace.has_value());
  const LabelFace& face = *result.labelFace;
  EXPECT_DOUBLE_EQ(face.origin.x, 60);
  EXPECT_DOUBLE_EQ(face.origin.y, 0);
  EXPECT_DOUBLE_EQ(face.origin.z, 15);
  EXPECT_DOUBLE_EQ(face.normal.y, -1);
  EXPECT_DOUBLE_EQ(face.up.z, 1);
  EXPECT_DOUBLE_EQ(face.w, 114);
  EXPECT_DOUBLE_EQ(face.h, 29);
  ASSERT_TRUE(face.maxDepth.has_value());
  EXPECT_NEAR(*face.maxDepth, 1.0, 1e-9);
  EXPECT_EQ(face.part, 0);
  EXPECT_FALSE(face.engraveOnly);
}

}  // namespace
}  // namespace kantholz
