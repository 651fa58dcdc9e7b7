// Kantholz: the splash window at once, the main window hidden while the
// interface loads, the hand-over when it is ready.
#include <QApplication>
#include <QProcessEnvironment>
#include <QScreen>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "editor/settings_store.h"
#include "host/credential_store.h"
#include "host/desktop_host.h"
#include "host/launch_file.h"
#include "host/qt_german.h"
#include "host/splash_window.h"
#include "kantholz_version.h"
#include "ui/main_window.h"
#include "ui/theme.h"

namespace {

[[noreturn]] void cannotStart(const QString& reason) {
  std::fprintf(stderr, "Kantholz konnte nicht gestartet werden: %s\n", reason.toLocal8Bit().constData());
  std::_Exit(1);
}

QtMessageHandler qtMessages = nullptr;

// While the windows are being made, a fatal failure of the toolkit (no
// display, no platform plugin) ends the program with its reason.
void startMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) cannotStart(message.trimmed());
  if (qtMessages) qtMessages(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
  // Asked by the installer and the updater: answers without a display.
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::printf("Kantholz %s\n", kantholz::kVersion);
    return 0;
  }

  qtMessages = qInstallMessageHandler(startMessages);
  QApplication app(argc, argv);
  if (!QGuiApplication::primaryScreen()) cannotStart(QStringLiteral("Kein Bildschirm gefunden."));
  // The per-user data folder is named by the application identifier.
  QApplication::setOrganizationName(QString());
  QApplication::setApplicationName(QStringLiteral("com.norrbo.kantholz"));
  QApplication::setApplicationDisplayName(QStringLiteral("Kantholz"));
  QApplication::setApplicationVersion(QString::fromLatin1(kantholz::kVersion));
  QGuiApplication::setDesktopFileName(QStringLiteral("kantholz"));
  kantholz::host::installQtGerman(app);
  kantholz::ui::Theme::apply(app);

  kantholz::editor::QSettingsStore settings;
  const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  const QString api = kantholz::host::apiBase(environment, settings);
  kantholz::host::KeychainCredentialStore credentials(api, kantholz::host::deviceName(environment));
  kantholz::host::DesktopHost host(kantholz::host::launchFileArgument(QApplication::arguments()), credentials,
                                   kantholz::host::HostSettings::forThisProgram(api));

  host.showSplash(new kantholz::host::SplashWindow);
  kantholz::ui::MainWindow window(settings);
  window.setHost(&host);
  window.useAccount(credentials);
  host.setMainWindow(&window);
  qInstallMessageHandler(qtMessages);

  window.start();
  return QApplication::exec();
}
