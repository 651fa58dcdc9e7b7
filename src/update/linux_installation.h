// A per-user installation from the program's package: ROOT/<version>/
// holds one unpacked package each, ROOT/current is a symbolic link to the
// one that starts (the desktop entry runs ROOT/current/bin/kantholz). An
// update unpacks beside the running version, checks that the new program
// starts, and turns the link over with one rename; until then nothing that
// runs is touched.
#pragma once

#include <chrono>
#include <optional>

#include <QString>

#include "update/updater.h"

namespace kantholz::update {

inline constexpr const char* kCurrentLink = "current";

class LinuxInstallation : public PackageInstaller {
 public:
  // The installation a program in ROOT/<version>/bin belongs to, when
  // ROOT/current is a symbolic link; none otherwise (the build tree).
  static std::optional<QString> rootOf(const QString& programFolder);
  // The name of the version folder a program in ROOT/<version>/bin runs
  // from (links resolved: "current/bin" gives the version it points to).
  static QString versionFolderOf(const QString& programFolder);

  // `root`: none when the program does not run from an installation.
  // `running`: the folder name of the running version (kept when older
  // versions are cleared away).
  LinuxInstallation(std::optional<QString> root, QString running);

  void checkReady() override;
  QCoro::Task<QString> install(QString package, QString version) override;

  // How long the new program may take to tell its version.
  std::chrono::milliseconds startLimit{20000};

 private:
  QCoro::Task<> checkStarts(QString program, QString version);
  void clearOldVersions(const QString& keep);

  std::optional<QString> root_;
  QString running_;
};

}  // namespace kantholz::update
