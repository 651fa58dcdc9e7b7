// The hooks: every parameter case builds one printable solid, and the
// figures and notes that the sizes are defined by.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "holders_hooks_checks.h"
#include "templates/templates.h"

namespace kantholz {
namespace {

using checks::buildWith;
using checks::materialAt;

// Measured sizes: the result is simplified with 0.001 mm and round-offs move
// curved extremes by a fraction of that.
constexpr double kTol = 2e-3;

// Maps a template id to the part name the build must produce. Any id other than the first three
// falls through to the last name, including the peg hook's own id, so a new hook template added to
// hookCases needs its own branch here.
std::string partNameOf(const std::string& id) {
  if (id == "wall-hook") return "Wandhaken";
  if (id == "hook-rail") return "Hakenleiste";
  if (id == "adhesive-hook") return "Klebehaken";
  return "Lochwand-Haken";
}

// Collects the generated build cases of all four hook templates into one list. Each variant entry
// holds a name, the values it fixes and a list of parameter keys.
std::vector<checks::BuildCase> hookCases() {
  std::vector<checks::BuildCase> all;
  // The one "style" = "angular" value set is reused by the wall, adhesive and peg hook variants.
  const ParamValues angular{{"style", std::string("angular")}};
  checks::append(
      all, checks::parameterCases(wallHookTemplate, {{"angular", angular, {"reach", "tipH", "thick", "plateH"}}}));
  // "holes" = "0" builds the rail without screws, the same glued rail whose wider label face is
  // checked in LabelFaceDependsOnTheScrews.
  checks::append(all, checks::parameterCases(hookRailTemplate,
                                             {{"noScrews", {{"holes", std::string("0")}}, {"height", "tip", "pegT"}}}));
  checks::append(all, checks::parameterCases(adhesiveHookTemplate,
                                             {{"angular", angular, {"reach", "tipH", "thick", "padT", "padH"}}}));
  // The peg hook gets three variants: the angular style and the two non-default board systems,
  // each system paired with the board-related keys.
  checks::append(
      all, checks::parameterCases(pegHookTemplate,
                                  {{"angular", angular, {"reach", "tipH", "thick"}},
                                   {"pegboard", {{"system", std::string("pegboard")}}, {"board", "fit", "width"}},
                                   {"vierkant", {{"system", std::string("vierkant")}}, {"board", "fit", "width"}}}));
  return all;
}

// Empty fixture. Each parameter carries the definition's maker and the values to build with.
class HookBuild : public ::testing::TestWithParam<checks::BuildCase> {};

// Every generated case must give exactly one printable part, named as partNameOf expects, and
// every hook part carries the same colour string.
TEST_P(HookBuild, MakesOnePrintableSolid) {
  const TemplateDef def = GetParam().make();
  const BuildResult result = buildWith(def, GetParam().values);
  checks::expectPrintableSinglePart(result, partNameOf(def.id));
  EXPECT_EQ(result.parts[0].color, "#8D9096");
}

// CaseName turns each BuildCase into the test's name, so a failing variant shows up by name.
INSTANTIATE_TEST_SUITE_P(Hooks, HookBuild, ::testing::ValuesIn(hookCases()), checks::CaseName());

// All four definitions must pass the shared consistency check.
TEST(HookDefinitions, AgreeWithThemselves) {
  for (const auto& make : {wallHookTemplate, hookRailTemplate, adhesiveHookTemplate, pegHookTemplate}) {
    checks::expectConsistentDefinition(make());
  }
  // Of these two hooks, only the rail offers a label.
  EXPECT_TRUE(hookRailTemplate().label);
  EXPECT_FALSE(wallHookTemplate().label);
  // The shared hook parameters come first, the adhesive hook's width joins them.
  const TemplateDef adhesive = adhesiveHookTemplate();
  // The ASSERT ends the test before params[7] is read when there are fewer than eight parameters.
  ASSERT_GE(adhesive.params.size(), 8u);
  EXPECT_EQ(adhesive.params[0].key, "style");
  EXPECT_EQ(adhesive.params[3].key, "thick");
  EXPECT_EQ(adhesive.params[7].key, "hookW");
  EXPECT_EQ(adhesive.params[7].group, "Haken");
}

// --- wall hook -----------------------------------------------------------------

TEST(WallHook, DefaultScrewsAboveAndBelowAndAFlatBack) {
  // The default wall hook must build without any note.
  const BuildResult result = buildWith(wallHookTemplate());
  EXPECT_TRUE(result.notes.empty());
  const geo::Solid& solid = result.parts[0].solid;
  // Back plate 5 thick and 45 high; the J hook reaches 5 + 22 + 5.5 out. The
  // ring (5.5 thick) must not stand out behind the plate.
  const geo::Box box = solid.boundingBox();
  // The x extent is 5 (plate) + 22 + 5.5 (ring) = 32.5. If the ring reached behind the plate, x
  // would exceed this sum.
  EXPECT_NEAR(box.size().x, 32.5, kTol);
  EXPECT_NEAR(box.size().y, 45, kTol);
  EXPECT_NEAR(box.size().z, 14, kTol);
  // x = 0.1 lies just inside the wall face. y = 14 falls between the two screw holes, so it must
  // be solid.
  EXPECT_TRUE(materialAt(solid, {0.1, 14, 7}));
  // Screws at 37.9 and 24.6 (Ø 4.5), probed at the wall side of the plate.
  for (double y : {37.9, 24.6}) {
    EXPECT_FALSE(materialAt(solid, {0.1, y, 7})) << y;
    EXPECT_FALSE(materialAt(solid, {0.1, y + 2.0, 7})) << y;
    EXPECT_FALSE(materialAt(solid, {0.1, y - 2.0, 7})) << y;
    EXPECT_TRUE(materialAt(solid, {0.1, y + 2.6, 7})) << y;
    EXPECT_TRUE(materialAt(solid, {0.1, y - 2.6, 7})) << y;
  }
}

TEST(WallHook, AngularHookHasItsLowerScrewCloserToTheBottom) {
  // Hook top 5.5: screws at 37.9 and 5.5 + 4.1 + 4 = 13.6.
  const geo::Solid solid = buildWith(wallHookTemplate(), {{"style", std::string("angular")}}).parts[0].solid;
  EXPECT_NEAR(solid.boundingBox().size().x, 32.5, kTol);
  EXPECT_FALSE(materialAt(solid, {0.1, 13.6, 7}));
  EXPECT_FALSE(materialAt(solid, {0.1, 37.9, 7}));
  EXPECT_TRUE(materialAt(solid, {0.1, 24.6, 7}));
  // The tip 16 high at the outer end.
  EXPECT_TRUE(materialAt(solid, {31, 15.8, 7}));
  EXPECT_FALSE(materialAt(solid, {31, 16.2, 7}));
}

TEST(WallHook, LowBackPlateKeepsOnlyTheUpperScrew) {
  // plateH 20 must give the low-plate note and no other note. The remaining screw hole is probed
  // at y = 12.9.
  const BuildResult result = buildWith(wallHookTemplate(), {{"plateH", 20.0}});
  EXPECT_EQ(result.notes, std::vector<std::string>{"Die Rückwand ist zu niedrig für die Schraube "
                                                   "über dem Haken. Rückwand höher machen."});
  EXPECT_FALSE(materialAt(result.parts[0].solid, {0.1, 12.9, 7}));
}

TEST(WallHook, Notes) {
  // Expected note texts shared by several cases below.
  const std::string low = "Die Rückwand ist zu niedrig für die Schraube über dem Haken. Rückwand höher machen.";
  const std::string thin = "Für einen Senkkopf ist die Rückwand recht dünn. Materialstärke ab 4 mm empfohlen.";
  struct Case {
    ParamValues values;
    std::vector<std::string> notes;
  };
  // The cases are, in order: thickness 3 with the default head gives the thin-plate note, and a
  // "cyl" head suppresses it. An m6 screw gives the widening note. Width 6, plate 15 and thickness
  // 2 together give four notes. Notes are compared as whole vectors, so their order is part of the
  // contract.
  const std::vector<Case> cases{
      {{{"thick", 3.0}}, {thin}},
      {{{"thick", 3.0}, {"head", std::string("cyl")}}, {}},
      {{{"screw", std::string("m6")}}, {"Breite auf 15,4 mm erhöht, damit der Schraubenkopf Platz hat."}},
      {{{"width", 6.0}, {"plateH", 15.0}, {"thick", 2.0}},
       {"Breite auf 11,2 mm erhöht, damit der Schraubenkopf Platz hat.", low, thin,
        "Der Senkkopf (Holzschraube 4,0 mm) steht 1,0 mm über: Das Material ist hier 2,0 mm stark, bündig braucht "
        "es 2,1 mm. Material verstärken oder Zylinderkopf wählen."}},
  };
  // Streaming the index names the failing case, since all cases share one EXPECT.
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(buildWith(wallHookTemplate(), cases[i].values).notes, cases[i].notes) << "case " << i;
}

// --- hook rail -----------------------------------------------------------------

TEST(HookRail, DefaultPegsScrewsAndLabelBand) {
  const BuildResult result = buildWith(hookRailTemplate());
  EXPECT_TRUE(result.notes.empty());
  const geo::Solid& solid = result.parts[0].solid;
  // The rail's default depth and length: surfaceZ 30 and width 160.
  EXPECT_NEAR(result.surfaceZ, 30, kTol);
  EXPECT_NEAR(result.size.w, 160, kTol);

  // Pegs 8 wide centred at 10, 56.67, 103.33 and 150, in the band 9.8 … 15.8.
  for (double x : {10.0, 56.667, 103.333, 150.0}) {
    EXPECT_TRUE(materialAt(solid, {x, 12.8, 15})) << x;
    EXPECT_TRUE(materialAt(solid, {x + 3.8, 12.8, 15})) << x;
    EXPECT_FALSE(materialAt(solid, {x + 4.2, 12.8, 15})) << x;
  }
  // These probes bracket the band 9.8 … 15.8 in y: 10.0 and 15.6 lie inside it, 9.6 and 16.0
  // outside.
  EXPECT_TRUE(materialAt(solid, {10, 10.0, 10}));
  EXPECT_FALSE(materialAt(solid, {10, 9.6, 10}));
  EXPECT_TRUE(materialAt(solid, {10, 15.6, 10}));
  EXPECT_FALSE(materialAt(solid, {10, 16.0, 10}));
  // The last 6 mm widen upwards by the 5 mm tip.
  EXPECT_TRUE(materialAt(solid, {10, 20.5, 27}));
  EXPECT_FALSE(materialAt(solid, {10, 20.5, 17}));

  // Two screws at height 28.8, at x = 9.1 and 150.9.
  for (double x : {9.1, 150.9}) {
    EXPECT_FALSE(materialAt(solid, {x, 28.8, 0.1})) << x;
    EXPECT_TRUE(materialAt(solid, {x, 28.8 + 2.6, 0.1})) << x;
  }

  ASSERT_TRUE(result.labelFace.has_value());
  const LabelFace& face = *result.labelFace;
  // The label face is centred: x = 160 / 2 = 80 and y = (22.3 + 38.5) / 2 = 30.4. Its height is
  // 38.5 − 22.3 = 16.2. Its width is 160 − 2·18.2 − 4 = 119.6. It faces +z with +y up, and the
  // text depth is limited to 4.
  EXPECT_NEAR(face.origin.x, 80, 1e-4);
  EXPECT_NEAR(face.origin.y, (22.3 + 38.5) / 2, 1e-4);
  EXPECT_NEAR(face.origin.z, 5, 1e-4);
  EXPECT_NEAR(face.h, 16.2, 1e-4);
  EXPECT_NEAR(face.w, 160 - 2 * 18.2 - 4, 1e-4);
  EXPECT_EQ(face.normal.z, 1);
  EXPECT_EQ(face.up.y, 1);
  ASSERT_TRUE(face.maxDepth.has_value());
  EXPECT_NEAR(*face.maxDepth, 4, 1e-4);
}

TEST(HookRail, LabelFaceDependsOnTheScrews) {
  // Three or four screw holes leave no label face. Without screws the face widens to 160 − 2·4 − 4
  // = 148.
  EXPECT_FALSE(buildWith(hookRailTemplate(), {{"holes", std::string("3")}}).labelFace.has_value());
  EXPECT_FALSE(buildWith(hookRailTemplate(), {{"holes", std::string("4")}}).labelFace.has_value());
  const BuildResult glued = buildWith(hookRailTemplate(), {{"holes", std::string("0")}});
  ASSERT_TRUE(glued.labelFace.has_value());
  EXPECT_NEAR(glued.labelFace->w, 160 - 2 * 4 - 4, 1e-4);
  // A low rail leaves no band above the pegs.
  EXPECT_FALSE(buildWith(hookRailTemplate(), {{"height", 15.0}}).labelFace.has_value());
}

TEST(HookRail, Notes) {
  const std::string crowded = "Die Haken stehen sehr eng. Weniger Haken oder eine längere Leiste wählen.";
  const std::string close = "Die Schrauben liegen sehr nah an den Haken. Leiste höher machen.";
  struct Case {
    ParamValues values;
    std::vector<std::string> notes;
  };
  // Count 20 gives the crowding note. A single 40 wide peg gives none. Height 15 gives the
  // screw-closeness note unless there are no holes. Both notes together must come crowded first,
  // then close.
  const std::vector<Case> cases{
      {{{"count", 20.0}}, {crowded}},
      {{{"count", 1.0}, {"pegW", 40.0}}, {}},
      {{{"height", 15.0}}, {close}},
      {{{"height", 15.0}, {"holes", std::string("0")}}, {}},
      {{{"count", 20.0}, {"height", 15.0}}, {crowded, close}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(buildWith(hookRailTemplate(), cases[i].values).notes, cases[i].notes) << "case " << i;
}

TEST(HookRail, ShortWidePegsStayInFrontOfTheBoard) {
  // A peg shorter than its thickness plus tip widens from the board's face
  // on; nothing reaches behind the board.
  const BuildResult result = buildWith(hookRailTemplate(), {{"pegL", 8.0}, {"pegT", 30.0}, {"tip", 30.0}});
  EXPECT_NEAR(result.surfaceZ, 5 + 8, kTol);
  EXPECT_TRUE(materialAt(result.parts[0].solid, {10, 60, 9}));  // the widened peg
}

// --- adhesive hook ---------------------------------------------------------------

TEST(AdhesiveHook, FlatPadAndCentredHook) {
  const BuildResult result = buildWith(adhesiveHookTemplate());
  // The bonding-surface note appears even for the default build, so this note is always expected.
  EXPECT_EQ(result.notes, std::vector<std::string>{"Die Klebefläche ist die Rückseite, die beim Druck senkrecht steht. "
                                                   "Vor dem Kleben leicht anschleifen hilft."});
  const geo::Solid& solid = result.parts[0].solid;
  // The pad is 3 thick; the 5.5 mm hook ring must not stand out behind it.
  const geo::Box box = solid.boundingBox();
  // The x extent is 3 (pad) + 22 + 5.5 (ring) = 30.5. If the ring stood out behind the pad, this
  // sum would not hold. The pad is 50 high and 40 wide.
  EXPECT_NEAR(box.size().x, 3 + 22 + 5.5, kTol);
  EXPECT_NEAR(box.size().y, 50, kTol);
  EXPECT_NEAR(box.size().z, 40, kTol);
  // x = 0.05 must be solid at every probed height, which shows the back is flat.
  for (double y : {5.0, 14.0, 25.0, 45.0}) EXPECT_TRUE(materialAt(solid, {0.05, y, 20})) << y;
  // The hook is 14 wide in the middle of the 40 mm pad.
  EXPECT_TRUE(materialAt(solid, {10, 1, 13.2}));
  EXPECT_TRUE(materialAt(solid, {10, 1, 26.8}));
  EXPECT_FALSE(materialAt(solid, {10, 1, 12.8}));
  EXPECT_FALSE(materialAt(solid, {10, 1, 27.2}));
  // The gusset stands on the hook up to 23.5 at the pad.
  EXPECT_TRUE(materialAt(solid, {3.3, 22.5, 20}));
  EXPECT_FALSE(materialAt(solid, {3.3, 22.5, 10}));
}

TEST(AdhesiveHook, SmallPadNoteAndHookLimitedToThePad) {
  // A 20 wide pad adds the small-pad note ahead of the always-present bonding note.
  const BuildResult small = buildWith(adhesiveHookTemplate(), {{"padW", 20.0}});
  EXPECT_EQ(small.notes, (std::vector<std::string>{
                             "Kleine Klebefläche: Für schwere Dinge die Fläche vergrößern.",
                             "Die Klebefläche ist die Rückseite, die beim Druck senkrecht steht. Vor dem Kleben "
                             "leicht anschleifen hilft."}));
  // A hook width of 150 still gives a z extent of 40, the pad's width, so the hook is cut to the
  // pad.
  const BuildResult wide = buildWith(adhesiveHookTemplate(), {{"hookW", 150.0}});
  EXPECT_NEAR(wide.surfaceZ, 40, kTol);
}

// --- peg hook --------------------------------------------------------------------

TEST(PegHook, DefaultSkadisPegs) {
  const std::string always = "Der obere Stift greift hinter die Platte, der untere stützt eine Reihe tiefer ab.";
  // The default peg hook gives only the always-present note.
  const BuildResult result = buildWith(pegHookTemplate());
  EXPECT_EQ(result.notes, std::vector<std::string>{always});
  const geo::Solid& solid = result.parts[0].solid;
  // Pegs reach 5 + 0.3 + 3 behind the plate, so the plate spans x = 8.3 … 13.3.
  const geo::Box box = solid.boundingBox();
  // The extents are x = 8.3 + 32.5 = 40.8, y = 60.5 + 6 + 7.4 = 73.9 and z = 12.
  EXPECT_NEAR(box.size().x, 8.3 + 32.5, kTol);
  EXPECT_NEAR(box.size().y, 60.5 + 6 + 7.4, kTol);  // the lip's top
  EXPECT_NEAR(box.size().z, 12, kTol);
  // Back plate 70.5 high.
  EXPECT_TRUE(materialAt(solid, {10.8, 70.3, 6}));
  EXPECT_FALSE(materialAt(solid, {10.8, 70.7, 6}));
  // Upper peg 6 high from 60.5, 4.4 wide in the middle of the 12 mm hook.
  EXPECT_TRUE(materialAt(solid, {6.8, 60.7, 6}));
  EXPECT_FALSE(materialAt(solid, {6.8, 60.3, 6}));
  EXPECT_TRUE(materialAt(solid, {6.8, 66.3, 6}));
  EXPECT_FALSE(materialAt(solid, {6.8, 66.7, 6}));
  EXPECT_TRUE(materialAt(solid, {6.8, 63.5, 3.9}));
  EXPECT_FALSE(materialAt(solid, {6.8, 63.5, 3.6}));
  EXPECT_TRUE(materialAt(solid, {6.8, 63.5, 8.1}));
  EXPECT_FALSE(materialAt(solid, {6.8, 63.5, 8.4}));
  // The lip rises behind the board; the lower stub rests at 20.5.
  EXPECT_TRUE(materialAt(solid, {1.5, 73.6, 6}));
  EXPECT_TRUE(materialAt(solid, {6.8, 23.5, 6}));
  EXPECT_FALSE(materialAt(solid, {1.5, 23.5, 6}));
}

TEST(PegHook, SystemsBoardAndNotes) {
  const std::string tilt = "Zum Einhängen den Haken schräg ansetzen und nach unten kippen.";
  const std::string always = "Der obere Stift greift hinter die Platte, der untere stützt eine Reihe tiefer ab.";
  struct Case {
    ParamValues values;
    double depth;  // x extent: pegs behind the plate + 32.5
    std::vector<std::string> notes;
  };
  // Board 0 yields the default depth 8.3, and board 10 yields 13.3. "pegboard" uses 6.35 in place
  // of 5 and puts the tilt note before the always-present note. "vierkant" uses 1.5. An unknown
  // system gives the default depth and notes.
  const std::vector<Case> cases{
      {{{"board", 0.0}}, 8.3 + 32.5, {always}},
      {{{"board", 10.0}}, 13.3 + 32.5, {always}},
      {{{"system", std::string("pegboard")}}, 6.35 + 0.3 + 3 + 32.5, {tilt, always}},
      {{{"system", std::string("vierkant")}}, 1.5 + 0.3 + 3 + 32.5, {always}},
      {{{"system", std::string("unknown")}}, 8.3 + 32.5, {always}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const BuildResult result = buildWith(pegHookTemplate(), cases[i].values);
    EXPECT_EQ(result.notes, cases[i].notes) << "case " << i;
    // size.w is the part's x extent, so it carries the expected depth.
    EXPECT_NEAR(result.size.w, cases[i].depth, kTol) << "case " << i;
  }
}

}  // namespace
}  // namespace kantholz
