// The signed-in user's LibraryStore as the editor's document store: the
// editor sees files by id, saves into the library and hears of changes,
// without knowing the library itself.
#pragma once

#include <QPointer>

#include "editor/document_store.h"
#include "library/library_store.h"

namespace kantholz::ui {

editor::LibraryFile toLibraryFile(const library::LibraryItem& item);

class StoreDocuments : public editor::DocumentStore {
  Q_OBJECT
 public:
  explicit StoreDocuments(library::LibraryStore& store, QObject* parent = nullptr);

  library::LibraryStore& library() const { return store_; }

  std::optional<editor::LibraryFile> file(const std::string& id) const override;
  std::optional<std::string> folderName(const std::string& id) const override;
  QCoro::Task<editor::LibraryFile> saveFile(editor::FileSave save) override;
  QCoro::Task<> sync() override;

 private:
  library::LibraryStore& store_;
};

}  // namespace kantholz::ui
