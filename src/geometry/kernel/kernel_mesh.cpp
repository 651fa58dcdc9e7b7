// Solids as plain indexed triangle meshes: primitives, extrusion, revolution,
// transforms, measures, mesh access and the fast paths of the Booleans.
// CGAL is not used here (see kernel_boolean.cpp and kernel_triangulate.cpp).
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <utility>

#include "geometry/kernel/kernel_internal.h"

namespace kantholz::geo {

using ClipperLib::cInt;
using ClipperLib::IntPoint;
using ClipperLib::Path;
using ClipperLib::Paths;
using kernel::kScale2d;

// --- implementation helpers ---------------------------------------------------

void Solid::Impl::updateBox() {
  // An empty mesh keeps the default Box.
  box = Box{};
  if (pos.empty()) return;
  // Seeding with the first vertex rather than with infinities makes the box exact even for one
  // vertex; the loop then visits that vertex again at no cost.
  box.min = box.max = vertex(0);
  for (std::size_t i = 0; i < pos.size(); i += 3) {
    box.min.x = std::min(box.min.x, pos[i]);
    box.min.y = std::min(box.min.y, pos[i + 1]);
    box.min.z = std::min(box.min.z, pos[i + 2]);
    box.max.x = std::max(box.max.x, pos[i]);
    box.max.y = std::max(box.max.y, pos[i + 1]);
    box.max.z = std::max(box.max.z, pos[i + 2]);
  }
}

namespace kernel {

const Solid::Impl& emptyImpl() {
  // A function-local static, built on first use, so every caller gets the same instance.
  static const Solid::Impl empty;
  return empty;
}

double snapToGrid(double v) {
  // Example: 114.39999999999999 scales to about 114399999.99999999, rounds to 114400000 and gives
  // 114.4; the gap of about 1.4e-14 is within 1e-13 × 114.4, so it snaps. Half a grid step, 5e-7,
  // is far outside and stays.
  const double scaled = v * kScale2d;
  // The negated test also catches NaN and infinities; they and values too large for the grid go
  // through unchanged.
  if (!(std::fabs(scaled) < 1e15)) return v;
  const double g = std::nearbyint(scaled) / kScale2d;
  // Near zero the tolerance is absolute, so a small but real coordinate such as 3e-8 is not
  // flattened to 0.
  if (g == 0) return std::fabs(v) <= 1e-13 ? 0.0 : v;
  return std::fabs(g - v) <= 1e-13 * std::max(1.0, std::fabs(v)) ? g : v;
}

double roundToGrid(double v) {
  // Unlike snapToGrid there is no tolerance: any length moves to its nearest grid step, for
  // example 1/3 becomes 0.333333.
  const double scaled = v * kScale2d;
  if (!(std::fabs(scaled) < 1e15)) return v;
  const double g = std::nearbyint(scaled) / kScale2d;
  // A length under half a step, such as 4e-7, would round to 0 and make the solid vanish, so it
  // stays.
  return g == 0 ? v : g;
}

void snapToGrid(Solid::Impl& m) {
  for (double& v : m.pos) v = snapToGrid(v);
}

std::shared_ptr<const Solid::Impl> finish(Solid::Impl&& impl) {
  // No triangles gives a null pointer, which Solid treats as empty.
  if (impl.tri.empty()) return nullptr;
  // Snapping comes before the box, so the box matches the stored coordinates.
  snapToGrid(impl);
  auto out = std::make_shared<Solid::Impl>(std::move(impl));
  out->updateBox();
  return out;
}

namespace {

using Edge = std::pair<std::uint32_t, std::uint32_t>;

// Sorted so that a repeated directed edge sits next to its copy and the reverse can be found by
// binary search.
std::vector<Edge> directedEdges(const Solid::Impl& m) {
  std::vector<Edge> edges;
  edges.reserve(m.tri.size());
  for (std::size_t t = 0; t < m.tri.size(); t += 3) {
    for (int j = 0; j < 3; ++j) edges.emplace_back(m.tri[t + j], m.tri[t + (j + 1) % 3]);
  }
  std::sort(edges.begin(), edges.end());
  return edges;
}

// Union-find with path halving.
struct Dsu {
  std::vector<std::uint32_t> parent;
  explicit Dsu(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0u); }
  std::uint32_t find(std::uint32_t x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  }
  void unite(std::uint32_t a, std::uint32_t b) {
    a = find(a), b = find(b);
    if (a != b) parent[std::max(a, b)] = std::min(a, b);
  }
};

}  // namespace

// Rejects edges from a vertex to itself, any directed edge used twice and any edge whose reverse
// is missing. An edge shared by four triangles, two each way, repeats a directed edge, so it fails
// here.
bool isClosedOriented(const Solid::Impl& m) {
  if (m.tri.size() % 3 != 0) return false;
  std::vector<Edge> edges = directedEdges(m);
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (edges[i].first == edges[i].second) return false;
    if (i + 1 < edges.size() && edges[i] == edges[i + 1]) return false;
    Edge rev{edges[i].second, edges[i].first};
    if (!std::binary_search(edges.begin(), edges.end(), rev)) return false;
  }
  return true;
}

namespace {

// Marks a half-edge that got no partner, such as one on an edge with unequal counts each way.
constexpr std::uint32_t kNoTwin = std::numeric_limits<std::uint32_t>::max();

// Sorts the half-edges around lo -> hi by the angle of their triangles about
// the edge, counter-clockwise seen from hi (doubles; the Booleans pass an
// exact order).
void angularOrderOfDoubles(const Solid::Impl& m, std::uint32_t lo, std::uint32_t hi,
                           std::vector<std::uint32_t>& halfEdges) {
  // If the edge has zero length or is not finite, the incoming order is kept.
  Vec3 d = m.vertex(hi) - m.vertex(lo);
  double len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (!(len > 0)) return;
  d = d * (1 / len);
  // A unit vector cannot have two components of magnitude 0.6 or more together with a third: if
  // |x| and |y| both reach 0.6, then |z| ≤ 0.53. The chosen axis is therefore never close to
  // parallel to d, and the cross product below stays well away from zero.
  Vec3 axis = std::fabs(d.x) < 0.6 ? Vec3{1, 0, 0} : std::fabs(d.y) < 0.6 ? Vec3{0, 1, 0} : Vec3{0, 0, 1};
  auto crossV = [](Vec3 a, Vec3 b) {
    return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  };
  auto dot = [](Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
  Vec3 e1 = crossV(d, axis);
  e1 = e1 * (1 / std::sqrt(dot(e1, e1)));
  // e1 and e2 span the plane normal to the edge, so every triangle around it gets an angle in that
  // plane.
  Vec3 e2 = crossV(d, e1);
  std::vector<std::pair<double, std::uint32_t>> around;
  for (std::uint32_t h : halfEdges) {
    // Half-edge h starts the edge; the corner two places on is the vertex opposite the edge, the
    // one that shows the triangle's direction about it.
    std::size_t t = h / 3 * 3, j = h % 3;
    Vec3 r = m.vertex(m.tri[t + (j + 2) % 3]) - m.vertex(lo);
    around.emplace_back(std::atan2(dot(r, e2), dot(r, e1)), h);
  }
  std::sort(around.begin(), around.end());
  for (std::size_t i = 0; i < around.size(); ++i) halfEdges[i] = around[i].second;
}

// Pairs the triangles around an edge used by more than two of them: in their
// order about the edge, each triangle that runs along the edge from its lower
// to its higher vertex has the solid just below its angle, so it pairs with
// the triangle right before it.
void pairAroundEdge(const Solid::Impl& m, std::uint32_t lo, std::vector<std::uint32_t>& sorted,
                    std::vector<std::uint32_t>& twin) {
  const std::size_t n = sorted.size();
  auto forward = [&](std::uint32_t h) { return m.tri[h] == lo; };
  for (std::size_t i = 0; i < n; ++i) {
    // Two forward half-edges next to each other mean the directions do not alternate. That edge
    // then keeps no twins and adds no links to any fan.
    if (forward(sorted[i]) && forward(sorted[(i + n - 1) % n])) return;  // not a consistent solid here
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (!forward(sorted[i])) continue;
    // For the first half-edge in the order, its predecessor wraps around to the last.
    std::uint32_t before = sorted[(i + n - 1) % n];
    twin[sorted[i]] = before;
    twin[before] = sorted[i];
  }
}

}  // namespace

void splitNonManifoldVertices(Solid::Impl& m, const AngularOrder& order) {
  // Half-edge h runs from m.tri[h] to the next corner of its triangle.
  const std::size_t numCorners = m.tri.size();
  auto next = [](std::size_t h) { return h / 3 * 3 + (h % 3 + 1) % 3; };
  struct Key {
    std::uint32_t lo, hi, h;
  };
  // One key per half-edge, keyed by its edge without direction, so that every half-edge on the
  // same edge ends up next to the others after the sort.
  std::vector<Key> keys(numCorners);
  for (std::size_t h = 0; h < numCorners; ++h) {
    std::uint32_t u = m.tri[h], v = m.tri[next(h)];
    keys[h] = {std::min(u, v), std::max(u, v), static_cast<std::uint32_t>(h)};
  }
  std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    return a.lo != b.lo ? a.lo < b.lo : a.hi != b.hi ? a.hi < b.hi : a.h < b.h;
  });
  std::vector<std::uint32_t> twin(numCorners, kNoTwin);
  std::vector<std::uint32_t> group;
  for (std::size_t i = 0; i < keys.size();) {
    std::size_t j = i;
    group.clear();
    int forward = 0;
    while (j < keys.size() && keys[j].lo == keys[i].lo && keys[j].hi == keys[i].hi) {
      group.push_back(keys[j].h);
      // Counts the half-edges that run from lo to hi; the rest run from hi to lo.
      if (m.tri[keys[j].h] == keys[i].lo) ++forward;
      ++j;
    }
    int backward = static_cast<int>(group.size()) - forward;
    // The common case: an edge with one half-edge each way pairs directly.
    if (forward == 1 && backward == 1) {
      twin[group[0]] = group[1];
      twin[group[1]] = group[0];
    } else if (forward == backward && forward > 1) {
      if (order) {
        order(keys[i].lo, keys[i].hi, group);
      } else {
        angularOrderOfDoubles(m, keys[i].lo, keys[i].hi, group);
      }
      pairAroundEdge(m, keys[i].lo, group, twin);
    }
    i = j;
  }
  // The corner at the start of half-edge h and the corner at the start of
  // next(twin(h)) are neighbours around the same vertex: linked corners form
  // one fan.
  Dsu dsu(numCorners);
  for (std::size_t h = 0; h < numCorners; ++h) {
    // Example: triangle A runs u -> v and triangle B runs v -> u. next of B's half-edge starts at
    // u in B, so u's corner in A and its corner in B join one fan.
    if (twin[h] != kNoTwin) dsu.unite(static_cast<std::uint32_t>(h), static_cast<std::uint32_t>(next(twin[h])));
  }
  // The first fan of each vertex keeps the vertex; further fans get copies
  // at the same position. The solid then touches itself there, which the
  // Booleans handle as such.
  const std::size_t numVert = m.numVert();
  // The fan met first at each vertex, in corner order, keeps the original index.
  std::vector<std::uint32_t> firstRoot(numVert, std::numeric_limits<std::uint32_t>::max());
  // One new vertex per extra fan, shared by all of that fan's corners.
  std::map<std::uint32_t, std::uint32_t> copyOfRoot;
  for (std::size_t c = 0; c < numCorners; ++c) {
    // v always reads an original index, because each corner is rewritten only after its own read.
    std::uint32_t v = m.tri[c], root = dsu.find(static_cast<std::uint32_t>(c));
    if (firstRoot[v] == std::numeric_limits<std::uint32_t>::max()) firstRoot[v] = root;
    if (firstRoot[v] == root) continue;
    auto [it, inserted] = copyOfRoot.emplace(root, 0);
    if (inserted) {
      it->second = static_cast<std::uint32_t>(m.numVert());
      m.pos.push_back(m.pos[3 * v]);
      m.pos.push_back(m.pos[3 * v + 1]);
      m.pos.push_back(m.pos[3 * v + 2]);
    }
    m.tri[c] = it->second;
  }
}

// Only positions decide the vertex order, so the result does not depend on the order the input
// came in, except among copies at one position. The box stays valid because positions are only
// permuted.
void canonicalize(Solid::Impl& m) {
  const std::size_t nv = m.numVert();
  std::vector<std::uint32_t> order(nv);
  std::iota(order.begin(), order.end(), 0u);
  // Copies of one position (split non-manifold vertices) keep their order.
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    for (int k = 0; k < 3; ++k) {
      if (m.pos[3 * a + k] != m.pos[3 * b + k]) return m.pos[3 * a + k] < m.pos[3 * b + k];
    }
    return false;
  });
  std::vector<std::uint32_t> rank(nv);
  // rank maps an old index to a new one, and order maps the other way.
  for (std::uint32_t i = 0; i < nv; ++i) rank[order[i]] = i;
  std::vector<double> pos(m.pos.size());
  for (std::uint32_t i = 0; i < nv; ++i) {
    std::copy_n(m.pos.begin() + 3 * order[i], 3, pos.begin() + 3 * i);
  }
  std::vector<std::array<std::uint32_t, 3>> tris(m.numTri());
  for (std::size_t t = 0; t < tris.size(); ++t) {
    std::array<std::uint32_t, 3> c{rank[m.tri[3 * t]], rank[m.tri[3 * t + 1]], rank[m.tri[3 * t + 2]]};
    // Rotating to the smallest index keeps the cyclic order, and with it the orientation, while
    // making equal triangles compare equal.
    std::rotate(c.begin(), std::min_element(c.begin(), c.end()), c.end());
    tris[t] = c;
  }
  std::sort(tris.begin(), tris.end());
  m.pos = std::move(pos);
  for (std::size_t t = 0; t < tris.size(); ++t) std::copy(tris[t].begin(), tris[t].end(), m.tri.begin() + 3 * t);
}

// New indices follow the first appearance in tri: a tri starting 5, 2, 5 gives 5 -> 0 and 2 -> 1.
// Box and crossing state are left as they were.
void compactVertices(Solid::Impl& m) {
  constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> map(m.numVert(), kNone);
  std::vector<double> pos;
  pos.reserve(m.pos.size());
  for (std::uint32_t& v : m.tri) {
    if (map[v] == kNone) {
      map[v] = static_cast<std::uint32_t>(pos.size() / 3);
      pos.insert(pos.end(), m.pos.begin() + 3 * v, m.pos.begin() + 3 * v + 3);
    }
    v = map[v];
  }
  m.pos = std::move(pos);
}

}  // namespace kernel

namespace {

using kernel::finish;

// A null pointer stands for the empty solid.
const Solid::Impl& implOf(const std::shared_ptr<const Solid::Impl>& p) { return p ? *p : kernel::emptyImpl(); }

// Counts of two or fewer cannot make a ring, so they fall back to circularSegments().
int segmentsOr(int segments) { return segments > 2 ? segments : circularSegments(); }

void pushVertex(Solid::Impl& m, double x, double y, double z) {
  m.pos.push_back(x);
  m.pos.push_back(y);
  m.pos.push_back(z);
}

void pushTri(Solid::Impl& m, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  m.tri.push_back(a);
  m.tri.push_back(b);
  m.tri.push_back(c);
}

// Interiors of the boxes overlap.
bool boxesOverlap(const Box& a, const Box& b) {
  // Strict: boxes that only share a face do not overlap, so subtract and intersect skip CGAL for
  // solids that merely touch.
  return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y && a.min.z < b.max.z &&
         b.min.z < a.max.z;
}

// The boxes neither overlap nor touch.
bool boxesApart(const Box& a, const Box& b) {
  // Strict as well: touching boxes are not apart, so add still unites solids that touch, where
  // plain concatenation would leave coincident faces inside.
  return a.max.x < b.min.x || b.max.x < a.min.x || a.max.y < b.min.y || b.max.y < a.min.y || a.max.z < b.min.z ||
         b.max.z < a.min.z;
}

// Two meshes with the same vertices and triangles in the same order: the
// same solid built twice (three screw holes at one spot when a leg is too
// short for them to spread). Their Boolean is plain, and CGAL would take
// seconds over faces that all coincide.
bool sameMesh(const Solid::Impl& a, const Solid::Impl& b) {
  const Box& p = a.box;
  const Box& q = b.box;
  // The boxes are compared first as a cheap rejection before the whole arrays.
  return p.min.x == q.min.x && p.min.y == q.min.y && p.min.z == q.min.z && p.max.x == q.max.x && p.max.y == q.max.y &&
         p.max.z == q.max.z && a.tri == b.tri && a.pos == b.pos;
}

Solid::Impl concatenate(const std::vector<const Solid::Impl*>& parts) {
  Solid::Impl out;
  std::size_t nv = 0, nt = 0;
  for (const Solid::Impl* p : parts) nv += p->pos.size(), nt += p->tri.size();
  out.pos.reserve(nv);
  out.tri.reserve(nt);
  for (const Solid::Impl* p : parts) {
    // Each part's indices are shifted by the number of vertices already copied.
    auto base = static_cast<std::uint32_t>(out.numVert());
    out.pos.insert(out.pos.end(), p->pos.begin(), p->pos.end());
    for (std::uint32_t v : p->tri) out.tri.push_back(v + base);
  }
  // Parts apart from each other: the whole crosses itself where a part does.
  bool clean = true;
  // A state of 1 means known not to cross. If any part is unknown or crosses, the result stays
  // unknown (0) and a later Boolean works it out.
  for (const Solid::Impl* p : parts) clean = clean && p->crossing.state.load() > 0;
  if (clean) out.crossing.state = 1;
  return out;
}

// --- caps of extrusions and revolutions ---------------------------------------

struct FlatPoint {
  cInt x, y;
  std::uint32_t id;  // the same for every point at the same position
};

// Inserts every ring vertex that lies inside an edge of another (or the same)
// ring into that edge, so that touching rings share vertices and the caps meet
// the walls without T-junctions.
Paths splitEdgesAtVertices(const Paths& paths) {
  std::vector<IntPoint> pts;
  for (const Path& p : paths) pts.insert(pts.end(), p.begin(), p.end());
  auto less = [](const IntPoint& a, const IntPoint& b) { return a.X != b.X ? a.X < b.X : a.Y < b.Y; };
  // Distinct positions of all rings, sorted by x then y, so the points within an edge's box can be
  // found by a range scan.
  std::sort(pts.begin(), pts.end(), less);
  pts.erase(std::unique(pts.begin(), pts.end(),
                        [](const IntPoint& a, const IntPoint& b) { return a.X == b.X && a.Y == b.Y; }),
            pts.end());
  Paths out;
  out.reserve(paths.size());
  std::vector<std::pair<__int128, IntPoint>> inside;
  for (const Path& p : paths) {
    Path q;
    q.reserve(p.size());
    for (std::size_t i = 0; i < p.size(); ++i) {
      const IntPoint &a = p[i], &b = p[(i + 1) % p.size()];
      q.push_back(a);
      cInt x0 = std::min(a.X, b.X), x1 = std::max(a.X, b.X);
      cInt y0 = std::min(a.Y, b.Y), y1 = std::max(a.Y, b.Y);
      inside.clear();
      // Candidates start at the box's lower corner and run until x passes the box; those outside
      // the y range are skipped below.
      auto it = std::lower_bound(pts.begin(), pts.end(), IntPoint{x0, y0}, less);
      for (; it != pts.end() && it->X <= x1; ++it) {
        const IntPoint& v = *it;
        if (v.Y < y0 || v.Y > y1) continue;
        if ((v.X == a.X && v.Y == a.Y) || (v.X == b.X && v.Y == b.Y)) continue;
        // Cross product in 128 bits: products of two 64-bit differences can overflow 64 bits. Zero
        // means the point lies on the edge's line.
        __int128 c = static_cast<__int128>(b.X - a.X) * (v.Y - a.Y) - static_cast<__int128>(b.Y - a.Y) * (v.X - a.X);
        if (c != 0) continue;
        // Projection on the edge orders the inserted points from a toward b. Example: for edge
        // (0,0) -> (10,0), point (4,0) gives t = 40 and goes right after a.
        __int128 t = static_cast<__int128>(v.X - a.X) * (b.X - a.X) + static_cast<__int128>(v.Y - a.Y) * (b.Y - a.Y);
        inside.emplace_back(t, v);
      }
      std::sort(inside.begin(), inside.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
      for (const auto& [t, v] : inside) q.push_back(v);
    }
    out.push_back(std::move(q));
  }
  return out;
}

// The rings of a cap, ready for the walls, and its triangles. Rounding in the
// 2D kernel can leave a ring that crosses itself by a few grid steps (a
// spike after an offset), which the triangulation refuses; such rings are
// then cleaned of points a few steps apart and made strictly simple.
struct Cap {
  Paths paths;
  std::vector<std::array<std::uint32_t, 3>> tris;
};

Cap triangulatedCap(const Paths& raw) {
  Cap cap{splitEdgesAtVertices(raw), {}};
  // The first attempt keeps the rings as they are; only a failure leads to cleaning.
  try {
    cap.tris = kernel::triangulate(cap.paths);
    return cap;
  } catch (const KernelError&) {
  }
  Paths cleaned;
  // Points within 4 grid units of each other are merged, and the strictly simple union then
  // removes any remaining self-crossings. If triangulation still fails, its KernelError goes to
  // the caller.
  ClipperLib::CleanPolygons(raw, cleaned, 4);
  ClipperLib::Clipper c;
  c.StrictlySimple(true);
  c.AddPaths(cleaned, ClipperLib::ptSubject, true);
  Paths simple;
  c.Execute(ClipperLib::ctUnion, simple, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  cap.paths = splitEdgesAtVertices(simple);
  cap.tris = kernel::triangulate(cap.paths);
  return cap;
}

// Lays the points of all rings end to end; returns the number of distinct
// positions.
std::uint32_t flatten(const Paths& paths, std::vector<FlatPoint>& flat, std::vector<std::uint32_t>& ringStart,
                      std::vector<std::uint32_t>& firstOfId) {
  std::map<std::pair<cInt, cInt>, std::uint32_t> ids;
  for (const Path& path : paths) {
    ringStart.push_back(static_cast<std::uint32_t>(flat.size()));
    for (const IntPoint& p : path) {
      // Ids are handed out in order of first appearance, and firstOfId[id] records where in flat
      // that position first occurs.
      auto [it, inserted] = ids.emplace(std::make_pair(p.X, p.Y), static_cast<std::uint32_t>(ids.size()));
      if (inserted) firstOfId.push_back(static_cast<std::uint32_t>(flat.size()));
      flat.push_back({p.X, p.Y, it->second});
    }
  }
  // A final entry closes the last ring, so ring r spans ringStart[r] up to ringStart[r + 1].
  ringStart.push_back(static_cast<std::uint32_t>(flat.size()));
  return static_cast<std::uint32_t>(ids.size());
}

// Grid units to millimetres: 1500000 becomes 1.5.
double mm(cInt v) { return static_cast<double>(v) / kScale2d; }

// p' = M p; flips the triangles when M mirrors.
std::shared_ptr<const Solid::Impl> applyMatrix(const Solid::Impl& in, const Mat3x4& m) {
  for (const auto& row : m) {
    for (double v : row) {
      if (!std::isfinite(v)) throw KernelError("Ungültige Transformation (nicht endlich)");
    }
  }
  double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  // A singular matrix flattens the solid, and the result is empty.
  if (det == 0) return nullptr;
  Solid::Impl out;
  out.pos.resize(in.pos.size());
  for (std::size_t i = 0; i < in.pos.size(); i += 3) {
    double x = in.pos[i], y = in.pos[i + 1], z = in.pos[i + 2];
    for (int r = 0; r < 3; ++r) {
      // Skip zero terms so that exact matrices (rotations by 90°) stay exact
      // and -0 does not appear from 0 * negative.
      double v = m[r][3];
      if (m[r][0] != 0) v += m[r][0] * x;
      if (m[r][1] != 0) v += m[r][1] * y;
      if (m[r][2] != 0) v += m[r][2] * z;
      out.pos[i + r] = v;
    }
  }
  out.tri = in.tri;
  // An invertible affine map neither adds nor removes crossings, so what is known carries over.
  out.crossing = in.crossing;
  if (det < 0) {
    // A negative determinant turns the surface inside out; swapping two corners restores outward
    // orientation.
    for (std::size_t t = 0; t < out.tri.size(); t += 3) std::swap(out.tri[t + 1], out.tri[t + 2]);
  }
  return finish(std::move(out));
}

}  // namespace

// --- construction ------------------------------------------------------------

Solid::Solid() = default;
Solid::Solid(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

Solid Solid::cube(Vec3 size, bool center) {
  // Written as !(> 0), so NaN sizes also give the empty solid.
  if (!(size.x > 0) || !(size.y > 0) || !(size.z > 0)) return {};
  size = {kernel::roundToGrid(size.x), kernel::roundToGrid(size.y), kernel::roundToGrid(size.z)};
  Impl m;
  Vec3 o = center ? size * -0.5 : Vec3{};
  for (int i = 0; i < 8; ++i) {
    // Bit 0 of i picks x, bit 1 picks y and bit 2 picks z: vertex 5 is (o.x + size.x, o.y, o.z +
    // size.z).
    pushVertex(m, (i & 1) ? o.x + size.x : o.x, (i & 2) ? o.y + size.y : o.y, (i & 4) ? o.z + size.z : o.z);
  }
  // Two triangles per face, counter-clockwise from outside. For example, 0, 2, 3 lies at z = o.z,
  // and (0,1,0) × (1,1,0) = (0,0,−1) points down, out of the cube.
  static constexpr std::uint32_t kTris[] = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                                            2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
  m.tri.assign(std::begin(kTris), std::end(kTris));
  m.crossing.state = 1;  // made so: nothing crosses
  return Solid(finish(std::move(m)));
}

Solid Solid::cylinder(double height, double radiusLow, double radiusHigh, int segments, bool center) {
  // A negative upper radius means a straight cylinder with the lower radius.
  if (radiusHigh < 0) radiusHigh = radiusLow;
  if (!(height > 0) || radiusLow < 0 || !(radiusLow > 0 || radiusHigh > 0)) return {};
  int n = segmentsOr(segments);
  height = kernel::roundToGrid(height);
  double z0 = center ? -height / 2 : 0, z1 = z0 + height;
  Impl m;
  std::vector<double> cs(n), sn(n);
  for (int k = 0; k < n; ++k) kernel::sincosDegrees(360.0 * k / n, sn[k], cs[k]);
  auto ring = [&](double r, double z) -> std::uint32_t {
    auto first = static_cast<std::uint32_t>(m.numVert());
    // A zero radius gives one apex vertex in place of a ring, which makes a cone.
    if (r == 0) {
      pushVertex(m, 0, 0, z);
    } else {
      for (int k = 0; k < n; ++k) pushVertex(m, r * cs[k], r * sn[k], z);
    }
    return first;
  };
  std::uint32_t b = ring(radiusLow, z0), t = ring(radiusHigh, z1);
  auto un = static_cast<std::uint32_t>(n);
  for (std::uint32_t k = 0; k < un; ++k) {
    std::uint32_t k1 = (k + 1) % un;
    if (radiusLow == 0) {
      pushTri(m, b, t + k1, t + k);
    } else if (radiusHigh == 0) {
      pushTri(m, b + k, b + k1, t);
    } else {
      pushTri(m, b + k, b + k1, t + k1);
      pushTri(m, b + k, t + k1, t + k);
    }
  }
  // Each cap is a fan from the ring's first vertex, n − 2 triangles; the bottom runs the other way
  // so that it faces −z.
  for (std::uint32_t k = 1; k + 1 < un; ++k) {
    if (radiusLow > 0) pushTri(m, b, b + k + 1, b + k);
    if (radiusHigh > 0) pushTri(m, t, t + k, t + k + 1);
  }
  m.crossing.state = 1;  // made so: nothing crosses
  return Solid(finish(std::move(m)));
}

Solid Solid::extrude(const CrossSection& shape, double height) {
  if (shape.isEmpty() || !(height > 0)) return {};
  height = kernel::roundToGrid(height);
  const Cap cap = triangulatedCap(shape.impl_->paths);
  const Paths& paths = cap.paths;
  std::vector<FlatPoint> flat;
  std::vector<std::uint32_t> ringStart, firstOfId;
  // Positions shared by rings, or repeated in one ring, become one id, so walls meeting there
  // share vertices.
  const std::uint32_t n = flatten(paths, flat, ringStart, firstOfId);
  const auto& tris = cap.tris;
  // One vertex per position at the bottom (id) and the top (id + n); where
  // rings touch, the vertices are split again by fan at the end.
  Impl m;
  m.pos.reserve(6 * n);
  for (std::uint32_t id = 0; id < n; ++id) {
    const FlatPoint& p = flat[firstOfId[id]];
    pushVertex(m, mm(p.x), mm(p.y), 0);
  }
  for (std::uint32_t id = 0; id < n; ++id) {
    const FlatPoint& p = flat[firstOfId[id]];
    pushVertex(m, mm(p.x), mm(p.y), height);
  }
  m.tri.reserve(6 * tris.size() + 6 * flat.size());
  // triangulate returns counter-clockwise triangles that face +z; the bottom swaps two corners to
  // face −z.
  for (const auto& t : tris) pushTri(m, flat[t[0]].id, flat[t[2]].id, flat[t[1]].id);
  for (const auto& t : tris) pushTri(m, flat[t[0]].id + n, flat[t[1]].id + n, flat[t[2]].id + n);
  for (std::size_t r = 0; r + 1 < ringStart.size(); ++r) {
    std::uint32_t s = ringStart[r], size = ringStart[r + 1] - s;
    for (std::uint32_t i = 0; i < size; ++i) {
      std::uint32_t a = flat[s + i].id, b = flat[s + (i + 1) % size].id;
      // Consecutive points at the same position would give a wall without area.
      if (a == b) continue;
      // Outer rings are counter-clockwise, so their walls face out; holes are clockwise, so theirs
      // face into the hole.
      pushTri(m, a, b, b + n);
      pushTri(m, a, b + n, a + n);
    }
  }
  // Merging by position joins rings that touch at a point into one vertex; splitting by fan makes
  // the mesh manifold again.
  kernel::splitNonManifoldVertices(m);
  m.crossing.state = 1;  // made so: nothing crosses
  return Solid(finish(std::move(m)));
}

Solid Solid::revolve(const CrossSection& profile, int segments, double degrees) {
  if (profile.isEmpty() || !(degrees > 0)) return {};
  Rect r = profile.bounds();
  // A profile lying wholly at x ≤ 0 sweeps no volume.
  if (r.max.x <= 0) return {};
  // Only the part at x >= 0 turns about the axis.
  CrossSection half =
      profile.intersect(CrossSection::square({r.max.x + 1, r.height() + 2}).translate({0, r.min.y - 1}));
  if (half.isEmpty()) return {};
  const Paths paths = splitEdgesAtVertices(half.impl_->paths);
  bool full = degrees >= 360;
  int n = segmentsOr(segments);
  // Example: n = 32 and 90° give 32 × 90 / 360 = 8 steps; the small subtraction keeps a product
  // that rounds to just above 8 from becoming 9. A full turn closes up, so it needs steps vertices
  // per ring; a partial one needs steps + 1.
  int steps = full ? n : std::max(1, static_cast<int>(std::ceil(n * degrees / 360.0 - 1e-9)));
  int ringVerts = full ? steps : steps + 1;
  std::vector<double> cs(ringVerts), sn(ringVerts);
  for (int k = 0; k < ringVerts; ++k) {
    kernel::sincosDegrees(full ? 360.0 * k / steps : degrees * k / steps, sn[k], cs[k]);
  }
  std::vector<FlatPoint> flat;
  std::vector<std::uint32_t> ringStart, firstOfId;
  const std::uint32_t numIds = flatten(paths, flat, ringStart, firstOfId);

  // Per position either one vertex on the axis or one per angle step.
  Impl m;
  std::vector<std::uint32_t> base(numIds);
  std::vector<bool> onAxis(numIds);
  for (std::uint32_t id = 0; id < numIds; ++id) {
    const FlatPoint& p = flat[firstOfId[id]];
    base[id] = static_cast<std::uint32_t>(m.numVert());
    // The profile's x becomes the radius and its y becomes z.
    double x = mm(p.x), z = mm(p.y);
    // Points on or left of the axis collapse to one vertex and sweep nothing.
    onAxis[id] = p.x <= 0;
    if (onAxis[id]) {
      pushVertex(m, 0, 0, z);
    } else {
      for (int k = 0; k < ringVerts; ++k) pushVertex(m, x * cs[k], x * sn[k], z);
    }
  }
  auto at = [&](std::uint32_t id, int k) -> std::uint32_t {
    // In a full turn step steps wraps to step 0, which closes the surface.
    return onAxis[id] ? base[id] : base[id] + static_cast<std::uint32_t>(full ? k % steps : k);
  };
  for (std::size_t ring = 0; ring + 1 < ringStart.size(); ++ring) {
    std::uint32_t s = ringStart[ring], size = ringStart[ring + 1] - s;
    for (std::uint32_t i = 0; i < size; ++i) {
      std::uint32_t a = flat[s + i].id, b = flat[s + (i + 1) % size].id;
      // Edges lying along the axis sweep no area.
      if (a == b || (onAxis[a] && onAxis[b])) continue;
      for (int k = 0; k < steps; ++k) {
        // Next to the axis the quad loses a corner and becomes one triangle.
        if (onAxis[a]) {
          pushTri(m, at(a, k), at(b, k + 1), at(b, k));
        } else if (onAxis[b]) {
          pushTri(m, at(a, k), at(a, k + 1), at(b, k));
        } else {
          pushTri(m, at(a, k), at(a, k + 1), at(b, k + 1));
          pushTri(m, at(a, k), at(b, k + 1), at(b, k));
        }
      }
    }
  }
  // At angle 0 the profile point (x, y) sits at (x, 0, y), where counter-clockwise triangles face
  // −y, away from the body that turns toward +y. The cap at the final angle therefore takes the
  // opposite order.
  if (!full) {
    auto tris = kernel::triangulate(paths);
    for (const auto& t : tris) pushTri(m, at(flat[t[0]].id, 0), at(flat[t[1]].id, 0), at(flat[t[2]].id, 0));
    for (const auto& t : tris) {
      pushTri(m, at(flat[t[0]].id, steps), at(flat[t[2]].id, steps), at(flat[t[1]].id, steps));
    }
  }
  kernel::splitNonManifoldVertices(m);
  m.crossing.state = 1;  // made so: nothing crosses
  return Solid(finish(std::move(m)));
}

Solid Solid::hull(const std::vector<Solid>& solids) {
  std::vector<double> pts;
  for (const Solid& s : solids) {
    // Empty solids add no points; if too few remain, hullOfPoints gives the empty solid.
    const Impl& m = implOf(s.impl_);
    pts.insert(pts.end(), m.pos.begin(), m.pos.end());
  }
  return Solid(kernel::hullOfPoints(pts));
}

Solid Solid::hull(const std::vector<Vec3>& points) {
  std::vector<double> pts;
  pts.reserve(3 * points.size());
  for (Vec3 p : points) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
      throw KernelError("Hülle: Punkt nicht endlich");
    }
    pts.insert(pts.end(), {p.x, p.y, p.z});
  }
  return Solid(kernel::hullOfPoints(pts));
}

Solid Solid::hull() const { return hull(std::vector<Solid>{*this}); }

Solid Solid::ofMesh(const Mesh& mesh) {
  // Only the first three values of each vertex are read as x, y, z; any further ones are skipped.
  if (mesh.numProp < 3) throw KernelError("Netz: weniger als drei Werte je Punkt");
  if (mesh.vertProperties.size() % mesh.numProp != 0) {
    throw KernelError("Netz: Punktdaten unvollständig");
  }
  if (mesh.triVerts.size() % 3 != 0) throw KernelError("Netz: Dreiecksdaten unvollständig");
  // No triangles gives the empty solid, even when vertex data is present.
  if (mesh.triVerts.empty()) return {};
  std::size_t nv = mesh.numVert();
  Impl m;
  m.pos.reserve(3 * nv);
  for (std::size_t i = 0; i < nv; ++i) {
    for (int j = 0; j < 3; ++j) {
      // Values come as float and are widened to double.
      float v = mesh.vertProperties[i * mesh.numProp + j];
      if (!std::isfinite(v)) throw KernelError("Netz: Koordinate nicht endlich");
      m.pos.push_back(v);
    }
  }
  for (std::uint32_t v : mesh.triVerts) {
    // Indices are checked before the closure test, which indexes positions by them.
    if (v >= nv) throw KernelError("Netz: Dreieck verweist auf fehlenden Punkt");
  }
  m.tri = mesh.triVerts;
  if (!kernel::isClosedOriented(m)) {
    throw KernelError("Netz ist nicht geschlossen oder nicht einheitlich orientiert");
  }
  // Vertices that no triangle uses are dropped before the split, so they never become copies.
  kernel::compactVertices(m);
  kernel::splitNonManifoldVertices(m);
  // The crossing state stays unknown, so the first Boolean on this solid checks it.
  return Solid(finish(std::move(m)));
}

// --- Booleans ----------------------------------------------------------------

Solid Solid::add(const Solid& other) const {
  if (other.isEmpty()) return *this;
  if (isEmpty()) return other;
  // The union of a solid with itself is that solid.
  if (impl_ == other.impl_ || sameMesh(*impl_, *other.impl_)) return *this;
  if (boxesApart(impl_->box, other.impl_->box)) {
    return Solid(finish(concatenate({impl_.get(), other.impl_.get()})));
  }
  return Solid(kernel::corefine(*impl_, *other.impl_, kernel::BoolOp::Union));
}

Solid Solid::subtract(const Solid& other) const {
  if (isEmpty()) return {};
  if (other.isEmpty()) return *this;
  // The same solid built twice leaves nothing when subtracted from itself.
  if (impl_ == other.impl_ || sameMesh(*impl_, *other.impl_)) return {};
  // Boxes that do not overlap, or only touch, leave this solid unchanged.
  if (!boxesOverlap(impl_->box, other.impl_->box)) return *this;
  return Solid(kernel::corefine(*impl_, *other.impl_, kernel::BoolOp::Difference));
}

Solid Solid::intersect(const Solid& other) const {
  if (isEmpty() || other.isEmpty()) return {};
  if (impl_ == other.impl_ || sameMesh(*impl_, *other.impl_)) return *this;
  if (!boxesOverlap(impl_->box, other.impl_->box)) return {};
  return Solid(kernel::corefine(*impl_, *other.impl_, kernel::BoolOp::Intersection));
}

// First fit: each solid joins the first group whose members it is apart from. Example: A and B
// apart, and C touching A, give groups {A, B} and {C}. Then one add on two levels is left; five
// levels take three rounds.
Solid Solid::unionOf(const std::vector<Solid>& solids) {
  // Gather solids whose boxes keep apart from every other member into groups
  // (a plain concatenation is their union), then unite the groups pairwise in
  // a balanced tree.
  std::vector<std::vector<const Impl*>> groups;
  std::vector<std::vector<Box>> groupBoxes;
  std::vector<const Solid*> firstOfGroup;
  for (const Solid& s : solids) {
    if (s.isEmpty()) continue;
    const Impl* m = s.impl_.get();
    bool placed = false;
    for (std::size_t g = 0; g < groups.size() && !placed; ++g) {
      bool apart = true;
      for (const Box& b : groupBoxes[g]) {
        if (!boxesApart(b, m->box)) {
          apart = false;
          break;
        }
      }
      if (apart) {
        groups[g].push_back(m);
        groupBoxes[g].push_back(m->box);
        placed = true;
      }
    }
    if (!placed) {
      groups.push_back({m});
      groupBoxes.push_back({m->box});
      firstOfGroup.push_back(&s);
    }
  }
  if (groups.empty()) return {};
  std::vector<Solid> level;
  level.reserve(groups.size());
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (groups[g].size() == 1) {
      // A lone solid is passed on as it is, without being rebuilt through finish.
      level.push_back(*firstOfGroup[g]);
    } else {
      level.push_back(Solid(finish(concatenate(groups[g]))));
    }
  }
  while (level.size() > 1) {
    std::vector<Solid> next;
    next.reserve((level.size() + 1) / 2);
    for (std::size_t i = 0; i + 1 < level.size(); i += 2) next.push_back(level[i].add(level[i + 1]));
    // With an odd count the last one moves up a level unchanged.
    if (level.size() % 2 == 1) next.push_back(level.back());
    level = std::move(next);
  }
  return level.front();
}

// --- transforms --------------------------------------------------------------

Solid Solid::translate(Vec3 offset) const {
  if (isEmpty()) return {};
  // On the grid of the 2D shapes: a part placed at a sum of lengths then
  // meets, in one plane, a shape whose outline went through the 2D kernel.
  auto onGrid = [](double v) {
    const double scaled = v * kernel::kScale2d;
    // Plain rounding with no keep-if-zero rule: an offset of 3e-7 becomes 0, so a move under half
    // a step is dropped.
    return std::fabs(scaled) < 1e15 ? std::nearbyint(scaled) / kernel::kScale2d : v;
  };
  offset = {onGrid(offset.x), onGrid(offset.y), onGrid(offset.z)};
  if (offset.x == 0 && offset.y == 0 && offset.z == 0) return *this;
  return transform(Mat3x4{{{1, 0, 0, offset.x}, {0, 1, 0, offset.y}, {0, 0, 1, offset.z}}});
}

Solid Solid::rotate(Vec3 degrees) const {
  if (isEmpty()) return {};
  double sx, cx, sy, cy, sz, cz;
  kernel::sincosDegrees(degrees.x, sx, cx);
  kernel::sincosDegrees(degrees.y, sy, cy);
  kernel::sincosDegrees(degrees.z, sz, cz);
  // R = Rz * Ry * Rx.
  using M3 = std::array<std::array<double, 3>, 3>;
  M3 rx{{{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}}};
  M3 ry{{{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}}};
  M3 rz{{{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 1}}};
  auto mul = [](const M3& a, const M3& b) {
    M3 c{};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        double v = 0;
        for (int k = 0; k < 3; ++k) {
          // Skipping zero factors keeps multiples of 90° exact: a rotation of 90° about z gives
          // exactly [[0,−1,0],[1,0,0],[0,0,1]].
          if (a[i][k] != 0 && b[k][j] != 0) v += a[i][k] * b[k][j];
        }
        c[i][j] = v;
      }
    }
    return c;
  };
  M3 r = mul(rz, mul(ry, rx));
  // A turn of 360° about every axis yields the identity matrix and returns the solid itself.
  if (r == M3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}) return *this;
  return transform(
      Mat3x4{{{r[0][0], r[0][1], r[0][2], 0}, {r[1][0], r[1][1], r[1][2], 0}, {r[2][0], r[2][1], r[2][2], 0}}});
}

Solid Solid::scale(Vec3 f) const {
  if (isEmpty()) return {};
  if (f.x == 1 && f.y == 1 && f.z == 1) return *this;
  // A zero factor makes the determinant 0 and the result empty; a negative factor mirrors, which
  // flips the triangles.
  return transform(Mat3x4{{{f.x, 0, 0, 0}, {0, f.y, 0, 0}, {0, 0, f.z, 0}}});
}

Solid Solid::mirror(Vec3 n) const {
  if (isEmpty()) return {};
  double len2 = n.x * n.x + n.y * n.y + n.z * n.z;
  if (!(len2 > 0)) return {};
  // Reflection I − 2nnᵀ/|n|², with determinant −1, so applyMatrix flips the triangles. For n =
  // (1,0,0), k = 2 and the first row is (−1, 0, 0).
  double k = 2 / len2;
  return transform(Mat3x4{{{1 - k * n.x * n.x, -k * n.x * n.y, -k * n.x * n.z, 0},
                           {-k * n.y * n.x, 1 - k * n.y * n.y, -k * n.y * n.z, 0},
                           {-k * n.z * n.x, -k * n.z * n.y, 1 - k * n.z * n.z, 0}}});
}

Solid Solid::transform(const Mat3x4& m) const {
  if (isEmpty()) return {};
  return Solid(applyMatrix(*impl_, m));
}

Solid Solid::simplify(double tolerance) const {
  if (isEmpty() || !(tolerance > 0)) return *this;
  const Impl& m = *impl_;
  double tol2 = tolerance * tolerance;
  bool shortEdge = false;
  // simplifyMesh is called only when some edge is shorter than the tolerance; otherwise the solid
  // comes back as it is.
  for (std::size_t t = 0; t < m.tri.size() && !shortEdge; t += 3) {
    for (int j = 0; j < 3; ++j) {
      Vec3 d = m.vertex(m.tri[t + j]) - m.vertex(m.tri[t + (j + 1) % 3]);
      if (d.x * d.x + d.y * d.y + d.z * d.z < tol2) {
        shortEdge = true;
        break;
      }
    }
  }
  if (!shortEdge) return *this;
  auto out = kernel::simplifyMesh(m, tolerance);
  // When simplification would break the mesh or change nothing, the solid comes back unchanged.
  if (!out) return *this;
  return Solid(out);
}

// --- measures and access ------------------------------------------------------

Box Solid::boundingBox() const { return implOf(impl_).box; }

double Solid::volume() const {
  const Impl& m = implOf(impl_);
  // Sums the signed volumes of the tetrahedra spanned from c to each triangle; outward orientation
  // makes the total positive.
  if (m.tri.empty()) return 0;
  // Relative to the box centre to keep the sum well conditioned.
  Vec3 c = (m.box.min + m.box.max) * 0.5;
  double v = 0;
  for (std::size_t t = 0; t < m.tri.size(); t += 3) {
    Vec3 a = m.vertex(m.tri[t]) - c, b = m.vertex(m.tri[t + 1]) - c, d = m.vertex(m.tri[t + 2]) - c;
    v += a.x * (b.y * d.z - b.z * d.y) - a.y * (b.x * d.z - b.z * d.x) + a.z * (b.x * d.y - b.y * d.x);
  }
  return v / 6;
}

double Solid::surfaceArea() const {
  const Impl& m = implOf(impl_);
  double area = 0;
  // Each cross-product length is twice the triangle's area, hence the halving at the end.
  for (std::size_t t = 0; t < m.tri.size(); t += 3) {
    Vec3 a = m.vertex(m.tri[t]), b = m.vertex(m.tri[t + 1]), d = m.vertex(m.tri[t + 2]);
    Vec3 u = b - a, w = d - a;
    double cx = u.y * w.z - u.z * w.y, cy = u.z * w.x - u.x * w.z, cz = u.x * w.y - u.y * w.x;
    area += std::sqrt(cx * cx + cy * cy + cz * cz);
  }
  return area / 2;
}

Solid::Mesh Solid::getMesh() const { return kernel::fileMesh(implOf(impl_)); }

std::vector<Solid> Solid::decompose() const {
  std::vector<Solid> out;
  if (isEmpty()) return out;
  const Impl& m = *impl_;
  // Components are formed by shared vertex indices. Fans split into copies at one position
  // therefore fall apart into separate solids.
  kernel::Dsu dsu(m.numVert());
  for (std::size_t t = 0; t < m.tri.size(); t += 3) {
    dsu.unite(m.tri[t], m.tri[t + 1]);
    dsu.unite(m.tri[t], m.tri[t + 2]);
  }
  std::map<std::uint32_t, std::size_t> componentOfRoot;
  std::vector<Impl> parts;
  for (std::size_t t = 0; t < m.tri.size(); t += 3) {
    std::uint32_t root = dsu.find(m.tri[t]);
    auto [it, inserted] = componentOfRoot.emplace(root, parts.size());
    if (inserted) parts.emplace_back();
    Impl& p = parts[it->second];
    p.tri.insert(p.tri.end(), m.tri.begin() + t, m.tri.begin() + t + 3);
  }
  // A single component returns the solid itself, with no copy.
  if (parts.size() == 1) return {*this};
  for (Impl& p : parts) {
    // Each part copies all positions and keeps only the ones it uses.
    p.pos = m.pos;
    kernel::compactVertices(p);
    p.crossing = m.crossing;
    out.push_back(Solid(finish(std::move(p))));
  }
  return out;
}

bool Solid::isEmpty() const { return !impl_ || impl_->tri.empty(); }
std::size_t Solid::numVert() const { return implOf(impl_).numVert(); }
std::size_t Solid::numTri() const { return implOf(impl_).numTri(); }
// Each edge of a closed mesh has two half-edges, so edges = 3 × triangles / 2; a cube gives 36 / 2
// = 18.
std::size_t Solid::numEdge() const { return implOf(impl_).tri.size() / 2; }

}  // namespace kantholz::geo
