// Recording substitutes for the widgets and two small templates whose builds
// are cheap: a box with presets and a secret text, and a plate-like template
// with elements, a colour change and a layout that counts its runs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/event_loop.h"
#include "editor/ports.h"
#include "editor/settings_store.h"

namespace kantholz::editor::testing {

struct FakePreview : PreviewPort {
  int models = 0;
  Size2 lastSize;
  std::vector<Size2> shown;  // the size of every model set, in order
  std::vector<std::string> views;
  std::vector<Size2> viewedSizes;  // the model's size when each view was set
  std::optional<std::string> selected;
  double height = 5;
  void setModel(std::shared_ptr<const PreviewModel> model) override {
    ++models;
    lastSize = model->size;
    shown.push_back(model->size);
  }
  void view(const std::string& name) override {
    views.push_back(name);
    viewedSizes.push_back(lastSize);
  }
  void setSelected(const std::optional<std::string>& id) override { selected = id; }
  geo::Vec3 modelSize() const override { return {lastSize.w, lastSize.h, height}; }
};

struct FakeView : EditorView {
  std::vector<std::string> calls;  // in order
  int forms = 0;
  int elementPanels = 0;
  std::vector<std::string> notes;
  std::optional<Summary> summary;
  std::optional<PrintPanel> print;
  bool busy = false;
  int busyShown = 0;
  int busyHidden = 0;
  std::string preset;
  bool undoEnabled = false;
  bool redoEnabled = false;
  ProjectLine line;
  std::string window;
  void showTemplate(const TemplateDef& def) override { calls.push_back("template " + def.id); }
  void renderForm(const TemplateDef&, const ParamValues&) override {
    ++forms;
    calls.push_back("form");
  }
  void renderElements(const ElementList&, const std::optional<std::string>&) override {
    ++elementPanels;
    calls.push_back("elements");
  }
  void renderPrint(const std::optional<PrintPanel>& panel) override { print = panel; }
  void renderNotes(const std::vector<std::string>& n) override { notes = n; }
  void renderSummary(const Summary& s) override { summary = s; }
  void setBusy(bool b) override {
    busy = b;
    ++(b ? busyShown : busyHidden);
  }
  void markPreset(const std::string& label) override { preset = label; }
  void setHistoryButtons(bool u, bool r) override {
    undoEnabled = u;
    redoEnabled = r;
  }
  void setTitles(const ProjectLine& l, const std::string& w) override {
    line = l;
    window = w;
  }
};

struct FakeToast : Toast {
  std::vector<std::string> shown;
  std::vector<bool> ok;
  void show(const std::string& text, bool success) override {
    shown.push_back(text);
    ok.push_back(success);
  }
};

// Every read and write fails.
struct BrokenSettings : SettingsStore {
  int writes = 0;
  std::optional<std::string> read(const std::string&) override { throw std::runtime_error("kaputt"); }
  void write(const std::string&, const std::string&) override {
    ++writes;
    throw std::runtime_error("kaputt");
  }
};

// Holds builds on the build thread until the test opens it.
class Gate {
 public:
  void pass() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    opened_.wait(lock, [this] { return open_; });
    --waiting_;
  }
  void close() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  int waiting() {
    std::lock_guard lock(mutex_);
    return waiting_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = true;
  int waiting_ = 0;
};

// Builds and layouts may run on the build thread while the test reads these.
struct TemplateProbe {
  std::atomic<int> builds{0};
  std::atomic<int> layouts{0};
  std::atomic<bool> fail{false};
  Gate gate;  // every build passes it first
};

// id "box": width, depth (10…100), note text, secret text `code`, colour;
// presets "Klein" (10 × 10) and "Groß" (80 × 80).
TemplateDef boxTemplate(TemplateProbe& probe);
// id "plate": shape, format, width, height, thickness, hole, border, relief,
// colorBase, colorRelief; elements with defaults (qr, symbol, text) and a
// layout that puts element i at x = 10 i, y = 0.
TemplateDef plateTemplate(TemplateProbe& probe);

// Runs the event loop until `done` holds or `limitMs` passed.
inline bool waitFor(const std::function<bool()>& done, int limitMs = 2000) { return test::waitFor(done, limitMs); }

}  // namespace kantholz::editor::testing
