#include "update/windows_installer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace kantholz::update {

QCoro::Task<QString> WindowsInstaller::install(QString package, QString version) {
  // The download lives in a temporary folder that goes with the updater:
  // the installer gets a copy of its own that outlives this program.
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
  const QString msi = QDir(folder).filePath(QStringLiteral("Kantholz_%1.msi").arg(version));
  QFile::remove(msi);
  if (!QFile::copy(package, msi)) throw UpdateError("Das Update-Paket lässt sich nicht bereitlegen.");
  // msiexec waits for the files this program holds; afterwards the new
  // version starts. Nothing is started here (the program to start is empty).
  const QString program = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
  const QString command = QStringLiteral("msiexec /i \"%1\" /passive /norestart && start \"\" \"%2\"")
                              .arg(QDir::toNativeSeparators(msi), program);
  if (!QProcess::startDetached(QStringLiteral("cmd.exe"), {QStringLiteral("/c"), command}))
    throw UpdateError("Das Installationsprogramm lässt sich nicht starten.");
  co_return QString();
}

}  // namespace kantholz::update
