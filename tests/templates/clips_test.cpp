// The clips and cable holders: every parameter case builds one printable
// solid, and the figures and notes their sizes are defined by.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "parts_checks.h"
#include "templates/templates.h"

namespace kantholz {
namespace {

using checks::buildWith;
using checks::materialAt;

// Builds the four clip templates under test-wide parameter cases and checks each result's single
// part, then probes individual builds at computed coordinates. clipCases gathers one list per
// template from checks::parameterCases, each given a named override set and a list of keys, and
// ClipBuild runs every entry through buildWith and expectPrintableParts. The definition test
// checks each template's own consistency, its label flag and that the screw parameters hide once
// mount is tape. The remaining tests compare size, surfaceZ, notes and labelFace within kTol and
// use materialAt to tell open cavities from material.
constexpr double kTol = 2e-3;

// Expected part name per template id; any id other than the first three, the spring clamp
// included, expects "Federklemme".
std::string partNameOf(const std::string& id) {
  if (id == "cable-clip") return "Kabelclip";
  if (id == "cable-comb") return "Kabelkamm";
  if (id == "bag-clip") return "Tütenclip";
  return "Federklemme";
}

std::vector<checks::BuildCase> clipCases() {
  std::vector<checks::BuildCase> all;
  // The tape mount override, shared by the cable clip and cable comb cases.
  const ParamValues tape{{"mount", std::string("tape")}};
  checks::append(all, checks::parameterCases(cableClipTemplate, {{"tape", tape, {"d", "count", "wall"}}}));
  checks::append(all, checks::parameterCases(cableCombTemplate, {{"tape", tape, {"count", "mountD"}}}));
  checks::append(all, checks::parameterCases(bagClipTemplate, {{"noGrip", {{"grip", false}}, {"thick"}}}));
  checks::append(all, checks::parameterCases(springClampTemplate, {{"rod", {{"target", std::string("rod")}}, {}}}));
  return all;
}

class ClipBuild : public ::testing::TestWithParam<checks::BuildCase> {};

TEST_P(ClipBuild, MakesOnePrintableSolid) {
  const TemplateDef def = GetParam().make();
  // The short-jaw note is looked for by its exact text, so rewording it in the template makes this
  // test treat the clamp as unwarned.
  const BuildResult result = buildWith(def, GetParam().values);
  // A rod much thicker than the jaws are long cuts the bow apart; the clamp
  // says so.
  const bool warned = std::find(result.notes.begin(), result.notes.end(),
                                "Für diese Stange sind die Backen zu kurz. Backenlänge "
                                "vergrößern.") != result.notes.end();
  // The printable-parts check gets false only for builds carrying that note.
  checks::expectPrintableParts(result, !warned);
  ASSERT_EQ(result.parts.size(), 1u);
  EXPECT_EQ(result.parts[0].name, partNameOf(def.id));
  // Every case in every template must give this one colour.
  EXPECT_EQ(result.parts[0].color, "#8D9096");
}

INSTANTIATE_TEST_SUITE_P(Clips, ClipBuild, ::testing::ValuesIn(clipCases()), checks::CaseName());

TEST(ClipDefinitions, AgreeWithThemselves) {
  for (const auto& make : {cableClipTemplate, cableCombTemplate, bagClipTemplate, springClampTemplate}) {
    checks::expectConsistentDefinition(make());
  }
  // Only the comb and the bag clip ask for a label, and only they are checked for a labelFace
  // below.
  EXPECT_FALSE(cableClipTemplate().label);
  EXPECT_TRUE(cableCombTemplate().label);
  EXPECT_TRUE(bagClipTemplate().label);
  EXPECT_FALSE(springClampTemplate().label);
  // The screw pair follows the mount select and is shown only for screws.
  const TemplateDef clip = cableClipTemplate();
  // The parameter indices are fixed here, so reordering the cable clip's parameters fails this
  // test even when the behaviour is unchanged.
  ASSERT_EQ(clip.params.size(), 9u);
  EXPECT_EQ(clip.params[5].key, "mount");
  EXPECT_EQ(clip.params[6].key, "screw");
  EXPECT_EQ(clip.params[7].key, "head");
  ParamValues values = defaultValues(clip);
  // With the default mount the screw select is shown.
  EXPECT_TRUE(clip.params[6].isVisible(values));
  values.set("mount", std::string("tape"));
  EXPECT_FALSE(clip.params[6].isVisible(values));
  EXPECT_FALSE(clip.params[7].isVisible(values));
}

// --- cable clip --------------------------------------------------------------

TEST(CableClip, DefaultWidthMakesRoomForTheScrewHead) {
  const BuildResult result = buildWith(cableClipTemplate());
  // The default width is raised to 11.2 to fit the screw head, and surfaceZ follows that width.
  EXPECT_EQ(result.notes, std::vector<std::string>{"Breite auf 11,2 mm erhöht, damit der Schraubenkopf Platz hat."});
  EXPECT_NEAR(result.surfaceZ, 11.2, kTol);
  // Ring o = 5 left of the seat, lug 13.2 beyond the ring on the right.
  EXPECT_NEAR(result.size.w, 5 + 5 + 13.2, kTol);
  // The screw through the lug at x = 5 + 5 + 6.6, in the middle of the width.
  const geo::Solid& solid = result.parts[0].solid;
  // Probed at z = 5.6, half of 11.2: the screw axis is open, and 3 mm to its right is material
  // again.
  EXPECT_FALSE(materialAt(solid, {16.6, 1, 5.6}));
  EXPECT_TRUE(materialAt(solid, {16.6 + 3, 1, 5.6}));
}

TEST(CableClip, ThreeCablesOnTape) {
  const BuildResult result = buildWith(cableClipTemplate(), {{"count", 3.0}, {"mount", std::string("tape")}});
  EXPECT_TRUE(result.notes.empty());
  // On tape nothing is widened, so there is no note and surfaceZ stays at 10.
  EXPECT_NEAR(result.surfaceZ, 10, kTol);
  // Seats 8.2 apart, rings o = 5, and the strip 4 beyond the rings on both sides.
  EXPECT_NEAR(result.size.w, 2 * 8.2 + 2 * 5 + 2 * 4, kTol);
  const geo::Solid& solid = result.parts[0].solid;
  // Seat centre height, used for all three seats.
  const double yc = 2.16 + 3.2;
  for (int k = 0; k < 3; ++k) {
    // Seat centres start at 9, the 4 mm strip plus the 5 mm ring, and step 8.2.
    const double x = 9 + 8.2 * k;
    EXPECT_FALSE(materialAt(solid, {x, yc, 5})) << "seat " << k;
    EXPECT_FALSE(materialAt(solid, {x, yc + 4.1, 5})) << "mouth " << k;
    EXPECT_TRUE(materialAt(solid, {x, yc - 4.1, 5})) << "ring below seat " << k;
  }
  // Neighbouring rings meet between the seats.
  EXPECT_TRUE(materialAt(solid, {9 + 4.1, yc, 5}));
  // The strip beyond the rings is solid at its far left.
  EXPECT_TRUE(materialAt(solid, {0.5, 1, 5}));
}

// --- cable comb --------------------------------------------------------------

TEST(CableComb, DefaultSizeSeatsScrewsAndLabel) {
  const BuildResult result = buildWith(cableCombTemplate());
  EXPECT_TRUE(result.notes.empty());
  EXPECT_NEAR(result.size.w, 73.8, kTol);
  EXPECT_NEAR(result.size.h, 27.3, kTol);
  EXPECT_NEAR(result.surfaceZ, 4, kTol);
  const geo::Solid& solid = result.parts[0].solid;
  for (int k = 0; k < 6; ++k) {
    // Seat centres: 4 + 4 + 3.15 = 11.15 for the first, then a 10.3 pitch; the web between seats
    // sits half a pitch (5.15) further on.
    const double x = 4 + 4 + 3.15 + 10.3 * k;
    EXPECT_FALSE(materialAt(solid, {x, 18 + 3.15, 2})) << "seat " << k;
    EXPECT_FALSE(materialAt(solid, {x, 26.5, 2})) << "neck " << k;
    EXPECT_TRUE(materialAt(solid, {x + 5.15, 18 + 3.15, 2})) << "web " << k;
  }
  // Screw holes at 8.1 and 73.8 − 8.1 = 65.7 at z = 0.5: open at the axis and 2.0 off it, material
  // by 2.6.
  for (double x : {8.1, 65.7}) {
    EXPECT_FALSE(materialAt(solid, {x, 9, 0.5})) << x;
    EXPECT_FALSE(materialAt(solid, {x + 2.0, 9, 0.5})) << x;
    EXPECT_TRUE(materialAt(solid, {x + 2.6, 9, 0.5})) << x;
  }
  // The centre, 73.8 / 2, stays solid because the default comb has only the two end screws.
  EXPECT_TRUE(materialAt(solid, {36.9, 9, 0.5}));
  ASSERT_TRUE(result.labelFace);
  // The label fills the strip between the screw areas, 16.2 to 57.6, and reaches 3 mm into the
  // part.
  EXPECT_NEAR(result.labelFace->origin.x, (16.2 + 57.6) / 2, kTol);
  EXPECT_NEAR(result.labelFace->origin.y, 9, kTol);
  EXPECT_NEAR(result.labelFace->origin.z, 4, kTol);
  EXPECT_NEAR(result.labelFace->w, 57.6 - 16.2, kTol);
  EXPECT_NEAR(result.labelFace->h, 16, kTol);
  EXPECT_NEAR(result.labelFace->maxDepth.value_or(0), 3, kTol);
}

TEST(CableComb, LongCombGetsAMiddleScrewAndAShorterLabel) {
  const BuildResult result = buildWith(cableCombTemplate(), {{"count", 30.0}});
  // L = 30 · 10.3 + 12 = 321.
  const double L = 30 * 10.3 + 12;
  EXPECT_NEAR(result.size.w, L, kTol);
  const geo::Solid& solid = result.parts[0].solid;
  for (double x : {8.1, L / 2, L - 8.1}) EXPECT_FALSE(materialAt(solid, {x, 9, 0.5})) << x;
  ASSERT_TRUE(result.labelFace);
  // The label now ends before the middle screw: x1 = 160.5 − 4.1 − 3 = 153.4, so its width is
  // 137.2.
  const double x1 = L / 2 - 4.1 - 3;
  EXPECT_NEAR(result.labelFace->w, x1 - 16.2, kTol);
  EXPECT_NEAR(result.labelFace->origin.x, (16.2 + x1) / 2, kTol);
}

TEST(CableComb, NarrowStripForAnM6) {
  const BuildResult result = buildWith(cableCombTemplate(), {{"mountD", 8.0}, {"screw", std::string("m6")}});
  EXPECT_EQ(result.notes, std::vector<std::string>{"Die Befestigungsfläche ist schmal für diese Schraube."});
  ASSERT_TRUE(result.labelFace);
  EXPECT_NEAR(result.labelFace->h, 6, kTol);
  // With mountD 8 and an M6 the label is 6 high and held further in, from 20.4 to 53.4.
  EXPECT_NEAR(result.labelFace->w, 53.4 - 20.4, kTol);
  EXPECT_NEAR(result.labelFace->origin.x, (20.4 + 53.4) / 2, kTol);
}

TEST(CableComb, TapeLeavesTheStripWholeAndLabelsItEndToEnd) {
  const BuildResult result = buildWith(cableCombTemplate(), {{"mount", std::string("tape")}});
  EXPECT_TRUE(materialAt(result.parts[0].solid, {8.1, 9, 0.5}));
  ASSERT_TRUE(result.labelFace);
  // Without screw holes the label runs to 4 mm from each end: 73.8 − 8 = 65.8.
  EXPECT_NEAR(result.labelFace->w, 73.8 - 8, kTol);
  // A single thin cable: no room for a label between the screws.
  EXPECT_FALSE(buildWith(cableCombTemplate(), {{"count", 1.0}, {"d", 2.0}}).labelFace);
}

// --- bag clip ----------------------------------------------------------------

TEST(BagClip, DefaultGapSpringAndNote) {
  const BuildResult result = buildWith(bagClipTemplate());
  EXPECT_EQ(result.notes, std::vector<std::string>{"Gedruckt wird der Clip offen. Zum Schließen die Arme "
                                                   "zusammendrücken, bis die Spitze unter der Nase einrastet."});
  // Spring radius 5.675 reaches left of the arms; the post ends at L + t.
  EXPECT_NEAR(result.size.w, 5.675 + 90 + 2.6, kTol);
  EXPECT_NEAR(result.size.h, 2 * 5.675, kTol);
  EXPECT_NEAR(result.surfaceZ, 12, kTol);
  // Open gap 6.15 between the arms, probed before the ridges start.
  const geo::Solid& solid = result.parts[0].solid;
  // Probed 15 into the arms, before the ridges begin.
  const double x = 5.675 + 15;
  // Material at y = 2.4 and a void at 2.8, then open up to 8.6 and material again at 8.95 across
  // the 6.15 gap.
  EXPECT_TRUE(materialAt(solid, {x, 2.4, 6}));
  EXPECT_FALSE(materialAt(solid, {x, 2.8, 6}));
  EXPECT_FALSE(materialAt(solid, {x, 2.6 + 6.0, 6}));
  EXPECT_TRUE(materialAt(solid, {x, 2.6 + 6.15 + 0.2, 6}));
  ASSERT_TRUE(result.labelFace);
  EXPECT_NEAR(result.labelFace->origin.x, 5.675 + 0.48 * 90, kTol);
  EXPECT_NEAR(result.labelFace->origin.y, 2 * 5.675, kTol);
  // Label centred at 0.48 of the 90 mm arm and 0.72 of it wide: 43.2 and 64.8.
  EXPECT_NEAR(result.labelFace->w, 0.72 * 90, kTol);
  EXPECT_NEAR(result.labelFace->maxDepth.value_or(0), 1.4, kTol);
}

TEST(BagClip, RidgesAddMaterial) {
  const double with = buildWith(bagClipTemplate()).parts[0].solid.volume();
  const double without = buildWith(bagClipTemplate(), {{"grip", false}}).parts[0].solid.volume();
  // With grip off the ridges are left out, so the solid must lose volume.
  EXPECT_GT(with, without);
}

// --- spring clamp ------------------------------------------------------------

TEST(SpringClamp, EdgeJawsCloseToSizeLessSqueeze) {
  const BuildResult result = buildWith(springClampTemplate());
  EXPECT_TRUE(result.notes.empty());
  // Bow outer radius D = 7.5 + 2 left of the origin; jaws with their lips to L + 2.5.
  EXPECT_NEAR(result.size.w, 9.5 + 25 + 2.5, kTol);
  const geo::Solid& solid = result.parts[0].solid;
  const double cy = result.size.h / 2;
  // Jaw tip gap 9 at x = L (the tips lose a few hundredths to the round-off).
  for (double sigma : {1.0, -1.0}) {
    // The tip gap of 9 puts the jaw faces at ±4.5 from the centre line: open at 4.4, material at
    // 4.7.
    EXPECT_FALSE(materialAt(solid, {9.5 + 25, cy + sigma * 4.4, 6})) << sigma;
    EXPECT_TRUE(materialAt(solid, {9.5 + 25, cy + sigma * 4.7, 6})) << sigma;
  }
}

TEST(SpringClamp, ShortJawsForAThickRod) {
  const BuildResult result = buildWith(springClampTemplate(), {{"target", std::string("rod")}, {"size", 30.0}});
  EXPECT_EQ(result.notes,
            std::vector<std::string>{"Für diese Stange sind die Backen zu kurz. Backenlänge vergrößern."});
  // The default rod size fits the jaws, so there is no note.
  EXPECT_TRUE(buildWith(springClampTemplate(), {{"target", std::string("rod")}}).notes.empty());
}

}  // namespace
}  // namespace kantholz
