// Simplification of solids: collapses edges shorter than a tolerance while
// the mesh stays closed and 2-manifold and no triangle turns over. An edge
// whose collapse would break any of that stays; so does everything else.
#include <algorithm>
#include <cmath>

#include "geometry/kernel/kernel_internal.h"

namespace kantholz::geo::kernel {

namespace {

Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

std::shared_ptr<const Solid::Impl> simplifyMesh(const Solid::Impl& in, double tolerance) {
  Solid::Impl m = in;
  const double tol2 = tolerance * tolerance;
  const std::size_t numTri = m.numTri();
  std::vector<bool> alive(numTri, true);
  bool changedAny = false;
  auto vertexAt = [&](std::uint32_t v) { return m.vertex(v); };
  auto setVertex = [&](std::uint32_t v, Vec3 p) { m.pos[3 * v] = p.x, m.pos[3 * v + 1] = p.y, m.pos[3 * v + 2] = p.z; };

  // Each pass collapses edges whose surroundings no earlier collapse of the
  // same pass has touched; passes repeat until nothing changes.
  for (int pass = 0; pass < 32; ++pass) {
    const std::size_t nv = m.numVert();
    std::vector<std::uint32_t> start(nv + 1, 0), incident;
    for (std::size_t t = 0; t < numTri; ++t) {
      if (!alive[t]) continue;
      for (int j = 0; j < 3; ++j) ++start[m.tri[3 * t + j] + 1];
    }
    for (std::size_t v = 0; v < nv; ++v) start[v + 1] += start[v];
    incident.resize(start[nv]);
    {
      std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
      for (std::size_t t = 0; t < numTri; ++t) {
        if (!alive[t]) continue;
        for (int j = 0; j < 3; ++j) incident[fill[m.tri[3 * t + j]]++] = static_cast<std::uint32_t>(t);
      }
    }
    struct Candidate {
      double len2;
      std::uint32_t u, v;
    };
    std::vector<Candidate> candidates;
    for (std::size_t t = 0; t < numTri; ++t) {
      if (!alive[t]) continue;
      for (int j = 0; j < 3; ++j) {
        std::uint32_t u = m.tri[3 * t + j], v = m.tri[3 * t + (j + 1) % 3];
        if (u >= v) continue;  // each edge once (as its half-edge from lower to higher)
        Vec3 d = vertexAt(v) - vertexAt(u);
        double len2 = dot(d, d);
        if (len2 < tol2) candidates.push_back({len2, u, v});
      }
    }
    if (candidates.empty()) break;
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
      return a.len2 != b.len2 ? a.len2 < b.len2 : a.u != b.u ? a.u < b.u : a.v < b.v;
    });

    std::vector<bool> touched(nv, false);
    bool changed = false;
    std::vector<std::uint32_t> nu, nvv, star;
    for (const Candidate& c : candidates) {
      const std::uint32_t u = c.u, v = c.v;
      if (touched[u] || touched[v]) continue;
      // The two triangles along the edge and their far corners.
      std::uint32_t t1 = 0, t2 = 0, a = 0, b = 0;
      int found1 = 0, found2 = 0;
      for (std::uint32_t k = start[u]; k < start[u + 1]; ++k) {
        std::uint32_t t = incident[k];
        for (int j = 0; j < 3; ++j) {
          std::uint32_t p = m.tri[3 * t + j], q = m.tri[3 * t + (j + 1) % 3], r = m.tri[3 * t + (j + 2) % 3];
          if (p == u && q == v) t1 = t, a = r, ++found1;
          if (p == v && q == u) t2 = t, b = r, ++found2;
        }
      }
      if (found1 != 1 || found2 != 1 || a == b) continue;
      // Link condition: u and v share no neighbour but a and b.
      auto neighbours = [&](std::uint32_t x, std::vector<std::uint32_t>& out) {
        out.clear();
        for (std::uint32_t k = start[x]; k < start[x + 1]; ++k) {
          for (int j = 0; j < 3; ++j) {
            std::uint32_t w = m.tri[3 * incident[k] + j];
            if (w != x) out.push_back(w);
          }
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
      };
      neighbours(u, nu);
      neighbours(v, nvv);
      std::vector<std::uint32_t> common;
      std::set_intersection(nu.begin(), nu.end(), nvv.begin(), nvv.end(), std::back_inserter(common));
      if (common.size() != 2) continue;
      // a and b keep at least three triangles each.
      if (start[a + 1] - start[a] <= 3 || start[b + 1] - start[b] <= 3) continue;
      // Where the merged vertex goes: an end or the middle, the first that
      // turns no remaining triangle over.
      star.clear();
      for (std::uint32_t k = start[u]; k < start[u + 1]; ++k) star.push_back(incident[k]);
      for (std::uint32_t k = start[v]; k < start[v + 1]; ++k) star.push_back(incident[k]);
      std::sort(star.begin(), star.end());
      star.erase(std::unique(star.begin(), star.end()), star.end());
      const Vec3 pu = vertexAt(u), pv = vertexAt(v);
      const Vec3 candidatesPos[3] = {pu, pv, (pu + pv) * 0.5};
      const Vec3* chosen = nullptr;
      for (const Vec3& p : candidatesPos) {
        bool ok = true;
        for (std::uint32_t t : star) {
          if (t == t1 || t == t2) continue;
          Vec3 before[3], after[3];
          for (int j = 0; j < 3; ++j) {
            std::uint32_t w = m.tri[3 * t + j];
            before[j] = vertexAt(w);
            after[j] = (w == u || w == v) ? p : before[j];
          }
          Vec3 n0 = cross(before[1] - before[0], before[2] - before[0]);
          Vec3 n1 = cross(after[1] - after[0], after[2] - after[0]);
          if (!(dot(n0, n1) > 0)) {
            ok = false;
            break;
          }
        }
        if (ok) {
          chosen = &p;
          break;
        }
      }
      if (!chosen) continue;
      setVertex(u, *chosen);
      alive[t1] = alive[t2] = false;
      for (std::uint32_t k = start[v]; k < start[v + 1]; ++k) {
        std::uint32_t t = incident[k];
        if (!alive[t]) continue;
        for (int j = 0; j < 3; ++j) {
          if (m.tri[3 * t + j] == v) m.tri[3 * t + j] = u;
        }
      }
      touched[u] = touched[v] = true;
      for (std::uint32_t w : nu) touched[w] = true;
      for (std::uint32_t w : nvv) touched[w] = true;
      changed = true;
    }
    if (!changed) break;
    changedAny = true;
  }
  if (!changedAny) return nullptr;

  Solid::Impl out;
  out.pos = std::move(m.pos);
  out.tri.reserve(m.tri.size());
  for (std::size_t t = 0; t < numTri; ++t) {
    if (alive[t]) out.tri.insert(out.tri.end(), m.tri.begin() + 3 * t, m.tri.begin() + 3 * t + 3);
  }
  compactVertices(out);
  if (out.tri.empty() || !isClosedOriented(out)) return nullptr;
  return finish(std::move(out));
}

}  // namespace kantholz::geo::kernel
