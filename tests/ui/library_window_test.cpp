// The account and the library in the real window, against a real
// kantholz-server on loopback: the start with and without a stored sign-in,
// the offline start, the home screen's actions and their questions, saving
// a draft, signing out, the close and the file given at launch. The
// credential store is kept in memory here; the keyring itself has its own
// tests beside the host's credential entry.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <chrono>
#include <memory>
#include <optional>

#include "catalogue/catalogue.h"
#include "editor/settings_store.h"
#include "library/api_client.h"
#include "library/credentials.h"
#include "library/library_store.h"
#include "library/session_flow.h"
#include "library/sign_in_flow.h"
#include "support.h"
#include "ui/common/dialog_stack.h"
#include "ui/common/toast.h"
#include "ui/library/account_dialog.h"
#include "ui/library/home_screen.h"
#include "ui/library/library_dialogs.h"
#include "ui/library/library_session.h"
#include "ui/library/sign_in_screen.h"
#include "ui/shell_fixture.h"
#include "ui/window/host_bridge.h"
#include "ui/window/main_window.h"
#include "ui/window/navigation_panel.h"

// Readable values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace kantholz::ui::testing {
namespace {

using namespace std::chrono_literals;
using library::SignInField;
using library::SignInView;
using test::TestAccount;

// The notice expected on the sign-in screen after the server refuses a stored token.
const QString kExpired = QStringLiteral("Deine Anmeldung ist abgelaufen. Bitte melde dich erneut an.");

// Credentials held in memory. authInfo reports whatever token is current, authSave replaces it and
// authClear empties it. Tests read `token` directly to see what the session stored or removed.
class MemoryCredentials : public library::CredentialStore {
 public:
  QString api;
  std::optional<QString> token;

  QCoro::Task<library::AuthInfo> authInfo() override {
    co_return library::AuthInfo{api, QStringLiteral("Kantholz auf testhost"), token};
  }
  QCoro::Task<> authSave(QString t) override {
    token = std::move(t);
    co_return;
  }
  QCoro::Task<> authClear() override {
    token.reset();
    co_return;
  }
};

// The visible button with this text below `root`, or null.
QAbstractButton* button(QWidget* root, const QString& text) {
  // Hidden buttons are skipped so invisible widgets with the same text are not clicked. The first
  // match in findChildren order wins.
  if (!root) return nullptr;
  for (auto* b : root->findChildren<QAbstractButton*>())
    if (b->isVisible() && b->text() == text) return b;
  return nullptr;
}

// Shown and not cut away by the widgets around it (a click there reaches it).
bool reachable(QWidget* w) { return w && w->isVisible() && w->visibleRegion().contains(w->rect().center()); }

// Compares each visible label's whole text exactly; partial matches do not count.
bool showsText(QWidget* root, const QString& text) {
  if (!root) return false;
  for (auto* l : root->findChildren<QLabel*>())
    if (l->isVisible() && l->text() == text) return true;
  return false;
}

// The program's host as far as a file given at launch goes: it waits until
// the window takes it.
struct LaunchHost : HostBridge {
  // takeOpenFile hands the file over once and leaves the member empty, so a test can see whether
  // the window has taken it. waitingOpenFile reports the path without taking it.
  std::optional<LaunchFile> file;
  void appReady() override {}
  std::optional<LaunchFile> takeOpenFile() override { return std::exchange(file, std::nullopt); }
  std::optional<QString> waitingOpenFile() const override {
    return file ? std::optional<QString>(file->path) : std::nullopt;
  }
  QCoro::Task<std::optional<UpdateOffer>> checkUpdate() override { co_return std::nullopt; }
  QCoro::Task<bool> installUpdate() override { co_return false; }
  void openWeb(const QString&) override {}
};

// Each test builds a real MainWindow against the shared server, with in-memory settings and
// credentials and the library database in a fresh temporary folder.
class LibraryWindowTest : public ::testing::Test {
 protected:
  // The store is closed before the window is destroyed, and the start task is dropped after the
  // window is gone.
  void TearDown() override {
    // A store is closed before it goes: its writes under way end first (as
    // on signing out).
    if (window && window->session() && store()) test::run(store()->close());
    window.reset();
    starting.reset();
  }

  // An empty api selects the shared server. A null token starts without a stored sign-in. The
  // store is given a short sync delay so changes follow quickly, with a period of an hour. The
  // host is set before start so a launch file from it can be found. Native dialogs are off so the
  // tests can drive the widget dialogs. The window must be active before keys and clicks are sent.
  // The start task is kept so it runs on while the test waits.
  void open(std::optional<QString> token, std::optional<QString> launchFile = std::nullopt, QString api = QString()) {
    credentials.api = api.isEmpty() ? server.base() : api;
    credentials.token = std::move(token);
    window = std::make_unique<MainWindow>(settings);
    library::SessionOptions options;
    options.closeLimit = 2s;
    options.store.folder = folder;
    options.store.syncDelay = 50ms;
    options.store.syncPeriod = 1h;
    window->useAccount(credentials, options);
    if (host) window->setHost(&*host);
    window->session()->setNativeDialogs(false);
    window->resize(1400, 900);
    window->show();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    starting.emplace(window->start(launchFile));
  }

  LibrarySession& session() { return *window->session(); }
  library::LibraryStore* store() { return session().flow().store(); }
  HomeScreen* home() { return session().homeScreen(); }
  bool homeShown() { return home() && home()->shown(); }
  SignInScreen* signInUp() {
    // Returns null while the screen fades out, so waits do not act on a screen that is already
    // finishing.
    SignInScreen* s = session().signInScreen();
    return s && s->isVisible() && !s->finishing() ? s : nullptr;
  }
  editor::EditorApp& editor() { return *window->editor(); }
  std::optional<LaunchHost> host;
  QWidget* topBox() { return window->dialogs().topBox(); }

  // Signs in as a person would; waits for the home screen unless the start
  // goes on to open something (a launch file).
  void signInThroughScreen(const TestAccount& who, bool waitForHome = true) {
    ASSERT_TRUE(waitFor([&] { return signInUp() != nullptr; }));
    SignInScreen* screen = signInUp();
    // The fields are filled directly; only the submit goes through a real click.
    screen->field(SignInField::LoginEmail).edit->setText(QString::fromStdString(who.email));
    screen->field(SignInField::LoginPassword).edit->setText(QString::fromStdString(who.password));
    QTest::mouseClick(screen->submitButton(SignInView::Login), Qt::LeftButton);
    if (waitForHome) {
      ASSERT_TRUE(waitFor([&] { return homeShown(); }));
    }
  }

  void waitForSession() {
    // The session counts as ready once the home screen is shown, the editor exists and its first
    // build has finished.
    ASSERT_TRUE(waitFor([&] { return homeShown() && window->editor() && !editor().building(); }));
  }

  // A library file opened in the editor (the home screen hides).
  void openNewFile(const std::string& templateId, std::optional<std::string> folder = std::nullopt) {
    session().newFile(templateId, folder);
    // A file is open once the document has a library id, the home screen has hidden and the build
    // has finished.
    ASSERT_TRUE(waitFor([&] { return editor().doc().id.has_value() && !homeShown() && !editor().building(); }));
  }

  // Clicks an entry of the pop-up menu that is open.
  void choose(const QString& label) {
    // Fails when no pop-up menu is open or the entry is not a visible button in it.
    QWidget* menu = openPopMenu();
    ASSERT_NE(menu, nullptr);
    QAbstractButton* item = button(menu, label);
    ASSERT_NE(item, nullptr) << label.toStdString();
    QTest::mouseClick(item, Qt::LeftButton);
  }

  TestAccount account(const std::string& who) { return test::newAccount(server, who); }

  // The server is shared by all tests; each test keeps apart by creating its own account under a
  // distinct name.
  test::TestServer& server = test::sharedServer();
  QString folder = test::tempFolder("kantholz-window");
  editor::MemorySettingsStore settings;
  MemoryCredentials credentials;
  std::unique_ptr<MainWindow> window;
  std::optional<QCoro::Task<>> starting;
};

// --- start-up ---------------------------------------------------------------------

TEST_F(LibraryWindowTest, WithoutATokenTheSignInScreenComesFirstThenTheHomeScreenWithTheAccount) {
  const TestAccount anna = account("anna");
  open(std::nullopt);
  // Without a token the start goes straight to sign-in, and the notice stays hidden; a refused
  // token shows it instead.
  ASSERT_TRUE(waitFor([&] { return signInUp() != nullptr; }));
  EXPECT_TRUE(signInUp()->notice()->isHidden());
  EXPECT_EQ(store(), nullptr);  // nothing of the library before a sign-in
  EXPECT_TRUE(window->navigation()->accountArea()->isHidden());

  signInThroughScreen(anna);
  // Once the sign-in finishes, the screen is removed rather than just hidden.
  EXPECT_TRUE(waitFor([&] { return session().signInScreen() == nullptr; }));  // faded out and removed
  ASSERT_TRUE(credentials.token.has_value());
  EXPECT_NE(*credentials.token, QString());
  AccountButton* account = session().accountButton();
  // In the home screen's side column while it is shown.
  EXPECT_TRUE(waitFor([&] { return window->navigation()->accountArea()->isVisible(); }));
  EXPECT_TRUE(home()->isAncestorOf(window->navigation()->accountArea()));
  EXPECT_EQ(account->secondLine(), QString::fromStdString(anna.email));
  EXPECT_FALSE(account->offline());
  EXPECT_TRUE(window->navigation()->projectsButton()->isEnabled());
  EXPECT_TRUE(window->navigation()->saveButton()->isEnabled());
  // The home screen covers the whole window; nothing is open yet, so it has no way back.
  EXPECT_EQ(home()->geometry(), window->rect());
  EXPECT_FALSE(home()->closeButton()->isVisible());
  // An empty library shows the "empty" state once loaded; an offline start shows "notLoaded"
  // instead.
  EXPECT_TRUE(waitFor([&] { return home()->emptyState() == QStringLiteral("empty"); }));
  EXPECT_TRUE(showsText(home(), QStringLiteral("Noch keine Dateien")));
}

TEST_F(LibraryWindowTest, ARefusedTokenIsRemovedAndTheSignInScreenSaysTheSignInExpired) {
  open(QStringLiteral("abgelaufenes-token"));
  ASSERT_TRUE(waitFor([&] { return signInUp() != nullptr; }));
  EXPECT_FALSE(signInUp()->notice()->isHidden());
  EXPECT_EQ(signInUp()->notice()->text(), kExpired);
  EXPECT_FALSE(credentials.token.has_value());
}

TEST_F(LibraryWindowTest, WithoutTheServerTheCachedUserWorksOfflineOnItsOwnLibrary) {
  // Nothing listens on the discard port of loopback.
  settings.write("kantholz.user", R"({"id":"u-offline","email":"mia@example.org","name":"","createdAt":0})");
  open(QStringLiteral("gespeichertes-token"), std::nullopt, QStringLiteral("http://127.0.0.1:9"));
  waitForSession();
  EXPECT_EQ(signInUp(), nullptr);
  AccountButton* account = session().accountButton();
  EXPECT_TRUE(account->offline());
  EXPECT_EQ(account->displayName(), QStringLiteral("mia"));
  EXPECT_EQ(account->avatar(), QStringLiteral("M"));
  EXPECT_EQ(account->secondLine(), QStringLiteral("Offline"));
  EXPECT_TRUE(store()->databasePath().startsWith(folder));
  // Never downloaded and no connection: the not-loaded state, and a way to try again.
  ASSERT_TRUE(waitFor([&] { return store()->state() == library::SyncState::Offline; }));
  EXPECT_EQ(home()->emptyState(), QStringLiteral("notLoaded"));
  EXPECT_TRUE(showsText(home(), QStringLiteral("Deine Dateien sind noch nicht geladen")));
  EXPECT_EQ(home()->syncLine()->text(), QStringLiteral("Offline"));
  EXPECT_TRUE(home()->syncLine()->retryButton()->isVisible());
  // Work goes on and waits: a new file is one change, then a folder makes two.
  openNewFile("plate");
  auto creating = store()->createFolder(QStringLiteral("Flur"));
  EXPECT_TRUE(waitFor([&] { return home()->syncLine()->text() == QStringLiteral("Offline · 2 Änderungen warten"); }))
      << home()->syncLine()->text().toStdString();
  EXPECT_EQ(store()->pending(), 2);
  EXPECT_EQ(credentials.token, QStringLiteral("gespeichertes-token"));  // kept for the next try
}

// --- the home screen ----------------------------------------------------------------

TEST_F(LibraryWindowTest, NewFileGoesThroughThePickerIntoTheShownFolder) {
  open(QString::fromStdString(account("picker").token));
  waitForSession();
  home()->newFolder();
  ASSERT_TRUE(waitFor([&] { return topBox() != nullptr; }));
  EXPECT_TRUE(showsText(topBox(), QStringLiteral("Name des Projekts")));
  // The padding around the name is trimmed, as the expected title shows.
  topBox()->findChild<QLineEdit*>()->setText(QStringLiteral("  Garage  "));
  QTest::mouseClick(button(topBox(), QStringLiteral("Anlegen")), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return home()->scope().has_value(); }));
  EXPECT_EQ(home()->title()->text(), QStringLiteral("Garage"));
  // Empty once the first download has come (placeholder cards before it).
  EXPECT_TRUE(waitFor([&] { return showsText(home(), QStringLiteral("Dieses Projekt ist noch leer")); }));

  QTest::mouseClick(home()->newFileButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return topBox() && showsText(topBox(), QStringLiteral("Womit möchtest du anfangen?")); }));
  auto* search = topBox()->findChild<QLineEdit*>();
  QTest::keyClicks(search, QStringLiteral("Zahnrad"));
  // Return on the search field opens the first card of the filtered results.
  QTest::keyClick(search, Qt::Key_Return);  // the first card shown
  ASSERT_TRUE(waitFor([&] { return editor().doc().id.has_value() && !homeShown(); }));
  EXPECT_EQ(editor().currentTemplate()->id, "gear");
  const auto file = store()->get(*editor().doc().id);
  ASSERT_TRUE(file);
  // The new file lands in the folder the home screen shows.
  EXPECT_EQ(file->parent, home()->scope());
  EXPECT_EQ(file->name, findTemplate("gear")->name);
}

TEST_F(LibraryWindowTest, AnUploadTheServerRefusesIsToldInTheServersWords) {
  open(QString::fromStdString(account("voll").token));
  waitForSession();
  const QString full = QStringLiteral("Dein Speicher auf dem Kantholz-Server ist voll. Das Projekt bleibt auf diesem Gerät.");
  // The refusal is emitted straight from the store. The toast puts the item's quoted name before
  // the server's message and shows it as a failure.
  emit store()->itemRefused(QStringLiteral("Fach"), full);
  EXPECT_EQ(window->toast().text(), QStringLiteral("„Fach“: ") + full);
  EXPECT_FALSE(window->toast().isSuccess());
}

TEST_F(LibraryWindowTest, EscapeLeavesTheHomeScreenOnlyWhileADocumentIsOpen) {
  open(QString::fromStdString(account("escape").token));
  waitForSession();
  home()->setFocus();
  // With nothing open, Escape leaves the home screen where it is. After Ctrl+O reopens it over an
  // open file, focus goes to the new-file button and Escape closes the screen.
  QTest::keyClick(home(), Qt::Key_Escape);
  EXPECT_TRUE(homeShown());

  openNewFile("plate");
  QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return homeShown(); }));
  EXPECT_TRUE(home()->closeButton()->isVisible());
  ASSERT_TRUE(waitFor([&] { return home()->newFileButton()->hasFocus(); }));
  QTest::keyClick(home()->newFileButton(), Qt::Key_Escape);
  EXPECT_FALSE(homeShown());
}

TEST_F(LibraryWindowTest, DeletingAFolderNamesItsFilesAndShowsAllFilesAfterwards) {
  open(QString::fromStdString(account("ordner").token));
  waitForSession();
  struct Case {
    int files;
    QString text;
  };
  // The wording differs for no file, one file and several files. The count is written out for
  // several, as the three-file case shows.
  const Case cases[] = {
      {0, QStringLiteral("„Leer“ wird auf allen Geräten gelöscht.")},
      {1, QStringLiteral("„Eine“ und die Datei darin werden auf allen Geräten gelöscht.")},
      {3, QStringLiteral("„Drei“ und alle 3 Dateien darin werden auf allen Geräten gelöscht.")},
  };
  for (const Case& c : cases) {
    // The folder name is taken from between the quotes. For "„Leer“…", the closing quote sits at
    // index 5, and mid(1, 4) gives "Leer".
    const QString name = c.text.mid(1, c.text.indexOf(QStringLiteral("“")) - 1);
    const library::LibraryItem folder = test::run(store()->createFolder(name));
    for (int i = 0; i < c.files; ++i) {
      library::SaveFileRequest save;
      save.parent = folder.id;
      save.name = "Datei " + std::to_string(i);
      save.data = test::projectRecord("plate", save.name);
      test::run(store()->saveFile(std::move(save)));
    }
    // The folder is shown first so the test can check that the view falls back to all files after
    // the deletion.
    home()->showFolder(folder.id);
    home()->openFolderMenu(folder.id, QRect(10, 10, 20, 20));
    choose(QStringLiteral("Löschen"));
    ASSERT_TRUE(waitFor([&] { return topBox() != nullptr; }));
    EXPECT_TRUE(showsText(topBox(), QStringLiteral("Projekt löschen?")));
    EXPECT_TRUE(showsText(topBox(), c.text)) << c.files;
    QTest::mouseClick(button(topBox(), QStringLiteral("Löschen")), Qt::LeftButton);
    // The folder's files go with it, and the view falls back to all files.
    EXPECT_TRUE(waitFor([&] {
      // Each pass deletes everything it created, so the next case starts from an empty library.
      return !store()->get(folder.id) && store()->files().empty() &&
             home()->title()->text() == QStringLiteral("Alle Dateien");
    })) << c.files;
    EXPECT_FALSE(home()->scope().has_value());
  }
}

TEST_F(LibraryWindowTest, DeletingAFileAsksFirstAndCancellingKeepsIt) {
  open(QString::fromStdString(account("datei").token));
  waitForSession();
  library::SaveFileRequest save;
  // A name with angle brackets is expected to appear unchanged in the question.
  save.name = "Schild <Flur>";
  save.data = test::projectRecord("plate", "flur");
  const library::LibraryItem file = test::run(store()->saveFile(std::move(save)));
  // Cancelling comes first, so the file still exists for the confirming pass.
  for (const bool confirm : {false, true}) {
    home()->openFileMenu(file.id, QRect(10, 10, 20, 20));
    choose(QStringLiteral("Löschen"));
    ASSERT_TRUE(waitFor([&] { return topBox() != nullptr; }));
    EXPECT_TRUE(showsText(topBox(), QStringLiteral("Datei löschen?")));
    EXPECT_TRUE(showsText(topBox(), QStringLiteral("„Schild <Flur>“ wird auf allen Geräten gelöscht.")));
    QTest::mouseClick(button(topBox(), confirm ? QStringLiteral("Löschen") : QStringLiteral("Abbrechen")),
                      Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return topBox() == nullptr; }));
    // A cancelled pass expects the file to remain (true != false). A confirmed pass expects it
    // gone (false != true).
    EXPECT_TRUE(waitFor([&] { return store()->get(file.id).has_value() != confirm; })) << confirm;
  }
}

TEST_F(LibraryWindowTest, CtrlSOnADraftAsksForNameAndFolderThenSavesIntoTheLibrary) {
  const TestAccount who = account("entwurf");
  open(QString::fromStdString(who.token));
  waitForSession();
  const library::LibraryItem werkstatt = test::run(store()->createFolder(QStringLiteral("Werkstatt")));
  openNewFile("plate");
  // Navigating to another template leaves the library file, so the document has no id again.
  editor().navigate(*findTemplate("gear"));  // another template: a draft again
  ASSERT_TRUE(waitFor([&] { return !editor().building(); }));
  ASSERT_FALSE(editor().doc().id);

  QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
  // On a draft, Ctrl+S asks first. The name defaults to the template's name and the folder choice
  // to none.
  ASSERT_TRUE(waitFor([&] { return topBox() && showsText(topBox(), QStringLiteral("Datei speichern")); }));
  auto* name = topBox()->findChild<QLineEdit*>();
  EXPECT_EQ(name->text(), QString::fromStdString(findTemplate("gear")->name));
  auto* choice = topBox()->findChild<QComboBox*>();
  ASSERT_NE(choice, nullptr);
  EXPECT_EQ(choice->currentText(), QStringLiteral("Ohne Projekt"));
  name->setText(QStringLiteral("Zahnrad für die Uhr"));
  choice->setCurrentIndex(choice->findText(QStringLiteral("Werkstatt")));
  QTest::mouseClick(button(topBox(), QStringLiteral("Speichern")), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return editor().doc().id.has_value(); }));
  const auto saved = store()->get(*editor().doc().id);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->name, "Zahnrad für die Uhr");
  EXPECT_EQ(saved->parent, werkstatt.id);
  EXPECT_EQ(window->toast().text(), QStringLiteral("Gespeichert und wird mit deinem Konto abgeglichen"));
  EXPECT_TRUE(window->toast().isSuccess());
}

// --- the account ------------------------------------------------------------------------

TEST_F(LibraryWindowTest, TheAccountDialogRenamesListsDevicesAndDeletingTheAccountSignsOut) {
  const TestAccount who = account("konto");
  // A second sign-in as another device gives the account two devices. Only the other device gets
  // an "Abmelden" button.
  test::signInAgain(server, who, "Werkstatt-PC");
  open(QString::fromStdString(who.token));
  waitForSession();
  session().accountButton()->toggleMenu();
  choose(QStringLiteral("Konto verwalten"));
  ASSERT_TRUE(waitFor([&] { return session().accountDialog() && session().accountDialog()->nameEdit(); }));
  AccountDialog* dialog = session().accountDialog();
  EXPECT_EQ(dialog->emailEdit()->text(), QString::fromStdString(who.email));
  EXPECT_TRUE(dialog->emailEdit()->isReadOnly());
  // Two devices: this one without "Abmelden", the other with it.
  ASSERT_TRUE(waitFor([&] { return showsText(dialog, QStringLiteral("Werkstatt-PC")); }));
  EXPECT_TRUE(showsText(dialog, QStringLiteral("Dieses Gerät")));
  int endButtons = 0;
  for (auto* b : dialog->deviceList()->findChildren<QPushButton*>())
    endButtons += b->text() == QStringLiteral("Abmelden");
  EXPECT_EQ(endButtons, 1);

  dialog->nameEdit()->setText(QStringLiteral("Konrad"));
  // The box grows to its loaded content after a layout pass; until then a
  // click there would land on the backdrop.
  ASSERT_TRUE(waitFor([&] { return reachable(dialog->saveNameButton()); }));
  QTest::mouseClick(dialog->saveNameButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return session().accountButton()->displayName() == QStringLiteral("Konrad"); }));
  EXPECT_EQ(dialog->message(library::AccountForm::Profile)->text(), QStringLiteral("Gespeichert."));
  EXPECT_NE(settings.read("kantholz.user").value_or("").find("Konrad"), std::string::npos);

  dialog->deletePassword()->setText(QString::fromStdString(who.password));
  dialog->deleteButton()->setFocus();  // scrolls the section into view, as Tab would
  QTest::keyClick(dialog->deleteButton(), Qt::Key_Space);
  // Deleting the account makes server round trips, hence the longer wait.
  ASSERT_TRUE(waitFor([&] { return signInUp() != nullptr; }, 15000));
  EXPECT_EQ(signInUp()->notice()->text(), QStringLiteral("Dein Konto wurde gelöscht."));
  EXPECT_EQ(session().accountDialog(), nullptr);
  EXPECT_EQ(store(), nullptr);
  // The deleted account's token is refused afterwards.
  EXPECT_EQ(server.api().get("/api/me", who.token).status, 401);
}

// --- signing out and closing ----------------------------------------------------------

TEST_F(LibraryWindowTest, SigningOutSavesDetachesEndsTheSessionAndTheNextUserGetsOwnLibrary) {
  const TestAccount anna = account("abmelden");
  // The second device's token lets the test read the server's copy after this session has ended.
  const std::string otherDevice = test::signInAgain(server, anna, "Zweitgerät");
  open(QString::fromStdString(anna.token));
  waitForSession();
  openNewFile("plate");
  const std::string id = *editor().doc().id;
  editor().setValue("width", 133.0);  // an edit that only the sign-out saves
  editor().onParams();
  // The value is set and recorded in the editor but not saved to the library before the sign-out.
  editor().record();
  const QString annasDatabase = store()->databasePath();

  session().accountButton()->toggleMenu();
  choose(QStringLiteral("Abmelden"));
  ASSERT_TRUE(waitFor([&] { return signInUp() != nullptr; }, 15000));
  EXPECT_TRUE(signInUp()->notice()->isHidden());
  EXPECT_EQ(store(), nullptr);
  EXPECT_EQ(home(), nullptr);
  EXPECT_FALSE(editor().doc().id.has_value());  // the editor keeps a draft
  EXPECT_TRUE(window->navigation()->accountArea()->isHidden());
  EXPECT_FALSE(credentials.token.has_value());
  EXPECT_EQ(settings.read("kantholz.user").value_or(""), "");
  EXPECT_EQ(server.api().get("/api/me", anna.token).status, 401);  // the server was told
  // Ctrl+Z in the sign-in form is not the hidden editor's.
  ASSERT_TRUE(editor().canUndo());
  QTest::keyClick(signInUp()->field(SignInField::LoginEmail).edit, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(numberValue(editor().values(), "width"), 133.0);
  // The edit reached the server before the store was closed.
  const auto items = test::serverItems(server, otherDevice);
  ASSERT_TRUE(items.count(id));
  EXPECT_EQ(items.at(id)["data"]["values"]["width"], 133);

  signInThroughScreen(account("nachfolger"));
  // The next account gets its own database, which starts without files.
  EXPECT_NE(store()->databasePath(), annasDatabase);
  EXPECT_TRUE(store()->files().empty());
}

TEST_F(LibraryWindowTest, ClosingTheWindowSavesTheLastEditAndSendsIt) {
  const TestAccount who = account("schliessen");
  const std::string otherDevice = test::signInAgain(server, who, "Zweitgerät");
  open(QString::fromStdString(who.token));
  waitForSession();
  openNewFile("plate");
  const std::string id = *editor().doc().id;
  editor().setValue("width", 141.0);
  editor().onParams();
  // The close is expected to save and upload the edit before the window hides; the wait allows up
  // to 15 s.
  window->close();
  ASSERT_TRUE(waitFor([&] { return !window->isVisible(); }, 15000));
  // The server's items are read with the second device's token, independently of the closed
  // window.
  const auto items = test::serverItems(server, otherDevice);
  ASSERT_TRUE(items.count(id));
  EXPECT_EQ(items.at(id)["data"]["values"]["width"], 141);
}

// --- the file given at launch ---------------------------------------------------------------

TEST_F(LibraryWindowTest, ALaunchFileIsImportedIntoTheRootOnlyAfterTheSignIn) {
  const QString path = QDir(folder).filePath(QStringLiteral("Türschild.kantholz"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The launch file holds a plate project record as JSON.
  file.write(QByteArray::fromStdString(test::projectRecord("plate", "tuer").dump()));
  file.close();
  open(std::nullopt, path);
  ASSERT_TRUE(waitFor([&] { return signInUp() != nullptr; }));
  // Gives an early import time to happen; without a sign-in there is still no store.
  test::spin(300ms);
  EXPECT_EQ(store(), nullptr);

  // The start opens the imported file rather than the home screen, so the home screen is not
  // waited for.
  signInThroughScreen(account("startdatei"), false);
  ASSERT_TRUE(waitFor([&] { return editor().doc().id.has_value(); }));
  const std::vector<library::LibraryItem> files = store()->files();
  ASSERT_EQ(files.size(), 1u);
  // The library name is the file's name without its extension, and the file lands in the root.
  EXPECT_EQ(files[0].name, "Türschild");
  EXPECT_FALSE(files[0].parent.has_value());
  EXPECT_EQ(*editor().doc().id, files[0].id);
  EXPECT_FALSE(homeShown());
  EXPECT_EQ(window->toast().text(), QStringLiteral("Datei importiert und in deinem Konto gespeichert"));
  EXPECT_TRUE(window->toast().isSuccess());
}

TEST_F(LibraryWindowTest, ALaunchFileFromTheHostWaitsForAFreshSignInAndTheScreenSaysSo) {
  // The way the program takes it: from its host, once the library is there.
  host.emplace();
  // The content comes with the LaunchFile, so the path is only used for the name shown on the
  // sign-in screen.
  host->file = LaunchFile{QStringLiteral("/home/anna/Werkstatt/Fach.kantholz"),
                          QString::fromStdString(test::projectRecord("sorter", "fach").dump()), QString()};
  open(std::nullopt);
  ASSERT_TRUE(waitFor([&] { return signInUp() != nullptr; }));
  QLabel* waiting = signInUp()->waitingFile();
  EXPECT_TRUE(waiting->isVisible());
  EXPECT_EQ(waiting->text(), QStringLiteral("„Fach.kantholz“ wird nach der Anmeldung in deine Bibliothek übernommen."));
  test::spin(300ms);
  // The host still holds the file, because the window takes it only after signing in.
  EXPECT_TRUE(host->file.has_value()) << "not taken before the sign-in";

  signInThroughScreen(account("hostdatei"), false);
  ASSERT_TRUE(waitFor([&] { return editor().doc().id.has_value(); }));
  EXPECT_FALSE(host->file.has_value());
  const std::vector<library::LibraryItem> files = store()->files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].name, "Fach");
  EXPECT_EQ(editor().currentTemplate()->id, "sorter");
  EXPECT_FALSE(homeShown());
}

TEST_F(LibraryWindowTest, ALaunchFileTheHostCannotReadSaysWhyAfterTheSignIn) {
  host.emplace();
  // The file has no content and carries the host's error. After the sign-in, the toast puts that
  // error after the open-failure text.
  host->file = LaunchFile{QStringLiteral("/tmp/Kaputt.kantholz"), QString(),
                          QStringLiteral("Die Datei „Kaputt.kantholz“ ist kein Kantholz-Projekt.")};
  open(QString::fromStdString(account("hostkaputt").token));
  waitForSession();
  ASSERT_TRUE(waitFor([&] { return window->toast().isShowing(); }));
  EXPECT_EQ(window->toast().text(),
            QStringLiteral("Öffnen fehlgeschlagen: Die Datei „Kaputt.kantholz“ ist kein Kantholz-Projekt."));
  EXPECT_FALSE(window->toast().isSuccess());
  EXPECT_TRUE(store()->files().empty());
  EXPECT_TRUE(homeShown());
}

TEST_F(LibraryWindowTest, AnUnreadableLaunchFileImportsNothingAndTheHomeScreenStays) {
  const QString path = QDir(folder).filePath(QStringLiteral("kaputt.kantholz"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The content is not valid JSON. Nothing is imported, the home screen stays and the editor keeps
  // a draft without a library id.
  file.write("{ kein Projekt");
  file.close();
  open(QString::fromStdString(account("kaputt").token), path);
  waitForSession();
  ASSERT_TRUE(waitFor([&] { return window->toast().isShowing(); }));
  EXPECT_FALSE(window->toast().isSuccess());
  EXPECT_TRUE(store()->files().empty());
  EXPECT_TRUE(homeShown());
  EXPECT_FALSE(editor().doc().id.has_value());
}

}  // namespace
}  // namespace kantholz::ui::testing
