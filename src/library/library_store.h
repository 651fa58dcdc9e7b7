// The signed-in user's library: every folder and file in memory and in the
// local item database, so it reads and changes without a connection. Local
// changes are written to the database first and marked dirty; the
// synchronisation pulls the server's changes since a cursor and pushes the
// dirty items, one run at a time. Nothing the user wrote is dropped: a file
// changed on two sides survives as a conflict copy.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include "library/api_client.h"
#include "library/item_database.h"
#include "library/library_item.h"

namespace kantholz::library {

class NetworkWatch;
struct ProjectSummary;

inline constexpr std::chrono::milliseconds kSyncDelay{1200};
inline constexpr std::chrono::milliseconds kSyncPeriod{60000};

struct StoreOptions {
  // The folder of the item databases; empty: the per-user data folder
  // (QStandardPaths::AppDataLocation).
  QString folder;
  std::chrono::milliseconds syncDelay = kSyncDelay;    // after a local change
  std::chrono::milliseconds syncPeriod = kSyncPeriod;  // the repeating run
  // The network notice; none: the operating system's (SystemNetworkWatch).
  NetworkWatch* network = nullptr;
};

// What saveFile stores.
struct SaveFileRequest {
  std::optional<std::string> id;  // an existing file, or none for a new one
  std::optional<std::string> parent;
  std::string name;
  Json data;  // the project record
  // Set: the new picture (an empty one removes it) that goes with the next
  // upload; unset: the stored picture stays.
  std::optional<QByteArray> thumb;
};

class LibraryStore : public QObject {
  Q_OBJECT
 public:
  // Opens the user's database (throws DatabaseError when it cannot), loads
  // every record, and starts the 60-second period, the network notice and a
  // first synchronisation (not awaited).
  static QCoro::Task<std::unique_ptr<LibraryStore>> open(ApiClient& api, QString userId, StoreOptions options = {});
  // Call close() and await it before destroying the store.
  ~LibraryStore() override;

  // Stops the timers and the network notice, waits for a running
  // synchronisation (which stops after the request under way) and the
  // operations under way, then closes the database. The records stay on disk
  // for the next sign-in.
  QCoro::Task<> close();

  // Reading; never waits for the disk or the network. Tombstones are never
  // returned.
  std::vector<LibraryItem> list() const;
  // Sorted by name with German collation.
  std::vector<LibraryItem> folders() const;
  // All files, newest change first.
  std::vector<LibraryItem> files() const;
  // The files of one folder, or (none) those without a folder; newest first.
  std::vector<LibraryItem> files(const std::optional<std::string>& parent) const;
  std::optional<LibraryItem> get(const std::string& id) const;
  int pending() const;  // dirty items, tombstones included
  SyncState state() const { return state_; }
  bool synced() const { return synced_; }
  const QString& databasePath() const;

  // Changing: each writes the database before it notifies and returns.
  QCoro::Task<LibraryItem> saveFile(SaveFileRequest request);
  QCoro::Task<LibraryItem> createFolder(QString name);
  QCoro::Task<> rename(std::string id, QString name);
  QCoro::Task<> move(std::string id, std::optional<std::string> parent);
  QCoro::Task<> remove(std::string id);
  QCoro::Task<std::optional<LibraryItem>> duplicate(std::string id);

  // Ends when the synchronisation has run, including a repetition asked for
  // meanwhile. Without a token it returns at once.
  QCoro::Task<> sync();

 signals:
  void changed();  // after every change of the item set
  void stateChanged(kantholz::library::SyncState state);
  void unauthorized();    // the server refused the session (401)
  void syncFinished();    // a sync() run has ended
  void operationsDone();  // no change operation is under way (close() waits for it)
  // The server refused an upload for good (too large, account storage full,
  // …): the item stays on this device. `message` is German, for the user.
  void itemRefused(const QString& name, const QString& message);

 private:
  LibraryStore(ApiClient& api, std::unique_ptr<ItemDatabase> db, std::vector<LibraryItem> items, bool synced,
               const StoreOptions& options);

  // The record with this id, tombstones included; invalidated by any change.
  const LibraryItem* find(const std::string& id) const;
  void remember(LibraryItem item);  // memory only
  void forget(const std::string& id);
  std::uint64_t edits(const std::string& id) const;

  QCoro::Task<> write(LibraryItem item, bool soon = true);  // a local change
  QCoro::Task<> store(LibraryItem item);                    // a change of the synchronisation
  QCoro::Task<> erase(std::string id);
  // Downloads of a pull go to the database in batches (one transaction
  // each, not one per item); every other write first sends the batch so the
  // database sees the changes in the order of memory.
  void storeLater(LibraryItem item);
  void flushStores();
  QCoro::Task<> awaitStores();
  void soon();
  void startSync();
  void setState(SyncState state);

  QCoro::Task<> syncOnce();
  QCoro::Task<bool> pull();
  QCoro::Task<bool> pullPage(std::vector<ProjectSummary> projects);
  QCoro::Task<bool> fetchRemote(std::string id);
  // `editsBefore`: the local edit count when the caller last looked at the
  // item; a later edit is kept instead of being overwritten.
  QCoro::Task<bool> fetchRemote(std::string id, std::uint64_t editsBefore);
  QCoro::Task<bool> resolveConflict(LibraryItem local, ProjectSummary remote);
  QCoro::Task<> writeConflictCopy(const LibraryItem& local);
  QCoro::Task<bool> push();
  void fail(int status);

  // Counts an operation under way, so close() can wait for it.
  struct Operation;

  ApiClient& api_;
  std::unique_ptr<ItemDatabase> db_;
  // Records in the order in which their ids were first added.
  std::map<std::uint64_t, LibraryItem> items_;
  std::unordered_map<std::string, std::uint64_t> index_;
  std::uint64_t nextPlace_ = 0;
  // Local changes per id in this run: an upload or download compares them
  // to notice an edit made while it waited for the server.
  std::unordered_map<std::string, std::uint64_t> edits_;
  std::vector<LibraryItem> batch_;
  std::vector<QCoro::Task<>> storing_;
  bool pulling_ = false;

  SyncState state_ = SyncState::Idle;
  bool synced_ = false;
  bool running_ = false;
  bool again_ = false;
  bool closing_ = false;
  int operations_ = 0;
  QTimer soonTimer_;
  QTimer periodTimer_;
  NetworkWatch* network_ = nullptr;
};

// What the user is told about an upload the server refused for good: the
// server's message, or one of the program's own.
QString refusalMessage(const ApiResponse& response);

// "{name} (Konflikt {day}.{month}., {hh}:{mm})" at the given local time.
QString conflictName(const QString& name, const QDateTime& at);

}  // namespace kantholz::library
