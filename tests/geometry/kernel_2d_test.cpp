// 2D shapes: fill rules, Booleans, offsets, transforms and decomposition,
// checked by area, bounds and ring orientation.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "geometry/kernel.h"

namespace kantholz::geo {
namespace {

constexpr double kEps = 1e-5;

double signedArea(const SimplePolygon& p) {
  double a = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const Vec2 &u = p[i], &v = p[(i + 1) % p.size()];
    a += u.x * v.y - v.x * u.y;
  }
  return a / 2;
}

// Area of a regular n-gon with circumradius r.
double ngonArea(double r, int n) { return n / 2.0 * r * r * std::sin(2 * std::numbers::pi / n); }

SimplePolygon rectRing(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }
SimplePolygon reversed(SimplePolygon p) { return {p.rbegin(), p.rend()}; }

TEST(CrossSection, SquareAndCircle) {
  CrossSection s = CrossSection::square({4, 3});
  EXPECT_NEAR(s.area(), 12, kEps);
  Rect r = s.bounds();
  EXPECT_DOUBLE_EQ(r.min.x, 0);
  EXPECT_DOUBLE_EQ(r.max.y, 3);
  Rect c = CrossSection::square({4, 3}, true).bounds();
  EXPECT_DOUBLE_EQ(c.min.x, -2);
  EXPECT_DOUBLE_EQ(c.max.y, 1.5);
  EXPECT_TRUE(CrossSection::square({0, 3}).isEmpty());

  CrossSection circle = CrossSection::circle(10, 6);
  Polygons p = circle.toPolygons();
  ASSERT_EQ(p.size(), 1u);
  ASSERT_EQ(p[0].size(), 6u);
  // Vertex k at 60°·k, the first on +x.
  EXPECT_NEAR(p[0][0].x, 10, 1e-6);
  EXPECT_NEAR(p[0][0].y, 0, 1e-6);
  EXPECT_NEAR(p[0][1].x, 5, 1e-6);
  EXPECT_NEAR(p[0][1].y, 10 * std::sqrt(3.0) / 2, 1e-6);
  EXPECT_NEAR(circle.area(), ngonArea(10, 6), 1e-4);
}

TEST(CrossSection, CircleUsesGlobalSegmentCount) {
  EXPECT_EQ(circularSegments(), 64);
  EXPECT_EQ(CrossSection::circle(5).numVert(), 64u);
  EXPECT_EQ(CrossSection::circle(5, 2).numVert(), 64u);
  setCircularSegments(20);
  EXPECT_EQ(CrossSection::circle(5).numVert(), 20u);
  setCircularSegments(64);
}

TEST(CrossSection, FillRules) {
  // Two overlapping counter-clockwise squares (overlap 1 x 2) and a third
  // clockwise one inside the first.
  SimplePolygon a = rectRing(0, 0, 2, 2), b = rectRing(1, 0, 3, 2);
  struct Case {
    const char* name;
    Polygons polys;
    FillRule rule;
    double area;
  } cases[] = {
      {"nonzero union", {a, b}, FillRule::NonZero, 6},
      {"evenodd drops overlap", {a, b}, FillRule::EvenOdd, 4},
      {"positive union", {a, b}, FillRule::Positive, 6},
      {"positive cw hole", {rectRing(0, 0, 4, 4), reversed(rectRing(1, 1, 2, 2))}, FillRule::Positive, 15},
      {"nonzero cw ring alone fills", {reversed(a)}, FillRule::NonZero, 4},
      {"positive cw ring alone is empty", {reversed(a)}, FillRule::Positive, 0},
      {"evenodd nested ccw is a hole", {rectRing(0, 0, 4, 4), rectRing(1, 1, 2, 2)}, FillRule::EvenOdd, 15},
      {"nonzero nested ccw fills", {rectRing(0, 0, 4, 4), rectRing(1, 1, 2, 2)}, FillRule::NonZero, 16},
  };
  for (const Case& c : cases) {
    CrossSection s = CrossSection::ofPolygons(c.polys, c.rule);
    EXPECT_NEAR(s.area(), c.area, kEps) << c.name;
    EXPECT_EQ(s.isEmpty(), c.area == 0) << c.name;
  }
}

TEST(CrossSection, OutputRingsAreOrientedOuterCcwHoleCw) {
  CrossSection frame = CrossSection::square({10, 10}) - CrossSection::square({4, 4}).translate({3, 3});
  Polygons p = frame.toPolygons();
  ASSERT_EQ(p.size(), 2u);
  int outer = 0, holes = 0;
  for (const auto& ring : p) {
    double a = signedArea(ring);
    if (a > 0) {
      ++outer;
      EXPECT_NEAR(a, 100, kEps);
    } else {
      ++holes;
      EXPECT_NEAR(a, -16, kEps);
    }
  }
  EXPECT_EQ(outer, 1);
  EXPECT_EQ(holes, 1);
}

TEST(CrossSection, Booleans) {
  CrossSection a = CrossSection::square({2, 2}), b = CrossSection::square({2, 2}).translate({1, 1});
  EXPECT_NEAR((a + b).area(), 7, kEps);
  EXPECT_NEAR((a - b).area(), 3, kEps);
  EXPECT_NEAR((a ^ b).area(), 1, kEps);
  EXPECT_NEAR(CrossSection::unionOf({a, b, b.translate({5, 0})}).area(), 11, kEps);
  EXPECT_TRUE((a - a).isEmpty());
  EXPECT_TRUE((a ^ a.translate({5, 0})).isEmpty());
  EXPECT_NEAR((a + CrossSection()).area(), 4, kEps);
  EXPECT_TRUE(CrossSection::unionOf({}).isEmpty());
}

TEST(CrossSection, Hull) {
  CrossSection two = CrossSection::circle(1, 4) + CrossSection::circle(1, 4).translate({10, 0});
  CrossSection h = two.hull();
  // Diamond of half-diagonal 1 swept over 10 along x: 2 + 10 * 2.
  EXPECT_NEAR(h.area(), 22, kEps);
  EXPECT_NEAR(CrossSection::hull(SimplePolygon{{0, 0}, {4, 0}, {0, 4}, {1, 1}}).area(), 8, kEps);
  EXPECT_TRUE(CrossSection::hull(SimplePolygon{{0, 0}, {1, 1}, {2, 2}}).isEmpty());
  Polygons p = h.toPolygons();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_GT(signedArea(p[0]), 0);
}

TEST(CrossSection, Offsets) {
  CrossSection sq = CrossSection::square({10, 10});
  // Round joins: the square grows by the side strips and four quarter
  // corners that together make one polygon with the segment count.
  CrossSection grown = sq.offset(1, JoinType::Round, 2, 16);
  EXPECT_NEAR(grown.area(), 100 + 40 + ngonArea(1, 16), 0.02);
  Rect r = grown.bounds();
  EXPECT_NEAR(r.min.x, -1, 1e-6);
  EXPECT_NEAR(r.max.y, 11, 1e-6);
  EXPECT_NEAR(sq.offset(1, JoinType::Miter).area(), 144, kEps);
  EXPECT_NEAR(sq.offset(-2, JoinType::Miter).area(), 36, kEps);
  EXPECT_NEAR(sq.offset(-2, JoinType::Round).area(), 36, kEps);
  EXPECT_TRUE(sq.offset(-5.5).isEmpty());
  // A circle offset stays a circle of the larger radius.
  EXPECT_NEAR(CrossSection::circle(5, 64).offset(1, JoinType::Round).area(), ngonArea(6, 64), 0.05);
  // Shrinking and growing back rounds convex corners: the area lost is the
  // corner remainder of a circle of radius t.
  double t = 1;
  CrossSection rounded = sq.offset(-t).offset(t, JoinType::Round, 2, 64);
  EXPECT_NEAR(rounded.area(), 100 - (4 - ngonArea(1, 64)) * t * t, 0.02);
}

TEST(CrossSection, RoundJoinSegmentCount) {
  // A single point-like square grown a lot is nearly a circle whose vertex
  // count follows the segment count.
  CrossSection dot = CrossSection::square({0.001, 0.001}, true);
  EXPECT_NEAR(static_cast<double>(dot.offset(5, JoinType::Round, 2, 32).numVert()), 32 + 4, 4);
  EXPECT_NEAR(static_cast<double>(dot.offset(5, JoinType::Round, 2, 128).numVert()), 128 + 4, 6);
}

TEST(CrossSection, Transforms) {
  CrossSection s = CrossSection::square({4, 2});
  Rect t = s.translate({1, -1}).bounds();
  EXPECT_DOUBLE_EQ(t.min.x, 1);
  EXPECT_DOUBLE_EQ(t.min.y, -1);
  Rect r = s.rotate(90).bounds();
  EXPECT_DOUBLE_EQ(r.min.x, -2);
  EXPECT_DOUBLE_EQ(r.max.x, 0);
  EXPECT_DOUBLE_EQ(r.max.y, 4);
  EXPECT_NEAR(s.rotate(33).area(), 8, 1e-4);
  CrossSection sc = s.scale({2, 3});
  EXPECT_NEAR(sc.area(), 48, kEps);
  EXPECT_NEAR(s.scale({-1, 1}).area(), 8, kEps);  // stays positive after a flip
  Rect m = s.mirror({1, 0}).bounds();
  EXPECT_DOUBLE_EQ(m.min.x, -4);
  EXPECT_DOUBLE_EQ(m.max.x, 0);
  EXPECT_NEAR(s.mirror({1, 1}).area(), 8, 1e-4);
  for (const auto& ring : s.mirror({1, 0}).toPolygons()) EXPECT_GT(signedArea(ring), 0);
  EXPECT_TRUE(s.mirror({0, 0}).isEmpty());
}

TEST(CrossSection, Decompose) {
  // A frame with an island inside its hole, and a separate square.
  CrossSection frame = CrossSection::square({10, 10}) - CrossSection::square({6, 6}).translate({2, 2});
  CrossSection island = CrossSection::square({2, 2}).translate({4, 4});
  CrossSection far = CrossSection::square({1, 1}).translate({20, 0});
  auto parts = CrossSection::unionOf({frame, island, far}).decompose();
  ASSERT_EQ(parts.size(), 3u);
  double total = 0;
  int withHole = 0;
  for (const auto& p : parts) {
    total += p.area();
    if (p.toPolygons().size() == 2) ++withHole;
  }
  EXPECT_NEAR(total, 64 + 4 + 1, kEps);
  EXPECT_EQ(withHole, 1);
  EXPECT_TRUE(CrossSection().decompose().empty());
}

}  // namespace
}  // namespace kantholz::geo
