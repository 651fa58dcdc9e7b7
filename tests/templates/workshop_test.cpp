// The workshop templates: every parameter case builds one printable solid,
// and the sizes, holes, engraved drill sizes, notes and label faces.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "holders_hooks_checks.h"
#include "lettering/font.h"
#include "lettering/text.h"
#include "templates/templates.h"

namespace kantholz {
namespace {

using checks::buildWith;
using checks::materialAt;

constexpr double kTol = 2e-3;

std::string partNameOf(const std::string& id) {
  if (id == "bit-holder") return "Bit-Halter";
  if (id == "drill-stand") return "Bohrer-Ständer";
  return "Werkzeugleiste";
}

std::vector<checks::BuildCase> workshopCases() {
  std::vector<checks::BuildCase> all;
  checks::append(all,
                 checks::parameterCases(bitHolderTemplate,
                                        {{"magnets", {{"magnets", true}, {"cols", 30.0}, {"rows", 8.0}}, {"pitch"}}}));
  checks::append(all,
                 checks::parameterCases(drillStandTemplate, {{"plain", {{"numbers", false}}, {"from", "to", "rows"}}}));
  checks::append(all,
                 checks::parameterCases(
                     toolRackTemplate,
                     {{"slots", {{"kind", std::string("slots")}}, {"d", "gapW", "shelfD", "shelfT", "count"}},
                      {"three", {{"holes", std::string("3")}}, {"count", "backH"}},
                      {"cyl", {{"head", std::string("cyl")}, {"screw", std::string("m6")}}, {"backH", "shelfT"}}}));
  return all;
}

class WorkshopBuild : public ::testing::TestWithParam<checks::BuildCase> {};

TEST_P(WorkshopBuild, MakesOnePrintableSolid) {
  const TemplateDef def = GetParam().make();
  const BuildResult result = buildWith(def, GetParam().values);
  checks::expectPrintableSinglePart(result, partNameOf(def.id));
}

INSTANTIATE_TEST_SUITE_P(Workshop, WorkshopBuild, ::testing::ValuesIn(workshopCases()), checks::CaseName());

TEST(WorkshopDefinitions, AgreeWithThemselves) {
  for (const auto& make : {bitHolderTemplate, drillStandTemplate, toolRackTemplate}) {
    const TemplateDef def = make();
    checks::expectConsistentDefinition(def);
    EXPECT_EQ(def.category, "Werkstatt");
  }
  EXPECT_TRUE(bitHolderTemplate().label);
  EXPECT_FALSE(drillStandTemplate().label);
  EXPECT_TRUE(toolRackTemplate().label);
}

// --- bit holder ------------------------------------------------------------------

TEST(BitHolder, DefaultBlockRowsHolesAndLabelFace) {
  const BuildResult result = buildWith(bitHolderTemplate());
  const geo::Solid& solid = result.parts[0].solid;
  const geo::Box box = solid.boundingBox();
  EXPECT_NEAR(box.size().x, 94.92, kTol);
  EXPECT_NEAR(box.size().y, 26.6, kTol);  // rows 12.8 and 13.8 deep
  EXPECT_NEAR(box.size().z, 19.4, kTol);
  EXPECT_TRUE(result.notes.empty());

  // The step between the rows lies at y = 12.8: front row top 14.4, back row 19.4.
  const double between = (8.96 + 8.96 + 11) / 2;  // between the first two columns
  EXPECT_TRUE(materialAt(solid, {between, 12.6, 14.2}));
  EXPECT_FALSE(materialAt(solid, {between, 12.6, 14.6}));
  EXPECT_TRUE(materialAt(solid, {between, 13.0, 19.2}));

  // Hexagon holes (6.6 across flats) from 8.96 to 85.96, 12 deep; the
  // front row's centre line at y = 7.3, the back row's at 18.3.
  for (double x : {8.96, 85.96}) {
    for (const auto& [y, top] : {std::pair{7.3, 14.4}, std::pair{18.3, 19.4}}) {
      EXPECT_FALSE(materialAt(solid, {x, y, top - 6})) << x << " " << y;
      EXPECT_FALSE(materialAt(solid, {x, y + 3.1, top - 6})) << x << " " << y;  // flat at 3.3
      EXPECT_TRUE(materialAt(solid, {x, y + 3.5, top - 6})) << x << " " << y;
      EXPECT_TRUE(materialAt(solid, {x, y, top - 12.2})) << x << " " << y;  // hole floor
      EXPECT_FALSE(materialAt(solid, {x, y, top - 11.8})) << x << " " << y;
    }
  }
  // Chamfer: at the top the hole is 1.6 wider across.
  EXPECT_FALSE(materialAt(solid, {8.96, 7.3 + 3.7, 14.35}));
  EXPECT_TRUE(materialAt(solid, {8.96, 7.3 + 3.7, 13.4}));

  ASSERT_TRUE(result.labelFace.has_value());
  const LabelFace& face = *result.labelFace;
  EXPECT_NEAR(face.origin.x, 47.46, 1e-6);
  EXPECT_NEAR(face.origin.y, 0, 1e-6);
  EXPECT_NEAR(face.origin.z, 7.2, 1e-6);
  EXPECT_EQ(face.normal.y, -1);
  EXPECT_EQ(face.up.z, 1);
  EXPECT_NEAR(face.w, 88.92, 1e-6);
  EXPECT_NEAR(face.h, 12.4, 1e-6);
  EXPECT_NEAR(face.maxDepth.value_or(0), 2.4, 1e-9);
  EXPECT_FALSE(face.engraveOnly);
}

TEST(BitHolder, NarrowWebsNoteAndFlatStrip) {
  const std::string narrow = "Die Löcher stehen sehr eng, die Stege dazwischen werden dünn.";
  EXPECT_EQ(buildWith(bitHolderTemplate(), {{"fit", 0.8}, {"pitch", 8.5}}).notes, std::vector<std::string>{narrow});
  // The default fit: 8.5 against 8.2 is still wide enough.
  EXPECT_TRUE(buildWith(bitHolderTemplate(), {{"pitch", 8.5}}).notes.empty());

  const TemplateDef def = bitHolderTemplate();
  const BuildResult strip = buildWith(def, def.presets[2].values);  // "Leiste für 10 Bits"
  const geo::Box box = strip.parts[0].solid.boundingBox();
  EXPECT_NEAR(box.size().y, 15.6, kTol);
  EXPECT_NEAR(box.size().z, 14.4, kTol);
  EXPECT_NEAR(box.size().x, 9 * 11 + 1.2 * 6.6 + 10, kTol);
}

TEST(BitHolder, MagnetPocketsInTheUnderside) {
  const BuildResult result = buildWith(bitHolderTemplate(), {{"magnets", true}});
  EXPECT_EQ(result.notes, std::vector<std::string>{"Die Magnete (6 × 2 mm) werden von unten eingeklebt."});
  const geo::Solid& solid = result.parts[0].solid;
  // 94.92 long, 26.6 deep: two pockets at x = 12 and 82.92 on y = 13.3, 2 deep.
  for (double x : {12.0, 82.92}) {
    EXPECT_FALSE(materialAt(solid, {x, 13.3, 1.0})) << x;
    EXPECT_FALSE(materialAt(solid, {x + 3.0, 13.3, 1.0})) << x;
    EXPECT_TRUE(materialAt(solid, {x + 3.3, 13.3, 1.0})) << x;
    EXPECT_TRUE(materialAt(solid, {x, 13.3, 2.1})) << x;
  }
  EXPECT_TRUE(materialAt(solid, {47.46, 13.3, 1.0}));
  // Blocks over 120 long get three pockets along X, over 50 deep two rows:
  // 138.92 × 59.6 with pockets at x = 12, 69.46, 126.92 and y = 10, 49.6.
  const geo::Solid big =
      buildWith(bitHolderTemplate(), {{"magnets", true}, {"cols", 12.0}, {"rows", 5.0}}).parts[0].solid;
  EXPECT_NEAR(big.boundingBox().size().x, 138.92, kTol);
  EXPECT_NEAR(big.boundingBox().size().y, 59.6, kTol);
  for (double x : {12.0, 69.46, 126.92})
    for (double y : {10.0, 49.6}) EXPECT_FALSE(materialAt(big, {x, y, 1.0})) << x << " " << y;
  EXPECT_TRUE(materialAt(big, {69.46, 29.8, 1.0}));
}

// --- drill stand -----------------------------------------------------------------

const lettering::Font* font() {
  static const std::unique_ptr<lettering::Font> f = lettering::loadLetteringFont();
  return f.get();
}

TEST(DrillStand, DefaultRowsAndNotes) {
  const BuildResult result = buildWith(drillStandTemplate());
  const geo::Box box = result.parts[0].solid.boundingBox();
  EXPECT_NEAR(box.size().x, 110.75, kTol);
  EXPECT_NEAR(box.size().y, 16.35 + 20.85, kTol);
  EXPECT_NEAR(box.size().z, 33, kTol);
  EXPECT_EQ(result.notes, std::vector<std::string>{"Sehr kleine Löcher fallen beim Druck oft etwas enger aus. "
                                                   "Gegebenenfalls das Spiel erhöhen."});
  // Without the engraved sizes the rows are 5.5 shallower.
  const geo::Box plain = buildWith(drillStandTemplate(), {{"numbers", false}}).parts[0].solid.boundingBox();
  EXPECT_NEAR(plain.size().y, 37.2 - 11, kTol);
  EXPECT_TRUE(buildWith(drillStandTemplate(), {{"from", 3.0}}).notes.empty());
}

TEST(DrillStand, AtMostEightySizes) {
  const BuildResult result =
      buildWith(drillStandTemplate(), {{"from", 0.5}, {"to", 30.0}, {"inc", 0.1}, {"numbers", false}});
  EXPECT_EQ(result.notes, (std::vector<std::string>{"Höchstens 80 Bohrer – Schritt vergrößern.",
                                                    "Sehr kleine Löcher fallen beim Druck oft etwas enger aus. "
                                                    "Gegebenenfalls das Spiel erhöhen."}));
  // Rounding after each step: 0.1 added 79 times ends at 8.4, not 8.39999.
  const BuildResult last =
      buildWith(drillStandTemplate(), {{"from", 0.5}, {"to", 8.4}, {"inc", 0.1}, {"rows", 1.0}, {"numbers", false}});
  const BuildResult beyond =
      buildWith(drillStandTemplate(), {{"from", 0.5}, {"to", 8.5}, {"inc", 0.1}, {"rows", 1.0}, {"numbers", false}});
  EXPECT_EQ(last.notes.size(), 2u);  // exactly 80 sizes
  EXPECT_EQ(beyond.notes.size(), 2u);
  // 80 sizes in one row: 0.5 … 4.6 in cells of 5, then 4.7 … 8.4 at size + fit.
  double row = 79 * 3.2;
  for (int i = 0; i < 80; ++i) row += std::max(0.5 + 0.1 * i + 0.35, 5.0);
  EXPECT_NEAR(last.parts[0].solid.boundingBox().size().x, row + 10, 1e-3);
}

// The sizes are engraved 0.6 deep in front of each hole as formatShort
// writes them; each cell misses exactly the volume of its own text.
TEST(DrillStand, EngravesEachSizeInFrontOfItsHole) {
  ASSERT_NE(font(), nullptr) << "the lettering font did not load";
  const TemplateDef def = drillStandTemplate();
  const ParamValues values = defaultValues(def);
  const BuildResult engraved = def.build(BuildContext{font()}, values, ElementList{});
  const BuildResult blank = def.build(BuildContext{}, values, ElementList{});
  const geo::Solid& a = engraved.parts[0].solid;
  const geo::Solid& b = blank.parts[0].solid;

  const std::vector<std::vector<std::string>> rows{{"1", "1,5", "2", "2,5", "3", "3,5", "4", "4,5", "5", "5,5"},
                                                   {"6", "6,5", "7", "7,5", "8", "8,5", "9", "9,5", "10"}};
  const std::vector<std::vector<double>> sizes{{1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5, 5, 5.5},
                                               {6, 6.5, 7, 7.5, 8, 8.5, 9, 9.5, 10}};
  const double L = 110.75;
  const double y0[] = {0, 16.35};
  const double top[] = {23, 33};
  const double rowWidth[] = {80, 100.75};
  for (std::size_t k = 0; k < 2; ++k) {
    double start = 5 + (L - 10 - rowWidth[k]) / 2;
    for (std::size_t i = 0; i < rows[k].size(); ++i) {
      const double w = std::max(sizes[k][i] + 0.35, 5.0);
      const double x = start + w / 2;
      start += w + 3.2;
      // The number band of this cell in front of the hole's chamfer, down to
      // the engraving's floor.
      const geo::Solid cell = geo::Solid::cube({w + 3.2, 7.2, 0.6}).translate({x - (w + 3.2) / 2, y0[k], top[k] - 0.6});
      const double missing = (b ^ cell).volume() - (a ^ cell).volume();
      const auto text = lettering::textOutline(font(), rows[k][i], 3.4);
      ASSERT_TRUE(text.has_value());
      const double s = std::min(1.0, (w + 3.2 - 1.5) / text->width);
      EXPECT_NEAR(missing, text->shape.area() * s * s * 0.6, 0.02) << "size " << rows[k][i];
    }
  }
  EXPECT_EQ(engraved.notes, blank.notes);
}

// Sizes in steps of 0.1 ("1,1", "1,2", …) are wider than their 5 mm cells;
// they shrink so that neighbouring sizes keep a readable gap. Measured on the
// engraving's floor: the extent of each size's engraving about its hole.
TEST(DrillStand, FineStepsKeepAGapBetweenTheSizes) {
  ASSERT_NE(font(), nullptr) << "the lettering font did not load";
  const TemplateDef def = drillStandTemplate();
  ParamValues values = defaultValues(def);
  values.overlay({{"from", 1.0}, {"to", 2.0}, {"inc", 0.1}, {"rows", 1.0}});
  const geo::Solid stand = def.build(BuildContext{font()}, values, ElementList{}).parts[0].solid;
  // 11 cells of 5 in one row with 3.2 between them: block 97 long, centres
  // 7.5 + 8.2·i; the sizes stand in the band y = 0 … 7 in front of the holes.
  const double floor = stand.boundingBox().max.z - 0.6;
  std::vector<double> lo(11, 1e9), hi(11, -1e9);
  const geo::Solid::Mesh mesh = stand.getMesh();
  for (std::size_t i = 0; i < mesh.numVert(); ++i) {
    const double x = mesh.vertProperties[3 * i], y = mesh.vertProperties[3 * i + 1];
    if (std::abs(mesh.vertProperties[3 * i + 2] - floor) > 1e-6 || y < 0.3 || y > 7) continue;
    const int cell = static_cast<int>(std::lround((x - 7.5) / 8.2));
    ASSERT_GE(cell, 0);
    ASSERT_LT(cell, 11);
    lo[cell] = std::min(lo[cell], x);
    hi[cell] = std::max(hi[cell], x);
  }
  for (int i = 0; i + 1 < 11; ++i) {
    ASSERT_LT(hi[i], lo[i + 1]) << i;
    EXPECT_GE(lo[i + 1] - hi[i], 1.45) << "between size " << i << " and " << i + 1;
  }
}

// --- tool rack -------------------------------------------------------------------

TEST(ToolRack, DefaultShelfHolesScrewsAndLabelFace) {
  const BuildResult result = buildWith(toolRackTemplate());
  const geo::Solid& solid = result.parts[0].solid;
  const geo::Box box = solid.boundingBox();
  EXPECT_NEAR(box.size().x, 256, kTol);
  EXPECT_NEAR(box.size().y, 30, kTol);  // shelf 25 deep and the 5 mm back wall
  EXPECT_NEAR(box.size().z, 35, kTol);
  EXPECT_TRUE(result.notes.empty());

  // Ø 9 holes at y = 10.5, every 31 mm from x = 19.5.
  for (double x : {19.5, 19.5 + 7 * 31.0}) {
    EXPECT_FALSE(materialAt(solid, {x, 10.5, 3})) << x;
    EXPECT_FALSE(materialAt(solid, {x + 4.3, 10.5, 3})) << x;
    EXPECT_TRUE(materialAt(solid, {x + 4.7, 10.5, 3})) << x;
    EXPECT_FALSE(materialAt(solid, {x + 5.1, 10.5, 5.95})) << x;  // the top chamfer
  }
  EXPECT_TRUE(materialAt(solid, {35, 10.5, 3}));

  // Gussets at both ends, 20 high above the shelf reaching 20 forward.
  EXPECT_TRUE(materialAt(solid, {2, 23, 12}));
  EXPECT_TRUE(materialAt(solid, {254, 23, 12}));
  EXPECT_FALSE(materialAt(solid, {6, 23, 12}));

  // Two screws through the back wall at height 20.5, 12.1 from the ends.
  for (double x : {12.1, 243.9}) {
    EXPECT_FALSE(materialAt(solid, {x, 28, 20.5})) << x;
    EXPECT_FALSE(materialAt(solid, {x + 3.7, 25.2, 20.5})) << x;  // countersink on the front
  }
  EXPECT_TRUE(materialAt(solid, {128, 28, 20.5}));

  ASSERT_TRUE(result.labelFace.has_value());
  const LabelFace& face = *result.labelFace;
  EXPECT_NEAR(face.origin.x, 128, 1e-6);
  EXPECT_NEAR(face.origin.y, 25, 1e-6);
  EXPECT_NEAR(face.origin.z, 20.5, 1e-6);
  EXPECT_EQ(face.normal.y, -1);
  EXPECT_NEAR(face.w, 207.6, 1e-6);
  EXPECT_NEAR(face.h, 27, 1e-6);
  EXPECT_NEAR(face.maxDepth.value_or(0), 3.4, 1e-9);
}

TEST(ToolRack, ThreeScrewsNoScrewsAndALowWall) {
  const BuildResult three = buildWith(toolRackTemplate(), {{"holes", std::string("3")}});
  EXPECT_FALSE(materialAt(three.parts[0].solid, {128, 28, 20.5}));
  ASSERT_TRUE(three.labelFace.has_value());
  EXPECT_NEAR(three.labelFace->w, 128 - 24.2 - 10, 1e-6);  // the left half only
  EXPECT_NEAR(three.labelFace->origin.x, 24.2 + 93.8 / 2 + 2, 1e-6);

  const BuildResult glued = buildWith(toolRackTemplate(), {{"holes", std::string("0")}});
  EXPECT_TRUE(materialAt(glued.parts[0].solid, {12.1, 28, 20.5}));
  EXPECT_NEAR(glued.labelFace->w, 256 - 12, 1e-6);

  const std::string low = "Die Rückwand ist niedrig für diese Schraube. Rückwand höher machen.";
  EXPECT_EQ(buildWith(toolRackTemplate(), {{"backH", 15.0}}).notes, std::vector<std::string>{low});
  EXPECT_TRUE(buildWith(toolRackTemplate(), {{"backH", 15.0}, {"holes", std::string("0")}}).notes.empty());
}

TEST(ToolRack, SlotsOpenToTheFront) {
  const TemplateDef def = toolRackTemplate();
  const BuildResult pliers = buildWith(def, def.presets[1].values);  // "5 Zangen"
  const geo::Solid& solid = pliers.parts[0].solid;
  EXPECT_NEAR(solid.boundingBox().size().y, 45, kTol);
  // Slot 14 wide, 24 long, round at y = 24; a 3 mm lead-in at the front edge.
  const double x = 4 + 21;
  EXPECT_FALSE(materialAt(solid, {x, 1, 3}));
  EXPECT_FALSE(materialAt(solid, {x, 20, 3}));
  EXPECT_FALSE(materialAt(solid, {x + 6.8, 10, 3}));
  EXPECT_TRUE(materialAt(solid, {x + 7.2, 10, 3}));
  EXPECT_TRUE(materialAt(solid, {x, 24.3, 3}));
  EXPECT_FALSE(materialAt(solid, {x + 8.5, 0.5, 3}));  // lead-in
  EXPECT_TRUE(materialAt(solid, {x + 8.5, 3.5, 3}));
}

}  // namespace
}  // namespace kantholz
