// Booleans of solids by CGAL corefinement. The only place where solids meet
// CGAL's Boolean machinery.
//
// First try: corefinement with exact predicates and rounded constructions.
// When that fails, or its output is not a closed manifold, the same operation
// runs with exact constructions. A result that CGAL refuses because it would
// touch itself along an edge (operands meeting only along an edge, say) is
// assembled here from the corefined surfaces: every patch between
// intersection lines is classified as inside, outside or on the other solid,
// the patches that bound the result are collected, and the edges used by four
// triangles are split so that the mesh is 2-manifold again.
#include <CGAL/AABB_face_graph_triangle_primitive.h>
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Side_of_triangle_mesh.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "geometry/kernel_cgal.h"

namespace kantholz::geo::kernel {

namespace {

namespace PMP = CGAL::Polygon_mesh_processing;
using Epick = CGAL::Exact_predicates_inexact_constructions_kernel;
using Epeck = CGAL::Exact_predicates_exact_constructions_kernel;

enum class Outcome { Done, NotManifold, Failed };

// One attempt with the kernel K; `out` is filled when the result is a closed,
// oriented, manifold mesh.
template <class K>
Outcome tryCorefine(const Solid::Impl& a, const Solid::Impl& b, BoolOp op, Solid::Impl& out, std::string& why) {
  SurfaceMesh<K> ma, mb, result;
  if (!toSurfaceMesh<K>(a, ma) || !toSurfaceMesh<K>(b, mb)) {
    why = "Eingabe ist kein geschlossenes Netz";
    return Outcome::Failed;
  }
  try {
    bool ok = false;
    switch (op) {
      // An operand that touches or crosses itself near the intersection
      // (rounded points of an earlier result can fold a face) makes the
      // corefinement run astray; have it throw instead.
      case BoolOp::Union:
        ok = PMP::corefine_and_compute_union(ma, mb, result, CGAL::parameters::throw_on_self_intersection(true));
        break;
      case BoolOp::Difference:
        ok = PMP::corefine_and_compute_difference(ma, mb, result,
                                                  CGAL::parameters::throw_on_self_intersection(true));
        break;
      case BoolOp::Intersection:
        ok = PMP::corefine_and_compute_intersection(ma, mb, result,
                                                    CGAL::parameters::throw_on_self_intersection(true));
        break;
    }
    if (!ok) {
      why = "Ergebnis berührt sich selbst entlang einer Kante";
      return Outcome::NotManifold;
    }
    out = fromSurfaceMesh<K>(result);
    splitNonManifoldVertices(out);
  } catch (const PMP::Corefinement::Self_intersection_exception&) {
    why = "ein Körper berührt oder durchdringt sich selbst";
    return Outcome::Failed;
  } catch (const std::exception& e) {
    why = e.what();
    return Outcome::Failed;
  }
  if (!isClosedOriented(out)) {
    why = "Ergebnis ist nicht geschlossen";
    return Outcome::Failed;
  }
  return Outcome::Done;
}

enum class Side { Inside, Outside, OnSame, OnOpposite };

// Side of every face of `x` (corefined with `y`) with respect to the solid
// bounded by `y`; faces are grouped into patches that no intersection edge
// crosses, and one face per patch is tested.
template <class SM, class Ecm>
std::vector<Side> classifyFaces(const SM& x, const Ecm& constrained, const SM& y) {
  using K = Epeck;
  using Tree = CGAL::AABB_tree<CGAL::AABB_traits<K, CGAL::AABB_face_graph_triangle_primitive<SM>>>;
  CGAL::Side_of_triangle_mesh<SM, K> sideOf(y);
  std::unique_ptr<Tree> tree;
  const std::size_t numFaces = x.number_of_faces() + x.number_of_removed_faces();
  std::vector<Side> side(numFaces, Side::Outside);
  std::vector<bool> done(numFaces, false);
  std::vector<typename SM::Face_index> stack;
  for (auto f : x.faces()) {
    if (done[f.idx()]) continue;
    auto h = x.halfedge(f);
    const auto& p = x.point(x.source(h));
    const auto& q = x.point(x.target(h));
    const auto& r = x.point(x.target(x.next(h)));
    typename K::Point_3 c = CGAL::centroid(p, q, r);
    Side s;
    switch (sideOf(c)) {
      case CGAL::ON_BOUNDED_SIDE:
        s = Side::Inside;
        break;
      case CGAL::ON_UNBOUNDED_SIDE:
        s = Side::Outside;
        break;
      default: {
        // The face lies on the surface of y: compare its orientation with
        // the face of y under it.
        if (!tree) {
          tree = std::make_unique<Tree>(faces(y).first, faces(y).second, y);
        }
        auto fy = tree->closest_point_and_primitive(c).second;
        auto hy = y.halfedge(fy);
        auto ny = CGAL::normal(y.point(y.source(hy)), y.point(y.target(hy)), y.point(y.target(y.next(hy))));
        auto nx = CGAL::normal(p, q, r);
        s = CGAL::is_positive(nx * ny) ? Side::OnSame : Side::OnOpposite;
      }
    }
    done[f.idx()] = true;
    stack.assign(1, f);
    while (!stack.empty()) {
      auto g = stack.back();
      stack.pop_back();
      side[g.idx()] = s;
      for (auto hg : CGAL::halfedges_around_face(x.halfedge(g), x)) {
        if (get(constrained, x.edge(hg))) continue;
        auto n = x.face(x.opposite(hg));
        if (n == SM::null_face() || done[n.idx()]) continue;
        done[n.idx()] = true;
        stack.push_back(n);
      }
    }
  }
  return side;
}

bool assembleFromPatches(const Solid::Impl& a, const Solid::Impl& b, BoolOp op, Solid::Impl& out,
                         std::string& why) {
  using K = Epeck;
  using SM = SurfaceMesh<K>;
  SM ma, mb;
  if (!toSurfaceMesh<K>(a, ma) || !toSurfaceMesh<K>(b, mb)) {
    why = "Eingabe ist kein geschlossenes Netz";
    return false;
  }
  try {
    auto ecmA = ma.template add_property_map<typename SM::Edge_index, bool>("e:kantholz_constrained", false).first;
    auto ecmB = mb.template add_property_map<typename SM::Edge_index, bool>("e:kantholz_constrained", false).first;
    PMP::corefine(ma, mb, CGAL::parameters::edge_is_constrained_map(ecmA).throw_on_self_intersection(true),
                  CGAL::parameters::edge_is_constrained_map(ecmB));
    std::vector<Side> sideA = classifyFaces(ma, ecmA, mb);
    std::vector<Side> sideB = classifyFaces(mb, ecmB, ma);

    std::map<K::Point_3, std::uint32_t> index;
    std::vector<const K::Point_3*> points;
    auto vertexOf = [&](const K::Point_3& p) {
      auto [it, inserted] = index.emplace(p, static_cast<std::uint32_t>(points.size()));
      if (inserted) points.push_back(&it->first);
      return it->second;
    };
    Solid::Impl soup;
    auto take = [&](const SM& m, typename SM::Face_index f, bool flip) {
      std::uint32_t c[3];
      int k = 0;
      for (auto v : CGAL::vertices_around_face(m.halfedge(f), m)) {
        if (k < 3) c[k] = vertexOf(m.point(v));
        ++k;
      }
      if (k != 3) throw KernelError("Netz enthält Vielecke statt Dreiecke");
      if (flip) std::swap(c[1], c[2]);
      soup.tri.insert(soup.tri.end(), {c[0], c[1], c[2]});
    };
    for (auto f : ma.faces()) {
      Side s = sideA[f.idx()];
      bool keep = op == BoolOp::Union          ? (s == Side::Outside || s == Side::OnSame)
                  : op == BoolOp::Intersection ? (s == Side::Inside || s == Side::OnSame)
                                               : (s == Side::Outside || s == Side::OnOpposite);
      if (keep) take(ma, f, false);
    }
    for (auto f : mb.faces()) {
      Side s = sideB[f.idx()];
      bool keep = op == BoolOp::Union ? s == Side::Outside : s == Side::Inside;
      if (keep) take(mb, f, op == BoolOp::Difference);
    }
    soup.pos.reserve(3 * points.size());
    for (const K::Point_3* p : points) {
      soup.pos.insert(soup.pos.end(), {CGAL::to_double(p->x()), CGAL::to_double(p->y()), CGAL::to_double(p->z())});
    }
    splitNonManifoldVertices(soup);
    if (!isClosedOriented(soup)) {
      why = "Ergebnis ist nicht geschlossen";
      return false;
    }
    out = std::move(soup);
    return true;
  } catch (const KernelError&) {
    throw;
  } catch (const PMP::Corefinement::Self_intersection_exception&) {
    why = "ein Körper berührt oder durchdringt sich selbst";
    return false;
  } catch (const std::exception& e) {
    why = e.what();
    return false;
  }
}

// True when two vertices lie closer than 1e-5 mm: the copies that keep a
// solid from touching itself. Rounded constructions near them can make the
// corefinement inconsistent, so such operands go straight to exact ones.
bool hasNearlyCoincidentVertices(const Solid::Impl& m) {
  const std::size_t n = m.numVert();
  std::vector<std::uint32_t> order(n);
  for (std::uint32_t i = 0; i < n; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    for (int k = 0; k < 3; ++k) {
      if (m.pos[3 * a + k] != m.pos[3 * b + k]) return m.pos[3 * a + k] < m.pos[3 * b + k];
    }
    return a < b;
  });
  constexpr double kNear = 1e-5;
  for (std::size_t i = 0; i < n; ++i) {
    Vec3 p = m.vertex(order[i]);
    for (std::size_t j = i + 1; j < n; ++j) {
      Vec3 q = m.vertex(order[j]);
      if (q.x - p.x > kNear) break;
      Vec3 d = q - p;
      if (d.x * d.x + d.y * d.y + d.z * d.z < kNear * kNear) return true;
    }
  }
  return false;
}

std::shared_ptr<const Solid::Impl> finishCanonical(Solid::Impl&& m) {
  canonicalize(m);
  return finish(std::move(m));
}

}  // namespace

std::shared_ptr<const Solid::Impl> corefine(const Solid::Impl& a, const Solid::Impl& b, BoolOp op) {
  Solid::Impl out;
  std::string why;
  const bool delicate = hasNearlyCoincidentVertices(a) || hasNearlyCoincidentVertices(b);
  Outcome first = delicate ? Outcome::Failed : tryCorefine<Epick>(a, b, op, out, why);
  if (first == Outcome::Done) return finishCanonical(std::move(out));
  if (first == Outcome::Failed) {
    out = Solid::Impl{};
    if (tryCorefine<Epeck>(a, b, op, out, why) == Outcome::Done) return finishCanonical(std::move(out));
  }
  out = Solid::Impl{};
  if (assembleFromPatches(a, b, op, out, why)) return finishCanonical(std::move(out));
  const char* name = op == BoolOp::Union ? "Vereinigung" : op == BoolOp::Difference ? "Differenz" : "Schnitt";
  throw KernelError(std::string(name) + " der Körper fehlgeschlagen: " + why);
}

}  // namespace kantholz::geo::kernel
