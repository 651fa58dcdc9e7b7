// What the 3D preview shows of a build result: every display entry as plain
// triangles. The meshes are extracted where the build ran, so the preview
// never touches the geometry kernel.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "geometry/kernel.h"
#include "templates/model.h"

namespace kantholz::editor {

struct PreviewMesh {
  std::string color;              // "#RRGGBB"
  std::optional<std::string> id;  // plate element id
  bool ghost = false;             // invisible but pickable
  geo::Solid::Mesh mesh;          // x, y, z per vertex; counter-clockwise triangles
  // Equal non-zero keys in two models that follow each other mean the same
  // underlying solid, so the preview may keep that entry's buffers. 0:
  // unknown. (The key is the solid's identity; the editor holds the solids of
  // the shown model while the next one is built, so a new solid never gets
  // the key of one still shown.)
  std::uint64_t key = 0;
};

struct PreviewModel {
  std::vector<PreviewMesh> meshes;
  Size2 size;
  std::map<std::string, ElementBounds> bounds;
  double surfaceZ = 0;
};

// The display entries of a result as preview meshes (reads the solids' meshes;
// runs on the build thread).
std::shared_ptr<const PreviewModel> previewModelOf(const std::vector<DisplayPart>& display, Size2 size,
                                                   const std::map<std::string, ElementBounds>& bounds, double surfaceZ);

}  // namespace kantholz::editor
