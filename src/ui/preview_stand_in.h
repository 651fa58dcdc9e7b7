// Stands in for the 3D preview until it is wired in: it draws nothing and
// keeps the extent of the model, from which the summary takes the height.
#pragma once

#include <memory>

#include "editor/editor_app.h"

namespace kantholz::ui {

class PreviewStandIn : public editor::PreviewPort {
 public:
  void setModel(std::shared_ptr<const editor::PreviewModel> model) override;
  void view(const std::string&) override {}
  void setSelected(const std::optional<std::string>&) override {}
  geo::Vec3 modelSize() const override { return size_; }

 private:
  geo::Vec3 size_{50, 50, 5};
};

}  // namespace kantholz::ui
