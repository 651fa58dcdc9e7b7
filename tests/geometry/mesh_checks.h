// Checks on solids that the geometry tests share: closedness, orientation,
// Euler characteristic, all worked out from the public mesh arrays.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "geometry/kernel.h"

namespace kantholz::geo::test {

// Empty string when every edge is used by exactly two triangles that run
// along it in opposite directions; otherwise what is wrong.
inline std::string manifoldProblem(const Solid& s) {
  Solid::Mesh m = s.getMesh();
  if (m.numProp != 3) return "numProp != 3";
  std::map<std::pair<std::uint32_t, std::uint32_t>, int> directed;
  for (std::size_t t = 0; t < m.numTri(); ++t) {
    for (int j = 0; j < 3; ++j) {
      std::uint32_t a = m.triVerts[3 * t + j], b = m.triVerts[3 * t + (j + 1) % 3];
      if (a >= m.numVert() || b >= m.numVert()) return "index out of range";
      if (a == b) return "degenerate triangle index";
      ++directed[{a, b}];
    }
  }
  for (const auto& [e, n] : directed) {
    if (n != 1) return "directed edge used " + std::to_string(n) + " times";
    auto it = directed.find({e.second, e.first});
    if (it == directed.end()) return "open edge " + std::to_string(e.first) + "-" + std::to_string(e.second);
  }
  return {};
}

// V - E + F from the mesh arrays.
inline long eulerCharacteristic(const Solid& s) {
  Solid::Mesh m = s.getMesh();
  return static_cast<long>(m.numVert()) - static_cast<long>(m.numTri() * 3 / 2) + static_cast<long>(m.numTri());
}

inline Solid::Mesh meshOf(const Solid& s) { return s.getMesh(); }

inline bool sameMesh(const Solid& a, const Solid& b) {
  Solid::Mesh x = a.getMesh(), y = b.getMesh();
  return x.vertProperties == y.vertProperties && x.triVerts == y.triVerts;
}

}  // namespace kantholz::geo::test
