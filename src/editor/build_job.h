// One template build as the build thread sees it: a copy of everything it
// reads going in, and everything the interface needs from the solids coming
// out, so that the interface thread never calls into the kernel or the font.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/export_port.h"
#include "editor/preview_model.h"
#include "plate/element.h"
#include "templates/model.h"

namespace kantholz::editor {

struct BuildRequest {
  const TemplateDef* def = nullptr;  // template definitions live as long as the program
  BuildContext ctx;
  ParamValues values;
  ElementList elements;
  // Arrange the elements first (the template's elements.layout); the layout
  // measures text with the lettering font, so it runs here too.
  bool layout = false;
};

struct BuildOutcome {
  std::optional<ElementList> laidOut;  // the arranged elements, when asked for and done
  std::optional<BuildResult> result;   // none when the layout or the build failed
  std::string error;                   // the failure's message
  std::shared_ptr<const PreviewModel> preview;
  double volume = 0;                   // of all parts, mm³
  std::vector<ExportGroupRow> groups;  // the parts dialog's rows, in group order
};

// Lays out (when asked), builds and measures; never throws.
BuildOutcome runBuild(const BuildRequest& request);

}  // namespace kantholz::editor
