// The stages of the Boolean of solids, for kernel_boolean.cpp, which tries
// them in turn. Each stage is its own translation unit, so that CGAL's
// corefinement is compiled in pieces.
#pragma once

#include <cstdint>
#include <string>

#include "geometry/kernel/kernel_internal.h"

namespace kantholz::geo::kernel {

// Millimetres: a patch whose corners and face centres all lie this close to
// the other solid lies on it; a hole this thin is closed; a vertex this close
// to an edge lies on it. Rounding moves a point by about 1e-14 mm; templates
// draw nothing finer than 1e-3 mm.
inline constexpr double kThin = 1e-9;

// An undirected edge as one key.
inline std::uint64_t undirectedEdgeKey(std::uint32_t a, std::uint32_t b) {
  return (static_cast<std::uint64_t>(a < b ? a : b) << 32) | (a < b ? b : a);
}

// CGAL's own corefine and compute, with exact predicates and rounded
// constructions (quick) or exact ones (the last resort); false when it fails
// or the result is not a closed, oriented manifold.
bool quickCorefine(const Solid::Impl& a, const Solid::Impl& b, BoolOp op, Solid::Impl& out);
bool exactConstructionCorefine(const Solid::Impl& a, const Solid::Impl& b, BoolOp op, Solid::Impl& out);

// The Boolean by exactly corefined surfaces whose patches are classified one
// by one (boolean_exact.cpp); false with the reason in `why`.
bool exactBoolean(const Solid::Impl& a, const Solid::Impl& b, BoolOp op, Solid::Impl& out, std::string& why);

// Puts into the edges of m the vertices of `other` that lie on them; true
// when any was put in (boolean_vertices.cpp).
bool insertVerticesOnEdges(Solid::Impl& m, const Solid::Impl& other);

}  // namespace kantholz::geo::kernel
