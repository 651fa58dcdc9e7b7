/*
 * Copies a build result's display parts into an immutable PreviewModel: each part's colour,
 * element id, ghost flag and mesh, keyed by its solid's identity address, together with size,
 * bounds and surface height.
 */
#include "editor/preview_model.h"

namespace kantholz::editor {

std::shared_ptr<const PreviewModel> previewModelOf(const std::vector<DisplayPart>& display, Size2 size,
                                                   const std::map<std::string, ElementBounds>& bounds,
                                                   double surfaceZ) {
  auto model = std::make_shared<PreviewModel>();
  model->meshes.reserve(display.size());
  for (const DisplayPart& part : display)
    model->meshes.push_back(PreviewMesh{part.color, part.id, part.ghost, part.solid.getMesh(),
                                        reinterpret_cast<std::uintptr_t>(part.solid.identity())});
  model->size = size;
  model->bounds = bounds;
  model->surfaceZ = surfaceZ;
  return model;
}

}  // namespace kantholz::editor
