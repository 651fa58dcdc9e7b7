// The native host of the program: it keeps the file given at launch, shows
// the splash window and hands over to the main window when the interface is
// ready (or after 10 s at the latest), and answers the host commands: the
// window hand-over, the launch file, updates, pages in the browser and the
// credential entry.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include "app/launch_file.h"
#include "library/json.h"
#include "ui/window/host_bridge.h"
#include "update/updater.h"

class QWidget;

namespace kantholz::library {
class CredentialStore;
}

namespace kantholz::app {

inline constexpr std::chrono::milliseconds kSplashFallback{10000};

struct HostSettings {
  QString apiBase;                  // without a trailing "/"
  update::UpdaterSettings updates;  // endpoint, platform, running version, key
  std::chrono::milliseconds splashFallback = kSplashFallback;
  // The installer of this platform; none where the program cannot update
  // itself.
  std::function<std::unique_ptr<update::PackageInstaller>()> installer;
  // Opens an address in the user's browser; false when that fails.
  std::function<bool(const QUrl&)> openUrl;
  // Ends this program and starts `program` (empty: the installer does).
  std::function<void(const QString& program)> restart;
  // Installed by the system's package manager, which updates it too: the
  // program neither checks for updates nor installs them.
  bool systemPackage = false;

  // The settings of this program: the update endpoint, key and platform of
  // the build, the system browser, the installation it runs from.
  static HostSettings forThisProgram(const QString& apiBase);
};

// Whether a program in `programFolder` (PREFIX/bin) was installed by the
// system's package manager: its data lies in PREFIX/share/kantholz, and it is
// not one of the per-user installations that update themselves.
bool installedAsSystemPackage(const QString& programFolder);

class DesktopHost : public QObject, public ui::HostBridge {
  Q_OBJECT
 public:
  DesktopHost(std::optional<QString> launchFile, library::CredentialStore& credentials, HostSettings settings,
              QObject* parent = nullptr);

  // The splash window, centred, at once; finishSplash() runs on its own
  // after the fallback time, whatever the interface does.
  void showSplash(QWidget* splash);
  // The main window, centred and hidden until finishSplash().
  void setMainWindow(QWidget* main);
  // finish_splash: shows and focuses the main window, closes the splash; a
  // window that no longer exists is skipped. Safe to call again.
  void finishSplash();

  // --- the commands the interface calls ---
  void appReady() override;
  std::optional<ui::LaunchFile> takeOpenFile() override;
  std::optional<QString> waitingOpenFile() const override { return openFile_.waiting(); }
  QCoro::Task<std::optional<ui::UpdateOffer>> checkUpdate() override;
  QCoro::Task<bool> installUpdate() override;
  void openWeb(const QString& path) override;
  QStringList installedSlicers(const QString& preferred) override;
  void openInSlicer(const QString& slicer, const QString& fileName, const QByteArray& bytes) override;

  // The eight commands by name ("app_ready", "take_open_file",
  // "check_update", "install_update", "auth_info", "auth_save",
  // "auth_clear", "open_web") with their JSON argument object and result;
  // a failure throws HostError with the command's error text.
  QCoro::Task<library::Json> call(QString command, library::Json arguments = library::Json::object());

  const HostSettings& settings() const { return settings_; }

 private:
  OpenFile openFile_;
  library::CredentialStore& credentials_;
  HostSettings settings_;
  QPointer<QWidget> main_;
  QPointer<QWidget> splash_;
  QTimer fallback_;
  bool installing_ = false;
};

}  // namespace kantholz::app
