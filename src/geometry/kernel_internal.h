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
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/kernel.h"

namespace kantholz::geo {

struct Solid::Impl {
  std::vector<double> pos;         // x, y, z per vertex
  std::vector<std::uint32_t> tri;  // three vertex indices per triangle
  Box box;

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

// Empty solid implementation shared by every empty value.
const Solid::Impl& emptyImpl();

// Builds a solid from a finished implementation (box is recomputed).
std::shared_ptr<const Solid::Impl> finish(Solid::Impl&& impl);

// True when every directed edge occurs once and its reverse occurs once.
bool isClosedOriented(const Solid::Impl& m);

// Makes the mesh 2-manifold where it touches itself: the triangles around an
// edge used more than twice are paired by their angle about the edge, and
// every vertex where several separate fans of triangles meet gets one copy
// per fan, moved 1e-6 mm into its own fan so that no two vertices coincide
// (the Booleans need solids that do not touch themselves).
void splitNonManifoldVertices(Solid::Impl& m);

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
std::shared_ptr<const Solid::Impl> corefine(const Solid::Impl& a, const Solid::Impl& b, BoolOp op);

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
