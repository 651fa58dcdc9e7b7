// EditorApp's library documents: the open instance as a file of the user's
// library, autosaved into it, saved, created, opened, imported, exported,
// and kept up to date with changes from other devices.
#include <QDateTime>
#include <QPointer>

#include <QCoro/QCoroSignal>

#include <algorithm>
#include <iostream>

#include "editor/editor_app.h"
#include "editor/project_file.h"

namespace kantholz::editor {
namespace {

// Shown by openItem as an error-styled toast when asksForWifiPassword finds a Wi-Fi QR element in
// the opened record whose password must be typed again.
constexpr const char* kWifiPasswordToast =
    "WLAN-Passwort bitte neu eingeben. Es wird aus Sicherheitsgründen nie gespeichert";
// The most uploads of one file that noteWritten remembers. A 33rd drops the oldest, so wroteHere
// recognises only the last 32 records written for the open id.
constexpr std::size_t kWrittenStatesKept = 32;
// Shown by onStoreChange when the store no longer lists the open file; the document then stays
// open without an id.
constexpr const char* kDeletedElsewhereToast =
    "Die Datei wurde auf einem anderen Gerät gelöscht. Mit „Speichern“ legst du sie neu an.";

// Indents by two spaces, ends with a newline and replaces invalid UTF-8 instead of throwing. The
// same text is what parseProject reads here and what exportItem writes to disk.
std::string recordText(const Json& record) { return record.dump(2, ' ', false, Json::error_handler_t::replace) + "\n"; }

// The record's project as the editor would hold it; none when it is no project.
std::optional<ParsedProject> readRecord(const Json& record, const std::vector<TemplateDef>& templates) {
  // parseProject refuses a record by throwing ProjectFileError, which becomes none here; any other
  // exception reaches the caller.
  try {
    return parseProject(recordText(record), templates);
  } catch (const ProjectFileError&) {
    return std::nullopt;
  }
}

// True when some element object has kind "qr" and qrMode "wifi" and its security is missing, not a
// string, or not "nopass". A missing or non-array "elements" gives false, and non-object entries
// are skipped.
bool asksForWifiPassword(const Json& record) {
  const auto els = record.find("elements");
  if (els == record.end() || !els->is_array()) return false;
  for (const Json& e : *els) {
    if (!e.is_object()) continue;
    const auto kind = e.find("kind");
    const auto mode = e.find("qrMode");
    const auto security = e.find("security");
    if (kind == e.end() || *kind != "qr" || mode == e.end() || *mode != "wifi") continue;
    if (security == e.end() || !security->is_string() || security->get<std::string>() != "nopass") return true;
  }
  return false;
}

}  // namespace

// Each run of the characters \/:*?"<>| becomes one '_', ASCII whitespace is trimmed from both ends
// and kProjectExtension is appended. Example: "  Schild: Tür?  " gives "Schild_ Tür_" before the
// extension; other bytes pass unchanged.
std::string exportFileName(const std::string& itemName) {
  std::string out;
  // Whether the last character written replaced a forbidden run, so "a::b" gives "a_b" and not
  // "a__b".
  bool inRun = false;
  for (char c : itemName) {
    if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) {
      if (!inRun) out += '_';
      inRun = true;
    } else {
      out += c;
      inRun = false;
    }
  }
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!out.empty() && blank(out.back())) out.pop_back();
  std::size_t start = 0;
  while (start < out.size() && blank(out[start])) ++start;
  out.erase(0, start);
  // Reached only for an empty or all-whitespace name; a name made only of forbidden characters
  // still leaves one '_'.
  if (out.empty()) out = "Projekt";
  return out + "." + kProjectExtension;
}

// --- the document's state ------------------------------------------------------

std::string EditorApp::sig() const {
  if (!template_) return {};
  // Passes empty version and time-stamp arguments and removes "saved", so neither the app version
  // nor the save time changes the string that dirty, autosave and onStoreChange compare.
  Json record = parseJsonLimited(serializeProject(*template_, values_, els_, "", ""));
  record.erase("saved");
  return record.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A draft (no id) is never dirty, so autosave never uploads one. An empty savedSig_ means no
// baseline has been taken yet and also counts as clean.
bool EditorApp::dirty() const { return doc_.id && !savedSig_.empty() && sig() != savedSig_; }

Json EditorApp::projectData() const {
  if (!template_) return Json::object();
  // The record actually uploaded: unlike sig() it carries kAppVersion. It is an empty object
  // without a template.
  return parseJsonLimited(serializeProject(*template_, values_, els_, kAppVersion));
}

std::string EditorApp::thumbnail() { return documentView_ ? documentView_->thumbnail() : std::string(); }

const TemplateDef* EditorApp::findTemplate(const std::string& id) const {
  // Linear search by id; null when no template list is loaded or the id is unknown.
  if (!templates_) return nullptr;
  for (const TemplateDef& def : *templates_)
    if (def.id == id) return &def;
  return nullptr;
}

void EditorApp::setStore(DocumentStore* store) {
  if (store_ == store) return;
  disconnect(storeChanged_);
  autosaveTimer_.stop();
  ++storeGeneration_;  // saves still queued for the previous library are dropped
  // The queued signature belongs to the old library; keeping it would make the first autosave into
  // the new one skip an identical state.
  queuedSig_.clear();
  store_ = store;
  if (store_) {
    storeChanged_ = connect(store_, &DocumentStore::changed, this, &EditorApp::onStoreChange);
    // Reads store_ at call time rather than holding the pointer it had when set.
    folderName = [this](const std::string& id) -> std::optional<std::string> {
      return store_ ? store_->folderName(id) : std::nullopt;
    };
  } else {
    folderName = nullptr;
    // keepDraft acts only on a changed draft. An open library file instead loses its id, name and
    // folder on the next line and stays open as a draft.
    keepDraft();
    doc_ = ProjectDoc{};
    updateTitle();
  }
}

// --- autosave --------------------------------------------------------------------

void EditorApp::scheduleAutosave() {
  // Only a dirty state starts the timer, so a draft or a clean file schedules nothing.
  if (dirty()) autosaveTimer_.start();
}

QCoro::Task<> EditorApp::autosave() {
  autosaveTimer_.stop();
  if (store_ && doc_.id && dirty()) {
    SaveJob job;
    job.sig = sig();
    // A save of exactly this state is queued already.
    if (job.sig != queuedSig_) {
      // Everything the save writes is taken now: the document may be left
      // before the saves ahead of it have ended.
      job.id = *doc_.id;
      job.parent = doc_.parent;
      job.name = doc_.name;
      job.data = projectData();
      job.thumb = thumbnail();
      job.storeGeneration = storeGeneration_;
      // Set before the upload and cleared by runSave on failure, so further autosaves of the same
      // state during a slow upload add no job.
      queuedSig_ = job.sig;
      // Tickets are numbered 1, 2, 3 … in call order, and runSave waits for the previous ticket,
      // so uploads reach the store one after another. The task is not awaited here.
      auto running = runSave(std::move(job), ++saveTickets_);
    }
  }
  // Waits for the highest ticket issued so far. This covers this job and every earlier one, even
  // when nothing new was queued.
  auto waiting = waitForSaves(saveTickets_);
  co_await waiting;
}

// Waiting for a save is resumed directly when it ends, not through a queued
// signal: a second save may end before the event loop delivered the first.
struct EditorApp::SavesDone {
  EditorApp* app;
  std::uint64_t ticket;
  // Ready once savesDone_ has reached the ticket; ticket 0, which runSave asks for when its own
  // ticket is 1, never suspends.
  bool await_ready() const noexcept { return app->savesDone_ >= ticket; }
  // Parked with its ticket until endSave raises savesDone_ to it.
  void await_suspend(std::coroutine_handle<> waiter) { app->saveWaiters_.emplace_back(ticket, waiter); }
  void await_resume() const noexcept {}
};

QCoro::Task<> EditorApp::waitForSaves(std::uint64_t ticket) {
  SavesDone done{this, ticket};
  co_await done;
}

void EditorApp::endSave() {
  // Saves end in ticket order, because each runSave first waits for ticket - 1, so this counter
  // equals the highest finished ticket.
  ++savesDone_;
  std::vector<std::coroutine_handle<>> ready;
  // Ready waiters are removed before any is resumed, because a resumed runSave runs on into its
  // next upload and may push its own waiter into saveWaiters_. Example: jobs 2 and 3 wait on
  // tickets 1 and 2; ending job 1 resumes only job 2.
  std::erase_if(saveWaiters_, [&](const auto& w) {
    if (w.first > savesDone_) return false;
    ready.push_back(w.second);
    return true;
  });
  for (std::coroutine_handle<> h : ready) h.resume();
  emit saveFinished();
}

QCoro::Task<> EditorApp::runSave(SaveJob job, std::uint64_t ticket) {
  // Checked after every resumption, because the app may be destroyed while a store call is
  // pending.
  QPointer<EditorApp> self(this);
  // Saves never overlap: each waits for the one before it.
  auto before = waitForSaves(ticket - 1);
  co_await before;
  if (!self) co_return;
  // A job made for a library since replaced (storeGeneration_ moved on) or removed is dropped, but
  // its ticket still ends below.
  if (store_ && job.storeGeneration == storeGeneration_) {
    try {
      FileSave save;
      save.id = job.id;
      save.parent = job.parent;
      save.name = job.name;
      // A copy kept before the data moves into the request, so noteWritten can recognise this
      // upload when the store reports it back.
      const Json written = job.data;
      save.data = std::move(job.data);
      save.thumb = std::move(job.thumb);
      auto saving = store_->saveFile(std::move(save));
      const LibraryFile saved = co_await saving;
      if (!self) co_return;
      noteWritten(job.id, written);
      if (doc_.id == job.id) {
        // Uses the signature of the state that was queued, not the current one, so edits made
        // during the upload keep the document dirty. std::max keeps a higher revision already
        // taken by onStoreChange.
        savedSig_ = job.sig;
        doc_.revision = std::max(doc_.revision, saved.revision);
      }
    } catch (const std::exception& e) {
      if (!self) co_return;
      const std::string message = std::string("Speichern fehlgeschlagen: ") + e.what();
      std::cerr << "Fehler: " << message << '\n';
      toast_.show(message, false);
      // Still dirty: the next successful rebuild tries again.
      if (queuedSig_ == job.sig) queuedSig_.clear();
    }
  }
  // Reached on success, failure and a dropped job alike, so the next job and every waiter on this
  // ticket are released.
  endSave();
}

// --- saving, new files, opening ----------------------------------------------------

QCoro::Task<> EditorApp::saveProject() {
  // Without a store nothing happens. A library file is flushed and a sync started. A draft goes
  // through saveDraft's dialog.
  QPointer<EditorApp> self(this);
  if (!store_) co_return;
  if (doc_.id) {
    auto flushing = flushAutosave();
    co_await flushing;
    if (!self || !store_) co_return;
    auto syncing = store_->sync();  // not waited for
    toast_.show("Gespeichert");
    co_return;
  }
  auto saving = saveDraft();
  co_await saving;
}

QCoro::Task<> EditorApp::saveDraft() {
  QPointer<EditorApp> self(this);
  if (!documentView_ || !template_) co_return;
  // The dialog offers the document's own name, or the template's name for an unnamed draft.
  const std::string name = doc_.name.empty() ? template_->name : doc_.name;
  auto asking = documentView_->saveAsDialog(name, std::nullopt);
  const std::optional<SaveAsChoice> choice = co_await asking;
  // Checked again after the dialog. If the user cancelled, the store went away, or the document
  // got an id by another path meanwhile, no file is created.
  if (!self || !choice || !store_ || doc_.id) co_return;
  const std::string s = sig();
  // Taken before the upload, so a store switch during it can be noticed at the next check.
  const std::uint64_t generation = storeGeneration_;
  try {
    FileSave save;
    save.parent = choice->parent;
    save.name = choice->name;
    save.data = projectData();
    const Json written = save.data;
    save.thumb = thumbnail();
    auto saving = store_->saveFile(std::move(save));
    const LibraryFile saved = co_await saving;
    // After a store switch during the upload the document stays a draft; the file made in the old
    // library is not adopted.
    if (!self || generation != storeGeneration_) co_return;
    // A new file starts at revision 0 here; onStoreChange raises it when the store reports a
    // settled revision.
    doc_ = ProjectDoc{saved.id, saved.name, choice->parent, 0};
    // The state as it was written: a change made meanwhile is saved by the autosave.
    savedSig_ = s;
    noteWritten(saved.id, written);
    updateTitle();
    // Starts the timer only if the state changed during the upload.
    scheduleAutosave();
    toast_.show("Gespeichert und wird mit deinem Konto abgeglichen");
  } catch (const std::exception& e) {
    if (!self) co_return;
    const std::string message = std::string("Speichern fehlgeschlagen: ") + e.what();
    std::cerr << "Fehler: " << message << '\n';
    toast_.show(message, false);
  }
}

QCoro::Task<> EditorApp::newFile(std::string templateId, std::optional<std::string> parent) {
  QPointer<EditorApp> self(this);
  const TemplateDef* def = findTemplate(templateId);
  if (!def || !store_) co_return;
  auto flushing = flushAutosave();
  co_await flushing;
  if (!self || !store_) co_return;
  doc_ = ProjectDoc{};
  // Holds keepDraft off while the defaults build, so going to the home screen meanwhile does not
  // store an untouched new file as a draft.
  draftHeld_ = true;
  select(*def, ProjectContent{ParamValues{}, ElementList{}});
  // The record and the picture are of the built and laid-out defaults.
  auto building = finishBuilds();
  co_await building;
  if (!self) co_return;
  // Clears draftHeld_ on every exit from here on, including early returns, a failed upload and
  // success, and only while the app still exists.
  struct Release {
    QPointer<EditorApp> app;
    ~Release() {
      if (app) app->draftHeld_ = false;
    }
  } release{self};
  // The store may have gone, or another template may have been chosen, while the builds ran; then
  // no file is created.
  if (!store_ || template_ != def) co_return;
  const std::uint64_t generation = storeGeneration_;
  try {
    const std::string s = sig();
    FileSave save;
    save.parent = parent;
    save.name = def->name;
    save.data = projectData();
    const Json written = save.data;
    save.thumb = thumbnail();
    auto saving = store_->saveFile(std::move(save));
    const LibraryFile saved = co_await saving;
    if (!self || generation != storeGeneration_) co_return;
    doc_ = ProjectDoc{saved.id, saved.name, parent, 0};
    savedSig_ = s;
    noteWritten(saved.id, written);
    updateTitle();
    scheduleAutosave();
    if (documentView_) documentView_->hideHome();
  } catch (const std::exception& e) {
    if (!self) co_return;
    const std::string message = std::string("Speichern fehlgeschlagen: ") + e.what();
    std::cerr << "Fehler: " << message << '\n';
    toast_.show(message, false);
  }
}

QCoro::Task<> EditorApp::openItem(LibraryFile item) {
  QPointer<EditorApp> self(this);
  // The previous document's pending changes are flushed before it is replaced.
  auto flushing = flushAutosave();
  co_await flushing;
  if (!self) co_return;
  try {
    // A refused record throws before anything changes, so the previous document stays open. A
    // ProjectFileError's message is shown as it stands; other errors get a prefix.
    loadItem(item);
    if (documentView_) documentView_->hideHome();
    if (item.data && asksForWifiPassword(*item.data)) toast_.show(kWifiPasswordToast, false);
  } catch (const ProjectFileError& e) {
    toast_.show(e.what(), false);
  } catch (const std::exception& e) {
    toast_.show(std::string("Öffnen fehlgeschlagen: ") + e.what(), false);
  }
}

void EditorApp::loadItem(const LibraryFile& item) {
  static const std::vector<TemplateDef> none;
  // An item without data is parsed as a JSON null.
  const Json record = item.data ? *item.data : Json();
  // Read before anything changes: a refused record leaves the open instance.
  ParsedProject project = parseProject(recordText(record), templates_ ? *templates_ : none);
  doc_ = ProjectDoc{item.id, item.name, item.parent, item.revision};
  select(*project.def, ProjectContent{std::move(project.values), std::move(project.elements)});
  awaitPasswords();
}

std::optional<std::string> EditorApp::recordSig(const Json& record) const {
  // None when no templates are loaded or the record is not a readable project. onStoreChange then
  // counts the record as foreign unless this device wrote it.
  if (!templates_) return std::nullopt;
  auto project = readRecord(record, *templates_);
  if (!project) return std::nullopt;
  // The values go through projectValues, and serializeProject gets the same empty version and
  // time-stamp arguments as sig(), so the result can be compared with sig().
  const ParamValues values = projectValues(*project->def, project->values);
  Json j = parseJsonLimited(serializeProject(*project->def, values, project->elements, "", ""));
  j.erase("saved");
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Records are compared as values without their time stamp: the same state
// written twice, or read back through the server, is the same record.
void EditorApp::noteWritten(const std::string& id, Json record) {
  // The history is kept for one id only: noting a write to another file discards the earlier
  // records.
  if (writtenFor_ != id) writtenRecords_.clear();
  writtenFor_ = id;
  // The time stamp is removed so the same state written at another moment still matches;
  // non-object records are kept as they are.
  if (record.is_object()) record.erase("saved");
  writtenRecords_.push_back(std::move(record));
  if (writtenRecords_.size() > kWrittenStatesKept) writtenRecords_.erase(writtenRecords_.begin());
}

bool EditorApp::wroteHere(Json record) const {
  // False when no file is open or the remembered records belong to another id.
  if (!doc_.id || writtenFor_ != *doc_.id) return false;
  if (record.is_object()) record.erase("saved");
  return std::find(writtenRecords_.begin(), writtenRecords_.end(), record) != writtenRecords_.end();
}

void EditorApp::onStoreChange() {
  // Only an open library file is tracked; drafts ignore store changes.
  if (!store_ || !doc_.id) return;
  const std::optional<LibraryFile> item = store_->file(*doc_.id);
  if (!item) {
    // Deleted elsewhere: the document keeps its name but loses its id and folder, so the next Save
    // creates a new file. dirty() is now false, so the timer would not save anyway.
    doc_ = ProjectDoc{std::nullopt, doc_.name, std::nullopt, 0};
    autosaveTimer_.stop();
    updateTitle();
    toast_.show(kDeletedElsewhereToast, false);
    return;
  }
  const bool moved = item->name != doc_.name || item->parent != doc_.parent;
  doc_.name = item->name;
  doc_.parent = item->parent;
  // Only a settled server revision counts; an item with unpushed changes
  // still holds what this device wrote.
  if (item->revision > doc_.revision && !item->dirty && item->data) {
    // Taken before comparing, so the same revision is not examined again on the next change
    // signal.
    doc_.revision = item->revision;
    // This device's own uploads, and states equal to the open one (a
    // rename elsewhere), only move the revision on.
    const std::optional<std::string> remote = recordSig(*item->data);
    // Foreign means neither one of this device's recorded uploads nor equal to the open state; an
    // unreadable record this device did not write is foreign. Example: open revision 3 is clean
    // and a settled revision 4 from another device arrives, so it is loaded. With unsaved edits it
    // becomes a copy instead.
    const bool foreign = !wroteHere(*item->data) && (!remote || *remote != sig());
    if (foreign && (dirty() || saving())) {
      // Local work is under way: it stays open and is saved over the item;
      // the other device's state is kept beside it as a copy.
      keepRemoteAsCopy(*item);
    } else if (foreign) {
      try {
        takeOverRemote(*item);
        toast_.show("Auf einem anderen Gerät geändert, neuer Stand geladen");
      } catch (const std::exception& e) {
        // loadItem refuses before changing anything, so the open state stays. The revision has
        // already moved on, so this record is not tried again.
        toast_.show(e.what(), false);
      }
      return;
    }
  }
  if (moved) updateTitle();
}

// The other device's state becomes the open one as an editing step: undo
// brings back what was open before.
void EditorApp::takeOverRemote(const LibraryFile& item) {
  record();
  const TemplateDef* before = template_;
  // Copied before loadItem replaces the open state; follow then joins it behind the loaded state
  // so undo can reach it.
  UndoHistory earlier = history_;
  loadItem(item);
  // A remote record of another template, or an empty earlier history, leaves the history as
  // loadItem set it.
  if (template_ != before || !earlier.hasState()) return;  // another template: its history does not apply
  history_.follow(std::move(earlier));
  updateHistButtons();
}

void EditorApp::keepRemoteAsCopy(const LibraryFile& item) {
  FileSave copy;
  copy.parent = item.parent;
  // The copy goes in the same folder under the remote name plus " (Konflikt …)" with local day,
  // month, hour and minute. It gets the remote record but no thumbnail.
  copy.name = item.name + " (Konflikt " +
              QDateTime::currentDateTime().toString(QStringLiteral("dd.MM., hh:mm")).toStdString() + ")";
  // onStoreChange calls this only after checking that item.data is set.
  copy.data = *item.data;
  // Store and toast are coroutine parameters, not captures, so they are stored in the coroutine
  // frame and outlive the temporary lambda. The task is not awaited, so onStoreChange returns at
  // once.
  auto saving = [](DocumentStore* store, FileSave save, Toast& toast) -> QCoro::Task<> {
    try {
      auto writing = store->saveFile(std::move(save));
      const LibraryFile written = co_await writing;
      toast.show("Auf einem anderen Gerät geändert: dein Stand bleibt offen, der andere liegt als „" + written.name +
                 "“ daneben");
    } catch (const std::exception& e) {
      toast.show(std::string("Speichern fehlgeschlagen: ") + e.what(), false);
    }
  }(store_, std::move(copy), toast_);
}

// A changed draft goes out of sight (the home screen, signing out): its
// values are remembered now, a change whose build has not come back yet
// included, and the person is told where it waits.
void EditorApp::keepDraft() {
  // Nothing is kept for a library file, without a template, while newFile or importText hold the
  // draft, or when the state equals the last saved or kept one.
  if (doc_.id || !template_ || draftHeld_ || sig() == savedSig_) return;
  // The key is the prefix plus the template id, so a later draft of the same template is written
  // under the same key.
  settings_.writeQuietly(kDraftKeyPrefix + template_->id, draftRecord());
  savedSig_ = sig();  // told once
  const std::string name = doc_.name.empty() ? template_->name : doc_.name;
  toast_.show("„" + name + "“ ist nicht gespeichert und bleibt als Entwurf der Vorlage „" + template_->name +
                  "“ auf diesem Gerät erhalten.",
              false);
}

void EditorApp::showHome() {
  // Runs while the draft is still the open state, before the view switches.
  keepDraft();
  auto saving = flushAutosave();  // not waited for
  if (documentView_) documentView_->showHome();
}

// --- files on disk ---------------------------------------------------------------------

QCoro::Task<> EditorApp::importFile(std::optional<std::string> folder) {
  QPointer<EditorApp> self(this);
  if (!documentView_) co_return;
  try {
    // A cancelled dialog returns none and nothing happens. Dialog, parse and upload errors all get
    // the import prefix here, ProjectFileError included.
    auto asking = documentView_->openProjectFile();
    std::optional<ProjectFileText> file = co_await asking;
    if (!self || !file) co_return;
    auto importing = importText(std::move(file->path), std::move(file->text), folder);
    co_await importing;
  } catch (const std::exception& e) {
    if (self) toast_.show(std::string("Importieren fehlgeschlagen: ") + e.what(), false);
  }
}

QCoro::Task<> EditorApp::importText(std::string path, std::string text, std::optional<std::string> folder) {
  QPointer<EditorApp> self(this);
  static const std::vector<TemplateDef> none;
  // Parsed before the flush, so a refused file throws before the open document is touched.
  ParsedProject project = parseProject(text, templates_ ? *templates_ : none);
  auto flushing = flushAutosave();
  co_await flushing;
  if (!self) co_return;
  const std::string name = projectNameFromPath(path);
  // The imported state opens as a draft named after the file path.
  doc_ = ProjectDoc{std::nullopt, name, std::nullopt, 0};
  const TemplateDef* def = project.def;
  // Held only when there is a library to upload into; without a store the import stays a local
  // draft.
  draftHeld_ = store_ != nullptr;
  select(*def, ProjectContent{std::move(project.values), std::move(project.elements)});
  awaitPasswords();
  if (store_) {
    auto building = finishBuilds();
    co_await building;
    if (!self) co_return;
    struct Release {
      QPointer<EditorApp> app;
      ~Release() {
        if (app) app->draftHeld_ = false;
      }
    } release{self};
    // Skipped when the store went away, another template was chosen, or the document got an id
    // during the builds.
    if (store_ && template_ == def && !doc_.id) {
      const std::uint64_t generation = storeGeneration_;
      const std::string s = sig();
      FileSave save;
      save.parent = folder;
      save.name = name;
      save.data = projectData();
      const Json written = save.data;
      save.thumb = thumbnail();
      auto saving = store_->saveFile(std::move(save));
      // A failed upload throws out of importText to its caller, which shows it as a toast; Release
      // still clears draftHeld_.
      const LibraryFile saved = co_await saving;
      if (!self) co_return;
      // After a store switch the uploaded file is not adopted and the document stays a draft.
      if (generation == storeGeneration_) {
        doc_ = ProjectDoc{saved.id, saved.name, folder, 0};
        savedSig_ = s;
        noteWritten(saved.id, written);
        updateTitle();
        scheduleAutosave();
      }
    }
  }
  if (documentView_) documentView_->hideHome();
  toast_.show("Datei importiert und in deinem Konto gespeichert");
}

// Opens the given text with no target folder. A ProjectFileError's message is shown as it stands;
// other errors get the open prefix.
QCoro::Task<> EditorApp::openFromText(std::string path, std::string text) {
  QPointer<EditorApp> self(this);
  try {
    auto importing = importText(std::move(path), std::move(text), std::nullopt);
    co_await importing;
  } catch (const ProjectFileError& e) {
    if (self) toast_.show(e.what(), false);
  } catch (const std::exception& e) {
    if (self) toast_.show(std::string("Öffnen fehlgeschlagen: ") + e.what(), false);
  }
}

QCoro::Task<> EditorApp::exportItem(LibraryFile item) {
  QPointer<EditorApp> self(this);
  // Works on the stored record of the item, not on the open state; nothing happens without a
  // record or a view.
  if (!item.data || !documentView_) co_return;
  try {
    auto writing = documentView_->saveProjectFile(recordText(*item.data), exportFileName(item.name));
    const std::optional<std::string> written = co_await writing;
    // None means the dialog was cancelled, and then no toast is shown.
    if (self && written) toast_.show("Datei exportiert");
  } catch (const std::exception& e) {
    if (self) toast_.show(std::string("Exportieren fehlgeschlagen: ") + e.what(), false);
  }
}

}  // namespace kantholz::editor
