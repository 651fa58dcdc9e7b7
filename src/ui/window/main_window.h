// The Kantholz window: sidebar, stage and inspector in three columns, with
// the toast, the dialogs and the loading screen above them. It draws what
// the editor reports (EditorView) and forwards the user's actions to
// EditorApp; the editor owns all state of the open template.
#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

#include <memory>
#include <optional>

#include "editor/editor_app.h"
#include "library/credentials.h"
#include "library/session_flow.h"
#include "ui/window/loading_screen.h"

class QKeyEvent;

namespace kantholz::lettering {
class Font;
}

namespace kantholz::ui {

class DialogStack;
class ElementPanel;
class HostBridge;
struct LaunchFile;
class ExportDialogs;
class LibrarySession;
class NavigationPanel;
class NotesPanel;
class ParameterForm;
class PreviewViewer;
class PrintPanel;
class Stage;
class SummaryPanel;
class Toast;

inline constexpr int kCloseLimitMs = 4000;
// The quiet update check runs this long after the start.
inline constexpr int kQuietUpdateCheckMs = 4000;

class MainWindow : public QWidget, public editor::EditorView {
  Q_OBJECT
 public:
  explicit MainWindow(editor::SettingsStore& settings, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Signing in and the library: the stored sign-in is read from and kept in
  // `credentials`. Call before start(); without it the window is the editor
  // alone (drafts only).
  void useAccount(library::CredentialStore& credentials, library::SessionOptions options = {});
  LibrarySession* session() const { return session_.get(); }

  // Start-up behind the loading screen: asks for the stored sign-in, loads
  // the lettering font away from the interface thread while the sign-in is
  // checked, opens the first template as a draft, fades the loading screen
  // out, puts the sign-in screen up where nobody is signed in, says
  // readyToShow(), attaches the user's library and shows the home screen,
  // then imports a project file handed over at launch into the library.
  // The launch file comes from the host (take_open_file), else from
  // `launchFile`. Without an account it opens as a draft.
  QCoro::Task<> start(std::optional<QString> launchFile = std::nullopt);
  // The same with the font already loaded (null: no lettering).
  // Without a runner the builds run on a build thread.
  void startWith(const lettering::Font* font, editor::EditorTiming timing = {},
                 std::unique_ptr<editor::BuildRunner> runner = nullptr);

  // A project file opened as a draft; a file the reader refuses shows its
  // message as an error toast and changes nothing.
  void openProjectFile(const QString& path);
  void openProjectText(const QString& path, const QByteArray& text);
  // A launch file that cannot be read: the error toast with the reason.
  void refuseLaunchFile(const LaunchFile& file);
  // The launch file that waits for a sign-in, for the sign-in screen's hint.
  std::optional<QString> waitingLaunchFile() const;
  void showAbout();

  // The native host: told when the interface stands, asked for the file
  // given at launch, for updates and for pages in the browser. None in
  // tests that run the window alone.
  void setHost(HostBridge* host) { host_ = host; }
  HostBridge* host() const { return host_; }
  // The check after start: a toast when an update exists, nothing else.
  QCoro::Task<> quietUpdateCheck();
  void setQuietCheckDelay(int ms) { quietCheck_.setInterval(ms); }
  // Pending saves, awaited before an update is installed.
  QCoro::Task<> flushAutosave();

  // The screen that covers the editor (the library's home screen): while it
  // is visible the editor's shortcuts rest.
  void setHomeScreen(QWidget* home);
  bool homeVisible() const;
  // The sign-in screen covers the editor as the home screen does: while it
  // is shown the editor's shortcuts rest too.
  void setSignInScreen(QWidget* screen);
  // Puts the toast, the dialogs and the loading screen back above a screen
  // that was raised (home screen, sign-in screen).
  void raiseOverlays();

  editor::EditorApp* editor() const { return editor_.get(); }
  editor::PreviewPort& previewPort();
  PreviewViewer* previewViewer() const { return preview_; }
  DialogStack& dialogs() const { return *dialogs_; }
  Toast& toast() const { return *toast_; }
  NavigationPanel* navigation() const { return nav_; }
  Stage* stage() const { return stage_; }
  NotesPanel* notes() const { return notes_; }
  SummaryPanel* summary() const { return summary_; }
  // The inspector's scrolling middle: element panel, form, print panel.
  QWidget* inspectorBody() const { return inspectorBody_; }
  ElementPanel* elementPanel() const { return elementPanel_; }
  ParameterForm* form() const { return form_; }
  PrintPanel* printPanel() const { return printPanel_; }
  ExportDialogs* exportDialogs() const { return exportDialogs_; }
  bool isLoading() const { return loading_ != nullptr; }
  bool isClosing() const { return closing_; }
  // How long a close waits for pending work (tests shorten it).
  void setCloseLimit(int ms) { closeLimitMs_ = ms; }

  // --- EditorView ---
  void showTemplate(const TemplateDef& def) override;
  void renderForm(const TemplateDef& def, const ParamValues& values) override;
  void renderElements(const ElementList& elements, const std::optional<std::string>& selected) override;
  void renderPrint(const std::optional<editor::PrintPanel>& panel) override;
  void renderNotes(const std::vector<std::string>& notes) override;
  void renderSummary(const editor::Summary& summary) override;
  void setBusy(bool busy) override;
  void markPreset(const std::string& label) override;
  void setHistoryButtons(bool undoEnabled, bool redoEnabled) override;
  void setTitles(const editor::ProjectLine& projectLine, const std::string& windowTitle) override;

 signals:
  // Ctrl+O and "Projekte"; Ctrl+S and "Speichern" (the library acts on them).
  void projectsRequested();
  void saveRequested();
  // The start-up is far enough for the window to be shown (with the sign-in
  // screen on top where needed): the host's app_ready.
  void readyToShow();
  // The first session of this run has started and the launch file is taken.
  void sessionStarted();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The construction's steps: the stage with the preview, the inspector
  // column, the toast, dialogs and loading screen over everything.
  void buildStage();
  QWidget* buildInspector();
  void buildOverlays();
  // The widgets' requests to the editor, once it exists.
  void connectEditor();
  bool handleKey(QKeyEvent* event);
  QCoro::Task<> prepareClose();
  QCoro::Task<> runClose();
  void finishClose();

  editor::SettingsStore& settings_;
  std::unique_ptr<editor::EditorApp> editor_;
  std::shared_ptr<const lettering::Font> font_;

  NavigationPanel* nav_;
  Stage* stage_;
  PreviewViewer* preview_;
  std::unique_ptr<PreviewViewer> detachedPreview_;  // only without OpenGL
  NotesPanel* notes_;
  QWidget* inspectorBody_;
  ElementPanel* elementPanel_;
  ParameterForm* form_;
  PrintPanel* printPanel_;
  SummaryPanel* summary_;
  Toast* toast_;
  DialogStack* dialogs_;
  ExportDialogs* exportDialogs_;
  QPointer<LoadingScreen> loading_;
  QPointer<QWidget> home_;
  QPointer<QWidget> signIn_;
  std::unique_ptr<LibrarySession> session_;

  // Whether the editor's last result is the open template's (the element
  // rows take the plate's size from it, before that from its values).
  bool resultIsCurrent_ = false;
  int closeLimitMs_ = kCloseLimitMs;
  HostBridge* host_ = nullptr;
  QTimer quietCheck_;
  bool closing_ = false;
  bool closeDone_ = false;
};

}  // namespace kantholz::ui
