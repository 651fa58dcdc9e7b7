// The household things: every parameter case builds printable parts, the
// phone stand's profile and channel, the coaster's grooves and set, the
// cable winder's notches and slots, and the notes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "parts_checks.h"
#include "templates/templates.h"

namespace kantholz {
namespace {

using checks::buildWith;
using checks::materialAt;

// Tolerance for measured sizes, in mm.
constexpr double kTol = 2e-3;

// The phone stand gets a variant with cable = false. The coaster gets a hex and a square variant,
// each with its own pattern. The cable winder is generated with no variants.
std::vector<checks::BuildCase> householdCases() {
  std::vector<checks::BuildCase> all;
  checks::append(
      all, checks::parameterCases(phoneStandTemplate, {{"noCable", {{"cable", false}}, {"width", "lip", "thick"}}}));
  checks::append(
      all, checks::parameterCases(
               coasterTemplate,
               {{"hex", {{"shape", std::string("hex")}, {"pattern", std::string("hex")}}, {"size", "thick"}},
                {"square", {{"shape", std::string("square")}, {"pattern", std::string("lines")}}, {"size", "rim"}}}));
  checks::append(all, checks::parameterCases(cableWinderTemplate));
  return all;
}

class HouseholdBuild : public ::testing::TestWithParam<checks::BuildCase> {};

// Unlike the hooks, a household build may yield several parts. Each part must be printable and
// carry the same colour string.
TEST_P(HouseholdBuild, MakesPrintableParts) {
  const TemplateDef def = GetParam().make();
  const BuildResult result = buildWith(def, GetParam().values);
  checks::expectPrintableParts(result);
  for (const ModelPart& part : result.parts) EXPECT_EQ(part.color, "#8D9096");
}

INSTANTIATE_TEST_SUITE_P(Household, HouseholdBuild, ::testing::ValuesIn(householdCases()), checks::CaseName());

TEST(HouseholdDefinitions, AgreeWithThemselves) {
  // Each of the three definitions must be consistent and offer a label.
  for (const auto& make : {phoneStandTemplate, coasterTemplate, cableWinderTemplate}) {
    checks::expectConsistentDefinition(make());
    EXPECT_TRUE(make().label);
  }
}

// Over the real catalogue: "Haushalt" is in no name, description or keyword,
// so the search falls back to the category.
TEST(HouseholdSearch, CategoryFallbackFindsTheThree) {
  std::vector<std::string> ids;
  for (const TemplateDef* def : searchTemplates("Haushalt")) ids.push_back(def->id);
  // The expected order is phone stand, coaster, cable winder.
  EXPECT_EQ(ids, (std::vector<std::string>{"phone-stand", "coaster", "cable-winder"}));
  // A query of only whitespace returns the whole catalogue.
  EXPECT_EQ(searchTemplates(" \t ").size(), catalogue().size());
}

// --- phone stand -------------------------------------------------------------

TEST(PhoneStand, DefaultProfileChannelAndNoLabelFace) {
  const BuildResult result = buildWith(phoneStandTemplate());
  // The default stand has only the print-orientation note and no label face.
  EXPECT_EQ(result.notes,
            std::vector<std::string>{"Wird auf der Seite liegend gedruckt, dadurch ist die Lehne besonders "
                                     "stabil."});
  EXPECT_FALSE(result.labelFace);
  // Base about 57.12 long; the back rest's top at about (46.58, 68.44) less
  // the round-off; printed on its side, 70 wide in Z.
  EXPECT_NEAR(result.size.w, 57.12, 0.01);
  EXPECT_NEAR(result.size.h, 68.44, 1.5);
  EXPECT_LT(result.size.h, 68.44);
  EXPECT_NEAR(result.surfaceZ, 70, kTol);
  const geo::Solid& solid = result.parts[0].solid;
  // Slot 12 between lip (0 … 5) and the rest's foot at x = 17.
  EXPECT_FALSE(materialAt(solid, {11, 8, 10}));
  EXPECT_TRUE(materialAt(solid, {11, 2.5, 10}));
  EXPECT_TRUE(materialAt(solid, {2.5, 10, 10}));
  // Channel 14 wide across the middle, through base and lip, up to x = 23.
  EXPECT_FALSE(materialAt(solid, {2.5, 10, 35}));
  EXPECT_FALSE(materialAt(solid, {11, 2.5, 35 + 6.8}));
  EXPECT_TRUE(materialAt(solid, {11, 2.5, 35 + 7.2}));
  EXPECT_TRUE(materialAt(solid, {26, 2.5, 35}));
}

TEST(PhoneStand, LabelNeedsTheLipWithoutChannel) {
  // Builds through the catalogue lookup with its default values and an empty context. With label
  // text set, the last note must be the no-room note.
  const TemplateDef* stand = findTemplate("phone-stand");
  ASSERT_NE(stand, nullptr);
  ParamValues values = defaultValues(*stand);
  values.set("labelText", std::string("Büro"));
  EXPECT_EQ(stand->build(BuildContext{}, values, ElementList{}).notes.back(),
            "Für die Beschriftung ist bei diesen Einstellungen kein Platz.");

  const TemplateDef def = phoneStandTemplate();
  // Preset 2 leaves room for a label on the lip's outer face: x = 0 with normal −x, 84 × 8, and up
  // to 3.8 deep.
  const BuildResult reader = buildWith(def, def.presets[2].values);  // E-Reader zum Lesen
  ASSERT_TRUE(reader.labelFace);
  EXPECT_NEAR(reader.labelFace->origin.x, 0, kTol);
  EXPECT_NEAR(reader.labelFace->origin.y, 5, kTol);
  EXPECT_NEAR(reader.labelFace->origin.z, 45, kTol);
  EXPECT_NEAR(reader.labelFace->normal.x, -1, kTol);
  EXPECT_NEAR(reader.labelFace->w, 84, kTol);
  EXPECT_NEAR(reader.labelFace->h, 8, kTol);
  EXPECT_NEAR(reader.labelFace->maxDepth.value_or(0), 3.8, kTol);
}

TEST(PhoneStand, ShortBackRestNote) {
  // A thick device with a short back rest puts the short-rest note before the orientation note.
  EXPECT_EQ(buildWith(phoneStandTemplate(), {{"devT", 30.0}, {"back", 100.0}}).notes,
            (std::vector<std::string>{"Die Lehne ist recht kurz für ein großes Gerät.",
                                      "Wird auf der Seite liegend gedruckt, dadurch ist die Lehne besonders stabil."}));
}

// --- coaster -----------------------------------------------------------------

TEST(Coaster, DefaultRingGroovesRimAndField) {
  const BuildResult result = buildWith(coasterTemplate());
  EXPECT_TRUE(result.notes.empty());
  ASSERT_EQ(result.parts.size(), 1u);
  EXPECT_EQ(result.parts[0].name, "Untersetzer");
  EXPECT_EQ(result.parts[0].group, std::optional<std::string>("Untersetzer"));
  // surfaceZ 5.2 is the field at 4 plus the 1.2 rim.
  EXPECT_NEAR(result.surfaceZ, 5.2, kTol);
  const geo::Solid& solid = result.parts[0].solid;
  // Grooves 0.6 deep between radii n and n + 1, n = 8, 15, … 43; the last
  // one clipped to the pattern area of radius 44.
  for (double n : {8.0, 15.0, 22.0, 29.0, 36.0, 43.0}) {
    EXPECT_FALSE(materialAt(solid, {50 + n + 0.5, 50, 3.7}, 0.04)) << n;
    EXPECT_TRUE(materialAt(solid, {50 + n + 0.5, 50, 3.2}, 0.04)) << n;
    EXPECT_TRUE(materialAt(solid, {50 + n + 3, 50, 3.7}, 0.04)) << n;
  }
  // Field at 4, rim 1.2 high and 3 wide.
  EXPECT_FALSE(materialAt(solid, {50, 50, 4.2}));
  EXPECT_TRUE(materialAt(solid, {50 + 48.5, 50, 5.1}));
  EXPECT_FALSE(materialAt(solid, {50 + 46.5, 50, 4.5}));
  // The label face sits on the field at the centre, and no depth limit is set.
  ASSERT_TRUE(result.labelFace);
  EXPECT_NEAR(result.labelFace->origin.x, 50, kTol);
  EXPECT_NEAR(result.labelFace->origin.z, 4, kTol);
  EXPECT_NEAR(result.labelFace->w, 55, kTol);
  EXPECT_NEAR(result.labelFace->h, 30, kTol);
  EXPECT_FALSE(result.labelFace->maxDepth);
}

TEST(Coaster, SetOfFourOnlyTheFirstLabelled) {
  const BuildResult result = buildWith(coasterTemplate(), {{"count", 4.0}});
  ASSERT_EQ(result.parts.size(), 4u);
  // Parts are named with 1-based numbers and placed 106 apart in x.
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(result.parts[k].name, "Untersetzer " + std::to_string(k + 1));
    EXPECT_EQ(result.parts[k].group, std::optional<std::string>("Untersetzer"));
    EXPECT_NEAR(result.parts[k].solid.boundingBox().min.x, 106 * k, kTol);
  }
  // Only part 0 carries the label face, which is why its origin stays at the first coaster's
  // centre.
  ASSERT_TRUE(result.labelFace);
  EXPECT_EQ(result.labelFace->part, 0);
  EXPECT_NEAR(result.labelFace->origin.x, 50, kTol);
}

TEST(Coaster, ThinCoastersAndRimsAndTheLabelTip) {
  // At 1.6 thickness, the default pattern adds no volume difference compared with "none", so no
  // grooves are cut.
  const double flat =
      buildWith(coasterTemplate(), {{"thick", 1.6}, {"pattern", std::string("none")}}).parts[0].solid.volume();
  EXPECT_NEAR(buildWith(coasterTemplate(), {{"thick", 1.6}}).parts[0].solid.volume(), flat, 1e-6 * flat);

  // A rim of 0.4 gives the weak-rim note. Rim 0 gives no note and a surfaceZ equal to the field
  // height 4.
  EXPECT_EQ(buildWith(coasterTemplate(), {{"rim", 0.4}}).notes,
            std::vector<std::string>{"Ein Rand unter 0,8 mm ist kaum zu spüren."});
  const BuildResult noRim = buildWith(coasterTemplate(), {{"rim", 0.0}});
  EXPECT_TRUE(noRim.notes.empty());
  EXPECT_NEAR(noRim.surfaceZ, 4, kTol);

  const std::string tip = "Tipp: Mit Beschriftung wirkt das Muster „Glatt“ am ruhigsten.";
  // Text padded with spaces still counts as a label and gives the tip. Text of only spaces counts
  // as no label. Pattern "none" needs no tip.
  EXPECT_EQ(buildWith(coasterTemplate(), {{"labelText", std::string(" Tee ")}}).notes, std::vector<std::string>{tip});
  EXPECT_TRUE(buildWith(coasterTemplate(), {{"labelText", std::string("   ")}}).notes.empty());
  EXPECT_TRUE(buildWith(coasterTemplate(), {{"labelText", std::string("Tee")}, {"pattern", std::string("none")}})
                  .notes.empty());
}

// --- cable winder ------------------------------------------------------------

TEST(CableWinder, DefaultNotchesSlotsAndLabel) {
  const BuildResult result = buildWith(cableWinderTemplate());
  EXPECT_TRUE(result.notes.empty());
  // The ends meet the notches in sharp corners that the round-off blunts.
  EXPECT_NEAR(result.size.w, 70, 0.1);
  EXPECT_NEAR(result.size.h, 32, kTol);
  const geo::Solid& solid = result.parts[0].solid;
  // Notches 8 deep and 16 wide at both ends.
  for (double x : {4.0, 66.0}) {
    EXPECT_FALSE(materialAt(solid, {x, 16, 1.5})) << x;
    EXPECT_FALSE(materialAt(solid, {x, 10, 1.5})) << x;
    EXPECT_TRUE(materialAt(solid, {x, 7, 1.5})) << x;
  }
  EXPECT_TRUE(materialAt(solid, {8.5, 16, 1.5}));
  // Slots 2.4 wide, 10.24 long, ending in holes of radius 1.7.
  EXPECT_FALSE(materialAt(solid, {18.34, 1, 1.5}));
  EXPECT_FALSE(materialAt(solid, {18.34 + 1.1, 5, 1.5}));
  EXPECT_TRUE(materialAt(solid, {18.34 + 1.35, 5, 1.5}));
  EXPECT_FALSE(materialAt(solid, {18.34, 10.23 + 1.6, 1.5}));
  EXPECT_TRUE(materialAt(solid, {18.34, 10.23 + 1.8, 1.5}));
  EXPECT_TRUE(materialAt(solid, {18.34, 31, 1.5}));
  EXPECT_FALSE(materialAt(solid, {51.66, 31, 1.5}));
  EXPECT_FALSE(materialAt(solid, {51.66, 32 - 10.23 - 1.6, 1.5}));
  EXPECT_TRUE(materialAt(solid, {51.66, 1, 1.5}));
  // The label face is 48 × 9.6, with depth limited to 2.
  ASSERT_TRUE(result.labelFace);
  EXPECT_NEAR(result.labelFace->w, 48, kTol);
  EXPECT_NEAR(result.labelFace->h, 9.6, kTol);
  EXPECT_NEAR(result.labelFace->maxDepth.value_or(0), 2, kTol);
}

TEST(CableWinder, ShortAndNarrowNotes) {
  // Notch 50 on a 60 length cuts 18 deep, and the too-short note must come before the too-narrow
  // note.
  const BuildResult result =
      buildWith(cableWinderTemplate(), {{"length", 60.0}, {"width", 32.0}, {"notch", 50.0}, {"cableD", 15.0}});
  EXPECT_EQ(result.notes, (std::vector<std::string>{
                              "Für die Klemmschlitze ist der Wickler zu kurz. Länge vergrößern oder Wickeltiefe "
                              "verringern.",
                              "Für dieses Kabel ist der Wickler schmal. Breite vergrößern."}));
  // Notch depth 18 of 60: the ends are cut 18 deep.
  EXPECT_FALSE(materialAt(result.parts[0].solid, {17.5, 16, 1.5}));
  EXPECT_TRUE(materialAt(result.parts[0].solid, {18.5, 16, 1.5}));
}

}  // namespace
}  // namespace kantholz
