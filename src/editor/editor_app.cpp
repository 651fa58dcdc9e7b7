/*
 * Drives the template editor. It holds the current parameter values and plate elements, submits
 * each change as a replaceable build to the runner, and applies the returned outcomes to the
 * preview, summary, print panel, draft and history. Serial numbers from submitted_ let
 * applyOutcome ignore results of a template opened earlier. Text edits wait for the typing timer.
 * History steps and autosaves wait on their own timers while building() holds, so a drag becomes
 * one step. A layout is asked for through layoutPending_; the arranged elements return with the
 * build outcome and are folded into the history and the saved signature without adding a step.
 */
#include "editor/editor_app.h"

#include <QCoro/QCoroSignal>

#include <algorithm>
#include <cmath>
#include <iostream>

#include "editor/json_util.h"
#include "editor/save_files.h"
#include "lettering/qr.h"
#include "plate/element_json.h"

namespace kantholz::editor {
namespace {

constexpr const char* kFlushNote =
    "Bündige Einlagen brauchen einen Mehrfarbdrucker (z. B. AMS oder MMU). Mit Filamentwechsel per Pause geht "
    "nur „Erhaben“ (siehe „Drucken“).";

// The value × 10 rounded to the nearest integer (halves upwards), divided by 10.
double roundTenth(double x) { return std::floor(x * 10 + 0.5) / 10; }

// Lower limit that scaleElement applies per element kind: QR codes 8, symbols 3, every other kind
// 1.5.
double minimumSize(const std::string& kind) {
  if (kind == "qr") return 8;
  if (kind == "symbol") return 3;
  return 1.5;
}

// Only text parameters flagged secret count; valuesJson uses this to leave them out of drafts.
bool isSecretKey(const TemplateDef& def, std::string_view key) {
  for (const ParamDef& p : def.params)
    if (p.key == key && p.type == ParamType::Text && p.secret) return true;
  return false;
}

// A key missing from both sides counts as equal; missing on one side only counts as a difference.
bool sameValue(const ParamValues& a, const ParamValues& b, std::string_view key) {
  const ParamValue* x = a.find(key);
  const ParamValue* y = b.find(key);
  if (!x || !y) return x == y;
  return *x == *y;
}

// Every member, the password included: snapshots live only in memory.
Json elementSnapshot(const PlateElement& e) {
  Json j = Json::object();
  // JsonText members are parsed without exceptions, so unreadable text becomes a discarded JSON
  // value rather than a throw.
  for (const auto& [key, value] : e.members) {
    if (const double* d = std::get_if<double>(&value))
      j[key] = numberJson(*d);
    else if (const bool* b = std::get_if<bool>(&value))
      j[key] = *b;
    else if (const std::string* s = std::get_if<std::string>(&value))
      j[key] = *s;
    else
      j[key] = Json::parse(std::get<JsonText>(value).text, nullptr, false);
  }
  return j;
}

// A non-object gives an empty set, and entries that paramValueFromJson cannot read are skipped
// rather than reported.
ParamValues valuesFromJson(const Json& j) {
  ParamValues values;
  if (!j.is_object()) return values;
  for (const auto& [key, v] : j.items())
    if (auto value = paramValueFromJson(v)) values.set(key, *value);
  return values;
}

// A text parameter differs: the person is typing.
bool textParamChanged(const TemplateDef& def, const ParamValues& now, const ParamValues& before) {
  for (const ParamDef& p : def.params)
    if (p.type == ParamType::Text && !sameValue(now, before, p.key)) return true;
  return false;
}

// One of the element's free texts differs (its lines, the QR code's text or
// its Wi-Fi name and password): typed in the panel.
bool textMemberChanged(const PlateElement& before, const PlateElement& now) {
  // A member missing on both sides is unchanged; adding or removing one counts as typing, as does
  // a changed value.
  for (const char* key : {"text", "qrText", "ssid", "password"}) {
    const ElementValue* a = before.find(key);
    const ElementValue* b = now.find(key);
    if ((a == nullptr) != (b == nullptr) || (a && !(*a == *b))) return true;
  }
  return false;
}

// With def null, as for history snapshots, every value is kept; with a template, its secret text
// parameters are dropped.
Json valuesJson(const ParamValues& values, const TemplateDef* def) {
  Json j = Json::object();
  for (const auto& [key, value] : values)
    if (!def || !isSecretKey(*def, key)) j[key] = paramValueJson(value);
  return j;
}

}  // namespace

// Without a given runner, builds go to a BuildThread; a caller may pass another runner such as
// SynchronousRunner.
EditorApp::EditorApp(BuildContext ctx, SettingsStore& settings, PreviewPort& preview, EditorView& view, Toast& toast,
                     EditorTiming timing, std::unique_ptr<BuildRunner> runner, QObject* parent)
    : QObject(parent),
      ctx_(ctx),
      settings_(settings),
      preview_(preview),
      view_(view),
      toast_(toast),
      runner_(runner ? std::move(runner) : std::make_unique<BuildThread>()) {
  typingTimer_.setSingleShot(true);
  typingTimer_.setInterval(timing.typingMs);
  // Each keystroke restarts this single-shot timer, so only the pause after the last one triggers
  // a build.
  connect(&typingTimer_, &QTimer::timeout, this, [this] { rebuild(); });
  // While the model is behind the values (a drag whose builds follow each
  // other), the history step and the autosave wait for the build that
  // catches up, so a drag stays one step and saves its final state.
  histTimer_.setSingleShot(true);
  histTimer_.setInterval(timing.historyMs);
  connect(&histTimer_, &QTimer::timeout, this, [this] {
    if (building())
      histTimer_.start();
    else
      record();
  });
  autosaveTimer_.setSingleShot(true);
  autosaveTimer_.setInterval(timing.autosaveMs);
  connect(&autosaveTimer_, &QTimer::timeout, this, [this] {
    if (building())
      autosaveTimer_.start();
    else
      auto saving = autosave();
  });
  // An absent key is read as the empty text and handed to parsePrintSettings like any stored text.
  print_ = parsePrintSettings(settings_.readOr(kPrintSettingsKey, ""));
}

// The runner goes first: it waits for a running build, which reads the
// template and the font, and drops the results still on their way here.
EditorApp::~EditorApp() { runner_.reset(); }

// --- opening ---------------------------------------------------------------

ProjectContent EditorApp::load(const TemplateDef& def) {
  // A missing, unreadable or non-object draft gives empty content. Elements are taken only as an
  // array and otherwise stay unset, which select tells apart from an empty list.
  ProjectContent content;
  const std::string text = settings_.readOr(kDraftKeyPrefix + def.id, "");
  const Json stored = parseJsonLimited(text);
  if (stored.is_discarded() || !stored.is_object()) return content;
  if (auto it = stored.find("values"); it != stored.end()) content.values = valuesFromJson(*it);
  if (auto it = stored.find("elements"); it != stored.end() && it->is_array()) content.elements = elementsFromJson(*it);
  return content;
}

// Order matters: prev_ equals values_ so that onParams sees no change, and savedSig_ and the
// history are taken after rebuild has set up the state they capture.
void EditorApp::select(const TemplateDef& def, std::optional<ProjectContent> given) {
  template_ = &def;
  passwordAwaited_.clear();
  const bool fromDocument = given.has_value();
  const ProjectContent source = fromDocument ? std::move(*given) : load(def);

  values_ = defaultValues(def);
  values_.overlay(source.values);
  prev_ = values_;
  selected_.reset();

  els_.clear();
  layoutPending_ = false;
  if (def.elements) {
    // A document's empty list falls back to the template defaults, while a remembered draft's
    // empty list is kept. Without any stored list, the defaults are used and laid out.
    if (fromDocument && source.elements && !source.elements->empty()) {
      els_ = *source.elements;
    } else if (!fromDocument && source.elements) {
      els_ = *source.elements;  // a remembered empty list stays empty
    } else if (def.elements->defaults) {
      els_ = def.elements->defaults();
      layoutPending_ = true;  // arranged by the first build
    }
  }
  // Only defaults awaiting their layout mark the opened state as incomplete; applyLayout then
  // keeps such a document counted as saved.
  layoutCompletesOpened_ = layoutPending_;

  view_.showTemplate(def);
  view_.renderForm(def, values_);
  markPreset();
  view_.renderElements(els_, selected_);
  // The oblique view frames the opened template's own model, which comes
  // back from the build thread after this returns.
  framePending_ = true;
  // Example: submitted_ 7 gives opened_ 8; the rebuild below gets serial 8, and outcomes 7 and
  // lower are ignored.
  opened_ = submitted_ + 1;  // results of the template before are not shown
  rebuild();
  savedSig_ = sig();
  updateTitle();
  resetHistory();
}

void EditorApp::navigate(const TemplateDef& def) {
  // The id comparison treats a different definition with the same id as the template already open.
  if (template_ && (template_ == &def || template_->id == def.id)) return;
  // The save takes the document's state now; nothing waits for it.
  auto saving = flushAutosave();
  doc_ = ProjectDoc{};
  select(def);
}

// --- building ----------------------------------------------------------------

void EditorApp::rebuildAfterTyping() {
  view_.setBusy(true);
  typingTimer_.start();
}

void EditorApp::rebuild() {
  typingTimer_.stop();
  if (!template_) return;
  view_.setBusy(true);
  // Serials rise with each submission, and the runner returns outcomes in the same order.
  const std::uint64_t serial = ++submitted_;
  elementsChangedUnbuilt_ = false;
  // The request copies the values and elements, so later edits here do not touch what the build
  // thread reads; layoutPending_ travels along.
  auto request = std::make_shared<const BuildRequest>(BuildRequest{template_, ctx_, values_, els_, layoutPending_});
  auto outcome = std::make_shared<BuildOutcome>();
  // Replaceable: when a newer build arrives before this one starts, neither runBuild nor
  // applyOutcome runs for it.
  runner_->submit({[request, outcome] { *outcome = runBuild(*request); },
                   [this, serial, outcome] { applyOutcome(serial, std::move(*outcome)); }, true});
}

void EditorApp::applyOutcome(std::uint64_t serial, BuildOutcome outcome) {
  // Recorded before any early return, so a result that is ignored still counts as returned.
  returned_ = serial;
  // Results come back in order, so this one is newer than the model shown;
  // it is shown even when the values have moved on meanwhile (their build
  // follows), unless it is of the template opened before.
  if (serial < opened_) return;
  // A layout arranges the elements as they were asked for; when they have
  // changed since, the build that follows lays out the current list.
  if (outcome.laidOut && (building() || elementsChangedUnbuilt_)) {
    if (!building()) rebuild();  // the panel completed an element without a build
    return;
  }

  if (outcome.laidOut) applyLayout(std::move(*outcome.laidOut));
  try {
    // A failed build reaches the same handler as an error while applying, so both show the note
    // and keep the previous model.
    if (!outcome.result) throw std::runtime_error(outcome.error);
    BuildResult& next = *outcome.result;
    preview_.setModel(outcome.preview);
    frameOpenedTemplate();
    std::size_t released = 0;
    if (result_) {
      // Dropping the old result releases its meshes; count the distinct
      // solids that go.
      std::vector<geo::Solid> gone;
      // Each old solid that is shared with no new part, no new display piece and no earlier entry
      // counts once. For example, old parts A and B with display A, against new part B, give
      // released 1.
      auto consider = [&](const geo::Solid& s) {
        for (const ModelPart& p : next.parts)
          if (p.solid.sameAs(s)) return;
        for (const DisplayPart& d : next.display)
          if (d.solid.sameAs(s)) return;
        for (const geo::Solid& g : gone)
          if (g.sameAs(s)) return;
        gone.push_back(s);
      };
      for (const ModelPart& p : result_->parts) consider(p.solid);
      for (const DisplayPart& d : result_->display) consider(d.solid);
      released = gone.size();
    }
    result_ = std::move(next);
    resultTemplate_ = template_;
    resultVolume_ = outcome.volume;
    resultGroups_ = std::move(outcome.groups);
    lastReleased_ = released;
    // Reached only after a successful build, so drafts, autosave and history steps always describe
    // a built state.
    persist();
    renderSummary();
    renderPrint();
  } catch (const std::exception& e) {
    const std::string message = std::string("Das Modell konnte nicht berechnet werden: ") + e.what();
    std::cerr << "Fehler: " << message << '\n';
    view_.renderNotes({message});
    frameOpenedTemplate();  // the previous model stays; the camera still resets
  }
  // Busy state and buildsFinished wait for the last outstanding build; finishBuilds awaits that
  // signal.
  if (building()) return;
  view_.setBusy(false);
  emit buildsFinished();
}

void EditorApp::frameOpenedTemplate() {
  // Set by select, so the camera resets once per opened template, on its first outcome, whether
  // that succeeded or failed.
  if (!framePending_) return;
  framePending_ = false;
  preview_.view("iso");
}

void EditorApp::applyLayout(ElementList laidOut) {
  // The layout completes the state it was asked for: where the history
  // stands on that state, it now stands on the arranged one, so opening a
  // plate or redoing a format switch adds no step of its own.
  const bool historyHere = history_.standsOn(snapshot());
  // Likewise an opened document whose elements wait for their layout is
  // saved as it was opened.
  const bool savedHere = layoutCompletesOpened_ && !savedSig_.empty() && savedSig_ == sig();
  els_ = std::move(laidOut);
  layoutPending_ = false;
  layoutCompletesOpened_ = false;
  if (historyHere) history_.restate(snapshot());
  if (savedHere) savedSig_ = sig();
  view_.renderElements(els_, selected_);
}

QCoro::Task<> EditorApp::finishBuilds() {
  // A build still waiting on the typing timer is started now, so it is awaited as well.
  if (typingTimer_.isActive()) rebuild();
  // Checked again after each signal, since a new build may be submitted before this coroutine
  // resumes.
  while (building()) {
    auto finished = qCoro(this, &EditorApp::buildsFinished);
    co_await finished;
  }
}

// --- the form ----------------------------------------------------------------

void EditorApp::setValue(const std::string& key, ParamValue value) { values_.set(key, std::move(value)); }

void EditorApp::onParams() {
  if (!template_) return;
  const bool typed = textParamChanged(*template_, values_, prev_);
  if (!template_->elements) {
    prev_ = values_;
    typed ? rebuildAfterTyping() : rebuild();
    return;
  }
  bool relayout = false;
  bool refreshForm = false;
  // Read before any swap below; the resize factors compare these new sizes with prev_.
  const double width = numberValue(values_, "width");
  const double height = numberValue(values_, "height");
  if (!sameValue(values_, prev_, "format")) {
    const bool portrait = textValue(values_, "format") == "portrait";
    // Swaps only when the chosen format disagrees with the sides. Example: width 100 and height 50
    // with portrait become width 50 and height 100.
    if (portrait != (height > width)) {
      values_.set("width", height);
      values_.set("height", width);
    }
    relayout = true;
    refreshForm = true;
  } else if (!sameValue(values_, prev_, "width") || !sameValue(values_, prev_, "height")) {
    // Elements scale with the plate. Example: width 100 to 150 gives fx 1.5, moving x 10 to 15. A
    // circle scales y by fx too. Division by zero gives a non-finite factor, taken as 1.
    auto factor = [](double now, double before) {
      const double f = now / before;
      return std::isfinite(f) ? f : 1.0;  // a stored size of 0 moves nothing
    };
    const double fx = factor(width, numberValue(prev_, "width"));
    const double fy = factor(height, numberValue(prev_, "height"));
    const bool circle = textValue(values_, "shape") == "circle";
    for (PlateElement& e : els_) {
      e.set("x", e.x() * fx);
      e.set("y", e.y() * (circle ? fx : fy));
    }
    // Crossing the square flips the stored format to match; equal sides count as landscape.
    const std::string format = height > width ? "portrait" : "landscape";
    if (textValue(values_, "format") != format) {
      values_.set("format", format);
      refreshForm = true;
    }
  }
  // A change of shape, hole or border also asks for a new layout.
  if (!sameValue(values_, prev_, "shape") || !sameValue(values_, prev_, "hole") || !sameValue(values_, prev_, "border"))
    relayout = true;
  prev_ = values_;
  if (refreshForm) {
    view_.renderForm(*template_, values_);
    markPreset();
  }
  if (relayout) {
    // A switch or a choice, never a slider: arranged and built at once.
    layoutPending_ = true;
    layoutCompletesOpened_ = false;
    rebuild();
  } else {
    typed ? rebuildAfterTyping() : rebuild();
  }
}

// The first preset whose every value equals the current one wins; values the preset does not name
// are ignored. With no match, the custom label is shown, and the label shown is returned.
std::string EditorApp::markPreset() {
  std::string label = kCustomPresetLabel;
  if (template_)
    for (const Preset& preset : template_->presets) {
      bool all = true;
      for (const auto& [key, value] : preset.values) {
        const ParamValue* current = values_.find(key);
        if (!current || !(*current == value)) {
          all = false;
          break;
        }
      }
      if (all) {
        label = preset.label;
        break;
      }
    }
  view_.markPreset(label);
  return label;
}

void EditorApp::choosePreset(const std::string& label) {
  if (!template_ || label == kCustomPresetLabel) return;
  for (const Preset& preset : template_->presets)
    if (preset.label == label) {
      // onParams runs first, so its format and resize adjustments are in place before the form is
      // redrawn.
      values_.overlay(preset.values);
      onParams();
      view_.renderForm(*template_, values_);
      markPreset();
      return;
    }
}

// --- elements ----------------------------------------------------------------

PlateElement* EditorApp::findElement(const std::string& id) {
  for (PlateElement& e : els_)
    if (e.id() == id) return &e;
  return nullptr;
}

void EditorApp::addElement(const std::string& kind) {
  if (!template_ || !template_->elements) return;
  PlateElement e = newElement(kind);
  // A new element starts at 0,0, unrotated and selected.
  e.set("x", 0.0);
  e.set("y", 0.0);
  e.set("rot", 0.0);
  selected_ = e.id();
  els_.push_back(std::move(e));
  preview_.setSelected(selected_);
  view_.renderElements(els_, selected_);
  rebuild();
}

void EditorApp::removeElement(const std::string& id) {
  const auto it = std::find_if(els_.begin(), els_.end(), [&](const PlateElement& e) { return e.id() == id; });
  if (it == els_.end()) return;
  els_.erase(it);
  if (selected_ == id) {
    selected_.reset();
    preview_.setSelected(selected_);
  }
  view_.renderElements(els_, selected_);
  rebuild();
}

void EditorApp::duplicateElement(const std::string& id) {
  const PlateElement* original = findElement(id);
  if (!original) return;
  PlateElement copy = *original;
  // A fresh id keeps lookups and selection by id unique; the copy sits at +4 in x and −4 in y from
  // the original.
  copy.set("id", newElementId());
  copy.set("x", original->x() + 4);
  copy.set("y", original->y() - 4);
  selected_ = copy.id();
  els_.push_back(std::move(copy));
  preview_.setSelected(selected_);
  view_.renderElements(els_, selected_);
  rebuild();
}

void EditorApp::selectElement(const std::optional<std::string>& id) {
  selected_ = id;
  preview_.setSelected(selected_);
  view_.renderElements(els_, selected_);
}

void EditorApp::selectFromPreview(const std::optional<std::string>& id) {
  selected_ = id;
  view_.renderElements(els_, selected_);
}

// An element that is no longer in the list is ignored, but a build is still submitted.
void EditorApp::elementChanged(const PlateElement& element) {
  bool typed = false;
  if (PlateElement* e = findElement(element.id())) {
    typed = textMemberChanged(*e, element);
    *e = element;
  }
  typed ? rebuildAfterTyping() : rebuild();
}

// No build here: elementsChangedUnbuilt_ makes applyOutcome drop a returning layout and rebuild
// from this list.
void EditorApp::completeElement(const PlateElement& element) {
  if (PlateElement* e = findElement(element.id())) {
    *e = element;
    elementsChangedUnbuilt_ = true;
  }
}

void EditorApp::autoLayout() {
  if (!template_ || !template_->elements) return;
  layoutPending_ = true;
  layoutCompletesOpened_ = false;  // an edit: an undo step, and saved
  rebuild();
}

void EditorApp::moveElement(const std::string& id, double dx, double dy) {
  PlateElement* e = findElement(id);
  if (!e) return;
  // Positions stay on a 0.1 grid. Example: x 3.04 moved by 0.5 gives roundTenth(3.54) = 3.5.
  e->set("x", roundTenth(e->x() + dx));
  e->set("y", roundTenth(e->y() + dy));
  view_.renderElements(els_, selected_);
  rebuild();
}

void EditorApp::scaleElement(const std::string& id, double factor) {
  PlateElement* e = findElement(id);
  if (!e) return;
  // Example: a QR code of size 10 scaled by 0.5 gives 5, which is raised to its minimum of 8.
  e->set("size", std::max(minimumSize(e->kind()), roundTenth(e->size() * factor)));
  view_.renderElements(els_, selected_);
  rebuild();
}

bool EditorApp::keyPressed(Key key, bool shift) {
  if (!selected_) return false;
  PlateElement* e = findElement(*selected_);
  if (!e) return false;
  // Shift moves ten times as far, 5 instead of 0.5; Up raises y and Down lowers it.
  const double step = shift ? 5 : 0.5;
  double dx = 0;
  double dy = 0;
  // The delete keys and Escape return early, without moving the element or rebuilding here.
  switch (key) {
    case Key::Delete:
    case Key::Backspace:
      removeElement(*selected_);
      return true;
    case Key::Escape:
      selected_.reset();
      preview_.setSelected(selected_);
      view_.renderElements(els_, selected_);
      return true;
    case Key::Up:
      dy = step;
      break;
    case Key::Down:
      dy = -step;
      break;
    case Key::Left:
      dx = -step;
      break;
    case Key::Right:
      dx = step;
      break;
  }
  e->set("x", roundTenth(e->x() + dx));
  e->set("y", roundTenth(e->y() + dy));
  view_.renderElements(els_, selected_);
  rebuild();
  return true;
}

// --- print settings -----------------------------------------------------------

void EditorApp::setPrintSettings(const PrintSettings& settings) {
  print_ = settings;
  // Stored globally, not per document; the summary is redrawn too, because its flush note and
  // colour-change text depend on these settings.
  settings_.writeQuietly(kPrintSettingsKey, serializePrintSettings(print_));
  renderPrint();
  renderSummary();
}

void EditorApp::applyPrintValue(const std::string& key, ParamValue value) {
  if (!template_) return;
  values_.set(key, std::move(value));
  // prev_ is set directly, so the next onParams sees no change in this value and skips its format
  // and resize handling.
  prev_ = values_;
  view_.renderForm(*template_, values_);
  markPreset();
  rebuild();
}

// --- history -------------------------------------------------------------------

std::string EditorApp::snapshot() const {
  Json j = Json::object();
  j["values"] = valuesJson(values_, nullptr);
  Json els = Json::array();
  for (const PlateElement& e : els_) els.push_back(elementSnapshot(e));
  j["els"] = std::move(els);
  // Elements that still wait for their layout are a state of their own: a
  // snapshot taken then is laid out again when it is applied.
  if (layoutPending_) j["layout"] = true;
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void EditorApp::resetHistory() {
  histTimer_.stop();
  history_.reset(snapshot());
  updateHistButtons();
}

void EditorApp::recordSoon() { histTimer_.start(); }

// The buttons are refreshed only when history_.record reports a step as added.
void EditorApp::record() {
  histTimer_.stop();
  if (history_.record(snapshot())) updateHistButtons();
}

void EditorApp::undo() {
  // Unrecorded edits become a step first, so undo leaves the current state rather than skipping
  // it.
  record();
  if (std::optional<std::string> entry = history_.undo()) applySnap(*entry);
}

void EditorApp::redo() {
  record();
  if (std::optional<std::string> entry = history_.redo()) applySnap(*entry);
}

void EditorApp::applySnap(const std::string& s) {
  // Restated first, so the history stands on the entry that is applied next.
  history_.restate(s);
  const Json j = parseJsonLimited(s);
  // An unreadable entry keeps the current values and elements, yet still refreshes the view and
  // rebuilds.
  if (!j.is_discarded() && j.is_object()) {
    values_ = valuesFromJson(j.contains("values") ? j["values"] : Json());
    prev_ = values_;
    els_.clear();
    if (auto it = j.find("els"); it != j.end() && it->is_array())
      for (const Json& e : *it)
        if (auto element = elementFromJson(e)) els_.push_back(std::move(*element));
    const auto layout = j.find("layout");
    // A snapshot taken while a layout was pending is laid out again by the rebuild below.
    layoutPending_ = layout != j.end() && layout->is_boolean() && layout->get<bool>();
    layoutCompletesOpened_ = false;
  }
  if (selected_ && !findElement(*selected_)) {
    selected_.reset();
    preview_.setSelected(selected_);
  }
  if (template_) {
    view_.renderForm(*template_, values_);
    markPreset();
  }
  view_.renderElements(els_, selected_);
  rebuild();
  updateHistButtons();
}

bool EditorApp::canUndo() const { return history_.canUndo(snapshot()); }

void EditorApp::updateHistButtons() { view_.setHistoryButtons(canUndo(), canRedo()); }

// --- Wi-Fi passwords ------------------------------------------------------------

void EditorApp::awaitPasswords() {
  // Rebuilt from scratch each time: only elements whose Wi-Fi password is missing right now are
  // awaited.
  passwordAwaited_.clear();
  for (const PlateElement& e : els_)
    if (wifiPasswordMissing(e)) passwordAwaited_.insert(e.id());
  if (passwordAwaited_.empty()) return;
  view_.renderElements(els_, selected_);  // the codes are marked
  // A build of this state that came back already gets the note now.
  if (result_ && resultTemplate_ == template_ && !building()) renderSummary();
}

bool EditorApp::passwordAwaited(const PlateElement& element) const {
  // Both must hold, so an element stops being awaited once its password is filled in, even though
  // the set is not cleared.
  return passwordAwaited_.count(element.id()) && wifiPasswordMissing(element);
}

// --- remembered drafts ---------------------------------------------------------

std::string EditorApp::draftRecord() const {
  // Unlike snapshot, this leaves out the template's secret text parameters.
  Json j = Json::object();
  j["values"] = valuesJson(values_, template_);
  j["elements"] = elementsToJson(els_);
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void EditorApp::persist() {
  scheduleAutosave();
  // Library documents (doc_.id set) go through the autosave instead; a draft is written only for
  // unsaved work, and not while draftHeld_ is set.
  if (!doc_.id && template_ && !draftHeld_) settings_.writeQuietly(kDraftKeyPrefix + template_->id, draftRecord());
  updateTitle();
  recordSoon();
  updateHistButtons();
}

void EditorApp::updateTitle() {
  ProjectLine line;
  std::string window;
  if (doc_.id) {
    line.text = doc_.name;
    if (doc_.parent && folderName)
      if (auto folder = folderName(*doc_.parent)) line.text = *folder + " / " + doc_.name;
    line.tooltip = "Wird automatisch gespeichert und mit deinem Konto abgeglichen";
    window = doc_.name + " · Kantholz";
  } else {
    // The document's name comes first, then the template's name, then the empty text.
    const std::string name = !doc_.name.empty() ? doc_.name : template_ ? template_->name : std::string();
    line.text = name + " · nicht gespeichert";
    line.tooltip = "Entwurf: mit „Speichern“ in deinem Konto ablegen";
    line.draft = true;
    window = (doc_.name.empty() ? std::string("Unbenannt") : doc_.name) + " · Kantholz";
  }
  view_.setTitles(line, window);
}

// --- output --------------------------------------------------------------------

void EditorApp::renderSummary() {
  if (!result_) return;
  std::vector<std::string> notes = result_->notes;
  // Flush inlays need multicolour printing, so single mode adds the note.
  if (textValue(values_, "relief") == "flush" && print_.mode == "single") notes.push_back(kFlushNote);
  if (std::any_of(els_.begin(), els_.end(), [this](const PlateElement& e) { return passwordAwaited(e); })) {
    // The reopened card's own note says more than the build's "not yet".
    std::erase(notes, std::string(lettering::kQrWpaNoPasswordNote));
    notes.emplace_back(lettering::kQrMissingPasswordNote);
  }
  view_.renderNotes(notes);

  // The height comes from the preview model, while width and depth come from the build's size.
  const double z = preview_.modelSize().z;
  // mm³ to cm³. Example: 12 400 mm³ gives 12,4 cm³ and, at 1.24 g per cm³, about 15 g of PLA.
  const double volume = resultVolume_ / 1000;

  Summary summary;
  summary.sizeText = formatGermanOneDecimal(result_->size.w) + " × " + formatGermanOneDecimal(result_->size.h) + " × " +
                     formatGermanOneDecimal(z) + " mm";
  summary.stats.push_back({"Größe", summary.sizeText, true, false});
  summary.stats.push_back({"Volumen", formatGermanOneDecimal(volume) + " cm³", false, false});
  summary.stats.push_back({"Filament (PLA)", "≈ " + integerText(roundHalfUp(volume * 1.24)) + " g", false, false});
  if (result_->colorChangeAt)
    summary.stats.push_back({"Farbwechsel", colorChangeSummary(print_, *result_->colorChangeAt), true, true});
  view_.renderSummary(summary);
}

void EditorApp::renderPrint() {
  // The panel is shown only for builds with a colour-change height; otherwise it is cleared.
  if (!result_ || !result_->colorChangeAt) {
    view_.renderPrint(std::nullopt);
    return;
  }
  PrintPanel panel;
  panel.settings = print_;
  panel.colorChangeAt = *result_->colorChangeAt;
  // Thickness is passed only when it is stored as a number; otherwise the panel keeps its default.
  if (const ParamValue* t = values_.find("thickness"))
    if (const double* d = std::get_if<double>(t)) panel.thickness = *d;
  panel.guide = printGuide(print_, values_, panel.colorChangeAt, panel.thickness);
  view_.renderPrint(panel);
}

}  // namespace kantholz::editor
