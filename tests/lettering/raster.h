// Test helpers: a small scanline rasteriser for polygon rings and a PNG
// reader, so that shapes can be compared with what outside programs draw
// (rsvg-convert) or read (ZBar).
#pragma once

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "geometry/kernel.h"

namespace kantholz::testing {

// 8-bit grey image, row 0 at the top; 0 = black (ink), 255 = white.
struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  GreyImage() = default;
  GreyImage(int w, int h, std::uint8_t fill = 255)
      : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}
  std::uint8_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  std::size_t countDark(std::uint8_t threshold = 128) const {
    return static_cast<std::size_t>(
        std::count_if(pixels.begin(), pixels.end(), [&](std::uint8_t v) { return v < threshold; }));
  }
};

// Fills the rings into `image` (ink = 0), sampling every pixel at its
// centre. The world window (x0, y0)…(x1, y1), y up, covers the whole image.
inline void fillPolygons(GreyImage& image, const geo::Polygons& rings, geo::FillRule rule, double x0, double y0,
                         double x1, double y1) {
  const double sx = image.width / (x1 - x0);
  const double sy = image.height / (y1 - y0);
  std::vector<std::pair<double, int>> crossings;
  for (int row = 0; row < image.height; ++row) {
    const double y = y1 - (row + 0.5) / sy;
    crossings.clear();
    for (const auto& ring : rings) {
      for (std::size_t i = 0; i < ring.size(); ++i) {
        const geo::Vec2 a = ring[i];
        const geo::Vec2 b = ring[(i + 1) % ring.size()];
        if ((a.y <= y) == (b.y <= y)) continue;  // half-open: each crossing counted once
        const double x = a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x);
        crossings.emplace_back(x, b.y > a.y ? -1 : 1);  // counter-clockwise rings count +1
      }
    }
    std::sort(crossings.begin(), crossings.end());
    int winding = 0;
    for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
      winding += crossings[i].second;
      const bool inside = rule == geo::FillRule::EvenOdd    ? (winding % 2 != 0)
                          : rule == geo::FillRule::Positive ? winding > 0
                                                            : winding != 0;
      if (!inside) continue;
      // Pixels whose centre lies in [from, to).
      const double from = (crossings[i].first - x0) * sx - 0.5;
      const double to = (crossings[i + 1].first - x0) * sx - 0.5;
      const int c0 = std::max(0, static_cast<int>(std::ceil(from)));
      const int c1 = std::min(image.width - 1, static_cast<int>(std::ceil(to)) - 1);
      for (int c = c0; c <= c1; ++c) image.at(c, row) = 0;
    }
  }
}

// Reads a PNG drawn in black on a transparent background: each pixel
// becomes 255 − alpha, so covered pixels are dark.
inline GreyImage readPngCoverage(const std::string& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    throw std::runtime_error("cannot read " + path + ": " + png.message);
  }
  png.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr)) {
    png_image_free(&png);
    throw std::runtime_error("cannot decode " + path + ": " + png.message);
  }
  GreyImage image(static_cast<int>(png.width), static_cast<int>(png.height));
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    image.pixels[i] = static_cast<std::uint8_t>(255 - rgba[4 * i + 3]);
  }
  return image;
}

}  // namespace kantholz::testing
