// Simplification of solids by collapsing short edges (CGAL edge collapse).
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Surface_mesh_simplification/Policies/Edge_collapse/Edge_length_cost.h>
#include <CGAL/Surface_mesh_simplification/Policies/Edge_collapse/Edge_length_stop_predicate.h>
#include <CGAL/Surface_mesh_simplification/edge_collapse.h>

#include "geometry/kernel_cgal.h"

namespace kantholz::geo::kernel {

namespace {

using Epick = CGAL::Exact_predicates_inexact_constructions_kernel;

// Places the vertex of a collapsed edge at one of its ends or its midpoint,
// the first that turns no surrounding triangle over (a short edge inside a
// fan of thin triangles can often go to one end but not to the middle).
struct SafePlacement {
  template <typename Profile>
  boost::optional<typename Profile::Point> operator()(const Profile& profile) const {
    using Point = typename Profile::Point;
    const auto& gt = profile.geom_traits();
    const auto& vpm = profile.vertex_point_map();
    const Point mid = CGAL::midpoint(profile.p0(), profile.p1());
    for (const Point* candidate : {&profile.p0(), &profile.p1(), &mid}) {
      const auto& triangles = profile.triangles();
      auto it = triangles.begin();
      if (profile.left_face_exists()) ++it;
      if (profile.right_face_exists()) ++it;
      bool ok = true;
      for (; it != triangles.end() && ok; ++it) {
        const Point& p = get(vpm, it->v0);
        const Point& q = get(vpm, it->v1);
        const Point& r = get(vpm, it->v2);
        auto n1 = gt.construct_cross_product_vector_3_object()(q - p, r - p);
        auto n2 = gt.construct_cross_product_vector_3_object()(*candidate - p, r - p);
        ok = CGAL::is_positive(gt.compute_scalar_product_3_object()(n1, n2));
      }
      if (ok) return *candidate;
    }
    return boost::none;
  }
};

}  // namespace

std::shared_ptr<const Solid::Impl> simplifyMesh(const Solid::Impl& m, double tolerance) {
  namespace SMS = CGAL::Surface_mesh_simplification;
  using SM = SurfaceMesh<Epick>;
  SM sm;
  if (!toSurfaceMesh<Epick>(m, sm)) return nullptr;
  try {
    SMS::Edge_length_stop_predicate<double> stop(tolerance);
    SMS::Edge_length_cost<SM> cost;
    SafePlacement placement;
    int removed = SMS::edge_collapse(sm, stop, CGAL::parameters::get_cost(cost).get_placement(placement));
    if (removed == 0) return nullptr;
    sm.collect_garbage();
    Solid::Impl out = fromSurfaceMesh<Epick>(sm);
    if (out.tri.empty() || !isClosedOriented(out)) return nullptr;
    splitNonManifoldVertices(out);
    return finish(std::move(out));
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace kantholz::geo::kernel
