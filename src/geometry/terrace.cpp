// Terraced solids as one mesh: a cap on top of every region, the bottom of
// every region on z = 0, and walls along each region border from the lower
// neighbour (or the ground) up to the region's top. Every vertical line
// through a border point is split at each height that meets it, so that the
// walls, caps and steps around it share their edges.
#include "geometry/terrace.h"

#include <algorithm>
#include <map>
#include <utility>

#include "geometry/kernel_internal.h"

namespace kantholz::geo {

namespace {

using ClipperLib::cInt;
using ClipperLib::IntPoint;
using ClipperLib::Path;
using ClipperLib::Paths;
using kernel::Access;

bool pointLess(const IntPoint& a, const IntPoint& b) { return a.X != b.X ? a.X < b.X : a.Y < b.Y; }

// Inserts every ring vertex that lies inside an edge of any region's ring
// into that edge, so that regions sharing a border share its vertices.
std::vector<Paths> splitAtVertices(const std::vector<Paths>& regions) {
  std::vector<IntPoint> pts;
  for (const Paths& paths : regions) {
    for (const Path& p : paths) pts.insert(pts.end(), p.begin(), p.end());
  }
  std::sort(pts.begin(), pts.end(), pointLess);
  pts.erase(std::unique(pts.begin(), pts.end(),
                        [](const IntPoint& a, const IntPoint& b) { return a.X == b.X && a.Y == b.Y; }),
            pts.end());
  std::vector<Paths> out;
  std::vector<std::pair<__int128, IntPoint>> inside;
  for (const Paths& paths : regions) {
    Paths split;
    for (const Path& p : paths) {
      Path q;
      for (std::size_t i = 0; i < p.size(); ++i) {
        const IntPoint &a = p[i], &b = p[(i + 1) % p.size()];
        q.push_back(a);
        const cInt x0 = std::min(a.X, b.X), x1 = std::max(a.X, b.X);
        const cInt y0 = std::min(a.Y, b.Y), y1 = std::max(a.Y, b.Y);
        inside.clear();
        for (auto it = std::lower_bound(pts.begin(), pts.end(), IntPoint{x0, y0}, pointLess);
             it != pts.end() && it->X <= x1; ++it) {
          const IntPoint& v = *it;
          if (v.Y < y0 || v.Y > y1 || (v.X == a.X && v.Y == a.Y) || (v.X == b.X && v.Y == b.Y)) continue;
          const __int128 c = static_cast<__int128>(b.X - a.X) * (v.Y - a.Y) -
                             static_cast<__int128>(b.Y - a.Y) * (v.X - a.X);
          if (c != 0) continue;
          inside.emplace_back(static_cast<__int128>(v.X - a.X) * (b.X - a.X) +
                                  static_cast<__int128>(v.Y - a.Y) * (b.Y - a.Y),
                              v);
        }
        std::sort(inside.begin(), inside.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
        for (const auto& [t, v] : inside) q.push_back(v);
      }
      split.push_back(std::move(q));
    }
    out.push_back(std::move(split));
  }
  return out;
}

}  // namespace

Solid terraced(const std::vector<Terrace>& terraces) {
  std::vector<Paths> given;
  std::vector<double> tops;
  for (const Terrace& t : terraces) {
    if (t.region.isEmpty() || !(t.top > 0)) continue;
    given.push_back(Access::paths(t.region));
    tops.push_back(t.top);
  }
  if (given.empty()) return {};
  const std::vector<Paths> regions = splitAtVertices(given);

  // One id per point of the plane; the heights that meet its vertical line.
  std::map<std::pair<cInt, cInt>, std::uint32_t> ids;
  std::vector<IntPoint> pointOf;
  std::vector<std::vector<double>> heights;
  auto idOf = [&](const IntPoint& p) {
    auto [it, inserted] = ids.emplace(std::make_pair(p.X, p.Y), static_cast<std::uint32_t>(pointOf.size()));
    if (inserted) {
      pointOf.push_back(p);
      heights.push_back({0});
    }
    return it->second;
  };
  std::vector<std::vector<std::vector<std::uint32_t>>> rings(regions.size());
  for (std::size_t k = 0; k < regions.size(); ++k) {
    for (const Path& p : regions[k]) {
      std::vector<std::uint32_t> ring;
      for (const IntPoint& q : p) {
        const std::uint32_t id = idOf(q);
        heights[id].push_back(tops[k]);
        ring.push_back(id);
      }
      rings[k].push_back(std::move(ring));
    }
  }
  for (auto& h : heights) {
    std::sort(h.begin(), h.end());
    h.erase(std::unique(h.begin(), h.end()), h.end());
  }

  Solid::Impl m;
  std::vector<std::vector<std::pair<double, std::uint32_t>>> columns(pointOf.size());
  auto vertex = [&](std::uint32_t id, double z) {
    for (const auto& [at, v] : columns[id]) {
      if (at == z) return v;
    }
    const auto v = static_cast<std::uint32_t>(m.numVert());
    m.pos.insert(m.pos.end(), {static_cast<double>(pointOf[id].X) / kernel::kScale2d,
                               static_cast<double>(pointOf[id].Y) / kernel::kScale2d, z});
    columns[id].emplace_back(z, v);
    return v;
  };
  auto triangle = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) { m.tri.insert(m.tri.end(), {a, b, c}); };

  // Caps: each region's top, and its bottom on the ground.
  for (std::size_t k = 0; k < regions.size(); ++k) {
    std::vector<std::uint32_t> flat;
    for (const auto& ring : rings[k]) flat.insert(flat.end(), ring.begin(), ring.end());
    for (const auto& t : kernel::triangulate(regions[k])) {
      const std::uint32_t a = flat[t[0]], b = flat[t[1]], c = flat[t[2]];
      triangle(vertex(a, tops[k]), vertex(b, tops[k]), vertex(c, tops[k]));
      triangle(vertex(a, 0), vertex(c, 0), vertex(b, 0));
    }
  }

  // Walls: along each border edge (the region on its left) from the
  // neighbour's top, or the ground, up to the region's top.
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::size_t> ownerOf;
  for (std::size_t k = 0; k < regions.size(); ++k) {
    for (const auto& ring : rings[k]) {
      for (std::size_t i = 0; i < ring.size(); ++i) ownerOf[{ring[i], ring[(i + 1) % ring.size()]}] = k;
    }
  }
  std::vector<double> left, right;
  for (std::size_t k = 0; k < regions.size(); ++k) {
    for (const auto& ring : rings[k]) {
      for (std::size_t i = 0; i < ring.size(); ++i) {
        const std::uint32_t a = ring[i], b = ring[(i + 1) % ring.size()];
        if (a == b) continue;
        const auto neighbour = ownerOf.find({b, a});
        const double z0 = neighbour == ownerOf.end() ? 0 : tops[neighbour->second];
        const double z1 = tops[k];
        if (!(z0 < z1)) continue;
        left.clear();
        right.clear();
        for (double z : heights[a]) {
          if (z >= z0 && z <= z1) left.push_back(z);
        }
        for (double z : heights[b]) {
          if (z >= z0 && z <= z1) right.push_back(z);
        }
        // A ladder of triangles up the wall, one rung at a time on the side
        // whose next height is lower.
        std::size_t l = 0, r = 0;
        while (l + 1 < left.size() || r + 1 < right.size()) {
          const bool up = r + 1 < right.size() && (l + 1 >= left.size() || right[r + 1] <= left[l + 1]);
          if (up) {
            triangle(vertex(a, left[l]), vertex(b, right[r]), vertex(b, right[r + 1]));
            ++r;
          } else {
            triangle(vertex(a, left[l]), vertex(b, right[r]), vertex(a, left[l + 1]));
            ++l;
          }
        }
      }
    }
  }
  kernel::splitNonManifoldVertices(m);
  if (!kernel::isClosedOriented(m)) throw KernelError("Stufenkörper: Netz nicht geschlossen");
  return Access::solid(kernel::finish(std::move(m)));
}

Solid stackedRings(const std::vector<Vec2>& rings, int segments) {
  const int n = segments > 2 ? segments : circularSegments();
  if (rings.size() < 2) return {};
  for (const Vec2& r : rings) {
    if (!(r.x > 0)) return {};
  }
  Solid::Impl m;
  std::vector<double> cs(n), sn(n);
  for (int k = 0; k < n; ++k) kernel::sincosDegrees(360.0 * k / n, sn[k], cs[k]);
  for (const Vec2& r : rings) {
    for (int k = 0; k < n; ++k) m.pos.insert(m.pos.end(), {r.x * cs[k], r.x * sn[k], r.y});
  }
  const auto un = static_cast<std::uint32_t>(n);
  for (std::uint32_t i = 0; i + 1 < rings.size(); ++i) {
    const std::uint32_t b = i * un, t = (i + 1) * un;
    for (std::uint32_t k = 0; k < un; ++k) {
      const std::uint32_t k1 = (k + 1) % un;
      m.tri.insert(m.tri.end(), {b + k, b + k1, t + k1, b + k, t + k1, t + k});
    }
  }
  const auto top = static_cast<std::uint32_t>(rings.size() - 1) * un;
  for (std::uint32_t k = 1; k + 1 < un; ++k) {
    m.tri.insert(m.tri.end(), {0, k + 1, k});
    m.tri.insert(m.tri.end(), {top, top + k, top + k + 1});
  }
  return Access::solid(kernel::finish(std::move(m)));
}

}  // namespace kantholz::geo
