#include "app/launch_file.h"

#include <QFile>
#include <QStringDecoder>

namespace kantholz::app {

std::optional<QString> launchFileArgument(const QStringList& arguments) {
  for (qsizetype i = 1; i < arguments.size(); ++i)
    if (arguments[i].toLower().endsWith(QLatin1String(".kantholz"))) return arguments[i];
  return std::nullopt;
}

std::optional<ui::LaunchFile> OpenFile::take() {
  std::optional<QString> path;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    path.swap(path_);
  }
  if (!path) return std::nullopt;
  QFile file(*path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxLaunchFileBytes) return std::nullopt;
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(bytes);
  if (utf8.hasError()) return std::nullopt;
  return ui::LaunchFile{*path, std::move(text)};
}

}  // namespace kantholz::app
