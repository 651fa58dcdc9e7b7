// The interface's way to the native host: window hand-over, the file given
// at launch, updates and pages in the browser. (The credential entry, the
// third part of the host's commands, is library::CredentialStore.)
#pragma once

#include <optional>
#include <stdexcept>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace kantholz::ui {

// A failed host command; the text comes from the host.
class HostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LaunchFile {
  QString path;  // as given on the command line
  QString text;  // the file's content (valid UTF-8)
  // Set when the file cannot be opened: why, for the person (no text then).
  QString refused;
};

struct UpdateOffer {
  QString version;
  std::optional<QString> notes;
};

class HostBridge {
 public:
  virtual ~HostBridge() = default;
  // app_ready: the interface stands; the host shows the main window and
  // closes the splash window. Never fails.
  virtual void appReady() = 0;
  // take_open_file: the project file given at launch, once; none when there
  // was none. A file that cannot be read as text comes with `refused` set.
  // Never fails.
  virtual std::optional<LaunchFile> takeOpenFile() = 0;
  // The path of a launch file not taken yet, to tell the person it waits.
  virtual std::optional<QString> waitingOpenFile() const { return std::nullopt; }
  // check_update: none when nothing newer exists; throws HostError.
  virtual QCoro::Task<std::optional<UpdateOffer>> checkUpdate() = 0;
  // install_update: false when there is nothing to install; after an
  // installation the program restarts. Throws HostError.
  virtual QCoro::Task<bool> installUpdate() = 0;
  // open_web: a page below the service address in the browser; throws
  // HostError ("Ungültiger Pfad" for anything but such a path).
  virtual void openWeb(const QString& path) = 0;

  // The slicers installed on this computer as print-setting values
  // ("prusa", "orca", …), `preferred` first; none where the host cannot tell.
  virtual QStringList installedSlicers(const QString& preferred) {
    (void)preferred;
    return {};
  }
  // Writes the file into the host's folder for slicers and starts the
  // installed `slicer` with it; throws HostError when it cannot.
  virtual void openInSlicer(const QString& slicer, const QString& fileName, const QByteArray& bytes) {
    (void)slicer, (void)fileName, (void)bytes;
    throw HostError("Slicer lassen sich hier nicht starten.");
  }
};

}  // namespace kantholz::ui
