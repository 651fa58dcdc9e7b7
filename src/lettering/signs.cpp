// Sign frames around a symbol. Every measure is in the symbol's 24-unit box
// (centred on the origin); the finished sign is scaled to its size at the end.
#include <cmath>
#include <numbers>

#include "lettering/symbols.h"

namespace kantholz::lettering {
namespace {

using geo::CrossSection;
using geo::JoinType;

constexpr int kCircleSegments = 96;

CrossSection disc(double radius) { return CrossSection::circle(radius, kCircleSegments); }

CrossSection roundOffset(const CrossSection& shape, double delta) { return shape.offset(delta, JoinType::Round); }

// Ring of outer radius 12, bar at 45° from upper left to lower right; the
// glyph keeps 1.1 units of clearance from the bar.
CrossSection prohibitionSign(const CrossSection& glyph) {
  const CrossSection ring = disc(12) - disc(9.6);
  const CrossSection bar = CrossSection::square({2.4, 21}, true).rotate(45);
  return CrossSection::unionOf({ring, bar, glyph.scale(0.62) - roundOffset(bar, 1.1)});
}

// Equilateral triangle 21 units high with corners rounded by 1.2, as a band
// 2.3 wide, the glyph smaller and lowered into the wide part of the triangle.
CrossSection warningSign(const CrossSection& glyph) {
  const double e = 21 / std::cos(std::numbers::pi / 6);
  const CrossSection triangle = CrossSection::ofPolygons({{{-e / 2, -10.5}, {e / 2, -10.5}, {0, 10.5}}});
  const CrossSection outline = roundOffset(roundOffset(triangle, -1.2), 1.2);
  const CrossSection band = outline - roundOffset(outline, -2.3);
  return band + glyph.scale(0.48).translate({0, -2.4});
}

// Filled disc with the glyph cut out.
CrossSection mandatorySign(const CrossSection& glyph) { return disc(12) - glyph.scale(0.66); }

// Filled square with corners rounded by 2 and the glyph cut out.
CrossSection rescueSign(const CrossSection& glyph) {
  const CrossSection square = CrossSection::square({24, 24}, true);
  return roundOffset(roundOffset(square, -2), 2) - glyph.scale(0.72);
}

CrossSection circleSign(const CrossSection& glyph) { return (disc(12) - disc(10.2)) + glyph.scale(0.66); }

}  // namespace

std::optional<geo::CrossSection> signShape(std::string_view id, double size, std::string_view frame) {
  if (!std::isfinite(size) || size <= 0) return std::nullopt;
  const std::optional<CrossSection> glyph = symbolShape(id);
  if (!glyph) return std::nullopt;

  CrossSection sign = *glyph;
  if (frame == "prohibit")
    sign = prohibitionSign(*glyph);
  else if (frame == "warning")
    sign = warningSign(*glyph);
  else if (frame == "mandatory")
    sign = mandatorySign(*glyph);
  else if (frame == "rescue")
    sign = rescueSign(*glyph);
  else if (frame == "circle")
    sign = circleSign(*glyph);

  if (sign.isEmpty()) return std::nullopt;
  return sign.scale(size / 24);
}

}  // namespace kantholz::lettering
