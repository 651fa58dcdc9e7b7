// CGAL pieces that are not Booleans: the constrained Delaunay triangulation
// of 2D shapes (caps of extrusions and revolutions) and the 3D convex hull.
#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <CGAL/convex_hull_3.h>

#include <deque>
#include <limits>

#include "geometry/kernel/cdt_nesting.h"
#include "geometry/kernel/kernel_internal.h"

namespace kantholz::geo::kernel {

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
// Marks a triangulation vertex that no input point was assigned to; triangles touching such a
// vertex are rejected further down.
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

struct VertexInfo {
  std::uint32_t index = kNone;
};
struct FaceInfo {
  int nesting = -1;
};

using Vb = CGAL::Triangulation_vertex_base_with_info_2<VertexInfo, K>;
using Fbb = CGAL::Triangulation_face_base_with_info_2<FaceInfo, K>;
using Fb = CGAL::Constrained_triangulation_face_base_2<K, Fbb>;
using Tds = CGAL::Triangulation_data_structure_2<Vb, Fb>;
// Clipper output is simple, so constraints never cross (rings may touch at
// vertices); the tag makes the triangulation throw instead of constructing
// points if they ever do.
using Cdt =
    CGAL::Constrained_Delaunay_triangulation_2<K, Tds, CGAL::No_constraint_intersection_requiring_constructions_tag>;

}  // namespace

// Points are numbered across all paths laid end to end, so the indices in each output triangle are
// positions in that concatenation.
std::vector<std::array<std::uint32_t, 3>> triangulate(const ClipperLib::Paths& paths) {
  std::vector<std::array<std::uint32_t, 3>> out;
  Cdt cdt;
  try {
    std::uint32_t index = 0;
    for (const ClipperLib::Path& path : paths) {
      std::vector<Cdt::Vertex_handle> handles;
      handles.reserve(path.size());
      for (const ClipperLib::IntPoint& p : path) {
        // Integer coordinates below 2^53 are exact as doubles.
        Cdt::Vertex_handle v = cdt.insert(K::Point_2(static_cast<double>(p.X), static_cast<double>(p.Y)));
        // Inserting a point that already exists returns the existing vertex, so it keeps the index
        // of its first occurrence; index still advances for every point, so later duplicates
        // simply go unused.
        if (v->info().index == kNone) v->info().index = index;
        handles.push_back(v);
        ++index;
      }
      for (std::size_t i = 0; i < handles.size(); ++i) {
        Cdt::Vertex_handle a = handles[i], b = handles[(i + 1) % handles.size()];
        // The modulo closes the ring from last point back to first; equal consecutive points map
        // to one handle, and a constraint from a vertex to itself is skipped.
        if (a != b) cdt.insert_constraint(a, b);
      }
    }
  } catch (const std::exception& e) {
    throw KernelError(std::string("Triangulierung der Fläche fehlgeschlagen: ") + e.what());
  }
  markNesting(cdt);
  for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f) {
    // Only faces with odd nesting are emitted; even values and the initial -1 (in C++, -1 % 2 is
    // -1) are skipped.
    if (f->info().nesting % 2 != 1) continue;
    std::array<std::uint32_t, 3> t{f->vertex(0)->info().index, f->vertex(1)->info().index, f->vertex(2)->info().index};
    // A vertex without an index was made by the triangulation itself rather than taken from a
    // path, which is reported as crossing edges.
    if (t[0] == kNone || t[1] == kNone || t[2] == kNone) {
      throw KernelError("Triangulierung der Fläche fehlgeschlagen: sich kreuzende Kanten");
    }
    out.push_back(t);  // CGAL faces are counter-clockwise
  }
  return out;
}

std::shared_ptr<const Solid::Impl> hullOfPoints(const std::vector<double>& xyz) {
  using P = K::Point_3;
  std::vector<P> pts;
  pts.reserve(xyz.size() / 3);
  // A trailing incomplete triple is ignored, e.g. 10 doubles give 3 points.
  for (std::size_t i = 0; i + 2 < xyz.size(); i += 3) pts.emplace_back(xyz[i], xyz[i + 1], xyz[i + 2]);
  if (pts.size() < 4) return nullptr;
  // The hull has a volume only when four points are not coplanar.
  std::size_t i1 = 0, i2 = 0, i3 = 0;
  // The three searches find a point distinct from the first, then one not collinear with both,
  // then one not coplanar with all three; each loop starts at 1, so 0 can serve as "not found".
  for (std::size_t i = 1; i < pts.size() && i1 == 0; ++i) {
    if (pts[i] != pts[0]) i1 = i;
  }
  if (i1 == 0) return nullptr;
  for (std::size_t i = 1; i < pts.size() && i2 == 0; ++i) {
    if (!CGAL::collinear(pts[0], pts[i1], pts[i])) i2 = i;
  }
  if (i2 == 0) return nullptr;
  for (std::size_t i = 1; i < pts.size() && i3 == 0; ++i) {
    if (!CGAL::coplanar(pts[0], pts[i1], pts[i2], pts[i])) i3 = i;
  }
  if (i3 == 0) return nullptr;

  CGAL::Surface_mesh<P> sm;
  try {
    CGAL::convex_hull_3(pts.begin(), pts.end(), sm);
  } catch (const std::exception& e) {
    throw KernelError(std::string("Konvexe Hülle fehlgeschlagen: ") + e.what());
  }
  Solid::Impl m;
  // Vertex indices range over every slot, including removed ones, so the table is sized to cover
  // them all.
  std::vector<std::uint32_t> index(sm.number_of_vertices() + sm.number_of_removed_vertices(), kNone);
  for (auto v : sm.vertices()) {
    index[v.idx()] = static_cast<std::uint32_t>(m.numVert());
    const P& p = sm.point(v);
    m.pos.insert(m.pos.end(), {p.x(), p.y(), p.z()});
  }
  for (auto f : sm.faces()) {
    std::vector<std::uint32_t> corners;
    for (auto v : CGAL::vertices_around_face(sm.halfedge(f), sm)) corners.push_back(index[v.idx()]);
    // Each hull face is fanned from its first corner, so a face with n corners yields n - 2
    // triangles.
    for (std::size_t k = 1; k + 1 < corners.size(); ++k) {
      m.tri.insert(m.tri.end(), {corners[0], corners[k], corners[k + 1]});
    }
  }
  canonicalize(m);
  m.crossing.state = 1;  // convex
  return finish(std::move(m));
}

}  // namespace kantholz::geo::kernel
