// Cutting into and raising from a flat face: every result is compared with
// the plain Boolean of the same prism or cutter (volume, bounding box,
// components, closedness), and the report says which way each cutter went.
#include "geometry/face_engraving.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "geometry/construction.h"
#include "mesh_checks.h"

namespace kantholz::geo {
namespace {

const FaceFrame kTop{{0, 0, 3}, {0, 0, 1}, {0, 1, 0}};

// A 60 × 40 × 3 plate with a hanging hole near its upper left corner.
Solid plate() { return Solid::extrude(roundedRect(60, 40, 4) - CrossSection::circle(2.5).translate({8, 32}), 3); }

Solid reference(const Solid& solid, const FaceFrame& face, const CrossSection& shape, double z0, double z1,
                bool raise) {
  const Solid prism = placeOnFace(Solid::extrude(shape, z1 - z0).translate({0, 0, z0}), face);
  return raise ? solid.add(prism) : solid.subtract(prism);
}

void expectSameSolid(const Solid& fast, const Solid& plain) {
  EXPECT_EQ(test::manifoldProblem(fast), "");
  EXPECT_NEAR(fast.volume(), plain.volume(), 1e-7 * plain.volume());
  EXPECT_EQ(fast.decompose().size(), plain.decompose().size());
  EXPECT_EQ(test::eulerCharacteristic(fast), test::eulerCharacteristic(plain));
  const Box a = fast.boundingBox(), b = plain.boundingBox();
  EXPECT_NEAR(a.min.x, b.min.x, 1e-9);
  EXPECT_NEAR(a.min.y, b.min.y, 1e-9);
  EXPECT_NEAR(a.min.z, b.min.z, 1e-9);
  EXPECT_NEAR(a.max.x, b.max.x, 1e-9);
  EXPECT_NEAR(a.max.y, b.max.y, 1e-9);
  EXPECT_NEAR(a.max.z, b.max.z, 1e-9);
}

// Lettering-like shapes: an "O" (ring), an "L" and a dot, three parts.
CrossSection letters() {
  const CrossSection o =
      CrossSection::circle(5, 48).translate({20, 20}) - CrossSection::circle(3, 48).translate({20, 20});
  const CrossSection l = rectXY(30, 14, 32, 26) + rectXY(30, 14, 38, 16);
  return o + l + CrossSection::circle(1, 24).translate({42, 15});
}

// A QR-like field: squares enlarged by 0.01 so that neighbours overlap.
CrossSection modules() {
  Polygons squares;
  std::mt19937 rng(7);
  for (int r = 0; r < 21; ++r) {
    for (int c = 0; c < 21; ++c) {
      if (rng() % 2) continue;
      const double x0 = 15 + c - 0.01, y0 = 8 + r - 0.01, x1 = 16 + c + 0.01, y1 = 9 + r + 0.01;
      squares.push_back({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
    }
  }
  return CrossSection::ofPolygons(squares, FillRule::Positive);
}

struct ReliefCase {
  std::string name;
  CrossSection (*shape)();
  bool raise;
};

class FaceReliefOnPlate : public ::testing::TestWithParam<ReliefCase> {};

TEST_P(FaceReliefOnPlate, BuildsTheBooleansSolidDirectly) {
  const ReliefCase& c = GetParam();
  const CrossSection shape = c.shape();
  const FaceFrame local{{0, 0, 3}, {0, 0, 1}, {0, 1, 0}};
  FaceReport report;
  const Solid fast = c.raise ? raiseOnFace(plate(), local, shape, 0.8, 0.02, &report)
                             : engraveFace(plate(), local, shape, 1.0, 0.01, &report);
  const Solid plain = c.raise ? reference(plate(), local, shape, -0.02, 0.8, true)
                              : reference(plate(), local, shape, -1.0, 0.01, false);
  EXPECT_EQ(report.direct, static_cast<int>(shape.decompose().size()));
  EXPECT_EQ(report.boolean, 0);
  expectSameSolid(fast, plain);
}

INSTANTIATE_TEST_SUITE_P(Shapes, FaceReliefOnPlate,
                         ::testing::Values(ReliefCase{"LettersEngraved", letters, false},
                                           ReliefCase{"LettersRaised", letters, true},
                                           ReliefCase{"ModulesEngraved", modules, false},
                                           ReliefCase{"ModulesRaised", modules, true}),
                         [](const auto& info) { return info.param.name; });

TEST(FaceRelief, CutterEndingInTheFacePlane) {
  // A cutter whose top ends exactly in the face: the coplanar case the
  // Boolean finds hardest.
  FaceReport report;
  const Solid fast = engraveFace(plate(), kTop, letters(), 0.6, 0, &report);
  EXPECT_EQ(report.boolean, 0);
  EXPECT_NEAR(fast.volume(), plate().volume() - letters().area() * 0.6, 1e-6);
  EXPECT_EQ(test::manifoldProblem(fast), "");
}

TEST(FaceRelief, FaceTiltedBySimplification) {
  // A block whose top has one corner 0.0004 low, as a collapse of a short
  // edge by the 0.001 mm simplification leaves it: still the face.
  Solid::Mesh m;
  for (int i = 0; i < 8; ++i) {
    const float x = (i & 1) ? 60 : 0, y = (i & 2) ? 40 : 0, z = (i & 4) ? (i == 7 ? 2.9996f : 3) : 0;
    m.vertProperties.insert(m.vertProperties.end(), {x, y, z});
  }
  m.triVerts = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
  const Solid block = Solid::ofMesh(m);
  FaceReport report;
  const Solid fast = engraveFace(block, kTop, letters(), 1.0, 0.01, &report);
  const Solid plain = reference(block, kTop, letters(), -1.0, 0.01, false);
  EXPECT_EQ(report.direct, 3);
  EXPECT_EQ(test::manifoldProblem(fast), "");
  // The rims stay in the plane and the face is triangulated anew: the
  // surface moves by less than the tilt.
  EXPECT_NEAR(fast.volume(), plain.volume(), 60 * 40 * 0.0004);
}

struct RiskyCase {
  std::string name;
  Solid solid;
  FaceFrame face;
  CrossSection shape;
  bool raise;
  int expectDirect;
  int expectBoolean;
};

// Cutters that leave the face or meet another surface go to the Boolean; the
// others in the same shape still go directly.
std::vector<RiskyCase> riskyCases() {
  const CrossSection inside = CrossSection::circle(3, 32).translate({30, 20});
  // A box with a hidden cavity 0.5 below its top under x 5 … 15.
  const Solid hollow = Solid::cube({60, 40, 3}) - Solid::cube({10, 10, 1}).translate({5, 5, 1.5});
  // A plate under a roof that starts 0.5 above it at x ≥ 40.
  const Solid roofed = Solid::cube({60, 40, 3}) + Solid::cube({20, 40, 1}).translate({40, 0, 3.5}) +
                       Solid::cube({2, 40, 4}).translate({58, 0, 0});
  const FaceFrame tilted{{0, 0, 3}, {0, 0, 1}, {0.6, 0.8, 0}};
  return {
      {"CrossesThePlateEdge", plate(), kTop, inside + CrossSection::circle(3, 32).translate({59, 20}), false, 1, 1},
      {"OverTheHangingHole", plate(), kTop, inside + CrossSection::circle(2, 32).translate({8, 32}), false, 1, 1},
      {"AboveAHiddenCavity", hollow, kTop, inside + rectXY(6, 6, 14, 14), false, 1, 1},
      {"RaisedUnderARoof", roofed, kTop, inside + rectXY(45, 10, 50, 20), true, 1, 1},
      {"TouchingParts", plate(), kTop, inside + rectXY(10, 5, 14, 9) + rectXY(14, 9, 18, 13), false, 1, 2},
      {"TiltedFrame", plate(), tilted, CrossSection::circle(3, 32), false, 0, 1},
  };
}

TEST(FaceRelief, RiskyCuttersTakeTheBoolean) {
  for (const RiskyCase& c : riskyCases()) {
    SCOPED_TRACE(c.name);
    FaceReport report;
    const Solid fast = c.raise ? raiseOnFace(c.solid, c.face, c.shape, 0.8, 0.02, &report)
                               : engraveFace(c.solid, c.face, c.shape, 1.0, 0.01, &report);
    const Solid plain = c.raise ? reference(c.solid, c.face, c.shape, -0.02, 0.8, true)
                                : reference(c.solid, c.face, c.shape, -1.0, 0.01, false);
    EXPECT_EQ(report.direct, c.expectDirect);
    EXPECT_EQ(report.boolean, c.expectBoolean);
    expectSameSolid(fast, plain);
  }
}

TEST(FaceRelief, SideFaceOfATrayWithADividerBehind) {
  // The front wall of a tray (outer face y = 0, 1.6 thick) with a divider
  // fused to its inside; a label 0.6 deep stays within the wall.
  const Solid tray = Solid::cube({80, 50, 30}) - Solid::cube({76.8, 46.8, 30}).translate({1.6, 1.6, 1.2}) +
                     Solid::cube({1.2, 47, 28}).translate({40, 1.5, 1.19});
  const FaceFrame front{{40, 0, 15}, {0, -1, 0}, {0, 0, 1}};
  const CrossSection text = letters().translate({-30, -20});
  for (bool raise : {false, true}) {
    SCOPED_TRACE(raise ? "raised" : "engraved");
    FaceReport report;
    const Solid fast =
        raise ? raiseOnFace(tray, front, text, 0.6, 0.02, &report) : engraveFace(tray, front, text, 0.6, 1, &report);
    const Solid plain =
        raise ? reference(tray, front, text, -0.02, 0.6, true) : reference(tray, front, text, -0.6, 1, false);
    EXPECT_EQ(report.boolean, 0);
    EXPECT_EQ(report.direct, 3);
    expectSameSolid(fast, plain);
  }
}

TEST(FaceRelief, RandomShapesMatchTheBoolean) {
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<double> unit(0, 1);
  int direct = 0, boolean = 0;
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Heights on the micrometre grid, where the kernel puts the heights of
    // the Boolean's prisms.
    auto grid = [](double v) { return std::round(v * 1e6) / 1e6; };
    const double w = 30 + 60 * unit(rng), h = 20 + 40 * unit(rng), t = grid(1 + 4 * unit(rng));
    const Solid body = Solid::extrude(roundedRect(w, h, 5 * unit(rng)), t);
    std::vector<CrossSection> pieces;
    const int count = 1 + static_cast<int>(rng() % 6);
    for (int i = 0; i < count; ++i) {
      // Some reach over the edge, some overlap each other.
      const double x = -3 + (w + 6) * unit(rng), y = -3 + (h + 6) * unit(rng), s = 1 + 6 * unit(rng);
      pieces.push_back(rng() % 2 ? CrossSection::circle(s / 2, 8 + static_cast<int>(rng() % 40)).translate({x, y})
                                 : rectXY(x, y, x + s, y + 0.5 * s).rotate(90 * unit(rng)));
    }
    const CrossSection shape = CrossSection::unionOf(pieces);
    const FaceFrame face{{0, 0, t}, {0, 0, 1}, {0, 1, 0}};
    const bool raise = rng() % 2;
    const double depth = grid(0.2 + (t - 0.4) * unit(rng));
    FaceReport report;
    const Solid fast = raise ? raiseOnFace(body, face, shape, depth, 0.02, &report)
                             : engraveFace(body, face, shape, depth, 0.01, &report);
    const Solid plain =
        raise ? reference(body, face, shape, -0.02, depth, true) : reference(body, face, shape, -depth, 0.01, false);
    EXPECT_EQ(report.direct + report.boolean, static_cast<int>(shape.decompose().size()));
    direct += report.direct;
    boolean += report.boolean;
    expectSameSolid(fast, plain);
  }
  // Both ways were taken.
  EXPECT_GT(direct, 10);
  EXPECT_GT(boolean, 10);
}

// A block with a step and holes sunk into its lower top face: a bore and a
// chamfer turned as one solid, reaching 0.2 above the face.
FaceTool hole(double x, double y, double d, double top) {
  const CrossSection profile =
      CrossSection::ofPolygons({{{0, -8}, {d / 2, -8}, {d / 2, -0.8}, {d / 2 + 0.8, 0.2}, {0, 0.2}}});
  const CrossSection below = profile ^ rectXY(0, -9, d, 0);
  return {Solid::revolve(profile, 48).translate({x, y, top}), Solid::revolve(below, 48).translate({x, y, top})};
}

TEST(FaceTools, HolesSunkIntoTheTopOfAStep) {
  const Solid block = Solid::cube({60, 30, 12}) + Solid::cube({60, 10, 16}).translate({0, 20, 0});
  const FaceFrame top{{0, 0, 12}, {0, 0, 1}, {0, 1, 0}};
  const std::vector<FaceTool> cutters = {
      hole(10, 8, 4, 12),    hole(20, 8, 6, 12),  hole(30, 8, 3.5, 12),
      hole(44, 8, 4, 12),    hole(47, 10, 4, 12),  // these two overlap
      hole(55, 18.5, 4, 12),                       // its chamfer reaches into the higher step's wall
  };
  FaceReport report;
  const Solid fast = cutIntoFace(block, top, cutters, &report);
  std::vector<Solid> tools;
  for (const FaceTool& c : cutters) tools.push_back(c.tool);
  const Solid plain = block - Solid::unionOf(tools);
  EXPECT_EQ(report.direct, 3);
  EXPECT_EQ(report.boolean, 3);
  expectSameSolid(fast, plain);
}

}  // namespace
}  // namespace kantholz::geo

namespace kantholz::geo {
namespace {

// Pegs standing on a board (front face z = 4), each an extrusion along X of
// a profile that starts 0.01 inside the board; its part above the face is
// the same profile cut at the face.
FaceTool peg(double x0, double x1, double y0, double y1) {
  const CrossSection profile = polygon({{y0, 3.99}, {y1, 3.99}, {y1, 20}, {y1 + 3, 24}, {y0, 24}});
  const CrossSection above = profile ^ rectXY(y0 - 1, 4, y1 + 4, 25);
  return {extrudeAlongX(profile, x1 - x0).translate({x0, 0, 0}), extrudeAlongX(above, x1 - x0).translate({x0, 0, 0})};
}

TEST(FaceTools, PegsAddedOnABoard) {
  const Solid board = Solid::extrude(roundedRect(100, 40, 4), 4);
  const FaceFrame front{{0, 0, 4}, {0, 0, 1}, {0, 1, 0}};
  const std::vector<FaceTool> pegs = {peg(10, 20, 10, 16), peg(40, 50, 10, 16), peg(70, 80, 10, 16),
                                      peg(95, 105, 10, 16)};  // over the edge
  FaceReport report;
  const Solid fast = addOnFace(board, front, pegs, &report);
  std::vector<Solid> tools;
  for (const FaceTool& p : pegs) tools.push_back(p.tool);
  const Solid plain = board + Solid::unionOf(tools);
  EXPECT_EQ(report.direct, 3);
  EXPECT_EQ(report.boolean, 1);
  expectSameSolid(fast, plain);
}

}  // namespace
}  // namespace kantholz::geo
