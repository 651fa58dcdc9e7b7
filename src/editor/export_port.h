// The dialogs an export asks through: the window implements them with the
// parts dialog and the system's save and folder dialogs. Every answer comes
// back later on the interface thread; none means the user cancelled.
#pragma once

#include <QCoro/QCoroTask>

#include <optional>
#include <string>
#include <vector>

namespace kantholz::editor {

struct ExportGroupRow {
  std::string key;   // the group key, shown as the row's name
  std::string info;  // "2 Farben: Platte und Inhalt", "86 × 54 × 2,8 mm"
};

struct ExportChoice {
  std::vector<std::string> groups;  // chosen keys, in group order
  bool separate = false;            // "Jedes Teil einzeln"
};

struct SaveFilter {
  std::string name;                     // "STL-Modell", "3MF-Modell"
  std::vector<std::string> extensions;  // {"stl"}
};

class ExportPort {
 public:
  virtual ~ExportPort() = default;
  // The parts dialog for a model with several groups; `formatLabel` is
  // "STL" or "3MF".
  virtual QCoro::Task<std::optional<ExportChoice>> chooseParts(std::vector<ExportGroupRow> rows,
                                                               std::string formatLabel) = 0;
  // The system's save dialog with a suggested file name and one filter: the
  // chosen path.
  virtual QCoro::Task<std::optional<std::string>> chooseSavePath(std::string defaultName, SaveFilter filter) = 0;
  // The system's folder picker (one folder) with a title: the chosen folder.
  virtual QCoro::Task<std::optional<std::string>> chooseFolder(std::string title) = 0;
};

}  // namespace kantholz::editor
