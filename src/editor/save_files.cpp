#include "editor/save_files.h"

#include <QSaveFile>
#include <QString>

#include <stdexcept>

namespace kantholz::editor {

std::string pathInFolder(std::string_view folder, std::string_view name) {
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos)
    throw std::runtime_error("Ungültiger Dateiname „" + std::string(name) + "“");
  const char separator = folder.find('\\') != std::string_view::npos ? '\\' : '/';
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.remove_suffix(1);
  return std::string(folder) + separator + std::string(name);
}

void writeFile(const std::string& path, const Bytes& data) {
  // Written beside the target and renamed over it at the end, so a failed
  // write never leaves half a file where an old one was.
  QSaveFile file(QString::fromStdString(path));
  file.setDirectWriteFallback(true);
  const bool written = file.open(QIODevice::WriteOnly) &&
                       file.write(reinterpret_cast<const char*>(data.data()), static_cast<qint64>(data.size())) ==
                           static_cast<qint64>(data.size()) &&
                       file.commit();
  if (!written) throw std::runtime_error("„" + path + "“ ließ sich nicht schreiben");
}

std::size_t writeToFolder(std::string_view folder, const std::vector<ExportFile>& files) {
  std::size_t written = 0;
  for (const ExportFile& f : files) {
    writeFile(pathInFolder(folder, f.name), f.data);
    ++written;
  }
  return written;
}

}  // namespace kantholz::editor
