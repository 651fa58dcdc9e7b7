// The host as the interface meets it: the launch-file rules, the hand-over
// from the splash window, the commands by name, pages in the browser, the
// update box of "Info & Updates" and the quiet check, and a start that
// cannot open a window.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <QCoro/QCoroTimer>

#include <functional>
#include <vector>

#include "app/desktop_host.h"
#include "app/launch_file.h"
#include "app/qt_german.h"
#include "app/splash_window.h"
#include "catalogue/catalogue.h"
#include "editor/project_file.h"
#include "editor/settings_store.h"
#include "library/credentials.h"
#include "support.h"
#include "ui/common/toast.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/update_box.h"
#include "ui/window/host_bridge.h"
#include "ui/window/main_window.h"

namespace kantholz::test {
namespace {

using app::DesktopHost;
using app::HostSettings;
using library::Json;

// Runs the event loop in slices of up to 10 ms until the predicate holds, and gives up with false
// once more than limitMs have passed. The predicate is checked before the clock, so a condition
// that is already true returns true at once, even with a limit of 0.
bool waitFor(const std::function<bool()>& done, int limitMs = 10000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > limitMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    // Objects released with deleteLater are destroyed here as well, so QPointer checks such as
    // splash.isNull() can become true inside this loop.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

// The credential entry in memory; `failure` makes every write fail.
struct MemoryCredentials : library::CredentialStore {
  // No value means nothing is stored; auth_info then reports the token as JSON null.
  std::optional<QString> token;
  // Only authSave and authClear look at this. authInfo keeps answering even while writes fail.
  QString failure;
  QCoro::Task<library::AuthInfo> authInfo() override {
    // The api and device values are fixed; the command test compares them character by character.
    co_return library::AuthInfo{QStringLiteral("https://k.example"), QStringLiteral("Kantholz auf Werkbank"), token};
  }
  QCoro::Task<> authSave(QString t) override {
    // Throws before the token is touched, so a failed save leaves the previous token in place.
    if (!failure.isEmpty()) throw library::CredentialError(failure.toStdString());
    token = t;
    co_return;
  }
  QCoro::Task<> authClear() override {
    if (!failure.isEmpty()) throw library::CredentialError(failure.toStdString());
    // Resetting an empty optional does nothing, which is why a second auth_clear in a row still
    // succeeds.
    token.reset();
    co_return;
  }
};

// Starts from the program's own settings for the given service address. It replaces openUrl with
// one that always reports success, and restart with one that does nothing, so no test opens a
// browser or restarts the process.
HostSettings testSettings(const QString& apiBase = QStringLiteral("https://k.example")) {
  HostSettings s = HostSettings::forThisProgram(apiBase);
  s.openUrl = [](const QUrl&) { return true; };
  s.restart = [](const QString&) {};
  return s;
}

TEST(LaunchFile, TheFirstProjectArgumentCountsInAnyLetterCase) {
  const struct {
    QStringList arguments;
    std::optional<QString> file;
  } cases[] = {
      {{"kantholz"}, std::nullopt},
      {{"kantholz", "Schild.KANTHOLZ"}, QStringLiteral("Schild.KANTHOLZ")},
      {{"kantholz", "--x", "a.kantholz", "b.kantholz"}, QStringLiteral("a.kantholz")},
      {{"kantholz", "notiz.txt", "/home/u/Box.Kantholz"}, QStringLiteral("/home/u/Box.Kantholz")},
      {{"kantholz", "a.kantholz.bak", "--y"}, std::nullopt},
      {{"x.kantholz"}, std::nullopt},  // the program itself is skipped
  };
  // Streaming the joined arguments names the failing case in the test output.
  for (const auto& c : cases)
    EXPECT_EQ(app::launchFileArgument(c.arguments), c.file) << c.arguments.join(' ').toStdString();
}

TEST(LaunchFile, TakenOnceAndOnlyAsText) {
  QTemporaryDir folder;
  const QString good = folder.filePath(QStringLiteral("Schild.kantholz"));
  // Written as UTF-8 bytes, so the ü is valid text and take succeeds.
  writeAll(good, "{\"format\":\"kantholz\",\"name\":\"Türschild\"}");
  app::OpenFile file(good);
  const auto taken = file.take();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->path, good);
  EXPECT_EQ(taken->text, QStringLiteral("{\"format\":\"kantholz\",\"name\":\"Türschild\"}"));
  EXPECT_TRUE(taken->refused.isEmpty());
  // The file is handed out only once; the second take finds nothing.
  EXPECT_FALSE(file.take());

  const QString latin1 = folder.filePath(QStringLiteral("alt.kantholz"));
  // The lone byte 0xfc is not valid UTF-8, so this file cannot be read as text even though it
  // exists.
  writeAll(latin1, "{\"name\":\"T\xfcrschild\"}");
  // A file that cannot be taken as text is refused with the reason, once.
  const auto refusedWith = [](app::OpenFile& f) {
    EXPECT_EQ(f.waiting().has_value(), true);
    const auto taken = f.take();
    EXPECT_FALSE(f.waiting());
    if (!taken) return QStringLiteral("(keine Datei)");
    EXPECT_TRUE(taken->text.isEmpty());
    return taken->refused;
  };
  app::OpenFile notText(latin1);
  EXPECT_EQ(refusedWith(notText), QStringLiteral("Die Datei „alt.kantholz“ ist kein Kantholz-Projekt."));
  EXPECT_FALSE(notText.take());
  writeAll(latin1, "{\"name\":\"T\xc3");  // cut inside a character
  app::OpenFile cut(latin1);
  // A truncated sequence gets the same "not a project" reason as the Latin-1 file.
  EXPECT_EQ(refusedWith(cut), QStringLiteral("Die Datei „alt.kantholz“ ist kein Kantholz-Projekt."));
  app::OpenFile missing(folder.filePath(QStringLiteral("fehlt.kantholz")));
  // An unreadable file gets a different reason from a file that is not a project.
  EXPECT_EQ(refusedWith(missing), QStringLiteral("Die Datei „fehlt.kantholz“ lässt sich nicht lesen."));
  // A default-built OpenFile has nothing to give and nothing waiting.
  EXPECT_FALSE(app::OpenFile().take());
  EXPECT_FALSE(app::OpenFile().waiting());
}

TEST(Splash, HandsOverWhenReadyAndShowsTheMainWindowOnceMoreAtTheFallback) {
  MemoryCredentials credentials;
  HostSettings settings = testSettings();
  // An 800 ms fallback leaves room to call appReady first, at about 200 ms.
  settings.splashFallback = std::chrono::milliseconds(800);
  DesktopHost host(std::nullopt, credentials, settings);
  QWidget main;
  QPointer<QWidget> splash = new app::SplashWindow;
  host.showSplash(splash);
  // Registering the main window does not show it while the splash window is up.
  host.setMainWindow(&main);
  EXPECT_TRUE(splash->isVisible());
  EXPECT_FALSE(main.isVisible());

  // 200 ms is well below the 800 ms fallback, so the splash window must still exist.
  QTest::qWait(200);  // the interface takes its time, then reports ready
  EXPECT_TRUE(splash);
  // appReady shows the main window right away and closes the splash window.
  host.appReady();
  EXPECT_TRUE(main.isVisible());
  EXPECT_TRUE(waitFor([&] { return splash.isNull(); }, 1000)) << "the splash window is closed and gone";
  // A second appReady must neither fail nor hide the window.
  host.appReady();  // again: no harm
  EXPECT_TRUE(main.isVisible());

  // appReady does not cancel the fallback timer. When it fires at about 800 ms it shows the main
  // window again.
  main.hide();  // the fallback still runs once and shows it again
  // The 2000 ms limit covers the roughly 600 ms left until the fallback.
  EXPECT_TRUE(waitFor([&] { return main.isVisible(); }, 2000));
}

TEST(Splash, WithoutReadyTheFallbackShowsTheMainWindow) {
  MemoryCredentials credentials;
  HostSettings settings = testSettings();
  settings.splashFallback = std::chrono::milliseconds(300);
  DesktopHost host(std::nullopt, credentials, settings);
  QWidget main;
  QPointer<QWidget> splash = new app::SplashWindow;
  host.showSplash(splash);
  host.setMainWindow(&main);
  // 100 ms is below the 300 ms fallback, so nothing has been shown yet.
  QTest::qWait(100);
  EXPECT_FALSE(main.isVisible());
  // Without appReady, the fallback alone shows the main window and disposes of the splash window.
  EXPECT_TRUE(waitFor([&] { return main.isVisible() && splash.isNull(); }, 2000));
}

TEST(Splash, ThePageAsDrawn) {
  app::SplashWindow splash;
  EXPECT_EQ(splash.size(), QSize(460, 300));
  EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
  // Equal minimum and maximum sizes pin the window at 460 by 300.
  EXPECT_EQ(splash.minimumSize(), splash.maximumSize());  // not resizable
  const QColor accent(0xff, 0x7a, 0x1a);
  // A tolerance of under 12 per channel allows for antialiasing and blending at the sampled
  // pixels.
  const auto near = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 &&
           std::abs(a.blue() - b.blue()) < 12;
  };
  // Moment 0 is the first frame; moment 2000 is the state the test treats as finished.
  splash.showMoment(0);
  const QImage start = splash.grab().toImage();
  splash.showMoment(2000);
  const QImage settled = splash.grab().toImage();
  // On a display with a device pixel ratio of 2 the grab is 920 pixels wide, so scale is 2.0 and
  // logical point (230, 298) is read at pixel (460, 596).
  const double scale = settled.width() / 460.0;
  const auto at = [scale](const QImage& image, int x, int y) {
    return image.pixelColor(int(x * scale), int(y * scale));
  };
  // The accent strip along the bottom edge, from the first moment.
  for (int x : {2, 230, 457}) {
    // y = 298 lies two logical pixels above the bottom edge, inside the strip at its left end,
    // centre and right end.
    EXPECT_TRUE(near(at(start, x, 298), accent)) << x;
    EXPECT_TRUE(near(at(settled, x, 298), accent)) << x;
  }
  // The icon rises into place: transparent at first, orange in the end.
  bool iconSettled = false, iconAtStart = false;
  // Scans a vertical line at x = 200 through the icon area, y from 40 to 139.
  for (int y = 40; y < 140; ++y) {
    iconSettled |= near(at(settled, 200, y), accent);
    iconAtStart |= near(at(start, 200, y), accent);
  }
  EXPECT_TRUE(iconSettled);
  EXPECT_FALSE(iconAtStart);
  // The name's second half in the accent colour, right of the centre.
  bool accentRight = false, accentLeft = false;
  // Scans the name area and sorts accent pixels by side. The split is at 232, just right of the
  // centre at 230, so no accent may appear left of it.
  for (int y = 140; y < 200; ++y)
    for (int x = 150; x < 310; ++x) {
      if (!near(at(settled, x, y), accent)) continue;
      (x > 232 ? accentRight : accentLeft) = true;
    }
  EXPECT_TRUE(accentRight);
  EXPECT_FALSE(accentLeft);
  // The top is lighter than the corners below (the radial glow).
  EXPECT_GT(at(settled, 230, 3).lightness(), at(settled, 3, 280).lightness());
}

// What Qt draws itself: the standard buttons, the file dialog's labels and
// the column headers of its file list.
QStringList qtTexts() {
  // Each widget is built fresh, so the texts reflect whichever translators are installed at the
  // moment of the call.
  QDialogButtonBox buttons(QDialogButtonBox::Cancel | QDialogButtonBox::Save | QDialogButtonBox::Open);
  QFileDialog dialog;
  // Qt's own dialog is needed; a native dialog would not have the fileNameLabel child to read.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // A missing label gives an empty string instead of a null dereference.
  const QLabel* fileName = dialog.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
  QFileSystemModel files;
  // File model header columns 1 and 3 are the size and date-modified columns, as the expected
  // German texts show.
  return {buttons.button(QDialogButtonBox::Cancel)->text(), buttons.button(QDialogButtonBox::Save)->text(),
          buttons.button(QDialogButtonBox::Open)->text(),   fileName ? fileName->text() : QString(),
          files.headerData(1, Qt::Horizontal).toString(),   files.headerData(3, Qt::Horizontal).toString()};
}

TEST(QtGerman, StandardButtonsAndFileDialogsSpeakGerman) {
  // Built into the program, so an installation needs no system catalogue.
  EXPECT_TRUE(QFile::exists(QStringLiteral(":/kantholz/translations/qtbase_de.qm")));
  // The texts are read before the translator is installed, to prove the German comes from it.
  const QStringList english = qtTexts();
  EXPECT_EQ(english.at(0), QStringLiteral("Cancel"));
  QTranslator* german = app::installQtGerman(*QCoreApplication::instance());
  ASSERT_NE(german, nullptr);
  // "Datei&name:" keeps its mnemonic marker, since the label text is compared raw.
  EXPECT_EQ(qtTexts(), QStringList({"Abbrechen", "Speichern", "\u00d6ffnen", "Datei&name:", "Gr\u00f6\u00dfe",
                                    "\u00c4nderungsdatum"}));
  // Deleting a QTranslator removes it from the application, so the texts return to English.
  delete german;
  EXPECT_EQ(qtTexts(), english);
}

TEST(Commands, OpenWebOpensOnlyPagesBelowTheServiceAddress) {
  MemoryCredentials credentials;
  HostSettings settings = testSettings(QStringLiteral("https://kantholz.example.org"));
  std::vector<QUrl> opened;
  // Records every address the host would open, to prove the rejected paths never reach the
  // browser.
  settings.openUrl = [&opened](const QUrl& url) {
    opened.push_back(url);
    return true;
  };
  DesktopHost host(std::nullopt, credentials, settings);
  for (const char* page : {"/forgot", "/datenschutz", "/impressum", "/nutzungsbedingungen"}) {
    opened.clear();
    // An empty error string means the call did not throw.
    EXPECT_EQ(errorOf([&] { host.openWeb(QLatin1String(page)); }), "") << page;
    ASSERT_EQ(opened.size(), 1u);
    // The page path is appended to the service address unchanged.
    EXPECT_EQ(opened[0].toString(), QStringLiteral("https://kantholz.example.org") + QLatin1String(page));
  }
  opened.clear();
  // Rejected inputs: empty, relative, protocol-relative, backslash variants that could name
  // another host, a full address, and paths with leading, trailing or inner whitespace.
  for (const char* bad : {"", "x", "impressum", "//evil.example", "/\\evil.example", "\\\\evil.example",
                          "https://evil.example/", " /impressum", "/impressum\n", "/imp ressum"})
    EXPECT_EQ(errorOf([&] { host.openWeb(QLatin1String(bad)); }), "Ungültiger Pfad") << bad;
  EXPECT_TRUE(opened.empty());

  // settings is copied into each host, so changing it here affects only the host built next.
  settings.openUrl = [](const QUrl&) { return false; };
  DesktopHost noBrowser(std::nullopt, credentials, settings);
  // When the browser cannot be opened, the error names the full address.
  EXPECT_EQ(errorOf([&] { noBrowser.openWeb(QStringLiteral("/impressum")); }),
            "Die Seite https://kantholz.example.org/impressum lässt sich nicht im Browser öffnen.");
}

TEST(Commands, ByNameWithTheirArgumentsAndResults) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("Box.kantholz"));
  writeAll(path, "{\"template\":\"box\"}");
  MemoryCredentials credentials;
  // The project path is given as the launch file, so take_open_file has something to return.
  DesktopHost host(path, credentials, testSettings());
  // Sends a command by name with JSON arguments and waits for the coroutine's result.
  const auto call = [&host](const char* command, Json args = Json::object()) {
    return run(host.call(QLatin1String(command), std::move(args)));
  };

  const Json info = call("auth_info");
  EXPECT_EQ(info.dump(), R"({"api":"https://k.example","device":"Kantholz auf Werkbank","token":null})");
  // Commands without a result answer with JSON null.
  EXPECT_EQ(call("auth_save", Json{{"token", "geheim"}}), Json(nullptr));
  EXPECT_EQ(call("auth_info")["token"], "geheim");
  EXPECT_EQ(call("auth_clear"), Json(nullptr));
  EXPECT_EQ(call("auth_clear"), Json(nullptr));  // nothing stored: still fine
  EXPECT_EQ(call("auth_info")["token"], Json(nullptr));
  credentials.failure = QStringLiteral("Schlüsselbund gesperrt");
  EXPECT_EQ(errorOf([&] { call("auth_save", Json{{"token", "x"}}); }), "Schlüsselbund gesperrt");
  EXPECT_EQ(errorOf([&] { call("auth_clear"); }), "Schlüsselbund gesperrt");
  // auth_save without a token argument must fail, whatever the message is.
  EXPECT_FALSE(errorOf([&] { call("auth_save"); }).empty());

  // The launch file comes back as a two-element array of path and text, then null once taken.
  EXPECT_EQ(call("take_open_file"), Json::array({path.toStdString(), "{\"template\":\"box\"}"}));
  EXPECT_EQ(call("take_open_file"), Json(nullptr));
  EXPECT_EQ(call("app_ready"), Json(nullptr));
  EXPECT_EQ(call("open_web", Json{{"path", "/impressum"}}), Json(nullptr));
  EXPECT_EQ(errorOf([&] { call("open_web", Json{{"path", "impressum"}}); }), "Ungültiger Pfad");
  EXPECT_EQ(errorOf([&] { call("format_disk"); }), "Unbekannter Befehl: format_disk");
}

// An installer that only says where the new program is.
struct NamedInstaller : update::PackageInstaller {
  void checkReady() override {}
  // Always reports this fixed program path, which the test expects to see passed to restart.
  QCoro::Task<QString> install(QString, QString) override { co_return QStringLiteral("/opt/neu/bin/kantholz"); }
};

TEST(Commands, UpdateCommandsAnswerWithOfferNullOrTheUpdatersText) {
  QTemporaryDir keys;
  // Builds a key pair; its public text is the publicKey setting and its secret signs the package.
  const MinisignKey key = makeMinisignKey(keys.path(), QStringLiteral("k"));
  const QString package = keys.filePath(QStringLiteral("paket"));
  writeAll(package, "beliebig");
  // The signature travels as Base64 of the minisig file, the form Release::signature expects.
  const QString signature = QString::fromLatin1(minisignSign(key, package).toBase64());
  LoopbackServer https(true);
  // Captured by reference, so each step of the test changes the endpoint's status and body without
  // new routes.
  int status = 200;
  QByteArray answer;
  // Matches the default endpoint form below the service address, with target linux, arch x86_64
  // and any current version.
  https.routes().Get(R"(/api/updates/linux-x86_64/.*)", [&](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    res.set_content(answer.toStdString(), "application/json");
  });
  https.routes().Get("/paket", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(readAll(package).toStdString(), "application/octet-stream");
  });
  https.start();

  MemoryCredentials credentials;
  // The server's own address becomes the service address, so the default endpoint and the package
  // URL both point at it.
  HostSettings settings = testSettings(https.base());
  settings.updates.currentVersion = QStringLiteral("0.12.1");
  settings.updates.target = QStringLiteral("linux");
  settings.updates.arch = QStringLiteral("x86_64");
  settings.updates.publicKey = key.publicText();
  // Makes the client trust the server's test certificate instead of the system's.
  settings.updates.ssl = testCertificate().trusting();
  QStringList restarted;
  settings.restart = [&restarted](const QString& program) { restarted << program; };
  settings.installer = [] { return std::make_unique<NamedInstaller>(); };
  DesktopHost host(std::nullopt, credentials, settings);
  // Builds an answer in the platforms form, with a single entry whose key is target and arch
  // joined by a hyphen.
  const auto offer = [&](const char* version, const QJsonValue& notes) {
    QJsonObject o{
        {"version", QLatin1String(version)},
        {"platforms",
         QJsonObject{{"linux-x86_64", QJsonObject{{"url", https.base() + "/paket"}, {"signature", signature}}}}}};
    // Leaves notes out entirely when undefined, so the case of missing notes can be tested.
    if (!notes.isUndefined()) o["notes"] = notes;
    return QJsonDocument(o).toJson();
  };

  answer = offer("0.13.0", QStringLiteral("- schneller"));
  EXPECT_EQ(run(host.call(QStringLiteral("check_update"))).dump(), R"({"version":"0.13.0","notes":"- schneller"})");
  answer = offer("0.13.0", QJsonValue::Undefined);
  EXPECT_EQ(run(host.call(QStringLiteral("check_update"))).dump(), R"({"version":"0.13.0","notes":null})");
  // Version 0.12.1 equals currentVersion, so check and install both answer null and nothing
  // restarts.
  answer = offer("0.12.1", QJsonValue::Undefined);
  EXPECT_EQ(run(host.call(QStringLiteral("check_update"))), Json(nullptr));
  EXPECT_EQ(run(host.call(QStringLiteral("install_update"))), Json(nullptr));
  EXPECT_TRUE(restarted.isEmpty());
  // A 204 answer also means there is no update.
  status = 204;
  EXPECT_EQ(run(host.call(QStringLiteral("check_update"))), Json(nullptr));
  status = 503;
  // Other failure statuses surface as an error that includes the status code.
  EXPECT_EQ(errorOf([&] { run(host.call(QStringLiteral("check_update"))); }),
            "Die Update-Prüfung ist fehlgeschlagen: Der Server antwortet mit Status 503.");

  // A verified package installs and the program restarts into it; a second
  // install while one runs is refused.
  status = 200;
  answer = offer("0.13.0", QJsonValue::Undefined);
  // A QCoro task starts eagerly and runs to its first suspension, so the first install is already
  // under way when the second call arrives.
  QCoro::Task<bool> first = host.installUpdate();
  EXPECT_EQ(errorOf([&] { run(host.installUpdate()); }), "Ein Update wird schon installiert.");
  // The download, signature check and install succeed, and restart receives the program path
  // NamedInstaller returned.
  EXPECT_TRUE(run(std::move(first)));
  EXPECT_EQ(restarted, QStringList{QStringLiteral("/opt/neu/bin/kantholz")});

  // The program's own settings: an http service address has no updates.
  HostSettings plain = testSettings(QStringLiteral("http://127.0.0.1:8787"));
  DesktopHost household(std::nullopt, credentials, plain);
  // An http service address yields an error carrying not_configured.
  EXPECT_NE(errorOf([&] { run(household.checkUpdate()); }).find("not_configured"), std::string::npos);

  // Installed as a system package, the package manager updates it: no
  // check, no download, whatever the server offers.
  settings.systemPackage = true;
  DesktopHost packaged(std::nullopt, credentials, settings);
  // With systemPackage set, both calls fail with package_managed before any request is made.
  EXPECT_NE(errorOf([&] { run(packaged.checkUpdate()); }).find("package_managed"), std::string::npos);
  EXPECT_NE(errorOf([&] { run(packaged.installUpdate()); }).find("package_managed"), std::string::npos);
  // Still one restart, from the earlier install, so the packaged host installed nothing.
  EXPECT_EQ(restarted.size(), 1);
}

TEST(DesktopHost, APackageOfTheSystemIsToldByItsDataBesideBin) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString d = dir.path();
  QDir().mkpath(d + "/usr/bin");
  QDir().mkpath(d + "/usr/share/kantholz/fonts");
  QDir().mkpath(d + "/opt/bin");
  // A per-user installation updates itself, whatever lies beside it.
  QDir().mkpath(d + "/home/kantholz/0.12.1/bin");
  QDir().mkpath(d + "/home/kantholz/0.12.1/share/kantholz");
  // A relative link to 0.12.1; both the linked path and the real versioned path must report false.
  ASSERT_TRUE(QFile::link("0.12.1", d + "/home/kantholz/current"));
  // Only the /usr/bin case, with share/kantholz beside its bin, counts as a system package here.
  EXPECT_TRUE(app::installedAsSystemPackage(d + "/usr/bin"));
  EXPECT_FALSE(app::installedAsSystemPackage(d + "/opt/bin"));
  EXPECT_FALSE(app::installedAsSystemPackage(d + "/usr/share/kantholz"));
  EXPECT_FALSE(app::installedAsSystemPackage(d + "/home/kantholz/current/bin"));
  EXPECT_FALSE(app::installedAsSystemPackage(d + "/home/kantholz/0.12.1/bin"));
}

// A host whose update answers the test scripts.
struct ScriptedHost : ui::HostBridge {
  // By default the check finds no update.
  std::function<std::optional<ui::UpdateOffer>()> check = [] { return std::nullopt; };
  std::chrono::milliseconds delay{0};  // before the check answers
  // Set after the delay but before check runs, so it becomes true even when the scripted check
  // throws.
  bool answered = false;
  std::function<bool()> install = [] { return true; };
  int installs = 0;
  bool saved = false;
  // Records whether the save callback had run by the time install was called.
  bool savedBeforeInstall = false;
  void appReady() override {}
  std::optional<ui::LaunchFile> takeOpenFile() override { return std::nullopt; }
  QCoro::Task<std::optional<ui::UpdateOffer>> checkUpdate() override {
    // The delay lets a test close the dialog while the check is still pending.
    if (delay.count() > 0) co_await QCoro::sleepFor(delay);
    answered = true;
    co_return check();
  }
  QCoro::Task<bool> installUpdate() override {
    ++installs;
    savedBeforeInstall = saved;
    co_return install();
  }
  void openWeb(const QString&) override {}
};

ui::UpdateOffer offer(const char* version, std::optional<QString> notes = std::nullopt) {
  return {QLatin1String(version), std::move(notes)};
}

TEST(UpdateBox, EachOutcomeOfTheCheckHasItsText) {
  const struct {
    std::function<std::optional<ui::UpdateOffer>()> check;
    const char* text;
    bool button;
  } cases[] = {
      {[] { return offer("0.13.0"); }, "Version 0.13.0 ist verfügbar.", true},
      {[] { return std::nullopt; }, "Kantholz ist auf dem neuesten Stand.", false},
      {[]() -> std::optional<ui::UpdateOffer> {
         throw ui::HostError("Der Update-Server ist nicht erreichbar: refused");
       },
       "Update-Prüfung fehlgeschlagen. Bitte später erneut versuchen.", false},
      {[]() -> std::optional<ui::UpdateOffer> { throw ui::HostError("… keine https-Adresse. (not_configured)"); },
       "Automatische Updates sind noch nicht eingerichtet.", false},
      {[]() -> std::optional<ui::UpdateOffer> { throw ui::HostError("… Paketverwaltung (package_managed)"); },
       "Kantholz wurde als Paket installiert und wird von der Paketverwaltung aktualisiert.", false},
  };
  for (const auto& c : cases) {
    ScriptedHost host;
    host.check = c.check;
    ui::UpdateBox box(&host, {});
    // Before the check finishes, the box shows the searching text.
    EXPECT_EQ(box.text(), QStringLiteral("Suche nach Updates …"));
    run(box.check());
    EXPECT_EQ(box.text(), QString::fromUtf8(c.text));
    // The install button is visible only when an update is offered.
    EXPECT_EQ(!box.installButton()->isHidden(), c.button) << c.text;
  }
  // Without a host the box reports updates as not set up, without asking anything.
  ui::UpdateBox withoutHost(nullptr, {});
  run(withoutHost.check());
  EXPECT_EQ(withoutHost.text(), QStringLiteral("Automatische Updates sind noch nicht eingerichtet."));
}

TEST(UpdateBox, NotesBecomeAtMostSixBulletsWithoutTheirMarks) {
  // Only the first six bullets are kept.
  EXPECT_EQ(ui::noteLines(QStringLiteral("- eins\n- zwei\n- drei\n- vier\n- fünf\n- sechs\n- sieben\n- acht")),
            QStringList({"eins", "zwei", "drei", "vier", "fünf", "sechs"}));
  // Handles \r\n and lone \r, strips a leading - or * with surrounding spaces, drops blank and
  // mark-only lines, and keeps inner dashes.
  EXPECT_EQ(ui::noteLines(QStringLiteral("  * Stern\r\n*\n\n   \n-ohne Abstand\r  Text - mit Strich  ")),
            QStringList({"Stern", "ohne Abstand", "Text - mit Strich"}));
  // Only one leading mark is removed.
  EXPECT_EQ(ui::noteLines(QStringLiteral("-- doppelt")), QStringList({"- doppelt"}));

  ScriptedHost host;
  host.check = [] { return offer("0.13.0", QStringLiteral("- Neu: Updates\n*\n- Schneller")); };
  ui::UpdateBox box(&host, {});
  run(box.check());
  // The box shows the cleaned lines; the mark-only line is gone.
  EXPECT_EQ(box.shownNotes(), QStringList({"Neu: Updates", "Schneller"}));
}

TEST(UpdateBox, InstallSavesFirstAndAFailureOffersAnotherTry) {
  ScriptedHost host;
  host.check = [] { return offer("0.13.0"); };
  host.install = []() -> bool { throw ui::HostError("Die Signatur des Update-Pakets stimmt nicht"); };
  // The save callback stands in for saving the project; the box awaits it before asking the host
  // to install.
  ui::UpdateBox box(&host, [&host]() -> QCoro::Task<> {
    host.saved = true;
    co_return;
  });
  run(box.check());
  QPushButton* button = box.installButton();
  EXPECT_EQ(button->text(), QStringLiteral("Jetzt aktualisieren"));
  QTest::mouseClick(button, Qt::LeftButton);
  // Waiting for the button to be enabled again ensures the failure path has finished.
  ASSERT_TRUE(waitFor([&] { return host.installs == 1 && button->isEnabled(); }));
  EXPECT_TRUE(host.savedBeforeInstall);
  EXPECT_EQ(button->text(), QStringLiteral("Erneut versuchen"));
  EXPECT_EQ(box.text(), QStringLiteral("Das Update konnte nicht installiert werden."));

  // Another try that succeeds: the program restarts, the button stays busy.
  host.install = [] { return true; };
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return host.installs == 2; }));
  // Lets the box process the finished install before its state is checked.
  QApplication::processEvents();
  EXPECT_FALSE(button->isEnabled());
  EXPECT_EQ(button->text(), QStringLiteral("Wird geladen …"));
}

TEST(UpdateBox, AnAnswerAfterTheDialogClosedChangesNothing) {
  editor::MemorySettingsStore settings;
  ui::MainWindow window(settings);
  window.resize(1200, 800);
  window.show();
  ScriptedHost host;
  // A 200 ms delay keeps the check pending while the dialog closes.
  host.delay = std::chrono::milliseconds(200);
  host.check = [] { return offer("0.13.0"); };
  const ui::DialogStack::Dialog d = ui::AboutDialog::open(window.dialogs(), &host);
  // A QPointer shows whether the box has been destroyed with its dialog.
  QPointer<ui::UpdateBox> box = d.box->findChild<ui::UpdateBox*>();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text(), QStringLiteral("Suche nach Updates …"));
  d.close();
  EXPECT_TRUE(waitFor([&] { return box.isNull(); }));
  // The check still finishes after the box is gone; its answer must not reopen a dialog or touch
  // the destroyed box.
  EXPECT_TRUE(waitFor([&] { return host.answered; }));
  QApplication::processEvents();
  EXPECT_FALSE(window.dialogs().hasOpenDialog());
}

TEST(QuietCheck, OnlyAnAvailableUpdateShowsItsToast) {
  editor::MemorySettingsStore settings;
  ui::MainWindow window(settings);
  window.resize(1200, 800);
  window.show();
  ScriptedHost host;
  window.setHost(&host);
  // No offer, an unreachable server and not_configured must all stay silent in the quiet check.
  for (auto check : std::vector<std::function<std::optional<ui::UpdateOffer>()>>{
           [] { return std::nullopt; },
           []() -> std::optional<ui::UpdateOffer> { throw ui::HostError("Der Update-Server ist nicht erreichbar"); },
           []() -> std::optional<ui::UpdateOffer> { throw ui::HostError("(not_configured)"); }}) {
    host.check = check;
    run(window.quietUpdateCheck());
    EXPECT_FALSE(window.toast().isShowing());
  }
  host.check = [] { return offer("0.13.0", QStringLiteral("- neu")); };
  run(window.quietUpdateCheck());
  EXPECT_TRUE(window.toast().isShowing());
  // An available update is shown as a success toast pointing to the info dialog.
  EXPECT_TRUE(window.toast().isSuccess());
  EXPECT_EQ(window.toast().text(),
            QStringLiteral("Kantholz 0.13.0 ist verfügbar. Installieren unter „Info & Updates“."));
}

TEST(Start, TheWindowReportsReadyTakesTheLaunchFileAndChecksQuietlyAfterwards) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("Fach.KANTHOLZ"));
  const TemplateDef& sorter = *findTemplate("sorter");
  ParamValues values = defaultValues(sorter);
  // A non-default value; the test checks only that the sorter template opens.
  values.set("cols", 5.0);
  writeAll(path, QByteArray::fromStdString(editor::serializeProject(sorter, values, {})));
  MemoryCredentials credentials;
  HostSettings settings = testSettings();
  // A 30 s fallback makes sure the window becomes visible through appReady, not the fallback.
  settings.splashFallback = std::chrono::seconds(30);
  DesktopHost host(path, credentials, settings);

  // The quiet check runs through a host of its own that counts.
  struct CountingHost : ScriptedHost {
    DesktopHost* real = nullptr;
    int checks = 0;
    void appReady() override { real->appReady(); }
    std::optional<ui::LaunchFile> takeOpenFile() override { return real->takeOpenFile(); }
    QCoro::Task<std::optional<ui::UpdateOffer>> checkUpdate() override {
      ++checks;
      co_return std::nullopt;
    }
  } counting;
  counting.real = &host;

  QPointer<QWidget> splash = new app::SplashWindow;
  host.showSplash(splash);
  editor::MemorySettingsStore store;
  ui::MainWindow window(store);
  window.setHost(&counting);
  // The quiet check waits 300 ms after start.
  window.setQuietCheckDelay(300);
  host.setMainWindow(&window);
  EXPECT_FALSE(window.isVisible());
  window.start();
  // The generous limit allows for slow first rendering.
  ASSERT_TRUE(waitFor([&] { return window.isVisible(); }, 60000));
  EXPECT_TRUE(waitFor([&] { return splash.isNull(); }, 1000));
  ASSERT_TRUE(window.editor());
  EXPECT_EQ(window.editor()->currentTemplate()->id, "sorter");
  // The title uses the file name without its upper-case extension.
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Fach · Kantholz"));
  // The window already took the launch file through the counting host.
  EXPECT_FALSE(host.takeOpenFile()) << "taken once";
  EXPECT_EQ(counting.checks, 0);
  // The quiet check runs once after its delay, and waiting another 400 ms shows it does not
  // repeat.
  EXPECT_TRUE(waitFor([&] { return counting.checks == 1; }, 3000));
  QTest::qWait(400);
  EXPECT_EQ(counting.checks, 1);
}

TEST(Start, ALaunchFileThatIsNoProjectSaysWhy) {
  // An STL renamed to a project: binary, not text.
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("Kaputt.kantholz"));
  // 84 bytes is the smallest binary STL: an 80-byte header followed by a four-byte triangle count.
  QByteArray stl(84, '\0');
  // 0xff never appears in valid UTF-8, so reading the file as text fails.
  stl[0] = char(0xff);
  stl[80] = char(0xc3);
  writeAll(path, stl);
  MemoryCredentials credentials;
  DesktopHost host(path, credentials, testSettings());
  // The path is waiting before the window takes it.
  EXPECT_EQ(host.waitingOpenFile(), path);
  editor::MemorySettingsStore store;
  ui::MainWindow window(store);
  window.setHost(&host);
  // A delay of ten minutes keeps the quiet check out of this test.
  window.setQuietCheckDelay(600000);
  host.setMainWindow(&window);
  window.start();
  ASSERT_TRUE(waitFor([&] { return window.isVisible() && window.editor(); }, 60000));
  // The refusal reaches the user as a toast once the window has taken the file.
  ASSERT_TRUE(waitFor([&] { return !window.toast().text().isEmpty(); }, 5000));
  EXPECT_EQ(window.toast().text(),
            QStringLiteral("Öffnen fehlgeschlagen: Die Datei „Kaputt.kantholz“ ist kein Kantholz-Projekt."));
  EXPECT_FALSE(host.waitingOpenFile());
  // A refused file leaves the first template of the catalogue in the editor.
  EXPECT_EQ(window.editor()->currentTemplate()->id, catalogue().front().id);  // the start template stays
}

TEST(Start, WithoutAWindowSystemTheProgramEndsWithItsReason) {
  // Forces the xcb platform with empty DISPLAY and WAYLAND_DISPLAY, so Qt cannot open a window.
  const ProgramRun r = runProgram(
      QStringLiteral(KANTHOLZ_PROGRAM), {},
      {QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("DISPLAY="), QStringLiteral("WAYLAND_DISPLAY=")});
  EXPECT_EQ(r.exitCode, 1) << r.output.toStdString();
  EXPECT_TRUE(r.output.contains(QStringLiteral("Kantholz konnte nicht gestartet werden: "))) << r.output.toStdString();
  // The message must include Qt's own text about the platform plugin as the reason.
  EXPECT_TRUE(r.output.contains(QStringLiteral("platform plugin"))) << r.output.toStdString();
}

}  // namespace
}  // namespace kantholz::test
