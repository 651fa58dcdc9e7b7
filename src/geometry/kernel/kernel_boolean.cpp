// Booleans of solids by CGAL corefinement. The only place where solids meet
// CGAL's Boolean machinery.
//
// First try: CGAL's own corefine-and-compute with exact predicates and
// rounded constructions, for operands that do not touch themselves. It is
// fast and right for most operands; its result is taken when it is a closed,
// oriented manifold.
//
// Otherwise (operands meeting face to face, along edges or at points, so that
// the result would touch itself, or operands that touch themselves at vertex
// copies) both surfaces are corefined with exact constructions, CGAL being
// told where a surface touches itself. Every patch of faces between lines
// where the surfaces meet is classified as inside, outside or on the other
// solid from the faces about one of its boundary edges, by exact tests. Parts
// thinner than kThin (the slivers and cracks between faces that were meant to
// coincide but were rounded apart by an earlier operation) count as lying on
// the other solid, so that they vanish instead of folding over once rounded.
// The patches that bound the result are collected, thin holes left where such
// a crack opened are closed, edges used by four triangles are paired in their
// exact order about the edge and their vertices split; only then are the
// points rounded, and slivers that the rounding leaves are removed. The
// result is checked for crossings before it is handed out.
//
// Where that fails too (faces that cross at angles of a millionth, from
// outlines rounded to the 1e-6 mm grid of the 2D shapes), the quick result is
// taken even with its slivers, or else CGAL's own Boolean with exact
// constructions.
//
// The stages live in boolean_plain.cpp, boolean_exact.cpp and
// boolean_vertices.cpp; this file only tries them in turn.
#include <memory>
#include <optional>
#include <string>

#include "geometry/kernel/boolean_stages.h"

namespace kantholz::geo::kernel {

namespace {

const char* operationName(BoolOp op) {
  return op == BoolOp::Union ? "Vereinigung" : op == BoolOp::Difference ? "Differenz" : "Schnitt";
}

std::shared_ptr<const Solid::Impl> finishCanonical(Solid::Impl&& m) {
  canonicalize(m);
  return finish(std::move(m));
}

// True when the solid crosses itself nowhere; worked out once per solid.
bool crossesNowhere(const Solid::Impl& m) {
  signed char state = m.crossing.state.load();
  if (state == 0) {
    state = selfIntersects(m) ? -1 : 1;
    m.crossing.state.store(state);
  }
  return state > 0;
}

}  // namespace

std::shared_ptr<const Solid::Impl> corefine(const Solid::Impl& a, const Solid::Impl& b, BoolOp op) {
  // The quick way first, for operands that do not touch themselves. Its
  // result waits when rounding left slivers that cannot be removed (they
  // may fold over their neighbours).
  std::optional<Solid::Impl> quick;
  if (!hasCoincidentVertices(a) && !hasCoincidentVertices(b)) {
    Solid::Impl out;
    if (quickCorefine(a, b, op, out)) {
      splitNonManifoldVertices(out);
      if (removeSlivers(out)) return finishCanonical(std::move(out));
      quick = std::move(out);
    }
  }
  std::string why = "ein Körper berührt oder durchdringt sich selbst";
  auto exact = [&](const Solid::Impl& x, const Solid::Impl& y) -> std::shared_ptr<const Solid::Impl> {
    Solid::Impl out;
    bool done = false;
    try {
      done = exactBoolean(x, y, op, out, why);
    } catch (const std::exception& e) {
      why = e.what();
    }
    if (!done) return nullptr;
    canonicalize(out);
    if (selfIntersects(out)) {
      why = "Ergebnis durchdringt sich selbst";
      return nullptr;
    }
    out.crossing.state = 1;
    return finish(std::move(out));
  };
  if (crossesNowhere(a) && crossesNowhere(b)) {
    // First with the vertices that lie on the other operand's edges put
    // into those edges (an inlay against the rounded outline of its pocket),
    // then as they are.
    Solid::Impl a2 = a, b2 = b;
    const bool intoA = insertVerticesOnEdges(a2, b);
    const bool intoB = insertVerticesOnEdges(b2, a);
    if ((intoA || intoB) && crossesNowhere(a2) && crossesNowhere(b2)) {
      if (auto result = exact(a2, b2)) return result;
    }
    if (auto result = exact(a, b)) return result;
  }
  // Last resorts: the quick result with its slivers, then CGAL's own
  // Boolean with exact constructions.
  if (quick) return finishCanonical(std::move(*quick));
  Solid::Impl out;
  if (exactConstructionCorefine(a, b, op, out)) {
    splitNonManifoldVertices(out);
    removeSlivers(out);
    return finishCanonical(std::move(out));
  }
  throw KernelError(std::string(operationName(op)) + " der Körper fehlgeschlagen: " + why);
}

std::shared_ptr<const Solid::Impl> referenceCorefine(const Solid::Impl& a, const Solid::Impl& b, BoolOp op) {
  Solid::Impl out;
  if (!quickCorefine(a, b, op, out)) return nullptr;
  return finish(std::move(out));
}

}  // namespace kantholz::geo::kernel

