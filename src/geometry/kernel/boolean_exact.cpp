// The exact Boolean: both surfaces corefined with exact constructions, CGAL
// being told where a surface touches itself; every patch of faces between
// the lines where they meet classified as inside, outside or on the other
// solid; the patches that bound the result collected, thin holes closed,
// edges used by four triangles paired in their exact order about the edge;
// only then the points rounded and the slivers removed.
#include <CGAL/AABB_face_graph_triangle_primitive.h>
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Side_of_triangle_mesh.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "geometry/kernel/boolean_stages.h"
#include "geometry/kernel/kernel_cgal.h"

namespace kantholz::geo::kernel {

namespace {

namespace PMP = CGAL::Polygon_mesh_processing;
using Epick = CGAL::Exact_predicates_inexact_constructions_kernel;
using Epeck = CGAL::Exact_predicates_exact_constructions_kernel;

enum class Side { Inside, Outside, OnSame, OnOpposite };

// A surface corefined with the other operand, with the ids of its vertices
// (one id per exact position, shared by both surfaces).
template <class SM>
struct Corefined {
  SM mesh;
  typename SM::template Property_map<typename SM::Edge_index, bool> constrained;
  std::vector<std::uint32_t> id;  // by vertex index
};

// Where a face of x runs along an intersection edge, the faces of y about
// that edge tell its side: the face lies on a face of y (same or opposite
// orientation), or inside the wedge of y's solid, or outside it. With the
// edge from its lower vertex id L to the higher H and angles counted
// counter-clockwise seen from H, a face of y that runs from L to H has y's
// solid just below its angle.
template <class SM>
Side sideAtEdge(const Corefined<SM>& x, typename SM::Halfedge_index hx, const Corefined<SM>& y,
                const std::vector<typename SM::Halfedge_index>& along) {
  using Point = typename SM::Point;
  const SM& mx = x.mesh;
  const SM& my = y.mesh;
  const bool lowFirst = x.id[mx.source(hx).idx()] < x.id[mx.target(hx).idx()];
  const Point& l = mx.point(lowFirst ? mx.source(hx) : mx.target(hx));
  const Point& h = mx.point(lowFirst ? mx.target(hx) : mx.source(hx));
  const Point& r0 = mx.point(mx.target(mx.next(hx)));
  // The face of y at the smallest angle above x's face (which is at angle 0).
  std::optional<typename SM::Halfedge_index> next;
  int nextHalf = 2;
  for (auto hy : along) {
    if (my.face(hy) == SM::null_face()) continue;
    const Point& r = my.point(my.target(my.next(hy)));
    const bool yForward = y.id[my.source(hy).idx()] < y.id[my.target(hy).idx()];
    int half;
    switch (CGAL::orientation(l, h, r0, r)) {
      case CGAL::POSITIVE:
        half = 0;
        break;
      case CGAL::NEGATIVE:
        half = 1;
        break;
      default:
        if (CGAL::coplanar_orientation(l, h, r0, r) != CGAL::NEGATIVE) {
          return yForward == lowFirst ? Side::OnSame : Side::OnOpposite;
        }
        half = 1;  // at angle pi, the first of the upper half
    }
    if (!next || half < nextHalf ||
        (half == nextHalf && CGAL::orientation(l, h, r, my.point(my.target(my.next(*next)))) == CGAL::POSITIVE)) {
      next = hy;
      nextHalf = half;
    }
  }
  if (!next) return Side::Outside;
  const bool nextForward = y.id[my.source(*next).idx()] < y.id[my.target(*next).idx()];
  return nextForward ? Side::Inside : Side::Outside;
}

// The other operand as it was before the corefinement, in doubles: point
// location for the parts that do not meet it, and distances for the test of
// thin parts.
class Other {
 public:
  using Mesh = SurfaceMesh<Epick>;
  using Tree = CGAL::AABB_tree<CGAL::AABB_traits<Epick, CGAL::AABB_face_graph_triangle_primitive<Mesh>>>;

  explicit Other(const Solid::Impl& m) : impl_(m) {}

  CGAL::Bounded_side side(const Epick::Point_3& p) {
    if (!sideOf_) sideOf_ = std::make_unique<CGAL::Side_of_triangle_mesh<Mesh, Epick>>(mesh());
    return (*sideOf_)(p);
  }

  // Faces of x (by index) whose box comes within kThin of a face of this
  // solid: the only ones that can lie on it.
  template <class SM>
  std::vector<bool> nearFaces(const SM& mx) {
    using Box = CGAL::Box_intersection_d::Box_with_info_d<double, 3, std::uint32_t>;
    std::vector<Box> mine, theirs;
    for (std::uint32_t t = 0; t < impl_.numTri(); ++t) {
      CGAL::Bbox_3 b;
      for (int k = 0; k < 3; ++k) {
        const Vec3 v = impl_.vertex(impl_.tri[3 * t + k]);
        b += CGAL::Bbox_3(v.x, v.y, v.z, v.x, v.y, v.z);
      }
      mine.emplace_back(b, t);
    }
    for (auto f : mx.faces()) {
      CGAL::Bbox_3 b;
      for (auto v : CGAL::vertices_around_face(mx.halfedge(f), mx)) b += mx.point(v).bbox();
      theirs.emplace_back(CGAL::Bbox_3(b.xmin() - kThin, b.ymin() - kThin, b.zmin() - kThin, b.xmax() + kThin,
                                       b.ymax() + kThin, b.zmax() + kThin),
                          static_cast<std::uint32_t>(f.idx()));
    }
    std::vector<bool> near(mx.number_of_faces() + mx.number_of_removed_faces(), false);
    CGAL::box_intersection_d(mine.begin(), mine.end(), theirs.begin(), theirs.end(),
                             [&](const Box&, const Box& b) { near[b.info()] = true; });
    return near;
  }

  // The normal of the nearest face when p lies within kThin of the surface.
  std::optional<Epick::Vector_3> nearNormal(const Epick::Point_3& p) {
    if (!tree_) {
      tree_ = std::make_unique<Tree>(faces(mesh()).first, faces(mesh()).second, mesh());
      tree_->accelerate_distance_queries();
    }
    auto [q, f] = tree_->closest_point_and_primitive(p);
    if (CGAL::squared_distance(p, q) > kThin * kThin) return std::nullopt;
    auto h = mesh_->halfedge(f);
    return CGAL::normal(mesh_->point(mesh_->source(h)), mesh_->point(mesh_->target(h)),
                        mesh_->point(mesh_->target(mesh_->next(h))));
  }

 private:
  Mesh& mesh() {
    if (!mesh_) {
      mesh_ = std::make_unique<Mesh>();
      toSurfaceMesh<Epick>(impl_, *mesh_);
    }
    return *mesh_;
  }

  const Solid::Impl& impl_;
  std::unique_ptr<Mesh> mesh_;
  std::unique_ptr<CGAL::Side_of_triangle_mesh<Mesh, Epick>> sideOf_;
  std::unique_ptr<Tree> tree_;
};

template <class Point>
Epick::Point_3 approx(const Point& p) {
  return {CGAL::to_double(p.x()), CGAL::to_double(p.y()), CGAL::to_double(p.z())};
}

// When the corners and the centre of a face all lie within kThin of the
// other solid and the face is parallel to the nearest face there (to within
// the angle that rounding can tilt a face by), the face lies on it, facing
// the way that face faces or the opposite way. The parallel test keeps small
// faces at a real crossing, which lie close to both surfaces too, on their
// side.
template <class SM>
std::optional<Side> thinSide(const SM& mx, typename SM::Face_index f, Other& other) {
  auto h = mx.halfedge(f);
  const auto& P = mx.point(mx.source(h));
  const auto& Q = mx.point(mx.target(h));
  const auto& R = mx.point(mx.target(mx.next(h)));
  const Epick::Point_3 p = approx(P), q = approx(Q), r = approx(R);
  if (!other.nearNormal(p) || !other.nearNormal(q) || !other.nearNormal(r)) return std::nullopt;
  auto n = other.nearNormal(CGAL::centroid(p, q, r));
  if (!n) return std::nullopt;
  const auto exactNormal = CGAL::normal(P, Q, R);
  const Epick::Vector_3 m(CGAL::to_double(exactNormal.x()), CGAL::to_double(exactNormal.y()),
                          CGAL::to_double(exactNormal.z()));
  const double cosine = (m * *n) / std::sqrt(m.squared_length() * n->squared_length());
  if (!(std::abs(cosine) > 1 - 1e-12)) return std::nullopt;
  return cosine > 0 ? Side::OnSame : Side::OnOpposite;
}

// The side of one face of x by its exact centroid: located in y, and where it
// lies on y's surface, compared with the face of y it lies in. For the rare
// patch that none of the quicker ways decides.
template <class SM>
std::optional<Side> sideOfCentroid(const SM& mx, typename SM::Face_index f, const SM& my,
                                   std::unique_ptr<CGAL::Side_of_triangle_mesh<SM, Epeck>>& sideOf) {
  auto h = mx.halfedge(f);
  const auto& P = mx.point(mx.source(h));
  const auto& Q = mx.point(mx.target(h));
  const auto& R = mx.point(mx.target(mx.next(h)));
  const auto c = CGAL::centroid(P, Q, R);
  if (!sideOf) sideOf = std::make_unique<CGAL::Side_of_triangle_mesh<SM, Epeck>>(my);
  switch ((*sideOf)(c)) {
    case CGAL::ON_BOUNDED_SIDE:
      return Side::Inside;
    case CGAL::ON_UNBOUNDED_SIDE:
      return Side::Outside;
    default:
      break;
  }
  const auto n = CGAL::normal(P, Q, R);
  for (auto g : my.faces()) {
    auto k = my.halfedge(g);
    const auto& A = my.point(my.source(k));
    const auto& B = my.point(my.target(k));
    const auto& C = my.point(my.target(my.next(k)));
    if (!CGAL::coplanar(A, B, C, c) || !Epeck::Triangle_3(A, B, C).has_on(c)) continue;
    const CGAL::Sign s = CGAL::sign(n * CGAL::normal(A, B, C));
    if (s != CGAL::ZERO) return s == CGAL::POSITIVE ? Side::OnSame : Side::OnOpposite;
  }
  return std::nullopt;
}

// Side of every face of x with respect to the solid bounded by y. Faces are
// grouped into patches that no boundary edge crosses; a patch takes its side
// from the faces of y about one of its boundary edges. Boundary edges are the
// intersection edges and every other edge whose ends are both points of y:
// where faces coincide, CGAL does not mark every edge where a face lying on y
// meets one that does not, and a patch must not reach across it. Patches
// without an edge along y are located in y as it was before the
// corefinement, by one of their corners that is a corner of x's input (an
// exact double), or else by the exact centre of one of their faces.
template <class SM>
std::vector<Side> classifyFaces(const Corefined<SM>& x, const Corefined<SM>& y, const std::vector<bool>& onX,
                                const std::vector<bool>& onY, Other& other) {
  const SM& mx = x.mesh;
  const SM& my = y.mesh;
  auto boundaryOfX = [&](typename SM::Halfedge_index h) {
    return get(x.constrained, mx.edge(h)) || (onY[x.id[mx.source(h).idx()]] && onY[x.id[mx.target(h).idx()]]);
  };
  const std::size_t numFaces = mx.number_of_faces() + mx.number_of_removed_faces();
  std::vector<int> patch(numFaces, -1);
  std::vector<std::vector<typename SM::Face_index>> members;
  std::vector<typename SM::Face_index> stack;
  for (auto f : mx.faces()) {
    if (patch[f.idx()] >= 0) continue;
    const int p = static_cast<int>(members.size());
    members.emplace_back(1, f);
    patch[f.idx()] = p;
    stack.assign(1, f);
    while (!stack.empty()) {
      auto g = stack.back();
      stack.pop_back();
      for (auto hg : CGAL::halfedges_around_face(mx.halfedge(g), mx)) {
        if (boundaryOfX(hg)) continue;
        auto n = mx.face(mx.opposite(hg));
        if (n == SM::null_face() || patch[n.idx()] >= 0) continue;
        patch[n.idx()] = p;
        members[p].push_back(n);
        stack.push_back(n);
      }
    }
  }
  std::vector<std::optional<Side>> sideOfPatch(members.size());
  std::unordered_map<std::uint64_t, std::vector<typename SM::Halfedge_index>> alongY;
  for (auto e : my.edges()) {
    auto hy = my.halfedge(e);
    const std::uint32_t s = y.id[my.source(hy).idx()], t = y.id[my.target(hy).idx()];
    if (!get(y.constrained, e) && !(onX[s] && onX[t])) continue;
    auto& list = alongY[undirectedEdgeKey(s, t)];
    list.push_back(hy);
    list.push_back(my.opposite(hy));
  }
  for (auto e : mx.edges()) {
    if (!boundaryOfX(mx.halfedge(e))) continue;
    for (auto hx : {mx.halfedge(e), mx.opposite(mx.halfedge(e))}) {
      auto f = mx.face(hx);
      if (f == SM::null_face() || sideOfPatch[patch[f.idx()]]) continue;
      auto it = alongY.find(undirectedEdgeKey(x.id[mx.source(hx).idx()], x.id[mx.target(hx).idx()]));
      if (it == alongY.end()) continue;
      sideOfPatch[patch[f.idx()]] = sideAtEdge<SM>(x, hx, y, it->second);
    }
  }
  std::unique_ptr<CGAL::Side_of_triangle_mesh<SM, Epeck>> exactSideOfY;
  for (std::size_t p = 0; p < members.size(); ++p) {
    for (std::size_t i = 0; i < members[p].size() && !sideOfPatch[p]; ++i) {
      for (auto v : CGAL::vertices_around_face(mx.halfedge(members[p][i]), mx)) {
        const auto& q = mx.point(v);
        const Epick::Point_3 d = approx(q);
        if (d.x() != q.x() || d.y() != q.y() || d.z() != q.z()) continue;  // a constructed point
        const CGAL::Bounded_side b = other.side(d);
        if (b != CGAL::ON_BOUNDARY) {
          sideOfPatch[p] = b == CGAL::ON_BOUNDED_SIDE ? Side::Inside : Side::Outside;
          break;
        }
      }
    }
    for (std::size_t i = 0; i < members[p].size() && !sideOfPatch[p]; ++i) {
      sideOfPatch[p] = sideOfCentroid(mx, members[p][i], my, exactSideOfY);
    }
    if (!sideOfPatch[p]) throw KernelError("Lage einer Fläche nicht bestimmbar");
  }
  std::vector<Side> side(numFaces, Side::Outside);
  for (auto f : mx.faces()) side[f.idx()] = *sideOfPatch[patch[f.idx()]];
  // A face within kThin of y lies on it, whatever side its patch has: the
  // two surfaces were meant to coincide there.
  const std::vector<bool> near = other.nearFaces(mx);
  for (auto f : mx.faces()) {
    if (!near[f.idx()] || (side[f.idx()] != Side::Inside && side[f.idx()] != Side::Outside)) continue;
    if (auto thin = thinSide(mx, f, other)) side[f.idx()] = *thin;
  }
  return side;
}

// Sorts half-edges about an edge by exact orientation tests: first the
// triangles at angles in [0, pi) from the first one, then those in
// [pi, 2 pi), each half in counter-clockwise order seen from hi.
template <class Point>
void exactAngularOrder(const std::vector<Point>& points, const std::vector<std::uint32_t>& tri, std::uint32_t lo,
                       std::uint32_t hi, std::vector<std::uint32_t>& halfEdges) {
  auto apex = [&](std::uint32_t h) -> const Point& { return points[tri[h / 3 * 3 + (h % 3 + 2) % 3]]; };
  const Point& l = points[lo];
  const Point& u = points[hi];
  const Point& r0 = apex(halfEdges.front());
  auto half = [&](std::uint32_t h) {
    const Point& r = apex(h);
    switch (CGAL::orientation(l, u, r0, r)) {
      case CGAL::POSITIVE:
        return 0;
      case CGAL::NEGATIVE:
        return 1;
      default:
        return CGAL::coplanar_orientation(l, u, r0, r) == CGAL::NEGATIVE ? 1 : 0;
    }
  };
  std::vector<std::pair<int, std::uint32_t>> keyed;
  for (std::uint32_t h : halfEdges) keyed.emplace_back(half(h), h);
  std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& x, const auto& y) {
    if (x.first != y.first) return x.first < y.first;
    return CGAL::orientation(l, u, apex(x.second), apex(y.second)) == CGAL::POSITIVE;
  });
  for (std::size_t i = 0; i < keyed.size(); ++i) halfEdges[i] = keyed[i].second;
}

// Closes the holes that a vanished crack leaves at its opening: rings of
// edges without a partner whose corners all lie within kThin of the line
// through their two farthest corners. False when a hole remains.
template <class Point>
bool closeThinHoles(std::vector<std::uint32_t>& tri, const std::vector<Point>& points) {
  std::map<std::pair<std::uint32_t, std::uint32_t>, int> count;
  for (std::size_t t = 0; t < tri.size(); t += 3) {
    for (int j = 0; j < 3; ++j) ++count[{tri[t + j], tri[t + (j + 1) % 3]}];
  }
  // The edges that would close the holes: the reverse of every directed edge
  // that lacks a partner, by start vertex.
  std::multimap<std::uint32_t, std::uint32_t> open;
  for (const auto& [e, n] : count) {
    auto it = count.find({e.second, e.first});
    const int back = it == count.end() ? 0 : it->second;
    for (int k = back; k < n; ++k) open.emplace(e.second, e.first);
  }
  auto close = [&](const std::vector<std::uint32_t>& ring) {
    if (ring.size() < 3) {
      return false;
    }
    std::vector<Epick::Point_3> p;
    for (std::uint32_t v : ring) p.push_back(approx(points[v]));
    std::size_t far0 = 0, far1 = 0;
    double best = -1;
    for (std::size_t i = 0; i < p.size(); ++i) {
      for (std::size_t j = i + 1; j < p.size(); ++j) {
        const double d = CGAL::squared_distance(p[i], p[j]);
        if (d > best) best = d, far0 = i, far1 = j;
      }
    }
    const Epick::Line_3 line(p[far0], p[far1]);
    for (const auto& q : p) {
      if (CGAL::squared_distance(q, line) > kThin * kThin) {
        return false;
      }
    }
    for (std::size_t i = 1; i + 1 < ring.size(); ++i) tri.insert(tri.end(), {ring[0], ring[i], ring[i + 1]});
    return true;
  };
  // Walk the closing edges; where the walk comes back to a vertex it has
  // passed, the part since then is one ring (holes may share a corner).
  while (!open.empty()) {
    std::vector<std::uint32_t> path{open.begin()->first};
    std::map<std::uint32_t, std::size_t> at{{path.front(), 0}};
    while (!path.empty()) {
      auto it = open.find(path.back());
      if (it == open.end()) {
        return false;
      }
      const std::uint32_t next = it->second;
      open.erase(it);
      auto seen = at.find(next);
      if (seen == at.end()) {
        at.emplace(next, path.size());
        path.push_back(next);
        continue;
      }
      const std::vector<std::uint32_t> ring(path.begin() + static_cast<std::ptrdiff_t>(seen->second), path.end());
      if (!close(ring)) return false;
      for (std::size_t i = seen->second + 1; i < path.size(); ++i) at.erase(path[i]);
      path.resize(seen->second + 1);
      if (path.size() == 1 && open.find(path.front()) == open.end()) break;
    }
  }
  return true;
}

}  // namespace

bool exactBoolean(const Solid::Impl& a, const Solid::Impl& b, BoolOp op, Solid::Impl& out, std::string& why) {
  using K = Epeck;
  using SM = SurfaceMesh<K>;
  using NonManifold = PMP::Non_manifold_feature_map<SM>;
  Corefined<SM> x, y;
  if (!toSurfaceMesh<K>(a, x.mesh) || !toSurfaceMesh<K>(b, y.mesh)) {
    why = "Eingabe ist kein geschlossenes Netz";
    return false;
  }
  SM& ma = x.mesh;
  SM& mb = y.mesh;
  x.constrained = ma.template add_property_map<typename SM::Edge_index, bool>("e:kantholz_constrained", false).first;
  y.constrained = mb.template add_property_map<typename SM::Edge_index, bool>("e:kantholz_constrained", false).first;
  NonManifold nmA(ma, get(CGAL::vertex_point, ma)), nmB(mb, get(CGAL::vertex_point, mb));
  PMP::corefine(ma, mb, CGAL::parameters::edge_is_constrained_map(x.constrained).non_manifold_feature_map(nmA),
                CGAL::parameters::edge_is_constrained_map(y.constrained).non_manifold_feature_map(nmB));
  // One id per exact position, over both surfaces.
  std::map<K::Point_3, std::uint32_t> index;
  std::vector<K::Point_3> points;
  for (Corefined<SM>* c : {&x, &y}) {
    c->id.assign(c->mesh.number_of_vertices() + c->mesh.number_of_removed_vertices(), 0);
    for (auto v : c->mesh.vertices()) {
      auto [it, inserted] = index.emplace(c->mesh.point(v), static_cast<std::uint32_t>(points.size()));
      if (inserted) points.push_back(c->mesh.point(v));
      c->id[v.idx()] = it->second;
    }
  }
  // Which positions each surface has.
  std::vector<bool> onA(points.size(), false), onB(points.size(), false);
  for (auto v : ma.vertices()) onA[x.id[v.idx()]] = true;
  for (auto v : mb.vertices()) onB[y.id[v.idx()]] = true;
  Other aBefore(a), bBefore(b);
  const std::vector<Side> sideA = classifyFaces(x, y, onA, onB, bBefore);
  const std::vector<Side> sideB = classifyFaces(y, x, onB, onA, aBefore);

  Solid::Impl soup;
  auto take = [&](const Corefined<SM>& c, typename SM::Face_index f, bool flip) {
    std::uint32_t corner[3];
    int k = 0;
    for (auto v : CGAL::vertices_around_face(c.mesh.halfedge(f), c.mesh)) {
      if (k < 3) corner[k] = c.id[v.idx()];
      ++k;
    }
    if (k != 3) throw KernelError("Netz enthält Vielecke statt Dreiecke");
    if (flip) std::swap(corner[1], corner[2]);
    soup.tri.insert(soup.tri.end(), {corner[0], corner[1], corner[2]});
  };
  for (auto f : ma.faces()) {
    const Side s = sideA[f.idx()];
    const bool keep = op == BoolOp::Union          ? (s == Side::Outside || s == Side::OnSame)
                      : op == BoolOp::Intersection ? (s == Side::Inside || s == Side::OnSame)
                                                   : (s == Side::Outside || s == Side::OnOpposite);
    if (keep) take(x, f, false);
  }
  for (auto f : mb.faces()) {
    const Side s = sideB[f.idx()];
    const bool keep = op == BoolOp::Union ? s == Side::Outside : s == Side::Inside;
    if (keep) take(y, f, op == BoolOp::Difference);
  }
  dropOppositeTwins(soup.tri);
  if (!closeThinHoles(soup.tri, points)) {
    why = "Ergebnis ist nicht geschlossen";
    return false;
  }
  soup.pos.reserve(3 * points.size());
  for (const K::Point_3& p : points) {
    soup.pos.insert(soup.pos.end(), {CGAL::to_double(p.x()), CGAL::to_double(p.y()), CGAL::to_double(p.z())});
  }
  splitNonManifoldVertices(soup, [&](std::uint32_t lo, std::uint32_t hi, std::vector<std::uint32_t>& halfEdges) {
    exactAngularOrder(points, soup.tri, lo, hi, halfEdges);
  });
  compactVertices(soup);
  if (!isClosedOriented(soup)) {
    why = "Ergebnis ist nicht geschlossen";
    return false;
  }
  snapToGrid(soup);
  removeSlivers(soup);
  out = std::move(soup);
  return true;
}

}  // namespace kantholz::geo::kernel
