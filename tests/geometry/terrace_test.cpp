// Terraced solids against the union of the regions' extrusions.
#include "geometry/terrace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/construction.h"
#include "mesh_checks.h"

namespace kantholz::geo {
namespace {

Solid unionOfExtrusions(const std::vector<Terrace>& terraces) {
  std::vector<Solid> prisms;
  for (const Terrace& t : terraces) prisms.push_back(Solid::extrude(t.region, t.top));
  Solid all;
  for (const Solid& p : prisms) all = all + p;
  return all;
}

struct TerraceCase {
  std::string name;
  std::vector<Terrace> terraces;
};

std::vector<TerraceCase> cases() {
  const CrossSection footprint = roundedRect(60, 40, 3);
  const CrossSection back = rectXY(-1, 25, 61, 41), middle = rectXY(-1, 12, 61, 25), front = rectXY(-1, -1, 61, 12);
  // A ring-shaped rim around a field with a bore; four squares meeting in one
  // corner point; a raised wall along one edge that reaches past the rounded
  // corners of the plate.
  const CrossSection outline = CrossSection::circle(30, 64);
  const CrossSection field = outline.offset(-3);
  const CrossSection bore = CrossSection::circle(4, 32);
  const CrossSection plate = roundedRect(80, 30, 3), wall = rectXY(0, 25, 80, 30);
  return {
      {"Steps", {{footprint ^ front, 10}, {footprint ^ middle, 15}, {footprint ^ back, 20}}},
      {"StepsDownAndUp", {{footprint ^ front, 10}, {footprint ^ middle, 5}, {footprint ^ back, 20}}},
      {"RimFieldBore", {{outline - field, 4}, {field - bore, 2.5}}},
      {"FourCorners",
       {{rectXY(0, 0, 10, 10), 3},
        {rectXY(10, 0, 20, 10), 5},
        {rectXY(0, 10, 10, 20), 7},
        {rectXY(10, 10, 20, 20), 3}}},
      {"WallOnAPlate", {{plate - wall, 6}, {wall, 35}}},
  };
}

TEST(Terrace, IsTheUnionOfTheExtrudedRegions) {
  for (const TerraceCase& c : cases()) {
    SCOPED_TRACE(c.name);
    const Solid terrace = terraced(c.terraces);
    const Solid plain = unionOfExtrusions(c.terraces);
    EXPECT_EQ(test::manifoldProblem(terrace), "");
    EXPECT_NEAR(terrace.volume(), plain.volume(), 1e-7 * plain.volume());
    EXPECT_EQ(terrace.decompose().size(), plain.decompose().size());
    EXPECT_EQ(test::eulerCharacteristic(terrace), test::eulerCharacteristic(plain));
    const Box a = terrace.boundingBox(), b = plain.boundingBox();
    EXPECT_NEAR(a.max.z, b.max.z, 1e-12);
    EXPECT_NEAR(a.min.x, b.min.x, 1e-12);
    EXPECT_NEAR(a.max.y, b.max.y, 1e-12);
  }
}

TEST(Terrace, EmptyAndFlatRegionsAreLeftOut) {
  EXPECT_TRUE(terraced({}).isEmpty());
  EXPECT_TRUE(terraced({{CrossSection(), 5}, {rectXY(0, 0, 1, 1), 0}}).isEmpty());
  EXPECT_NEAR(terraced({{rectXY(0, 0, 2, 3), 4}, {rectXY(5, 0, 6, 1), -1}}).volume(), 24, 1e-12);
}

// A region whose top follows a profile across y, against its prism cut by
// the profile carried along x; its neighbours' walls close on the slope.
TEST(Terrace, TopAlongAProfile) {
  struct Case {
    std::string name;
    CrossSection field;
    std::vector<Vec2> profile;  // (y, z), y rising
  };
  const CrossSection outline = roundedRect(60, 40, 8);
  const std::vector<Case> cases = {
      {"Ramp", rectXY(5, 5, 55, 35), {{5, 9}, {20, 3}, {30, 3}}},
      // A concave round from the front wall down to the floor, on a field
      // whose rounded corners the strips cut.
      {"ScoopOnRoundedField", outline.offset(-3), {{3, 8}, {3.4, 6}, {4.5, 4.2}, {6.5, 3.1}, {9, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Solid terrace = terraced({{outline - c.field, 12}, {c.field, 0, 0, c.profile}});
    // The profile closed down to z = -1, level beyond its ends, along x.
    SimplePolygon section{{-100, -1}, {100, -1}, {100, c.profile.back().y}};
    for (auto it = c.profile.rbegin(); it != c.profile.rend(); ++it) section.push_back(*it);
    section.push_back({-100, c.profile.front().y});
    const Solid under = extrudeAlongX(polygon(section), 200).translate({-100, 0, 0});
    const Solid plain = Solid::extrude(outline, 12) - (Solid::extrude(c.field, 20) - under);
    EXPECT_EQ(test::manifoldProblem(terrace), "");
    EXPECT_NEAR(terrace.volume(), plain.volume(), 1e-7 * plain.volume());
    EXPECT_EQ(terrace.decompose().size(), 1u);
    EXPECT_EQ(test::eulerCharacteristic(terrace), test::eulerCharacteristic(plain));
  }
}

// Steps applied to TerraceSteps and, as prisms, by the Boolean.
struct Step {
  CrossSection region;
  double bottom;
  double top;
  bool cut;
};

struct StepsCase {
  std::string name;
  std::vector<Step> steps;
};

std::vector<StepsCase> stepsCases() {
  // A box with a rounded cavity, round bosses that merge with a wall, blind
  // pilot holes in the bosses and in the wall, and a through hole; a disc
  // with a rim, a field and grooves crossing a slanted edge; a block whose
  // pockets overlap and a raised bar across them.
  const CrossSection outline = roundedRect(60, 40, 5);
  const CrossSection cavity = roundedRect(56, 36, 3).translate({2, 2});
  const CrossSection bosses =
      CrossSection::circle(3.5, 40).translate({5, 5}) + CrossSection::circle(3.5, 40).rotate(3).translate({40, 30});
  const CrossSection pilots =
      CrossSection::circle(1.2, 24).translate({5, 5}) + CrossSection::circle(1.2, 24).rotate(7.5).translate({40, 30});
  const CrossSection disc = CrossSection::circle(45, 128), field = disc.offset(-3);
  CrossSection grooves;
  for (double y = -40; y < 40; y += 5) grooves = grooves + rectXY(-60, y, 60, y + 1.4).rotate(45);
  return {
      {"CaseWithBosses",
       {{outline, 0, 30, false},
        {cavity, 2, 31, true},
        {bosses ^ cavity.offset(0.2), 0, 6, false},
        {pilots, 2.8, 7, true},
        {CrossSection::circle(1.3, 32).translate({1, 1}), 20, 31, true},
        {CrossSection::circle(2, 32).translate({30, 20}), -1, 3, true}}},
      {"CoasterWithGrooves", {{disc, 0, 5, false}, {field, 4, 6, true}, {grooves ^ field.offset(-3), 3.4, 6, true}}},
      {"KnobOnAChamferWithPocketsFromAboveAndBelow",
       {{CrossSection::circle(14.4, 96), 0, 20, false},
        {CrossSection::circle(15, 96), 0.6, 20, false},
        {hexagon(10.1), 16, 21, true},
        {CrossSection::circle(3.3, 48), 1.6, 21, true},
        {rectXY(5.7, -0.6, 13.95, 0.6), -0.6, 0.6, true}}},
      {"OverlappingPocketsAndABar",
       {{rectXY(0, 0, 50, 30), 0, 10, false},
        {rectXY(5, 5, 25, 25), 4, 11, true},
        {rectXY(20, 10, 40, 20), 6, 11, true},
        {rectXY(-5, 14, 55, 16), 0, 8, false}}},
  };
}

TEST(TerraceSteps, AreTheBooleansOfTheirPrisms) {
  for (const StepsCase& c : stepsCases()) {
    SCOPED_TRACE(c.name);
    TerraceSteps steps;
    Solid plain;
    for (const Step& s : c.steps) {
      const Solid prism = Solid::extrude(s.region, s.top - s.bottom).translate({0, 0, s.bottom});
      if (s.cut) {
        EXPECT_TRUE(steps.cut(s.region, s.bottom, s.top));
        plain = plain - prism;
      } else {
        EXPECT_TRUE(steps.add(s.region, s.bottom, s.top));
        plain = plain + prism;
      }
    }
    const Solid terrace = steps.solid();
    EXPECT_EQ(test::manifoldProblem(terrace), "");
    EXPECT_NEAR(terrace.volume(), plain.volume(), 1e-6 * plain.volume());
    EXPECT_EQ(terrace.decompose().size(), plain.decompose().size());
    EXPECT_EQ(test::eulerCharacteristic(terrace), test::eulerCharacteristic(plain));
  }
}

TEST(TerraceSteps, RefuseACutThatWouldLeaveARoofOverIt) {
  TerraceSteps steps;
  steps.add(rectXY(0, 0, 10, 10), 5);
  steps.add(rectXY(10, 0, 20, 10), 8);
  EXPECT_DOUBLE_EQ(steps.topOver(rectXY(8, 2, 12, 4)), 8);
  EXPECT_FALSE(steps.cut(rectXY(8, 2, 12, 4), 2, 6));
  EXPECT_NEAR(steps.solid().volume(), 100 * 5 + 100 * 8, 1e-9);
  EXPECT_TRUE(steps.cut(rectXY(8, 2, 12, 4), 2, 8));
  EXPECT_NEAR(steps.solid().volume(), 100 * 5 + 100 * 8 - 4 * 3 - 4 * 6, 1e-9);
  // Nor for a prism that would float above what stands under it.
  EXPECT_FALSE(steps.add(rectXY(0, 5, 10, 10), 6, 9));
  EXPECT_FALSE(steps.add(rectXY(0, 0, 10, 10), 5, 9));  // over the pocket too
  EXPECT_TRUE(steps.add(rectXY(0, 5, 10, 10), 5, 9));
  EXPECT_NEAR(steps.solid().volume(), 100 * 5 + 100 * 8 - 4 * 3 - 4 * 6 + 50 * 4, 1e-9);
}

TEST(StackedRings, AreTheUnionOfTheirFrustums) {
  // A cone widening from 2 to 3.95, a flat step out to 4 and a cylinder on
  // top: the countersink of a screw hole.
  const Solid rings = stackedRings({{2, 1}, {3.95, 2.95}, {4, 2.95}, {4, 6}}, 48);
  const Solid plain =
      Solid::cylinder(1.95, 2, 3.95, 48).translate({0, 0, 1}) + Solid::cylinder(3.05, 4, 4, 48).translate({0, 0, 2.95});
  EXPECT_EQ(test::manifoldProblem(rings), "");
  EXPECT_NEAR(rings.volume(), plain.volume(), 1e-9 * plain.volume());
  EXPECT_TRUE(stackedRings({{2, 0}}, 48).isEmpty());
  EXPECT_TRUE(stackedRings({{0, 0}, {2, 1}}, 48).isEmpty());
}

TEST(LoftedRings, JoinCorrespondingPointsOfConvexRings) {
  // A square frustum 10 × 10 at the bottom, 6 × 6 at z = 4, straight up to 7.
  auto square = [](double s) {
    return std::vector<Vec2>{{-s / 2, -s / 2}, {s / 2, -s / 2}, {s / 2, s / 2}, {-s / 2, s / 2}};
  };
  const Solid loft = loftedRings({square(10), square(6), square(6)}, {0, 4, 7});
  EXPECT_EQ(test::manifoldProblem(loft), "");
  EXPECT_NEAR(loft.volume(), 4.0 / 3 * (100 + 36 + 60) + 36 * 3, 1e-9);
  EXPECT_TRUE(loftedRings({square(10)}, {0}).isEmpty());
  EXPECT_TRUE(loftedRings({square(10), square(6)}, {4, 4}).isEmpty());  // not rising
  EXPECT_TRUE(loftedRings({square(10), {{0, 0}, {1, 0}, {1, 1}}}, {0, 4}).isEmpty());
}

}  // namespace
}  // namespace kantholz::geo
