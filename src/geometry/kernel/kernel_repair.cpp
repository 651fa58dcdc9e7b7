// Repairs and checks of meshes whose corners have been rounded to doubles.
//
// Rounding the points that a Boolean constructs can leave triangles that are
// (nearly) degenerate: needles with a tiny edge and caps whose corner lies on
// the opposite edge. Such slivers can fold over their neighbours, and the
// next Boolean then sees a solid that crosses itself. They are removed here
// by collapsing the tiny edge or flipping the long one.
//
// The check for crossing triangles allows the one kind of self-contact the
// kernel keeps on purpose: copies of a vertex at the same position, where a
// solid touches itself along an edge or at a point.
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/box_intersection_d.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <unordered_map>

#include "geometry/kernel/kernel_internal.h"

namespace kantholz::geo::kernel {

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = K::Point_3;

// A triangle whose smallest height is below this is a sliver (millimetres).
// Rounding moves a point by about 1e-14 mm, so only triangles far thinner
// than anything a template draws can fold.
constexpr double kSliverHeight = 1e-9;
// A sliver whose shortest edge is at most this long loses that edge; a
// longer one is a cap whose long edge is flipped.
constexpr double kNeedleEdge = 1e-5;

Point pointOf(const Solid::Impl& m, std::uint32_t v) { return {m.pos[3 * v], m.pos[3 * v + 1], m.pos[3 * v + 2]}; }

double length2(const Solid::Impl& m, std::uint32_t a, std::uint32_t b) {
  Vec3 d = m.vertex(a) - m.vertex(b);
  return d.x * d.x + d.y * d.y + d.z * d.z;
}

bool isSliver(const Solid::Impl& m, const std::uint32_t* c) {
  const Point p = pointOf(m, c[0]), q = pointOf(m, c[1]), r = pointOf(m, c[2]);
  if (p == q || q == r || p == r || CGAL::collinear(p, q, r)) return true;
  Vec3 u = m.vertex(c[1]) - m.vertex(c[0]), w = m.vertex(c[2]) - m.vertex(c[0]);
  Vec3 n{u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
  const double area2 = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  const double longest = std::sqrt(std::max({length2(m, c[0], c[1]), length2(m, c[1], c[2]), length2(m, c[2], c[0])}));
  return area2 < kSliverHeight * longest;
}

std::uint64_t edgeKey(std::uint32_t a, std::uint32_t b) { return (static_cast<std::uint64_t>(a) << 32) | b; }

// One round of repairs over the slivers found; false when none could be
// repaired.
bool repairRound(Solid::Impl& m, const std::vector<std::uint32_t>& slivers, std::vector<bool>& alive) {
  const std::size_t numTri = m.numTri();
  std::unordered_map<std::uint64_t, std::uint32_t> triOfEdge;
  triOfEdge.reserve(3 * numTri);
  std::vector<std::vector<std::uint32_t>> star(m.numVert());
  for (std::uint32_t t = 0; t < numTri; ++t) {
    if (!alive[t]) continue;
    for (int j = 0; j < 3; ++j) {
      triOfEdge[edgeKey(m.tri[3 * t + j], m.tri[3 * t + (j + 1) % 3])] = t;
      star[m.tri[3 * t + j]].push_back(t);
    }
  }
  std::vector<bool> touched(m.numVert(), false);
  bool changed = false;
  std::vector<std::uint32_t> nu, nv, common;
  auto neighbours = [&](std::uint32_t x, std::vector<std::uint32_t>& out) {
    out.clear();
    for (std::uint32_t t : star[x]) {
      for (int j = 0; j < 3; ++j) {
        if (m.tri[3 * t + j] != x) out.push_back(m.tri[3 * t + j]);
      }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
  };
  for (std::uint32_t t : slivers) {
    if (!alive[t]) continue;
    std::uint32_t* c = &m.tri[3 * t];
    if (touched[c[0]] || touched[c[1]] || touched[c[2]]) continue;
    // Edges by length: k is the corner the edge starts at.
    int shortest = 0, longest = 0;
    double l[3];
    for (int k = 0; k < 3; ++k) l[k] = length2(m, c[k], c[(k + 1) % 3]);
    for (int k = 1; k < 3; ++k) {
      if (l[k] < l[shortest]) shortest = k;
      if (l[k] > l[longest]) longest = k;
    }
    if (l[shortest] <= kNeedleEdge * kNeedleEdge) {
      // Collapse the short edge u -> v onto the end with the lower index.
      std::uint32_t u = c[shortest], v = c[(shortest + 1) % 3];
      if (u < v) std::swap(u, v);  // u goes, v stays
      auto across = triOfEdge.find(edgeKey(c[(shortest + 1) % 3], c[shortest]));
      if (across == triOfEdge.end() || !alive[across->second]) continue;
      neighbours(u, nu);
      neighbours(v, nv);
      common.clear();
      std::set_intersection(nu.begin(), nu.end(), nv.begin(), nv.end(), std::back_inserter(common));
      if (common.size() != 2) continue;  // the collapse would pinch the surface
      alive[t] = alive[across->second] = false;
      for (std::uint32_t s : star[u]) {
        if (!alive[s]) continue;
        for (int j = 0; j < 3; ++j) {
          if (m.tri[3 * s + j] == u) m.tri[3 * s + j] = v;
        }
      }
      for (std::uint32_t w : nu) touched[w] = true;
      for (std::uint32_t w : nv) touched[w] = true;
      touched[u] = touched[v] = true;
      changed = true;
    } else {
      // A cap: its far corner lies on the long edge a -> b; flip that edge.
      const std::uint32_t a = c[longest], b = c[(longest + 1) % 3], apex = c[(longest + 2) % 3];
      auto across = triOfEdge.find(edgeKey(b, a));
      if (across == triOfEdge.end() || !alive[across->second]) continue;
      const std::uint32_t s = across->second;
      std::uint32_t d = 0;
      for (int j = 0; j < 3; ++j) {
        if (m.tri[3 * s + j] == b && m.tri[3 * s + (j + 1) % 3] == a) d = m.tri[3 * s + (j + 2) % 3];
      }
      if (d == apex || triOfEdge.count(edgeKey(apex, d)) || triOfEdge.count(edgeKey(d, apex))) continue;
      if (touched[d]) continue;
      c[0] = apex, c[1] = a, c[2] = d;
      m.tri[3 * s] = apex, m.tri[3 * s + 1] = d, m.tri[3 * s + 2] = b;
      touched[a] = touched[b] = touched[apex] = touched[d] = true;
      changed = true;
    }
  }
  return changed;
}

}  // namespace

// Drops pairs of triangles on the same three corners facing opposite ways:
// where two parts of the result touch face to face they become one.
bool dropOppositeTwins(std::vector<std::uint32_t>& tri) {
  std::map<std::array<std::uint32_t, 3>, std::vector<std::size_t>> bySet;
  for (std::size_t t = 0; t < tri.size(); t += 3) {
    std::array<std::uint32_t, 3> key{tri[t], tri[t + 1], tri[t + 2]};
    std::sort(key.begin(), key.end());
    bySet[key].push_back(t);
  }
  std::vector<bool> drop(tri.size() / 3, false);
  bool any = false;
  auto rotatedToMin = [&](std::size_t t) {
    std::array<std::uint32_t, 3> c{tri[t], tri[t + 1], tri[t + 2]};
    std::rotate(c.begin(), std::min_element(c.begin(), c.end()), c.end());
    return c;
  };
  for (auto& [key, list] : bySet) {
    if (list.size() < 2) continue;
    std::vector<std::size_t> up, down;
    const auto first = rotatedToMin(list.front());
    for (std::size_t t : list) (rotatedToMin(t) == first ? up : down).push_back(t);
    const std::size_t pairs = std::min(up.size(), down.size());
    for (std::size_t i = 0; i < pairs; ++i) drop[up[i] / 3] = drop[down[i] / 3] = true;
    any = any || pairs > 0;
  }
  if (!any) return false;
  std::vector<std::uint32_t> kept;
  kept.reserve(tri.size());
  for (std::size_t t = 0; t < tri.size(); t += 3) {
    if (!drop[t / 3]) kept.insert(kept.end(), tri.begin() + t, tri.begin() + t + 3);
  }
  tri = std::move(kept);
  return true;
}

bool removeSlivers(Solid::Impl& m) {
  std::vector<bool> alive(m.numTri(), true);
  bool changedAny = false, clean = false;
  for (int round = 0; round < 64; ++round) {
    std::vector<std::uint32_t> slivers;
    for (std::uint32_t t = 0; t < m.numTri(); ++t) {
      if (alive[t] && isSliver(m, &m.tri[3 * t])) slivers.push_back(t);
    }
    if (slivers.empty()) {
      clean = true;
      break;
    }
    if (!repairRound(m, slivers, alive)) break;
    changedAny = true;
  }
  if (changedAny) {
    std::vector<std::uint32_t> tri;
    tri.reserve(m.tri.size());
    for (std::size_t t = 0; t < m.numTri(); ++t) {
      if (alive[t]) tri.insert(tri.end(), m.tri.begin() + 3 * t, m.tri.begin() + 3 * t + 3);
    }
    m.tri = std::move(tri);
    // A collapse inside a tiny closed piece (a tetrahedron) leaves two
    // triangles back to back.
    dropOppositeTwins(m.tri);
    compactVertices(m);
  }
  return clean;
}

std::vector<std::uint32_t> positionIds(const Solid::Impl& m) {
  const std::size_t n = m.numVert();
  std::vector<std::uint32_t> order(n), id(n);
  for (std::uint32_t i = 0; i < n; ++i) order[i] = i;
  auto less = [&](std::uint32_t a, std::uint32_t b) {
    for (int k = 0; k < 3; ++k) {
      if (m.pos[3 * a + k] != m.pos[3 * b + k]) return m.pos[3 * a + k] < m.pos[3 * b + k];
    }
    return a < b;
  };
  std::sort(order.begin(), order.end(), less);
  std::uint32_t next = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0 &&
        !std::equal(m.pos.begin() + 3 * order[i], m.pos.begin() + 3 * order[i] + 3, m.pos.begin() + 3 * order[i - 1])) {
      ++next;
    }
    id[order[i]] = next;
  }
  return id;
}

bool hasCoincidentVertices(const Solid::Impl& m) {
  if (m.numVert() < 2) return false;
  const std::vector<std::uint32_t> id = positionIds(m);
  return *std::max_element(id.begin(), id.end()) + 1 < m.numVert();
}

bool selfIntersects(const Solid::Impl& m, std::vector<std::pair<std::uint32_t, std::uint32_t>>* pairs) {
  using Box = CGAL::Box_intersection_d::Box_with_info_d<double, 3, std::uint32_t>;
  const std::vector<std::uint32_t> id = positionIds(m);
  std::vector<Box> boxes;
  boxes.reserve(m.numTri());
  for (std::uint32_t t = 0; t < m.numTri(); ++t) {
    CGAL::Bbox_3 b =
        pointOf(m, m.tri[3 * t]).bbox() + pointOf(m, m.tri[3 * t + 1]).bbox() + pointOf(m, m.tri[3 * t + 2]).bbox();
    boxes.emplace_back(b, t);
  }
  bool found = false;
  auto testPair = [&](const Box& bx, const Box& by) {
    const std::uint32_t* f = &m.tri[3 * bx.info()];
    const std::uint32_t* g = &m.tri[3 * by.info()];
    if (id[f[0]] == id[f[1]] || id[f[1]] == id[f[2]] || id[f[0]] == id[f[2]] || id[g[0]] == id[g[1]] ||
        id[g[1]] == id[g[2]] || id[g[0]] == id[g[2]]) {
      found = true;  // a triangle without area
      return;
    }
    // fShared[i]: the corner of g at the position of corner i of f, or -1.
    int shared = 0, fi = -1, gi = -1;
    int fShared[3] = {-1, -1, -1};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        if (id[f[i]] == id[g[j]]) {
          ++shared;
          fShared[i] = j;
          fi = i, gi = j;
        }
      }
    }
    const Point p[3] = {pointOf(m, f[0]), pointOf(m, f[1]), pointOf(m, f[2])};
    const Point q[3] = {pointOf(m, g[0]), pointOf(m, g[1]), pointOf(m, g[2])};
    if (shared >= 3) {
      found = true;  // two triangles on the same three points
    } else if (shared == 2) {
      // A shared edge: they cross only when they lie in one plane on the
      // same side of it.
      const int far = fShared[0] < 0 ? 0 : fShared[1] < 0 ? 1 : 2;
      const int i0 = (far + 1) % 3, i1 = (far + 2) % 3;
      const int gFar = 3 - fShared[i0] - fShared[i1];
      if (CGAL::coplanar(p[i0], p[i1], p[far], q[gFar]) &&
          CGAL::coplanar_orientation(p[i0], p[i1], p[far], q[gFar]) == CGAL::POSITIVE) {
        found = true;
      }
    } else if (shared == 1) {
      const K::Triangle_3 tf(p[0], p[1], p[2]), tg(q[0], q[1], q[2]);
      const K::Segment_3 sf(p[(fi + 1) % 3], p[(fi + 2) % 3]), sg(q[(gi + 1) % 3], q[(gi + 2) % 3]);
      if (CGAL::do_intersect(tf, sg) || CGAL::do_intersect(tg, sf)) found = true;
    } else {
      if (CGAL::do_intersect(K::Triangle_3(p[0], p[1], p[2]), K::Triangle_3(q[0], q[1], q[2]))) found = true;
    }
  };
  auto test = [&](const Box& bx, const Box& by) {
    if (found && !pairs) return;
    const bool before = found;
    found = false;
    testPair(bx, by);
    if (found && pairs) pairs->emplace_back(bx.info(), by.info());
    found = found || before;
  };
  CGAL::box_self_intersection_d(boxes.begin(), boxes.end(), test);
  return found;
}

}  // namespace kantholz::geo::kernel
