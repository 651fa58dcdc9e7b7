#include "ui/preview_stand_in.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kantholz::ui {

void PreviewStandIn::setModel(std::shared_ptr<const editor::PreviewModel> model) {
  if (!model) return;
  // The extent of the visible (non-ghost) meshes; x and y as the smallest
  // width centred on the footprint that covers them and the footprint.
  constexpr double inf = std::numeric_limits<double>::infinity();
  double lo[3] = {inf, inf, inf};
  double hi[3] = {-inf, -inf, -inf};
  for (const editor::PreviewMesh& m : model->meshes) {
    if (m.ghost || m.mesh.numProp < 3) continue;
    const auto& v = m.mesh.vertProperties;
    for (std::size_t i = 0; i + 2 < v.size(); i += static_cast<std::size_t>(m.mesh.numProp))
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], static_cast<double>(v[i + k]));
        hi[k] = std::max(hi[k], static_cast<double>(v[i + k]));
      }
  }
  const double w = model->size.w;
  const double h = model->size.h;
  if (lo[0] > hi[0]) {
    size_.x = w;
    size_.y = h;
    return;  // z keeps its previous value
  }
  size_.x = 2 * std::max({w / 2, std::abs(lo[0] - w / 2), std::abs(hi[0] - w / 2)});
  size_.y = 2 * std::max({h / 2, std::abs(lo[1] - h / 2), std::abs(hi[1] - h / 2)});
  size_.z = hi[2] - lo[2];
}

}  // namespace kantholz::ui
