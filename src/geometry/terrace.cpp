// Terraced solids as one mesh: a cap on top of every region, the bottom of
// every region on z = 0, and walls along each region border from the lower
// neighbour (or the ground) up to the region's top. Every vertical line
// through a border point is split at each height that meets it, so that the
// walls, caps and steps around it share their edges.
#include "geometry/terrace.h"

#include <algorithm>
#include <map>
#include <utility>

#include "geometry/construction.h"
#include "geometry/kernel/kernel_internal.h"

namespace kantholz::geo {

namespace {

using ClipperLib::cInt;
using ClipperLib::IntPoint;
using ClipperLib::Path;
using ClipperLib::Paths;
using kernel::Access;

// A vertex this close to another region's edge (in units of the 2D grid)
// lies on it: points where two shapes cross are rounded to the grid, so a
// border made by one Boolean may pass a grid step beside the same border
// of a neighbour made by another.
constexpr cInt kNearEdge = 2;

bool pointLess(const IntPoint& a, const IntPoint& b) { return a.X != b.X ? a.X < b.X : a.Y < b.Y; }

bool samePoint(const IntPoint& a, const IntPoint& b) { return a.X == b.X && a.Y == b.Y; }

// Drops repeated points and spikes (a → b → a, which a Boolean leaves along
// a border it nearly follows) from a ring; neither has area.
void dropSpikes(Path& ring) {
  Path q;
  q.reserve(ring.size());
  for (const IntPoint& w : ring) {
    if (!q.empty() && samePoint(q.back(), w)) continue;
    if (q.size() >= 2 && samePoint(q[q.size() - 2], w)) {
      q.pop_back();
      continue;
    }
    q.push_back(w);
  }
  for (bool changed = true; changed && q.size() >= 3;) {
    changed = true;
    if (samePoint(q.front(), q.back()) || samePoint(q[q.size() - 2], q.front())) {
      q.pop_back();
    } else if (samePoint(q.back(), q[1])) {
      q.erase(q.begin());
    } else {
      changed = false;
    }
  }
  ring = std::move(q);
}

// Every ring vertex of the regions, once each, sorted by pointLess.
std::vector<IntPoint> ringPoints(const std::vector<Paths>& regions) {
  std::vector<IntPoint> pts;
  for (const Paths& paths : regions) {
    for (const Path& p : paths) pts.insert(pts.end(), p.begin(), p.end());
  }
  std::sort(pts.begin(), pts.end(), pointLess);
  pts.erase(std::unique(pts.begin(), pts.end(),
                        [](const IntPoint& a, const IntPoint& b) { return a.X == b.X && a.Y == b.Y; }),
            pts.end());
  return pts;
}

// Moves vertices that lie within kNearEdge of each
// other onto one point (rounded crossings of the same two borders, made by
// different Booleans, land a grid step or two apart) and drops the
// repeated points and the rings this leaves without area.
std::vector<Paths> snapNearVertices(const std::vector<Paths>& regions) {
  const std::vector<IntPoint> pts = ringPoints(regions);
  // Union-find over the points, joining those within kNearEdge on both axes.
  std::vector<std::size_t> parent(pts.size());
  for (std::size_t i = 0; i < pts.size(); ++i) parent[i] = i;
  auto root = [&](std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  bool any = false;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    for (std::size_t j = i + 1; j < pts.size() && pts[j].X - pts[i].X <= kNearEdge; ++j) {
      if (std::abs(pts[j].Y - pts[i].Y) > kNearEdge) continue;
      const std::size_t a = root(i), b = root(j);
      if (a != b) parent[std::max(a, b)] = std::min(a, b);
      any = true;
    }
  }
  auto snapped = [&](const IntPoint& p) {
    if (!any) return p;
    const auto at = std::lower_bound(pts.begin(), pts.end(), p, pointLess) - pts.begin();
    return pts[root(static_cast<std::size_t>(at))];
  };
  std::vector<Paths> out;
  for (const Paths& paths : regions) {
    Paths moved;
    for (const Path& p : paths) {
      Path q;
      q.reserve(p.size());
      for (const IntPoint& v : p) q.push_back(snapped(v));
      dropSpikes(q);
      if (q.size() >= 3 && ClipperLib::Area(q) != 0) moved.push_back(std::move(q));
    }
    out.push_back(std::move(moved));
  }
  return out;
}

// Inserts every ring vertex that lies inside an edge of any region's ring
// into that edge, so that regions sharing a border share its vertices.
std::vector<Paths> splitAtVertices(const std::vector<Paths>& regions) {
  const std::vector<IntPoint> pts = ringPoints(regions);
  std::vector<Paths> out;
  std::vector<std::pair<__int128, IntPoint>> inside;
  for (const Paths& paths : regions) {
    Paths split;
    for (const Path& p : paths) {
      Path q;
      for (std::size_t i = 0; i < p.size(); ++i) {
        const IntPoint &a = p[i], &b = p[(i + 1) % p.size()];
        q.push_back(a);
        const cInt x0 = std::min(a.X, b.X) - kNearEdge, x1 = std::max(a.X, b.X) + kNearEdge;
        const cInt y0 = std::min(a.Y, b.Y) - kNearEdge, y1 = std::max(a.Y, b.Y) + kNearEdge;
        const __int128 dx = b.X - a.X, dy = b.Y - a.Y;
        const __int128 length2 = dx * dx + dy * dy;
        inside.clear();
        for (auto it = std::lower_bound(pts.begin(), pts.end(), IntPoint{x0, y0}, pointLess);
             it != pts.end() && it->X <= x1; ++it) {
          const IntPoint& v = *it;
          if (v.Y < y0 || v.Y > y1 || (v.X == a.X && v.Y == a.Y) || (v.X == b.X && v.Y == b.Y)) continue;
          const __int128 c = dx * (v.Y - a.Y) - dy * (v.X - a.X);
          if (c * c > kNearEdge * kNearEdge * length2) continue;
          const __int128 along = static_cast<__int128>(v.X - a.X) * dx + static_cast<__int128>(v.Y - a.Y) * dy;
          if (along <= 0 || along >= length2) continue;
          inside.emplace_back(along, v);
        }
        std::sort(inside.begin(), inside.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
        for (const auto& [t, v] : inside) q.push_back(v);
      }
      dropSpikes(q);
      if (q.size() >= 3) split.push_back(std::move(q));
    }
    out.push_back(std::move(split));
  }
  return out;
}

// The height of a profile of (y, z) points at y: straight between the
// points, level beyond the first and the last.
double heightAlong(const std::vector<Vec2>& profile, double y) {
  if (y <= profile.front().x) return profile.front().y;
  if (y >= profile.back().x) return profile.back().y;
  const auto after = std::upper_bound(profile.begin(), profile.end(), y, [](double v, Vec2 p) { return v < p.x; });
  const Vec2 a = *(after - 1), b = *after;
  if (y == a.x) return a.y;
  return a.y + (b.y - a.y) * ((y - a.x) / (b.x - a.x));
}

// A region whose top follows a profile, in strips between the profile's
// points: within each the top is one plane.
std::vector<CrossSection> stripsAlongY(const CrossSection& region, const std::vector<Vec2>& profile) {
  const Rect box = region.bounds();
  std::vector<double> cuts;
  for (const Vec2& p : profile) {
    if (p.x > box.min.y && p.x < box.max.y && (cuts.empty() || p.x > cuts.back())) cuts.push_back(p.x);
  }
  if (cuts.empty()) return {region};
  std::vector<CrossSection> strips;
  double from = box.min.y - 1;
  cuts.push_back(box.max.y + 1);
  for (double to : cuts) {
    const CrossSection strip = region ^ rectXY(box.min.x - 1, from, box.max.x + 1, to);
    if (!strip.isEmpty()) strips.push_back(strip);
    from = to;
  }
  return strips;
}

}  // namespace

Solid terraced(const std::vector<Terrace>& terraces) {
  std::vector<Paths> given;
  std::vector<double> tops, bottoms;
  std::vector<const std::vector<Vec2>*> profiles;
  for (const Terrace& t : terraces) {
    if (t.region.isEmpty() || !(t.top > t.bottom || !t.topAlongY.empty())) continue;
    const std::vector<CrossSection> parts =
        t.topAlongY.empty() ? std::vector<CrossSection>{t.region} : stripsAlongY(t.region, t.topAlongY);
    for (const CrossSection& part : parts) {
      given.push_back(Access::paths(part));
      tops.push_back(t.top);
      bottoms.push_back(t.bottom);
      profiles.push_back(t.topAlongY.empty() ? nullptr : &t.topAlongY);
    }
  }
  if (given.empty()) return {};
  const std::vector<Paths> regions = splitAtVertices(snapNearVertices(given));

  // One id per point of the plane; the heights that meet its vertical line.
  std::map<std::pair<cInt, cInt>, std::uint32_t> ids;
  std::vector<IntPoint> pointOf;
  std::vector<std::vector<double>> heights;
  auto idOf = [&](const IntPoint& p) {
    auto [it, inserted] = ids.emplace(std::make_pair(p.X, p.Y), static_cast<std::uint32_t>(pointOf.size()));
    if (inserted) {
      pointOf.push_back(p);
      heights.emplace_back();
    }
    return it->second;
  };
  // The top of region k over point id.
  auto topAt = [&](std::size_t k, std::uint32_t id) {
    return profiles[k] ? heightAlong(*profiles[k], static_cast<double>(pointOf[id].Y) / kernel::kScale2d) : tops[k];
  };
  std::vector<std::vector<std::vector<std::uint32_t>>> rings(regions.size());
  for (std::size_t k = 0; k < regions.size(); ++k) {
    for (const Path& p : regions[k]) {
      std::vector<std::uint32_t> ring;
      for (const IntPoint& q : p) {
        const std::uint32_t id = idOf(q);
        heights[id].push_back(bottoms[k]);
        heights[id].push_back(topAt(k, id));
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

  // Caps: each region's top, and its bottom.
  for (std::size_t k = 0; k < regions.size(); ++k) {
    std::vector<std::uint32_t> flat;
    for (const auto& ring : rings[k]) flat.insert(flat.end(), ring.begin(), ring.end());
    for (const auto& t : kernel::triangulate(regions[k])) {
      const std::uint32_t a = flat[t[0]], b = flat[t[1]], c = flat[t[2]];
      triangle(vertex(a, topAt(k, a)), vertex(b, topAt(k, b)), vertex(c, topAt(k, c)));
      triangle(vertex(a, bottoms[k]), vertex(c, bottoms[k]), vertex(b, bottoms[k]));
    }
  }

  // Walls: along each border edge (the region on its left) over the part
  // of the region's column that the neighbour's column (if any) leaves open.
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::size_t> ownerOf;
  for (std::size_t k = 0; k < regions.size(); ++k) {
    for (const auto& ring : rings[k]) {
      for (std::size_t i = 0; i < ring.size(); ++i) ownerOf[{ring[i], ring[(i + 1) % ring.size()]}] = k;
    }
  }
  // A wall from a0 … a1 over a to b0 … b1 over b; a side whose span is
  // empty narrows to its one point.
  std::vector<double> left, right;
  auto wall = [&](std::uint32_t a, std::uint32_t b, double a0, double a1, double b0, double b1) {
    if (!(a0 < a1) && !(b0 < b1)) return;
    left.clear();
    right.clear();
    for (double z : heights[a]) {
      if (z >= a0 && z <= std::max(a0, a1)) left.push_back(z);
    }
    for (double z : heights[b]) {
      if (z >= b0 && z <= std::max(b0, b1)) right.push_back(z);
    }
    if (left.empty() || right.empty()) return;  // left open: the check below throws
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
  };
  // The parts of region k's column over a point that its neighbour n (if
  // any) leaves open: below the neighbour and above it.
  struct Open {
    double lower0, lower1, upper0, upper1;
  };
  auto openAt = [&](std::size_t k, const std::size_t* n, std::uint32_t id) {
    const double bottom = bottoms[k], top = topAt(k, id);
    if (!n) return Open{bottom, bottom, bottom, top};
    const double nb = bottoms[*n], nt = topAt(*n, id);
    if (nt <= bottom || nb >= top) return Open{bottom, bottom, bottom, top};
    return Open{bottom, nb, nt, top};
  };
  for (std::size_t k = 0; k < regions.size(); ++k) {
    for (const auto& ring : rings[k]) {
      for (std::size_t i = 0; i < ring.size(); ++i) {
        const std::uint32_t a = ring[i], b = ring[(i + 1) % ring.size()];
        if (a == b) continue;
        const auto neighbour = ownerOf.find({b, a});
        const std::size_t* n = neighbour == ownerOf.end() ? nullptr : &neighbour->second;
        const Open atA = openAt(k, n, a), atB = openAt(k, n, b);
        wall(a, b, atA.lower0, atA.lower1, atB.lower0, atB.lower1);
        wall(a, b, atA.upper0, atA.upper1, atB.upper0, atB.upper1);
      }
    }
  }
  kernel::splitNonManifoldVertices(m);
  if (!kernel::isClosedOriented(m)) throw KernelError("Stufenkörper: Netz nicht geschlossen");
  return Access::solid(kernel::finish(std::move(m)));
}

TerraceSteps::TerraceSteps(std::vector<Terrace> terraces) : terraces_(std::move(terraces)) {
  for (const Terrace& t : terraces_) steps_.push_back({t.region, t.bottom, t.top, false});
}

void TerraceSteps::merge(const CrossSection& region, double bottom, double top) {
  if (region.isEmpty() || !(top > bottom)) return;
  for (Terrace& t : terraces_) {
    if (t.top == top && t.bottom == bottom) {
      t.region = t.region + region;
      return;
    }
  }
  terraces_.push_back({region, top, bottom});
}

namespace {

bool boundsMeet(const Rect& a, const Rect& b) {
  return !(a.max.x < b.min.x || b.max.x < a.min.x || a.max.y < b.min.y || b.max.y < a.min.y);
}

}  // namespace

bool TerraceSteps::add(const CrossSection& region, double bottom, double top) {
  if (region.isEmpty() || !(top > bottom)) return true;
  // The columns under the region: those that already hold [bottom, top]
  // stay; the others grow to take it in, which a column apart from it in
  // height cannot.
  const Rect box = region.bounds();
  std::vector<std::size_t> under;
  for (std::size_t i = 0; i < terraces_.size(); ++i) {
    const Terrace& t = terraces_[i];
    if (!boundsMeet(t.region.bounds(), box) || (t.region ^ region).isEmpty()) continue;
    if (t.top < bottom || t.bottom > top) return false;
    under.push_back(i);
  }
  steps_.push_back({region, bottom, top, false});
  std::vector<CrossSection> taken;
  std::vector<Terrace> grown;
  for (std::size_t i : under) {
    Terrace& t = terraces_[i];
    taken.push_back(t.region);
    if (t.bottom <= bottom && t.top >= top) continue;
    grown.push_back({t.region ^ region, std::max(t.top, top), std::min(t.bottom, bottom)});
    t.region = t.region - region;
  }
  std::erase_if(terraces_, [](const Terrace& t) { return t.region.isEmpty(); });
  for (const Terrace& t : grown) merge(t.region, t.bottom, t.top);
  merge(taken.empty() ? region : region - CrossSection::unionOf(taken), bottom, top);
  return true;
}

double TerraceSteps::topOver(const CrossSection& region) const {
  double top = 0;
  const Rect box = region.bounds();
  for (const Terrace& t : terraces_) {
    if (!(t.top > top) || !boundsMeet(t.region.bounds(), box)) continue;
    if (!(t.region ^ region).isEmpty()) top = t.top;
  }
  return top;
}

bool TerraceSteps::cut(const CrossSection& region, double bottom, double top) {
  if (region.isEmpty() || !(top > bottom)) return true;
  // Each column under the cut loses its top, its bottom or all of it; a
  // cut within a column would leave a cavity.
  const Rect box = region.bounds();
  std::vector<std::size_t> under;
  for (std::size_t i = 0; i < terraces_.size(); ++i) {
    const Terrace& t = terraces_[i];
    if (top <= t.bottom || bottom >= t.top || !boundsMeet(t.region.bounds(), box)) continue;
    if ((t.region ^ region).isEmpty()) continue;
    if (bottom > t.bottom && top < t.top) return false;
    under.push_back(i);
  }
  steps_.push_back({region, bottom, top, true});
  std::vector<Terrace> left;
  for (std::size_t i : under) {
    Terrace& t = terraces_[i];
    if (bottom > t.bottom) {
      left.push_back({t.region ^ region, bottom, t.bottom});
    } else if (top < t.top) {
      left.push_back({t.region ^ region, t.top, top});
    }
    t.region = t.region - region;
  }
  std::erase_if(terraces_, [](const Terrace& t) { return t.region.isEmpty(); });
  for (const Terrace& t : left) merge(t.region, t.bottom, t.top);
  return true;
}

Solid TerraceSteps::solid() const {
  try {
    return terraced(terraces_);
  } catch (const KernelError&) {
    // Regions whose borders the grid could not bring together: the same
    // solid by the Booleans the steps stand for.
    Solid out;
    for (const Step& s : steps_) {
      const Solid prism = Solid::extrude(s.region, s.top - s.bottom).translate({0, 0, s.bottom});
      out = s.cut ? out - prism : out + prism;
    }
    return out;
  }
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

Solid loftedRings(const std::vector<std::vector<Vec2>>& rings, const std::vector<double>& heights) {
  if (rings.size() < 2 || rings.size() != heights.size()) return {};
  const std::size_t n = rings.front().size();
  if (n < 3) return {};
  for (std::size_t j = 0; j < rings.size(); ++j) {
    if (rings[j].size() != n || (j > 0 && !(heights[j] > heights[j - 1]))) return {};
  }
  Solid::Impl m;
  for (std::size_t j = 0; j < rings.size(); ++j) {
    for (const Vec2& p : rings[j]) m.pos.insert(m.pos.end(), {p.x, p.y, heights[j]});
  }
  const auto un = static_cast<std::uint32_t>(n);
  const auto at = [un](std::uint32_t ring, std::uint32_t k) { return ring * un + k % un; };
  const auto last = static_cast<std::uint32_t>(rings.size() - 1);
  for (std::uint32_t k = 1; k + 1 < un; ++k) {
    m.tri.insert(m.tri.end(), {at(0, 0), at(0, k + 1), at(0, k)});
    m.tri.insert(m.tri.end(), {at(last, 0), at(last, k), at(last, k + 1)});
  }
  for (std::uint32_t j = 0; j < last; ++j) {
    for (std::uint32_t k = 0; k < un; ++k) {
      m.tri.insert(m.tri.end(), {at(j, k), at(j, k + 1), at(j + 1, k + 1), at(j, k), at(j + 1, k + 1), at(j + 1, k)});
    }
  }
  return Access::solid(kernel::finish(std::move(m)));
}

}  // namespace kantholz::geo
