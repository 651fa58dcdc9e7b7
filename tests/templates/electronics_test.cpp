// The electronics templates: every parameter case builds printable parts,
// and the enclosure's bosses, openings, lid and label face, the fan grill's
// openings and holes, and the grommet's sleeve, cap and slots.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "holders_hooks_checks.h"
#include "templates/templates.h"

namespace kantholz {
namespace {

using checks::buildWith;
using checks::materialAt;

constexpr double kTol = 2e-3;

std::vector<std::string> partNamesOf(const std::string& id) {
  if (id == "pcb-case") return {"Gehäuse", "Deckel"};
  if (id == "grommet") return {"Hülse", "Deckel"};
  return {"Lüftergitter"};
}

// Every part closed, 2-manifold and in one piece; together they start at the origin.
void expectPrintableParts(const BuildResult& result, const std::vector<std::string>& names) {
  ASSERT_EQ(result.parts.size(), names.size());
  ASSERT_EQ(result.display.size(), names.size());
  geo::Box all;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const ModelPart& part = result.parts[i];
    EXPECT_EQ(part.name, names[i]);
    EXPECT_FALSE(part.group.has_value());
    EXPECT_TRUE(result.display[i].solid.sameAs(part.solid));
    ASSERT_FALSE(part.solid.isEmpty()) << names[i];
    EXPECT_GT(part.solid.volume(), 0) << names[i];
    EXPECT_TRUE(checks::isClosedManifold(part.solid)) << names[i];
    EXPECT_EQ(part.solid.decompose().size(), 1u) << names[i] << " falls apart";
    const geo::Box b = part.solid.boundingBox();
    if (i == 0) {
      all = b;
    } else {
      all.min = {std::min(all.min.x, b.min.x), std::min(all.min.y, b.min.y), std::min(all.min.z, b.min.z)};
      all.max = {std::max(all.max.x, b.max.x), std::max(all.max.y, b.max.y), std::max(all.max.z, b.max.z)};
    }
  }
  EXPECT_NEAR(all.min.x, 0, kTol);
  EXPECT_NEAR(all.min.y, 0, kTol);
  EXPECT_NEAR(all.min.z, 0, kTol);
}

std::vector<checks::BuildCase> electronicsCases() {
  std::vector<checks::BuildCase> all;
  const std::string none = "none";
  checks::append(all, checks::parameterCases(
                          pcbCaseTemplate,
                          {{"rails", {{"mountHoles", none}}, {"bw", "bd", "under", "gap"}},
                           {"o2front", {{"o2Side", std::string("front")}}, {"o2W", "o2H", "o2Z", "o2X"}},
                           {"o1back", {{"o1Side", std::string("back")}}, {"o1W", "o1Z", "o1X"}},
                           {"o1left", {{"o1Side", std::string("left")}, {"vents", false}}, {"o1W", "o1X", "radius"}}}));
  checks::append(all,
                 checks::parameterCases(
                     fanGrillTemplate,
                     {{"hex", {{"pattern", std::string("hex")}}, {"cell", "rib"}},
                      {"grid", {{"pattern", std::string("grid")}}, {"cell", "rib"}},
                      {"slots", {{"pattern", std::string("slots")}}, {"cell", "rib"}},
                      {"s30", {{"size", std::string("30")}}, {"cell", "rib"}},
                      {"s140hex", {{"size", std::string("140")}, {"pattern", std::string("hex")}}, {"cell", "rib"}}}));
  checks::append(all,
                 checks::parameterCases(grommetTemplate,
                                        {{"two", {{"slots", std::string("2")}}, {"hole", "slot", "flange", "wall"}}}));
  return all;
}

class ElectronicsBuild : public ::testing::TestWithParam<checks::BuildCase> {};

TEST_P(ElectronicsBuild, MakesPrintableParts) {
  const TemplateDef def = GetParam().make();
  const BuildResult result = buildWith(def, GetParam().values);
  expectPrintableParts(result, partNamesOf(def.id));
}

INSTANTIATE_TEST_SUITE_P(Electronics, ElectronicsBuild, ::testing::ValuesIn(electronicsCases()), checks::CaseName());

TEST(ElectronicsDefinitions, AgreeWithThemselves) {
  for (const auto& make : {pcbCaseTemplate, fanGrillTemplate, grommetTemplate}) {
    const TemplateDef def = make();
    checks::expectConsistentDefinition(def);
    EXPECT_EQ(def.category, "Elektronik");
  }
  EXPECT_TRUE(pcbCaseTemplate().label);
  EXPECT_FALSE(fanGrillTemplate().label);
  EXPECT_FALSE(grommetTemplate().label);

  // The fan sizes in ascending order, labelled with their unit.
  const TemplateDef grill = fanGrillTemplate();
  const ParamDef& size = grill.params[0];
  std::vector<std::string> values, labels;
  for (const SelectOption& o : size.options) {
    values.push_back(o.value);
    labels.push_back(o.label);
  }
  EXPECT_EQ(values, (std::vector<std::string>{"30", "40", "50", "60", "70", "80", "92", "120", "140"}));
  EXPECT_EQ(labels.front(), "30 mm");
  EXPECT_EQ(labels.back(), "140 mm");

  // The opening sets: all but the side only while the side is not "none".
  const TemplateDef pcb = pcbCaseTemplate();
  ParamValues values2 = defaultValues(pcb);
  for (const ParamDef& p : pcb.params) {
    if (p.key == "o2W") {
      EXPECT_FALSE(p.isVisible(values2));
    }
    if (p.key == "o1W") {
      EXPECT_TRUE(p.isVisible(values2));
    }
    if (p.key == "o2Side") {
      EXPECT_TRUE(p.isVisible(values2));
    }
    if (p.key == "o1Z") {
      EXPECT_EQ(p.group, "Öffnung 1");
    }
    if (p.key == "hx") {
      values2.set("mountHoles", std::string("none"));
      EXPECT_FALSE(p.isVisible(values2));
      values2.set("mountHoles", std::string("4"));
    }
  }
}

// --- enclosure -------------------------------------------------------------------

const char* kLidNote = "Deckel mit 4 Schrauben M3 × 10 befestigen, sie schneiden ihr Gewinde selbst.";
// The result is moved by the ears: 1.2 + 4 beyond each corner (less a few
// thousandths where the outline's round offsets meet the ear circles).
constexpr double kEar = 5.2;
constexpr double kEarTol = 0.02;

TEST(PcbCase, DefaultCaseBossesOpeningAndLid) {
  const BuildResult result = buildWith(pcbCaseTemplate());
  EXPECT_EQ(result.notes, std::vector<std::string>{kLidNote});
  const geo::Solid& box = result.parts[0].solid;
  const geo::Box caseBox = box.boundingBox();
  EXPECT_NEAR(caseBox.size().x, 91 + 2 * kEar, 2 * kEarTol);
  EXPECT_NEAR(caseBox.size().y, 62 + 2 * kEar, 2 * kEarTol);
  EXPECT_NEAR(caseBox.size().z, 27.2, kTol);
  // The body itself: wall at x = 0 … 2, floor 2 thick, open top.
  EXPECT_TRUE(materialAt(box, {kEar + 1, kEar + 31, 20}));
  EXPECT_FALSE(materialAt(box, {kEar + 3, kEar + 31, 20}));
  EXPECT_TRUE(materialAt(box, {kEar + 45, kEar + 31, 1.9}));
  EXPECT_FALSE(materialAt(box, {kEar + 45, kEar + 31, 2.1}));

  // Bosses of radius 3.05 up to 6 with a Ø 2.1 pilot from 2.8.
  for (const auto& [x, y] : {std::pair{6.5, 6.5}, std::pair{6.5, 55.5}, std::pair{64.5, 6.5}, std::pair{64.5, 55.5}}) {
    const double bx = kEar + x, by = kEar + y;
    EXPECT_TRUE(materialAt(box, {bx + 2.95, by, 5.5})) << x << " " << y;
    EXPECT_FALSE(materialAt(box, {bx + 3.15, by, 5.5})) << x << " " << y;
    EXPECT_FALSE(materialAt(box, {bx + 3.0, by, 6.1})) << x << " " << y;
    EXPECT_FALSE(materialAt(box, {bx, by, 5})) << x << " " << y;
    EXPECT_TRUE(materialAt(box, {bx, by, 2.7})) << x << " " << y;
  }
  // Lid screws' pilots, 10 deep into the ears.
  EXPECT_FALSE(materialAt(box, {kEar - 1.2, kEar - 1.2, 20}));
  EXPECT_TRUE(materialAt(box, {kEar - 1.2, kEar - 1.2, 17}));

  // Opening 1: right wall (x = 89 … 91), centred at y = 31, 20 × 10 from 7.6.
  const double wx = kEar + 90;
  EXPECT_FALSE(materialAt(box, {wx, kEar + 31, 8}));
  EXPECT_TRUE(materialAt(box, {wx, kEar + 31, 7.3}));
  EXPECT_FALSE(materialAt(box, {wx, kEar + 21.3, 12}));
  EXPECT_TRUE(materialAt(box, {wx, kEar + 20.7, 12}));
  EXPECT_TRUE(materialAt(box, {wx, kEar + 31, 17.9}));
  EXPECT_TRUE(materialAt(box, {kEar + 1, kEar + 31, 12}));  // the left wall stays closed

  // The lid 12 beside the case: 2 thick with a lip ring and ten vent slots.
  const geo::Solid& lid = result.parts[1].solid;
  const geo::Box lidBox = lid.boundingBox();
  EXPECT_NEAR(lidBox.min.x, 91 + 12, kTol);
  EXPECT_NEAR(lidBox.size().z, 3.39, kTol);
  const double lx = kEar + 91 + 12;
  const double vw = 0.6 * 87;
  for (int k = 0; k < 10; ++k) {
    const double x = lx + 45.5 - vw / 2 + 1 + k * (vw - 2) / 9;
    EXPECT_FALSE(materialAt(lid, {x, kEar + 31, 1})) << k;
    EXPECT_FALSE(materialAt(lid, {x, kEar + 31 + 14, 1})) << k;
    EXPECT_TRUE(materialAt(lid, {x, kEar + 31 + 16, 1})) << k;
  }
  EXPECT_TRUE(materialAt(lid, {lx + 45.5 - vw / 2 - 0.5, kEar + 31, 1}));
  // Lip ring: 1.2 wide from 2.3 inside the outer edge, 0.3 clear of the walls.
  EXPECT_TRUE(materialAt(lid, {lx + 2.9, kEar + 31, 2.7}));
  EXPECT_FALSE(materialAt(lid, {lx + 2.1, kEar + 31, 2.7}));
  EXPECT_FALSE(materialAt(lid, {lx + 3.7, kEar + 31, 2.7}));
  // Countersunk lid screws, the head on the underside.
  EXPECT_FALSE(materialAt(lid, {lx - 1.2 + 2.3, kEar - 1.2, 0.1}));
  EXPECT_TRUE(materialAt(lid, {lx - 1.2 + 2.3, kEar - 1.2, 1.5}));
  EXPECT_FALSE(materialAt(lid, {lx - 1.2 + 1.5, kEar - 1.2, 1.5}));

  ASSERT_TRUE(result.labelFace.has_value());
  const LabelFace& face = *result.labelFace;
  EXPECT_NEAR(face.origin.x, kEar + 103 + 45.5, kEarTol);
  EXPECT_NEAR(face.origin.y, kEar + 62 * 0.13, kEarTol);
  EXPECT_NEAR(face.origin.z, 0, 1e-6);
  EXPECT_EQ(face.normal.z, -1);
  EXPECT_EQ(face.up.y, 1);
  EXPECT_NEAR(face.w, 79, 1e-6);
  EXPECT_NEAR(face.h, 0.2 * 62, 1e-6);
  EXPECT_EQ(face.part, 1);
  EXPECT_TRUE(face.engraveOnly);
  EXPECT_NEAR(face.maxDepth.value_or(0), 1, 1e-9);

  const BuildResult closed = buildWith(pcbCaseTemplate(), {{"vents", false}});
  EXPECT_TRUE(materialAt(closed.parts[1].solid, {lx + 45.5, kEar + 31, 1}));
  EXPECT_NEAR(closed.labelFace->origin.y, kEar + 31, kEarTol);
  EXPECT_NEAR(closed.labelFace->h, 54, 1e-6);
}

TEST(PcbCase, HolesBeyondTheBoardAreSkippedWithANoteEach) {
  const std::string outside = "Ein Befestigungsloch liegt außerhalb der Platine. Lochabstände prüfen.";
  const BuildResult result = buildWith(pcbCaseTemplate(), {{"hx", 200.0}});
  EXPECT_EQ(result.notes, (std::vector<std::string>{outside, outside, kLidNote}));
  const geo::Solid& box = result.parts[0].solid;
  EXPECT_TRUE(materialAt(box, {kEar + 6.5 + 2.95, kEar + 6.5, 5.5}));
  EXPECT_TRUE(materialAt(box, {kEar + 6.5 + 2.95, kEar + 55.5, 5.5}));
  EXPECT_FALSE(materialAt(box, {kEar + 64.5 + 2.95, kEar + 6.5, 5.5}));
  EXPECT_FALSE(materialAt(box, {kEar + 64.5 + 2.95, kEar + 55.5, 5.5}));
}

TEST(PcbCase, BossNearlyTouchingAWallIsJoinedToIt) {
  // Gap 0.3: the board edge at 2.3, the inner wall at x = 2, boss radius 3.05
  // on the row y = 12.3.
  // ox 2.85: the boss would end 0.1 short of the wall; it grows to overlap by 0.2.
  const geo::Solid near = buildWith(pcbCaseTemplate(), {{"gap", 0.3}, {"ox", 2.85}, {"oy", 10.0}}).parts[0].solid;
  EXPECT_TRUE(materialAt(near, {kEar + 2.05, kEar + 12.3, 5.5}, 0.02));
  EXPECT_TRUE(materialAt(near, {kEar + 5.15 - 3.3, kEar + 12.3, 5.5}, 0.02));
  // ox 3: 0.25 clear, the boss keeps its radius and the gap stays.
  const geo::Solid clear = buildWith(pcbCaseTemplate(), {{"gap", 0.3}, {"ox", 3.0}, {"oy", 10.0}}).parts[0].solid;
  EXPECT_FALSE(materialAt(clear, {kEar + 2.12, kEar + 12.3, 5.5}, 0.02));
  EXPECT_TRUE(materialAt(clear, {kEar + 2.3, kEar + 12.3, 5.5}, 0.02));
}

TEST(PcbCase, OpeningNotes) {
  // o1Z −10 with `under` 4: the bottom would be at −2.4, so it starts on the floor.
  const BuildResult low = buildWith(pcbCaseTemplate(), {{"o1Z", -10.0}});
  EXPECT_EQ(low.notes, (std::vector<std::string>{"Öffnung 1 reicht bis in den Boden.", kLidNote}));
  EXPECT_TRUE(materialAt(low.parts[0].solid, {kEar + 90, kEar + 31, 1.9}));
  EXPECT_FALSE(materialAt(low.parts[0].solid, {kEar + 90, kEar + 31, 2.1}));

  const BuildResult wide =
      buildWith(pcbCaseTemplate(), {{"o2Side", std::string("back")}, {"o2W", 200.0}, {"o2X", 5.0}});
  EXPECT_EQ(wide.notes, (std::vector<std::string>{"Öffnung 2 reicht bis in die Ecke des Gehäuses.", kLidNote}));
  // The back wall (y = 60 … 62) opened over its whole length at mid height.
  EXPECT_FALSE(materialAt(wide.parts[0].solid, {kEar + 45.5, kEar + 61, 12}));
  EXPECT_FALSE(materialAt(wide.parts[0].solid, {kEar + 88, kEar + 61, 12}));

  // A positive offset moves a front opening towards +X.
  const BuildResult front = buildWith(pcbCaseTemplate(), {{"o1Side", std::string("front")}, {"o1X", 20.0}});
  EXPECT_FALSE(materialAt(front.parts[0].solid, {kEar + 45.5 + 20, kEar + 1, 12}));
  EXPECT_TRUE(materialAt(front.parts[0].solid, {kEar + 45.5 - 20, kEar + 1, 12}));
  EXPECT_EQ(front.notes, std::vector<std::string>{kLidNote});
}

TEST(PcbCase, RailsWithoutMountingHoles) {
  const TemplateDef def = pcbCaseTemplate();
  const BuildResult esp = buildWith(def, def.presets[3].values);  // "ESP32-DevKit (ohne Löcher)"
  ASSERT_EQ(esp.notes.size(), 2u);
  EXPECT_EQ(esp.notes[0],
            "Die Platine liegt auf zwei Leisten und wird vom Deckel gehalten. Bei Bedarf mit einem "
            "Tropfen Heißkleber sichern.");
  EXPECT_EQ(esp.notes[1], kLidNote);
  // Rails 44 long from x = 8.5, under y = 4.5 and 30, up to the board at 6.
  const geo::Solid& box = esp.parts[0].solid;
  EXPECT_TRUE(materialAt(box, {kEar + 30, kEar + 4.5, 5.9}));
  EXPECT_TRUE(materialAt(box, {kEar + 30, kEar + 30, 5.9}));
  EXPECT_FALSE(materialAt(box, {kEar + 30, kEar + 4.5, 6.1}));
  EXPECT_FALSE(materialAt(box, {kEar + 30, kEar + 17.5, 4}));
  EXPECT_FALSE(materialAt(box, {kEar + 7.5, kEar + 4.5, 4}));
}

// --- fan grill -------------------------------------------------------------------

TEST(FanGrill, DefaultRingsHolesAndCorners) {
  const BuildResult result = buildWith(fanGrillTemplate());
  EXPECT_TRUE(result.notes.empty());
  const geo::Solid& grill = result.parts[0].solid;
  const geo::Box box = grill.boundingBox();
  EXPECT_NEAR(box.size().x, 80, kTol);
  EXPECT_NEAR(box.size().y, 80, kTol);
  EXPECT_NEAR(box.size().z, 2, kTol);

  // Along the diagonal (clear of the spokes): rings open from 5.9, 13.3,
  // 20.7, 28.1 and 35.5, 6 wide; the last ends at 38.8.
  const auto at = [&](double radius) {
    const double d = radius / std::sqrt(2.0);
    return materialAt(grill, {40 + d, 40 + d, 1});
  };
  EXPECT_TRUE(at(5.6));
  for (double start : {5.9, 13.3, 20.7, 28.1, 35.5}) {
    EXPECT_FALSE(at(start + 0.3)) << start;
    EXPECT_TRUE(at(start - 0.3)) << start;
  }
  EXPECT_FALSE(at(38.5));
  EXPECT_TRUE(at(39.1));
  EXPECT_TRUE(at(11.9 + 0.3));
  // Spokes 1.96 wide along both axes.
  EXPECT_TRUE(materialAt(grill, {48, 40.9, 1}));
  EXPECT_FALSE(materialAt(grill, {48, 41.2, 1}));
  EXPECT_TRUE(materialAt(grill, {40.9, 48, 1}));

  // Mounting holes Ø 4.4 at ±35.75.
  for (double sx : {-1.0, 1.0}) {
    for (double sy : {-1.0, 1.0}) {
      const double x = 40 + sx * 35.75, y = 40 + sy * 35.75;
      EXPECT_FALSE(materialAt(grill, {x, y, 1}));
      EXPECT_FALSE(materialAt(grill, {x + 2.1, y, 1}));
      EXPECT_TRUE(materialAt(grill, {x + 2.35, y, 1}));
    }
  }
  // Frame corners of radius 5.6.
  EXPECT_FALSE(materialAt(grill, {1.4, 1.4, 1}));
  EXPECT_TRUE(materialAt(grill, {1.8, 1.8, 1}));
}

TEST(FanGrill, PatternsOpenTheDisc) {
  // The centre of an 80 grill: each pattern has its own opening or web there.
  const auto grill = [](const std::string& pattern) {
    return buildWith(fanGrillTemplate(), {{"pattern", pattern}}).parts[0].solid;
  };
  const geo::Solid hex = grill("hex");
  EXPECT_FALSE(materialAt(hex, {40, 40, 1}));        // a cell on the centre
  EXPECT_FALSE(materialAt(hex, {40, 40 + 3.3, 1}));  // corners up: 3.46 high
  EXPECT_FALSE(materialAt(hex, {40 + 2.9, 40, 1}));  // flats at 3
  EXPECT_TRUE(materialAt(hex, {40 + 3.6, 40, 1}));   // 1.4 rib to the next cell
  EXPECT_FALSE(materialAt(hex, {40 + 7.4, 40, 1}));
  EXPECT_FALSE(materialAt(hex, {40 + 3.7, 40 + 6.41, 1}));  // odd row shifted by half

  const geo::Solid grid = grill("grid");
  EXPECT_FALSE(materialAt(grid, {40 + 2.9, 40 + 2.9, 1}));
  EXPECT_TRUE(materialAt(grid, {40 + 3.7, 40, 1}));
  EXPECT_FALSE(materialAt(grid, {40 + 7.4, 40 + 7.4, 1}));

  const geo::Solid slots = grill("slots");
  EXPECT_TRUE(materialAt(slots, {40, 40, 1}));  // the vertical centre bar
  EXPECT_TRUE(materialAt(slots, {40 + 1.05, 40, 1}));
  EXPECT_FALSE(materialAt(slots, {40 + 1.25, 40, 1}));
  EXPECT_FALSE(materialAt(slots, {40 + 20, 40 + 2.9, 1}));
  EXPECT_TRUE(materialAt(slots, {40 + 20, 40 + 3.7, 1}));
  // All patterns stay inside the open disc of radius 38.8.
  for (const auto& solid : {hex, grid, slots}) EXPECT_TRUE(materialAt(solid, {40 + 39.0, 40, 1}));
}

TEST(FanGrill, FingerNoteAndUnknownSize) {
  const BuildResult coarse = buildWith(fanGrillTemplate(), {{"size", std::string("30")}, {"cell", 20.0}});
  EXPECT_EQ(coarse.notes, std::vector<std::string>{"Bei mehr als 12 mm Maschenweite passen Finger hindurch."});
  EXPECT_TRUE(buildWith(fanGrillTemplate(), {{"cell", 12.0}}).notes.empty());
  // A size the table does not hold uses the row of 80.
  const BuildResult odd = buildWith(fanGrillTemplate(), {{"size", std::string("75")}});
  EXPECT_NEAR(odd.size.w, 80, kTol);
  EXPECT_FALSE(materialAt(odd.parts[0].solid, {40 + 35.75, 40 + 35.75, 1}));
}

// --- grommet ---------------------------------------------------------------------

TEST(Grommet, DefaultSleeveAndCap) {
  const BuildResult result = buildWith(grommetTemplate());
  EXPECT_TRUE(result.notes.empty());
  const geo::Solid& sleeve = result.parts[0].solid;
  const geo::Solid& cap = result.parts[1].solid;
  // Sleeve centred at 35.8 (its flange radius), 20.4 high.
  const double c = 35.8;
  EXPECT_NEAR(sleeve.boundingBox().size().x, 71.6, 0.01);
  EXPECT_NEAR(sleeve.boundingBox().size().z, 20.4, kTol);
  EXPECT_TRUE(materialAt(sleeve, {c + 28.8, c, 10}));
  EXPECT_FALSE(materialAt(sleeve, {c + 27.6, c, 10}));
  EXPECT_FALSE(materialAt(sleeve, {c + 30.0, c, 10}));
  EXPECT_TRUE(materialAt(sleeve, {c + 35.5, c, 1}));
  EXPECT_FALSE(materialAt(sleeve, {c + 27.6, c, 1}));  // the bore goes through the flange

  // Cap radius 33.4 at 77.2 to the right; one 14 wide slot from the centre to +X.
  const double cx = c + 77.2;
  EXPECT_NEAR(cap.boundingBox().min.x, cx - 33.4, 0.01);
  EXPECT_TRUE(materialAt(cap, {cx - 33.2, c, 1}));
  EXPECT_FALSE(materialAt(cap, {cx + 20, c, 1}));
  EXPECT_FALSE(materialAt(cap, {cx, c, 1}));
  EXPECT_TRUE(materialAt(cap, {cx - 7.3, c, 1}));
  EXPECT_TRUE(materialAt(cap, {cx - 20, c, 1}));
  EXPECT_FALSE(materialAt(cap, {cx + 10, c + 6.8, 1}));
  EXPECT_TRUE(materialAt(cap, {cx + 10, c + 7.2, 1}));
  // Plug ring 1.6 wide, outer radius 27.55, up to 6.39.
  EXPECT_TRUE(materialAt(cap, {cx - 26.75, c, 5}));
  EXPECT_FALSE(materialAt(cap, {cx - 27.75, c, 5}));
  EXPECT_FALSE(materialAt(cap, {cx - 25.75, c, 5}));
  EXPECT_NEAR(cap.boundingBox().max.z, 6.39, kTol);
}

TEST(Grommet, TwoSlotsLeaveABridgeAndWideSlotsAreLimited) {
  const BuildResult two = buildWith(grommetTemplate(), {{"slots", std::string("2")}});
  const geo::Solid& cap = two.parts[1].solid;
  const double cx = 35.8 + 77.2, cy = 35.8;
  // Bridge of 2 × 0.35 × 27.8 = 19.46 across the middle.
  EXPECT_TRUE(materialAt(cap, {cx, cy, 1}));
  EXPECT_TRUE(materialAt(cap, {cx + 9.5, cy, 1}));
  EXPECT_FALSE(materialAt(cap, {cx + 10.0, cy, 1}));
  EXPECT_FALSE(materialAt(cap, {cx - 10.0, cy, 1}));

  // 60 slot in a 35 hole: width limited to 1.4 × 15.3 = 21.42 on a cap of 20.9.
  const BuildResult wide = buildWith(grommetTemplate(), {{"hole", 35.0}, {"slot", 60.0}});
  EXPECT_EQ(wide.notes, std::vector<std::string>{"Der Schlitz ist fast so breit wie der Deckel."});
  const geo::Solid& wideCap = wide.parts[1].solid;
  const double wx = 23.3 + 23.3 + 20.9 + 8, wy = 23.3;
  EXPECT_FALSE(materialAt(wideCap, {wx + 5, wy + 10.5, 1}));
  EXPECT_TRUE(materialAt(wideCap, {wx + 5, wy + 10.9, 1}));
  EXPECT_TRUE(materialAt(wideCap, {wx - 15, wy, 1}));
}

}  // namespace
}  // namespace kantholz
