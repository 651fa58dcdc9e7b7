// The export of the newest build: the parts dialog, the files made on the
// build thread, the save or folder dialog, the write and the toast.
#include <QPointer>

#include <functional>
#include <iostream>

#include "editor/editor_app.h"
#include "editor/save_files.h"
#include "editor/slicer_export.h"

namespace kantholz::editor {

QCoro::Task<> EditorApp::exportModel(ExportFormat format) {
  // Nobody awaits this task (a button starts it), so it must never end in an
  // exception, and it checks after every wait that the editor still exists.
  QPointer<EditorApp> self(this);
  auto building = finishBuilds();
  co_await building;
  if (!self || !result_ || !resultTemplate_ || !exportPort_) co_return;

  const std::string label(formatLabel(format));
  ExportRequest request;
  request.templateId = resultTemplate_->id;
  request.title = resultTemplate_->name;
  request.format = format;
  request.date = utcDateToday();
  // Copies share the solids; the build thread reads them while this thread
  // may already apply a newer result.
  std::vector<ModelPart> parts = result_->parts;
  // A 3MF is laid out for the slicer of the print settings.
  const SlicerOptions slicer = slicerOptions(print_, *result_, values_);
  const std::vector<ExportGroupRow> rows = resultGroups_;
  ExportPort* port = exportPort_;
  try {
    // (Every awaited task is named first: GCC 12 may destroy temporaries of
    // a co_await expression twice.)
    if (rows.size() > 1) {
      auto asking = port->chooseParts(rows, label);
      const std::optional<ExportChoice> choice = co_await asking;
      if (!self || !choice || choice->groups.empty()) co_return;
      request.groups = choice->groups;
      request.separate = choice->separate;
    }
    std::function<std::vector<ExportFile>()> make = [parts = std::move(parts), request, slicer] {
      return exportFiles(parts, request, slicer);
    };
    auto making = onBuildThread(*runner_, std::move(make));
    std::vector<ExportFile> files = co_await making;
    if (!self) co_return;
    if (request.separate) {
      const std::size_t count = files.size();
      auto saving = saveToFolder(std::move(files), "Ordner für die Dateien wählen");
      const bool saved = co_await saving;
      if (self && saved) toast_.show(std::to_string(count) + " " + label + "-Dateien gespeichert");
    } else {
      SaveFilter filter =
          format == ExportFormat::Stl ? SaveFilter{"STL-Modell", {"stl"}} : SaveFilter{"3MF-Modell", {"3mf"}};
      ExportFile& file = files.front();
      auto saving = saveBytesAs(std::move(file.name), std::move(file.data), std::move(filter));
      const bool saved = co_await saving;
      if (self && saved) toast_.show(label + " gespeichert");
    }
  } catch (const std::exception& e) {
    if (self) {
      const std::string message = std::string("Speichern fehlgeschlagen: ") + e.what();
      std::cerr << "Fehler: " << message << '\n';
      toast_.show(message, false);
    }
  }
}

QCoro::Task<std::optional<ExportFile>> EditorApp::slicerFile(std::string slicer) {
  QPointer<EditorApp> self(this);
  auto building = finishBuilds();
  co_await building;
  if (!self || !result_ || !resultTemplate_) co_return std::nullopt;
  ExportRequest request;
  request.templateId = resultTemplate_->id;
  request.title = resultTemplate_->name;
  request.format = ExportFormat::ThreeMf;
  request.date = utcDateToday();
  PrintSettings settings = print_;
  settings.slicer = std::move(slicer);
  std::function<std::vector<ExportFile>()> make = [parts = result_->parts, request,
                                                   options = slicerOptions(settings, *result_, values_)] {
    return exportFiles(parts, request, options);
  };
  auto making = onBuildThread(*runner_, std::move(make));
  std::vector<ExportFile> files = co_await making;
  if (files.empty()) co_return std::nullopt;
  co_return std::move(files.front());
}

QCoro::Task<bool> EditorApp::saveBytesAs(std::string name, Bytes bytes, SaveFilter filter) {
  QPointer<EditorApp> self(this);
  if (!exportPort_) co_return false;
  auto asking = exportPort_->chooseSavePath(std::move(name), std::move(filter));
  const std::optional<std::string> path = co_await asking;
  if (!self || !path) co_return false;
  std::function<std::size_t()> write = [target = *path, data = std::move(bytes)] {
    writeFile(target, data);
    return std::size_t{1};
  };
  auto writing = onBuildThread(*runner_, std::move(write));
  co_await writing;
  co_return true;
}

QCoro::Task<bool> EditorApp::saveToFolder(std::vector<ExportFile> files, std::string title) {
  QPointer<EditorApp> self(this);
  if (!exportPort_) co_return false;
  auto asking = exportPort_->chooseFolder(std::move(title));
  const std::optional<std::string> folder = co_await asking;
  if (!self || !folder) co_return false;
  std::function<std::size_t()> write = [target = *folder, all = std::move(files)] {
    return writeToFolder(target, all);
  };
  auto writing = onBuildThread(*runner_, std::move(write));
  co_await writing;
  co_return true;
}

}  // namespace kantholz::editor
