#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "lettering/symbols.h"

namespace kantholz::lettering {
namespace {

using geo::CrossSection;
using geo::Vec2;

// Whether the shape covers a small square around the point completely
// (true) or not at all (false); partly covered points fail the test.
testing::AssertionResult covers(const CrossSection& shape, Vec2 p, bool expected) {
  const double side = 0.02;
  const double area = (shape ^ CrossSection::square({side, side}, true).translate(p)).area();
  const bool full = area > 0.99 * side * side;
  const bool none = area < 0.01 * side * side;
  if ((expected && full) || (!expected && none)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "at (" << p.x << ", " << p.y << ") covered " << area / (side * side)
                                     << ", expected " << (expected ? "all" : "nothing");
}

Vec2 polar(double radius, double degrees) {
  const double a = degrees * std::numbers::pi / 180;
  return {radius * std::cos(a), radius * std::sin(a)};
}

// Area of a regular polygon of n corners on a circle.
double polygonArea(double radius, int n) { return n / 2.0 * radius * radius * std::sin(2 * std::numbers::pi / n); }

CrossSection sign(std::string_view id, std::string_view frame, double size = 24) {
  const auto s = signShape(id, size, frame);
  if (!s) throw std::runtime_error("no sign for " + std::string(id));
  return *s;
}

TEST(Signs, UnknownSymbolsAndSizesGiveNothing) {
  for (const auto& frame : symbolFrames()) {
    EXPECT_EQ(signShape("nonexistent", 24, frame.value), std::nullopt) << frame.value;
  }
  EXPECT_EQ(signShape("star", 0), std::nullopt);
  EXPECT_EQ(signShape("star", -5, "circle"), std::nullopt);
  EXPECT_EQ(signShape("star", std::nan(""), "circle"), std::nullopt);
}

TEST(Signs, WithoutFrameTheGlyphIsScaledToTheSize) {
  const CrossSection glyph = *symbolShape("home");
  const CrossSection plain = sign("home", "none", 48);
  EXPECT_NEAR(plain.area(), 4 * glyph.area(), 1e-6);
  EXPECT_NEAR(plain.bounds().min.x, 2 * glyph.bounds().min.x, 1e-6);
  EXPECT_NEAR(plain.bounds().max.y, 2 * glyph.bounds().max.y, 1e-6);
  // A frame outside the list draws the bare symbol.
  const CrossSection other = sign("home", "hexagon", 48);
  EXPECT_NEAR(other.area(), plain.area(), 1e-9);
  EXPECT_NEAR((other - plain).area(), 0, 1e-9);
}

TEST(Signs, ProhibitionRingBarAndGlyphClearance) {
  // The heart fills the middle of the box, right where the bar runs.
  const CrossSection heart = symbolShape("favorite")->scale(0.62);
  const CrossSection s = sign("favorite", "prohibit");
  const geo::Rect b = s.bounds();
  EXPECT_NEAR(b.min.x, -12, 1e-6);
  EXPECT_NEAR(b.max.x, 12, 1e-6);
  EXPECT_NEAR(b.min.y, -12, 1e-6);
  EXPECT_NEAR(b.max.y, 12, 1e-6);
  // Ring of width 2.4 all round.
  for (double angle : {0.0, 45.0, 100.0, 200.0, 300.0}) {
    EXPECT_TRUE(covers(s, polar(11.9, angle), true));
    EXPECT_TRUE(covers(s, polar(9.7, angle), true));
    EXPECT_TRUE(covers(s, polar(12.1, angle), false));
  }
  EXPECT_TRUE(covers(s, polar(9.4, 0), false));
  // The bar runs from upper left to lower right, 2.4 wide: points on its
  // axis and 1.15 beside it are covered; from 1.25 to 2.25 beside it the
  // glyph is cut back, although the heart is there.
  const Vec2 along = polar(1, 135);
  const Vec2 across = polar(1, 45);
  for (double t : {-6.0, -3.0, 0.0, 2.0, 5.0}) {
    EXPECT_TRUE(covers(s, along * t, true)) << t;
    EXPECT_TRUE(covers(s, along * t + across * 1.15, true)) << t;
    EXPECT_TRUE(covers(s, along * t - across * 1.15, true)) << t;
  }
  int clearedHeart = 0;
  for (double t : {-3.0, -1.5, 0.0, 1.5, 3.0}) {
    for (double d : {1.25, 1.7, 2.25, -1.25, -1.7, -2.25}) {
      const Vec2 p = along * t + across * d;
      EXPECT_TRUE(covers(s, p, false)) << t << ", " << d;
      clearedHeart += covers(heart, p, true) ? 1 : 0;
    }
  }
  EXPECT_GE(clearedHeart, 20);  // the clearance really cut into the glyph
  // Beyond the clearance the glyph is back.
  EXPECT_TRUE(covers(heart, across * 3.5, true));
  EXPECT_TRUE(covers(s, across * 3.5, true));
}

TEST(Signs, WarningTriangleMeasures) {
  const CrossSection s = sign("bolt", "warning");
  const geo::Rect b = s.bounds();
  // Equilateral, 21 high before its corners are rounded by 1.2: the apex
  // drops by the radius, each base corner moves in by 2·1.2·cos 30° − 1.2.
  const double e = 21 / std::cos(std::numbers::pi / 6);
  const double cornerInset = 2 * 1.2 * std::cos(std::numbers::pi / 6) - 1.2;
  EXPECT_NEAR(b.min.y, -10.5, 1e-3);
  EXPECT_NEAR(b.max.y, 10.5 - 1.2, 2e-3);
  EXPECT_NEAR(b.max.x, e / 2 - cornerInset, 2e-3);
  EXPECT_NEAR(b.min.x, -(e / 2 - cornerInset), 2e-3);
  EXPECT_LE(b.height(), 21);
  // The band is 2.3 wide along the base.
  EXPECT_TRUE(covers(s, {-7, -10.4}, true));
  EXPECT_TRUE(covers(s, {-7, -8.3}, true));
  EXPECT_TRUE(covers(s, {-7, -8.1}, false));
  EXPECT_TRUE(covers(s, {-7, -10.6}, false));
  // The glyph at 0.48, lowered by 2.4, inside the band.
  const CrossSection glyph = symbolShape("bolt")->scale(0.48).translate({0, -2.4});
  const CrossSection inner = CrossSection::circle(4.6, 64).translate({0, -3.5});  // inside the band
  EXPECT_NEAR((s ^ inner).area(), (glyph ^ inner).area(), 1e-6);
  EXPECT_GT((glyph ^ inner).area(), 5);

  // At 40 mm everything scales: 21/24 of the size high before rounding.
  const geo::Rect big = sign("bolt", "warning", 40).bounds();
  EXPECT_NEAR(big.min.y, -10.5 * 40 / 24, 2e-3);
  EXPECT_NEAR(big.height(), (21 - 1.2) * 40 / 24, 4e-3);
}

TEST(Signs, MandatoryAndRescueCutTheGlyphOut) {
  const CrossSection glyph = *symbolShape("info");
  // Filled disc of radius 12 (96 corners) with the glyph at 0.66 cut out.
  const CrossSection mandatory = sign("info", "mandatory");
  EXPECT_NEAR(mandatory.area(), polygonArea(12, 96) - 0.66 * 0.66 * glyph.area(), 1e-3);
  EXPECT_NEAR(mandatory.bounds().max.x, 12, 1e-6);
  // The icon is a filled disc with the letter i left out: the disc is cut
  // away, the letter stays as part of the sign.
  EXPECT_TRUE(covers(mandatory, {0.66 * 7, 0}, false));
  EXPECT_TRUE(covers(mandatory, {0, 0.66 * -3}, true));
  EXPECT_TRUE(covers(mandatory, {0.66 * 11, 0}, true));
  // Filled square ±12 with corners rounded by 2 and the glyph at 0.72 cut out.
  const CrossSection rescue = sign("info", "rescue");
  const geo::Rect b = rescue.bounds();
  EXPECT_NEAR(b.min.x, -12, 1e-6);
  EXPECT_NEAR(b.max.y, 12, 1e-6);
  const double roundedSquare = 24 * 24 - (4 - std::numbers::pi) * 2 * 2;
  EXPECT_NEAR(rescue.area(), roundedSquare - 0.72 * 0.72 * glyph.area(), 0.03);
  EXPECT_TRUE(covers(rescue, {11.9, 0}, true));
  EXPECT_TRUE(covers(rescue, {11.9, 11.9}, false));  // rounded corner
  EXPECT_TRUE(covers(rescue, {-11.9, -10.1}, true));
}

TEST(Signs, CircleFrameIsARingAroundTheGlyph) {
  const CrossSection glyph = *symbolShape("star");
  const CrossSection s = sign("star", "circle", 40);
  const double k = 40.0 / 24;
  EXPECT_NEAR(s.bounds().max.x, 20, 1e-6);
  EXPECT_NEAR(s.bounds().min.y, -20, 1e-6);
  const double ring = polygonArea(12, 96) - polygonArea(10.2, 96);
  EXPECT_NEAR(s.area(), k * k * (ring + 0.66 * 0.66 * glyph.area()), 1e-3);
  EXPECT_TRUE(covers(s, polar(11.9 * k, 30), true));
  EXPECT_TRUE(covers(s, polar(10.3 * k, 30), true));
  EXPECT_TRUE(covers(s, polar(10.1 * k, 30), false));
}

TEST(Signs, EverySymbolMakesEverySign) {
  for (const Symbol& symbol : symbolTable()) {
    for (const auto& frame : symbolFrames()) {
      const auto s = signShape(symbol.id, 40, frame.value);
      ASSERT_TRUE(s.has_value()) << symbol.id << " " << frame.value;
      EXPECT_GT(s->area(), 10) << symbol.id << " " << frame.value;
      EXPECT_LE(s->bounds().max.x, 20.01) << symbol.id << " " << frame.value;
    }
  }
}

}  // namespace
}  // namespace kantholz::lettering
