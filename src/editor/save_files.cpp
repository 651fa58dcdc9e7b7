/*
 * Writes export bytes to disk through QSaveFile, either to one path or as named files into one
 * folder. pathInFolder checks each name and joins it to the folder, replaceFile writes and
 * commits, writeFile turns a failed write into a German error, and writeToFolder stops at the
 * first file that fails.
 */
#include "editor/save_files.h"

#include <QSaveFile>
#include <QString>

#include <stdexcept>

namespace kantholz::editor {

std::string pathInFolder(std::string_view folder, std::string_view name) {
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos)
    throw std::runtime_error("Ungültiger Dateiname „" + std::string(name) + "“");
  // "C:\out\" with "a.stl" gives "C:\out\a.stl"; "/tmp/" gives "/tmp/a.stl".
  const char separator = folder.find('\\') != std::string_view::npos ? '\\' : '/';
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.remove_suffix(1);
  return std::string(folder) + separator + std::string(name);
}

bool replaceFile(const std::string& path, std::string_view bytes, InPlaceFallback fallback) {
  QSaveFile file(QString::fromStdString(path));
  file.setDirectWriteFallback(fallback == InPlaceFallback::Yes);
  // A failed open or a short write skips commit, so the pending write is discarded and the old
  // file stays.
  return file.open(QIODevice::WriteOnly) &&
         file.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size()) &&
         file.commit();
}

bool replaceFile(const std::string& path, const Bytes& bytes, InPlaceFallback fallback) {
  return replaceFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), fallback);
}

void writeFile(const std::string& path, const Bytes& data) {
  if (!replaceFile(path, data, InPlaceFallback::Yes))
    throw std::runtime_error("„" + path + "“ ließ sich nicht schreiben");
}

std::size_t writeToFolder(std::string_view folder, const std::vector<ExportFile>& files) {
  std::size_t written = 0;
  for (const ExportFile& f : files) {
    // A bad name or failed write throws out of the loop, so the count is never returned in that
    // case.
    writeFile(pathInFolder(folder, f.name), f.data);
    ++written;
  }
  return written;
}

}  // namespace kantholz::editor
