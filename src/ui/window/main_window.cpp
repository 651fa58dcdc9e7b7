/*
 * Builds the window from a navigation sidebar, a stage holding the 3D preview and a scrolling
 * inspector, with the toast, the dialog stack and the loading screen above them. The EditorApp is
 * created only in startWith, once start() has awaited the session preparation, the sign-in check
 * and a font loaded on a worker thread. connectEditor then routes the widgets' signals to the
 * editor, and the editor calls back through the EditorView methods to redraw the panels. An
 * application-wide event filter turns key presses in this window into save, projects, undo, redo
 * and editor keys, and it swallows context menus except on text entries. A close is held back
 * until prepareClose finishes or a timer runs out, and finishClose then closes again for real.
 */
#include "ui/window/main_window.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoro/QCoroFuture>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "catalogue/catalogue.h"
#include "editor/project_file.h"
#include "lettering/font.h"
#include "ui/common/dialog_stack.h"
#include "ui/common/icons.h"
#include "ui/common/toast.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/export_dialogs.h"
#include "ui/dialogs/update_box.h"
#include "ui/library/library_session.h"
#include "ui/panels/element_panel.h"
#include "ui/panels/notes_panel.h"
#include "ui/panels/parameter_form.h"
#include "ui/panels/print_panel.h"
#include "ui/panels/summary_panel.h"
#include "ui/preview/preview_viewer.h"
#include "ui/window/host_bridge.h"
#include "ui/window/loading_screen.h"
#include "ui/window/navigation_panel.h"
#include "ui/window/open_in_slicer.h"
#include "ui/window/stage.h"

namespace kantholz::ui {
namespace {

// The side columns have fixed widths and the stage takes the rest. At the minimum width of 1024
// px, that leaves the stage 1024 - 248 - 352 = 424 px.
constexpr int kSidebarWidth = 248;
constexpr int kInspectorWidth = 352;

// Entries, text areas, selectors and lists keep their own keys (arrows,
// Delete, Escape).
bool isEntryLike(const QWidget* w) {
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
         qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
         qobject_cast<const QAbstractSlider*>(w);
}

// Only text entries and text areas offer a context menu (their edit menu).
bool offersContextMenu(const QWidget* w) {
  if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
      qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w))
    return true;
  // A text area receives its clicks on its viewport, which is a child widget, so the viewport
  // counts as the area itself.
  const QWidget* parent = w->parentWidget();
  if (auto* t = qobject_cast<const QTextEdit*>(parent)) return t->viewport() == w;
  if (auto* t = qobject_cast<const QPlainTextEdit*>(parent)) return t->viewport() == w;
  return false;
}

// The window title shows "[*]" literally (Qt would read it as the
// modification mark).
QString literalTitle(QString title) { return title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")); }

// The camera presets and the bed toggle, after the view bar's undo and redo.
void addViewButtons(ViewBar* bar, PreviewViewer* preview) {
  // Each button is appended to the bar's row, so the order of creation is the order on screen: the
  // three presets, a separator, then the bed toggle.
  const auto textButton = [bar](const QString& text, const QString& tip) {
    auto* b = new QToolButton(bar);
    b->setProperty("class", QStringLiteral("viewBarButton"));
    b->setText(text);
    b->setToolTip(tip);
    b->setCursor(Qt::PointingHandCursor);
    bar->buttonRow()->addWidget(b);
    return b;
  };
  const struct {
    const char* text;
    const char* tip;
    const char* view;
  } presets[] = {
      {"3D", "Schrägansicht", "iso"}, {"Oben", "Ansicht von oben", "top"}, {"Vorne", "Ansicht von vorne", "front"}};
  for (const auto& p : presets) {
    QToolButton* b = textButton(QString::fromUtf8(p.text), QString::fromUtf8(p.tip));
    b->setObjectName(QStringLiteral("view_") + QLatin1String(p.view));
    // The lambda captures its own std::string copy of the name and hands it to view() on each
    // click.
    const std::string view = p.view;
    QObject::connect(b, &QToolButton::clicked, preview, [preview, view] { preview->view(view); });
  }
  bar->buttonRow()->addWidget(ViewBar::separator(bar));
  QToolButton* bed = textButton(QStringLiteral("Druckbett"), QStringLiteral("Druckbett ein/aus"));
  bed->setObjectName(QStringLiteral("bedToggle"));
  bed->setCheckable(true);
  // The button starts checked, and each toggle passes its new checked state straight to
  // setBedVisible.
  bed->setChecked(true);
  QObject::connect(bed, &QToolButton::toggled, preview, &PreviewViewer::setBedVisible);
}

// This is the result of the worker-thread font load in start(). It holds either a font or the
// exception's message, so no exception crosses threads.
struct LoadedFont {
  std::shared_ptr<const lettering::Font> font;
  QString error;
};

}  // namespace

MainWindow::MainWindow(editor::SettingsStore& settings, QWidget* parent) : QWidget(parent), settings_(settings) {
  setObjectName(QStringLiteral("mainWindow"));
  setAttribute(Qt::WA_StyledBackground);
  setWindowTitle(QStringLiteral("Kantholz"));
  setWindowIcon(programWindowIcon());
  resize(1360, 860);
  setMinimumSize(1024, 640);

  auto* columns = new QHBoxLayout(this);
  columns->setContentsMargins(0, 0, 0, 0);
  columns->setSpacing(0);
  nav_ = new NavigationPanel(settings_, this);
  nav_->setFixedWidth(kSidebarWidth);
  columns->addWidget(nav_);
  // buildStage must set stage_ before the layout adds it. buildOverlays runs last, so the overlays
  // are created after the columns and stack above them.
  buildStage();
  columns->addWidget(stage_, 1);
  columns->addWidget(buildInspector());
  buildOverlays();

  connect(nav_, &NavigationPanel::projectsClicked, this, &MainWindow::projectsRequested);
  connect(nav_, &NavigationPanel::saveClicked, this, &MainWindow::saveRequested);
  connect(nav_, &NavigationPanel::aboutClicked, this, &MainWindow::showAbout);

  // The timer is single shot, and start() starts it only when a host exists, so the quiet check
  // runs at most once per start.
  quietCheck_.setSingleShot(true);
  quietCheck_.setInterval(kQuietUpdateCheckMs);
  connect(&quietCheck_, &QTimer::timeout, this, [this] { quietUpdateCheck(); });

  // The filter is installed on the whole application so that keys and context menus reach
  // eventFilter before the target widget handles them. The destructor removes it first.
  qApp->installEventFilter(this);
}

void MainWindow::buildStage() {
  stage_ = new Stage(this);
  if (PreviewViewer::openGLAvailable()) {
    preview_ = new PreviewViewer(stage_);
    stage_->setViewer(preview_);
  } else {
    // Without OpenGL (the offscreen platform) an OpenGL widget anywhere in
    // the window breaks its painting: the viewer stays outside, still
    // keeping the model's size for the summary, and the stage shows its
    // background only.
    detachedPreview_ = std::make_unique<PreviewViewer>();
    preview_ = detachedPreview_.get();
  }
  addViewButtons(stage_->viewBar(), preview_);
}

QWidget* MainWindow::buildInspector() {
  auto* inspector = new QFrame(this);
  inspector->setObjectName(QStringLiteral("inspector"));
  inspector->setFixedWidth(kInspectorWidth);
  auto* inspectorLayout = new QVBoxLayout(inspector);
  inspectorLayout->setContentsMargins(0, 0, 0, 0);
  inspectorLayout->setSpacing(0);
  notes_ = new NotesPanel(inspector);
  inspectorLayout->addWidget(notes_);
  auto* scroll = new QScrollArea(inspector);
  scroll->setObjectName(QStringLiteral("inspectorScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls inside
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The body is created without a parent; setWidget below makes the scroll area its owner.
  inspectorBody_ = new QWidget;
  inspectorBody_->setObjectName(QStringLiteral("inspectorBody"));
  auto* bodyLayout = new QVBoxLayout(inspectorBody_);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  bodyLayout->setSpacing(0);
  elementPanel_ = new ElementPanel(inspectorBody_);
  // The panel stays hidden until renderElements finds a template that has elements.
  elementPanel_->hide();
  bodyLayout->addWidget(elementPanel_);
  form_ = new ParameterForm(inspectorBody_);
  bodyLayout->addWidget(form_);
  printPanel_ = new PrintPanel(inspectorBody_);
  bodyLayout->addWidget(printPanel_);
  bodyLayout->addStretch(1);
  scroll->setWidget(inspectorBody_);
  inspectorLayout->addWidget(scroll, 1);
  summary_ = new SummaryPanel(inspector);
  inspectorLayout->addWidget(summary_);
  return inspector;
}

void MainWindow::buildOverlays() {
  toast_ = new Toast(this);
  dialogs_ = new DialogStack(this);
  exportDialogs_ = new ExportDialogs(*dialogs_, this);
  // Whenever the toast raises itself, the dialogs and then the loading screen are raised after it,
  // so the dialogs stay above the toast and the loading screen stays topmost.
  toast_->afterRaise = [this] {
    dialogs_->raiseDialogs();
    if (loading_) loading_->raise();
  };
  // It is created last so it starts above every other child; startWith finishes it once the editor
  // exists.
  loading_ = new LoadingScreen(this);
}

void MainWindow::connectEditor() {
  // Every connection below uses app as its context object, so Qt drops them all when the editor is
  // destroyed.
  editor::EditorApp* app = editor_.get();
  // The export reports its own outcome with a toast; nothing waits for it.
  connect(summary_->export3mfButton(), &QPushButton::clicked, app, [app] { app->exportModel(ExportFormat::ThreeMf); });
  connect(summary_->exportStlButton(), &QPushButton::clicked, app, [app] { app->exportModel(ExportFormat::Stl); });
  connect(summary_->openInSlicerButton(), &QPushButton::clicked, app, [this, app] {
    // What the click found installed also refreshes the print panel's marks.
    printPanel_->markInstalled(openInSlicer({summary_->openInSlicerButton(), host_, app, toast_, dialogs_}));
  });
  connect(nav_, &NavigationPanel::templateChosen, app, [app](const TemplateDef* def) {
    if (def) app->navigate(*def);
  });
  connect(stage_->viewBar(), &ViewBar::undoClicked, app, &editor::EditorApp::undo);
  connect(stage_->viewBar(), &ViewBar::redoClicked, app, &editor::EditorApp::redo);
  // The element panel's actions.
  elementPanel_->currentRecord = [this](const std::string& id) -> std::optional<PlateElement> {
    if (editor_)  // gone while the window is being destroyed
      for (const PlateElement& e : editor_->elements())
        if (e.id() == id) return e;
    return std::nullopt;
  };
  elementPanel_->passwordAwaited = [this](const PlateElement& e) { return editor_ && editor_->passwordAwaited(e); };
  connect(elementPanel_, &ElementPanel::addRequested, app, &editor::EditorApp::addElement);
  connect(elementPanel_, &ElementPanel::removeRequested, app, &editor::EditorApp::removeElement);
  connect(elementPanel_, &ElementPanel::duplicateRequested, app, &editor::EditorApp::duplicateElement);
  connect(elementPanel_, &ElementPanel::selectRequested, app, &editor::EditorApp::selectElement);
  connect(elementPanel_, &ElementPanel::elementChanged, app, &editor::EditorApp::elementChanged);
  connect(elementPanel_, &ElementPanel::elementCompleted, app, &editor::EditorApp::completeElement);
  connect(elementPanel_, &ElementPanel::autoLayoutRequested, app, &editor::EditorApp::autoLayout);
  // Picking, dragging and wheel scaling in the picture.
  connect(preview_, &PreviewViewer::elementSelected, app, &editor::EditorApp::selectFromPreview);
  connect(preview_, &PreviewViewer::elementMoved, app, &editor::EditorApp::moveElement);
  connect(preview_, &PreviewViewer::elementScaled, app, &editor::EditorApp::scaleElement);
}

MainWindow::~MainWindow() {
  // An entry that loses the focus commits its text to the editor, and a
  // closing window takes the focus away: that happens now, while the editor
  // still stands. The editor reports to this window until it is gone.
  qApp->removeEventFilter(this);
  if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus)) focus->clearFocus();
  session_.reset();
  editor_.reset();
}

void MainWindow::useAccount(library::CredentialStore& credentials, library::SessionOptions options) {
  // A second call is ignored, so the first credentials and options stay in use.
  if (session_) return;
  session_ = std::make_unique<LibrarySession>(*this, credentials, settings_, std::move(options));
  connect(&session_->flow(), &library::SessionFlow::readyToShow, this, [this] {
    // The window may be shown now, with the sign-in screen on top.
    if (host_) host_->appReady();
    emit readyToShow();
  });
}

editor::PreviewPort& MainWindow::previewPort() { return *preview_; }

// --- start-up ------------------------------------------------------------------

namespace {

// A launch file named to start() when there is no host: read whole as UTF-8
// text; none when it cannot be read.
std::optional<LaunchFile> readLaunchFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return LaunchFile{path, QString::fromUtf8(file.readAll()), QString()};
}

}  // namespace

QCoro::Task<> MainWindow::start(std::optional<QString> launchFile) {
  // The window may be destroyed during any co_await. This guard then reads null, and each
  // resumption returns early.
  QPointer<MainWindow> self(this);
  if (session_) {
    auto preparing = session_->flow().prepare();
    co_await preparing;
    if (!self) co_return;
  }
  // The font loads on a worker thread while the sign-in is checked.
  QFuture<LoadedFont> fontLoad = QtConcurrent::run([] {
    LoadedFont out;
    // Any std::exception from the loader is caught here and its message stored in out.error,
    // instead of escaping through the future.
    try {
      out.font = std::shared_ptr<const lettering::Font>(lettering::loadLetteringFont());
    } catch (const std::exception& e) {
      out.error = QString::fromUtf8(e.what());
    }
    return out;
  });
  std::optional<library::SessionState> checked;
  if (session_) {
    auto checking = session_->flow().checkSession();
    checked = co_await checking;
    if (!self) co_return;
  }
  // The font future was started before the sign-in check was awaited, so both run side by side and
  // the start waits for whichever finishes last.
  const LoadedFont loaded = co_await fontLoad;
  if (!self) co_return;
  font_ = loaded.font;
  // A failed load leaves font_ null; the editor is still built, with no lettering, and the error
  // toast follows.
  startWith(font_.get());
  if (!loaded.error.isEmpty())
    toast_->showMessage(QStringLiteral("Laden der Schrift fehlgeschlagen: %1").arg(loaded.error), false);
  if (!session_) {
    // The command-line file opens first and the host's file second, so when both exist the host's
    // file is the one left in the editor.
    if (launchFile) openProjectFile(*launchFile);
    if (host_) {
      // The interface stands: the host shows this window and closes the splash.
      host_->appReady();
      // Without a library, a file given at launch opens as a draft.
      if (const std::optional<LaunchFile> file = host_->takeOpenFile()) {
        if (file->refused.isEmpty())
          openProjectText(file->path, file->text.toUtf8());
        else
          refuseLaunchFile(*file);
      }
      quietCheck_.start();
    }
    co_return;
  }
  // Signs in where needed (the host shows the window meanwhile, with the
  // sign-in screen on top), attaches the library and shows the home screen.
  auto beginning = session_->flow().begin(checked);
  co_await beginning;
  if (!self) co_return;
  // A file given at launch goes into the library's root.
  std::optional<LaunchFile> file;
  if (host_)
    file = host_->takeOpenFile();
  else if (launchFile)
    file = readLaunchFile(*launchFile);
  // A file the host refused shows its reason; any other file goes to the editor, if one exists.
  if (file && !file->refused.isEmpty())
    refuseLaunchFile(*file);
  else if (file && editor_)
    auto opening = editor_->openFromText(file->path.toStdString(), file->text.toStdString());
  // In both branches the quiet check starts only when a host is set.
  if (host_) quietCheck_.start();
  emit sessionStarted();
}

void MainWindow::refuseLaunchFile(const LaunchFile& file) {
  toast_->showMessage(QStringLiteral("Öffnen fehlgeschlagen: %1").arg(file.refused), false);
}

std::optional<QString> MainWindow::waitingLaunchFile() const { return host_ ? host_->waitingOpenFile() : std::nullopt; }

QCoro::Task<> MainWindow::quietUpdateCheck() {
  QPointer<MainWindow> self(this);
  QCoro::Task<UpdateStatus> checking = checkForUpdate(host_);
  const UpdateStatus status = co_await checking;
  // Only an available update shows a toast. Any other status, or a window destroyed in the
  // meantime, shows nothing.
  if (self && status.kind == UpdateStatus::Available)
    toast_->showMessage(
        QStringLiteral("Kantholz %1 ist verfügbar. Installieren unter „Info & Updates“.").arg(status.version));
}

QCoro::Task<> MainWindow::flushAutosave() {
  // A draft lives on in its remembered values; a library document is saved.
  if (!editor_) co_return;
  auto saving = editor_->flushAutosave();
  co_await saving;
}

void MainWindow::startWith(const lettering::Font* font, editor::EditorTiming timing,
                           std::unique_ptr<editor::BuildRunner> runner) {
  // This runs only once: a later call, including the one from start() after a direct call, keeps
  // the first editor and ignores its own arguments.
  if (editor_) return;
  BuildContext ctx;
  ctx.font = font;
  editor_ =
      std::make_unique<editor::EditorApp>(ctx, settings_, *preview_, *this, toast_->port(), timing, std::move(runner));
  // The templates, the attached panels, the export port and the connections are all in place
  // before the first template is selected, so its first reports reach widgets that are fully
  // wired.
  editor_->setTemplates(&catalogue());
  form_->attach(*editor_);
  printPanel_->attach(*editor_);
  if (host_) printPanel_->markInstalled(host_->installedSlicers(QString()));
  editor_->setExportPort(exportDialogs_);
  connectEditor();
  editor_->select(catalogue().front());
  // Clearing loading_ here makes isLoading() false at once, even while the fade is still running.
  if (loading_) loading_->finish();
  loading_ = nullptr;  // it removes itself
}

void MainWindow::openProjectFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    toast_->showMessage(QStringLiteral("Öffnen fehlgeschlagen: Die Datei lässt sich nicht lesen."), false);
    return;
  }
  openProjectText(path, file.readAll());
}

void MainWindow::openProjectText(const QString& path, const QByteArray& text) {
  // Before startWith there is no editor, so the text is dropped unread.
  if (!editor_) return;
  editor::ParsedProject project;
  try {
    project =
        editor::parseProject(std::string_view(text.constData(), static_cast<std::size_t>(text.size())), catalogue());
  } catch (const editor::ProjectFileError& e) {
    toast_->showMessage(QString::fromUtf8(e.what()), false);
    return;
  }
  editor::ProjectDoc doc;
  // A new document that carries only the name taken from the path is set before select, so the
  // parsed values and elements load into it.
  doc.name = editor::projectNameFromPath(path.toStdString());
  editor_->setDoc(doc);
  editor_->select(*project.def, editor::ProjectContent{project.values, project.elements});
}

void MainWindow::showAbout() {
  // The dialog receives a callback rather than a task, so the autosave is flushed only when the
  // dialog calls it.
  AboutDialog::open(*dialogs_, host_, [this] { return flushAutosave(); });
}

void MainWindow::setHomeScreen(QWidget* home) { home_ = home; }

// This is false when no home screen was set, or when the screen was destroyed and the QPointer
// reads null.
bool MainWindow::homeVisible() const { return home_ && home_->isVisible(); }

void MainWindow::setSignInScreen(QWidget* screen) { signIn_ = screen; }

void MainWindow::raiseOverlays() {
  toast_->raise();
  dialogs_->raiseDialogs();
  if (loading_) loading_->raise();
}

// --- EditorView ------------------------------------------------------------------

void MainWindow::showTemplate(const TemplateDef& def) {
  // A new template makes the last result stale until renderSummary reports a build of it. Until
  // then, renderElements uses the width and height values for the plate.
  resultIsCurrent_ = false;
  nav_->setCurrent(def);
  stage_->head()->setTemplate(QString::fromStdString(def.name), QString::fromStdString(def.description));
}

void MainWindow::renderForm(const TemplateDef& def, const ParamValues& values) { form_->render(def, values); }

void MainWindow::renderElements(const ElementList& elements, const std::optional<std::string>& selected) {
  const TemplateDef* def = editor_ ? editor_->currentTemplate() : nullptr;
  if (!def || !def->elements) {
    elementPanel_->hide();
    return;
  }
  // Example: values of width 200 and height 100 give a 200 × 100 plate. Once a build of this
  // template reports its own size, that size replaces them.
  Size2 plate{numberValue(editor_->values(), "width"), numberValue(editor_->values(), "height")};
  if (resultIsCurrent_ && editor_->result()) plate = editor_->result()->size;
  elementPanel_->render(elements, selected, plate);
  elementPanel_->show();
}

void MainWindow::renderPrint(const std::optional<editor::PrintPanel>& panel) { printPanel_->render(panel); }

void MainWindow::renderNotes(const std::vector<std::string>& notes) { notes_->setNotes(notes); }

void MainWindow::renderSummary(const editor::Summary& summary) {
  resultIsCurrent_ = true;  // after a successful build of the open template
  summary_->setSummary(summary);
  stage_->head()->setSizeText(QString::fromStdString(summary.sizeText));
}

void MainWindow::setBusy(bool busy) { stage_->head()->setBusy(busy); }

void MainWindow::markPreset(const std::string& label) { form_->markPreset(label); }

void MainWindow::setHistoryButtons(bool undoEnabled, bool redoEnabled) {
  stage_->viewBar()->undoButton()->setEnabled(undoEnabled);
  stage_->viewBar()->redoButton()->setEnabled(redoEnabled);
}

void MainWindow::setTitles(const editor::ProjectLine& projectLine, const std::string& windowTitle) {
  nav_->setProjectLine(projectLine);
  setWindowTitle(literalTitle(QString::fromStdString(windowTitle)));
}

// --- keys and context menus --------------------------------------------------------

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // Returning false lets every other event pass on untouched.
  if (type != QEvent::KeyPress && type != QEvent::ContextMenu) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  // Events for widgets in other top-level windows are left alone.
  if (!widget || widget->window() != this) return false;
  // Returning true swallows the menu, so only widgets accepted by offersContextMenu get one.
  if (type == QEvent::ContextMenu) return !offersContextMenu(widget);
  // While a popup is open, its keys belong to the popup.
  if (QApplication::activePopupWidget()) return false;
  return handleKey(static_cast<QKeyEvent*>(event));
}

bool MainWindow::handleKey(QKeyEvent* event) {
  // The keypad flag is masked out, so the keypad's arrows and Delete act like the main ones.
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  const bool ctrl = mods & Qt::ControlModifier;
  const bool alt = mods & Qt::AltModifier;
  const bool shift = mods & Qt::ShiftModifier;
  // Ctrl+S and Ctrl+O work even while a screen covers the editor. Undo, redo and the plain keys
  // need an editor, no covering screen and no open dialog.
  const bool covered = homeVisible() || (signIn_ && signIn_->isVisible());
  const bool editorKeys = editor_ && !covered && !dialogs_->hasOpenDialog();

  if (ctrl && !alt) {
    switch (event->key()) {
      case Qt::Key_S:
        // Ctrl+Shift+S is not claimed and passes on.
        if (shift) return false;
        emit saveRequested();
        return true;
      case Qt::Key_O:
        if (shift) return false;
        emit projectsRequested();
        return true;
      case Qt::Key_Z:
        // Also inside a text entry: the editor's step, not the entry's own undo.
        if (!editorKeys) return false;
        if (shift)
          editor_->redo();
        else
          editor_->undo();
        return true;
      case Qt::Key_Y:
        // Ctrl+Y redoes; Ctrl+Shift+Y is left alone.
        if (!editorKeys || shift) return false;
        editor_->redo();
        return true;
      default:
        return false;
    }
  }
  // Any modifier other than Shift ends handling here, whether Ctrl with Alt, Alt alone or Meta.
  // Only plain or shifted keys go further.
  if (mods & ~Qt::ShiftModifier) return false;
  if (!editorKeys) return false;
  // A focused entry keeps its own arrows, Delete, Backspace and Escape.
  if (const QWidget* focus = QApplication::focusWidget(); focus && isEntryLike(focus)) return false;
  editor::Key key;
  switch (event->key()) {
    case Qt::Key_Delete:
      key = editor::Key::Delete;
      break;
    case Qt::Key_Backspace:
      key = editor::Key::Backspace;
      break;
    case Qt::Key_Escape:
      key = editor::Key::Escape;
      break;
    case Qt::Key_Up:
      key = editor::Key::Up;
      break;
    case Qt::Key_Down:
      key = editor::Key::Down;
      break;
    case Qt::Key_Left:
      key = editor::Key::Left;
      break;
    case Qt::Key_Right:
      key = editor::Key::Right;
      break;
    default:
      return false;
  }
  // The editor reports whether it used the key; false lets the event continue to the widget.
  return editor_->keyPressed(key, shift);
}

// --- close -------------------------------------------------------------------------

void MainWindow::closeEvent(QCloseEvent* event) {
  // This is the second pass: finishClose set closeDone_ and queued close(), so now the base class
  // handles the event.
  if (closeDone_) {
    QWidget::closeEvent(event);
    return;
  }
  // The close is never refused, only held until pending work is done or the
  // limit has passed.
  event->ignore();
  // Further close requests during the wait are only ignored; one timer and one runClose are
  // already under way.
  if (closing_) return;
  closing_ = true;
  // The timer and runClose race, and whichever reaches finishClose first closes the window. With
  // the 4000 ms limit, a build that needs 10 s is cut off after 4 s.
  QTimer::singleShot(closeLimitMs_, this, &MainWindow::finishClose);
  runClose();
}

QCoro::Task<> MainWindow::prepareClose() {
  // A change whose build is still waiting is built now and a running build
  // is awaited, so the draft remembers the last change.
  if (!editor_) co_return;
  QPointer<MainWindow> self(this);
  auto building = editor_->finishBuilds();
  co_await building;
  // Then the autosave and one synchronisation of the library.
  if (!self || !session_) co_return;
  auto closing = session_->flow().beforeClose();
  co_await closing;
}

QCoro::Task<> MainWindow::runClose() {
  QPointer<MainWindow> self(this);
  co_await prepareClose();
  if (self) finishClose();
}

void MainWindow::finishClose() {
  if (closeDone_) return;
  closeDone_ = true;
  // Not from inside the close event that started the wait.
  QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

}  // namespace kantholz::ui
