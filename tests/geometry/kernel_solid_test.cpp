// Solids without Booleans: primitives, extrusion, revolution, hulls,
// transforms, measures, mesh access and simplification.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "geometry/kernel.h"
#include "mesh_checks.h"

namespace kantholz::geo {
namespace {

using test::eulerCharacteristic;
using test::manifoldProblem;

double ngonArea(double r, int n) { return n / 2.0 * r * r * std::sin(2 * std::numbers::pi / n); }

void expectBox(const Box& b, Vec3 min, Vec3 max, double eps = 1e-9) {
  EXPECT_NEAR(b.min.x, min.x, eps);
  EXPECT_NEAR(b.min.y, min.y, eps);
  EXPECT_NEAR(b.min.z, min.z, eps);
  EXPECT_NEAR(b.max.x, max.x, eps);
  EXPECT_NEAR(b.max.y, max.y, eps);
  EXPECT_NEAR(b.max.z, max.z, eps);
}

TEST(Solid, KnownVolumesAndClosedness) {
  CrossSection ring = CrossSection::square({10, 10}) - CrossSection::square({4, 4}).translate({3, 3});
  CrossSection twoRings = CrossSection::circle(3, 32) + CrossSection::circle(3, 32).translate({10, 0});
  CrossSection rect = CrossSection::square({2, 5}).translate({3, 0});  // radius 3..5, z 0..5
  struct Case {
    const char* name;
    Solid solid;
    double volume;
    int components;
  } cases[] = {
      {"cube", Solid::cube({2, 3, 4}), 24, 1},
      {"centred cube", Solid::cube({2, 2, 2}, true), 8, 1},
      {"cylinder 12", Solid::cylinder(5, 2, -1, 12), 5 * ngonArea(2, 12), 1},
      {"cone", Solid::cylinder(3, 2, 0, 16), 3 * ngonArea(2, 16) / 3, 1},
      {"inverted cone", Solid::cylinder(3, 0, 2, 16), 3 * ngonArea(2, 16) / 3, 1},
      // Similar polygons: h/3 (A1 + A2 + sqrt(A1 A2)).
      {"frustum", Solid::cylinder(6, 2, 1, 20),
       6.0 / 3 * (ngonArea(2, 20) + ngonArea(1, 20) + std::sqrt(ngonArea(2, 20) * ngonArea(1, 20))), 1},
      {"extruded frame", Solid::extrude(ring, 2), 2 * 84, 1},
      {"two extruded circles", Solid::extrude(twoRings, 1), 2 * ngonArea(3, 32), 2},
      {"revolved tube", Solid::revolve(rect, 24), 5 * (ngonArea(5, 24) - ngonArea(3, 24)), 1},
      {"revolved quarter", Solid::revolve(rect, 64, 90), 5 * (ngonArea(5, 64) - ngonArea(3, 64)) / 4, 1},
      {"revolved disc touching axis", Solid::revolve(CrossSection::square({4, 1}), 16), ngonArea(4, 16), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Shapes from 2D pass through the micrometre grid of the outlines.
    EXPECT_NEAR(c.solid.volume(), c.volume, 1e-6 * std::max(1.0, c.volume));
    EXPECT_EQ(manifoldProblem(c.solid), "");
    EXPECT_EQ(c.solid.decompose().size(), static_cast<std::size_t>(c.components));
    long genus0 = 2 * c.components;
    if (std::string(c.name) == "extruded frame" || std::string(c.name) == "revolved tube") genus0 = 0;
    EXPECT_EQ(eulerCharacteristic(c.solid), genus0);
  }
}

TEST(Solid, EmptyInputsGiveEmptySolids) {
  EXPECT_TRUE(Solid().isEmpty());
  EXPECT_TRUE(Solid::cube({0, 1, 1}).isEmpty());
  EXPECT_TRUE(Solid::cylinder(0, 1).isEmpty());
  EXPECT_TRUE(Solid::cylinder(1, 0, 0).isEmpty());
  EXPECT_TRUE(Solid::extrude(CrossSection(), 1).isEmpty());
  EXPECT_TRUE(Solid::extrude(CrossSection::square({1, 1}), 0).isEmpty());
  EXPECT_TRUE(Solid::revolve(CrossSection::square({1, 1}).translate({-2, 0})).isEmpty());
  EXPECT_TRUE(Solid::hull(std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}).isEmpty());
  EXPECT_EQ(Solid().volume(), 0);
  EXPECT_TRUE(Solid().boundingBox().isEmpty());
  EXPECT_EQ(Solid().getMesh().numTri(), 0u);
}

TEST(Solid, CylinderGeometry) {
  Solid c = Solid::cylinder(4, 1, 2, 8, true);
  expectBox(c.boundingBox(), {-2, -2, -2}, {2, 2, 2}, 1e-12);
  // First vertex of each ring on +x.
  Solid::Mesh m = c.getMesh();
  bool onX = false;
  for (std::size_t i = 0; i < m.numVert(); ++i) {
    if (m.vertProperties[3 * i] == 2.0f && m.vertProperties[3 * i + 1] == 0.0f) onX = true;
  }
  EXPECT_TRUE(onX);
  EXPECT_EQ(Solid::cylinder(1, 1).numVert(), 128u);  // global 64 per ring
}

TEST(Solid, RevolveKeepsOnlyPositiveRadius) {
  // Half of the square lies at x < 0 and is dropped.
  Solid r = Solid::revolve(CrossSection::square({4, 2}, true), 32);
  EXPECT_NEAR(r.volume(), 2 * ngonArea(2, 32), 1e-9);
  EXPECT_EQ(manifoldProblem(r), "");
}

TEST(Solid, ExtrudeShapesWhoseRingsTouchAtAPoint) {
  // Two squares meeting at one corner: the extrusion must still be closed
  // and edge-manifold.
  CrossSection s = CrossSection::square({1, 1}) + CrossSection::square({1, 1}).translate({1, 1});
  Solid e = Solid::extrude(s, 1);
  // The copies of the shared edge move 1e-6 mm apart.
  EXPECT_NEAR(e.volume(), 2, 1e-5);
  EXPECT_EQ(manifoldProblem(e), "");
  // A square with a hole touching its border at one point.
  CrossSection notch =
      CrossSection::ofPolygons({{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{2, 0}, {1, 1}, {3, 1}}}, FillRule::EvenOdd);
  Solid n = Solid::extrude(notch, 2);
  EXPECT_NEAR(n.volume(), 2 * (16 - 1), 1e-5);
  EXPECT_EQ(manifoldProblem(n), "");
}

TEST(Solid, Hulls) {
  // Two thin slabs of different size: a frustum of square section.
  Solid bottom = Solid::cube({10, 10, 0.001}, true).translate({0, 0, 0.0005});
  Solid top = Solid::cube({4, 4, 0.001}, true).translate({0, 0, 5 - 0.0005});
  Solid loft = Solid::hull({bottom, top});
  // The sides run from the top of the wide slab to the top of the narrow one:
  // a 0.001 high prism under a frustum.
  EXPECT_NEAR(loft.volume(), 0.001 * 100 + 4.999 / 3 * (100 + 16 + 40), 1e-9);
  EXPECT_EQ(manifoldProblem(loft), "");
  expectBox(loft.boundingBox(), {-5, -5, 0}, {5, 5, 5});
  Solid tetra = Solid::hull(std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.1, 0.1, 0.1}});
  EXPECT_NEAR(tetra.volume(), 1.0 / 6, 1e-12);
  EXPECT_EQ(tetra.numVert(), 4u);
  EXPECT_NEAR(Solid::cube({1, 2, 3}).hull().volume(), 6, 1e-12);
}

TEST(Solid, RotationsByRightAnglesAreExact) {
  Solid c = Solid::cube({1, 2, 3}).translate({0.1, 0.2, 0.3});
  // x then y then z.
  Box b = c.rotate(90, 0, 0).boundingBox();  // (x, y, z) -> (x, -z, y)
  EXPECT_EQ(b.min.x, 0.1);
  EXPECT_EQ(b.min.y, -3.3);
  EXPECT_EQ(b.max.y, -0.3);
  EXPECT_EQ(b.min.z, 0.2);
  b = c.rotate(90, 0, 90).boundingBox();  // then (x, y, z) -> (-y, x, z)
  EXPECT_EQ(b.min.x, 0.3);
  EXPECT_EQ(b.max.x, 3.3);
  EXPECT_EQ(b.min.y, 0.1);
  EXPECT_EQ(b.min.z, 0.2);
  b = c.rotate(0, 90, 0).boundingBox();  // (x, y, z) -> (z, y, -x)
  EXPECT_EQ(b.min.x, 0.3);
  EXPECT_EQ(b.max.z, -0.1);
  // Four quarter turns give back the same coordinates exactly.
  Solid back = c.rotate(0, 0, 90).rotate(0, 0, 90).rotate(0, 0, 180).rotate(-270, 0, 0).rotate(-90, 0, 0);
  EXPECT_TRUE(test::sameMesh(back, c));
  EXPECT_NEAR(c.rotate(17, 33, 71).volume(), 6, 1e-9);
}

TEST(Solid, MirrorAndNegativeTransformsStayOutwardFacing) {
  Solid c = Solid::cylinder(2, 1, 0.5, 12).translate({3, 0, 0});
  Solid m = c.mirror({1, 0, 0});
  EXPECT_NEAR(m.volume(), c.volume(), 1e-9);
  EXPECT_NEAR(m.boundingBox().max.x, -2, 1e-12);
  EXPECT_EQ(manifoldProblem(m), "");
  Solid d = c.mirror({1, 1, 1});
  EXPECT_NEAR(d.volume(), c.volume(), 1e-9);
  Solid s = c.scale({-1, 2, 1});
  EXPECT_NEAR(s.volume(), 2 * c.volume(), 1e-9);
  Solid t = c.transform(Mat3x4{{{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 5}}});
  EXPECT_NEAR(t.volume(), c.volume(), 1e-9);
  EXPECT_NEAR(t.boundingBox().min.z, 5, 1e-12);
  EXPECT_TRUE(c.scale({1, 0, 1}).isEmpty());
}

TEST(Solid, MeasuresAndMeshAccess) {
  Solid c = Solid::cube({1, 2, 3});
  EXPECT_NEAR(c.surfaceArea(), 2 * (2 + 3 + 6), 1e-12);
  EXPECT_EQ(c.numVert(), 8u);
  EXPECT_EQ(c.numTri(), 12u);
  EXPECT_EQ(c.numEdge(), 18u);
  Solid::Mesh m = c.getMesh();
  EXPECT_EQ(m.numProp, 3);
  EXPECT_EQ(m.numVert(), 8u);
  Solid back = Solid::ofMesh(m);
  EXPECT_NEAR(back.volume(), 6, 1e-12);
  // Copies share the mesh; operations that change nothing keep it.
  Solid copy = c;
  EXPECT_TRUE(copy.sameAs(c));
  EXPECT_TRUE(c.translate({0, 0, 0}).sameAs(c));
  EXPECT_FALSE(back.sameAs(c));
}

// Corners a few 1e-6 mm apart or off a face plane fall together or into the
// plane once rounded for the files; the file mesh then has neither triangles
// without area nor open edges.
TEST(Solid, FileMeshHasNoTrianglesWithoutAreaInFloats) {
  std::vector<Vec3> points;
  for (double x : {0.0, 10.0})
    for (double y : {0.0, 10.0})
      for (double z : {0.0, 10.0}) points.push_back({x, y, z});
  points.push_back({10 + 1e-6, 5, 5});
  points.push_back({10 + 1e-6, 5 + 2e-6, 5});
  points.push_back({5, -1e-7, 10});
  const Solid bumpy = Solid::hull(points);
  ASSERT_EQ(bumpy.numVert(), 11u);
  const Solid::Mesh m = bumpy.getMesh();
  EXPECT_LT(m.numTri(), bumpy.numTri());
  for (std::size_t t = 0; t < m.numTri(); ++t) {
    const float* p[3];
    for (int k = 0; k < 3; ++k) p[k] = &m.vertProperties[3 * m.triVerts[3 * t + k]];
    const double u[3] = {double(p[1][0]) - p[0][0], double(p[1][1]) - p[0][1], double(p[1][2]) - p[0][2]};
    const double w[3] = {double(p[2][0]) - p[0][0], double(p[2][1]) - p[0][1], double(p[2][2]) - p[0][2]};
    const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    EXPECT_TRUE(n[0] != 0 || n[1] != 0 || n[2] != 0) << "triangle " << t << " has no area";
  }
  EXPECT_EQ(test::manifoldProblem(bumpy), "");
  EXPECT_NEAR(Solid::ofMesh(m).volume(), 1000, 1e-3);
}

TEST(Solid, OfMeshRejectsBrokenMeshes) {
  Solid::Mesh m = Solid::cube({1, 1, 1}).getMesh();
  Solid::Mesh open = m;
  open.triVerts.resize(open.triVerts.size() - 3);
  Solid::Mesh flipped = m;
  std::swap(flipped.triVerts[1], flipped.triVerts[2]);
  Solid::Mesh badIndex = m;
  badIndex.triVerts[0] = 99;
  Solid::Mesh ragged = m;
  ragged.vertProperties.pop_back();
  for (const Solid::Mesh* bad : {&open, &flipped, &badIndex, &ragged}) {
    EXPECT_THROW(Solid::ofMesh(*bad), KernelError);
  }
  try {
    Solid::ofMesh(open);
  } catch (const KernelError& e) {
    EXPECT_NE(std::string(e.what()).find("geschlossen"), std::string::npos);
  }
}

TEST(Solid, DecomposeSplitsComponents) {
  Solid a = Solid::cube({1, 1, 1}), b = Solid::cube({1, 1, 1}).translate({3, 0, 0});
  Solid c = Solid::cylinder(1, 1, -1, 8).translate({0, 5, 0});
  auto parts = Solid::unionOf({a, b, c}).decompose();
  ASSERT_EQ(parts.size(), 3u);
  double total = 0;
  for (const Solid& p : parts) {
    total += p.volume();
    EXPECT_EQ(manifoldProblem(p), "");
    EXPECT_EQ(eulerCharacteristic(p), 2);
  }
  EXPECT_NEAR(total, 2 + c.volume(), 1e-9);
}

TEST(Solid, SimplifyCollapsesShortEdgesAndStaysClosed) {
  // Shapes with steps of 0.0005 mm: simplify(0.001) removes them.
  CrossSection stepped = CrossSection::ofPolygons({{{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 5.0005}, {0, 5.0005}}});
  struct Case {
    const char* name;
    Solid solid;
  } cases[] = {
      {"extruded step", Solid::extrude(stepped, 3)},
      {"union with a raised neighbour",
       Solid::cube({10, 10, 10}) + Solid::cube({10, 10, 10}).translate({5, 5, 0.0005})},
      // The corner at 90° (y = 5) is cut off 1e-5 deep: a chord of about
      // 2e-4 and slivers beside it.
      {"cylinder with its corner cut off",
       Solid::cylinder(10, 5, -1, 32) - Solid::cube({20, 20, 20}).translate({-10, 4.99999, -5})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(manifoldProblem(c.solid), "");
    Solid simple = c.solid.simplify(0.001);
    EXPECT_LT(simple.numTri(), c.solid.numTri());
    EXPECT_EQ(manifoldProblem(simple), "");
    EXPECT_NEAR(simple.volume(), c.solid.volume(), 0.01);
    // No edge shorter than the tolerance is left.
    Solid::Mesh m = simple.getMesh();
    double shortest = 1e9;
    for (std::size_t t = 0; t < m.numTri(); ++t) {
      for (int j = 0; j < 3; ++j) {
        std::uint32_t a = m.triVerts[3 * t + j], b = m.triVerts[3 * t + (j + 1) % 3];
        double dx = m.vertProperties[3 * a] - m.vertProperties[3 * b];
        double dy = m.vertProperties[3 * a + 1] - m.vertProperties[3 * b + 1];
        double dz = m.vertProperties[3 * a + 2] - m.vertProperties[3 * b + 2];
        shortest = std::min(shortest, std::sqrt(dx * dx + dy * dy + dz * dz));
      }
    }
    EXPECT_GE(shortest, 0.001);
  }
  // Nothing to do: the very same solid comes back.
  Solid c = Solid::cylinder(2, 1);
  EXPECT_TRUE(c.simplify(0.001).sameAs(c));
}

}  // namespace
}  // namespace kantholz::geo
