// Booleans of solids: invariants over seeded random cases, degenerate
// contacts, fast paths, batched unions and determinism.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include "geometry/kernel.h"
#include "mesh_checks.h"

namespace kantholz::geo {
namespace {

using test::eulerCharacteristic;
using test::manifoldProblem;
using test::sameMesh;

// A separate mesh with the same shape (not a copy of the value); only for
// shapes whose coordinates floats hold exactly.
Solid rebuilt(const Solid& s) { return Solid::ofMesh(s.getMesh()); }

// Where a result touches itself along an edge or at a point, the shared
// vertices are copies at one position, so volumes stay exact.
void expectSound(const Solid& s, double volume, const char* what, double tolerance = 1e-9) {
  SCOPED_TRACE(what);
  EXPECT_NEAR(s.volume(), volume, tolerance * std::max(1.0, volume));
  EXPECT_EQ(manifoldProblem(s), "");
}

TEST(SolidBoolean, OverlappingBoxes) {
  Solid a = Solid::cube({2, 2, 2}), b = Solid::cube({2, 2, 2}).translate({1, 1, 1});
  expectSound(a + b, 15, "union");
  expectSound(a - b, 7, "difference");
  expectSound(a ^ b, 1, "intersection");
  EXPECT_EQ(eulerCharacteristic(a + b), 2);
  EXPECT_EQ((a + b).decompose().size(), 1u);
}

TEST(SolidBoolean, SolidWithItself) {
  auto make = [] { return Solid::cylinder(3, 2, 1, 16).rotate(10, 20, 30); };
  Solid a = make(), a2 = make();
  ASSERT_FALSE(a2.sameAs(a));
  EXPECT_TRUE((a - a2).isEmpty());
  expectSound(a + a2, a.volume(), "union with itself");
  expectSound(a ^ a2, a.volume(), "intersection with itself");
  EXPECT_TRUE((a - a).isEmpty());
  EXPECT_TRUE((a + a).sameAs(a));
}

TEST(SolidBoolean, FaceContacts) {
  Solid a = Solid::cube({1, 1, 1});
  // Face to face, boxes touching: union is one manifold body, not two
  // meshes that share a face.
  Solid right = rebuilt(a.translate({1, 0, 0}));
  Solid u = a + right;
  expectSound(u, 2, "touching union");
  EXPECT_EQ(u.decompose().size(), 1u);
  EXPECT_EQ(eulerCharacteristic(u), 2);
  expectSound(a - right, 1, "touching difference");
  EXPECT_TRUE((a ^ right).isEmpty());
  // Partial face contact, offset sideways.
  Solid shifted = Solid::cube({1, 1, 1}).translate({1, 0.5, 0.25});
  expectSound(a + shifted, 2, "partial face union");
  EXPECT_EQ((a + shifted).decompose().size(), 1u);
  // An L-shaped body with a cube filling its notch: the boxes overlap but
  // the solids only share faces.
  Solid l = Solid::cube({2, 2, 1}) - Solid::cube({1, 1, 1}).translate({1, 1, 0});
  Solid notch = Solid::cube({1, 1, 1}).translate({1, 1, 0});
  expectSound(l, 3, "L");
  expectSound(l - notch, 3, "L minus notch");
  expectSound(l + notch, 4, "L plus notch");
  EXPECT_TRUE((l ^ notch).isEmpty());
  // Coplanar top faces: a pocket flush with the top.
  Solid pocket = Solid::cube({4, 4, 2}) - Solid::cube({2, 2, 1}).translate({1, 1, 1});
  expectSound(pocket, 28, "pocket");
  EXPECT_EQ(eulerCharacteristic(pocket), 2);
}

TEST(SolidBoolean, EdgeAndVertexContacts) {
  Solid a = Solid::cube({1, 1, 1});
  struct Case {
    const char* name;
    Vec3 offset;
  } cases[] = {{"edge", {1, 1, 0}}, {"vertex", {1, 1, 1}}, {"half edge", {1, 1, 0.5}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Solid b = Solid::cube({1, 1, 1}).translate(c.offset);
    expectSound(a + b, 2, "union", 1e-5);
    expectSound(a - b, 1, "difference", 1e-5);
    EXPECT_NEAR((a ^ b).volume(), 0, 1e-12);
  }
  // A difference whose result is two cubes touching along an edge.
  Solid slab = Solid::cube({2, 2, 1});
  Solid cut = Solid::cube({1, 1, 1}) + Solid::cube({1, 1, 1}).translate({1, 1, 0});
  Solid rest = slab - rebuilt(Solid::cube({1, 1, 1}).translate({1, 0, 0})) -
               rebuilt(Solid::cube({1, 1, 1}).translate({0, 1, 0}));
  expectSound(rest, 2, "checkerboard difference", 1e-5);
  expectSound(slab - cut, 2, "difference by edge-touching cutter", 1e-5);
}

// Contacts the templates make all the time: an inlay flush in its pocket,
// cavities that share a wall plane, rims of two solids on one ring of edges,
// and lengths that reach one plane along different sums or differences.
TEST(SolidBoolean, TouchingOperandsOfTheTemplates) {
  struct Case {
    const char* name;
    Solid result;
    double volume;
    std::size_t bodies;
  };
  const Solid plate = Solid::cube({20, 20, 2});
  const Solid squarePocket = Solid::cube({10, 10, 1}).translate({5, 5, 1});
  const Solid roundPocket = Solid::cylinder(1, 4, -1, 24).translate({10, 10, 1});
  const Solid block = Solid::cube({10, 6, 4});
  const Solid cavities =
      Solid::unionOf({Solid::cube({4, 4, 3}).translate({1, 1, 1}), Solid::cube({4, 4, 3}).translate({5, 1, 1})});
  const Solid lower = Solid::cylinder(2, 3, -1, 32), upper = Solid::cylinder(1, 3, 2, 32).translate({0, 0, 2});
  const double sum = 0.1 * 3;  // 0.30000000000000004
  // A rib a third of the block high, set at the block's height less its own.
  const Solid rib = Solid::extrude(CrossSection::square({5, 5}), 7.0 / 3).translate({0, 0, 7 - 7.0 / 3});
  const Case cases[] = {
      {"square inlay flush in its pocket", (plate - squarePocket) + rebuilt(squarePocket), 800, 1},
      {"round inlay flush in its pocket", (plate - roundPocket) + roundPocket, 800, 1},
      {"inlay and plate as two colours", (plate - roundPocket) ^ roundPocket, 0, 0},
      {"cavities sharing a wall plane", block - cavities, 240 - 96, 1},
      {"rims on one ring of edges", lower + upper, lower.volume() + upper.volume(), 1},
      {"rims, difference", (lower + upper) - upper, lower.volume(), 1},
      {"one plane along two sums", Solid::cube({sum, 1, 1}) + Solid::cube({1, 1, 1}).translate({0.3, 0, 0}), 1.3, 1},
      {"rib ending at the top of its block", Solid::cube({10, 10, 7}) + rib, 700, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(c.result.volume(), c.volume, 1e-9 * std::max(1.0, c.volume));
    EXPECT_EQ(manifoldProblem(c.result), "");
    EXPECT_EQ(c.result.decompose().size(), c.bodies);
    if (c.bodies == 1) {
      EXPECT_EQ(eulerCharacteristic(c.result), 2);
    }
  }
}

TEST(SolidBoolean, FastPaths) {
  Solid a = Solid::cube({1, 1, 1}), far = Solid::cylinder(1, 0.5, -1, 8).translate({5, 0, 0});
  Solid u = a + far;
  // Apart: plain concatenation of both meshes.
  EXPECT_EQ(u.numTri(), a.numTri() + far.numTri());
  EXPECT_EQ(u.numVert(), a.numVert() + far.numVert());
  EXPECT_EQ(u.decompose().size(), 2u);
  EXPECT_EQ(manifoldProblem(u), "");
  EXPECT_TRUE((a - far).sameAs(a));
  EXPECT_TRUE((a ^ far).isEmpty());
  // Empty operands.
  EXPECT_TRUE((a + Solid()).sameAs(a));
  EXPECT_TRUE((Solid() + a).sameAs(a));
  EXPECT_TRUE((a - Solid()).sameAs(a));
  EXPECT_TRUE((Solid() - a).isEmpty());
  EXPECT_TRUE((a ^ Solid()).isEmpty());
  // The same solid built twice (three screw holes at one spot): a plain
  // result, where the corefinement of faces that all coincide takes seconds.
  const Solid hole = Solid::cylinder(12, 2.25, -1, 32) + Solid::cylinder(4, 4.6, -1, 48).translate({0, 0, 8});
  const Solid again = Solid::cylinder(12, 2.25, -1, 32) + Solid::cylinder(4, 4.6, -1, 48).translate({0, 0, 8});
  ASSERT_FALSE(again.sameAs(hole));
  EXPECT_TRUE((hole + again).sameAs(hole));
  EXPECT_TRUE((hole ^ again).sameAs(hole));
  EXPECT_TRUE((hole - again).isEmpty());
  EXPECT_TRUE(Solid::unionOf({hole, again, hole}).sameAs(hole));
  // Boxes that touch take the real Boolean and give one body.
  Solid touching = a + Solid::cube({1, 1, 1}).translate({0, 0, 1});
  EXPECT_EQ(touching.decompose().size(), 1u);
  EXPECT_EQ(eulerCharacteristic(touching), 2);
  EXPECT_LT(touching.numVert(), 16u);
}

TEST(SolidBoolean, BatchedUnion) {
  // 30 disjoint cubes: one concatenation.
  std::vector<Solid> apart;
  for (int i = 0; i < 30; ++i) apart.push_back(Solid::cube({1, 1, 1}).translate({2.0 * i, 0, 0}));
  Solid all = Solid::unionOf(apart);
  EXPECT_EQ(all.numTri(), 30 * 12u);
  EXPECT_EQ(all.decompose().size(), 30u);
  EXPECT_NEAR(all.volume(), 30, 1e-9);
  // A staircase of overlapping boxes: box i spans x in [i, i + 2].
  std::vector<Solid> chain;
  for (int i = 0; i < 20; ++i) chain.push_back(Solid::cube({2, 1, 1}).translate({1.0 * i, 0, 0.1 * i}));
  Solid c = Solid::unionOf(chain);
  EXPECT_EQ(c.decompose().size(), 1u);
  EXPECT_EQ(manifoldProblem(c), "");
  // Exact volume: each box adds its own volume minus the overlap with the
  // previous box (1 x 1 x 0.9).
  EXPECT_NEAR(c.volume(), 2 + 19 * (2 - 0.9), 1e-9);
  EXPECT_TRUE(Solid::unionOf({}).isEmpty());
  EXPECT_NEAR(Solid::unionOf({Solid::cube({1, 1, 1}), Solid()}).volume(), 1, 1e-12);
}

// Seeded random operands: boxes on a coarse grid (many coplanar and touching
// faces), cylinders, rotated boxes, and exact face-to-face neighbours.
class RandomSolids {
 public:
  explicit RandomSolids(std::uint32_t seed) : gen_(seed) {}
  double uniform(double lo, double hi) { return lo + (hi - lo) * (gen_() / 4294967296.0); }
  double grid(double lo, double hi, double step) {
    return lo + step * static_cast<int>(uniform(0, (hi - lo) / step + 1));
  }
  int pick(int n) { return static_cast<int>(gen_() % static_cast<std::uint32_t>(n)); }

  Solid any() {
    switch (pick(4)) {
      case 0:
        return Solid::cube({grid(1, 4, 0.5), grid(1, 4, 0.5), grid(1, 4, 0.5)})
            .translate({grid(0, 3, 0.5), grid(0, 3, 0.5), grid(0, 3, 0.5)});
      case 1:
        return Solid::cylinder(uniform(1, 4), uniform(0.5, 2), uniform(0, 2), 6 + pick(20))
            .translate({uniform(1, 4), uniform(1, 4), uniform(0, 3)});
      case 2: {
        double angles[] = {0, 90, 180, 30, 45, 17.5};
        return Solid::cube({uniform(1, 4), uniform(1, 4), uniform(1, 4)}, true)
            .rotate(angles[pick(6)], angles[pick(6)], uniform(0, 360))
            .translate({uniform(1, 4), uniform(1, 4), uniform(1, 4)});
      }
      default:
        return Solid::extrude(CrossSection::circle(uniform(1, 2), 5 + pick(10)) - CrossSection::circle(0.5, 6),
                              grid(1, 3, 0.5))
            .translate({grid(1, 4, 0.5), grid(1, 4, 0.5), grid(0, 2, 0.5)});
    }
  }

  // A neighbour of `a` that touches it or overlaps it along a shared plane.
  Solid neighbour(const Solid& a) {
    Box b = a.boundingBox();
    Vec3 s = b.size();
    Vec3 offset{};
    double shift[] = {s.x, s.y, s.z};
    int axis = pick(3);
    double amount = shift[axis] * (pick(2) ? 1.0 : 0.5);
    if (axis == 0) offset.x = amount;
    if (axis == 1) offset.y = amount;
    if (axis == 2) offset.z = amount;
    return a.translate(offset);
  }

 private:
  std::mt19937 gen_;
};

TEST(SolidBoolean, RandomCasesKeepVolumeIdentityAndClosedness) {
  RandomSolids rnd(20261214);
  int cases = 0;
  for (int i = 0; i < 300; ++i) {
    Solid a = rnd.any();
    Solid b = (i % 4 == 3) ? rnd.neighbour(a) : rnd.any();
    SCOPED_TRACE("case " + std::to_string(i));
    Solid u = a + b, n = a ^ b, d = a - b;
    double va = a.volume(), vb = b.volume();
    double tol = 1e-6 * (va + vb);
    EXPECT_NEAR(u.volume() + n.volume(), va + vb, tol);
    EXPECT_NEAR(d.volume() + n.volume(), va, tol);
    EXPECT_GE(u.volume(), std::max(va, vb) - tol);
    EXPECT_EQ(manifoldProblem(u), "");
    EXPECT_EQ(manifoldProblem(n), "");
    EXPECT_EQ(manifoldProblem(d), "");
    ++cases;
  }
  EXPECT_EQ(cases, 300);
}

// Chains of Booleans on boxes with integer corners in a 4 x 4 x 4 grid:
// contacts along faces, edges and corners are everywhere, and each result
// feeds the next operation. The exact volume comes from counting unit cells.
TEST(SolidBoolean, RandomGridChainsMatchCellCounts) {
  std::mt19937 gen(4242);
  auto pick = [&](int n) { return static_cast<int>(gen() % static_cast<std::uint32_t>(n)); };
  int failures = 0;
  for (int chain = 0; chain < 40; ++chain) {
    SCOPED_TRACE("chain " + std::to_string(chain));
    std::vector<bool> cells(64, false);
    Solid solid;
    for (int step = 0; step < 5; ++step) {
      int x0 = pick(4), y0 = pick(4), z0 = pick(4);
      int x1 = x0 + 1 + pick(4 - x0), y1 = y0 + 1 + pick(4 - y0), z1 = z0 + 1 + pick(4 - z0);
      Solid box =
          Solid::cube({1.0 * (x1 - x0), 1.0 * (y1 - y0), 1.0 * (z1 - z0)}).translate({1.0 * x0, 1.0 * y0, 1.0 * z0});
      int op = step == 0 ? 0 : pick(3);
      for (int i = 0; i < 64; ++i) {
        int x = i % 4, y = i / 4 % 4, z = i / 16;
        bool in = x >= x0 && x < x1 && y >= y0 && y < y1 && z >= z0 && z < z1;
        cells[i] = op == 0 ? (cells[i] || in) : op == 1 ? (cells[i] && !in) : (cells[i] && in);
      }
      try {
        solid = op == 0 ? solid + box : op == 1 ? solid - box : solid ^ box;
      } catch (const KernelError& e) {
        EXPECT_GT(std::string(e.what()).size(), 10u);
        ++failures;
        break;
      }
      double expected = static_cast<double>(std::count(cells.begin(), cells.end(), true));
      ASSERT_NEAR(solid.volume(), expected, 1e-4) << "after step " << step << " (op " << op << ")";
      ASSERT_EQ(manifoldProblem(solid), "") << "after step " << step;
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(SolidBoolean, Deterministic) {
  auto build = [] {
    Solid plate = Solid::cube({20, 20, 3});
    std::vector<Solid> holes;
    for (int i = 0; i < 5; ++i) {
      holes.push_back(Solid::cylinder(5, 1.5, 2.5, 24).rotate(5.0 * i, 0, 0).translate({3.0 + 3.5 * i, 10, -1}));
    }
    return plate - Solid::unionOf(holes);
  };
  Solid x = build(), y = build();
  EXPECT_TRUE(sameMesh(x, y));
  EXPECT_EQ(manifoldProblem(x), "");
}

}  // namespace
}  // namespace kantholz::geo
