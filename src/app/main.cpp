// Kantholz: the splash window at once, the main window hidden while the
// interface loads, the hand-over when it is ready.
#include <QApplication>
#include <QProcessEnvironment>
#include <QScreen>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/credential_store.h"
#include "app/desktop_host.h"
#include "app/launch_file.h"
#include "app/qt_german.h"
#include "app/splash_window.h"
#include "editor/settings_store.h"
#include "kantholz_version.h"
#include "ui/common/theme.h"
#include "ui/window/main_window.h"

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
  kantholz::app::installQtGerman(app);
  kantholz::ui::Theme::apply(app);

  kantholz::editor::QSettingsStore settings;
  const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  const QString api = kantholz::app::apiBase(environment, settings);
  kantholz::app::KeychainCredentialStore credentials(api, kantholz::app::deviceName(environment));
  kantholz::app::DesktopHost host(kantholz::app::launchFileArgument(QApplication::arguments()), credentials,
                                  kantholz::app::HostSettings::forThisProgram(api));

  host.showSplash(new kantholz::app::SplashWindow);
  kantholz::ui::MainWindow window(settings);
  window.setHost(&host);
  window.useAccount(credentials);
  host.setMainWindow(&window);
  qInstallMessageHandler(qtMessages);

  window.start();
  return QApplication::exec();
}
