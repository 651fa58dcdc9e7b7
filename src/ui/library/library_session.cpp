/*
 * Connects the window to the library's session flow: it creates the flow, puts the account button
 * into the sidebar's account area, and routes the window's save and projects requests to the
 * editor. The flow calls back through the view methods (sign-in screen, account button, account
 * dialog, one-run notice) and the host methods. Of these, setStore replaces the store, the store
 * documents and the home screen as one set, and turns the sidebar's projects and save buttons on
 * or off to match. The inner Documents object is the editor's document view: it shows and hides
 * the home screen, supplies a preview snapshot as thumbnail, and runs the save-as, open-file and
 * save-file dialogs. Home screen actions go to the editor only when the window has one.
 */
#include "ui/library/library_session.h"

#include <QBoxLayout>
#include <QCoro/QCoroSignal>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

#include <stdexcept>

#include "editor/project_file.h"
#include "editor/save_files.h"
#include "library/api_client.h"
#include "library/library_store.h"
#include "ui/common/dialog_stack.h"
#include "ui/common/toast.h"
#include "ui/dialogs/export_dialogs.h"
#include "ui/library/account_dialog.h"
#include "ui/library/library_dialogs.h"
#include "ui/library/sign_in_screen.h"
#include "ui/library/store_documents.h"
#include "ui/preview/preview_viewer.h"
#include "ui/window/host_bridge.h"
#include "ui/window/main_window.h"
#include "ui/window/navigation_panel.h"

namespace kantholz::ui {
namespace {

// Project files are small; a larger file is no project and is not read whole.
constexpr qint64 kMaxProjectFileBytes = 32 * 1024 * 1024;

}  // namespace

LibrarySession::LibrarySession(MainWindow& window, library::CredentialStore& credentials,
                               editor::SettingsStore& settings, library::SessionOptions options)
    : QObject(&window), window_(window) {
  // The flow receives this object twice, once for each of two interfaces it implements, together
  // with the stores and options passed in.
  flow_ = std::make_unique<library::SessionFlow>(credentials, settings, *this, *this, std::move(options));
  // The button's parent is the account area; the new vertical layout below then places it with
  // margins of 10 by 6 pixels.
  accountButton_ = new AccountButton(window_.navigation()->accountArea());
  auto* area = window_.navigation()->accountArea();
  auto* layout = new QVBoxLayout(area);
  layout->setContentsMargins(10, 6, 10, 6);
  layout->addWidget(accountButton_);
  connect(accountButton_, &AccountButton::manageRequested, this, [this] { flow_->manageAccount(); });
  // The logout task is kept in a local and never awaited, so the click handler returns at once.
  connect(accountButton_, &AccountButton::logoutRequested, this, [this] { auto out = flow_->logout(); });
  connect(&window_, &MainWindow::saveRequested, this, [this] {
    // A save is ignored when there is no editor or while a dialog is open, so the shortcut cannot
    // start a save behind a modal dialog.
    if (window_.editor() && !window_.dialogs().hasOpenDialog()) auto saving = window_.editor()->saveProject();
  });
  connect(&window_, &MainWindow::projectsRequested, this, [this] {
    // The home screen exists only while a store is attached (setStore resets it), so the request
    // is also dropped without a store.
    if (window_.editor() && store_ && !window_.dialogs().hasOpenDialog()) window_.editor()->showHome();
  });
}

LibrarySession::~LibrarySession() {
  // The editor holds a pointer to storeDocuments_, which this object owns; it is cleared before
  // that member goes away.
  if (window_.editor()) window_.editor()->setStore(nullptr);
  // The home screen was built with this session as its host, so it is destroyed first, while every
  // other member still lives.
  home_.reset();
}

SignInScreen* LibrarySession::signInScreen() const { return signIn_.data(); }

AccountDialog* LibrarySession::accountDialog() const { return accountDialog_.data(); }

void LibrarySession::setNativeDialogs(bool native) {
  // The flag is read by openProjectFile; the window's export dialogs get the same setting because
  // saveProjectFile asks them for the path.
  nativeDialogs_ = native;
  window_.exportDialogs()->setNativeDialogs(native);
}

void LibrarySession::openWebPage(const QString& path) {
  // Order of choice: a replacement function if one is set, then the host bridge, and only then the
  // desktop browser.
  if (openWeb) {
    openWeb(path);
    return;
  }
  if (HostBridge* host = window_.host()) {
    try {
      host->openWeb(path);
    } catch (const HostError&) {
      // Not awaited by anyone: a page that does not open shows nothing.
    }
    return;
  }
  // Without a host (tests): only pages below the service address.
  if (path.isEmpty() || !path.startsWith(QLatin1Char('/')) || path.startsWith(QStringLiteral("//"))) return;
  QDesktopServices::openUrl(QUrl(flow_->api().base() + path));
}

// --- SessionView ------------------------------------------------------------------------

void LibrarySession::showSignIn(library::SignInFlow& flow) {
  // A previous screen is deleted later and replaced by one for the new flow.
  if (signIn_) signIn_->deleteLater();
  signIn_ = new SignInScreen(flow, &window_);
  window_.setSignInScreen(signIn_);
  signIn_->openWeb = [this](const QString& path) { openWebPage(path); };
  // A file the window holds from launch is named on the screen, file name only.
  if (const std::optional<QString> waiting = window_.waitingLaunchFile())
    signIn_->setWaitingFile(QFileInfo(*waiting).fileName());
  signIn_->show();
  signIn_->raise();
  // The sign-in screen is raised over the window's content, and then the overlays are raised over
  // the screen.
  window_.raiseOverlays();
}

void LibrarySession::hideSignIn() {
  // finish fades the screen out and deletes it; signIn_ is a QPointer and reads null once that has
  // happened.
  if (signIn_) signIn_->finish();
}

void LibrarySession::setAccount(const std::optional<library::AccountUser>& user, bool offline) {
  QWidget* area = window_.navigation()->accountArea();
  if (!user) {
    // Without a user the whole area is hidden; the button keeps the last account it showed.
    area->hide();
    return;
  }
  accountButton_->setAccount(*user, offline);
  area->show();
}

void LibrarySession::showAccount(library::AccountFlow& flow) {
  // Only one account dialog at a time: an open one is closed before the new one opens on the
  // dialog stack.
  if (accountDialog_) accountDialog_->close();
  accountDialog_ = AccountDialog::open(window_.dialogs(), flow);
}

void LibrarySession::closeAccount() {
  if (accountDialog_) accountDialog_->close();
}

void LibrarySession::tellSessionForThisRunOnly() {
  window_.toast().showMessage(
      QStringLiteral("Kein Schlüsselbund erreichbar: Die Anmeldung gilt nur, bis Kantholz geschlossen wird."), false);
}

// --- LibraryHost --------------------------------------------------------------------------

QCoro::Task<> LibrarySession::flushAutosave() {
  // Without an editor the task finishes at once.
  if (editor::EditorApp* editor = window_.editor()) {
    auto saving = editor->flushAutosave();
    co_await saving;
  }
}

void LibrarySession::setStore(library::LibraryStore* store) {
  editor::EditorApp* editor = window_.editor();
  NavigationPanel* nav = window_.navigation();
  // Attaching the same store again does nothing, so the home screen and editor are not rebuilt.
  if (store_ == store) return;
  // Drops every connection from the old store to this object, including its itemRefused handler.
  if (store_) disconnect(store_, nullptr, this, nullptr);
  store_ = store;
  // The editor lets go of the old store documents and the window lets go of the home screen before
  // both are destroyed.
  if (editor) editor->setStore(nullptr);
  window_.setHomeScreen(nullptr);
  home_.reset();
  storeDocuments_.reset();
  if (!store) {
    // With no store, both sidebar buttons stay disabled until a store arrives.
    nav->projectsButton()->setEnabled(false);
    nav->saveButton()->setEnabled(false);
    return;
  }
  // An upload the server refuses for good (storage full, too large) stays on
  // this device: the person learns it from the server's own words.
  connect(store, &library::LibraryStore::itemRefused, this, [this](const QString& name, const QString& message) {
    window_.toast().showMessage(QStringLiteral("„%1“: %2").arg(name, message), false);
  });
  // Order matters: the store documents and home screen must exist before the window and editor are
  // given pointers to them.
  storeDocuments_ = std::make_unique<StoreDocuments>(*store);
  home_ = std::make_unique<HomeScreen>(*this, *store, window_.dialogs(), &window_);
  window_.setHomeScreen(home_.get());
  if (editor) {
    editor->setDocumentView(&documents_);
    editor->setStore(storeDocuments_.get());
  }
  nav->projectsButton()->setEnabled(true);
  nav->saveButton()->setEnabled(true);
}

void LibrarySession::showHome() {
  // Without an editor, Documents shows the home screen directly.
  if (editor::EditorApp* editor = window_.editor())
    editor->showHome();
  else
    documents_.showHome();
}

// --- HomeHost -------------------------------------------------------------------------------

void LibrarySession::openItem(const library::LibraryItem& item) {
  // The item is converted with toLibraryFile; the opening task is not awaited and nothing happens
  // without an editor.
  if (editor::EditorApp* editor = window_.editor()) auto opening = editor->openItem(toLibraryFile(item));
}

void LibrarySession::newFile(const std::string& templateId, const std::optional<std::string>& folder) {
  if (editor::EditorApp* editor = window_.editor()) auto creating = editor->newFile(templateId, folder);
}

void LibrarySession::importFile(const std::optional<std::string>& folder) {
  if (editor::EditorApp* editor = window_.editor()) auto importing = editor->importFile(folder);
}

void LibrarySession::exportItem(const library::LibraryItem& item) {
  if (editor::EditorApp* editor = window_.editor()) auto exporting = editor->exportItem(toLibraryFile(item));
}

std::optional<std::string> LibrarySession::currentId() const {
  const editor::EditorApp* editor = window_.editor();
  // None without an editor; otherwise the id of the open document, which may itself be none.
  return editor ? editor->doc().id : std::nullopt;
}

std::vector<QWidget*> LibrarySession::chrome() {
  return {window_.navigation()->accountArea(), window_.navigation()->footLine()};
}

void LibrarySession::restoreChrome() {
  NavigationPanel* nav = window_.navigation();
  // The cast requires the navigation panel's layout to be a QBoxLayout.
  auto* layout = static_cast<QBoxLayout*>(nav->layout());
  // Back to the end of the sidebar, in their order.
  layout->addWidget(nav->accountArea());
  layout->addWidget(nav->footLine());
}

// --- the window's side of library documents ---------------------------------------------

void LibrarySession::Documents::showHome() {
  // Does nothing without a home screen; an open sign-in screen and the overlays are raised again
  // so the home screen does not cover them.
  if (!session_.home_) return;
  session_.home_->show();
  if (session_.signIn_) session_.signIn_->raise();
  session_.window_.raiseOverlays();
}

void LibrarySession::Documents::hideHome() {
  if (session_.home_) session_.home_->hide();
}

std::string LibrarySession::Documents::thumbnail() {
  PreviewViewer* preview = session_.window_.previewViewer();
  // A 480 by 360 snapshot of the preview, or an empty string without a preview viewer.
  return preview ? preview->snapshot(480, 360).toStdString() : std::string();
}

QCoro::Task<std::optional<editor::SaveAsChoice>> LibrarySession::Documents::saveAsDialog(
    std::string name, std::optional<std::string> folder) {
  // Without a store the answer is none, the same as a cancel.
  if (!session_.store_) co_return std::nullopt;
  auto asking = ui::saveAsDialog(session_.window_.dialogs(), *session_.store_, QString::fromStdString(name), folder);
  std::optional<editor::SaveAsChoice> choice = co_await asking;
  co_return choice;
}

QCoro::Task<std::optional<editor::ProjectFileText>> LibrarySession::Documents::openProjectFile() {
  QPointer<LibrarySession> session(&session_);
  // The dialog is parented to the window and opened window-modal with open(), not exec().
  auto* dialog = new QFileDialog(&session_.window_);
  dialog->setObjectName(QStringLiteral("projectOpenDialog"));
  dialog->setWindowTitle(QStringLiteral("Datei importieren"));
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setNameFilter(
      QStringLiteral("%1 (*.%2)")
          .arg(QLatin1String(editor::kProjectFileTypeName), QLatin1String(editor::kProjectExtension)));
  if (!session_.nativeDialogs_) dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setLabelText(QFileDialog::LookIn, QStringLiteral("Suchen in:"));
  dialog->setLabelText(QFileDialog::FileName, QStringLiteral("Dateiname:"));
  dialog->setLabelText(QFileDialog::FileType, QStringLiteral("Dateityp:"));
  dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Öffnen"));
  dialog->setLabelText(QFileDialog::Reject, QStringLiteral("Abbrechen"));
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // Starts in the documents folder, or in the home folder when that folder does not exist.
  dialog->setDirectory(QDir(documents).exists() ? documents : QDir::homePath());
  // If the dialog is destroyed while the coroutine waits, the guard turns null and the coroutine
  // returns none without touching it.
  QPointer<QFileDialog> guard(dialog);
  dialog->open();
  // Emitted after open() so a test can answer the dialog with accept() or reject().
  emit session_.fileDialogOpened(dialog);
  auto finished = qCoro(dialog, &QDialog::finished);
  const std::optional<int> answer = co_await finished;
  if (!guard) co_return std::nullopt;
  // The selection is read before the dialog is scheduled for deletion.
  const QStringList chosen = dialog->selectedFiles();
  dialog->deleteLater();
  // An empty answer, any result other than Accepted, or no chosen path all count as cancel.
  if (!answer || *answer != QDialog::Accepted || chosen.isEmpty() || chosen.front().isEmpty()) co_return std::nullopt;
  QFile file(chosen.front());
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("Die Datei lässt sich nicht lesen.");
  // The size is checked before readAll: anything over 33,554,432 bytes (32 MiB) throws instead of
  // being read.
  if (file.size() > kMaxProjectFileBytes) throw std::runtime_error("Die Datei ist zu groß für ein Kantholz-Projekt.");
  const QByteArray bytes = file.readAll();
  std::optional<editor::ProjectFileText> text =
      editor::ProjectFileText{QDir::toNativeSeparators(chosen.front()).toStdString(), bytes.toStdString()};
  co_return text;
}

QCoro::Task<std::optional<std::string>> LibrarySession::Documents::saveProjectFile(std::string text,
                                                                                   std::string suggestedName) {
  auto asking = session_.window_.exportDialogs()->chooseSavePath(
      suggestedName, editor::SaveFilter{editor::kProjectFileTypeName, {editor::kProjectExtension}});
  const std::optional<std::string> chosen = co_await asking;
  // A cancelled path choice returns none without writing anything.
  if (!chosen) co_return std::nullopt;
  // The path passed through withProjectExtension is both the one written and the one returned.
  const std::string path = editor::withProjectExtension(*chosen);
  // A failed write throws; on success the written path is returned.
  if (!editor::replaceFile(path, text)) throw std::runtime_error("Die Datei konnte nicht geschrieben werden.");
  std::optional<std::string> written = path;
  co_return written;
}

}  // namespace kantholz::ui
