// Conversions between solids and CGAL surface meshes, for the kernel's CGAL
// translation units only.
#pragma once

#include <CGAL/Surface_mesh.h>

#include <limits>

#include "geometry/kernel/kernel_internal.h"

namespace kantholz::geo::kernel {

template <class K>
using SurfaceMesh = CGAL::Surface_mesh<typename K::Point_3>;

// Solid -> surface mesh; false when a face cannot be added (input not
// manifold).
template <class K>
bool toSurfaceMesh(const Solid::Impl& m, SurfaceMesh<K>& sm) {
  using SM = SurfaceMesh<K>;
  // A closed mesh has two half-edges per edge, so its edge count is three half-edges per triangle
  // halved, which is tri.size() / 2; a cube's 36 corner indices give 18 edges.
  sm.reserve(static_cast<typename SM::size_type>(m.numVert()), static_cast<typename SM::size_type>(m.tri.size() / 2),
             static_cast<typename SM::size_type>(m.numTri()));
  for (std::size_t i = 0; i < m.numVert(); ++i) {
    sm.add_vertex(typename K::Point_3(m.pos[3 * i], m.pos[3 * i + 1], m.pos[3 * i + 2]));
  }
  for (std::size_t t = 0; t < m.tri.size(); t += 3) {
    auto f = sm.add_face(typename SM::Vertex_index(m.tri[t]), typename SM::Vertex_index(m.tri[t + 1]),
                         typename SM::Vertex_index(m.tri[t + 2]));
    // add_face refuses a face that would make the mesh non-manifold, for example a second face on
    // the same directed edge, and the conversion stops at the first such face.
    if (f == SM::null_face()) return false;
  }
  return true;
}

// Surface mesh of triangles -> solid arrays (positions rounded to double).
template <class K>
Solid::Impl fromSurfaceMesh(const SurfaceMesh<K>& sm) {
  Solid::Impl m;
  constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  // Vertex indices run over removed slots as well, so the table covers them; removed vertices are
  // never visited and keep kNone.
  std::vector<std::uint32_t> index(sm.number_of_vertices() + sm.number_of_removed_vertices(), kNone);
  m.pos.reserve(3 * sm.number_of_vertices());
  for (auto v : sm.vertices()) {
    index[v.idx()] = static_cast<std::uint32_t>(m.numVert());
    const auto& p = sm.point(v);
    m.pos.insert(m.pos.end(), {CGAL::to_double(p.x()), CGAL::to_double(p.y()), CGAL::to_double(p.z())});
  }
  m.tri.reserve(3 * sm.number_of_faces());
  for (auto f : sm.faces()) {
    std::uint32_t corners[3];
    int k = 0;
    for (auto v : CGAL::vertices_around_face(sm.halfedge(f), sm)) {
      // Only the first three corners are stored, so a polygon cannot write past the array; its
      // count still reaches k and raises the error below.
      if (k < 3) corners[k] = index[v.idx()];
      ++k;
    }
    if (k != 3) throw KernelError("Netz enthält Vielecke statt Dreiecke");
    m.tri.insert(m.tri.end(), {corners[0], corners[1], corners[2]});
  }
  // Vertices that no face uses would otherwise stay in the arrays as isolated points.
  compactVertices(m);
  return m;
}

}  // namespace kantholz::geo::kernel
