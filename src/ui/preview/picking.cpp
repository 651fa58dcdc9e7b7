/*
 * Answers which element lies under the pointer in the preview. It provides ray tests against
 * boxes, a horizontal plane and triangles. PickMesh builds a bounding-box hierarchy over one
 * mesh's triangles and walks it for the nearest hit. PickScene holds the model, a copy of its
 * element bounds and per-element drag shifts. It builds each mesh's hierarchy only when a ray
 * first reaches that mesh's box, then picks between the hits, giving the selected element
 * precedence.
 */
#include "ui/preview/picking.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kantholz::ui::preview {

namespace {

// A node becomes a leaf at this many triangles or fewer; it can hold more only when all their
// centres coincide.
constexpr std::uint32_t kLeafSize = 4;

}  // namespace

void Box3::add(QVector3D p) {
  min = {std::min(min.x(), p.x()), std::min(min.y(), p.y()), std::min(min.z(), p.z())};
  max = {std::max(max.x(), p.x()), std::max(max.y(), p.y()), std::max(max.z(), p.z())};
}

void Box3::add(const Box3& b) {
  // Empty boxes are skipped so they cannot widen the box.
  if (b.empty()) return;
  add(b.min);
  add(b.max);
}

std::optional<float> intersectBox(const Ray& ray, const Box3& box) {
  if (box.empty()) return std::nullopt;
  // Starting near at 0 reports 0 when the origin is inside the box, and rejects boxes that lie
  // entirely behind the ray.
  float near = 0;
  float far = std::numeric_limits<float>::infinity();
  for (int axis = 0; axis < 3; ++axis) {
    const float o = ray.origin[axis];
    const float d = ray.direction[axis];
    // A ray parallel to an axis's slab can only hit if its origin is already between the two
    // planes.
    if (std::abs(d) < 1e-12f) {
      if (o < box.min[axis] || o > box.max[axis]) return std::nullopt;
      continue;
    }
    float t0 = (box.min[axis] - o) / d;
    float t1 = (box.max[axis] - o) / d;
    // A negative direction component would otherwise make t0 the exit distance.
    if (t0 > t1) std::swap(t0, t1);
    near = std::max(near, t0);
    far = std::min(far, t1);
    if (near > far) return std::nullopt;
  }
  return near;
}

std::optional<QVector3D> intersectHorizontalPlane(const Ray& ray, float height) {
  const float d = ray.direction.z();
  if (std::abs(d) < 1e-9f) return std::nullopt;
  const float t = (height - ray.origin.z()) / d;
  // Planes behind the origin do not count.
  if (t < 0) return std::nullopt;
  return ray.at(t);
}

std::optional<float> intersectTriangle(const Ray& ray, QVector3D a, QVector3D b, QVector3D c) {
  // Möller–Trumbore.
  const QVector3D e1 = b - a;
  const QVector3D e2 = c - a;
  const QVector3D p = QVector3D::crossProduct(ray.direction, e2);
  const float det = QVector3D::dotProduct(e1, p);
  // A near-zero determinant means the ray runs parallel to the triangle's plane. Taking its
  // absolute value accepts hits on both faces.
  if (std::abs(det) < 1e-12f) return std::nullopt;
  const float inv = 1 / det;
  const QVector3D s = ray.origin - a;
  const float u = QVector3D::dotProduct(s, p) * inv;
  // u and v are barycentric coordinates; the hit is inside only when both are non-negative and u +
  // v ≤ 1.
  if (u < 0 || u > 1) return std::nullopt;
  const QVector3D q = QVector3D::crossProduct(s, e1);
  const float v = QVector3D::dotProduct(ray.direction, q) * inv;
  if (v < 0 || u + v > 1) return std::nullopt;
  const float t = QVector3D::dotProduct(e2, q) * inv;
  // Hits at or behind the origin are dropped.
  if (t <= 0) return std::nullopt;
  return t;
}

Box3 meshBox(const geo::Solid::Mesh& mesh) {
  Box3 box;
  const std::size_t n = mesh.numVert();
  for (std::size_t i = 0; i < n; ++i) {
    // Each vertex is a row of numProp floats, of which the first three are its position.
    const float* p = &mesh.vertProperties[i * mesh.numProp];
    box.add({p[0], p[1], p[2]});
  }
  return box;
}

// --- PickMesh ---------------------------------------------------------------

PickMesh::PickMesh(const geo::Solid::Mesh& mesh) : mesh_(mesh) {
  const auto count = static_cast<std::uint32_t>(mesh.numTri());
  if (count == 0) return;
  // order_ starts as the identity and is permuted by build so that each leaf owns a contiguous
  // range of it.
  order_.resize(count);
  std::vector<Box3> boxes(count);
  std::vector<QVector3D> centres(count);
  for (std::uint32_t t = 0; t < count; ++t) {
    order_[t] = t;
    for (int c = 0; c < 3; ++c) boxes[t].add(vertex(t, c));
    centres[t] = (boxes[t].min + boxes[t].max) / 2;
  }
  // Estimated from about one leaf per four triangles and fewer than twice as many nodes as leaves.
  // Node 0 is the root.
  nodes_.reserve(2 * (count / kLeafSize + 1));
  nodes_.emplace_back();
  build(0, 0, count, boxes, centres);
}

QVector3D PickMesh::vertex(std::uint32_t tri, int corner) const {
  // triVerts holds three vertex indices per triangle.
  const float* p = &mesh_.vertProperties[std::size_t(mesh_.triVerts[3 * tri + corner]) * mesh_.numProp];
  return {p[0], p[1], p[2]};
}

void PickMesh::build(std::uint32_t node, std::uint32_t first, std::uint32_t count, const std::vector<Box3>& boxes,
                     const std::vector<QVector3D>& centres) {
  Box3 box;
  Box3 centreBox;
  for (std::uint32_t i = first; i < first + count; ++i) {
    box.add(boxes[order_[i]]);
    centreBox.add(centres[order_[i]]);
  }
  nodes_[node].box = box;
  const QVector3D extent = centreBox.max - centreBox.min;
  // Centres that all coincide cannot be separated by any split, so such a range stays a leaf.
  if (count <= kLeafSize || std::max({extent.x(), extent.y(), extent.z()}) <= 0) {
    nodes_[node].first = first;
    nodes_[node].count = count;
    return;
  }
  // Median split along the longest side of the centres' box.
  const int axis = extent.x() >= extent.y() && extent.x() >= extent.z() ? 0 : extent.y() >= extent.z() ? 1 : 2;
  const std::uint32_t half = count / 2;
  // Only partitions the range: the half triangles with the smallest centre coordinate on the
  // chosen axis come first. Example: 10 triangles split 5 and 5, and each of those splits 2 and 3.
  std::nth_element(order_.begin() + first, order_.begin() + first + half, order_.begin() + first + count,
                   [&](std::uint32_t a, std::uint32_t b) { return centres[a][axis] < centres[b][axis]; });
  const auto left = static_cast<std::uint32_t>(nodes_.size());
  nodes_.emplace_back();
  nodes_.emplace_back();
  // On an interior node, first indexes the left child, the right child is at first + 1, and count
  // 0 marks it as interior.
  nodes_[node].first = left;
  nodes_[node].count = 0;
  build(left, first, half, boxes, centres);
  build(left + 1, first + half, count - half, boxes, centres);
}

std::optional<float> PickMesh::intersect(const Ray& ray) const {
  if (nodes_.empty()) return std::nullopt;
  std::optional<float> nearest;
  std::uint32_t stack[64];
  int top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const Node& node = nodes_[stack[--top]];
    const std::optional<float> entry = intersectBox(ray, node.box);
    // Nodes missed by the ray, or entered farther than the nearest triangle found so far, cannot
    // improve the result.
    if (!entry || (nearest && *entry > *nearest)) continue;
    if (node.count > 0) {
      for (std::uint32_t i = node.first; i < node.first + node.count; ++i) {
        const std::uint32_t t = order_[i];
        const std::optional<float> hit = intersectTriangle(ray, vertex(t, 0), vertex(t, 1), vertex(t, 2));
        if (hit && (!nearest || *hit < *nearest)) nearest = hit;
      }
    } else if (top + 2 <= 64) {
      stack[top++] = node.first;
      stack[top++] = node.first + 1;
    }
  }
  return nearest;
}

// --- PickScene --------------------------------------------------------------

void PickScene::setModel(std::shared_ptr<const editor::PreviewModel> model) {
  model_ = std::move(model);
  // The bounds are copied so setBoundsCentre can move them without changing the shared model.
  bounds_ = model_ ? model_->bounds : std::map<std::string, ElementBounds>{};
  shifts_.clear();
  entries_.clear();
  if (!model_) return;
  for (std::size_t i = 0; i < model_->meshes.size(); ++i)
    if (model_->meshes[i].id) entries_.push_back({i, meshBox(model_->meshes[i].mesh), nullptr});
}

QVector3D PickScene::modelOrigin() const {
  if (!model_) return {};
  // The model is centred on the bed. Example: a 100 × 60 model has its corner at (−50, −30, 0).
  return {float(-model_->size.w / 2), float(-model_->size.h / 2), 0};
}

const ElementBounds* PickScene::bounds(const std::string& id) const {
  const auto it = bounds_.find(id);
  return it == bounds_.end() ? nullptr : &it->second;
}

void PickScene::setBoundsCentre(const std::string& id, double cx, double cy) {
  const auto it = bounds_.find(id);
  if (it == bounds_.end()) return;
  it->second.cx = cx;
  it->second.cy = cy;
}

QVector2D PickScene::shift(const std::string& id) const {
  const auto it = shifts_.find(id);
  return it == shifts_.end() ? QVector2D() : it->second;
}

// Drag offsets are kept per element and reset by each setModel.
void PickScene::setShift(const std::string& id, QVector2D shift) { shifts_[id] = shift; }

QVector2D PickScene::shiftOfEntry(std::size_t entry) const {
  if (!model_ || entry >= model_->meshes.size() || !model_->meshes[entry].id) return {};
  return shift(*model_->meshes[entry].id);
}

std::optional<PickHit> PickScene::pick(const Ray& ray, const std::optional<std::string>& selected) const {
  if (!model_) return std::nullopt;
  struct Hit {
    const std::string* id;
    float t;
  };
  std::vector<Hit> hits;
  for (const Entry& entry : entries_) {
    const editor::PreviewMesh& mesh = model_->meshes[entry.index];
    // The ray in the mesh's own coordinates: the model's origin and the drag's shift undone.
    const QVector2D s = shift(*mesh.id);
    // Only a translation is undone, so the direction stays as it is.
    const Ray local{ray.origin - modelOrigin() - QVector3D(s, 0), ray.direction};
    // The cheap box test runs before the hierarchy is built or walked.
    if (!intersectBox(local, entry.box)) continue;
    if (!entry.hierarchy) entry.hierarchy = std::make_unique<PickMesh>(mesh.mesh);
    if (const std::optional<float> hit = entry.hierarchy->intersect(local)) hits.push_back({&*mesh.id, *hit});
  }
  const auto nearest = std::min_element(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.t < b.t; });

  // The selected element wins wherever the pointer is over it, also where
  // another element lies on it or between the modules of a QR code or the
  // strokes of a letter, where the ray finds no mesh of its own.
  if (selected) {
    for (const Hit& hit : hits)
      if (*hit.id == *selected) return PickHit{*selected, ray.at(hit.t)};
    if (const ElementBounds* b = bounds(*selected)) {
      if (const std::optional<QVector3D> p = intersectHorizontalPlane(ray, surfaceZ())) {
        // Falls back to the plane at surface height: the point must lie inside the selected
        // element's rectangle, widened by kOutlineMargin on each side.
        if (std::abs(p->x() - b->cx) <= b->w / 2 + kOutlineMargin &&
            std::abs(p->y() - b->cy) <= b->h / 2 + kOutlineMargin)
          return PickHit{*selected, nearest != hits.end() ? ray.at(nearest->t) : *p};
      }
    }
  }
  if (nearest == hits.end()) return std::nullopt;

  // Otherwise the topmost element; of elements standing equally high (a
  // text laid on a code) the smallest, which the larger one would hide.
  const float top = ray.at(nearest->t).z();
  const Hit* best = &*nearest;
  double bestArea = std::numeric_limits<double>::max();
  for (const Hit& hit : hits) {
    // Hits lower than the topmost one by more than kSameHeight are out of the running.
    if (ray.at(hit.t).z() < top - kSameHeight) continue;
    const ElementBounds* b = bounds(*hit.id);
    // Elements without bounds count as infinitely large. If none of the candidates has bounds,
    // best stays the nearest hit.
    const double area = b ? b->w * b->h : std::numeric_limits<double>::max();
    if (area < bestArea) {
      bestArea = area;
      best = &hit;
    }
  }
  return PickHit{*best->id, ray.at(best->t)};
}

}  // namespace kantholz::ui::preview
