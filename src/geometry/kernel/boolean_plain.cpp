// CGAL's own corefine and compute: the quick Boolean with rounded
// constructions, and the last resort with exact ones.
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>

#include "geometry/kernel/boolean_stages.h"
#include "geometry/kernel/kernel_cgal.h"

namespace kantholz::geo::kernel {

namespace {

namespace PMP = CGAL::Polygon_mesh_processing;

// The result as CGAL's own corefine and compute makes it, with exact
// predicates, and rounded (Epick) or exact (Epeck) constructions.
template <class K>
bool plainCorefine(const Solid::Impl& a, const Solid::Impl& b, BoolOp op, Solid::Impl& out) {
  SurfaceMesh<K> ma, mb, result;
  if (!toSurfaceMesh<K>(a, ma) || !toSurfaceMesh<K>(b, mb)) return false;
  const auto np = CGAL::parameters::throw_on_self_intersection(true);
  try {
    bool ok = op == BoolOp::Union        ? PMP::corefine_and_compute_union(ma, mb, result, np)
              : op == BoolOp::Difference ? PMP::corefine_and_compute_difference(ma, mb, result, np)
                                         : PMP::corefine_and_compute_intersection(ma, mb, result, np);
    if (!ok) return false;
    out = fromSurfaceMesh<K>(result);
    return isClosedOriented(out);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

bool quickCorefine(const Solid::Impl& a, const Solid::Impl& b, BoolOp op, Solid::Impl& out) {
  return plainCorefine<CGAL::Exact_predicates_inexact_constructions_kernel>(a, b, op, out);
}

bool exactConstructionCorefine(const Solid::Impl& a, const Solid::Impl& b, BoolOp op, Solid::Impl& out) {
  return plainCorefine<CGAL::Exact_predicates_exact_constructions_kernel>(a, b, op, out);
}

}  // namespace kantholz::geo::kernel
