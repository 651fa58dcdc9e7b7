// The mesh of a solid as the files keep it: every coordinate on the 1e-5 mm
// grid of a 3MF file and in a 32-bit float, as both 3MF and STL hold it.
//
// At that precision corners that the kernel keeps apart can fall together
// and thin triangles can lose their area. Such triangles are removed here, so
// that a slicer reads the same closed mesh without degenerate or doubled
// triangles: an edge whose ends fall together is collapsed, a triangle whose
// corners fall on one line has its long edge flipped, and two triangles on
// the same corners facing opposite ways are dropped.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numeric>
#include <unordered_map>

#include "geometry/kernel/kernel_internal.h"

namespace kantholz::geo::kernel {

namespace {

// The float that a coordinate becomes: the nearest multiple of 1e-5 (halves
// up, as the 3MF writer rounds), then the nearest float. Either file reads
// back this very float.
float fileCoordinate(double v) {
  const double scaled = v * 1e5;
  double r = std::floor(scaled);
  if (scaled - r >= 0.5) r += 1;
  return static_cast<float>(r / 1e5);
}

using Corners = std::array<std::uint32_t, 3>;

std::uint64_t edgeKey(std::uint32_t a, std::uint32_t b) { return (static_cast<std::uint64_t>(a) << 32) | b; }

struct FloatMesh {
  std::vector<float> pos;
  std::vector<Corners> tri;

  bool samePosition(std::uint32_t a, std::uint32_t b) const {
    return pos[3 * a] == pos[3 * b] && pos[3 * a + 1] == pos[3 * b + 1] && pos[3 * a + 2] == pos[3 * b + 2];
  }
  // Twice the area vector; exact, since differences and products of floats
  // fit a double.
  std::array<double, 3> normal(const Corners& c) const {
    double u[3], w[3];
    for (int k = 0; k < 3; ++k) {
      u[k] = double(pos[3 * c[1] + k]) - pos[3 * c[0] + k];
      w[k] = double(pos[3 * c[2] + k]) - pos[3 * c[0] + k];
    }
    return {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
  }
  double length2(std::uint32_t a, std::uint32_t b) const {
    double s = 0;
    for (int k = 0; k < 3; ++k) {
      const double d = double(pos[3 * a + k]) - pos[3 * b + k];
      s += d * d;
    }
    return s;
  }
};

// Merges the ends of edges whose corners fall together, and removes the
// triangles that lose their area that way. True when anything changed.
bool collapseCoincidentEdges(FloatMesh& m) {
  std::vector<std::uint32_t> into(m.pos.size() / 3);
  std::iota(into.begin(), into.end(), 0u);
  auto find = [&](std::uint32_t x) {
    while (into[x] != x) x = into[x] = into[into[x]];
    return x;
  };
  bool merged = false;
  for (const Corners& c : m.tri) {
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t a = find(c[k]), b = find(c[(k + 1) % 3]);
      if (a != b && m.samePosition(a, b)) {
        into[std::max(a, b)] = std::min(a, b);
        merged = true;
      }
    }
  }
  if (!merged) return false;
  std::vector<Corners> kept;
  kept.reserve(m.tri.size());
  for (Corners c : m.tri) {
    for (auto& v : c) v = find(v);
    if (c[0] != c[1] && c[1] != c[2] && c[0] != c[2]) kept.push_back(c);
  }
  m.tri = std::move(kept);
  return true;
}

// Drops pairs of triangles on the same corners that face opposite ways.
bool dropOppositePairs(FloatMesh& m) {
  std::map<Corners, std::vector<std::size_t>> bySet;
  for (std::size_t t = 0; t < m.tri.size(); ++t) {
    Corners key = m.tri[t];
    std::sort(key.begin(), key.end());
    bySet[key].push_back(t);
  }
  std::vector<bool> drop(m.tri.size(), false);
  bool any = false;
  auto canonical = [&](std::size_t t) {
    Corners c = m.tri[t];
    std::rotate(c.begin(), std::min_element(c.begin(), c.end()), c.end());
    return c;
  };
  for (const auto& [key, list] : bySet) {
    if (list.size() < 2) continue;
    std::vector<std::size_t> up, down;
    for (std::size_t t : list) (canonical(t) == canonical(list.front()) ? up : down).push_back(t);
    for (std::size_t i = 0; i < std::min(up.size(), down.size()); ++i) {
      drop[up[i]] = drop[down[i]] = true;
      any = true;
    }
  }
  if (!any) return false;
  std::vector<Corners> kept;
  for (std::size_t t = 0; t < m.tri.size(); ++t) {
    if (!drop[t]) kept.push_back(m.tri[t]);
  }
  m.tri = std::move(kept);
  return true;
}

// A triangle whose corners lie on one line has its middle corner on the
// long edge: flipping that edge with the triangle beyond it leaves two
// triangles with area. True when anything changed.
bool flipFlatTriangles(FloatMesh& m) {
  std::vector<std::size_t> flat;
  for (std::size_t t = 0; t < m.tri.size(); ++t) {
    const auto n = m.normal(m.tri[t]);
    if (n[0] == 0 && n[1] == 0 && n[2] == 0) flat.push_back(t);
  }
  if (flat.empty()) return false;
  std::unordered_map<std::uint64_t, std::size_t> triOfEdge;
  for (std::size_t t = 0; t < m.tri.size(); ++t) {
    for (int k = 0; k < 3; ++k) triOfEdge[edgeKey(m.tri[t][k], m.tri[t][(k + 1) % 3])] = t;
  }
  std::vector<bool> touched(m.tri.size(), false);
  bool changed = false;
  for (std::size_t t : flat) {
    if (touched[t]) continue;
    Corners& c = m.tri[t];
    int longest = 0;
    for (int k = 1; k < 3; ++k) {
      if (m.length2(c[k], c[(k + 1) % 3]) > m.length2(c[longest], c[(longest + 1) % 3])) longest = k;
    }
    const std::uint32_t a = c[longest], b = c[(longest + 1) % 3], mid = c[(longest + 2) % 3];
    auto across = triOfEdge.find(edgeKey(b, a));
    if (across == triOfEdge.end() || touched[across->second]) continue;
    Corners& d = m.tri[across->second];
    std::uint32_t far = d[0] + d[1] + d[2] - a - b;
    if (far == mid || triOfEdge.count(edgeKey(mid, far)) || triOfEdge.count(edgeKey(far, mid))) continue;
    c = {mid, a, far};
    d = {mid, far, b};
    touched[t] = touched[across->second] = true;
    changed = true;
  }
  return changed;
}

// Every directed edge once, and its reverse once.
bool closedAndOriented(const std::vector<Corners>& tri) {
  std::vector<std::uint64_t> edges;
  edges.reserve(3 * tri.size());
  for (const Corners& c : tri) {
    for (int k = 0; k < 3; ++k) edges.push_back(edgeKey(c[k], c[(k + 1) % 3]));
  }
  std::sort(edges.begin(), edges.end());
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (i + 1 < edges.size() && edges[i] == edges[i + 1]) return false;
    const std::uint64_t reverse = (edges[i] << 32) | (edges[i] >> 32);
    if (!std::binary_search(edges.begin(), edges.end(), reverse)) return false;
  }
  return true;
}

}  // namespace

Solid::Mesh fileMesh(const Solid::Impl& impl) {
  FloatMesh m;
  m.pos.reserve(impl.pos.size());
  for (double v : impl.pos) m.pos.push_back(fileCoordinate(v));
  m.tri.resize(impl.numTri());
  for (std::size_t t = 0; t < m.tri.size(); ++t) {
    m.tri[t] = {impl.tri[3 * t], impl.tri[3 * t + 1], impl.tri[3 * t + 2]};
  }
  // Pairs on the same corners only arise where corners fell together, so
  // the (slower) search for them runs only after a collapse.
  const std::vector<Corners> asRounded = m.tri;
  bool changed = false;
  for (int round = 0; round < 16; ++round) {
    const bool collapsed = collapseCoincidentEdges(m);
    const bool dropped = collapsed && dropOppositePairs(m);
    const bool flipped = flipFlatTriangles(m);
    if (!collapsed && !dropped && !flipped) break;
    changed = true;
  }
  // A collapse next to a sliver that folds over its neighbours can leave an
  // edge used twice; the mesh as rounded is then the lesser harm.
  if (changed && !closedAndOriented(m.tri)) m.tri = asRounded;
  // Only the corners still in use, in order of first use.
  Solid::Mesh out;
  out.numProp = 3;
  constexpr std::uint32_t kNone = ~0u;
  std::vector<std::uint32_t> index(m.pos.size() / 3, kNone);
  out.triVerts.reserve(3 * m.tri.size());
  for (const Corners& c : m.tri) {
    for (std::uint32_t v : c) {
      if (index[v] == kNone) {
        index[v] = static_cast<std::uint32_t>(out.vertProperties.size() / 3);
        out.vertProperties.insert(out.vertProperties.end(), m.pos.begin() + 3 * v, m.pos.begin() + 3 * v + 3);
      }
      out.triVerts.push_back(index[v]);
    }
  }
  return out;
}

}  // namespace kantholz::geo::kernel
