// A real EditorApp wired to the real form widgets, with stand-ins for the
// rest of the window, and two small templates whose builds are cheap: a box
// with every kind of control, and a two-colour plate.
#pragma once

#include <QFrame>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/editor_app.h"
#include "editor/settings_store.h"
#include "ui/panels/parameter_form.h"
#include "ui/panels/print_panel.h"

class QApplication;

namespace kantholz::ui::testing {

// The window's theme: the style sheet the window uses, Inter 13 px.
void applyTheme(QApplication& app);

struct StubPreview : editor::PreviewPort {
  Size2 size;
  void setModel(std::shared_ptr<const editor::PreviewModel> model) override { size = model->size; }
  void view(const std::string&) override {}
  void setSelected(const std::optional<std::string>&) override {}
  geo::Vec3 modelSize() const override { return {size.w, size.h, 2}; }
};

struct RecordingToast : editor::Toast {
  std::vector<std::pair<std::string, bool>> shown;
  void show(const std::string& text, bool ok) override { shown.emplace_back(text, ok); }
};

// The part of the window's EditorView that this area draws.
struct FormView : editor::EditorView {
  ParameterForm* form = nullptr;
  PrintPanel* print = nullptr;
  int forms = 0;
  std::string preset;
  void showTemplate(const TemplateDef&) override {}
  void renderForm(const TemplateDef& def, const ParamValues& values) override {
    ++forms;
    if (form) form->render(def, values);
  }
  void renderElements(const ElementList&, const std::optional<std::string>&) override {}
  void renderPrint(const std::optional<editor::PrintPanel>& panel) override {
    if (print) print->render(panel);
  }
  void renderNotes(const std::vector<std::string>&) override {}
  void renderSummary(const editor::Summary&) override {}
  void setBusy(bool) override {}
  void markPreset(const std::string& label) override {
    preset = label;
    if (form) form->markPreset(label);
  }
  void setHistoryButtons(bool, bool) override {}
  void setTitles(const editor::ProjectLine&, const std::string&) override {}
};

struct BuildCount {
  int builds = 0;
};

// "Testkiste": width 10…100 (presets Klein 10 × 10, Groß 80 × 80), depth
// 0…50 step 0.5, height 5…50, lift 0…12 step 0.5 (10), spread 20…60 (40),
// lid switch with its group "Deckel" shown only while the lid is on, a
// select with one non-colour value, note text, secret code, multi-line
// label and the colour parameter.
TemplateDef boxTemplate(BuildCount& count);
// "Zweifarbplatte": thickness 0.8…12 step 0.2 (2), relief raised / flush,
// the two palette colours; the colour changes at the plate's thickness.
// Parts "Platte" and "Inhalt" in the group "Schild", and a "Standfuß".
TemplateDef twoColourPlate(BuildCount& count);

// A window with the form in a scrolling column and a real editor behind it.
class FormHarness {
 public:
  explicit FormHarness(editor::EditorTiming timing = {60000, 60000});
  ~FormHarness();

  editor::MemorySettingsStore settings;
  StubPreview preview;
  FormView view;
  RecordingToast toast;
  QFrame window;
  ParameterForm* form;
  PrintPanel* print;
  std::unique_ptr<editor::EditorApp> app;

  double number(const std::string& key) const { return numberValue(app->values(), key); }
  // The only row of a key (fails the test when there is not exactly one).
  QWidget* row(const std::string& key) const;
};

}  // namespace kantholz::ui::testing
