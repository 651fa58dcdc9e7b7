// EditorApp: the one object that holds the open template instance, rebuilds
// it after every change, keeps the undo history and remembers drafts. It
// talks to the widgets only through the small interfaces of ports.h.
//
// Builds run on the build thread (BuildRunner): every change hands it a copy
// of template, values and elements at once, and the thread takes the newest
// request whenever it is free, so the preview follows a dragged slider.
// Every result that comes back is shown (results come back in order); only
// one of a template opened before, or a layout of elements changed since, is
// dropped. Nothing here waits for a build, except export and finishBuilds,
// which wait without blocking.
#pragma once

#include <QObject>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "editor/build_job.h"
#include "editor/build_runner.h"
#include "editor/document_store.h"
#include "editor/export_port.h"
#include "editor/ports.h"
#include "editor/preview_model.h"
#include "editor/print_plan.h"
#include "editor/settings_store.h"
#include "editor/undo_history.h"
#include "export/export_files.h"
#include "plate/element.h"
#include "templates/model.h"

namespace kantholz::editor {

inline constexpr const char* kDraftKeyPrefix = "kantholz.v2.";
// Typing waits this long before its build: the words in between are of no
// use to anybody.
inline constexpr int kTypingDelayMs = 90;
inline constexpr int kHistoryDelayMs = 400;
inline constexpr int kAutosaveDelayMs = 1500;

// The one-shot timers; tests shorten them.
struct EditorTiming {
  int typingMs = kTypingDelayMs;
  int historyMs = kHistoryDelayMs;
  int autosaveMs = kAutosaveDelayMs;
};

class EditorApp : public QObject {
  Q_OBJECT

 public:
  // Without a runner the builds run on a BuildThread of their own.
  EditorApp(BuildContext ctx, SettingsStore& settings, PreviewPort& preview, EditorView& view, Toast& toast,
            EditorTiming timing = EditorTiming(), std::unique_ptr<BuildRunner> runner = nullptr,
            QObject* parent = nullptr);
  ~EditorApp() override;

  // --- opening ---
  void select(const TemplateDef& def, std::optional<ProjectContent> given = std::nullopt);
  void navigate(const TemplateDef& def);
  ProjectContent load(const TemplateDef& def);

  // --- building ---
  // Hands the current state to the build thread, which builds it as soon as
  // it is free (a request not yet started when a newer one comes is skipped).
  void rebuild();
  // A typed change: built once no key came for the short typing wait.
  void rebuildAfterTyping();
  bool rebuildPending() const { return typingTimer_.isActive(); }
  // The shown model is behind the values: a typed change waits, or the
  // newest request has not come back yet (the busy chip).
  bool building() const { return typingTimer_.isActive() || returned_ != submitted_; }
  // Submits a waiting change now and returns once no build is pending or
  // running; the event loop keeps running meanwhile (closing the window,
  // export).
  QCoro::Task<> finishBuilds();

  // --- the form ---
  // The form changed one value (or several); call onParams afterwards.
  void setValue(const std::string& key, ParamValue value);
  void onParams();
  std::string markPreset();
  void choosePreset(const std::string& label);

  // --- elements ---
  void addElement(const std::string& kind);
  void removeElement(const std::string& id);
  void duplicateElement(const std::string& id);
  void selectElement(const std::optional<std::string>& id);      // from the panel
  void selectFromPreview(const std::optional<std::string>& id);  // from the preview
  void elementChanged(const PlateElement& element);              // property change in the panel
  // The panel filled in the members its property rows show (their defaults)
  // when the element was selected: stored without a rebuild.
  void completeElement(const PlateElement& element);
  void autoLayout();
  void moveElement(const std::string& id, double dx, double dy);  // preview drag
  void scaleElement(const std::string& id, double factor);        // preview wheel
  // Keys reach here only when the focus is not in a field and neither the
  // home screen nor a dialog is shown. Returns whether the key was used.
  bool keyPressed(Key key, bool shift);

  // --- export ---
  // The dialogs an export asks through; unset: export does nothing.
  void setExportPort(ExportPort* port) { exportPort_ = port; }
  // Waits for the newest build, asks which parts and where, writes the file
  // or files and shows the outcome as a toast. Start it and let it run: it
  // reports its own failures.
  QCoro::Task<> exportModel(ExportFormat format);
  // The newest build as one 3MF laid out for `slicer` (a print-settings
  // value), every part group in it, made on the build thread; none when
  // there is no result. Throws when the file cannot be made.
  QCoro::Task<std::optional<ExportFile>> slicerFile(std::string slicer);

  // --- print settings ---
  void setPrintSettings(const PrintSettings& settings);
  void applyPrintValue(const std::string& key, ParamValue value);

  // --- history ---
  void record();
  void recordSoon();
  void undo();
  void redo();
  void applySnap(const std::string& snapshot);
  void resetHistory();
  void updateHistButtons();
  bool canUndo() const;
  bool canRedo() const { return history_.canRedo(); }
  std::size_t pastSize() const { return history_.pastSize(); }
  std::string snapshot() const;

  // --- remembered drafts ---
  void persist();
  void updateTitle();

  // --- state ---
  const TemplateDef* currentTemplate() const { return template_; }
  const ParamValues& values() const { return values_; }
  const ElementList& elements() const { return els_; }
  // An element of an opened file that is a Wi-Fi code of a protected network
  // and still has no password (it is never stored): marked and noted until
  // the person enters it again.
  bool passwordAwaited(const PlateElement& element) const;
  const std::optional<std::string>& selected() const { return selected_; }
  const std::optional<BuildResult>& result() const { return result_; }
  const ProjectDoc& doc() const { return doc_; }
  void setDoc(ProjectDoc doc) { doc_ = std::move(doc); }
  const PrintSettings& printSettings() const { return print_; }
  // Solids released by the last rebuild (the old result's that the new one no longer uses).
  std::size_t lastReleased() const { return lastReleased_; }

  void renderSummary();
  void renderPrint();

  // The name of a library folder the attached store knows (set by the
  // library documents); unset: no folder names.
  std::function<std::optional<std::string>(const std::string&)> folderName;

  // --- library documents ---
  // The templates that project records are read against (the catalogue).
  void setTemplates(const std::vector<TemplateDef>* templates) { templates_ = templates; }
  void setDocumentView(DocumentView* view) { documentView_ = view; }
  // The signed-in user's library, or none (signed out: the instance becomes
  // a draft). Pending saves of a previous library are dropped.
  void setStore(DocumentStore* store);
  DocumentStore* store() const { return store_; }
  // The project text of the open state without time stamp and version:
  // equal states give equal signatures.
  std::string sig() const;
  // A library document with changes that are not yet in the library.
  bool dirty() const;
  // The project record as the library keeps it.
  Json projectData() const;
  const std::string& savedSig() const { return savedSig_; }
  // Restarts the autosave wait when the document is dirty.
  void scheduleAutosave();
  bool autosavePending() const { return autosaveTimer_.isActive(); }
  // Queues a save of the dirty document behind the saves under way and
  // returns once all of them have ended. Never throws.
  QCoro::Task<> autosave();
  QCoro::Task<> flushAutosave() { return autosave(); }
  // A save is queued or running.
  bool saving() const { return savesDone_ < saveTickets_; }

  // "Speichern": a document is saved now, a draft through "Datei speichern".
  QCoro::Task<> saveProject();
  // A new library file from the template's defaults in the folder (none: no
  // folder), opened at once.
  QCoro::Task<> newFile(std::string templateId, std::optional<std::string> parent);
  // Saves the open document, then opens the item; a failure is a toast.
  QCoro::Task<> openItem(LibraryFile item);
  // Opens the item's record; throws ProjectFileError when it is not a project.
  void loadItem(const LibraryFile& item);
  // The library changed: deletion, new name or folder, or a newer revision
  // from another device.
  void onStoreChange();
  // Saves (not waited for) and shows the home screen.
  void showHome();
  // "Datei importieren" into the folder (none: no folder); failures are toasts.
  QCoro::Task<> importFile(std::optional<std::string> folder);
  // Reads the project text and stores it in the library as a new file;
  // throws ProjectFileError or another std::exception, leaving the open
  // instance as it was when the text is refused.
  QCoro::Task<> importText(std::string path, std::string text, std::optional<std::string> folder);
  // A project file handed over at launch: imported into the library's root.
  QCoro::Task<> openFromText(std::string path, std::string text);
  // "Als Datei exportieren": the stored record into a .kantholz file.
  QCoro::Task<> exportItem(LibraryFile item);

 signals:
  // No build is pending or running any more.
  void buildsFinished();
  // A library save ended (successfully or not).
  void saveFinished();

 private:
  PlateElement* findElement(const std::string& id);
  std::string draftRecord() const;
  void applyOutcome(std::uint64_t serial, BuildOutcome outcome);
  void applyLayout(ElementList laidOut);
  void frameOpenedTemplate();
  QCoro::Task<bool> saveBytesAs(std::string name, Bytes bytes, SaveFilter filter);
  QCoro::Task<bool> saveToFolder(std::vector<ExportFile> files, std::string title);

  struct SaveJob {
    std::string id;
    std::optional<std::string> parent;
    std::string name;
    Json data;
    std::string thumb;
    std::string sig;
    std::uint64_t storeGeneration = 0;
  };
  QCoro::Task<> runSave(SaveJob job, std::uint64_t ticket);
  // Resumes the caller once the saves up to `ticket` have ended.
  struct SavesDone;
  QCoro::Task<> waitForSaves(std::uint64_t ticket);
  void endSave();
  std::string thumbnail();
  const TemplateDef* findTemplate(const std::string& id) const;
  QCoro::Task<> saveDraft();
  // The signature of a stored project record; none when it is no project.
  std::optional<std::string> recordSig(const Json& record) const;
  void noteWritten(const std::string& id, Json record);
  bool wroteHere(Json record) const;
  void takeOverRemote(const LibraryFile& item);
  void keepDraft();
  void keepRemoteAsCopy(const LibraryFile& item);

  BuildContext ctx_;
  SettingsStore& settings_;
  PreviewPort& preview_;
  EditorView& view_;
  Toast& toast_;

  const TemplateDef* template_ = nullptr;
  ParamValues values_;
  ParamValues prev_;
  ElementList els_;
  std::optional<std::string> selected_;
  // The elements still wait for the automatic layout, which the next build
  // does first.
  bool layoutPending_ = false;
  // The pending layout completes a template or document as it was opened
  // (its default elements), so it changes neither the history nor what
  // counts as saved; a layout the person asked for is an edit.
  bool layoutCompletesOpened_ = false;
  // The Wi-Fi codes of the opened file whose password was not stored.
  std::set<std::string> passwordAwaited_;
  void awaitPasswords();
  // An element was changed since the newest request without a build of its
  // own (the panel completing a record).
  bool elementsChangedUnbuilt_ = false;

  std::unique_ptr<BuildRunner> runner_;
  std::uint64_t submitted_ = 0;  // serial of the newest request
  std::uint64_t returned_ = 0;   // serial of the newest request that came back
  std::uint64_t opened_ = 0;     // serial of the first request of the open template
  bool framePending_ = false;    // an opened template waits for its first model to frame the camera
  std::optional<BuildResult> result_;
  const TemplateDef* resultTemplate_ = nullptr;  // the template result_ was built from
  double resultVolume_ = 0;
  std::vector<ExportGroupRow> resultGroups_;
  QTimer typingTimer_;
  ProjectDoc doc_;
  PrintSettings print_;
  UndoHistory history_;
  QTimer histTimer_;
  std::size_t lastReleased_ = 0;
  ExportPort* exportPort_ = nullptr;

  // Library documents.
  const std::vector<TemplateDef>* templates_ = nullptr;
  DocumentView* documentView_ = nullptr;
  DocumentStore* store_ = nullptr;
  QMetaObject::Connection storeChanged_;
  std::uint64_t storeGeneration_ = 0;
  std::string savedSig_;
  std::string queuedSig_;  // the state of the newest queued save
  // The states this editor wrote for the open document, newest last: one of
  // them coming back from the server is this device's own save.
  std::string writtenFor_;
  std::vector<Json> writtenRecords_;
  QTimer autosaveTimer_;
  std::uint64_t saveTickets_ = 0;  // saves queued so far
  std::uint64_t savesDone_ = 0;    // saves ended so far (they end in order)
  std::vector<std::pair<std::uint64_t, std::coroutine_handle<>>> saveWaiters_;
  // A new library file is on its way: its defaults must not replace the
  // template's remembered draft.
  bool draftHeld_ = false;
};

}  // namespace kantholz::editor
