// SVG path data (the symbols' `d` strings) through the path reader and into
// the kernel's 2D shapes. The first byte picks the steps per curve, the rest
// is the path data.
//
// Checked: the reader never throws; every ring has three or more finite
// points; a curve never yields more points than its steps allow; reading
// stops at a character outside the grammar and keeps what came before it;
// the kernel fills the rings with either rule or refuses them with a
// KernelError, and a filled shape has a finite area. (Not its sign: Clipper
// can hand back a ring that retraces its own edges with a lobe turned the
// wrong way, so garbage paths may measure negative; the symbols' paths never
// retrace themselves.)
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "geometry/kernel.h"
#include "lettering/svgpath.h"

namespace {

using namespace kantholz;

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "check failed: %s\n", what);
  std::abort();
}

bool samePolygons(const geo::Polygons& a, const geo::Polygons& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].size() != b[i].size()) return false;
    for (std::size_t k = 0; k < a[i].size(); ++k)
      if (a[i][k].x != b[i][k].x || a[i][k].y != b[i][k].y) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int steps = 1 + data[0] % 16;
  const std::string d(reinterpret_cast<const char*>(data + 1), size - 1);

  const geo::Polygons rings = lettering::pathDataToPolygons(d, steps);
  std::size_t points = 0;
  for (const geo::SimplePolygon& ring : rings) {
    check(ring.size() > 2, "ring of three or more points");
    for (const geo::Vec2& p : ring) check(std::isfinite(p.x) && std::isfinite(p.y), "finite points");
    points += ring.size();
  }
  // Every command is at least one character and stores at most one point
  // per step for each of an arc's four quarter-turn pieces (a closepath
  // followed by a drawing command adds its start point once more).
  check(points <= (d.size() + 1) * (4 * static_cast<std::size_t>(steps) + 1), "points within the steps");

  // '#' belongs to no token, so it ends the readable part right there.
  check(samePolygons(lettering::pathDataToPolygons(d + "#junk 1 2", steps), rings), "reading stops at #");

  for (const geo::FillRule rule : {geo::FillRule::NonZero, geo::FillRule::EvenOdd}) {
    try {
      const geo::CrossSection shape = geo::CrossSection::ofPolygons(rings, rule);
      const double area = shape.area();
      check(std::isfinite(area), "finite area");
      check(shape.isEmpty() == (shape.numVert() == 0), "empty shape has no vertices");
    } catch (const geo::KernelError&) {
      // Coordinates beyond the kernel's range: refused with a message.
    }
  }
  return 0;
}
