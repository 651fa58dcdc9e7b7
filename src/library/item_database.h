// The local item database of one user: an SQLite file through Qt SQL with
// the two stores `items` (LibraryItem records by id) and `meta` (free keys;
// "since" is the change cursor). Every operation is one transaction on the
// database's own thread, and a write is on disk (WAL, synchronous FULL)
// before its task finishes, so the interface thread never waits for the disk.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QFuture>
#include <QPromise>
#include <QString>
#include <QThread>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include "library/library_item.h"

namespace kantholz::library {

class DatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int kItemDatabaseVersion = 1;

class ItemDatabase {
 public:
  // "kantholz-projekte-{userId}" (or "…-offline" for an empty id) in
  // `folder`. Ids that are not plain item ids are hashed, so that no id can
  // name a file outside the folder.
  static QString fileName(const QString& userId);
  // Opens or creates the file; throws DatabaseError.
  static QCoro::Task<std::unique_ptr<ItemDatabase>> open(QString path);
  ~ItemDatabase();
  ItemDatabase(const ItemDatabase&) = delete;
  ItemDatabase& operator=(const ItemDatabase&) = delete;

  const QString& path() const { return path_; }

  // Every record, in the order in which the ids were first stored.
  QCoro::Task<std::vector<LibraryItem>> all();
  QCoro::Task<> put(LibraryItem item);  // insert or replace (keeps the id's place)
  // Several records in one transaction (the items of a download).
  QCoro::Task<> putMany(std::vector<LibraryItem> items);
  QCoro::Task<> del(std::string id);
  QCoro::Task<std::optional<std::string>> getMeta(std::string key);
  QCoro::Task<> setMeta(std::string key, std::string value);
  // Waits for the operations before it, then closes the file.
  QCoro::Task<> close();

 private:
  struct Worker;
  explicit ItemDatabase(QString path);

  // Runs `job` on the database thread after the jobs before it.
  template <typename T, typename Job>
  QFuture<T> submit(Job job);

  QString path_;
  QThread thread_;
  Worker* worker_ = nullptr;  // lives on thread_
  bool closed_ = false;
};

}  // namespace kantholz::library
