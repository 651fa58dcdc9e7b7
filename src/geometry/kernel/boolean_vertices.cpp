// Vertices of one operand put into the edges of the other where they lie on
// them, before the exact Boolean.
#include <CGAL/box_intersection_d.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/kernel/boolean_stages.h"

namespace kantholz::geo::kernel {

// Puts into the edges of m the vertices of `other` that lie on them (within
// kThin of the edge and more than kThin from its ends). A point that an
// earlier Boolean constructed on an outline is rounded a little off it;
// where the other operand has an edge along that outline, the two would
// cross at shallow angles in points whose rounding folds the faces about
// them. With the vertex in both, the edges coincide. True when any was put in.
bool insertVerticesOnEdges(Solid::Impl& m, const Solid::Impl& other) {
  using Box = CGAL::Box_intersection_d::Box_with_info_d<double, 3, std::uint32_t>;
  std::vector<std::uint64_t> edges;
  edges.reserve(m.tri.size() / 2);
  for (std::size_t t = 0; t < m.tri.size(); t += 3) {
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t u = m.tri[t + k], v = m.tri[t + (k + 1) % 3];
      if (u < v) edges.push_back(undirectedEdgeKey(u, v));
    }
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  std::vector<Box> edgeBoxes, pointBoxes;
  edgeBoxes.reserve(edges.size());
  for (std::uint32_t e = 0; e < edges.size(); ++e) {
    const Vec3 p = m.vertex(edges[e] >> 32), q = m.vertex(edges[e] & 0xffffffffu);
    edgeBoxes.emplace_back(
        CGAL::Bbox_3(std::min(p.x, q.x) - kThin, std::min(p.y, q.y) - kThin, std::min(p.z, q.z) - kThin,
                     std::max(p.x, q.x) + kThin, std::max(p.y, q.y) + kThin, std::max(p.z, q.z) + kThin),
        e);
  }
  pointBoxes.reserve(other.numVert());
  for (std::uint32_t i = 0; i < other.numVert(); ++i) {
    const Vec3 p = other.vertex(i);
    pointBoxes.emplace_back(CGAL::Bbox_3(p.x, p.y, p.z, p.x, p.y, p.z), i);
  }
  // Per edge: the points on it by their distance from its lower end.
  std::unordered_map<std::uint64_t, std::vector<std::pair<double, std::uint32_t>>> onEdge;
  CGAL::box_intersection_d(edgeBoxes.begin(), edgeBoxes.end(), pointBoxes.begin(), pointBoxes.end(),
                           [&](const Box& eb, const Box& pb) {
                             const std::uint64_t key = edges[eb.info()];
                             const Vec3 a = m.vertex(key >> 32), b = m.vertex(key & 0xffffffffu);
                             const Vec3 p = other.vertex(pb.info());
                             const Vec3 d = b - a, r = p - a;
                             const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                             if (!(length > 2 * kThin)) return;
                             const double along = (r.x * d.x + r.y * d.y + r.z * d.z) / length;
                             if (!(along > kThin && along < length - kThin)) return;
                             const Vec3 off = r - d * (along / length);
                             if (off.x * off.x + off.y * off.y + off.z * off.z > kThin * kThin) return;
                             onEdge[key].emplace_back(along, pb.info());
                           });
  if (onEdge.empty()) return false;
  // The new vertices, in order from the lower end of each edge; points
  // within kThin of one already taken are left out.
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> inserted;
  for (auto& [key, list] : onEdge) {
    std::sort(list.begin(), list.end());
    std::vector<std::uint32_t>& ids = inserted[key];
    double last = -1;
    for (const auto& [along, i] : list) {
      if (!ids.empty() && along - last <= kThin) continue;
      last = along;
      ids.push_back(static_cast<std::uint32_t>(m.numVert()));
      const Vec3 p = other.vertex(i);
      m.pos.insert(m.pos.end(), {p.x, p.y, p.z});
    }
  }
  // Each triangle split at the new points of its edges, one point at a time:
  // a point on edge (a, b) of (a, b, c) gives (a, p, c) and (p, b, c).
  auto pointsAlong = [&](std::uint32_t u, std::uint32_t v) {
    std::vector<std::uint32_t> ids;
    auto it = inserted.find(undirectedEdgeKey(std::min(u, v), std::max(u, v)));
    if (it != inserted.end()) {
      ids = it->second;
      if (u > v) std::reverse(ids.begin(), ids.end());
    }
    return ids;
  };
  using Span = std::vector<std::uint32_t>;
  std::vector<std::uint32_t> tri;
  tri.reserve(m.tri.size());
  std::function<void(std::uint32_t, std::uint32_t, std::uint32_t, const Span&, const Span&, const Span&)> split =
      [&](std::uint32_t a, std::uint32_t b, std::uint32_t c, const Span& ab, const Span& bc, const Span& ca) {
        if (ab.empty() && bc.empty() && ca.empty()) {
          tri.insert(tri.end(), {a, b, c});
          return;
        }
        if (ab.empty()) return split(b, c, a, bc, ca, ab);
        const std::size_t mid = ab.size() / 2;
        const std::uint32_t p = ab[mid];
        split(a, p, c, Span(ab.begin(), ab.begin() + static_cast<std::ptrdiff_t>(mid)), {}, ca);
        split(p, b, c, Span(ab.begin() + static_cast<std::ptrdiff_t>(mid) + 1, ab.end()), bc, {});
      };
  for (std::size_t t = 0; t < m.tri.size(); t += 3) {
    const std::uint32_t a = m.tri[t], b = m.tri[t + 1], c = m.tri[t + 2];
    split(a, b, c, pointsAlong(a, b), pointsAlong(b, c), pointsAlong(c, a));
  }
  m.tri = std::move(tri);
  m.crossing.state = 0;
  return true;
}

}  // namespace kantholz::geo::kernel
