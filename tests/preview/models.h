// Small hand-made preview models: boxes as plain triangle meshes, a plate
// with elements and bounds, so the tests know every coordinate.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "editor/preview_model.h"

namespace kantholz::ui::preview::testing {

// A closed box from (x0, y0, z0) to (x1, y1, z1), outward counter-clockwise faces.
inline geo::Solid::Mesh boxMesh(float x0, float y0, float z0, float x1, float y1, float z1) {
  geo::Solid::Mesh m;
  m.vertProperties = {x0, y0, z0, x1, y0, z0, x1, y1, z0, x0, y1, z0, x0, y0, z1, x1, y0, z1, x1, y1, z1, x0, y1, z1};
  m.triVerts = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
  return m;
}

inline editor::PreviewMesh entry(geo::Solid::Mesh mesh, std::string color, std::optional<std::string> id = std::nullopt,
                                 bool ghost = false) {
  return editor::PreviewMesh{std::move(color), std::move(id), ghost, std::move(mesh), 0};
}

// A plate of w × h × 2 mm (model coordinates from the origin) with one
// raised element "qr" of 20 × 20 × 1 mm whose centre lies at (cx, cy) from
// the plate's centre; the element may be a ghost (engraved).
inline std::shared_ptr<editor::PreviewModel> plateWithElement(float w, float h, float cx, float cy,
                                                              bool ghost = false) {
  auto model = std::make_shared<editor::PreviewModel>();
  model->size = {w, h};
  model->surfaceZ = 2;
  model->meshes.push_back(entry(boxMesh(0, 0, 0, w, h, 2), "#F2F1EC"));
  const float ex = w / 2 + cx, ey = h / 2 + cy;
  model->meshes.push_back(entry(boxMesh(ex - 10, ey - 10, 2, ex + 10, ey + 10, 3), "#E02020", "qr", ghost));
  model->bounds["qr"] = {cx, cy, 20, 20};
  return model;
}

// One box of a template without elements.
inline std::shared_ptr<editor::PreviewModel> plainBox(float w, float h, float z, std::string color) {
  auto model = std::make_shared<editor::PreviewModel>();
  model->size = {w, h};
  model->meshes.push_back(entry(boxMesh(0, 0, 0, w, h, z), std::move(color)));
  return model;
}

}  // namespace kantholz::ui::preview::testing
