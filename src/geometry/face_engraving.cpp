// Cuts into a flat face without a 3D Boolean. Each cutter becomes a "piece":
// the part of its surface that lies inside the solid (the walls and floor of
// the pocket), open where it meets the face plane. A piece is used directly
// when its footprint lies on the face and no other surface of the solid comes
// near the whole cutter; then the face is triangulated again with the pieces'
// open rims as holes, and pieces and face are joined along those rims. The
// remaining cutters are handed to the Boolean.
#include "geometry/face_engraving.h"

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <optional>
#include <utility>

#include "geometry/kernel/cdt_nesting.h"
#include "geometry/kernel/kernel_internal.h"

namespace kantholz::geo {

namespace {

using ClipperLib::IntPoint;
using ClipperLib::Path;
using ClipperLib::Paths;
using kernel::Access;

// How close another surface or another cutter may come before a cutter goes
// to the Boolean instead (mm). Plate content, for one, keeps 0.01 mm.
constexpr double kClear = 1e-4;
// Vertices this close to the face plane lie in it (mm): a cutter's cap.
constexpr double kOnPlane = 1e-9;
// Triangles whose corners are this close to the plane make up the face:
// build results are simplified with 0.001 mm, which may tilt a face
// triangle by a fraction of that.
constexpr double kFlat = 1e-3;
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double cross2(Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// The face's axes as coordinate indices and signs. Projections onto the
// face plane use the absolute coordinates (no origin subtracted), so they are
// exact.
struct Axes {
  int r = 0, u = 1, n = 2;
  double sr = 1, su = 1, sn = 1;
  double o[3] = {0, 0, 0};

  double height(const double* p) const { return sn * (p[n] - o[n]); }
  Vec2 project(const double* p) const { return {sr * p[r], su * p[u]}; }
  // Face coordinates to the solid's, computed as the placing transform does.
  void place(double x, double y, double z, double* out) const {
    out[r] = o[r] + sr * x;
    out[u] = o[u] + su * y;
    out[n] = o[n] + sn * z;
  }
};

std::optional<Axes> axesOf(const FaceFrame& face) {
  auto axis = [](Vec3 v, int& index, double& sign) {
    const double c[3] = {v.x, v.y, v.z};
    index = -1;
    for (int k = 0; k < 3; ++k) {
      if (c[k] == 0) continue;
      if ((c[k] != 1 && c[k] != -1) || index >= 0) return false;
      index = k;
      sign = c[k];
    }
    return index >= 0;
  };
  Axes a;
  if (!axis(face.normal, a.n, a.sn) || !axis(face.up, a.u, a.su) || a.n == a.u) return std::nullopt;
  if (!axis(cross(face.up, face.normal), a.r, a.sr)) return std::nullopt;
  a.o[0] = face.origin.x;
  a.o[1] = face.origin.y;
  a.o[2] = face.origin.z;
  return a;
}

// --- convex footprints ----------------------------------------------------

// Counter-clockwise convex hull (Andrew's monotone chain); fewer than three
// points when they are collinear.
std::vector<Vec2> convexHull(std::vector<Vec2> pts) {
  std::sort(pts.begin(), pts.end(), [](Vec2 a, Vec2 b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
  pts.erase(std::unique(pts.begin(), pts.end(), [](Vec2 a, Vec2 b) { return a.x == b.x && a.y == b.y; }), pts.end());
  if (pts.size() < 3) return pts;
  std::vector<Vec2> hull(2 * pts.size());
  std::size_t k = 0;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    while (k >= 2 && cross2(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
    hull[k++] = pts[i];
  }
  for (std::size_t i = pts.size() - 1, t = k + 1; i-- > 0;) {
    while (k >= t && cross2(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
    hull[k++] = pts[i];
  }
  hull.resize(k - 1);
  return hull;
}

Rect boxOf(const std::vector<Vec2>& pts, double grow) {
  Rect r;
  if (pts.empty()) return r;
  r.min = r.max = pts.front();
  for (Vec2 p : pts) {
    r.min.x = std::min(r.min.x, p.x), r.min.y = std::min(r.min.y, p.y);
    r.max.x = std::max(r.max.x, p.x), r.max.y = std::max(r.max.y, p.y);
  }
  r.min = r.min - Vec2{grow, grow};
  r.max = r.max + Vec2{grow, grow};
  return r;
}

bool boxesMeet(const Rect& a, const Rect& b) {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
}

// True when an axis keeps the two convex point sets at least `gap` apart
// (edge normals, and edge directions for degenerate sets). False means
// "may come closer", which sends a cutter to the Boolean.
bool separated(const std::vector<Vec2>& a, const std::vector<Vec2>& b, double gap) {
  if (a.empty() || b.empty()) return true;
  auto apart = [&](Vec2 axis) {
    const double len = std::hypot(axis.x, axis.y);
    if (!(len > 0)) return false;
    axis = axis * (1 / len);
    double a0 = std::numeric_limits<double>::infinity(), a1 = -a0, b0 = a0, b1 = -a0;
    for (Vec2 p : a) {
      const double d = p.x * axis.x + p.y * axis.y;
      a0 = std::min(a0, d), a1 = std::max(a1, d);
    }
    for (Vec2 p : b) {
      const double d = p.x * axis.x + p.y * axis.y;
      b0 = std::min(b0, d), b1 = std::max(b1, d);
    }
    return a1 + gap < b0 || b1 + gap < a0;
  };
  for (const auto* poly : {&a, &b}) {
    const std::size_t n = poly->size();
    for (std::size_t i = 0; i < n && n > 1; ++i) {
      const Vec2 e = (*poly)[(i + 1) % n] - (*poly)[i];
      if (apart({-e.y, e.x})) return true;
      if (n == 2 && apart(e)) return true;
    }
  }
  return false;
}

// The part of a triangle (face-plane coordinates and heights) between two
// heights, projected onto the face plane.
std::vector<Vec2> clipToSlab(const Vec2 q[3], const double h[3], double lo, double hi) {
  struct P {
    Vec2 q;
    double h;
  };
  std::vector<P> poly{{q[0], h[0]}, {q[1], h[1]}, {q[2], h[2]}};
  auto clip = [&](double level, bool keepAbove) {
    std::vector<P> out;
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const P& a = poly[i];
      const P& b = poly[(i + 1) % poly.size()];
      const bool ina = keepAbove ? a.h >= level : a.h <= level;
      const bool inb = keepAbove ? b.h >= level : b.h <= level;
      if (ina) out.push_back(a);
      if (ina != inb) {
        const double t = (level - a.h) / (b.h - a.h);
        out.push_back({a.q + (b.q - a.q) * t, level});
      }
    }
    poly = std::move(out);
  };
  clip(lo, true);
  if (!poly.empty()) clip(hi, false);
  std::vector<Vec2> out;
  out.reserve(poly.size());
  for (const P& p : poly) out.push_back(p.q);
  return out;
}

// Buckets of boxes for finding the cutters near a triangle.
class Grid {
 public:
  explicit Grid(const std::vector<Rect>& boxes) : boxes_(boxes), stamp_(boxes.size(), 0) {
    Rect all;
    bool first = true;
    for (const Rect& b : boxes) {
      if (first) {
        all = b;
        first = false;
      }
      all.min.x = std::min(all.min.x, b.min.x), all.min.y = std::min(all.min.y, b.min.y);
      all.max.x = std::max(all.max.x, b.max.x), all.max.y = std::max(all.max.y, b.max.y);
    }
    origin_ = all.min;
    const int side = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(boxes.size())))));
    cellW_ = std::max(all.width() / side, 1e-6);
    cellH_ = std::max(all.height() / side, 1e-6);
    nx_ = ny_ = side;
    cells_.resize(static_cast<std::size_t>(nx_) * ny_);
    for (std::uint32_t i = 0; i < boxes.size(); ++i) {
      forCells(boxes[i], [&](std::size_t c) { cells_[c].push_back(i); });
    }
  }

  template <class F>
  void query(const Rect& r, F f) {
    ++query_;
    forCells(r, [&](std::size_t c) {
      for (std::uint32_t i : cells_[c]) {
        if (stamp_[i] == query_) continue;
        stamp_[i] = query_;
        if (boxesMeet(boxes_[i], r)) f(i);
      }
    });
  }

 private:
  template <class F>
  void forCells(const Rect& r, F f) {
    auto cell = [](double v, double o, double w, int n) {
      return std::clamp(static_cast<int>(std::floor((v - o) / w)), 0, n - 1);
    };
    const int x0 = cell(r.min.x, origin_.x, cellW_, nx_), x1 = cell(r.max.x, origin_.x, cellW_, nx_);
    const int y0 = cell(r.min.y, origin_.y, cellH_, ny_), y1 = cell(r.max.y, origin_.y, cellH_, ny_);
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) f(static_cast<std::size_t>(y) * nx_ + x);
    }
  }

  const std::vector<Rect>& boxes_;
  std::vector<std::vector<std::uint32_t>> cells_;
  std::vector<std::uint32_t> stamp_;
  std::uint32_t query_ = 0;
  Vec2 origin_;
  double cellW_ = 1, cellH_ = 1;
  int nx_ = 1, ny_ = 1;
};

// --- pieces -------------------------------------------------------------------

// A plane of the solid parallel to the face, at height h along the normal;
// its face looks along the normal (the face itself) or against it (the back
// of a wall the cutters pass through).
struct Plane {
  double h = 0;
  bool up = true;
};

using Edges = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// The inside part of one cutter, open where it meets the planes.
struct Piece {
  std::vector<double> pos;         // x, y, z per vertex
  std::vector<std::uint32_t> tri;  // oriented as the cutter's outside
  Edges rim[2];                    // edges at plane 0 and plane 1
  std::vector<Vec2> hull;          // footprint of the whole cutter
  Rect box;                        // of the hull, grown by kClear
  double lo = 0, hi = 0;           // heights of the whole cutter
};

// A prism piece of one component of a shape: walls from the face plane to
// height `closed` and a cap there. The whole cutter spans lo … hi.
std::optional<Piece> prismPiece(const Axes& a, const Paths& paths, double closed, double lo, double hi) {
  std::vector<IntPoint> pts;
  for (const Path& p : paths) pts.insert(pts.end(), p.begin(), p.end());
  std::sort(pts.begin(), pts.end(),
            [](const IntPoint& l, const IntPoint& r) { return l.X != r.X ? l.X < r.X : l.Y < r.Y; });
  // Rings that touch each other need the vertex splitting of the Boolean.
  for (std::size_t i = 1; i < pts.size(); ++i) {
    if (pts[i].X == pts[i - 1].X && pts[i].Y == pts[i - 1].Y) return std::nullopt;
  }
  std::vector<std::array<std::uint32_t, 3>> cap;
  try {
    cap = kernel::triangulate(paths);
  } catch (const KernelError&) {
    return std::nullopt;
  }
  const auto n = static_cast<std::uint32_t>(pts.size());
  Piece piece;
  piece.pos.resize(6 * static_cast<std::size_t>(n));
  std::vector<Vec2> open;
  open.reserve(n);
  std::uint32_t k = 0;
  for (const Path& path : paths) {
    for (const IntPoint& p : path) {
      const double x = static_cast<double>(p.X) / kernel::kScale2d;
      const double y = static_cast<double>(p.Y) / kernel::kScale2d;
      a.place(x, y, 0, &piece.pos[3 * k]);
      a.place(x, y, closed, &piece.pos[3 * (k + n)]);
      open.push_back(a.project(&piece.pos[3 * k]));
      ++k;
    }
  }
  // Open level: vertex i; closed level: i + n. Walls as an extrusion makes
  // them, from the lower level to the upper one.
  const bool below = closed < 0;
  std::uint32_t start = 0;
  for (const Path& path : paths) {
    const auto size = static_cast<std::uint32_t>(path.size());
    for (std::uint32_t i = 0; i < size; ++i) {
      const std::uint32_t oi = start + i, oj = start + (i + 1) % size;
      const std::uint32_t li = below ? oi + n : oi, lj = below ? oj + n : oj;
      const std::uint32_t ui = below ? oi : oi + n, uj = below ? oj : oj + n;
      piece.tri.insert(piece.tri.end(), {li, lj, uj, li, uj, ui});
      piece.rim[0].emplace_back(oi, oj);
    }
    start += size;
  }
  for (const auto& t : cap) {
    if (below) {
      piece.tri.insert(piece.tri.end(), {t[0] + n, t[2] + n, t[1] + n});
    } else {
      piece.tri.insert(piece.tri.end(), {t[0] + n, t[1] + n, t[2] + n});
    }
  }
  piece.hull = convexHull(open);
  piece.box = boxOf(piece.hull, kClear);
  piece.lo = lo;
  piece.hi = hi;
  return piece;
}

// The piece of a tool given with its part on one side of the planes: that
// part without its caps in them. An added part lies above the face.
std::optional<Piece> toolPiece(const Axes& a, const std::vector<Plane>& planes, const FaceTool& given, bool add) {
  const Solid::Impl& in = Access::mesh(given.part);
  const Solid::Impl& tool = Access::mesh(given.tool);
  if (in.tri.empty() || tool.tri.empty()) return std::nullopt;
  Piece piece;
  piece.pos = in.pos;
  const double inf = std::numeric_limits<double>::infinity();
  const double top = add ? inf : planes.front().h;
  const double bottom = add ? planes.front().h : planes.back().up ? -inf : planes.back().h;
  std::vector<int> onPlane(in.numVert(), -1);
  for (std::size_t i = 0; i < in.numVert(); ++i) {
    const double h = a.height(&in.pos[3 * i]);
    if (h > top + kOnPlane || h < bottom - kOnPlane) return std::nullopt;
    for (std::size_t p = 0; p < planes.size(); ++p) {
      if (std::fabs(h - planes[p].h) <= kOnPlane) onPlane[i] = static_cast<int>(p);
    }
  }
  Edges caps[2];
  for (std::size_t t = 0; t < in.tri.size(); t += 3) {
    const std::uint32_t c[3] = {in.tri[t], in.tri[t + 1], in.tri[t + 2]};
    const int p = onPlane[c[0]];
    if (p >= 0 && onPlane[c[1]] == p && onPlane[c[2]] == p) {
      const double turn =
          cross2(a.project(&in.pos[3 * c[0]]), a.project(&in.pos[3 * c[1]]), a.project(&in.pos[3 * c[2]]));
      // A cut's cap faces out of the solid through its plane's face, an
      // addition's into it; the Boolean that cut the part may leave
      // triangles of no area in it.
      if (planes[p].up != add ? turn < 0 : turn > 0) return std::nullopt;
      for (int j = 0; j < 3; ++j) caps[p].emplace_back(c[j], c[(j + 1) % 3]);
    } else {
      piece.tri.insert(piece.tri.end(), c, c + 3);
    }
  }
  // Edges inside a cap come twice (once each way); the rim is the rest.
  for (std::size_t p = 0; p < planes.size(); ++p) {
    Edges undirected;
    for (auto [u, w] : caps[p]) undirected.emplace_back(std::min(u, w), std::max(u, w));
    std::sort(undirected.begin(), undirected.end());
    for (std::size_t i = 0; i < undirected.size();) {
      std::size_t j = i;
      while (j < undirected.size() && undirected[j] == undirected[i]) ++j;
      if (j - i == 1) piece.rim[p].push_back(undirected[i]);
      i = j;
    }
    // A tool meant to pass through must meet every plane.
    if (piece.rim[p].empty()) return std::nullopt;
  }
  std::vector<Vec2> footprint;
  footprint.reserve(tool.numVert());
  piece.lo = std::numeric_limits<double>::infinity();
  piece.hi = -piece.lo;
  for (std::size_t i = 0; i < tool.numVert(); ++i) {
    footprint.push_back(a.project(&tool.pos[3 * i]));
    const double h = a.height(&tool.pos[3 * i]);
    piece.lo = std::min(piece.lo, h);
    piece.hi = std::max(piece.hi, h);
  }
  piece.hull = convexHull(std::move(footprint));
  piece.box = boxOf(piece.hull, kClear);
  return piece;
}

// --- the face ------------------------------------------------------------------

using Kernel2 = CGAL::Exact_predicates_inexact_constructions_kernel;
struct FaceInfo {
  int nesting = -1;
};
using Vb = CGAL::Triangulation_vertex_base_with_info_2<std::uint32_t, Kernel2>;
using Fbb = CGAL::Triangulation_face_base_with_info_2<FaceInfo, Kernel2>;
using Fb = CGAL::Constrained_triangulation_face_base_2<Kernel2, Fbb>;
using Tds = CGAL::Triangulation_data_structure_2<Vb, Fb>;
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<Kernel2, Tds,
                                                       CGAL::No_constraint_intersection_requiring_constructions_tag>;

std::uint64_t edgeKey(std::uint32_t a, std::uint32_t b) { return (static_cast<std::uint64_t>(a) << 32) | b; }

// A CDT of one plane's face: the border of the triangles to replace and the
// rims of the used pieces as constraints; the triangles between them, in
// global vertex numbers and turned the way the face looks. False when two
// vertices fall on one point or constraints cross.
bool triangulateFace(const Plane& plane, const Edges& border, const std::vector<Vec2>& q,
                     const std::vector<std::pair<std::uint32_t, Vec2>>& rimPoints, const Edges& rims,
                     std::uint32_t total, std::vector<std::uint32_t>& out) {
  try {
    std::vector<std::pair<Kernel2::Point_2, std::uint32_t>> points;
    std::vector<char> seen(total, 0);
    auto addPoint = [&](std::uint32_t global, Vec2 p) {
      if (seen[global]) return;
      seen[global] = 1;
      points.emplace_back(Kernel2::Point_2(p.x, p.y), global);
    };
    for (auto [from, to] : border) {
      addPoint(from, q[from]);
      addPoint(to, q[to]);
    }
    for (const auto& [global, p] : rimPoints) addPoint(global, p);
    Cdt cdt;
    cdt.insert(points.begin(), points.end());
    if (cdt.number_of_vertices() != points.size()) return false;
    std::vector<Cdt::Vertex_handle> handle(total);
    for (auto v = cdt.finite_vertices_begin(); v != cdt.finite_vertices_end(); ++v) handle[v->info()] = v;
    for (auto [from, to] : border) cdt.insert_constraint(handle[from], handle[to]);
    for (auto [from, to] : rims) cdt.insert_constraint(handle[from], handle[to]);
    kernel::markNesting(cdt);
    for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f) {
      if (f->info().nesting % 2 != 1) continue;
      const std::uint32_t a = f->vertex(0)->info(), b = f->vertex(1)->info(), c = f->vertex(2)->info();
      // CGAL's faces run counter-clockwise in the plane, which looks along
      // the normal.
      if (plane.up) {
        out.insert(out.end(), {a, b, c});
      } else {
        out.insert(out.end(), {a, c, b});
      }
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// The solid's vertices seen along the face axes, and its triangles that lie
// in one of the planes looking the plane's way.
struct FaceView {
  const Solid::Impl& mesh;
  std::vector<double> height;  // per vertex, along the face normal
  std::vector<Vec2> flat;      // per vertex, projected into the face
  std::vector<int> faceOf;     // per triangle: its plane, or -1
  std::vector<std::uint32_t> faceTris[2];

  FaceView(const Solid::Impl& s, const Axes& a, const std::vector<Plane>& planes)
      : mesh(s), height(s.numVert()), flat(s.numVert()), faceOf(s.numTri(), -1) {
    for (std::size_t i = 0; i < s.numVert(); ++i) {
      height[i] = a.height(&s.pos[3 * i]);
      flat[i] = a.project(&s.pos[3 * i]);
    }
    for (std::size_t t = 0; t < s.numTri(); ++t) {
      const std::uint32_t* c = &s.tri[3 * t];
      for (std::size_t p = 0; p < planes.size(); ++p) {
        const double ph = planes[p].h;
        if (std::fabs(height[c[0]] - ph) > kFlat || std::fabs(height[c[1]] - ph) > kFlat ||
            std::fabs(height[c[2]] - ph) > kFlat)
          continue;
        // Triangles of no area lying in the face go with it.
        const double turn = cross2(flat[c[0]], flat[c[1]], flat[c[2]]);
        if (planes[p].up ? turn >= 0 : turn <= 0) {
          faceOf[t] = static_cast<int>(p);
          faceTris[p].push_back(static_cast<std::uint32_t>(t));
        }
      }
    }
  }
};

// Each rim lies on its face: one point of it inside a face triangle (the
// later checks keep every face edge clear of the footprint).
void keepRimsOnFaces(const FaceView& view, const Axes& a, std::size_t planeCount, const std::vector<Piece>& pieces,
                     std::vector<char>& ok) {
  const std::vector<Vec2>& q = view.flat;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    for (std::size_t p = 0; p < planeCount && ok[k]; ++p) {
      const Vec2 at = a.project(&pieces[k].pos[3 * pieces[k].rim[p].front().first]);
      bool inside = false;
      for (std::uint32_t t : view.faceTris[p]) {
        const std::uint32_t* c = &view.mesh.tri[3 * t];
        const double d0 = cross2(q[c[0]], q[c[1]], at), d1 = cross2(q[c[1]], q[c[2]], at),
                     d2 = cross2(q[c[2]], q[c[0]], at);
        if ((d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0)) {
          inside = true;
          break;
        }
      }
      if (!inside) ok[k] = 0;
    }
  }
}

// No other surface near a cutter: every other triangle, cut to the cutter's
// heights, stays clear of its footprint.
void keepOtherSurfacesClear(const FaceView& view, const std::vector<Piece>& pieces, Grid& grid,
                            std::vector<char>& ok) {
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (const Piece& piece : pieces) lo = std::min(lo, piece.lo), hi = std::max(hi, piece.hi);
  for (std::size_t t = 0; t < view.faceOf.size(); ++t) {
    if (view.faceOf[t] >= 0) continue;
    const std::uint32_t* c = &view.mesh.tri[3 * t];
    const double th[3] = {view.height[c[0]], view.height[c[1]], view.height[c[2]]};
    const double tmin = std::min({th[0], th[1], th[2]}), tmax = std::max({th[0], th[1], th[2]});
    if (tmax < lo - kClear || tmin > hi + kClear) continue;
    const Vec2 tq[3] = {view.flat[c[0]], view.flat[c[1]], view.flat[c[2]]};
    grid.query(boxOf({tq[0], tq[1], tq[2]}, 0), [&](std::uint32_t k) {
      const Piece& piece = pieces[k];
      if (!ok[k] || tmax < piece.lo - kClear || tmin > piece.hi + kClear) return;
      const std::vector<Vec2> part = clipToSlab(tq, th, piece.lo - kClear, piece.hi + kClear);
      if (!part.empty() && boxesMeet(boxOf(part, 0), piece.box) && !separated(part, piece.hull, kClear)) ok[k] = 0;
    });
  }
}

// Rims that share a point need the Boolean.
void dropSharedRimPoints(const Axes& a, std::size_t planeCount, const std::vector<Piece>& pieces,
                         std::vector<char>& ok) {
  for (std::size_t p = 0; p < planeCount; ++p) {
    struct At {
      Vec2 p;
      std::uint32_t piece;
    };
    std::vector<At> points;
    for (std::uint32_t k = 0; k < pieces.size(); ++k) {
      if (!ok[k]) continue;
      for (auto [i, j] : pieces[k].rim[p]) points.push_back({a.project(&pieces[k].pos[3 * i]), k});
    }
    std::sort(points.begin(), points.end(), [](const At& l, const At& r) {
      return l.p.x != r.p.x ? l.p.x < r.p.x : l.p.y != r.p.y ? l.p.y < r.p.y : l.piece < r.piece;
    });
    for (std::size_t i = 1; i < points.size(); ++i) {
      if (points[i].p.x == points[i - 1].p.x && points[i].p.y == points[i - 1].p.y &&
          points[i].piece != points[i - 1].piece) {
        ok[points[i].piece] = ok[points[i - 1].piece] = 0;
      }
    }
  }
}

// Cutters whose footprints overlap need the Boolean.
void dropOverlaps(const std::vector<Piece>& pieces, Grid& grid, std::vector<char>& ok) {
  std::vector<char> clash(pieces.size(), 0);
  for (std::uint32_t k = 0; k < pieces.size(); ++k) {
    if (!ok[k]) continue;
    grid.query(pieces[k].box, [&](std::uint32_t m) {
      if (m != k && ok[m] && !separated(pieces[k].hull, pieces[m].hull, kClear)) clash[k] = clash[m] = 1;
    });
  }
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    if (clash[k]) ok[k] = 0;
  }
}

// The face triangles the used cutters meet, triangulated again with the rims
// as holes. Vertices: the solid's first, then each used piece's from
// `offset[k]` on, `total` in all.
struct FacePatch {
  std::vector<std::uint32_t> offset;
  std::uint32_t total = 0;
  std::vector<char> replaced;       // per solid triangle
  std::vector<std::uint32_t> added;  // new triangles, three indices each
  Edges borders;                     // the replaced regions' borders, as in the faces
};

// False when a face cannot be triangulated again.
bool patchFaces(const FaceView& view, const Axes& a, const std::vector<Plane>& planes,
                const std::vector<Piece>& pieces, const std::vector<char>& ok, Grid& grid, FacePatch& patch) {
  const Solid::Impl& s = view.mesh;
  patch.offset.assign(pieces.size(), kNone);
  patch.total = static_cast<std::uint32_t>(s.numVert());
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    if (!ok[k]) continue;
    patch.offset[k] = patch.total;
    patch.total += static_cast<std::uint32_t>(pieces[k].pos.size() / 3);
  }
  patch.replaced.assign(s.numTri(), 0);
  for (std::size_t p = 0; p < planes.size(); ++p) {
    std::vector<std::uint32_t> touched;
    for (std::uint32_t t : view.faceTris[p]) {
      const std::uint32_t* c = &s.tri[3 * t];
      const std::vector<Vec2> corners{view.flat[c[0]], view.flat[c[1]], view.flat[c[2]]};
      grid.query(boxOf(corners, 0), [&](std::uint32_t k) {
        if (ok[k] && !patch.replaced[t] && !separated(corners, pieces[k].hull, kClear)) {
          patch.replaced[t] = 1;
          touched.push_back(t);
        }
      });
    }
    std::vector<std::uint64_t> faceEdges;
    faceEdges.reserve(3 * touched.size());
    for (std::uint32_t t : touched) {
      for (int j = 0; j < 3; ++j) faceEdges.push_back(edgeKey(s.tri[3 * t + j], s.tri[3 * t + (j + 1) % 3]));
    }
    std::sort(faceEdges.begin(), faceEdges.end());
    Edges border;  // directed as in the face
    for (std::uint64_t e : faceEdges) {
      const auto from = static_cast<std::uint32_t>(e >> 32), to = static_cast<std::uint32_t>(e);
      if (!std::binary_search(faceEdges.begin(), faceEdges.end(), edgeKey(to, from))) border.emplace_back(from, to);
    }
    std::vector<std::pair<std::uint32_t, Vec2>> rimPoints;
    Edges rims;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      if (!ok[k]) continue;
      const std::uint32_t first = patch.offset[k];
      for (auto [i, j] : pieces[k].rim[p]) {
        rimPoints.emplace_back(first + i, a.project(&pieces[k].pos[3 * i]));
        rimPoints.emplace_back(first + j, a.project(&pieces[k].pos[3 * j]));
        rims.emplace_back(first + i, first + j);
      }
    }
    if (!triangulateFace(planes[p], border, view.flat, rimPoints, rims, patch.total, patch.added)) return false;
    patch.borders.insert(patch.borders.end(), border.begin(), border.end());
  }
  return true;
}

// The new triangles close exactly against the old ones: every edge once, and
// the open edges are the replaced regions' borders.
bool closesAlongBorders(const std::vector<std::uint32_t>& added, const Edges& borders) {
  std::vector<std::uint64_t> edges;
  edges.reserve(added.size());
  for (std::size_t t = 0; t < added.size(); t += 3) {
    for (int j = 0; j < 3; ++j) edges.push_back(edgeKey(added[t + j], added[t + (j + 1) % 3]));
  }
  std::sort(edges.begin(), edges.end());
  if (std::adjacent_find(edges.begin(), edges.end()) != edges.end()) return false;
  std::vector<std::uint64_t> open;
  for (std::uint64_t e : edges) {
    const auto from = static_cast<std::uint32_t>(e >> 32), to = static_cast<std::uint32_t>(e);
    if (from == to) return false;
    if (!std::binary_search(edges.begin(), edges.end(), edgeKey(to, from))) open.push_back(e);
  }
  std::vector<std::uint64_t> expected;
  for (auto [from, to] : borders) expected.push_back(edgeKey(from, to));
  std::sort(expected.begin(), expected.end());
  return open == expected;
}

// The solid with every piece applied that meets it only through the planes'
// faces; `used` says which. Cavities (cuts) turn their pieces inside out.
// The rest of each face stays as it was (a face tilted by the simplification
// keeps its shape there).
Solid applyPieces(const Solid& solid, const Axes& a, const std::vector<Plane>& planes, const std::vector<Piece>& pieces,
                  bool cavity, bool mayOverlap, std::vector<char>& used) {
  used.assign(pieces.size(), 0);
  const Solid::Impl& s = Access::mesh(solid);
  if (s.tri.empty() || pieces.empty()) return solid;
  const FaceView view(s, a, planes);
  for (std::size_t p = 0; p < planes.size(); ++p) {
    if (view.faceTris[p].empty()) return solid;
  }

  std::vector<char> ok(pieces.size(), 1);
  std::vector<Rect> boxes;
  boxes.reserve(pieces.size());
  for (const Piece& piece : pieces) boxes.push_back(piece.box);
  Grid grid(boxes);
  keepRimsOnFaces(view, a, planes.size(), pieces, ok);
  keepOtherSurfacesClear(view, pieces, grid, ok);
  dropSharedRimPoints(a, planes.size(), pieces, ok);
  if (mayOverlap) dropOverlaps(pieces, grid, ok);
  if (std::none_of(ok.begin(), ok.end(), [](char c) { return c != 0; })) return solid;

  FacePatch patch;
  if (!patchFaces(view, a, planes, pieces, ok, grid, patch)) return solid;
  std::vector<std::uint32_t>& added = patch.added;
  Solid::Impl out;
  out.pos.reserve(3 * static_cast<std::size_t>(patch.total));
  out.pos = s.pos;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    if (!ok[k]) continue;
    out.pos.insert(out.pos.end(), pieces[k].pos.begin(), pieces[k].pos.end());
    const auto& tri = pieces[k].tri;
    const std::uint32_t first = patch.offset[k];
    for (std::size_t t = 0; t < tri.size(); t += 3) {
      if (cavity) {
        added.insert(added.end(), {first + tri[t], first + tri[t + 2], first + tri[t + 1]});
      } else {
        added.insert(added.end(), {first + tri[t], first + tri[t + 1], first + tri[t + 2]});
      }
    }
  }
  if (!closesAlongBorders(added, patch.borders)) return solid;
  out.tri.reserve(s.tri.size() + added.size());
  for (std::size_t t = 0; t < s.numTri(); ++t) {
    if (!patch.replaced[t]) out.tri.insert(out.tri.end(), s.tri.begin() + 3 * t, s.tri.begin() + 3 * t + 3);
  }
  out.tri.insert(out.tri.end(), added.begin(), added.end());
  kernel::compactVertices(out);
  used = std::move(ok);
  return Access::solid(kernel::finish(std::move(out)));
}

Solid prismOnFace(const CrossSection& shape, const FaceFrame& face, double z0, double z1) {
  return placeOnFace(Solid::extrude(shape, z1 - z0).translate({0, 0, z0}), face);
}

// The prism of `shape` from z0 to z1 cut away (z0 < 0 ≤ z1) or added
// (z0 ≤ 0 < z1).
Solid reliefOnFace(const Solid& solid, const FaceFrame& face, const CrossSection& shape, double z0, double z1,
                   bool raise, FaceReport* report) {
  auto boolean = [&](const Solid& base, const CrossSection& cs) {
    const Solid prism = prismOnFace(cs, face, z0, z1);
    return raise ? base.add(prism) : base.subtract(prism);
  };
  const std::optional<Axes> axes = axesOf(face);
  const bool direct = raise ? (z1 > 0 && z0 <= 0) : (z0 < 0 && z1 >= 0);
  const std::vector<CrossSection> parts = shape.decompose();
  if (!axes || !direct || parts.empty() || solid.isEmpty()) {
    if (report) report->boolean += static_cast<int>(parts.size());
    return boolean(solid, shape);
  }

  std::vector<Piece> pieces;
  std::vector<std::size_t> partOf;
  std::vector<CrossSection> rest;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (auto piece = prismPiece(*axes, Access::paths(parts[i]), raise ? z1 : z0, z0, z1)) {
      pieces.push_back(std::move(*piece));
      partOf.push_back(i);
    } else {
      rest.push_back(parts[i]);
    }
  }
  std::vector<char> used;
  const Solid result = applyPieces(solid, *axes, {Plane{0, true}}, pieces, !raise, false, used);
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    if (!used[k]) rest.push_back(parts[partOf[k]]);
  }
  if (report) {
    report->direct += static_cast<int>(parts.size() - rest.size());
    report->boolean += static_cast<int>(rest.size());
  }
  if (rest.empty()) return result;
  if (rest.size() == parts.size()) return boolean(solid, shape);
  return boolean(result, CrossSection::unionOf(rest));
}

// The tools taken away (or added): directly where they meet the solid only
// through the planes' faces, the rest by the Boolean.
Solid applyTools(const Solid& solid, const FaceFrame& face, const std::vector<Plane>& planes,
                 const std::vector<FaceTool>& tools, bool add, FaceReport* report) {
  auto boolean = [add](const Solid& base, const std::vector<Solid>& rest) {
    if (rest.empty()) return base;
    const Solid all = Solid::unionOf(rest);
    return add ? base.add(all) : base.subtract(all);
  };
  std::vector<Solid> all;
  for (const FaceTool& t : tools) {
    if (!t.tool.isEmpty()) all.push_back(t.tool);
  }
  const std::optional<Axes> axes = axesOf(face);
  if (!axes || solid.isEmpty() || !(planes.back().h <= 0)) {
    if (report) report->boolean += static_cast<int>(all.size());
    return boolean(solid, all);
  }
  std::vector<Piece> pieces;
  std::vector<std::size_t> toolOf;
  std::vector<Solid> rest;
  for (std::size_t i = 0; i < tools.size(); ++i) {
    if (tools[i].tool.isEmpty()) continue;
    if (auto piece = toolPiece(*axes, planes, tools[i], add)) {
      pieces.push_back(std::move(*piece));
      toolOf.push_back(i);
    } else {
      rest.push_back(tools[i].tool);
    }
  }
  std::vector<char> used;
  const Solid result = applyPieces(solid, *axes, planes, pieces, !add, true, used);
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    if (!used[k]) rest.push_back(tools[toolOf[k]].tool);
  }
  if (report) {
    report->direct += static_cast<int>(all.size() - rest.size());
    report->boolean += static_cast<int>(rest.size());
  }
  if (rest.size() == all.size()) return boolean(solid, all);
  return boolean(result, rest);
}

}  // namespace

Solid placeOnFace(const Solid& local, const FaceFrame& face) {
  const Vec3 right = cross(face.up, face.normal);
  const Mat3x4 m = {{
      {right.x, face.up.x, face.normal.x, face.origin.x},
      {right.y, face.up.y, face.normal.y, face.origin.y},
      {right.z, face.up.z, face.normal.z, face.origin.z},
  }};
  return local.transform(m);
}

Solid engraveFace(const Solid& solid, const FaceFrame& face, const CrossSection& shape, double depth, double above,
                  FaceReport* report) {
  return reliefOnFace(solid, face, shape, -depth, above, false, report);
}

Solid raiseOnFace(const Solid& solid, const FaceFrame& face, const CrossSection& shape, double height, double below,
                  FaceReport* report) {
  return reliefOnFace(solid, face, shape, -below, height, true, report);
}

Solid cutIntoFace(const Solid& solid, const FaceFrame& face, const std::vector<FaceTool>& tools, FaceReport* report) {
  return applyTools(solid, face, {Plane{0, true}}, tools, false, report);
}

Solid cutThroughFace(const Solid& solid, const FaceFrame& face, double thickness, const std::vector<FaceTool>& tools,
                     FaceReport* report) {
  return applyTools(solid, face, {Plane{0, true}, Plane{-thickness, false}}, tools, false, report);
}

Solid addOnFace(const Solid& solid, const FaceFrame& face, const std::vector<FaceTool>& tools, FaceReport* report) {
  return applyTools(solid, face, {Plane{0, true}}, tools, true, report);
}

}  // namespace kantholz::geo
