/*
 * Adapts a library::LibraryStore to the editor's DocumentStore interface. Lookups read items from
 * the store and convert them to editor::LibraryFile. Saves turn the editor's FileSave into a
 * SaveFileRequest and await the store. The store's changed signal is forwarded as this store's own
 * changed signal.
 */
#include "ui/library/store_documents.h"

namespace kantholz::ui {

editor::LibraryFile toLibraryFile(const library::LibraryItem& item) {
  editor::LibraryFile f;
  f.id = item.id;
  f.parent = item.parent;
  f.name = item.name;
  f.data = item.data;
  f.revision = item.revision;
  f.dirty = item.dirty;
  return f;
}

StoreDocuments::StoreDocuments(library::LibraryStore& store, QObject* parent)
    : editor::DocumentStore(parent), store_(store) {
  connect(&store_, &library::LibraryStore::changed, this, &StoreDocuments::changed);
}

std::optional<editor::LibraryFile> StoreDocuments::file(const std::string& id) const {
  const std::optional<library::LibraryItem> item = store_.get(id);
  // An id that names a folder, or that the store doesn't know, yields no file. folderName applies
  // the opposite kind check, so a folder id never comes back as a file and a file id never as a
  // folder name.
  if (!item || !item->isFile()) return std::nullopt;
  return toLibraryFile(*item);
}

std::optional<std::string> StoreDocuments::folderName(const std::string& id) const {
  const std::optional<library::LibraryItem> item = store_.get(id);
  if (!item || !item->isFolder()) return std::nullopt;
  return item->name;
}

QCoro::Task<editor::LibraryFile> StoreDocuments::saveFile(editor::FileSave save) {
  library::SaveFileRequest request;
  request.id = std::move(save.id);
  request.parent = std::move(save.parent);
  request.name = std::move(save.name);
  request.data = std::move(save.data);
  // The thumbnail is optional: without one the request's thumb is left as constructed. When
  // present, its std::string bytes are copied into a QByteArray.
  if (save.thumb) request.thumb = QByteArray::fromStdString(*save.thumb);
  auto saving = store_.saveFile(std::move(request));
  const library::LibraryItem item = co_await saving;
  co_return toLibraryFile(item);
}

QCoro::Task<> StoreDocuments::sync() {
  auto syncing = store_.sync();
  co_await syncing;
}

}  // namespace kantholz::ui
