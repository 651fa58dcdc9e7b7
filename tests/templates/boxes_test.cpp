// The box with lid: every preset and extreme builds a sound solid, the
// defining figures of each lid kind, and each lid closes on its box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "box_checks.h"
#include "templates/templates.h"

namespace kantholz {
namespace {

using namespace kantholz::testing;
using namespace std::string_literals;
using geo::Solid;

const TemplateDef& lidBox() {
  static const TemplateDef def = lidBoxTemplate();
  return def;
}

BuildResult build(const ParamValues& overlay) {
  ParamValues values = defaultValues(lidBox());
  values.overlay(overlay);
  return lidBox().build(BuildContext{}, values, {});
}

const char* const kHingeNote =
    "Wird geschlossen gedruckt: Der Deckel überbrückt den Innenraum. Nach dem Druck das Scharnier "
    "einmal vorsichtig durchbewegen.";
const char* const kHingeSpanNote = "Bei mehr als 100 mm Spannweite kann der Deckel beim Überbrücken durchhängen.";
const char* const kSlideWallNote = "Für einen Schiebedeckel sollte die Wand mindestens 1,6 mm stark sein.";

// --- every preset and extreme builds ---------------------------------------

std::vector<BuildCase> lidBoxCases() {
  std::vector<BuildCase> cases = extremeCases(lidBox());
  const ParamValues defaults = defaultValues(lidBox());
  for (const std::string kind : {"slip", "slide", "snap", "hinge"}) {
    // The smallest box with the thinnest walls and the most play.
    ParamValues smallest = defaults;
    smallest.overlay({{"lid", kind},
                      {"iw", 15.0},
                      {"id", 15.0},
                      {"ih", 5.0},
                      {"wall", 1.2},
                      {"floor", 0.8},
                      {"lidT", 1.2},
                      {"clearance", 1.0}});
    cases.push_back({"lid-box_smallest_" + kind, &lidBox(), smallest});
    // A low box full of compartments with the largest corner radius.
    ParamValues crowded = defaults;
    crowded.overlay({{"lid", kind}, {"ih", 12.0}, {"fx", 3.0}, {"fy", 3.0}, {"radius", 20.0}, {"lidT", 6.0}});
    cases.push_back({"lid-box_crowded_" + kind, &lidBox(), crowded});
  }
  return cases;
}

class LidBoxBuilds : public ::testing::TestWithParam<BuildCase> {};

TEST_P(LidBoxBuilds, GiveTwoSoundPartsWithAFrontLabelFace) {
  const BuildCase& c = GetParam();
  const BuildResult result = c.def->build(BuildContext{}, c.values, {});
  expectSoundResult(result, kDefaultColor);
  ASSERT_EQ(result.parts.size(), 2u);
  EXPECT_EQ(result.parts[0].name, "Box");
  EXPECT_EQ(result.parts[1].name, "Deckel");
  EXPECT_FALSE(result.parts[0].group);
  ASSERT_TRUE(result.labelFace);
  EXPECT_NEAR(result.labelFace->origin.y, 0, 1e-9);  // on the front face
}

INSTANTIATE_TEST_SUITE_P(Table, LidBoxBuilds, ::testing::ValuesIn(lidBoxCases()), caseName);

// --- the slip-over lid --------------------------------------------------------

TEST(LidBox, DefaultsGiveTheBoxWithCollarAndTheLidBesideIt) {
  const BuildResult result = build({});
  EXPECT_TRUE(result.notes.empty());
  const Solid& box = partNamed(result, "Box").solid;
  const Solid& lid = partNamed(result, "Deckel").solid;

  const geo::Box boxBounds = box.boundingBox();
  EXPECT_NEAR(boxBounds.size().x, 74, 1e-3);
  EXPECT_NEAR(boxBounds.size().y, 49, 1e-3);
  EXPECT_NEAR(boxBounds.size().z, 31.6, 1e-3);

  // The lid lies 8 mm beside the box: plate 2, skirt 8 − 0.2 from 2 − 0.01.
  const geo::Box lidBounds = lid.boundingBox();
  EXPECT_NEAR(lidBounds.min.x, 82, 1e-3);
  EXPECT_NEAR(lidBounds.size().x, 74, 1e-3);
  EXPECT_NEAR(lidBounds.size().y, 49, 1e-3);
  EXPECT_NEAR(lidBounds.size().z, 9.79, 1e-3);

  // The collar is 8 high and set in by half the 2 mm wall: a 1 mm wall.
  const geo::Box belowCollar = sliceZ(box, 23.4, 23.5).boundingBox();
  EXPECT_NEAR(belowCollar.min.x, 0, 1e-3);
  EXPECT_NEAR(belowCollar.max.x, 74, 1e-3);
  const geo::Box collar = sliceZ(box, 23.7, 23.8).boundingBox();
  EXPECT_NEAR(collar.min.x, 1, 1e-3);
  EXPECT_NEAR(collar.max.x, 73, 1e-3);
  EXPECT_NEAR(collar.min.y, 1, 1e-3);
  const double collarArea = roundedRectArea(72, 47, 3) - roundedRectArea(70, 45, 2);
  EXPECT_NEAR(sliceZ(box, 30, 30.1).volume() / 0.1, collarArea, 1e-3 * collarArea);

  // The label sits on the front face below the collar.
  ASSERT_TRUE(result.labelFace);
  const LabelFace& face = *result.labelFace;
  EXPECT_NEAR(face.origin.x, 37, 1e-9);
  EXPECT_NEAR(face.origin.y, 0, 1e-9);
  EXPECT_NEAR(face.origin.z, 11.8, 1e-9);
  EXPECT_EQ(face.normal.y, -1);
  EXPECT_EQ(face.up.z, 1);
  EXPECT_NEAR(face.w, 66, 1e-9);
  EXPECT_NEAR(face.h, 22.6, 1e-9);
  ASSERT_TRUE(face.maxDepth);
  EXPECT_NEAR(*face.maxDepth, 1.2, 1e-9);
  EXPECT_EQ(face.part, 0);
}

// Where along x between `open` and `solid` (at y, z) the solid begins.
double faceBetween(const Solid& solid, double y, double z, double open, double inside) {
  for (int i = 0; i < 30; ++i) {
    const double mid = (open + inside) / 2;
    const Solid probe = Solid::cube({0.002, 0.002, 0.002}, true).translate({mid, y, z});
    ((solid ^ probe).isEmpty() ? open : inside) = mid;
  }
  return (open + inside) / 2;
}

// The wall less the clearance is shared by the box's collar and the lid's
// skirt. Each keeps 0.7 mm (two lines of the nozzle) where the wall allows;
// where it does not, they share it evenly and the build says what to change.
TEST(LidBox, SlipLidRimAndCollarStayPrintable) {
  struct Case {
    double wall, clearance;
    double rim, collar;
    const char* note;
  };
  const char* const thin12 =
      "Wandstärke und Spiel lassen für den Rand des Stülpdeckels und den Kragen der Box nur je 0,45 mm, zu dünn "
      "zum Drucken. Die Wandstärke auf mindestens 1,8 mm erhöhen oder das Spiel verringern.";
  const char* const thin16 =
      "Wandstärke und Spiel lassen für den Rand des Stülpdeckels und den Kragen der Box nur je 0,4 mm, zu dünn "
      "zum Drucken. Die Wandstärke auf mindestens 2,2 mm erhöhen oder das Spiel verringern.";
  const Case cases[] = {
      {2, 0.3, 0.7, 1, nullptr},      // the defaults: half the wall each
      {2, 0.5, 0.7, 0.8, nullptr},    // half the wall would leave the rim 0.5
      {3, 1, 0.7, 1.3, nullptr},      // and 0.5 here
      {1.2, 0.3, 0.45, 0.45, thin12},  // 0.9 for both
      {1.6, 0.8, 0.4, 0.4, thin16},    // the rim would vanish
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("wall " + std::to_string(c.wall) + ", clearance " + std::to_string(c.clearance));
    const BuildResult result = build({{"wall", c.wall}, {"clearance", c.clearance}});
    const double OW = 70 + 2 * c.wall, OD = 45 + 2 * c.wall, M = 1.6 + 30;
    const Solid& box = partNamed(result, "Box").solid;
    const Solid& lid = partNamed(result, "Deckel").solid;
    // The skirt runs from the lid's outer face (at x = OW + 8) inwards.
    const double rim = faceBetween(lid, OD / 2, 2 + 4, OW + 8 + 3, OW + 8 + 0.01) - (OW + 8);
    // The collar runs from its outer face to the cavity at x = wall.
    const double collar = c.wall - faceBetween(box, OD / 2, M - 4, 0.001, c.wall - 0.01);
    EXPECT_NEAR(rim, c.rim, 0.01);
    EXPECT_NEAR(collar, c.collar, 0.01);
    if (c.note) {
      EXPECT_EQ(result.notes, std::vector<std::string>{c.note});
    } else {
      EXPECT_TRUE(result.notes.empty());
    }
  }
}

TEST(LidBox, LowBoxHasACollarOfFortyPercentOfItsHeight) {
  // ih 10: collar 4 mm, from 7.6 to 11.6.
  const BuildResult result = build({{"ih", 10.0}});
  const Solid& box = partNamed(result, "Box").solid;
  EXPECT_NEAR(sliceZ(box, 7.4, 7.5).boundingBox().min.x, 0, 1e-3);
  EXPECT_NEAR(sliceZ(box, 7.7, 7.8).boundingBox().min.x, 1, 1e-3);
  ASSERT_TRUE(result.labelFace);
  EXPECT_NEAR(result.labelFace->h, 6.6, 1e-9);
}

TEST(LidBox, ZeroRadiusStillRoundsTheOuterCorners) {
  // With a 0.5 radius the point of the outline nearest the corner (0, 0) is
  // the arc's middle, 0.5 − 0.5 · cos 45° from both sides; a sharp corner
  // would put a vertex at (0, 0).
  const BuildResult result = build({{"radius", 0.0}});
  for (const char* part : {"Box", "Deckel"}) {
    SCOPED_TRACE(part);
    const Solid& solid = partNamed(result, part).solid;
    const geo::Box bounds = solid.boundingBox();
    const Solid::Mesh mesh = solid.getMesh();
    double nearest = 1e9;
    for (std::size_t v = 0; v < mesh.numVert(); ++v) {
      const float* p = &mesh.vertProperties[v * mesh.numProp];
      nearest = std::min(nearest, std::max(p[0] - bounds.min.x, p[1] - bounds.min.y));
    }
    EXPECT_NEAR(nearest, 0.5 - 0.5 * std::sqrt(0.5), 1e-3);
  }
}

// --- the sliding lid ----------------------------------------------------------

TEST(LidBox, SlidingLidFollowsTheGrooveDepth) {
  struct Case {
    double wall;
    double groove;  // min(1.2, wall / 2)
    bool note;
  };
  for (const Case c : {Case{1.2, 0.6, true}, Case{2, 1, false}, Case{6, 1.2, false}}) {
    SCOPED_TRACE(c.wall);
    const BuildResult result = build({{"lid", "slide"s}, {"wall", c.wall}});
    EXPECT_EQ(result.notes, c.note ? std::vector<std::string>{kSlideWallNote} : std::vector<std::string>{});
    const Solid& lid = partNamed(result, "Deckel").solid;
    const double lidW = 70 + 2 * c.groove - 0.6;
    const double lidD = 45 + c.wall + c.groove - 0.3;
    const geo::Box bounds = lid.boundingBox();
    EXPECT_NEAR(bounds.size().x, lidW, 1e-3);
    EXPECT_NEAR(bounds.size().y, lidD, 1e-3);
    EXPECT_NEAR(bounds.size().z, 1.9, 1e-3);
    // A plate with three grip grooves 24 long, 0.8 wide and 0.59 deep.
    EXPECT_NEAR(lid.volume(), lidW * lidD * 1.9 - 3 * 24 * 0.8 * 0.59, 1e-3);
    ASSERT_TRUE(result.labelFace);
    EXPECT_NEAR(result.labelFace->h, 31.6 - 1.2 - 2 - 1, 1e-9);
  }
}

// --- the hinged lid -----------------------------------------------------------

TEST(LidBox, HingeAlternatesBoxAndLidSegmentsAlongTheSpan) {
  struct Case {
    double iw;
    int segments;
  };
  // Spans 66 (defaults), 30 and 48 mm: 48 / 12 = 4 is even and becomes 3.
  for (const Case c : {Case{70, 5}, Case{34, 3}, Case{52, 3}}) {
    SCOPED_TRACE(c.iw);
    const BuildResult result = build({{"lid", "hinge"s}, {"iw", c.iw}});
    const Solid& box = partNamed(result, "Box").solid;
    const Solid& lid = partNamed(result, "Deckel").solid;
    const double OW = c.iw + 4, e = 4, a = 0.4, k = 3.2, q = 1.344;
    const double Lh = OW - 2 * e;
    const double x = Lh / c.segments;
    const double Ay = 49 + k + a, Az = 31.6 + 0.175;

    // The knuckles seen through a thin probe above the pin, inside the knuckle radius.
    const Solid probe = Solid::cube({OW, 0.4, 0.1}).translate({0, Ay - 0.2, Az + 2.25});
    const auto spans = [&](const Solid& part) {
      std::vector<std::pair<double, double>> found;
      for (const Solid& piece : (part ^ probe).decompose()) {
        found.emplace_back(piece.boundingBox().min.x, piece.boundingBox().max.x);
      }
      std::sort(found.begin(), found.end());
      return found;
    };
    const auto boxSpans = spans(box);
    const auto lidSpans = spans(lid);
    ASSERT_EQ(boxSpans.size(), static_cast<std::size_t>(c.segments / 2 + 1));
    ASSERT_EQ(lidSpans.size(), static_cast<std::size_t>(c.segments / 2));
    for (std::size_t m = 0; m < boxSpans.size(); ++m) {
      EXPECT_NEAR(boxSpans[m].first, e + 2 * m * x, 1e-3);
      EXPECT_NEAR(boxSpans[m].second, e + (2 * m + 1) * x, 1e-3);
    }
    for (std::size_t m = 0; m < lidSpans.size(); ++m) {
      EXPECT_NEAR(lidSpans[m].first, e + (2 * m + 1) * x + a, 1e-3);
      EXPECT_NEAR(lidSpans[m].second, e + (2 * m + 2) * x - a, 1e-3);
    }

    // Knuckle radius 3.2 behind the back face; inside a lid segment only the
    // pin of radius 0.42 · 3.2 is left of the box.
    EXPECT_NEAR(box.boundingBox().max.y, Ay + k, 1e-3);
    const Solid pinWindow = Solid::cube({x - 2, 2.8, 6.3}).translate({e + x + 1, Ay - 1.4, Az - 3.15});
    const geo::Box pin = (box ^ pinWindow).boundingBox();
    EXPECT_NEAR(pin.size().z, 2 * q, 1e-3);
    EXPECT_NEAR(pin.min.x, e + x + 1, 1e-3);
    EXPECT_NEAR(pin.max.x, e + 2 * x - 1, 1e-3);
  }
}

TEST(LidBox, HingeNotesWarnAboutWideSpans) {
  struct Case {
    double iw;
    double id;
    std::vector<std::string> notes;
  };
  const std::vector<Case> cases{
      {70, 45, {kHingeNote}},
      {100, 100, {kHingeNote}},
      {120, 45, {kHingeNote, kHingeSpanNote}},
      {70, 101, {kHingeNote, kHingeSpanNote}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.iw) + " × " + std::to_string(c.id));
    EXPECT_EQ(build({{"lid", "hinge"s}, {"iw", c.iw}, {"id", c.id}, {"ih", 8.0}}).notes, c.notes);
  }
}

// --- every lid closes on its box ----------------------------------------------

// The lid of a result moved to where it sits when the box is closed, for the
// preset with four compartments (inner height 20: rim at M = 21.6).
Solid closedLid(const std::string& kind, const Solid& lid) {
  const double OW = 84, M = 21.6, L = 2, t = 2, c = 0.3;
  if (kind == "hinge") return lid;  // printed closed
  if (kind == "slide") {
    const double g = 1, A = M - 1.2 - L;
    return lid.translate({-(OW + 8) + t - g + c, 0, A});
  }
  // slip and snap: printed plate down beside the box, turned over onto the rim
  return lid.translate({-(OW + 8), 0, 0}).mirror({0, 0, 1}).translate({0, 0, M + L});
}

class LidBoxCloses : public ::testing::TestWithParam<std::string> {};

TEST_P(LidBoxCloses, WithoutTouchingTheBoxOrItsDividers) {
  const std::string kind = GetParam();
  const BuildResult result = build({{"lid", kind}, {"iw", 80.0}, {"id", 60.0}, {"ih", 20.0}, {"fx", 2.0}, {"fy", 2.0}});
  // Only the top of the box can meet the lid (the slip lid's skirt reaches
  // 7.8 down from the rim at 21.6); measuring there keeps the test quick.
  const Solid box = sliceZ(partNamed(result, "Box").solid, 12, 40);
  const Solid lid = closedLid(kind, partNamed(result, "Deckel").solid);
  EXPECT_LT((box ^ lid).volume(), 1e-4);

  // … and it is held: moved a little the way it must not go, it hits the box.
  geo::Vec3 blocked;
  if (kind == "slip") blocked = {0.4, 0, 0};   // skirt against the collar (play 0.3)
  if (kind == "snap") blocked = {0, 0, 1};     // bead against the groove's upper flank
  if (kind == "slide") blocked = {0, 0, 0.5};  // lid against the top of the slot (play 0.4)
  if (kind == "hinge") blocked = {0.5, 0, 0};  // knuckles against knuckles (gap 0.4)
  EXPECT_GT((box ^ lid.translate(blocked)).volume(), 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LidBoxCloses, ::testing::Values("slip", "slide", "snap", "hinge"));

}  // namespace
}  // namespace kantholz
