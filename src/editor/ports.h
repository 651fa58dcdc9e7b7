// The interfaces EditorApp talks through: the 3D preview, the main window's
// forms and titles, the toast, and the plain records it hands them. The
// widgets implement these and include only this header, so a change inside
// EditorApp does not recompile them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/preview_model.h"
#include "editor/print_plan.h"
#include "geometry/kernel.h"
#include "plate/element.h"
#include "templates/model.h"

namespace kantholz::editor {

inline constexpr const char* kCustomPresetLabel = "Eigene Maße";

// The 3D preview.
class PreviewPort {
 public:
  virtual ~PreviewPort() = default;
  virtual void setModel(std::shared_ptr<const PreviewModel> model) = 0;
  virtual void view(const std::string& name) = 0;  // "iso", …
  virtual void setSelected(const std::optional<std::string>& id) = 0;
  virtual geo::Vec3 modelSize() const = 0;
};

struct SummaryStat {
  std::string label;
  std::string value;
  bool wide = false;
  bool highlight = false;
};

struct Summary {
  std::string sizeText;  // also the size chip of the stage head
  std::vector<SummaryStat> stats;
};

struct ProjectLine {
  std::string text;
  std::string tooltip;
  bool draft = false;  // drawn in the accent colour
};

struct PrintPanel {
  PrintSettings settings;
  double colorChangeAt = 0;
  std::optional<double> thickness;
  PrintGuide guide;
};

// The form builders, indicators and titles of the main window.
class EditorView {
 public:
  virtual ~EditorView() = default;
  virtual void showTemplate(const TemplateDef& def) = 0;  // sidebar mark, stage title and description
  virtual void renderForm(const TemplateDef& def, const ParamValues& values) = 0;
  virtual void renderElements(const ElementList& elements, const std::optional<std::string>& selected) = 0;
  virtual void renderPrint(const std::optional<PrintPanel>& panel) = 0;  // none hides it
  virtual void renderNotes(const std::vector<std::string>& notes) = 0;   // empty hides the area
  virtual void renderSummary(const Summary& summary) = 0;
  virtual void setBusy(bool busy) = 0;  // "Berechne …"
  virtual void markPreset(const std::string& label) = 0;
  virtual void setHistoryButtons(bool undoEnabled, bool redoEnabled) = 0;
  virtual void setTitles(const ProjectLine& projectLine, const std::string& windowTitle) = 0;
};

// The one-line message at the bottom of the window: a success (ok) or an
// error.
class Toast {
 public:
  virtual ~Toast() = default;
  virtual void show(const std::string& text, bool ok = true) = 0;
};

struct ProjectDoc {
  std::optional<std::string> id;  // none for a draft
  std::string name;
  std::optional<std::string> parent;
  long long revision = 0;
};

struct ProjectContent {
  ParamValues values;
  std::optional<ElementList> elements;
};

// The keys the window hands on when the focus is not in a field.
enum class Key { Delete, Backspace, Escape, Up, Down, Left, Right };

}  // namespace kantholz::editor
