/*
 * Installs an unpacked, verified package as a new version folder under the installation root and
 * points the root's current link at it. rootOf and versionFolderOf work out the root and the
 * running folder name from a program's bin folder, and the constructor stores both. install calls
 * checkReady first. It then unpacks into a hidden staging folder inside the root on a worker
 * thread and runs the new program through checkStarts. Next it renames the folder to a free
 * version name and swaps the link. Last it calls clearOldVersions, which keeps the new folder and
 * running_.
 */
#include "update/linux_installation.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroProcess>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "protocol/semantic_version.h"
#include "update/package_archive.h"

namespace kantholz::update {
namespace {

// Turns a Qt string into UpdateError, whose constructor takes std::string; used where the message
// is built with arg().
UpdateError failed(const QString& text) { return UpdateError(text.toStdString()); }

// A name beside the others that is not taken yet: "0.13.0", else "0.13.0~2" …
QString freeName(const QDir& root, const QString& version) {
  // Starts with the bare version and counts up from 2. A dangling link also counts as taken:
  // exists follows the link and reports false, but isSymLink does not. Example: with 0.13.0 and
  // 0.13.0~2 present, the result is 0.13.0~3.
  QString name = version;
  for (int n = 2; QFileInfo::exists(root.filePath(name)) || QFileInfo(root.filePath(name)).isSymLink(); ++n)
    name = version + QLatin1Char('~') + QString::number(n);
  return name;
}

}  // namespace

std::optional<QString> LinuxInstallation::rootOf(const QString& programFolder) {
  const QDir bin(programFolder);
  // Only a folder named exactly bin qualifies; ROOT lies two levels up, so ROOT/0.13.0/bin gives
  // ROOT.
  if (bin.dirName() != QLatin1String("bin")) return std::nullopt;
  QDir root(QDir::cleanPath(bin.absoluteFilePath(QStringLiteral("../.."))));
  // The current link decides whether this is an installation; without it the result is none, and
  // checkReady later throws.
  if (!QFileInfo(root.filePath(QLatin1String(kCurrentLink))).isSymLink()) return std::nullopt;
  return root.absolutePath();
}

QString LinuxInstallation::versionFolderOf(const QString& programFolder) {
  // canonicalFilePath resolves links, so ROOT/current/bin gives the real version folder's name; a
  // path that does not exist gives an empty name.
  return QFileInfo(QFileInfo(programFolder + QStringLiteral("/..")).canonicalFilePath()).fileName();
}

LinuxInstallation::LinuxInstallation(std::optional<QString> root, QString running)
    : root_(std::move(root)), running_(std::move(running)) {}

void LinuxInstallation::checkReady() {
  if (!root_)
    throw UpdateError(
        "Diese Kantholz-Installation lässt sich nicht selbst aktualisieren: Sie wurde nicht aus dem "
        "Installationspaket eingerichtet.");
  // The root itself must be writable, because the staging folder, the renamed version and the new
  // link are all created in it.
  if (!QFileInfo(*root_).isWritable())
    throw failed(QStringLiteral("Der Installationsordner %1 ist nicht beschreibbar.").arg(*root_));
}

QCoro::Task<QString> LinuxInstallation::install(QString package, QString version) {
  // Throws before any file is touched, so *root_ below never reads an empty optional.
  checkReady();
  QDir root(*root_);
  // Unpacked beside the running version, on the same file system, so that
  // the finished folder moves into place with a rename.
  QTemporaryDir staging(root.filePath(QStringLiteral(".neu-XXXXXX")));
  // QTemporaryDir removes the staging folder on destruction, including on every throw below; after
  // a successful rename of the folder itself, that path no longer exists.
  if (!staging.isValid())
    throw failed(QStringLiteral("Im Installationsordner %1 lässt sich nichts anlegen.").arg(*root_));
  const QString into = staging.path();
  // The worker catches UpdateError and returns its text, empty meaning success; the text is
  // rethrown on this side after the co_await.
  QFuture<QString> unpacking = QtConcurrent::run([package, into] {
    try {
      unpackPackage(package, into);
      return QString();
    } catch (const UpdateError& e) {
      return QString::fromUtf8(e.what());
    }
  });
  const QString unpackError = co_await unpacking;
  if (!unpackError.isEmpty()) throw failed(unpackError);

  // The package's files lie in one top folder (kantholz-0.13.0-linux-x86_64/).
  QDir unpacked(into);
  const QStringList top = unpacked.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  // A single real top folder is entered, but a top-level link is not. Any other layout is used as
  // unpacked. Example: kantholz-0.13.0-linux-x86_64/bin/kantholz becomes the program below.
  if (top.size() == 1 && QFileInfo(unpacked.filePath(top.front())).isDir() &&
      !QFileInfo(unpacked.filePath(top.front())).isSymLink())
    unpacked.cd(top.front());
  const QString program = unpacked.filePath(QStringLiteral("bin/kantholz"));
  // A symbolic link is refused as the program even when its target is executable.
  if (!QFileInfo(program).isExecutable() || QFileInfo(program).isSymLink())
    throw UpdateError("Das Update-Paket enthält kein startbares Programm (bin/kantholz).");
  // checkStarts throws when the program does not answer, fails, or reports another version; at
  // that point nothing has been renamed yet.
  QCoro::Task<> starting = checkStarts(program, version);
  co_await starting;

  const QString name = freeName(root, version);
  // A relative target name places the folder directly in the root; staging lies on the same file
  // system, so this is a rename, not a copy.
  if (!root.rename(unpacked.absolutePath(), name))
    throw failed(QStringLiteral("Die neue Version lässt sich nicht nach %1 verschieben.").arg(root.filePath(name)));
  // The switch: a new link beside the old one, renamed over it in one step.
  const QString link = root.filePath(QStringLiteral(".current-") + name);
  // A leftover link of this name from an earlier failed attempt would make QFile::link fail.
  QFile::remove(link);
  const QString current = root.filePath(QLatin1String(kCurrentLink));
  // std::rename replaces an existing current link in one step, whereas QFile::rename refuses an
  // existing destination.
  if (!QFile::link(name, link) ||
      std::rename(QFile::encodeName(link).constData(), QFile::encodeName(current).constData()) != 0) {
    // Read first, because the removals below can change errno.
    const QString why = QString::fromLocal8Bit(std::strerror(errno));
    QFile::remove(link);
    // On failure the new folder goes again, and current still points at the old version.
    QDir(root.filePath(name)).removeRecursively();
    throw failed(QStringLiteral("Die neue Version lässt sich nicht einschalten: %1").arg(why));
  }
  // Runs only after the switch; it reports no failures, so leftovers never fail an install.
  clearOldVersions(name);
  // The returned path goes through the link, so it names whichever version current points to when
  // it is used.
  co_return root.filePath(QStringLiteral("%1/bin/kantholz").arg(QLatin1String(kCurrentLink)));
}

QCoro::Task<> LinuxInstallation::checkStarts(QString program, QString version) {
  QProcess process;
  process.setProgram(program);
  process.setArguments({QStringLiteral("--version")});
  // Merged channels let readAll below see stdout and stderr together, both for the version check
  // and the failure message.
  process.setProcessChannelMode(QProcess::MergedChannels);
  auto coro = qCoro(process);
  co_await coro.start();
  // startLimit bounds the wait; the co_await keeps the event loop running meanwhile.
  const bool finished = co_await coro.waitForFinished(startLimit);
  if (!finished) {
    // The unresponsive process is killed and reaped with a blocking wait of at most one second
    // before the throw.
    process.kill();
    process.waitForFinished(1000);
    throw UpdateError("Die neue Version startet nicht (keine Antwort).");
  }
  const QString said = QString::fromUtf8(process.readAll()).trimmed();
  const QString expected = QStringLiteral("Kantholz ") + version;
  // A crash or a non-zero exit reports the program's own output cut to 300 characters, or Qt's
  // error text when it printed nothing.
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    throw failed(QStringLiteral("Die neue Version startet nicht: %1")
                     .arg(said.isEmpty() ? process.errorString() : said.left(300)));
  // After trimming, the output must equal the expected text exactly; version 0.13.0 requires
  // "Kantholz 0.13.0".
  if (said != expected)
    throw failed(QStringLiteral("Das Update-Paket enthält nicht die angebotene Version %1 (es meldet „%2“).")
                     .arg(version, said.left(100)));
}

void LinuxInstallation::clearOldVersions(const QString& keep) {
  // Only folders that are versions of the program go; failures are left
  // for the next update (the switch has happened).
  const QDir root(*root_);
  // NoSymLinks keeps the current link out of the list; without QDir::Hidden, hidden staging
  // folders such as .neu-… are not listed either.
  for (const QFileInfo& entry : root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
    const QString name = entry.fileName();
    // Skipped are the new version and the running one. Also skipped are names whose part before ~
    // is no semantic version, so 0.12.0~2 is judged by 0.12.0, and folders without bin/kantholz as
    // a file.
    if (name == keep || name == running_ ||
        !protocol::parseSemanticVersion(name.section(QLatin1Char('~'), 0, 0).toStdString()) ||
        !QFileInfo(entry.absoluteFilePath() + QStringLiteral("/bin/kantholz")).isFile())
      continue;
    QDir(entry.absoluteFilePath()).removeRecursively();
  }
}

}  // namespace kantholz::update
