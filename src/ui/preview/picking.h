// Ray picking of plate elements: rays against boxes, planes and triangles,
// and the scene of pickable meshes (every display entry with an element id,
// ghosts included). Plain maths: no OpenGL here.
#pragma once

#include <QVector2D>
#include <QVector3D>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/preview_model.h"
#include "ui/preview/camera.h"

namespace kantholz::ui::preview {

struct Box3 {
  QVector3D min{1e30f, 1e30f, 1e30f};
  QVector3D max{-1e30f, -1e30f, -1e30f};
  bool empty() const { return min.x() > max.x(); }
  void add(QVector3D p);
  void add(const Box3& b);
};

// Distance along the ray to where it enters the box (0 when it starts
// inside), or nothing when it misses.
std::optional<float> intersectBox(const Ray& ray, const Box3& box);
// The point where the ray meets the horizontal plane z = height.
std::optional<QVector3D> intersectHorizontalPlane(const Ray& ray, float height);
// Distance along the ray to the triangle, either side facing.
std::optional<float> intersectTriangle(const Ray& ray, QVector3D a, QVector3D b, QVector3D c);

// The bounding box of a mesh's vertices.
Box3 meshBox(const geo::Solid::Mesh& mesh);

// One pickable mesh with a bounding-volume hierarchy over its triangles, so
// that a ray over a large QR code tests a few dozen triangles, not all.
class PickMesh {
 public:
  explicit PickMesh(const geo::Solid::Mesh& mesh);
  const Box3& box() const { return nodes_.empty() ? empty_ : nodes_.front().box; }
  // Nearest hit distance along a ray given in the mesh's own coordinates.
  std::optional<float> intersect(const Ray& ray) const;

 private:
  struct Node {
    Box3 box;
    std::uint32_t first = 0;  // leaf: first triangle in order_; inner: index of the left child
    std::uint32_t count = 0;  // leaf: number of triangles; inner: 0
  };
  void build(std::uint32_t node, std::uint32_t first, std::uint32_t count, const std::vector<Box3>& boxes,
             const std::vector<QVector3D>& centres);
  QVector3D vertex(std::uint32_t tri, int corner) const;

  const geo::Solid::Mesh& mesh_;
  std::vector<std::uint32_t> order_;
  std::vector<Node> nodes_;
  Box3 empty_;
};

struct PickHit {
  std::string id;
  QVector3D point;  // world coordinates
};

// The plate elements of the shown model, as picking sees them. World
// coordinates put the footprint's centre on the origin; `bounds` are in the
// same plate-centred coordinates.
class PickScene {
 public:
  // Keeps the model alive. A mesh's hierarchy is made the first time a ray
  // meets its box, so rebuilds while nobody points at the picture cost little.
  void setModel(std::shared_ptr<const editor::PreviewModel> model);
  const editor::PreviewModel* model() const { return model_.get(); }

  // Where the model's own origin lies in the world: (-w/2, -h/2, 0).
  QVector3D modelOrigin() const;
  float surfaceZ() const { return model_ ? float(model_->surfaceZ) : 0.f; }
  const ElementBounds* bounds(const std::string& id) const;
  void setBoundsCentre(const std::string& id, double cx, double cy);
  bool hasBounds() const { return model_ && !model_->bounds.empty(); }

  // Meshes of an element moved in the plate plane since the model came (a
  // drag); cleared by the next model.
  QVector2D shift(const std::string& id) const;
  void setShift(const std::string& id, QVector2D shift);
  QVector2D shiftOfEntry(std::size_t entry) const;

  // The selected element when the ray meets one of its meshes or its
  // widened bounds at the surface height; otherwise the topmost element mesh
  // on the ray, of equally high ones the smallest.
  std::optional<PickHit> pick(const Ray& ray, const std::optional<std::string>& selected) const;

 private:
  std::shared_ptr<const editor::PreviewModel> model_;
  std::map<std::string, ElementBounds> bounds_;  // the model's, centres updated by drags
  std::map<std::string, QVector2D> shifts_;
  struct Entry {
    std::size_t index = 0;  // in the model's meshes
    Box3 box;               // model coordinates
    mutable std::unique_ptr<PickMesh> hierarchy;
  };
  std::vector<Entry> entries_;  // the meshes with an element id
};

inline constexpr float kOutlineMargin = 1.2f;  // selection outline and plane fallback, mm
inline constexpr float kSameHeight = 0.05f;     // element tops this close count as equally high, mm

}  // namespace kantholz::ui::preview
