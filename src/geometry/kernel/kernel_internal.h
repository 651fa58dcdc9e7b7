// Internals of the geometry kernel shared by its .cpp files. Nothing outside
// src/geometry/kernel*.cpp, the fast paths that build meshes directly beside
// them (face_engraving.cpp, terrace.cpp) and the kernel tests includes this
// header.
//
// A solid is a plain indexed triangle mesh (positions + triangle corners) that
// is closed, oriented (counter-clockwise seen from outside) and 2-manifold;
// CGAL only sees it inside Booleans, hulls and simplification. A cross-section
// is a set of Clipper paths in integer coordinates (outer rings positive,
// holes negative) that never overlap.
#pragma once

#include <polyclipping/clipper.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "geometry/kernel.h"

namespace kantholz::geo {

// Whether a mesh is known to cross itself nowhere (contacts at vertex copies
// aside): 0 not known yet, 1 known not to, -1 known to. Worked out when a
// Boolean first needs it; a copy keeps what is known.
struct CrossingState {
  mutable std::atomic<signed char> state{0};
  CrossingState() = default;
  CrossingState(const CrossingState& other) : state(other.state.load()) {}
  CrossingState& operator=(const CrossingState& other) {
    state = other.state.load();
    return *this;
  }
};

struct Solid::Impl {
  std::vector<double> pos;         // x, y, z per vertex
  std::vector<std::uint32_t> tri;  // three vertex indices per triangle
  Box box;
  CrossingState crossing;

  std::size_t numVert() const { return pos.size() / 3; }
  std::size_t numTri() const { return tri.size() / 3; }
  Vec3 vertex(std::size_t i) const { return {pos[3 * i], pos[3 * i + 1], pos[3 * i + 2]}; }
  void updateBox();
};

struct CrossSection::Impl {
  ClipperLib::Paths paths;
};

namespace kernel {

// Integer units per millimetre of the 2D coordinates.
inline constexpr double kScale2d = 1e6;

// sin and cos of an angle in degrees, exact (0, ±1) at multiples of 90°.
void sincosDegrees(double degrees, double& s, double& c);

// A coordinate within a few rounding steps of a multiple of 1e-6 mm (the
// grid of the 2D shapes) becomes that multiple: the same length worked out
// along different ways (114.4 and 114.39999999999999) is then one number,
// and faces meant to lie in one plane do. Other coordinates stay.
double snapToGrid(double v);
void snapToGrid(Solid::Impl& m);

// A length rounded to the nearest multiple of 1e-6 mm (the grid of the 2D
// shapes); one that would round to nothing stays as it is. Cube sizes and
// the heights of cylinders and extrusions go through it, as offsets of
// translations do, so that faces placed at sums and differences of lengths
// meet in one plane: a rib of height w/3 set at w − w/3 ends exactly at w.
double roundToGrid(double v);

// Empty solid implementation shared by every empty value.
const Solid::Impl& emptyImpl();

// Builds a solid from a finished implementation: coordinates snapped to the
// grid, box recomputed.
std::shared_ptr<const Solid::Impl> finish(Solid::Impl&& impl);

// True when every directed edge occurs once and its reverse occurs once.
bool isClosedOriented(const Solid::Impl& m);

// Sorts the half-edges (indices into `tri`) of the triangles around the edge
// lo -> hi by their angle about the edge, counter-clockwise seen from hi.
using AngularOrder = std::function<void(std::uint32_t lo, std::uint32_t hi, std::vector<std::uint32_t>& halfEdges)>;

// Makes the mesh 2-manifold where it touches itself: the triangles around an
// edge used more than twice are paired by their order about the edge (by
// default worked out in doubles), and every vertex where several separate
// fans of triangles meet gets one copy per fan, at the same position. Such
// copies are the only self-contact a solid may have.
void splitNonManifoldVertices(Solid::Impl& m, const AngularOrder& order = {});

// Vertices at the same position share an id (ids are dense, from 0).
std::vector<std::uint32_t> positionIds(const Solid::Impl& m);
// True when two vertices share a position: the solid touches itself.
bool hasCoincidentVertices(const Solid::Impl& m);

// Drops pairs of triangles on the same three corners facing opposite ways
// (where two parts touch face to face they become one); true when any.
bool dropOppositeTwins(std::vector<std::uint32_t>& tri);

// Removes triangles that rounding has left (nearly) without area, by
// collapsing their tiny edge or flipping their long one; false when some
// remain. The mesh stays closed and oriented.
bool removeSlivers(Solid::Impl& m);

// True when two triangles cross or overlap anywhere but at corners that
// share a position (exact predicates).
// `pairs` receives every crossing pair of triangles when given.
bool selfIntersects(const Solid::Impl& m, std::vector<std::pair<std::uint32_t, std::uint32_t>>* pairs = nullptr);

// Puts vertices in order of position and triangles in order of their
// vertices, so that equal meshes come out identical whatever order the
// library that made them produced.
void canonicalize(Solid::Impl& m);

// Drops vertices no triangle uses and renumbers the rest in order of use.
void compactVertices(Solid::Impl& m);

// The mesh as the files keep it (see Solid::getMesh).
Solid::Mesh fileMesh(const Solid::Impl& m);

// Triangulates the filled region of clean Clipper paths (as stored in a
// CrossSection). Triangles index into the points of all paths laid end to end
// and are counter-clockwise. Throws KernelError when it cannot.
std::vector<std::array<std::uint32_t, 3>> triangulate(const ClipperLib::Paths& paths);

// Convex hull of points given as x, y, z triples; empty when they span no
// volume.
std::shared_ptr<const Solid::Impl> hullOfPoints(const std::vector<double>& xyz);

enum class BoolOp { Union, Difference, Intersection };

// Boolean of two non-empty solids by corefinement (no fast paths here).
// Throws KernelError when an operand crosses itself or the result cannot be
// made a closed solid.
std::shared_ptr<const Solid::Impl> corefine(const Solid::Impl& a, const Solid::Impl& b, BoolOp op);

// The same Boolean as CGAL's plain corefine and compute makes it, without
// any of the handling above: the reference the tests compare with. Null
// when CGAL fails or its result is not a closed manifold.
std::shared_ptr<const Solid::Impl> referenceCorefine(const Solid::Impl& a, const Solid::Impl& b, BoolOp op);

// Collapses edges shorter than `tolerance`; returns nullptr when nothing
// changed or the simplified mesh would not stay closed and manifold.
std::shared_ptr<const Solid::Impl> simplifyMesh(const Solid::Impl& m, double tolerance);

// The implementations behind the values, for code that builds meshes and
// paths directly.
struct Access {
  static const Solid::Impl& mesh(const Solid& s) { return s.impl_ ? *s.impl_ : emptyImpl(); }
  static Solid solid(std::shared_ptr<const Solid::Impl> impl) { return Solid(std::move(impl)); }
  static const ClipperLib::Paths& paths(const CrossSection& c) {
    static const ClipperLib::Paths empty;
    return c.impl_ ? c.impl_->paths : empty;
  }
};

}  // namespace kernel
}  // namespace kantholz::geo
