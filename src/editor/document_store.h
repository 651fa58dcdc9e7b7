// What the editor needs of the signed-in user's library to keep the open
// template instance as a library document, and what it asks of the window
// for it (home screen, save dialog, file dialogs, the preview's picture).
// The library and the window implement these; the editor knows neither.
#pragma once

#include <QObject>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <string>

#include "editor/json_util.h"

namespace kantholz::editor {

// One file of the library as the editor sees it.
struct LibraryFile {
  std::string id;
  std::optional<std::string> parent;  // its folder, or none
  std::string name;
  std::shared_ptr<const Json> data;  // the project record; none when the item has none
  long long revision = 0;            // the server's revision as last known here
  bool dirty = false;                // local changes not yet uploaded
};

// What a save writes into the library.
struct FileSave {
  std::optional<std::string> id;  // an existing file, or none for a new one
  std::optional<std::string> parent;
  std::string name;
  Json data;  // the project record
  // Set: the new picture as a data URL (empty removes it); unset: the stored one stays.
  std::optional<std::string> thumb;
};

class DocumentStore : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // The file, or none when it is gone (deleted here or elsewhere) or not a file.
  virtual std::optional<LibraryFile> file(const std::string& id) const = 0;
  // The name of a folder the library knows.
  virtual std::optional<std::string> folderName(const std::string& id) const = 0;
  // Writes the file locally (it is uploaded later) and returns it as stored.
  // Throws std::exception with the reason when it cannot be written.
  virtual QCoro::Task<LibraryFile> saveFile(FileSave save) = 0;
  // One synchronisation with the server; never throws.
  virtual QCoro::Task<> sync() = 0;

 signals:
  // After every change of the library, local or from another device.
  void changed();
};

struct SaveAsChoice {
  std::string name;
  std::optional<std::string> parent;
};

struct ProjectFileText {
  std::string path;
  std::string text;
};

// The window's side of library documents.
class DocumentView {
 public:
  virtual ~DocumentView() = default;
  virtual void showHome() = 0;
  // Only while a library document is open the home screen can be left.
  virtual void hideHome() = 0;
  // The preview as a data URL of a 480 × 360 picture; "" when there is none.
  virtual std::string thumbnail() = 0;
  // "Datei speichern": name and folder, or none when cancelled.
  virtual QCoro::Task<std::optional<SaveAsChoice>> saveAsDialog(std::string name,
                                                                std::optional<std::string> folder) = 0;
  // The system's open dialog for one project file, read as text; none when
  // cancelled. Throws std::exception when the file cannot be read.
  virtual QCoro::Task<std::optional<ProjectFileText>> openProjectFile() = 0;
  // The system's save dialog with the suggested name, then the text written;
  // the path written, or none when cancelled. Throws std::exception when
  // writing fails.
  virtual QCoro::Task<std::optional<std::string>> saveProjectFile(std::string text, std::string suggestedName) = 0;
};

// The export's file name of a library file: every run of \ / : * ? " < > |
// becomes one "_", trimmed; "Projekt" when nothing is left; ".kantholz".
std::string exportFileName(const std::string& itemName);

}  // namespace kantholz::editor
