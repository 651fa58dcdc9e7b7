#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geometry/construction.h"

namespace kantholz::geo {
namespace {

// Area of a regular n-gon of circumradius r.
double polygonArea(double r, int n) { return 0.5 * n * r * r * std::sin(2 * std::numbers::pi / n); }

TEST(Formats, OneDecimalAndShort) {
  struct Case {
    double x;
    const char* oneDecimal;
    const char* shortForm;
  };
  const Case cases[] = {
      {2.4, "2,4", "2,4"},
      {10.0, "10,0", "10"},
      {10, "10,0", "10"},
      {11.25, "11,3", "11,25"},
      {0.125, "0,1", "0,13"},
      {1.5, "1,5", "1,5"},
      {0.25, "0,3", "0,25"},
      {0.15, "0,2", "0,15"},
      {1.005, "1,0", "1,01"},
      {9.96, "10,0", "9,96"},
      {9.995, "10,0", "10"},
      {0.0, "0,0", "0"},
      {-2.4, "-2,4", "-2,4"},
      {-11.25, "-11,3", "-11,25"},
      {-0.125, "-0,1", "-0,13"},
      {-0.001, "0,0", "0"},
      {3.3000000000000003, "3,3", "3,3"},
      {37.8, "37,8", "37,8"},
      {1234.5, "1234,5", "1234,5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatOneDecimal(c.x), c.oneDecimal) << c.x;
    EXPECT_EQ(formatShort(c.x), c.shortForm) << c.x;
  }
}

TEST(Screws, TableAndHeadDiameter) {
  ASSERT_EQ(screwTable().size(), 9u);
  EXPECT_STREQ(screwTable().front().key, "w30");
  EXPECT_STREQ(screwTable().back().key, "m6");
  EXPECT_STREQ(screwTable()[5].label, "M3");
  EXPECT_STREQ(screwRow("nonsense").key, "w40");

  EXPECT_DOUBLE_EQ(headDiameter("m6", "cyl"), 10.8);
  EXPECT_DOUBLE_EQ(headDiameter("w40", "csk"), 8.2);
  EXPECT_DOUBLE_EQ(headDiameter("nonsense", "csk"), 8.2);
  EXPECT_DOUBLE_EQ(headDiameter("m4", "anything"), 8.4);  // any other kind is countersunk
}

// The part of a cutter that reaches beyond its shaft: where the head starts
// and how wide it gets.
Box headBox(const Solid& cutter, double hole) {
  const Solid shaftCover = Solid::cylinder(100, hole / 2 + 0.01, -1, 96).translate({0, 0, -50});
  return (cutter - shaftCover).boundingBox();
}

TEST(Screws, CountersunkConeShrinksInThinMaterial) {
  struct Case {
    double thickness;
    double coneHeight;
    double topRadius;
  };
  // w40: hole 4.5, head 8.2; the cone grows by 2.05 wherever the material
  // is that thick, and keeps 1 mm at its narrow end only where it is not.
  for (const Case c : {Case{4, 2.05, 4.3}, Case{2.5, 2.05, 4.3}, Case{1.8, 0.8, 3.05}}) {
    const Solid cutter = screwHoleCutter("w40", "csk", c.thickness, 20);
    const Box all = cutter.boundingBox();
    EXPECT_NEAR(all.min.z, -20, 1e-6);
    EXPECT_NEAR(all.max.z, c.thickness + 20, 1e-6);
    EXPECT_NEAR(all.max.x, c.topRadius, 1e-6);

    // The cone leaves the 2.26 mm cover just above its narrow end.
    const Box head = headBox(cutter, 4.5);
    EXPECT_NEAR(head.min.z, c.thickness - c.coneHeight, 0.03) << c.thickness;
    EXPECT_NEAR(head.max.x, c.topRadius, 1e-6);
  }
}

// A countersunk head (90°, the table's head diameter, on a shank 0.4 under
// the clearance hole) put flush into a plate drilled by the cutter touches
// nothing wherever the plate is as thick as the countersink is deep, the
// PCB case lid's M3 in 2 mm among them; in thinner plates it stands proud.
TEST(Screws, CountersunkHeadsSitFlushWhereTheMaterialHoldsThem) {
  for (const ScrewRow& row : screwTable()) {
    const double depth = countersinkDepth(row);
    const double shank = row.hole / 2 - 0.2;
    for (const double T : {depth - 0.4, depth, depth + 0.02, depth + 0.3, depth + 1, 2.0, 6.0}) {
      SCOPED_TRACE(std::string(row.key) + " in " + std::to_string(T));
      const Solid plate = Solid::cube({30, 30, T}, true).translate({0, 0, T / 2}) -
                          screwHoleCutter(row.key, "csk", T, 20);
      const double headH = row.csk / 2 - shank;
      const Solid head = Solid::cylinder(headH, shank, row.csk / 2, 64).translate({0, 0, T - headH}) +
                         Solid::cylinder(T + 5, shank, shank, 64).translate({0, 0, -5});
      const double touching = (plate ^ head).volume();
      if (T >= depth) {
        EXPECT_LT(touching, 1e-6);
      } else {
        EXPECT_GT(touching, 1e-3);
      }
    }
  }
}

TEST(Screws, CylinderHeadKeepsMaterialUnderTheHead) {
  // M6 in 5 mm: counterbore depth min(6.2, 3.8) = 3.8, radius 10.8/2 + 0.2.
  const Solid cutter = screwHoleCutter("m6", "cyl", 5, 12);
  const Box head = headBox(cutter, 6.6);
  EXPECT_NEAR(head.min.z, 1.2, 1e-6);
  EXPECT_NEAR(head.max.z, 17, 1e-6);
  EXPECT_NEAR(head.max.x, 5.6, 1e-6);
  // Volume: shaft (32-gon) plus the 48-gon bore where it stands out.
  const double shaft = polygonArea(3.3, 32) * (5 + 20 + 12);
  const double bore = (polygonArea(5.6, 48) - polygonArea(3.3, 32)) * (12 + 3.8);
  EXPECT_NEAR(cutter.volume(), shaft + bore, 1e-3);
}

TEST(Screws, TheSameCutterIsMadeOnce) {
  const Solid first = screwHoleCutter("w35", "csk", 3.7, 20);
  EXPECT_TRUE(screwHoleCutter("w35", "csk", 3.7, 20).sameAs(first));
  EXPECT_TRUE(screwHoleCutter("nonsense", "cyl", 3.7, 20).sameAs(screwHoleCutter("w40", "cyl", 3.7, 20)));
  EXPECT_FALSE(screwHoleCutter("w35", "csk", 3.8, 20).sameAs(first));
  EXPECT_FALSE(screwHoleCutter("w35", "cyl", 3.7, 20).sameAs(first));
}

TEST(Shapes, RoundedRectRadiusIsLimited) {
  // Radius 5 on a 4 mm high rectangle becomes 1.99.
  const CrossSection r = roundedRect(10, 4, 5);
  const double i = 1.99;
  EXPECT_NEAR(r.area(), 10 * 4 - 4 * i * i + polygonArea(i, 64), 1e-5);
  const Rect b = r.bounds();
  EXPECT_NEAR(b.min.x, 0, 1e-9);
  EXPECT_NEAR(b.max.x, 10, 1e-9);
  EXPECT_NEAR(b.max.y, 4, 1e-9);

  // Below 0.05 it is the plain rectangle.
  const CrossSection square = roundedRect(10, 10, 0.04);
  EXPECT_EQ(square.numVert(), 4u);
  EXPECT_NEAR(square.area(), 100, 1e-9);

  const Rect centred = roundedRectCentered(20, 8, 2).bounds();
  EXPECT_NEAR(centred.min.x, -10, 1e-9);
  EXPECT_NEAR(centred.max.y, 4, 1e-9);
}

TEST(Shapes, RectCircleHexagonRoundOff) {
  const Rect rect = rectXY(2, 3, 7, 4).bounds();
  EXPECT_NEAR(rect.min.x, 2, 1e-9);
  EXPECT_NEAR(rect.min.y, 3, 1e-9);
  EXPECT_NEAR(rect.max.x, 7, 1e-9);
  EXPECT_NEAR(rect.max.y, 4, 1e-9);

  const CrossSection circle = circleAt(5, -2, 3);
  EXPECT_EQ(circle.numVert(), 96u);
  EXPECT_NEAR(circle.area(), polygonArea(3, 96), 1e-5);
  EXPECT_NEAR(circle.bounds().max.x, 8, 1e-9);

  // Across flats 10: corners on the x axis at 10/√3, flats at y = ±5.
  const CrossSection hex = hexagon(10);
  EXPECT_EQ(hex.numVert(), 6u);
  EXPECT_NEAR(hex.bounds().max.x, 10 / std::sqrt(3.0), 1e-6);
  EXPECT_NEAR(hex.bounds().max.y, 5, 1e-6);
  EXPECT_NEAR(hex.area(), 3 * std::sqrt(3.0) / 2 * 100 / 3, 1e-5);

  // A bar thinner than 2t disappears, a wide square only loses its corners.
  EXPECT_TRUE(roundOff(rectXY(0, 0, 10, 1), 0.6).isEmpty());
  const CrossSection rounded = roundOff(rectXY(0, 0, 10, 10), 0.6);
  EXPECT_LT(rounded.area(), 100);
  EXPECT_NEAR(rounded.area(), 100 - 4 * 0.36 + std::numbers::pi * 0.36, 0.01);
}

TEST(Profiles, ExtrusionAxes) {
  const CrossSection profile = rectXY(1, 2, 3, 5);
  const Box alongX = extrudeAlongX(profile, 7).boundingBox();
  EXPECT_NEAR(alongX.min.x, 0, 1e-9);
  EXPECT_NEAR(alongX.max.x, 7, 1e-9);
  EXPECT_NEAR(alongX.min.y, 1, 1e-9);
  EXPECT_NEAR(alongX.max.y, 3, 1e-9);
  EXPECT_NEAR(alongX.min.z, 2, 1e-9);
  EXPECT_NEAR(alongX.max.z, 5, 1e-9);

  const Box alongY = extrudeAlongY(profile, 7).boundingBox();
  EXPECT_NEAR(alongY.min.x, 1, 1e-9);
  EXPECT_NEAR(alongY.max.x, 3, 1e-9);
  EXPECT_NEAR(alongY.min.y, 0, 1e-9);
  EXPECT_NEAR(alongY.max.y, 7, 1e-9);
  EXPECT_NEAR(alongY.min.z, 2, 1e-9);
  EXPECT_NEAR(alongY.max.z, 5, 1e-9);

  // A right triangle keeps its orientation: its right angle stays at the
  // low corner of the plane.
  const CrossSection triangle = CrossSection::ofPolygons({{{0, 0}, {4, 0}, {0, 4}}});
  const Solid wedge = extrudeAlongX(triangle, 10);
  EXPECT_NEAR(wedge.volume(), 80, 1e-6);
  EXPECT_NEAR((wedge ^ Solid::cube({10, 1, 1})).volume(), 10, 1e-6);
}

TEST(Profiles, LoftStackIsTheHullOfItsLayers) {
  // A square frustum from 10 × 10 at z = 0 to 20 × 20 at z = 5.
  const Solid frustum = loftStack({{0, 10, 10, 0}, {5, 20, 20, 0}});
  const Box box = frustum.boundingBox();
  EXPECT_NEAR(box.min.z, 0, 1e-9);
  EXPECT_NEAR(box.max.z, 5, 1e-9);
  EXPECT_NEAR(box.min.x, -10, 1e-9);
  EXPECT_NEAR(box.max.y, 10, 1e-9);
  EXPECT_NEAR(frustum.volume(), 5.0 / 3 * (100 + 400 + 200), 0.5);

  // Three layers: the middle one widens the stack.
  const Solid stepped = loftStack({{0, 10, 10, 1}, {2, 16, 16, 1}, {4, 10, 10, 1}});
  EXPECT_NEAR(stepped.boundingBox().max.x, 8, 1e-9);
  EXPECT_NEAR(stepped.boundingBox().max.z, 4, 1e-9);
}

TEST(Placement, SpacedPositions) {
  EXPECT_TRUE(spacedPositions(10, 5, 3).empty());
  EXPECT_EQ(spacedPositions(0, 10, 1), (std::vector<double>{5}));
  EXPECT_EQ(spacedPositions(0, 10, 0), (std::vector<double>{5}));
  EXPECT_EQ(spacedPositions(0, 10, 3), (std::vector<double>{0, 5, 10}));
  EXPECT_EQ(spacedPositions(4, 4, 2), (std::vector<double>{4, 4}));
}

TEST(Placement, CompartmentInsertsWallsAndScoops) {
  // 3 × 2 cells, no scoop: two walls across X, one across Y.
  const auto walls = compartmentInserts(0, 0, 62, 41, 1, 20, 3, 2, 1, 0);
  ASSERT_EQ(walls.size(), 3u);
  // f = (62 - 2) / 3 = 20, p = (41 - 1) / 2 = 20.
  const Box first = walls[0].boundingBox();
  EXPECT_NEAR(first.min.x, 20, 1e-9);
  EXPECT_NEAR(first.max.x, 21, 1e-9);
  EXPECT_NEAR(first.min.y, -0.1, 1e-9);
  EXPECT_NEAR(first.max.y, 41.1, 1e-9);
  EXPECT_NEAR(first.min.z, 0.99, 1e-9);
  EXPECT_NEAR(first.max.z, 20.99, 1e-9);
  EXPECT_NEAR(walls[1].boundingBox().min.x, 41, 1e-9);
  const Box across = walls[2].boundingBox();
  EXPECT_NEAR(across.min.y, 20, 1e-9);
  EXPECT_NEAR(across.min.x, -0.1, 1e-9);
  EXPECT_NEAR(across.max.x, 62.1, 1e-9);

  // One cell: no walls, but the scoop still follows.
  const auto single = compartmentInserts(2, 3, 50, 40, 1, 20, 1, 1, 1.2, 10);
  ASSERT_EQ(single.size(), 1u);
  const Box scoop = single[0].boundingBox();
  EXPECT_NEAR(scoop.min.x, 1.99, 1e-9);
  EXPECT_NEAR(scoop.max.x, 52.01, 1e-9);
  EXPECT_NEAR(scoop.min.y, 3, 1e-9);
  EXPECT_NEAR(scoop.max.y, 13, 1e-9);
  EXPECT_NEAR(scoop.max.z, 10.99, 1e-9);
  // A concave quarter round: square less a quarter circle.
  EXPECT_NEAR(single[0].volume(), 50.02 * (100 - polygonArea(10, 64) / 4), 1e-3);

  // Scoop size is limited by 0.6 of the cell depth and 0.8 of the height,
  // and a scoop of 1 mm or less is left out.
  struct Case {
    double D;
    double H;
    int ny;
    double scoop;
    std::size_t count;
    double m;
  };
  for (const Case c : {Case{20, 30, 2, 10, 3, 0.6 * 9.5}, Case{100, 5, 1, 10, 1, 4}, Case{100, 30, 1, 1, 0, 0},
                       Case{100, 30, 3, 0, 2, 0}}) {
    const auto inserts = compartmentInserts(0, 0, 30, c.D, 0, c.H, 1, c.ny, 1, c.scoop);
    ASSERT_EQ(inserts.size(), c.count) << c.D << " " << c.H;
    if (c.m > 0) {
      EXPECT_NEAR(inserts.back().boundingBox().size().z, c.m, 1e-9);
    }
  }
}

}  // namespace
}  // namespace kantholz::geo
