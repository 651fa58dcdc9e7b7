/*
 * Links the desktop interface to the host program: showing the splash and the main window,
 * checking for and installing updates, handing files to slicers, opening service pages in the
 * browser, and the credential commands. HostSettings::forThisProgram collects the values of this
 * build together with callbacks (installer factory, URL opener, restart), and DesktopHost reads
 * all of them from settings_. `call` maps each command name from the interface to one of these
 * methods, answers in JSON, and turns UpdateError and CredentialError into ui::HostError. Call
 * showSplash before setMainWindow. finishSplash runs on appReady or on the fallback timer.
 */
#include "app/desktop_host.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QSysInfo>
#include <QWidget>

#include "app/slicer_launch.h"
#include "kantholz_version.h"
#include "library/credentials.h"
#include "update/linux_installation.h"
#include "update/update_config.h"

#ifdef Q_OS_WIN
#include "update/windows_installer.h"
#endif

namespace kantholz::app {

using update::LinuxInstallation;
using update::PackageInstaller;
using update::Release;
using update::updateEndpoint;
using update::UpdateError;
using update::Updater;
namespace config = update::config;

namespace {

const char* const kInvalidPath = "Ungültiger Pfad";

// Centres the window's frame, not just its client area, on the available area of its own screen,
// or of the primary screen if it has none. With no screen at all the window stays where it is.
void centre(QWidget* window) {
  const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect frame = window->frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  window->move(frame.topLeft());
}

// Ends the program through its window's close handling (pending saves, one
// synchronisation, at most 4 s), then starts the new one.
void restartInto(const QString& program) {
  // With an empty program, windows are only closed. The start is tied to aboutToQuit, so nothing
  // starts if a window refuses to close and the application keeps running.
  if (!program.isEmpty())
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [program] {
      if (!QProcess::startDetached(program, {}))
        fprintf(stderr, "Kantholz: Die neue Version lässt sich nicht starten: %s\n", qPrintable(program));
    });
  // Queued, so the closing happens after the current caller, such as the installUpdate coroutine,
  // has handed control back to the event loop.
  QMetaObject::invokeMethod(qApp, &QApplication::closeAllWindows, Qt::QueuedConnection);
}

std::unique_ptr<PackageInstaller> thisInstallation() {
#ifdef Q_OS_WIN
  return std::make_unique<update::WindowsInstaller>();
#else
  const QString folder = QCoreApplication::applicationDirPath();
  // ROOT/<version>/bin: the running version's folder is kept on update.
  return std::make_unique<LinuxInstallation>(LinuxInstallation::rootOf(folder),
                                             LinuxInstallation::versionFolderOf(folder));
#endif
}

// The words "package_managed" tell the interface why there are no updates.
ui::HostError updatedByPackageManager() {
  return ui::HostError("Kantholz wird von der Paketverwaltung des Systems aktualisiert (package_managed).");
}

}  // namespace

// True only when the folder is named "bin", its parent holds a "share/kantholz" directory, and
// rootOf does not recognise the folder as a versioned installation. Example: PREFIX/bin with
// PREFIX/share/kantholz present gives true.
bool installedAsSystemPackage(const QString& programFolder) {
  QDir prefix(programFolder);
  if (prefix.dirName() != QLatin1String("bin") || !prefix.cdUp()) return false;
  return QFileInfo(prefix.filePath(QStringLiteral("share/kantholz"))).isDir() &&
         !LinuxInstallation::rootOf(programFolder);
}

HostSettings HostSettings::forThisProgram(const QString& apiBase) {
  HostSettings s;
  s.apiBase = apiBase;
  // The update endpoint is derived from the same service address the rest of the host uses.
  s.updates.endpoint = updateEndpoint(apiBase, QString::fromUtf8(config::kUpdateEndpoint));
#ifdef Q_OS_WIN
  s.updates.target = QStringLiteral("windows");
#else
  s.updates.target = QStringLiteral("linux");
#endif
  s.updates.arch = QSysInfo::buildCpuArchitecture();
  s.updates.currentVersion = QString::fromLatin1(kVersion);
  s.updates.publicKey = QString::fromUtf8(config::kUpdatePublicKey);
  // Stored as a factory: installUpdate creates a new installer for each attempt.
  s.installer = thisInstallation;
#ifndef Q_OS_WIN
  s.systemPackage = installedAsSystemPackage(QCoreApplication::applicationDirPath());
#endif
  s.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  s.restart = restartInto;
  return s;
}

DesktopHost::DesktopHost(std::optional<QString> launchFile, library::CredentialStore& credentials,
                         HostSettings settings, QObject* parent)
    : QObject(parent), openFile_(std::move(launchFile)), credentials_(credentials), settings_(std::move(settings)) {
  // Single shot: if the interface never reports ready, the timer is the one path that still brings
  // up the main window.
  fallback_.setSingleShot(true);
  connect(&fallback_, &QTimer::timeout, this, &DesktopHost::finishSplash);
}

void DesktopHost::showSplash(QWidget* splash) {
  splash_ = splash;
  // The timer starts before the splash is shown, so its delay also covers the time spent building
  // the main window.
  fallback_.start(settings_.splashFallback);
  splash_->setAttribute(Qt::WA_DeleteOnClose);
  centre(splash_);
  splash_->show();
  // Painted now: building the main window takes a moment.
  QCoreApplication::processEvents();
  splash_->repaint();
}

void DesktopHost::setMainWindow(QWidget* main) {
  main_ = main;
  centre(main_);
}

// Reached from the fallback timer and from appReady, so it may run twice; main_ is checked because
// the timer can fire before setMainWindow.
void DesktopHost::finishSplash() {
  if (main_) {
    main_->show();
    main_->raise();
    main_->activateWindow();
  }
  if (splash_) splash_->close();
}

void DesktopHost::appReady() { finishSplash(); }

std::optional<ui::LaunchFile> DesktopHost::takeOpenFile() { return openFile_.take(); }

QCoro::Task<std::optional<ui::UpdateOffer>> DesktopHost::checkUpdate() {
  // A system package is refused before any update request is made.
  if (settings_.systemPackage) throw updatedByPackageManager();
  std::optional<Release> release;
  // The Updater is built inside the try as well, so errors thrown while constructing it are also
  // reported as HostError.
  try {
    Updater updater(settings_.updates);
    QCoro::Task<std::optional<Release>> checking = updater.check();
    release = co_await checking;
  } catch (const UpdateError& e) {
    throw ui::HostError(e.what());
  }
  if (!release) co_return std::nullopt;
  co_return ui::UpdateOffer{release->version, release->notes};
}

QCoro::Task<bool> DesktopHost::installUpdate() {
  if (settings_.systemPackage) throw updatedByPackageManager();
  // Blocks a second install while one is still running. The flag is reset on error or when nothing
  // was installed, but stays set after a success, because a restart follows.
  if (installing_) throw ui::HostError("Ein Update wird schon installiert.");
  installing_ = true;
  std::optional<QString> program;
  try {
    std::unique_ptr<PackageInstaller> installer = settings_.installer ? settings_.installer() : nullptr;
    Updater updater(settings_.updates, installer.get());
    QCoro::Task<std::optional<QString>> installing = updater.install();
    program = co_await installing;
  } catch (const UpdateError& e) {
    installing_ = false;
    throw ui::HostError(e.what());
  }
  // No program means nothing was installed; clearing the flag lets the user try again.
  if (!program) {
    installing_ = false;
    co_return false;
  }
  if (settings_.restart) settings_.restart(*program);
  co_return true;
}

namespace {

// The slicers by their print-setting values, `preferred` first.
std::vector<InstalledSlicer> slicersOfThisComputer(const QString& preferred) {
  // Example: preferred "orca" gives the order orca, creality, bambu, prusa, cura; any other
  // preferred value is put first, ahead of all five.
  QStringList order{preferred};
  for (const char* s : {"creality", "bambu", "orca", "prusa", "cura"})
    if (preferred != QLatin1String(s)) order << QLatin1String(s);
  return findInstalledSlicers(desktopDataFolders(), order);
}

}  // namespace

QStringList DesktopHost::installedSlicers(const QString& preferred) {
  QStringList values;
  for (const InstalledSlicer& s : slicersOfThisComputer(preferred)) values << s.slicer;
  return values;
}

void DesktopHost::openInSlicer(const QString& slicer, const QString& fileName, const QByteArray& bytes) {
  // Uses the first installed slicer whose value matches exactly. A write failure and a failed
  // start each become their own HostError.
  for (const InstalledSlicer& s : slicersOfThisComputer(slicer)) {
    if (s.slicer != slicer) continue;
    // Files handed to slicers live in a cache folder of their own; each
    // export removes the ones older than a day.
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/kantholz/slicer");
    QString path;
    try {
      path = writeSlicerFile(folder, fileName, bytes);
    } catch (const std::exception& e) {
      throw ui::HostError(std::string("Datei nicht geschrieben: ") + e.what());
    }
    if (!startSlicer(s, path)) throw ui::HostError(s.name.toStdString() + " ließ sich nicht starten.");
    return;
  }
  throw ui::HostError("Dieser Slicer ist nicht installiert.");
}

void DesktopHost::openWeb(const QString& path) {
  // Only pages below the service address: "/…", never "//host" or a
  // backslash that a browser would read as one.
  if (path.isEmpty() || !path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1String("//")) ||
      path.contains(QLatin1Char('\\')) || std::any_of(path.begin(), path.end(), [](QChar c) {
        return c.category() == QChar::Other_Control || c.isSpace();
      }))
    throw ui::HostError(kInvalidPath);
  const QUrl base(settings_.apiBase);
  // The path is checked again after joining, by strict parsing and by comparing scheme and
  // authority with the service address, so the page opened always lies on the service's own host.
  const QUrl url(settings_.apiBase + path, QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != base.scheme() || url.authority() != base.authority())
    throw ui::HostError(kInvalidPath);
  // A missing opener and one that reports failure lead to the same error, which names the full
  // URL.
  if (!settings_.openUrl || !settings_.openUrl(url))
    throw ui::HostError(
        QStringLiteral("Die Seite %1 lässt sich nicht im Browser öffnen.").arg(url.toString()).toStdString());
}

QCoro::Task<library::Json> DesktopHost::call(QString command, library::Json arguments) {
  using library::Json;
  // Throws a HostError naming the argument unless `arguments` is an object with a string value
  // under that name.
  const auto text = [&arguments](const char* name) -> QString {
    if (!arguments.is_object() || !arguments.contains(name) || !arguments[name].is_string())
      throw ui::HostError(std::string("Argument \"") + name + "\" fehlt.");
    return QString::fromStdString(arguments[name].get<std::string>());
  };
  if (command == QLatin1String("app_ready")) {
    appReady();
    co_return Json(nullptr);
  }
  if (command == QLatin1String("take_open_file")) {
    const std::optional<ui::LaunchFile> file = takeOpenFile();
    // A launch file that was refused gives the same null answer as no file at all.
    if (!file || !file->refused.isEmpty()) co_return Json(nullptr);
    // The answer is a two-element array: path first, then the file's text.
    co_return Json::array({file->path.toStdString(), file->text.toStdString()});
  }
  if (command == QLatin1String("check_update")) {
    QCoro::Task<std::optional<ui::UpdateOffer>> checking = checkUpdate();
    const std::optional<ui::UpdateOffer> offer = co_await checking;
    if (!offer) co_return Json(nullptr);
    Json result = Json::object();
    result["version"] = offer->version.toStdString();
    result["notes"] = offer->notes ? Json(offer->notes->toStdString()) : Json(nullptr);
    co_return result;
  }
  if (command == QLatin1String("install_update")) {
    QCoro::Task<bool> installing = installUpdate();
    // The result of installUpdate is dropped: the interface gets null whether or not anything was
    // installed, and only errors reach it.
    co_await installing;
    co_return Json(nullptr);
  }
  if (command == QLatin1String("open_web")) {
    openWeb(text("path"));
    co_return Json(nullptr);
  }
  // Only the credential commands are inside this try, so that just CredentialError is turned into
  // HostError here; the earlier commands throw their HostErrors directly.
  try {
    if (command == QLatin1String("auth_info")) {
      QCoro::Task<library::AuthInfo> reading = credentials_.authInfo();
      const library::AuthInfo info = co_await reading;
      Json result = Json::object();
      result["api"] = info.api.toStdString();
      result["device"] = info.device.toStdString();
      result["token"] = info.token ? Json(info.token->toStdString()) : Json(nullptr);
      co_return result;
    }
    if (command == QLatin1String("auth_save")) {
      QCoro::Task<> saving = credentials_.authSave(text("token"));
      co_await saving;
      co_return Json(nullptr);
    }
    if (command == QLatin1String("auth_clear")) {
      QCoro::Task<> clearing = credentials_.authClear();
      co_await clearing;
      co_return Json(nullptr);
    }
  } catch (const library::CredentialError& e) {
    throw ui::HostError(e.what());
  }
  // Reached for every command name not matched above.
  throw ui::HostError("Unbekannter Befehl: " + command.toStdString());
}

}  // namespace kantholz::app
