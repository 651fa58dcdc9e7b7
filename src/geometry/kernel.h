// The solid-modelling kernel of Kantholz: closed triangle meshes (`Solid`) and
// filled 2D shapes (`CrossSection`), with Booleans, hulls, offsets and
// extrusions. 3D work runs on CGAL, 2D work on Clipper; neither library shows
// through this header, so everything above the geometry layer compiles fast.
//
// Both types are values: copying is cheap (the mesh or polygon set underneath
// is shared and never changed), and every operation returns a new value.
// Lengths are millimetres, angles degrees, Z points up.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kantholz::geo {

struct Vec2 {
  double x = 0;
  double y = 0;
};

struct Vec3 {
  double x = 0;
  double y = 0;
  double z = 0;
};

inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(Vec2 a, double s) { return {a.x * s, a.y * s}; }
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }

// Axis-aligned 2D bounds. An empty shape has min > max.
struct Rect {
  Vec2 min{1, 1};
  Vec2 max{-1, -1};
  bool isEmpty() const { return min.x > max.x || min.y > max.y; }
  double width() const { return isEmpty() ? 0 : max.x - min.x; }
  double height() const { return isEmpty() ? 0 : max.y - min.y; }
};

// Axis-aligned 3D box. An empty solid has min > max.
struct Box {
  Vec3 min{1, 1, 1};
  Vec3 max{-1, -1, -1};
  bool isEmpty() const { return min.x > max.x || min.y > max.y || min.z > max.z; }
  Vec3 size() const { return isEmpty() ? Vec3{} : Vec3{max.x - min.x, max.y - min.y, max.z - min.z}; }
};

// A closed ring of points; the last point connects back to the first.
using SimplePolygon = std::vector<Vec2>;
using Polygons = std::vector<SimplePolygon>;

// How overlapping rings of `CrossSection::ofPolygons` are filled. `Positive`
// fills where the winding number is above zero: counter-clockwise rings add,
// clockwise rings cut holes.
enum class FillRule { NonZero, EvenOdd, Positive };

enum class JoinType { Round, Miter };

// Affine map p' = M * (p, 1); rows are x', y', z'.
using Mat3x4 = std::array<std::array<double, 4>, 3>;

namespace kernel {
struct Access;  // the kernel's own files and the fast paths beside them
}

// A failure inside the kernel, with a readable message; the caller that owns
// the user action turns it into the message the user sees.
class KernelError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The segment count of every circle, cylinder, revolution and round offset
// join that names no count of its own. 64 at start.
void setCircularSegments(int segments);
int circularSegments();

class CrossSection {
 public:
  CrossSection();  // the empty shape

  // Rectangle from (0, 0) to size, or centred on the origin.
  static CrossSection square(Vec2 size, bool center = false);
  // Regular polygon of `segments` corners (the global count when <= 2),
  // vertex k at angle 360°·k/n, the first on +x.
  static CrossSection circle(double radius, int segments = 0);
  static CrossSection ofPolygons(const Polygons& polygons, FillRule rule = FillRule::Positive);

  static CrossSection hull(const std::vector<CrossSection>& shapes);
  static CrossSection hull(const SimplePolygon& points);
  static CrossSection unionOf(const std::vector<CrossSection>& shapes);

  CrossSection hull() const;
  CrossSection add(const CrossSection& other) const;  // union
  CrossSection subtract(const CrossSection& other) const;
  CrossSection intersect(const CrossSection& other) const;
  CrossSection operator+(const CrossSection& other) const { return add(other); }
  CrossSection operator-(const CrossSection& other) const { return subtract(other); }
  CrossSection operator^(const CrossSection& other) const { return intersect(other); }

  // Grows (delta > 0) or shrinks the shape. Round joins use `segments` per
  // full circle (the global count when <= 2).
  CrossSection offset(double delta, JoinType join = JoinType::Round, double miterLimit = 2.0, int segments = 0) const;

  CrossSection translate(Vec2 offset) const;
  CrossSection rotate(double degrees) const;  // counter-clockwise about the origin
  CrossSection scale(Vec2 factors) const;
  CrossSection scale(double factor) const { return scale(Vec2{factor, factor}); }
  // Mirrors across the line through the origin whose normal is `normal`.
  CrossSection mirror(Vec2 normal) const;

  std::vector<CrossSection> decompose() const;  // one shape per outer ring with its holes
  double area() const;
  Rect bounds() const;
  bool isEmpty() const;
  std::size_t numVert() const;
  // Outer rings counter-clockwise, holes clockwise.
  Polygons toPolygons() const;

  struct Impl;

 private:
  explicit CrossSection(std::shared_ptr<const Impl> impl);
  std::shared_ptr<const Impl> impl_;
  friend class Solid;
  friend struct kernel::Access;
};

class Solid {
 public:
  // Flat mesh arrays: x, y, z per vertex; three vertex indices per triangle,
  // counter-clockwise seen from outside.
  struct Mesh {
    int numProp = 3;
    std::vector<float> vertProperties;
    std::vector<std::uint32_t> triVerts;
    std::size_t numVert() const { return numProp > 0 ? vertProperties.size() / numProp : 0; }
    std::size_t numTri() const { return triVerts.size() / 3; }
  };

  Solid();  // the empty solid

  static Solid cube(Vec3 size, bool center = false);
  // Frustum from z = 0 to height (centred on z = 0 when center); radiusHigh < 0
  // means the same as radiusLow; segments <= 2 means the global count.
  static Solid cylinder(double height, double radiusLow, double radiusHigh = -1, int segments = 0, bool center = false);
  // Along +z from z = 0 to height.
  static Solid extrude(const CrossSection& shape, double height);
  // Profile x is the radius, profile y is z; about the z axis. Parts of the
  // profile at x < 0 are ignored.
  static Solid revolve(const CrossSection& profile, int segments = 0, double degrees = 360);
  static Solid hull(const std::vector<Solid>& solids);
  static Solid hull(const std::vector<Vec3>& points);
  // Union of many solids in one batch.
  static Solid unionOf(const std::vector<Solid>& solids);
  // A closed, oriented triangle mesh; throws KernelError when it is not one.
  static Solid ofMesh(const Mesh& mesh);

  Solid hull() const;
  Solid add(const Solid& other) const;  // union
  Solid subtract(const Solid& other) const;
  Solid intersect(const Solid& other) const;
  Solid operator+(const Solid& other) const { return add(other); }
  Solid operator-(const Solid& other) const { return subtract(other); }
  Solid operator^(const Solid& other) const { return intersect(other); }

  // The offset is rounded to the 1e-6 mm grid of the 2D shapes.
  Solid translate(Vec3 offset) const;
  // Euler angles in degrees, applied about x, then y, then z. Multiples of
  // 90° are exact.
  Solid rotate(Vec3 degrees) const;
  Solid rotate(double x, double y = 0, double z = 0) const { return rotate(Vec3{x, y, z}); }
  Solid scale(Vec3 factors) const;
  Solid scale(double factor) const { return scale(Vec3{factor, factor, factor}); }
  // Mirrors across the plane through the origin whose normal is `normal`.
  Solid mirror(Vec3 normal) const;
  Solid transform(const Mat3x4& m) const;

  // Removes edges shorter than `tolerance` and other slivers; stays closed.
  Solid simplify(double tolerance) const;

  Box boundingBox() const;
  double volume() const;
  double surfaceArea() const;
  // The mesh as STL and 3MF files keep it: coordinates on the 1e-5 mm grid
  // and in 32-bit floats, and without the triangles that lose their area at
  // that precision (so it may hold fewer triangles than numTri()). Closed and
  // oriented like the solid.
  Mesh getMesh() const;
  std::vector<Solid> decompose() const;  // connected components
  bool isEmpty() const;
  std::size_t numVert() const;
  std::size_t numTri() const;
  std::size_t numEdge() const;

  // True when both refer to the same underlying mesh (copies of one value).
  bool sameAs(const Solid& other) const { return impl_ == other.impl_; }
  // The identity behind sameAs: equal for copies of one value, and never that
  // of another solid while any copy of this one lives.
  const void* identity() const { return impl_.get(); }

  struct Impl;

 private:
  explicit Solid(std::shared_ptr<const Impl> impl);
  std::shared_ptr<const Impl> impl_;
  friend struct kernel::Access;
};

}  // namespace kantholz::geo
