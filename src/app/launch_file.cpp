/*
 * Reads the launch project file on demand. launchFileArgument picks the path from the process
 * arguments. OpenFile::take hands it out at most once: it moves the path out under the mutex, so
 * later calls and waiting() see none, then reads and decodes the file without holding the lock.
 */
#include "app/launch_file.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace kantholz::app {

std::optional<QString> launchFileArgument(const QStringList& arguments) {
  // Index 0 is the program itself. The first match wins, so "a.KANTHOLZ b.kantholz" yields
  // a.KANTHOLZ.
  for (qsizetype i = 1; i < arguments.size(); ++i)
    if (arguments[i].toLower().endsWith(QLatin1String(".kantholz"))) return arguments[i];
  return std::nullopt;
}

std::optional<ui::LaunchFile> OpenFile::take() {
  std::optional<QString> path;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Swapping under the lock empties path_, so two concurrent takers can never both get the path.
    path.swap(path_);
  }
  if (!path) return std::nullopt;
  const QString name = QFileInfo(*path).fileName();
  const auto refused = [&](const char* why) {
    return ui::LaunchFile{*path, QString(), QString::fromUtf8(why).arg(name)};
  };
  QFile file(*path);
  if (!file.open(QIODevice::ReadOnly)) return refused("Die Datei „%1“ lässt sich nicht lesen.");
  // The size is checked before readAll, so an oversized file is never loaded.
  if (file.size() > kMaxLaunchFileBytes) return refused("Die Datei „%1“ ist zu groß für ein Kantholz-Projekt.");
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return refused("Die Datei „%1“ lässt sich nicht lesen.");
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(bytes);
  if (utf8.hasError()) return refused("Die Datei „%1“ ist kein Kantholz-Projekt.");
  return ui::LaunchFile{*path, std::move(text), QString()};
}

std::optional<QString> OpenFile::waiting() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return path_;
}

}  // namespace kantholz::app
