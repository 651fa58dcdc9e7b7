// The Gridfinity bin and base: every preset and extreme builds a sound solid,
// the defining figures and volumes, the bed-size notes, and the fit of a bin
// foot in a base receptacle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "box_checks.h"
#include "geometry/construction.h"
#include "templates/gridfinity.h"
#include "templates/templates.h"

namespace kantholz {
namespace {

using namespace kantholz::testing;
using namespace std::string_literals;
using geo::Solid;

const TemplateDef& bin() {
  static const TemplateDef def = gridfinityBinTemplate();
  return def;
}

const TemplateDef& base() {
  static const TemplateDef def = gridfinityBaseTemplate();
  return def;
}

BuildResult build(const TemplateDef& def, const ParamValues& overlay) {
  ParamValues values = defaultValues(def);
  values.overlay(overlay);
  return def.build(BuildContext{}, values, {});
}

const char* const kBed220Note = "Größer als ein 220-mm-Druckbett. Passt nur auf größere Drucker.";
const char* const kBed256Note = "Größer als ein 256-mm-Druckbett. Lieber in mehreren Platten drucken.";

// --- every preset and extreme builds ---------------------------------------

std::vector<BuildCase> gridfinityCases() {
  std::vector<BuildCase> cases = extremeCases(bin());
  const std::vector<BuildCase> baseCases = extremeCases(base());
  cases.insert(cases.end(), baseCases.begin(), baseCases.end());
  ParamValues magnetFloor = defaultValues(base());
  magnetFloor.overlay({{"style", "floor"s}, {"magnets", true}});
  cases.push_back({"gridfinity-base_floor_magnets", &base(), magnetFloor});
  ParamValues bareBin = defaultValues(bin());
  bareBin.overlay({{"lip", false}, {"tab", false}, {"scoop", false}, {"wall", 3.0}, {"u", 2.0}});
  cases.push_back({"gridfinity-bin_bare", &bin(), bareBin});
  return cases;
}

class GridfinityBuilds : public ::testing::TestWithParam<BuildCase> {};

TEST_P(GridfinityBuilds, GiveOneSoundPart) {
  const BuildCase& c = GetParam();
  const BuildResult result = c.def->build(BuildContext{}, c.values, {});
  expectSoundResult(result, kDefaultColor);
  ASSERT_EQ(result.parts.size(), 1u);
  EXPECT_EQ(result.parts[0].name, c.def->name);
  // One connected piece: no loose foot, divider or shelf. (Many rows under
  // the label shelf enclose hollows; their shells count inward, negative.)
  int pieces = 0;
  for (const Solid& shell : result.parts[0].solid.decompose()) pieces += shell.volume() > 0;
  EXPECT_EQ(pieces, 1);
  // The footprint is the grid, less 0.5 for a bin.
  const double shrink = c.def == &bin() ? 0.5 : 0;
  EXPECT_NEAR(result.size.w, 42 * numberValue(c.values, "gx") - shrink, 1e-3);
  EXPECT_NEAR(result.size.h, 42 * numberValue(c.values, "gy") - shrink, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Table, GridfinityBuilds, ::testing::ValuesIn(gridfinityCases()), caseName);

// --- the bin ------------------------------------------------------------------

TEST(GridfinityBin, DefaultsGiveTheTwoByOneBinWithALabelShelf) {
  const BuildResult result = build(bin(), {});
  EXPECT_TRUE(result.notes.empty());
  EXPECT_NEAR(result.size.w, 83.5, 1e-3);
  EXPECT_NEAR(result.size.h, 41.5, 1e-3);
  EXPECT_NEAR(result.surfaceZ, 25.4, 0.011);  // the body ends 0.01 below 25.4

  // Lip inset 1.4: shelf top at 21 − 1.4 − 0.8 = 18.8, shelf depth 9.5,
  // against the back wall (inner depth 39.1, shifted by half the bin depth).
  ASSERT_TRUE(result.labelFace);
  const LabelFace& face = *result.labelFace;
  EXPECT_NEAR(face.origin.x, 41.75, 1e-9);
  EXPECT_NEAR(face.origin.y, 20.75 + 19.57 - 4.75, 1e-9);
  EXPECT_NEAR(face.origin.z, 18.8, 1e-9);
  EXPECT_EQ(face.normal.z, 1);
  EXPECT_EQ(face.up.y, 1);
  EXPECT_NEAR(face.w, 79.1, 1e-9);
  EXPECT_NEAR(face.h, 8.5, 1e-9);
  EXPECT_FALSE(face.maxDepth);
}

TEST(GridfinityBin, LabelShelfFollowsLipAndWall) {
  struct Case {
    std::string name;
    ParamValues values;
    bool shelf;
    double top;    // K
    double depth;  // v
  };
  const std::vector<Case> cases{
      {"two units leave no room", {{"u", 2.0}}, false, 0, 0},
      {"switched off", {{"tab", false}}, false, 0, 0},
      {"3 mm wall: lip inset 0.2", {{"wall", 3.0}}, true, 20, 10.7},
      {"no lip: 1 below the top", {{"lip", false}}, true, 20, 10.7},
      {"tall: at most 12 deep", {{"u", 10.0}}, true, 67.8, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BuildResult result = build(bin(), c.values);
    ASSERT_EQ(result.labelFace.has_value(), c.shelf);
    if (!c.shelf) continue;
    EXPECT_NEAR(result.labelFace->origin.z, c.top, 1e-9);
    EXPECT_NEAR(result.labelFace->h, c.depth - 1, 1e-9);
    // The shelf is really there: a probe just under its top in the middle.
    const double y = result.labelFace->origin.y;
    const Solid probe = Solid::cube({1, 1, 0.2}).translate({41, y - 0.5, c.top - 0.3});
    EXPECT_NEAR((result.parts[0].solid ^ probe).volume(), 0.2, 1e-6);
  }
}

TEST(GridfinityBin, BodyVolumeIsFeetPlusWallsAroundTheCavity) {
  struct Case {
    int gx, gy, u;
    double wall;
  };
  for (const Case c : {Case{1, 1, 3, 1.2}, Case{2, 3, 5, 2}}) {
    SCOPED_TRACE(std::to_string(c.gx) + " × " + std::to_string(c.gy));
    const ParamValues plain{{"gx", double(c.gx)}, {"gy", double(c.gy)}, {"u", double(c.u)}, {"wall", c.wall},
                            {"lip", false},       {"tab", false},       {"scoop", false}};
    const double n = c.gx * c.gy;
    const double IW = 42 * c.gx - 0.5, ID = 42 * c.gy - 0.5, o = 7.0 * c.u;
    const auto& foot = gridfinity::footLayers();
    const double expected = n * loftVolume(foot, 0, 4.75) + roundedRectArea(IW, ID, 3.75) * (o - 0.01 - 4.74) -
                            n * loftVolume(foot, 4.74, 4.75) -
                            roundedRectArea(IW - 2 * c.wall, ID - 2 * c.wall, 3.75 - c.wall) * (o - 0.01 - 7);
    const double volume = build(bin(), plain).parts[0].solid.volume();
    EXPECT_NEAR(volume, expected, 1e-4 * expected);

    // Magnet holes 6.5 wide (48 segments) and 2.4 deep, four per foot.
    ParamValues magnets = plain;
    magnets.set("magnets", true);
    EXPECT_NEAR(volume - build(bin(), magnets).parts[0].solid.volume(), n * 4 * polygonArea(3.25, 48) * 2.4, 1e-3);
  }
}

TEST(GridfinityBin, DividersReachUpToTheLip) {
  // 3 × 1 with 3 columns and the lip: two dividers 1.2 thick across the inner
  // depth 39.1, from the floor at 7 up to o − 1.41.
  const ParamValues one{{"gx", 3.0}, {"tab", false}, {"scoop", false}};
  ParamValues three = one;
  three.set("cols", 3.0);
  const double added = build(bin(), three).parts[0].solid.volume() - build(bin(), one).parts[0].solid.volume();
  EXPECT_NEAR(added, 2 * 1.2 * 39.1 * (21 - 1.41 - 7), 1e-3);
}

TEST(GridfinityBin, ScoopIsTwelveMillimetresAtMost) {
  // The scoop fills the front corner of each row with a quarter round of size
  // m; halfway up it reaches m · (1 − √3/2) out from the wall. m = 12 in a
  // tall bin, 0.8 of the divider height 21 − 8.4 in a low one.
  struct Case {
    double u;
    double m;
  };
  for (const Case c : {Case{6, 12}, Case{3, 0.8 * 12.6}}) {
    SCOPED_TRACE(c.u);
    const Solid solid = build(bin(), {{"gx", 1.0}, {"u", c.u}, {"tab", false}}).parts[0].solid;
    // The inner front wall is at y = 1.2 after the move to the origin.
    const double z = 6.99 + c.m / 2;
    const Solid band = Solid::cube({1, 20, 0.02}).translate({20.25, 0, z - 0.01});
    std::vector<Solid> pieces = (solid ^ band).decompose();
    ASSERT_FALSE(pieces.empty());
    double reach = 0;
    for (const Solid& piece : pieces) {
      if (piece.boundingBox().min.y < 1e-3) reach = piece.boundingBox().max.y - 1.2;
    }
    EXPECT_NEAR(reach, c.m * (1 - std::sqrt(3.0) / 2), 0.03);
  }
}

// Dividers, scoops and the label shelf that stay inside the walls are added
// without their trim; the bin is the one the trim of every insert makes.
TEST(GridfinityBin, InsertsAddedUntrimmedGiveTheTrimmedBin) {
  const std::vector<ParamValues> cases{
      {},
      {{"wall", 0.8}},
      {{"wall", 3.0}},
      {{"lip", false}},
      {{"lip", false}, {"wall", 0.8}},
      {{"cols", 3.0}, {"rows", 2.0}},
      {{"gx", 1.0}, {"gy", 2.0}, {"u", 6.0}, {"cols", 2.0}, {"rows", 3.0}, {"wall", 1.0}},
  };
  for (const ParamValues& changes : cases) {
    ParamValues v = defaultValues(bin());
    v.overlay(changes);
    SCOPED_TRACE("wall " + std::to_string(numberValue(v, "wall")) + ", lip " + std::to_string(flagValue(v, "lip")) +
                 ", cols " + std::to_string(numberValue(v, "cols")));
    ParamValues bare = v;
    bare.overlay({{"cols", 1.0}, {"rows", 1.0}, {"scoop", false}, {"tab", false}});

    // The inserts and the shelf of the description, trimmed, on the bare bin.
    const int gx = wholeNumber(v, "gx"), gy = wholeNumber(v, "gy"), rows = wholeNumber(v, "rows");
    const double s = numberValue(v, "wall"), o = 7.0 * numberValue(v, "u");
    const bool lip = flagValue(v, "lip");
    const double IW = 42 * gx - 0.5, ID = 42 * gy - 0.5, f = IW - 2 * s, p = ID - 2 * s;
    const double ri = std::max(0.5, 3.75 - s), e = std::max(0.2, (5.2 - 2 * s) / 2);
    std::vector<Solid> inserts = geo::compartmentInserts(-f / 2, -p / 2, f, p, 7, o - 7 - (lip ? 1.4 : 0),
                                                         wholeNumber(v, "cols"), rows, 1.2, 12);
    const double K = lip ? o - e - 0.8 : o - 1;
    const double depth = std::min({12.0, 0.4 * p, K - 0.8 - 7 - 1.5, (p - (rows - 1) * 1.2) / rows - 2});
    ASSERT_GE(depth, 6);
    const double b = p / 2 + 0.02;
    const geo::CrossSection shelf = geo::CrossSection::ofPolygons(
        {{{b, K}, {b - depth, K}, {b - depth, K - 0.8}, {b, K - 0.8 - depth}}}, geo::FillRule::NonZero);
    inserts.push_back(geo::extrudeAlongX(shelf, f + 0.04).translate({-f / 2 - 0.02, 0, 0}));
    const Solid trim = Solid::extrude(geo::roundedRectCentered(f + 0.3, p + 0.3, ri), lip ? o + 4.4 : o);
    const Solid trimmed =
        build(bin(), bare).parts[0].solid + (Solid::unionOf(inserts) ^ trim).translate({IW / 2, ID / 2, 0});

    const Solid built = build(bin(), v).parts[0].solid;
    EXPECT_TRUE(isClosedManifold(built));
    EXPECT_NEAR(built.volume(), trimmed.volume(), 1e-6 * trimmed.volume());
    const geo::Vec3 size = built.boundingBox().size(), trimmedSize = trimmed.boundingBox().size();
    EXPECT_NEAR(size.x, trimmedSize.x, 1e-6);
    EXPECT_NEAR(size.y, trimmedSize.y, 1e-6);
    EXPECT_NEAR(size.z, trimmedSize.z, 1e-6);
  }
}

// --- the base -----------------------------------------------------------------

TEST(GridfinityBase, BedSizeNotes) {
  struct Case {
    int gx, gy;
    std::vector<std::string> notes;
  };
  const std::vector<Case> cases{
      {5, 1, {}},             // 210 mm
      {6, 1, {kBed220Note}},  // 252 mm
      {1, 6, {kBed220Note}},
      {7, 1, {kBed256Note}},  // 294 mm: only the larger note
      {1, 7, {kBed256Note}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.gx) + " × " + std::to_string(c.gy));
    EXPECT_EQ(build(base(), {{"gx", double(c.gx)}, {"gy", double(c.gy)}}).notes, c.notes);
  }
}

TEST(GridfinityBase, VolumeIsThePlateLessTheReceptacles) {
  struct Case {
    int gx, gy;
    std::string style;
  };
  for (const Case& c : {Case{1, 1, "floor"}, Case{3, 2, "floor"}, Case{2, 2, "open"}}) {
    SCOPED_TRACE(std::to_string(c.gx) + " × " + std::to_string(c.gy) + " " + c.style);
    const bool floor = c.style == "floor";
    const double a = floor ? 3 : 0;
    const double n = c.gx * c.gy;
    // The receptacle starts 0.01 into the floor; without a floor the plate
    // starts at its bottom (the through-cut lies inside the receptacle).
    const double expected = roundedRectArea(42 * c.gx, 42 * c.gy, 4) * (a + 4.65) -
                            n * loftVolume(gridfinity::receptacleLayers(), floor ? -0.01 : 0, 4.65);
    const ParamValues values{{"gx", double(c.gx)}, {"gy", double(c.gy)}, {"style", c.style}};
    const double volume = build(base(), values).parts[0].solid.volume();
    // The kernel rounds 2D outlines to a fine integer grid; a missing or
    // misplaced receptacle would be thousands of mm³ off.
    EXPECT_NEAR(volume, expected, 5e-4 * expected);

    // Magnet pockets only with a floor: 2.4 deep from the floor top, of which
    // the receptacle already took 0.01.
    ParamValues magnets = values;
    magnets.set("magnets", true);
    const double pockets = floor ? n * 4 * polygonArea(3.25, 48) * 2.39 : 0;
    EXPECT_NEAR(volume - build(base(), magnets).parts[0].solid.volume(), pockets, 1e-3);
  }
}

// --- a bin drops into a base --------------------------------------------------

TEST(GridfinityFit, FootProfileLiesInsideTheReceptacleWithItsClearance) {
  const auto& foot = gridfinity::footLayers();
  const auto& receptacle = gridfinity::receptacleLayers();
  // Half-width of a centred rounded square and its reach along the diagonal.
  const auto reach = [](const geo::LoftLayer& l) { return (l.w / 2 - l.r) * std::sqrt(2.0) + l.r; };
  double narrowest = 1e9, widest = 0, corner = 1e9;
  std::vector<double> heights;
  for (int i = 0; i <= 465; ++i) heights.push_back(i / 100.0);
  for (const auto& l : foot) heights.push_back(l.z);
  for (const auto& l : receptacle) heights.push_back(l.z);
  for (const double z : heights) {
    if (z < 0 || z > 4.65) continue;  // the foot stands on the receptacle floor at z = 0
    const geo::LoftLayer f = loftAt(foot, z);
    const geo::LoftLayer r = loftAt(receptacle, z);
    narrowest = std::min(narrowest, (r.w - f.w) / 2);
    widest = std::max(widest, (r.w - f.w) / 2);
    corner = std::min(corner, reach(r) - reach(f));
  }
  // 0.25 on the straight part, a little more at the bottom chamfer.
  EXPECT_NEAR(narrowest, 0.25, 1e-3);
  EXPECT_LT(widest, 0.4);
  EXPECT_GT(corner, 0.25);
}

TEST(GridfinityFit, BuiltFootAndReceptacleFollowTheirProfiles) {
  // Slices of a 1 × 1 bin and an open 1 × 1 base between the layers, where a
  // profile that is not made layer by layer would bulge.
  const Solid binSolid = build(bin(), {{"gx", 1.0}, {"gy", 1.0}, {"tab", false}}).parts[0].solid;
  const Solid baseSolid = build(base(), {{"gx", 1.0}, {"gy", 1.0}}).parts[0].solid;
  for (const double z : {0.4, 1.7, 3.7, 4.5}) {
    SCOPED_TRACE(z);
    const double footArea = sliceZ(binSolid, z - 0.05, z + 0.05).volume() / 0.1;
    // One hull over all layers would bulge the straight part by tens of mm².
    EXPECT_NEAR(footArea, loftArea(gridfinity::footLayers(), z), 0.2);
    const double holeArea = roundedRectArea(42, 42, 4) - sliceZ(baseSolid, z - 0.05, z + 0.05).volume() / 0.1;
    EXPECT_NEAR(holeArea, loftArea(gridfinity::receptacleLayers(), z), 0.2);
  }
}

TEST(GridfinityFit, OneByOneBinSitsInTheBaseWithoutTouching) {
  const Solid binSolid = build(bin(), {{"gx", 1.0}, {"gy", 1.0}}).parts[0].solid;
  const Solid baseSolid = build(base(), {{"gx", 1.0}, {"gy", 1.0}, {"style", "floor"s}}).parts[0].solid;
  // Centre on centre, the foot standing on the receptacle floor at 3 − 0.01.
  const Solid seated = binSolid.translate({0.25, 0.25, 2.99 + 0.002});
  EXPECT_LT((seated ^ baseSolid).volume(), 1e-4);
  // 0.25 of play to each side: 0.2 off centre still fits, 0.35 does not.
  EXPECT_LT((seated.translate({0.2, 0, 0}) ^ baseSolid).volume(), 1e-4);
  EXPECT_GT((seated.translate({0.35, 0, 0}) ^ baseSolid).volume(), 1e-2);
  EXPECT_GT((seated.translate({0, -0.35, 0}) ^ baseSolid).volume(), 1e-2);
}

// A bin stacked on another settles on the lip's 45° faces: its foot's upper
// chamfer (45°) meets the lip's upper chamfer 0.35 below the lip's bottom
// plane, so the upper bin's underside rests 0.35 below the lower bin's
// body height, and not higher on the lip's inner edge.
TEST(GridfinityFit, StackedBinSettlesOnTheLipsChamfers) {
  const Solid lower = build(bin(), {{"gx", 1.0}, {"gy", 1.0}, {"u", 2.0}, {"tab", false}}).parts[0].solid;
  const double o = 14;
  // Where the lip's straight part and upper chamfer are (the corners of the
  // transition below the lip are not part of this).
  const Solid lip = Solid::cube({50, 50, 4}).translate({-5, -5, o + 1});
  EXPECT_LT((lower.translate({0, 0, o - 0.35 + 0.03}) ^ lower ^ lip).volume(), 1e-4);
  EXPECT_GT((lower.translate({0, 0, o - 0.35 - 0.05}) ^ lower ^ lip).volume(), 1e-3);
}

// A bin stacked on one of the same grid stands on the lip without its feet
// running into the slope below the lip anywhere, the corners included;
// lowered a little further it would.
TEST(GridfinityFit, StackedFeetClearTheSlopeUnderTheLip) {
  struct Case {
    double gx, gy, wall;
  };
  for (const Case c : {Case{1, 1, 1.2}, Case{2, 1, 0.8}, Case{2, 2, 2}, Case{1, 1, 3}}) {
    SCOPED_TRACE(std::to_string(c.gx) + " x " + std::to_string(c.gy) + " wall " + std::to_string(c.wall));
    const Solid lower =
        build(bin(), {{"gx", c.gx}, {"gy", c.gy}, {"u", 2.0}, {"wall", c.wall}, {"tab", false}, {"scoop", false}})
            .parts[0]
            .solid;
    const double o = 14;
    // The upper bin's feet only: everything below its body.
    const Solid feet = lower ^ Solid::cube({300, 300, 4.7}).translate({-100, -100, 0});
    const double seated = o - 0.35;
    EXPECT_LT((feet.translate({0, 0, seated + 0.01}) ^ lower).volume(), 1e-5);
    EXPECT_GT((feet.translate({0, 0, seated - 0.05}) ^ lower).volume(), 1e-3);
  }
}

// Distance from the bin's centre to the inner face of its wall at height z,
// along +X through the middle of a side: found by probing for material
// between `from` (open) and `to` (inside the wall).
double innerFaceAt(const Solid& solid, double cx, double cy, double z, double from, double to) {
  for (int i = 0; i < 30; ++i) {
    const double mid = (from + to) / 2;
    const Solid probe = Solid::cube({0.004, 0.004, 0.004}, true).translate({cx + mid, cy, z});
    ((solid ^ probe).isEmpty() ? from : to) = mid;
  }
  return (from + to) / 2;
}

TEST(Gridfinity, LipAndReceptacleChamfersRiseAtFortyFiveDegrees) {
  // The lip of a 1 × 1 bin (41.5 wide, o = 14): 37.7 wide at o + 2.5, then
  // 45° up to 41.46 at the top.
  const Solid binSolid = build(bin(), {{"gx", 1.0}, {"gy", 1.0}, {"u", 2.0}, {"tab", false}}).parts[0].solid;
  const double c = 41.5 / 2;
  for (const double rise : {0.3, 1.0, 1.8}) {
    SCOPED_TRACE(rise);
    EXPECT_NEAR(innerFaceAt(binSolid, c, c, 14 + 2.5 + rise, 15, 20.745), 37.7 / 2 + rise, 0.01);
  }
  EXPECT_NEAR(innerFaceAt(binSolid, c, c, 14 + 4.385, 15, 20.745), 41.46 / 2, 0.01);
  // The receptacle of a base with floor (a = 3): 37.7 wide at 2.5 above the
  // floor, then 45° to 41.96 at the plate's top.
  const Solid baseSolid = build(base(), {{"gx", 1.0}, {"gy", 1.0}, {"style", "floor"s}}).parts[0].solid;
  for (const double rise : {0.3, 1.0, 2.0}) {
    SCOPED_TRACE(rise);
    EXPECT_NEAR(innerFaceAt(baseSolid, 21, 21, 3 + 2.5 + rise, 15, 20.999), 37.7 / 2 + rise, 0.01);
  }
  EXPECT_NEAR(innerFaceAt(baseSolid, 21, 21, 3 + 4.645, 15, 20.999), 41.96 / 2, 0.01);
}

}  // namespace
}  // namespace kantholz
