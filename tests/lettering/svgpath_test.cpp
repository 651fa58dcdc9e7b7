#include "lettering/svgpath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>

namespace kantholz::lettering {
namespace {

using geo::Polygons;
using geo::Vec2;

double ringArea(const geo::SimplePolygon& ring) {
  double twice = 0;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const Vec2 a = ring[i];
    const Vec2 b = ring[(i + 1) % ring.size()];
    twice += a.x * b.y - b.x * a.y;
  }
  return twice / 2;
}

void expectSamePolygons(const Polygons& a, const Polygons& b, const std::string& context) {
  ASSERT_EQ(a.size(), b.size()) << context;
  for (std::size_t r = 0; r < a.size(); ++r) {
    ASSERT_EQ(a[r].size(), b[r].size()) << context << ", ring " << r;
    for (std::size_t i = 0; i < a[r].size(); ++i) {
      EXPECT_NEAR(a[r][i].x, b[r][i].x, 1e-9) << context << ", ring " << r << ", point " << i;
      EXPECT_NEAR(a[r][i].y, b[r][i].y, 1e-9) << context << ", ring " << r << ", point " << i;
    }
  }
}

TEST(PathData, StoresPointsWithYUpAndDropsShortRings) {
  const Polygons rings = pathDataToPolygons("M0 0L10 0L10 10ZM5 5L6 6Z");
  ASSERT_EQ(rings.size(), 1u);  // the two-point ring is dropped
  const geo::SimplePolygon expected{{0, 0}, {10, 0}, {10, -10}};
  ASSERT_EQ(rings[0].size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_DOUBLE_EQ(rings[0][i].x, expected[i].x);
    EXPECT_DOUBLE_EQ(rings[0][i].y, expected[i].y);
  }
}

struct Equivalent {
  const char* compact;
  const char* expanded;
};

// Each pair must give identical polygons: relative against absolute
// commands, implicit repetition, compact numbers, smooth curves against
// their explicit form.
TEST(PathData, CompactAndRelativeFormsMatchTheirExpandedForms) {
  const Equivalent cases[] = {
      // relative line commands and closepath
      {"m2 3l8 0l0 7h-4v-3z", "M2 3L10 3L10 10L6 10L6 7Z"},
      {"M2 3h8v7H6V7z", "M2 3L10 3L10 10L6 10L6 7Z"},
      // implicit repetition: pairs after M are L, after m they are l
      {"M0 0 10 0 10 10 0 10z", "M0 0L10 0L10 10L0 10Z"},
      {"m1 1 9 0 0 9-9 0z", "M1 1L10 1L10 10L1 10Z"},
      {"M0 0h4 3 2v5 5", "M0 0H4H7H9V5V10"},
      {"M0 0C1 2 3 4 5 0 6 -2 8 -4 10 0z", "M0 0C1 2 3 4 5 0C6 -2 8 -4 10 0Z"},
      // compact numbers: decimal points, signs and exponents as separators
      {"M1.5.5L-.61-.5.25-3e0z", "M1.5 0.5L-0.61 -0.5L0.25 -3Z"},
      {"M0,0L1e1,0,1E+1,.1e2z", "M0 0L10 0L10 10Z"},
      {"M+1-2L4.5e-1 7 3 3z", "M1 -2L0.45 7L3 3Z"},
      // relative curves
      {"M1 1c1 2 3 4 5 0s4-4 5 0q2 3 4 0t4 0z", "M1 1C2 3 4 5 6 1S10 -3 11 1Q13 4 15 1T19 1Z"},
      // S reflects the previous C's second control point; after a line it
      // starts at the current point
      {"M0 0C0 10 10 10 10 0S20 -10 20 0z", "M0 0C0 10 10 10 10 0C10 -10 20 -10 20 0Z"},
      {"M0 0L5 0S10 5 10 0z", "M0 0L5 0C5 0 10 5 10 0Z"},
      // T reflects the previous Q's control point, chains, and after a line
      // starts at the current point
      {"M0 0Q5 10 10 0T20 0T30 0z", "M0 0Q5 10 10 0Q15 -10 20 0Q25 10 30 0Z"},
      {"M0 0L5 0T10 0L10 5z", "M0 0L5 0Q5 0 10 0L10 5Z"},
      // arcs: compact flags and relative end points
      {"M0 0a5 5 0 0110 0z", "M0 0A5 5 0 0 1 10 0Z"},
      {"M3 4a5 5 0 1 0 10 0l0 5z", "M3 4A5 5 0 1 0 13 4L13 9Z"},
      // a relative moveto after a closepath starts from the closed subpath
      {"M5 5l5 0 0 5zm1 1l2 0 0 2z", "M5 5L10 5L10 10ZM6 6L8 6L8 8Z"},
      // a drawing command right after Z starts at the subpath's first point
      {"M0 0L4 0L4 4ZL-4 0L-4 4z", "M0 0L4 0L4 4ZM0 0L-4 0L-4 4Z"},
      // a leading relative moveto is absolute
      {"m3 3l4 0 0 4z", "M3 3L7 3L7 7Z"},
  };
  for (const auto& c : cases) {
    expectSamePolygons(pathDataToPolygons(c.compact), pathDataToPolygons(c.expanded), c.compact);
  }
}

TEST(PathData, CurvesAreSampledInEqualParameterSteps) {
  // One cubic: the start point plus `steps` points, the end point last.
  const Polygons cubic = pathDataToPolygons("M0 0C0 10 10 10 10 0z");
  ASSERT_EQ(cubic.size(), 1u);
  ASSERT_EQ(cubic[0].size(), 11u);
  EXPECT_NEAR(cubic[0][5].x, 5, 1e-12);     // t = 0.5
  EXPECT_NEAR(cubic[0][5].y, -7.5, 1e-12);  // 3/4 of the control height, flipped
  EXPECT_NEAR(cubic[0][10].x, 10, 1e-12);
  EXPECT_NEAR(cubic[0][1].x, 0.28, 1e-12);  // t = 0.1: 3·0.9·0.01·10 + 0.001·10

  const Polygons quad = pathDataToPolygons("M0 0Q5 10 10 0z", 4);
  ASSERT_EQ(quad[0].size(), 5u);
  EXPECT_NEAR(quad[0][2].x, 5, 1e-12);
  EXPECT_NEAR(quad[0][2].y, -5, 1e-12);  // t = 0.5: half the control height

  // Fewer than one step per curve is read as one.
  EXPECT_EQ(pathDataToPolygons("M0 0L0 5Q5 10 10 0z", 0)[0].size(), 3u);
}

TEST(PathData, FullCircleFromTwoArcsLiesOnTheCircle) {
  // Two half turns of radius 10 around (12, 12): two quarter-turn cubics
  // each, ten points per cubic, plus the start point.
  const Polygons rings = pathDataToPolygons("M2 12a10 10 0 1 0 20 0a10 10 0 1 0 -20 0z");
  ASSERT_EQ(rings.size(), 1u);
  ASSERT_EQ(rings[0].size(), 41u);
  for (const Vec2& p : rings[0]) {
    EXPECT_NEAR(std::hypot(p.x - 12, p.y + 12), 10, 0.003);  // cubic error about 2.7e-4 · r
  }
  // Sweep flag 0 turns counter-clockwise as seen on screen; the y flip keeps
  // the picture, so the ring is counter-clockwise (positive) with y up. Its
  // area is close to that of the inscribed regular 40-gon.
  EXPECT_NEAR(ringArea(rings[0]), 20 * 100 * std::sin(2 * std::numbers::pi / 40), 0.2);
}

TEST(PathData, ArcsFollowTheEndpointParameterisation) {
  // Radii too small for the end points are scaled up: a half circle of
  // radius 5; sweep 1 bulges towards negative SVG y, i.e. up after the flip.
  {
    const Polygons rings = pathDataToPolygons("M0 0A1 1 0 0 1 10 0z");
    ASSERT_EQ(rings.size(), 1u);
    ASSERT_EQ(rings[0].size(), 21u);
    EXPECT_NEAR(rings[0][10].x, 5, 1e-9);
    EXPECT_NEAR(rings[0][10].y, 5, 1e-9);
    for (const Vec2& p : rings[0]) EXPECT_NEAR(std::hypot(p.x - 5, p.y), 5, 0.002);
  }
  // Large and small arc of the same circle through the same end points.
  {
    const Polygons large = pathDataToPolygons("M0 0A10 10 0 1 1 10 0z");
    const Polygons small = pathDataToPolygons("M0 0A10 10 0 0 1 10 0z");
    double largeTop = 0;
    double smallTop = 0;
    for (const Vec2& p : large[0]) largeTop = std::max(largeTop, p.y);
    for (const Vec2& p : small[0]) smallTop = std::max(smallTop, p.y);
    EXPECT_NEAR(largeTop, 10 + std::sqrt(75.0), 0.01);  // centre 8.66 above the chord
    EXPECT_NEAR(smallTop, 10 - std::sqrt(75.0), 0.01);
    EXPECT_EQ(large[0].size(), 1u + 4 * 10);  // 300° in four pieces
    EXPECT_EQ(small[0].size(), 1u + 1 * 10);  // 60° in one piece
  }
  // A rotated ellipse: x radius 10 turned by 90° onto the y axis, so the end
  // points (0, 0) and (0, 20) span it and the bulge is the 5-unit y radius.
  {
    const Polygons rings = pathDataToPolygons("M0 0A10 5 90 0 1 0 20z");
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_NEAR(std::abs(rings[0][10].x), 5, 1e-9);
    for (const Vec2& p : rings[0]) {
      const double u = (-p.y - 10) / 10;
      const double v = p.x / 5;
      EXPECT_NEAR(u * u + v * v, 1, 0.002);
    }
  }
  // A zero radius or identical end points make a straight line.
  expectSamePolygons(pathDataToPolygons("M0 0A0 5 0 0 1 10 0L10 10z"), pathDataToPolygons("M0 0L10 0L10 10z"),
                     "zero radius");
  expectSamePolygons(pathDataToPolygons("M0 0L10 0A5 5 0 1 1 10 0L10 10z"), pathDataToPolygons("M0 0L10 0L10 0L10 10z"),
                     "identical end points");
}

struct Malformed {
  const char* data;
  std::size_t rings;  // what is kept from the readable start
};

TEST(PathData, MalformedDataKeepsTheReadableStart) {
  const Malformed cases[] = {
      {"", 0},
      {"   ", 0},
      {"hello", 0},
      {"L10 10 20 0", 0},                    // no moveto first
      {"10 10 20 0", 0},                     // no command at all
      {"M0 0L10 0L10 10L", 1},               // command without arguments
      {"M0 0L10 0L10 10L5", 1},              // incomplete pair
      {"M0 0L10 0L10 10#L0 5z", 1},          // foreign character
      {"M0 0L10 0L10 10z 5 5", 1},           // numbers after closepath
      {"M0 0L10 0L10 10A5 5 0 2 1 0 0", 1},  // an arc flag must be 0 or 1
      {"M0 0L10 0L10 1e999z", 0},            // out-of-range number: stop before it
      {"M0 0L10 0L10 10M", 1},
      {"M0 0L10 0L10 10..5z", 1},
      {"M0 0L10 0L10 10e5z", 1},
      {"M0 0L10 0L10 10-z", 1},
      {"M1e308 0l1e308 0l0 1z", 0},  // a relative point beyond the largest number
      // An arc whose scaled radii overflow when squared drops its ring; the
      // next subpath is kept.
      {"M2 130A10 10 0 1 0 2e99 2zM0 0L10 0L10 10z", 1},
  };
  for (const auto& c : cases) {
    const Polygons rings = pathDataToPolygons(c.data);
    EXPECT_EQ(rings.size(), c.rings) << c.data;
  }
  // The readable start is exactly what was read.
  expectSamePolygons(pathDataToPolygons("M0 0L10 0L10 10L5"), pathDataToPolygons("M0 0L10 0L10 10"), "incomplete pair");
}

TEST(PathData, RandomDataNeverCrashesOrHangs) {
  // Fragments of the grammar shuffled at random: reading must end, and every
  // point it keeps is finite.
  const std::string alphabet = "MmLlHhVvCcSsQqTtAaZz0123456789.-+eE ,01";
  std::mt19937 random(20261214);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> length(1, 120);
  std::size_t kept = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string data = random() % 2 ? "M1 2" : "";
    const int n = length(random);
    for (int i = 0; i < n; ++i) data += alphabet[pick(random)];
    for (const auto& ring : pathDataToPolygons(data)) {
      ++kept;
      ASSERT_GT(ring.size(), 2u) << data;
      for (const Vec2& p : ring) {
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << data;
      }
    }
  }
  EXPECT_GT(kept, 0u);  // the generator does reach drawing commands
}

}  // namespace
}  // namespace kantholz::lettering
