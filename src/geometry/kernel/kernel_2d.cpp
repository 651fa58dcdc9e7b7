// 2D shapes on Clipper: millimetres are scaled to integers (kScale2d per mm),
// every shape is kept as clean, non-overlapping paths with outer rings
// counter-clockwise and holes clockwise.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <numbers>

#include "geometry/kernel/kernel_internal.h"

namespace kantholz::geo {

using ClipperLib::cInt;
using ClipperLib::IntPoint;
using ClipperLib::Path;
using ClipperLib::Paths;
using kernel::kScale2d;

namespace {

// Default number of segments for circles and round offsets. It is atomic so that
// setCircularSegments and circularSegments can run on different threads without a data race.
std::atomic<int> gSegments{64};

// Scales millimetres to grid units and rounds to the nearest integer. NaN, infinity and anything
// beyond ±1e17 units throw KernelError instead of wrapping when cast.
cInt toInt(double mm) {
  double v = std::round(mm * kScale2d);
  // Clipper's full range is about ±4.6e18; stay well inside it.
  constexpr double kLimit = 1e17;
  if (!std::isfinite(v) || v > kLimit || v < -kLimit) {
    throw KernelError("Koordinate außerhalb des gültigen Bereichs");
  }
  return static_cast<cInt>(v);
}

double toMm(cInt v) { return static_cast<double>(v) / kScale2d; }

// Paths go into a const Impl behind a shared_ptr. Copies of a CrossSection, and results returned
// unchanged as *this, share it without copying the paths.
std::shared_ptr<const CrossSection::Impl> makeImpl(Paths&& paths) {
  auto impl = std::make_shared<CrossSection::Impl>();
  impl->paths = std::move(paths);
  return impl;
}

// A function-local static lets pathsOf hand out a reference for a null impl without allocating on
// each call.
const Paths& emptyPaths() {
  static const Paths empty;
  return empty;
}

// Union of the paths under a fill rule: clean, non-overlapping output.
Paths clean(const Paths& in, ClipperLib::PolyFillType fill) {
  Paths out;
  // With empty input Clipper is skipped and an empty result is returned.
  if (in.empty()) return out;
  ClipperLib::Clipper c;
  c.AddPaths(in, ClipperLib::ptSubject, true);
  c.Execute(ClipperLib::ctUnion, out, fill, fill);
  return out;
}

// Both operands are filled by NonZero, so overlaps inside one operand count as filled. An empty
// output means the result has no area.
Paths boolean(const Paths& a, const Paths& b, ClipperLib::ClipType op) {
  Paths out;
  ClipperLib::Clipper c;
  c.AddPaths(a, ClipperLib::ptSubject, true);
  c.AddPaths(b, ClipperLib::ptClip, true);
  c.Execute(op, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  return out;
}

// Counts of 3 or more are used as given; 0, 1, 2 or negatives fall back to the global setting, so
// segmentsOr(0) gives 64 until it is changed.
int segmentsOr(int segments) { return segments > 2 ? segments : circularSegments(); }

// Andrew's monotone chain on integer points; counter-clockwise, no collinear
// points.
Path convexHull(std::vector<IntPoint> pts) {
  // Monotone chain needs the points sorted by X, then Y.
  std::sort(pts.begin(), pts.end(),
            [](const IntPoint& a, const IntPoint& b) { return a.X != b.X ? a.X < b.X : a.Y < b.Y; });
  // Duplicates go so that two equal points cannot both end up on the hull.
  pts.erase(std::unique(pts.begin(), pts.end(),
                        [](const IntPoint& a, const IntPoint& b) { return a.X == b.X && a.Y == b.Y; }),
            pts.end());
  if (pts.size() < 3) return {};
  // Positive when o→a→b turns left (counter-clockwise), zero when collinear.
  auto cross = [](const IntPoint& o, const IntPoint& a, const IntPoint& b) {
    // 128-bit to stay exact for large coordinates.
    __int128 ax = a.X - o.X, ay = a.Y - o.Y, bx = b.X - o.X, by = b.Y - o.Y;
    return ax * by - ay * bx;
  };
  // Room for both chains together; at most 2n points are ever pushed.
  Path hull(2 * pts.size());
  std::size_t k = 0;
  // Lower chain. Popping on a cross product of zero or less drops collinear and right-turning
  // points.
  for (std::size_t i = 0; i < pts.size(); ++i) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
    hull[k++] = pts[i];
  }
  // Upper chain, walking back from the second-to-last point. t = k + 1 keeps the finished lower
  // chain from being popped.
  for (std::size_t i = pts.size() - 1, t = k + 1; i-- > 0;) {
    while (k >= t && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
    hull[k++] = pts[i];
  }
  // The last point pushed is the first point again, so it is dropped.
  hull.resize(k - 1);
  // Collinear input collapses here: for (0,0),(1,0),(2,0) the chain ends as (0,0),(2,0),(0,0),
  // which leaves two points, so the result is empty.
  if (hull.size() < 3) return {};
  return hull;
}

// One outer contour and its direct children (its holes) become one CrossSection. Islands inside
// those holes recurse into their own entries, so nested rings alternate between outer and hole.
void appendPolyNode(const ClipperLib::PolyNode* outer, std::vector<CrossSection>& out,
                    const std::function<CrossSection(Paths&&)>& make) {
  Paths paths;
  paths.push_back(outer->Contour);
  for (const ClipperLib::PolyNode* hole : outer->Childs) {
    paths.push_back(hole->Contour);
  }
  out.push_back(make(std::move(paths)));
  for (const ClipperLib::PolyNode* hole : outer->Childs) {
    for (const ClipperLib::PolyNode* island : hole->Childs) appendPolyNode(island, out, make);
  }
}

}  // namespace

// Clamped to at least 3 so that a circle is always a real polygon.
void setCircularSegments(int segments) { gSegments.store(std::max(3, segments)); }
int circularSegments() { return gSegments.load(); }

namespace kernel {

// The angle is first reduced to [0, 360): -90 gives fmod -90, then 270, so s = -1 and c = 0.
// Quarter turns get exact values, which lets rotate use integer arithmetic and puts circle corners
// exactly on the axes.
void sincosDegrees(double degrees, double& s, double& c) {
  double d = std::fmod(degrees, 360.0);
  if (d < 0) d += 360.0;
  if (d == 0) {
    s = 0, c = 1;
  } else if (d == 90) {
    s = 1, c = 0;
  } else if (d == 180) {
    s = 0, c = -1;
  } else if (d == 270) {
    s = -1, c = 0;
  } else {
    double r = d * std::numbers::pi / 180.0;
    s = std::sin(r);
    c = std::cos(r);
  }
}

}  // namespace kernel

CrossSection::CrossSection() = default;
CrossSection::CrossSection(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

namespace {
const Paths& pathsOf(const std::shared_ptr<const CrossSection::Impl>& impl) {
  return impl ? impl->paths : emptyPaths();
}
}  // namespace

CrossSection CrossSection::square(Vec2 size, bool center) {
  // A zero, negative or NaN side gives an empty shape. The corners run counter-clockwise, matching
  // the outer-ring rule.
  if (!(size.x > 0) || !(size.y > 0)) return {};
  double x0 = center ? -size.x / 2 : 0, y0 = center ? -size.y / 2 : 0;
  Path p{{toInt(x0), toInt(y0)},
         {toInt(x0 + size.x), toInt(y0)},
         {toInt(x0 + size.x), toInt(y0 + size.y)},
         {toInt(x0), toInt(y0 + size.y)}};
  return CrossSection(makeImpl(Paths{std::move(p)}));
}

CrossSection CrossSection::circle(double radius, int segments) {
  if (!(radius > 0)) return {};
  int n = segmentsOr(segments);
  Path p;
  p.reserve(n);
  // Corners sit at k·360/n degrees, starting on the +x axis and going counter-clockwise.
  for (int k = 0; k < n; ++k) {
    double s, c;
    kernel::sincosDegrees(360.0 * k / n, s, c);
    p.push_back({toInt(radius * c), toInt(radius * s)});
  }
  // A regular polygon is simple; only a radius near the integer grid can make
  // corners coincide.
  bool distinct = true;
  for (int k = 0; k < n; ++k) {
    const IntPoint &a = p[k], &b = p[(k + 1) % n];
    if (a.X == b.X && a.Y == b.Y) distinct = false;
  }
  if (distinct) return CrossSection(makeImpl(Paths{std::move(p)}));
  // Only coinciding corners need a Clipper pass; it removes them and may leave nothing.
  Paths out = clean(Paths{std::move(p)}, ClipperLib::pftNonZero);
  if (out.empty()) return {};
  return CrossSection(makeImpl(std::move(out)));
}

CrossSection CrossSection::ofPolygons(const Polygons& polygons, FillRule rule) {
  Paths in;
  in.reserve(polygons.size());
  for (const SimplePolygon& poly : polygons) {
    Path p;
    p.reserve(poly.size());
    for (Vec2 v : poly) p.push_back({toInt(v.x), toInt(v.y)});
    // Paths with fewer than three points enclose no area and are dropped before cleaning.
    if (p.size() >= 3) in.push_back(std::move(p));
  }
  // Any rule other than EvenOdd or NonZero is mapped to Positive.
  ClipperLib::PolyFillType fill = rule == FillRule::EvenOdd   ? ClipperLib::pftEvenOdd
                                  : rule == FillRule::NonZero ? ClipperLib::pftNonZero
                                                              : ClipperLib::pftPositive;
  Paths out = clean(in, fill);
  if (out.empty()) return {};
  return CrossSection(makeImpl(std::move(out)));
}

// Collects every vertex of every shape. Empty or collinear input gives an empty shape.
CrossSection CrossSection::hull(const std::vector<CrossSection>& shapes) {
  std::vector<IntPoint> pts;
  for (const CrossSection& s : shapes) {
    for (const Path& p : pathsOf(s.impl_)) pts.insert(pts.end(), p.begin(), p.end());
  }
  Path h = convexHull(std::move(pts));
  if (h.empty()) return {};
  return CrossSection(makeImpl(Paths{std::move(h)}));
}

CrossSection CrossSection::hull(const SimplePolygon& points) {
  std::vector<IntPoint> pts;
  pts.reserve(points.size());
  for (Vec2 v : points) pts.push_back({toInt(v.x), toInt(v.y)});
  Path h = convexHull(std::move(pts));
  if (h.empty()) return {};
  return CrossSection(makeImpl(Paths{std::move(h)}));
}

CrossSection CrossSection::hull() const { return hull(std::vector<CrossSection>{*this}); }

CrossSection CrossSection::unionOf(const std::vector<CrossSection>& shapes) {
  Paths all;
  const CrossSection* only = nullptr;
  int nonEmpty = 0;
  for (const CrossSection& s : shapes) {
    if (s.isEmpty()) continue;
    ++nonEmpty;
    only = &s;
    const Paths& p = s.impl_->paths;
    all.insert(all.end(), p.begin(), p.end());
  }
  if (nonEmpty == 0) return {};
  // A single non-empty shape is returned as it is, sharing its impl, with no Clipper pass.
  if (nonEmpty == 1) return *only;
  Paths out = clean(all, ClipperLib::pftNonZero);
  if (out.empty()) return {};
  return CrossSection(makeImpl(std::move(out)));
}

CrossSection CrossSection::add(const CrossSection& other) const {
  if (other.isEmpty()) return *this;
  if (isEmpty()) return other;
  Paths out = boolean(impl_->paths, other.impl_->paths, ClipperLib::ctUnion);
  if (out.empty()) return {};
  return CrossSection(makeImpl(std::move(out)));
}

CrossSection CrossSection::subtract(const CrossSection& other) const {
  if (isEmpty()) return {};
  if (other.isEmpty()) return *this;
  Paths out = boolean(impl_->paths, other.impl_->paths, ClipperLib::ctDifference);
  if (out.empty()) return {};
  return CrossSection(makeImpl(std::move(out)));
}

CrossSection CrossSection::intersect(const CrossSection& other) const {
  if (isEmpty() || other.isEmpty()) return {};
  Paths out = boolean(impl_->paths, other.impl_->paths, ClipperLib::ctIntersection);
  if (out.empty()) return {};
  return CrossSection(makeImpl(std::move(out)));
}

CrossSection CrossSection::offset(double delta, JoinType join, double miterLimit, int segments) const {
  if (isEmpty()) return {};
  if (delta == 0) return *this;
  double d = delta * kScale2d;
  int n = segmentsOr(segments);
  // Clipper spends pi / acos(1 - tol/|d|) steps on a full circle: choose the
  // tolerance that gives exactly n.
  double arcTolerance = std::fabs(d) * (1 - std::cos(std::numbers::pi / n));
  // Clipper's miter limit is floored at 2.
  ClipperLib::ClipperOffset co(std::max(miterLimit, 2.0), arcTolerance);
  co.AddPaths(impl_->paths, join == JoinType::Round ? ClipperLib::jtRound : ClipperLib::jtMiter,
              ClipperLib::etClosedPolygon);
  Paths out;
  co.Execute(out, d);
  // A negative delta can shrink the shape away entirely, which yields an empty shape.
  if (out.empty()) return {};
  return CrossSection(makeImpl(std::move(out)));
}

CrossSection CrossSection::translate(Vec2 offset) const {
  if (isEmpty()) return {};
  // The offset is rounded to the grid first, so a shift smaller than half a unit returns *this.
  cInt dx = toInt(offset.x), dy = toInt(offset.y);
  if (dx == 0 && dy == 0) return *this;
  Paths out = impl_->paths;
  for (Path& p : out) {
    for (IntPoint& q : p) q.X += dx, q.Y += dy;
  }
  return CrossSection(makeImpl(std::move(out)));
}

CrossSection CrossSection::rotate(double degrees) const {
  if (isEmpty()) return {};
  double s, c;
  kernel::sincosDegrees(degrees, s, c);
  if (s == 0 && c == 1) return *this;
  // Quarter turns use the exact integer values from sincosDegrees. For example, 90 degrees maps
  // (x, y) to (−y, x). The orientation is kept and no cleaning is needed.
  bool exact = (s == 0 || c == 0);
  Paths out = impl_->paths;
  for (Path& p : out) {
    for (IntPoint& q : p) {
      if (exact) {
        cInt ic = static_cast<cInt>(c), is = static_cast<cInt>(s);
        cInt x = q.X * ic - q.Y * is, y = q.X * is + q.Y * ic;
        q.X = x, q.Y = y;
      } else {
        double x = static_cast<double>(q.X), y = static_cast<double>(q.Y);
        q.X = static_cast<cInt>(std::llround(x * c - y * s));
        q.Y = static_cast<cInt>(std::llround(x * s + y * c));
      }
    }
  }
  // Rounding each rotated point separately can make edges touch or cross, so other angles are
  // cleaned.
  if (!exact) out = clean(out, ClipperLib::pftNonZero);
  if (out.empty()) return {};
  return CrossSection(makeImpl(std::move(out)));
}

CrossSection CrossSection::scale(Vec2 factors) const {
  if (isEmpty()) return {};
  // A zero or non-finite factor collapses or corrupts the shape, so it yields an empty one.
  if (factors.x == 0 || factors.y == 0 || !std::isfinite(factors.x) || !std::isfinite(factors.y)) {
    return {};
  }
  if (factors.x == 1 && factors.y == 1) return *this;
  Paths out = impl_->paths;
  for (Path& p : out) {
    for (IntPoint& q : p) {
      double x = std::round(static_cast<double>(q.X) * factors.x);
      double y = std::round(static_cast<double>(q.Y) * factors.y);
      // The same ±1e17 limit as in toInt.
      if (std::fabs(x) > 1e17 || std::fabs(y) > 1e17) {
        throw KernelError("Koordinate außerhalb des gültigen Bereichs");
      }
      q.X = static_cast<cInt>(x), q.Y = static_cast<cInt>(y);
    }
    // A negative factor on exactly one axis flips orientation, so the path is reversed to keep
    // outer rings counter-clockwise. Two negative factors amount to a half turn and need no
    // reversal.
    if ((factors.x < 0) != (factors.y < 0)) std::reverse(p.begin(), p.end());
  }
  out = clean(out, ClipperLib::pftNonZero);
  if (out.empty()) return {};
  return CrossSection(makeImpl(std::move(out)));
}

CrossSection CrossSection::mirror(Vec2 normal) const {
  if (isEmpty()) return {};
  // A zero or NaN normal gives an empty shape.
  double len2 = normal.x * normal.x + normal.y * normal.y;
  if (!(len2 > 0)) return {};
  Paths out = impl_->paths;
  bool axisX = normal.y == 0, axisY = normal.x == 0;
  double nx = normal.x, ny = normal.y;
  for (Path& p : out) {
    for (IntPoint& q : p) {
      if (axisX) {
        q.X = -q.X;
      } else if (axisY) {
        q.Y = -q.Y;
      } else {
        double x = static_cast<double>(q.X), y = static_cast<double>(q.Y);
        // Reflection across the line through the origin perpendicular to the normal: p −
        // 2(p·n)/|n|² · n.
        double k = 2 * (x * nx + y * ny) / len2;
        q.X = static_cast<cInt>(std::llround(x - k * nx));
        q.Y = static_cast<cInt>(std::llround(y - k * ny));
      }
    }
    // Every reflection flips orientation, so every path is reversed.
    std::reverse(p.begin(), p.end());
  }
  // Axis-aligned mirrors only negate integers and stay exact; other mirrors round, so they are
  // cleaned.
  if (!axisX && !axisY) out = clean(out, ClipperLib::pftNonZero);
  if (out.empty()) return {};
  return CrossSection(makeImpl(std::move(out)));
}

std::vector<CrossSection> CrossSection::decompose() const {
  std::vector<CrossSection> out;
  if (isEmpty()) return out;
  ClipperLib::Clipper c;
  c.AddPaths(impl_->paths, ClipperLib::ptSubject, true);
  ClipperLib::PolyTree tree;
  // A PolyTree union recovers the nesting of outers, holes and islands from the flat paths.
  c.Execute(ClipperLib::ctUnion, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  auto make = [](Paths&& p) { return CrossSection(makeImpl(std::move(p))); };
  for (const ClipperLib::PolyNode* outer : tree.Childs) appendPolyNode(outer, out, make);
  return out;
}

double CrossSection::area() const {
  double a = 0;
  // Clipper's Area is signed: counter-clockwise outers add and clockwise holes subtract, so the
  // sum is the net area, then converted to mm².
  for (const Path& p : pathsOf(impl_)) a += ClipperLib::Area(p);
  return a / (kScale2d * kScale2d);
}

Rect CrossSection::bounds() const {
  // An empty shape returns a default-constructed Rect.
  Rect r;
  bool first = true;
  for (const Path& p : pathsOf(impl_)) {
    for (const IntPoint& q : p) {
      double x = toMm(q.X), y = toMm(q.Y);
      if (first) {
        r.min = r.max = {x, y};
        first = false;
      } else {
        r.min.x = std::min(r.min.x, x), r.min.y = std::min(r.min.y, y);
        r.max.x = std::max(r.max.x, x), r.max.y = std::max(r.max.y, y);
      }
    }
  }
  return r;
}

bool CrossSection::isEmpty() const { return !impl_ || impl_->paths.empty(); }

std::size_t CrossSection::numVert() const {
  std::size_t n = 0;
  for (const Path& p : pathsOf(impl_)) n += p.size();
  return n;
}

// Holes come out as separate polygons, still clockwise, so callers can tell them from outers only
// by orientation.
Polygons CrossSection::toPolygons() const {
  Polygons out;
  for (const Path& p : pathsOf(impl_)) {
    SimplePolygon poly;
    poly.reserve(p.size());
    for (const IntPoint& q : p) poly.push_back({toMm(q.X), toMm(q.Y)});
    out.push_back(std::move(poly));
  }
  return out;
}

}  // namespace kantholz::geo
