// The holders: every parameter case builds one printable solid, and the
// figures and notes that the sizes are defined by.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "holders_hooks_checks.h"
#include "templates/templates.h"

namespace kantholz {
namespace {

using checks::buildWith;
using checks::materialAt;
using geo::Vec3;

// Measured sizes: the result is simplified with 0.001 mm and round-offs move
// curved extremes by a fraction of that.
constexpr double kTol = 2e-3;

std::string partNameOf(const std::string& id) {
  if (id == "device-holder") return "Wandhalter";
  if (id == "pipe-clamp") return "Rohrschelle";
  if (id == "angle-bracket") return "Winkel";
  return "Steckhalter";
}

std::vector<checks::BuildCase> holderCases() {
  std::vector<checks::BuildCase> all;
  checks::append(all,
                 checks::parameterCases(deviceHolderTemplate, {{"cable", {{"cable", true}}, {"cableD"}},
                                                               {"noWindow", {{"window", false}}, {"front", "objH"}}}));
  checks::append(all, checks::parameterCases(pipeClampTemplate, {{"clip", {{"kind", std::string("clip")}}, {}}}));
  checks::append(all, checks::parameterCases(
                          angleBracketTemplate,
                          {{"center", {{"gusset", std::string("center")}}, {"a", "b", "width", "thick"}},
                           {"cyl", {{"head", std::string("cyl")}, {"screw", std::string("m6")}}, {"thick", "a"}}}));
  checks::append(all, checks::parameterCases(edgeClipTemplate,
                                             {{"shelf", {{"extra", std::string("shelf")}}, {"len", "board"}},
                                              {"cable", {{"extra", std::string("cable")}}, {"cableD", "board", "wall"}},
                                              {"none", {{"extra", std::string("none")}}, {"depth", "squeeze"}}}));
  return all;
}

class HolderBuild : public ::testing::TestWithParam<checks::BuildCase> {};

TEST_P(HolderBuild, MakesOnePrintableSolid) {
  const TemplateDef def = GetParam().make();
  const BuildResult result = buildWith(def, GetParam().values);
  checks::expectPrintableSinglePart(result, partNameOf(def.id));
  EXPECT_EQ(result.parts[0].color, "#8D9096");
}

INSTANTIATE_TEST_SUITE_P(Holders, HolderBuild, ::testing::ValuesIn(holderCases()), checks::CaseName());

TEST(HolderDefinitions, AgreeWithThemselves) {
  for (const auto& make : {deviceHolderTemplate, pipeClampTemplate, angleBracketTemplate, edgeClipTemplate}) {
    checks::expectConsistentDefinition(make());
  }
  EXPECT_TRUE(deviceHolderTemplate().label);
  EXPECT_FALSE(pipeClampTemplate().label);
}

TEST(HolderColor, EveryPartTakesTheChosenColour) {
  const BuildResult result = buildWith(edgeClipTemplate(), {{"color", std::string("#2E9E4F")}});
  EXPECT_EQ(result.parts[0].color, "#2E9E4F");
  EXPECT_EQ(result.display[0].color, "#2E9E4F");
}

// --- device holder -----------------------------------------------------------

// In the result the open front faces −Y at y = 0; the back wall spans
// y = 25.6 … 28 at the defaults, probed near its outer face.
constexpr double kBackWallY = 27.8;

TEST(DeviceHolder, DefaultSizesScrewsAndLabelFace) {
  const BuildResult result = buildWith(deviceHolderTemplate());
  const geo::Solid& solid = result.parts[0].solid;
  const geo::Box box = solid.boundingBox();
  EXPECT_NEAR(box.size().x, 66, kTol);
  EXPECT_NEAR(box.size().y, 28, kTol);
  EXPECT_NEAR(box.size().z, 63.4, kTol);
  EXPECT_TRUE(result.notes.empty());

  // Two Ø 4.5 holes above the pocket at height 55.4.
  for (double x : {15.375, 50.625}) {
    EXPECT_FALSE(materialAt(solid, {x - 2.0, kBackWallY, 55.4})) << x;
    EXPECT_FALSE(materialAt(solid, {x + 2.0, kBackWallY, 55.4})) << x;
    EXPECT_FALSE(materialAt(solid, {x, kBackWallY, 55.4 + 2.0})) << x;
    EXPECT_TRUE(materialAt(solid, {x - 2.6, kBackWallY, 55.4})) << x;
    EXPECT_TRUE(materialAt(solid, {x + 2.6, kBackWallY, 55.4})) << x;
  }
  EXPECT_TRUE(materialAt(solid, {33, kBackWallY, 55.4}));

  // The right-hand side wall, front height 22.4.
  ASSERT_TRUE(result.labelFace.has_value());
  const LabelFace& face = *result.labelFace;
  EXPECT_NEAR(face.origin.x, 66, 1e-4);
  EXPECT_NEAR(face.origin.y, 14, 1e-4);
  EXPECT_NEAR(face.origin.z, 11.2, 1e-4);
  EXPECT_EQ(face.normal.x, 1);
  EXPECT_EQ(face.normal.y, 0);
  EXPECT_EQ(face.up.z, 1);
  EXPECT_NEAR(face.w, 24, 1e-4);
  EXPECT_NEAR(face.h, 20.4, 1e-4);
  ASSERT_TRUE(face.maxDepth.has_value());
  EXPECT_NEAR(*face.maxDepth, 1.6, 1e-4);
  EXPECT_EQ(face.part, 0);
  EXPECT_TRUE(materialAt(solid, {65.9, 14, 11.2}));  // the face carries material
}

TEST(DeviceHolder, SideWallsSlopeFromTheBackWallToTheFrontHeight) {
  const geo::Solid solid = buildWith(deviceHolderTemplate()).parts[0].solid;
  // The left side wall (x = 0 … 2.4): at the back it stands to the pocket top
  // (47.4), near the front only to about the front height (22.4).
  EXPECT_TRUE(materialAt(solid, {1.2, 25, 46.5}));
  EXPECT_FALSE(materialAt(solid, {1.2, 25, 47.2}));
  EXPECT_TRUE(materialAt(solid, {1.2, 1.0, 23.0}));
  EXPECT_FALSE(materialAt(solid, {1.2, 1.0, 24.5}));
}

TEST(DeviceHolder, WindowAndCableHole) {
  const geo::Solid plain = buildWith(deviceHolderTemplate()).parts[0].solid;
  // Window: 36.72 wide from height 8.4 in the front wall (y = 0 … 2.4).
  EXPECT_FALSE(materialAt(plain, {33, 1.2, 10}));
  EXPECT_FALSE(materialAt(plain, {33 + 18.0, 1.2, 16}));
  EXPECT_TRUE(materialAt(plain, {33 + 18.7, 1.2, 16}));
  EXPECT_TRUE(materialAt(plain, {33, 1.2, 7.5}));
  const geo::Solid closed = buildWith(deviceHolderTemplate(), {{"window", false}}).parts[0].solid;
  EXPECT_TRUE(materialAt(closed, {33, 1.2, 10}));

  // The floor is whole without the cable hole.
  EXPECT_TRUE(materialAt(plain, {33, 14, 1.2}));
  // A 40 mm cable hole is limited to the pocket depth less 2 (21.2), so the walls stay.
  const geo::Solid wide = buildWith(deviceHolderTemplate(), {{"cable", true}, {"cableD", 40.0}}).parts[0].solid;
  EXPECT_FALSE(materialAt(wide, {33, 14, 1.2}));
  EXPECT_FALSE(materialAt(wide, {33, 14 + 10.3, 1.2}));
  EXPECT_TRUE(materialAt(wide, {33, 14 + 10.9, 1.2}));
  EXPECT_TRUE(materialAt(wide, {33, 27, 1.2}));
}

TEST(DeviceHolder, ScrewsMoveIntoThePocketWhenTheBackWallIsLow) {
  const char* inPocket = "Die Schrauben sitzen im Fach: erst festschrauben, dann den Gegenstand einsetzen.";
  // backExtra 10 < head 8.2 + 6: the screws sit at 2.4 + 0.6·45 = 29.4.
  const BuildResult low = buildWith(deviceHolderTemplate(), {{"backExtra", 10.0}});
  EXPECT_EQ(low.notes, std::vector<std::string>{inPocket});
  EXPECT_NEAR(low.surfaceZ, 57.4, kTol);
  const geo::Solid& solid = low.parts[0].solid;
  for (double x : {15.375, 50.625}) EXPECT_FALSE(materialAt(solid, {x, kBackWallY, 29.4})) << x;
  EXPECT_TRUE(materialAt(solid, {33, kBackWallY, 29.4}));

  // Without extra height the back wall ends at the pocket top.
  const BuildResult flush = buildWith(deviceHolderTemplate(), {{"backExtra", 0.0}});
  EXPECT_NEAR(flush.surfaceZ, 47.4, kTol);
  EXPECT_TRUE(materialAt(flush.parts[0].solid, {33, kBackWallY, 47.2}));
  EXPECT_EQ(flush.notes, std::vector<std::string>{inPocket});
}

TEST(DeviceHolder, NotesForNoScrewsAndForANarrowHolder) {
  const BuildResult glued = buildWith(deviceHolderTemplate(), {{"holes", std::string("0")}});
  EXPECT_EQ(glued.notes, std::vector<std::string>{"Ohne Schrauben: Rückseite mit doppelseitigem Klebeband oder "
                                                  "Klebepads befestigen."});
  EXPECT_TRUE(materialAt(glued.parts[0].solid, {15.375, kBackWallY, 55.4}));

  // 10 mm object, M6: outer width 16, one hole (Ø 6.6) in the middle at 29.4.
  const BuildResult narrow = buildWith(deviceHolderTemplate(), {{"objW", 10.0}, {"screw", std::string("m6")}});
  EXPECT_EQ(narrow.notes,
            (std::vector<std::string>{
                "Für den Schraubenkopf ist es sehr eng. Eine kleinere Schraube wählen.",
                "Die Schrauben sitzen im Fach: erst festschrauben, dann den Gegenstand einsetzen.",
                "Der Senkkopf (M6) steht 1,7 mm über: Das Material ist hier 2,4 mm stark, bündig braucht es 3,1 mm. "
                "Material verstärken oder Zylinderkopf wählen."}));
  const geo::Solid& solid = narrow.parts[0].solid;
  EXPECT_NEAR(solid.boundingBox().size().x, 16, kTol);
  EXPECT_FALSE(materialAt(solid, {8 - 3.0, kBackWallY, 29.4}));
  EXPECT_FALSE(materialAt(solid, {8 + 3.0, kBackWallY, 29.4}));
  EXPECT_TRUE(materialAt(solid, {8, kBackWallY, 29.4 + 3.7}));
}

// A countersunk head that the back wall (2.4 mm) cannot take flush is
// named in a note: w45 (a 2.3 mm countersink) fits, w50, M5 and M6 do not.
TEST(DeviceHolder, CountersunkHeadsThatCannotSitFlushAreNamed) {
  struct Case {
    const char* screw;
    bool named;
    const char* note;  // the whole note, where checked
  };
  const Case cases[] = {
      {"w45", false, nullptr},
      {"w50", true, nullptr},
      {"m6", true,
       "Der Senkkopf (M6) steht 1,7 mm über: Das Material ist hier 2,4 mm stark, bündig braucht es 3,1 mm. "
       "Material verstärken oder Zylinderkopf wählen."},
  };
  const auto countersinkNotes = [](const BuildResult& result) {
    return std::count_if(result.notes.begin(), result.notes.end(),
                         [](const std::string& n) { return n.rfind("Der Senkkopf", 0) == 0; });
  };
  for (const Case& c : cases) {
    const BuildResult csk = buildWith(deviceHolderTemplate(), {{"screw", std::string(c.screw)}});
    EXPECT_EQ(countersinkNotes(csk), c.named ? 1 : 0) << c.screw;
    if (c.note) {
      EXPECT_NE(std::find(csk.notes.begin(), csk.notes.end(), c.note), csk.notes.end()) << c.screw;
    }
    // A cylinder head has its own counterbore and no such note.
    const BuildResult cyl =
        buildWith(deviceHolderTemplate(), {{"screw", std::string(c.screw)}, {"head", std::string("cyl")}});
    EXPECT_EQ(countersinkNotes(cyl), 0) << c.screw;
  }
}

// --- pipe clamp --------------------------------------------------------------

TEST(PipeClamp, WidthRaisedForTheScrewHead) {
  const BuildResult raised = buildWith(pipeClampTemplate(), {{"screw", std::string("m6")}});
  const std::string wider = "Breite auf 15,4 mm erhöht, damit der Schraubenkopf Platz hat.";
  // The strap's lugs are 3 thick; the M6 head needs 3.1. The clip's base
  // (4) takes it.
  EXPECT_EQ(raised.notes, (std::vector<std::string>{wider,
                                                    "Der Senkkopf (M6) steht 1,1 mm über: Das Material ist hier 3,0 "
                                                    "mm stark, bündig braucht es 3,1 mm. Material verstärken oder "
                                                    "Zylinderkopf wählen."}));
  EXPECT_NEAR(raised.surfaceZ, 15.4, kTol);
  const BuildResult clip =
      buildWith(pipeClampTemplate(), {{"kind", std::string("clip")}, {"screw", std::string("m6")}});
  EXPECT_EQ(clip.notes, std::vector<std::string>{wider});
  EXPECT_TRUE(buildWith(pipeClampTemplate()).notes.empty());
}

TEST(PipeClamp, StrapSizesAndLugHoles) {
  // r = 10.2, a = 13.2, lugs 14.2 long, screws at ±20.3 from the pipe axis.
  const BuildResult result = buildWith(pipeClampTemplate());
  const geo::Solid& solid = result.parts[0].solid;
  const geo::Box box = solid.boundingBox();
  EXPECT_NEAR(box.size().x, 54.8, kTol);
  EXPECT_NEAR(box.size().y, 23.4, kTol);
  EXPECT_NEAR(box.size().z, 14, kTol);
  for (double x : {27.4 - 20.3, 27.4 + 20.3}) {
    EXPECT_FALSE(materialAt(solid, {x, 0.1, 7})) << x;
    EXPECT_FALSE(materialAt(solid, {x + 2.0, 0.1, 7})) << x;
    EXPECT_TRUE(materialAt(solid, {x + 2.6, 0.1, 7})) << x;
  }
  // Without standoff the pipe lies against the wall.
  EXPECT_FALSE(materialAt(solid, {27.4, 2, 7}));
}

TEST(PipeClamp, StandoffClosesTheRingBelowThePipe) {
  const geo::Solid solid = buildWith(pipeClampTemplate(), {{"standoff", 10.0}}).parts[0].solid;
  EXPECT_TRUE(materialAt(solid, {27.4, 2, 7}));
  EXPECT_FALSE(materialAt(solid, {27.4, 12, 7}));  // inside the pipe
  EXPECT_NEAR(solid.boundingBox().size().y, 10 + 10.2 + 13.2, kTol);
}

TEST(PipeClamp, ClipMouthFollowsTheOpening) {
  // d 20, r 10.2, a 13.2, base 4: axis at x = 13.2, y = 14.2. At 7 mm above the
  // axis the ring spans |x| = 7.42 … 11.19; a 95 % mouth (19 mm) leaves
  // only |x| ≥ 9.5 there, an 80 % mouth (16 mm) leaves |x| ≥ 8.
  struct Case {
    double opening;
    double dx;
    bool material;
  };
  for (const Case& c : {Case{95, 9.2, false}, Case{95, 10.3, true}, Case{95, -10.3, true}, Case{80, 9.2, true},
                        Case{80, -9.2, true}, Case{80, 7.7, false}}) {
    const geo::Solid solid =
        buildWith(pipeClampTemplate(), {{"kind", std::string("clip")}, {"opening", c.opening}}).parts[0].solid;
    EXPECT_EQ(materialAt(solid, {13.2 + c.dx, 14.2 + 7, 7}), c.material) << c.opening << "% at " << c.dx;
  }
}

TEST(PipeClamp, ClipSitsFlatWhenTheWallIsThickerThanTheBase) {
  // wall 10 > base 2: the ring must not reach behind the base. Ring axis at
  // x = a = 20.2; the base is 32.3 wide.
  const geo::Solid solid =
      buildWith(pipeClampTemplate(), {{"kind", std::string("clip")}, {"wall", 10.0}, {"base", 2.0}}).parts[0].solid;
  EXPECT_TRUE(materialAt(solid, {20.2 - 15.1, 0.2, 7}));
  EXPECT_TRUE(materialAt(solid, {20.2 + 15.1, 0.2, 7}));
  EXPECT_FALSE(materialAt(solid, {20.2, 0.2, 7}));  // the screw hole
}

// --- angle bracket -----------------------------------------------------------

TEST(AngleBracket, SmallFurnitureBracketGussetAndHoles) {
  const TemplateDef def = angleBracketTemplate();
  const BuildResult result = buildWith(def, def.presets.at(0).values);
  ASSERT_EQ(def.presets.at(0).label, "Kleiner Möbelwinkel");
  EXPECT_TRUE(result.notes.empty());
  const geo::Solid& solid = result.parts[0].solid;
  EXPECT_NEAR(solid.boundingBox().size().z, 15, kTol);

  // One gusset in the middle, 2.4 thick (z 6.3 … 8.7), reaching 10.75 past the 3 mm leg.
  EXPECT_TRUE(materialAt(solid, {8, 4, 7.5}));
  EXPECT_TRUE(materialAt(solid, {8, 4, 6.5}));
  EXPECT_FALSE(materialAt(solid, {8, 4, 6.1}));
  EXPECT_FALSE(materialAt(solid, {8, 4, 8.9}));
  EXPECT_TRUE(materialAt(solid, {13.3, 3.15, 7.5}));
  EXPECT_FALSE(materialAt(solid, {14.1, 3.15, 7.5}));

  // One Ø 3.9 hole in each leg, 19.375 from the corner.
  for (double d : {-1.6, 1.6}) {
    EXPECT_FALSE(materialAt(solid, {19.375 + d, 0.1, 7.5})) << d;
    EXPECT_FALSE(materialAt(solid, {0.1, 19.375 + d, 7.5})) << d;
  }
  for (double d : {-2.3, 2.3}) {
    EXPECT_TRUE(materialAt(solid, {19.375 + d, 0.1, 7.5})) << d;
    EXPECT_TRUE(materialAt(solid, {0.1, 19.375 + d, 7.5})) << d;
  }
}

TEST(AngleBracket, EdgeGussetsAtBothSides) {
  // Defaults: t 4, gusset 18 wide, 3 thick at z 0 … 3 and 17 … 20.
  const geo::Solid solid = buildWith(angleBracketTemplate()).parts[0].solid;
  EXPECT_TRUE(materialAt(solid, {10, 8, 1.5}));
  EXPECT_TRUE(materialAt(solid, {10, 8, 18.5}));
  EXPECT_FALSE(materialAt(solid, {10, 8, 10}));
}

TEST(AngleBracket, Notes) {
  const std::string gussetNote =
      "Die Versteifungen sind dem Schraubenkopf im Weg. Winkel breiter machen oder „Eine in der "
      "Mitte“ wählen.";
  const std::string shortA = "Der waagerechte Schenkel ist zu kurz für Schraublöcher.";
  const std::string shortB = "Der senkrechte Schenkel ist zu kurz für Schraublöcher.";
  const std::string thin =
      "Unter 3 mm Materialstärke ist kaum Platz für eine Senkung. Zylinderkopf oder dickeres "
      "Material wählen.";
  // The w40 head needs a countersink 2.05 deep.
  const std::string proud =
      "Der Senkkopf (Holzschraube 4,0 mm) steht 1,0 mm über: Das Material ist hier 2,0 mm stark, bündig braucht "
      "es 2,1 mm. Material verstärken oder Zylinderkopf wählen.";
  struct Case {
    ParamValues values;
    std::vector<std::string> notes;
  };
  const std::vector<Case> cases{
      {{}, {}},
      {{{"holesA", std::string("0")}}, {}},
      {{{"a", 10.0}, {"b", 10.0}}, {shortA, shortB}},
      {{{"a", 10.0}, {"b", 10.0}, {"holesB", std::string("0")}}, {shortA}},
      {{{"thick", 2.0}, {"width", 6.0}}, {gussetNote, thin, proud}},
      {{{"thick", 2.0}, {"width", 6.0}, {"gusset", std::string("center")}}, {thin, proud}},
      {{{"thick", 2.0}, {"a", 10.0}}, {shortA, thin, proud}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(buildWith(angleBracketTemplate(), cases[i].values).notes, cases[i].notes) << "case " << i;
}

TEST(AngleBracket, NoHolesLeaveTheLegWhole) {
  const geo::Solid solid = buildWith(angleBracketTemplate(), {{"holesA", std::string("0")}}).parts[0].solid;
  // Defaults with holes: p = 3 + 4 + 4.1 + 2 = 13.1 … 40 − 6.1 = 33.9 on each leg.
  EXPECT_TRUE(materialAt(solid, {13.1, 0.1, 10}));
  EXPECT_TRUE(materialAt(solid, {33.9, 0.1, 10}));
  EXPECT_FALSE(materialAt(solid, {0.1, 13.1, 10}));
  EXPECT_FALSE(materialAt(solid, {0.1, 33.9, 10}));
}

// --- edge clip -----------------------------------------------------------------

TEST(EdgeClip, SqueezeIsLimitedByTheBoard) {
  // Board 8, squeeze 4 -> 2.4. Without an accessory the clip starts at
  // (−3.2, −3.2); at x = 22 the lower jaw face lies at y = 1.2·22/25 = 1.056.
  const BuildResult result =
      buildWith(edgeClipTemplate(), {{"board", 8.0}, {"squeeze", 4.0}, {"extra", std::string("none")}});
  const geo::Solid& solid = result.parts[0].solid;
  EXPECT_NEAR(solid.boundingBox().size().x, 28.2, kTol);
  EXPECT_NEAR(solid.boundingBox().size().y, 14.4, kTol);
  EXPECT_TRUE(materialAt(solid, {3.2 + 22, 3.2 + 0.95, 10}, 0.02));
  EXPECT_FALSE(materialAt(solid, {3.2 + 22, 3.2 + 1.25, 10}, 0.02));
  EXPECT_TRUE(materialAt(solid, {3.2 + 22, 3.2 + 8 - 0.95, 10}, 0.02));
  EXPECT_FALSE(materialAt(solid, {3.2 + 22, 3.2 + 8 - 1.25, 10}, 0.02));
  EXPECT_TRUE(result.notes.empty());
}

TEST(EdgeClip, HookHangsBehindTheClamp) {
  // Hook 25 long and 14 high behind the 3.2 mm back.
  const geo::Solid solid = buildWith(edgeClipTemplate()).parts[0].solid;
  const geo::Box box = solid.boundingBox();
  EXPECT_NEAR(box.size().x, 25 + 3.2 + 25, kTol);
  EXPECT_NEAR(box.size().y, 19 + 6.4, kTol);
  EXPECT_NEAR(box.size().z, 20, kTol);
  EXPECT_TRUE(materialAt(solid, {2, 14 + 4 - 1, 10}));   // upstand near its top
  EXPECT_FALSE(materialAt(solid, {2, 14 + 4 + 1, 10}));  // above it
}

TEST(EdgeClip, Notes) {
  const std::string loose = "Bei so wenig Klemmtiefe sitzt der Halter eher locker.";
  const std::string cable = "Der Kabelhalter ist größer als die Klemme und steht oben und unten über.";
  struct Case {
    ParamValues values;
    std::vector<std::string> notes;
  };
  const std::vector<Case> cases{
      {{}, {}},
      {{{"board", 60.0}, {"depth", 8.0}}, {loose}},
      {{{"board", 16.0}, {"depth", 8.0}}, {}},
      {{{"extra", std::string("cable")}}, {}},
      {{{"extra", std::string("cable")}, {"cableD", 40.0}}, {cable}},
      {{{"extra", std::string("cable")}, {"cableD", 40.0}, {"board", 30.0}, {"depth", 8.0}}, {cable, loose}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(buildWith(edgeClipTemplate(), cases[i].values).notes, cases[i].notes) << "case " << i;
}

}  // namespace
}  // namespace kantholz
