/*
 * Keeps the library in memory as a map ordered by first insertion, with an id index, mirrors every
 * change into the item database, and synchronises with the server. User operations build a record,
 * mark it dirty, count an edit for its id and hand it to write(), which stores it and schedules a
 * run. A run pulls change pages since the stored cursor, reconciling each server summary with the
 * local record, then pushes dirty records in the order folders, files, tombstones. Edit counts
 * taken before each request let a download or upload notice a local change made while it waited,
 * so that change is kept. Downloads during a pull are batched into putMany calls, and every other
 * write sends the batch first so the database sees writes in memory order.
 */
#include "library/library_store.h"

#include <algorithm>

#include <QCollator>
#include <QDebug>
#include <QDir>
#include <QLocale>
#include <QStandardPaths>
#include <QUuid>

#include <qcoro/qcorosignal.h>

#include "library/answers.h"
#include "library/network_watch.h"
#include "protocol/api.h"

namespace kantholz::library {

namespace path = protocol::path;

namespace {

std::int64_t nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

std::string newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

QString itemPath(const std::string& id) { return QString::fromStdString(protocol::below(path::kItems, id)); }

// Files before tombstones, folders before files, otherwise in store order.
int pushGroup(const LibraryItem& it) { return it.deleted ? 2 : it.isFolder() ? 0 : 1; }

}  // namespace

// Checked in order: the server's own message, the quota error code, status 413, then a general
// refusal.
QString refusalMessage(const ApiResponse& response) {
  if (QString m = response.message(); !m.isEmpty()) return m;
  if (response.error() == protocol::error::kQuotaExceeded)
    return QStringLiteral("Dein Speicher auf dem Kantholz-Server ist voll. Das Projekt bleibt auf diesem Gerät.");
  if (response.status == 413)
    return QStringLiteral("Das Projekt ist zu groß für den Kantholz-Server. Es bleibt auf diesem Gerät.");
  return QStringLiteral("Der Kantholz-Server hat das Projekt abgelehnt. Es bleibt auf diesem Gerät.");
}

// Day and month are two-digit and the time is on the 24-hour clock, in local time.
QString conflictName(const QString& name, const QDateTime& at) {
  return QStringLiteral("%1 (Konflikt %2)").arg(name, at.toString(QStringLiteral("dd.MM., HH:mm")));
}

// Counts a change operation under way: the constructor raises operations_ and the destructor
// lowers it, emitting operationsDone at zero, which close() waits for. Each change operation holds
// one across all its co_awaits, and nested ones (duplicate calling saveFile) simply count twice.
struct LibraryStore::Operation {
  explicit Operation(LibraryStore& s) : store(s) { ++store.operations_; }
  ~Operation() {
    if (--store.operations_ == 0) emit store.operationsDone();
  }
  LibraryStore& store;
};

// ------------------------------------------------------------ life cycle

QCoro::Task<std::unique_ptr<LibraryStore>> LibraryStore::open(ApiClient& api, QString userId, StoreOptions options) {
  QString folder = options.folder;
  if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  // A DatabaseError from opening the file propagates to the caller of open().
  auto db = co_await ItemDatabase::open(QDir(folder).filePath(ItemDatabase::fileName(userId)));
  std::vector<LibraryItem> items = co_await db->all();
  const auto since = co_await db->getMeta("since");
  // A stored cursor above zero means a pull has completed against this file; a missing or
  // unparsable value reads as 0 and so as not synced.
  const bool synced = since && QString::fromStdString(*since).toLongLong() > 0;
  // The constructor is private, so make_unique cannot reach it.
  std::unique_ptr<LibraryStore> store(new LibraryStore(api, std::move(db), std::move(items), synced, options));
  // The first run is started and not awaited; open() returns while it proceeds.
  store->startSync();
  co_return store;
}

LibraryStore::LibraryStore(ApiClient& api, std::unique_ptr<ItemDatabase> db, std::vector<LibraryItem> items,
                           bool synced, const StoreOptions& options)
    : api_(api), db_(std::move(db)), synced_(synced) {
  // Loaded in database order, so the places 0, 1, 2, … reproduce the stored order.
  for (auto& it : items) remember(std::move(it));
  // Single shot: each soon() restarts it, so a run follows only once changes pause for syncDelay.
  soonTimer_.setSingleShot(true);
  soonTimer_.setInterval(options.syncDelay);
  connect(&soonTimer_, &QTimer::timeout, this, &LibraryStore::startSync);
  periodTimer_.setInterval(options.syncPeriod);
  connect(&periodTimer_, &QTimer::timeout, this, &LibraryStore::startSync);
  periodTimer_.start();
  // A watch given in the options is used as it is; otherwise one is made with this store as its
  // parent.
  network_ = options.network ? options.network : new SystemNetworkWatch(this);
  connect(network_, &NetworkWatch::online, this, &LibraryStore::startSync);
}

LibraryStore::~LibraryStore() = default;

QCoro::Task<> LibraryStore::close() {
  // A second call returns at once, without waiting for the first close to finish.
  if (closing_) co_return;
  closing_ = true;
  soonTimer_.stop();
  periodTimer_.stop();
  // Every signal of the watch to this store is cut, so regaining the network no longer starts a
  // run.
  disconnect(network_, nullptr, this, nullptr);
  // Awaited only while a run is active; once closing_ is set no new run can start, so the signal
  // would otherwise never come.
  if (running_) co_await qCoro(this, &LibraryStore::syncFinished);
  if (operations_ > 0) co_await qCoro(this, &LibraryStore::operationsDone);
  // The database closes last, after every write issued by the sync and the operations.
  co_await db_->close();
}

const QString& LibraryStore::databasePath() const { return db_->path(); }

// ------------------------------------------------------------ records in memory

const LibraryItem* LibraryStore::find(const std::string& id) const {
  auto it = index_.find(id);
  if (it == index_.end()) return nullptr;
  // A pointer into the map node: its address holds until the id is forgotten, but remember may
  // replace the record behind it.
  return &items_.at(it->second);
}

// A known id keeps its place and only its record is replaced; a new id takes the next place
// number, which keeps items_ in first-insertion order.
void LibraryStore::remember(LibraryItem item) {
  auto it = index_.find(item.id);
  if (it != index_.end()) {
    items_[it->second] = std::move(item);
    return;
  }
  // Place numbers are never reused, even after forget.
  const std::uint64_t place = nextPlace_++;
  index_.emplace(item.id, place);
  items_.emplace(place, std::move(item));
}

// Removes the record and its index entry; an unknown id is ignored. The id's count in edits_
// stays.
void LibraryStore::forget(const std::string& id) {
  auto it = index_.find(id);
  if (it == index_.end()) return;
  items_.erase(it->second);
  index_.erase(it);
}

std::uint64_t LibraryStore::edits(const std::string& id) const {
  auto it = edits_.find(id);
  // An id never edited counts as 0.
  return it == edits_.end() ? 0 : it->second;
}

// ------------------------------------------------------------ reading

std::vector<LibraryItem> LibraryStore::list() const {
  std::vector<LibraryItem> out;
  out.reserve(items_.size());
  for (const auto& [place, it] : items_)
    if (!it.deleted) out.push_back(it);
  return out;
}

std::vector<LibraryItem> LibraryStore::folders() const {
  struct Keyed {
    QString name;
    const LibraryItem* item;
  };
  std::vector<Keyed> keyed;
  for (const auto& [place, it] : items_)
    if (!it.deleted && it.isFolder()) keyed.push_back({QString::fromStdString(it.name), &it});
  QCollator collator{QLocale(QLocale::German, QLocale::Germany)};
  // The collator is built on each call; stable_sort keeps store order for names that compare
  // equal.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [&](const Keyed& a, const Keyed& b) { return collator.compare(a.name, b.name) < 0; });
  std::vector<LibraryItem> out;
  out.reserve(keyed.size());
  for (const auto& k : keyed) out.push_back(*k.item);
  return out;
}

std::vector<LibraryItem> LibraryStore::files() const {
  std::vector<const LibraryItem*> picked;
  for (const auto& [place, it] : items_)
    if (!it.deleted && it.isFile()) picked.push_back(&it);
  // Newest first; equal timestamps keep store order.
  std::stable_sort(picked.begin(), picked.end(),
                   [](const LibraryItem* a, const LibraryItem* b) { return a->updatedAt > b->updatedAt; });
  std::vector<LibraryItem> out;
  out.reserve(picked.size());
  for (const LibraryItem* it : picked) out.push_back(*it);
  return out;
}

std::vector<LibraryItem> LibraryStore::files(const std::optional<std::string>& parent) const {
  std::vector<LibraryItem> out = files();
  // Filters the already sorted list, so it stays newest first; a file without a folder matches
  // only an empty parent.
  std::erase_if(out, [&](const LibraryItem& it) { return it.parent != parent; });
  return out;
}

std::optional<LibraryItem> LibraryStore::get(const std::string& id) const {
  const LibraryItem* it = find(id);
  if (!it || it->deleted) return std::nullopt;
  return *it;
}

int LibraryStore::pending() const {
  int n = 0;
  for (const auto& [place, it] : items_)
    if (it.dirty) ++n;
  return n;
}

// ------------------------------------------------------------ local changes

QCoro::Task<> LibraryStore::write(LibraryItem item, bool soonAfter) {
  // Sends batched pull writes first so this put reaches the database after them. The edit count
  // rises before the record changes, so a request that captured the older count sees the edit;
  // memory changes before the disk, and changed is emitted only after the put.
  flushStores();
  ++edits_[item.id];
  remember(item);
  co_await db_->put(std::move(item));
  emit changed();
  if (soonAfter) soon();
}

// A write of the synchronisation: no edit count, no changed signal and no scheduled run.
QCoro::Task<> LibraryStore::store(LibraryItem item) {
  flushStores();
  remember(item);
  co_await db_->put(std::move(item));
}

QCoro::Task<> LibraryStore::erase(std::string id) {
  // The batch goes first, so an earlier batched put of the same id cannot land after this delete.
  flushStores();
  forget(id);
  co_await db_->del(std::move(id));
}

void LibraryStore::storeLater(LibraryItem item) {
  // Memory changes at once; the database write waits for 64 batched records or the next flush.
  remember(item);
  batch_.push_back(std::move(item));
  if (batch_.size() >= 64) flushStores();
}

void LibraryStore::flushStores() {
  if (batch_.empty()) return;
  // The task is kept so awaitStores can wait for it.
  storing_.push_back(db_->putMany(std::move(batch_)));
  // A moved-from vector is left in a valid but unspecified state, so it is emptied before reuse.
  batch_.clear();
}

QCoro::Task<> LibraryStore::awaitStores() {
  flushStores();
  // The list is taken out before awaiting, so stores begun meanwhile go to a fresh list.
  std::vector<QCoro::Task<>> pending = std::move(storing_);
  storing_.clear();
  for (auto& t : pending) co_await t;
}

void LibraryStore::soon() {
  if (closing_) return;
  // Restarting a running timer moves the run back by the full delay.
  soonTimer_.start();
}

void LibraryStore::startSync() {
  if (closing_) return;
  auto run = sync();  // not awaited: it finishes on its own
}

QCoro::Task<LibraryItem> LibraryStore::saveFile(SaveFileRequest e) {
  Operation op(*this);
  // A tombstone counts as existing: saving over it keeps its id and revision and clears deleted,
  // which brings the file back.
  const LibraryItem* existing = e.id ? find(*e.id) : nullptr;
  // An id of a folder, like an unknown id, leads to a new file with a fresh id.
  if (existing && !existing->isFile()) existing = nullptr;
  LibraryItem it;
  it.id = existing ? existing->id : newId();
  it.kind = ItemKind::File;
  it.parent = e.parent;
  it.name = trimmed(e.name);
  if (it.name.empty()) it.name = "Unbenannt";
  // The template id is read before the record is moved; a missing or non-text member gives "".
  it.templateId = textMember(e.data, "template").value_or("");
  it.data = std::make_shared<const Json>(std::move(e.data));
  // A given picture, even an empty one, replaces the stored one and is marked for upload; without
  // one a known file keeps its picture and flag, and a new file has none.
  if (e.thumb) {
    it.thumb = *e.thumb;
    it.thumbDirty = true;
  } else if (existing) {
    it.thumb = existing->thumb;
    it.thumbDirty = existing->thumbDirty;
  }
  // The known server revision stays the base of the next upload; a new file starts at 0.
  it.revision = existing ? existing->revision : 0;
  it.updatedAt = nowMs();
  it.dirty = true;
  co_await write(it);
  co_return it;
}

QCoro::Task<LibraryItem> LibraryStore::createFolder(QString name) {
  Operation op(*this);
  LibraryItem it;
  it.id = newId();
  it.kind = ItemKind::Folder;
  it.name = name.trimmed().toStdString();
  if (it.name.empty()) it.name = "Neues Projekt";
  it.updatedAt = nowMs();
  it.dirty = true;
  co_await write(it);
  co_return it;
}

QCoro::Task<> LibraryStore::rename(std::string id, QString name) {
  Operation op(*this);
  // get ignores unknown ids and tombstones; a blank name leaves the record unchanged, otherwise it
  // is stored trimmed.
  auto it = get(id);
  const QString n = name.trimmed();
  if (!it || n.isEmpty()) co_return;
  it->name = n.toStdString();
  it->updatedAt = nowMs();
  it->dirty = true;
  co_await write(std::move(*it));
}

QCoro::Task<> LibraryStore::move(std::string id, std::optional<std::string> parent) {
  Operation op(*this);
  auto it = get(id);
  // Only files move; the parent is not checked here, and push sends it only if get finds it.
  if (!it || !it->isFile()) co_return;
  it->parent = std::move(parent);
  it->updatedAt = nowMs();
  it->dirty = true;
  co_await write(std::move(*it));
}

QCoro::Task<std::optional<LibraryItem>> LibraryStore::duplicate(std::string id) {
  Operation op(*this);
  auto it = get(id);
  if (!it || !it->isFile() || !it->data) co_return std::nullopt;
  SaveFileRequest copy;
  copy.parent = it->parent;
  copy.name = it->name + " (Kopie)";
  copy.data = *it->data;
  copy.thumb = it->thumb;
  // Through saveFile without an id: the copy gets a new id, revision 0, and the original's picture
  // marked for upload.
  co_return co_await saveFile(std::move(copy));
}

QCoro::Task<> LibraryStore::remove(std::string id) {
  Operation op(*this);
  auto target = get(id);
  if (!target) co_return;
  std::vector<LibraryItem> doomed{*target};
  if (target->isFolder())
    for (auto& f : files(target->id)) doomed.push_back(std::move(f));
  for (auto& it : doomed) {
    // Never stored on the server: removed outright, without a tombstone, and counted as an edit as
    // write would.
    if (it.revision == 0) {
      ++edits_[it.id];
      co_await erase(it.id);
    } else {
      // Known to the server: kept as a dirty tombstone until push sends the DELETE.
      it.deleted = true;
      it.dirty = true;
      it.updatedAt = nowMs();
      // No run per item; one is scheduled after the loop.
      co_await write(std::move(it), false);
    }
  }
  emit changed();
  soon();
}

// ------------------------------------------------------------ synchronisation

void LibraryStore::setState(SyncState state) {
  // Emits only on a real change of state.
  if (state == state_) return;
  state_ = state;
  emit stateChanged(state);
}

void LibraryStore::fail(int status) {
  // 401 also tells the caller the session was refused; 0 marks the store offline, any other status
  // is an error.
  if (status == 401) {
    setState(SyncState::Error);
    emit unauthorized();
  } else if (status == 0) {
    setState(SyncState::Offline);
  } else {
    setState(SyncState::Error);
  }
}

QCoro::Task<> LibraryStore::sync() {
  if (closing_) co_return;
  // A call during a run asks for one more pass and waits for the end of the current run, which
  // makes that pass unless offline.
  if (running_) {
    again_ = true;
    co_await qCoro(this, &LibraryStore::syncFinished);
    co_return;
  }
  running_ = true;
  do {
    again_ = false;
    co_await syncOnce();
  } while (again_ && state_ != SyncState::Offline);
  // A request for another run made while offline is dropped.
  again_ = false;
  running_ = false;
  emit syncFinished();
}

QCoro::Task<> LibraryStore::syncOnce() {
  // Without a token nothing runs and the state stays as it is.
  if (!api_.token()) co_return;
  setState(SyncState::Syncing);
  try {
    if (!co_await pull()) co_return;
    // Push runs only after a complete pull.
    if (!co_await push()) co_return;
    setState(SyncState::Idle);
  } catch (const std::exception& e) {
    qCritical().noquote() << "Abgleich fehlgeschlagen:" << e.what();
    setState(SyncState::Error);
  }
}

QCoro::Task<bool> LibraryStore::pull() {
  const auto since = co_await db_->getMeta("since");
  // A missing, unparsable or negative cursor starts from 0, the full list.
  qlonglong cursor = since ? std::max(0LL, QString::fromStdString(*since).toLongLong()) : 0;
  // A large library comes in pages; each page is a complete change list for
  // its cursor, so the cursor moves after each.
  for (;;) {
    ApiResponse res = co_await api_.request(
        QStringLiteral("GET"), QString::fromLatin1(path::kItems) + QStringLiteral("?since=%1").arg(cursor));
    if (res.status != 200) {
      fail(res.status);
      co_return false;
    }
    ChangeList list = readChangeList(res.data);
    // A page that promises more without moving the cursor forward would be asked for again
    // forever, so it is refused.
    if (list.more && list.now <= cursor) throw BadAnswer("die nächste Seite der Änderungsliste geht nicht weiter");
    if (!co_await pullPage(std::move(list.projects))) co_return false;
    // The cursor is stored only after its page has been applied.
    co_await db_->setMeta("since", std::to_string(list.now));
    cursor = list.now;
    if (!list.more) break;
  }
  synced_ = true;
  emit changed();
  co_return true;
}

QCoro::Task<bool> LibraryStore::pullPage(std::vector<ProjectSummary> projects) {
  // Folders are handled before files, each group in server order.
  std::stable_partition(projects.begin(), projects.end(),
                        [](const ProjectSummary& r) { return r.kind == ItemKind::Folder; });
  bool ok = true;
  std::exception_ptr error;
  // While set, fetchRemote batches its writes instead of storing each record.
  pulling_ = true;
  try {
    for (const ProjectSummary& r : projects) {
      // Closing ends a long pull at the next item; what came so far stays.
      if (closing_) {
        ok = false;
        break;
      }
      const LibraryItem* l = find(r.id);
      // Already at this revision or newer here: nothing to do.
      if (l && r.revision <= l->revision) continue;
      if (l && l->dirty) {
        ok = co_await resolveConflict(*l, r);
      } else if (r.deleted) {
        if (l) co_await erase(r.id);
      } else {
        ok = co_await fetchRemote(r.id);
      }
      if (!ok) break;
    }
  } catch (...) {
    // co_await is not allowed inside a catch handler, so the exception is kept until the batched
    // writes have finished.
    error = std::current_exception();
  }
  pulling_ = false;
  // The items before a failure stay stored; the cursor moves only after a
  // whole page.
  co_await awaitStores();
  if (error) std::rethrow_exception(error);
  co_return ok;
}

// The count is taken now, so only edits made during the request count as made meanwhile.
QCoro::Task<bool> LibraryStore::fetchRemote(std::string id) { return fetchRemote(id, edits(id)); }

QCoro::Task<bool> LibraryStore::fetchRemote(std::string id, std::uint64_t editsBefore) {
  ApiResponse res = co_await api_.request(QStringLiteral("GET"), itemPath(id));
  // A local edit made while the request was under way is never overwritten.
  const LibraryItem* c = find(id);
  // False for a missing or clean record, whatever the count.
  const bool editedMeanwhile = c && c->dirty && edits(id) != editsBefore;
  if (res.status == 404) {
    // Gone on the server; an edit made meanwhile is uploaded again as new.
    if (!(editedMeanwhile && !c->deleted) && c) co_await erase(id);
    co_return true;
  }
  if (res.status != 200) {
    fail(res.status);
    co_return false;
  }
  LibraryItem remote = readServerProject(res.data, id);
  if (editedMeanwhile && !c->deleted) {
    LibraryItem local = *c;
    // For a file, the local version below survives as a copy and the server's version takes the
    // original id.
    if (local.isFolder() || remote.isFolder()) {
      // Folders: the local version wins, based on the server's revision.
      local.revision = remote.revision;
      co_await write(std::move(local), false);
      co_return true;
    }
    co_await writeConflictCopy(local);
  }
  // Within a pull the record joins the batch; elsewhere it is written at once.
  if (pulling_)
    storeLater(std::move(remote));
  else
    co_await store(std::move(remote));
  co_return true;
}

QCoro::Task<> LibraryStore::writeConflictCopy(const LibraryItem& local) {
  LibraryItem copy = local;
  copy.id = newId();
  copy.name = conflictName(QString::fromStdString(local.name), QDateTime::currentDateTime()).toStdString();
  // Revision 0 makes push upload it as a new item; its picture goes up only if it has one.
  copy.revision = 0;
  copy.thumbDirty = !local.thumb.isEmpty();
  copy.dirty = true;
  copy.deleted = false;
  co_await write(std::move(copy), false);
}

QCoro::Task<bool> LibraryStore::resolveConflict(LibraryItem local, ProjectSummary remote) {
  // An edit made while the copy below is written must not be overwritten.
  const std::uint64_t editsBefore = edits(local.id);
  if (local.deleted) {
    // Deleted here, changed there: the other device's version comes back.
    co_return co_await fetchRemote(remote.id, editsBefore);
  }
  if (local.isFolder() || remote.deleted) {
    // The local version wins; its next upload is based on the server's revision.
    local.revision = remote.revision;
    // A deleted item lost its picture on the server: it goes up again.
    if (remote.deleted && local.isFile()) local.thumbDirty = true;
    co_await write(std::move(local), false);
    co_return true;
  }
  // A file changed here and there: the local work lives on as a copy.
  co_await writeConflictCopy(local);
  co_return co_await fetchRemote(remote.id, editsBefore);
}

QCoro::Task<bool> LibraryStore::push() {
  std::vector<const LibraryItem*> dirty;
  for (const auto& [place, it] : items_)
    if (it.dirty) dirty.push_back(&it);
  // Only the ids are kept, since the pointers may go stale at the first awaited request.
  std::stable_sort(dirty.begin(), dirty.end(),
                   [](const LibraryItem* a, const LibraryItem* b) { return pushGroup(*a) < pushGroup(*b); });
  std::vector<std::string> ids;
  ids.reserve(dirty.size());
  for (const LibraryItem* it : dirty) ids.push_back(it->id);

  for (const std::string& id : ids) {
    if (closing_) co_return false;  // the rest goes up with the next run
    // Looked up again: it may have changed, been deleted or been settled meanwhile.
    const LibraryItem* current = find(id);
    if (!current || !current->dirty) continue;
    // Copied before the request, because the record may change while it waits.
    const LibraryItem up = *current;
    const std::uint64_t editsBefore = edits(id);

    if (up.deleted) {
      ApiResponse res = co_await api_.request(QStringLiteral("DELETE"),
                                              itemPath(id) + QStringLiteral("?baseRevision=%1").arg(up.revision));
      const LibraryItem* c = find(id);
      // 200 or 404: the server no longer has the item.
      if (res.status == 200 || res.status == 404) {
        if (c && c->deleted) {
          co_await erase(id);
        } else if (c && c->isFile()) {
          // Saved again meanwhile: it goes up again with the next run,
          // picture included (the server dropped it with the item).
          LibraryItem revived = *c;
          revived.thumbDirty = true;
          co_await store(std::move(revived));
        }
      } else if (res.status == 409) {
        // The server's newer version returns unless the tombstone was edited meanwhile.
        if (!co_await fetchRemote(id, editsBefore)) co_return false;
      } else {
        fail(res.status);
        co_return false;
      }
      continue;
    }

    std::optional<std::string> uploadParent;
    // A parent that get cannot find, unknown or a tombstone, is sent as null.
    if (up.parent && get(*up.parent)) uploadParent = up.parent;
    Json body = Json::object();
    body["kind"] = kindText(up.kind);
    body["parent"] = uploadParent ? Json(*uploadParent) : Json(nullptr);
    body["name"] = up.name;
    body["baseRevision"] = up.revision;
    if (up.isFile()) body["data"] = up.data ? *up.data : Json(nullptr);
    // The picture goes only when flagged; an empty one is sent as null to remove it.
    if (up.thumbDirty) body["thumb"] = up.thumb.isEmpty() ? Json(nullptr) : Json(up.thumb.toStdString());
    ApiResponse res = co_await api_.request(QStringLiteral("PUT"), itemPath(id), std::move(body));
    const LibraryItem* c = find(id);
    // False when the record was removed or edited during the upload.
    const bool unchanged = c && edits(id) == editsBefore;

    if (res.status == 200 || res.status == 201) {
      const std::int64_t revision = readRevision(res.data);
      if (!c) {
        // Removed here while its first upload was under way: the server has
        // it now, so the deletion has to follow.
        LibraryItem gone = up;
        gone.revision = revision;
        gone.parent = uploadParent;
        gone.deleted = true;
        gone.dirty = true;
        gone.thumbDirty = false;
        co_await store(std::move(gone));
        continue;
      }
      LibraryItem next = *c;
      next.revision = revision;
      // Only an unchanged record is settled; an edit made during the upload stays dirty but takes
      // the new revision as its base.
      if (unchanged) {
        next.parent = uploadParent;
        next.dirty = false;
        next.thumbDirty = false;
      }
      co_await store(std::move(next));
    } else if (res.status == 409) {
      const ProjectSummary remote = readSummary(res.data);
      // A conflict answer for another id is treated as an unusable answer.
      if (remote.id != id) throw BadAnswer("Antwort gehört zu einem anderen Projekt");
      if (!c) {
        // Deleted here meanwhile: as with any deletion, the server's version wins.
        if (!remote.deleted && !co_await fetchRemote(id)) co_return false;
        continue;
      }
      if (!co_await resolveConflict(*c, remote)) co_return false;
    } else if (res.status == 400 || res.status == 403 || res.status == 413) {
      qWarning().noquote() << "Projekt abgelehnt:" << QString::fromStdString(up.name) << "–" << res.message();
      emit itemRefused(QString::fromStdString(up.name), refusalMessage(res));
      // The record stays here but is no longer dirty, so it is not sent again each run; an edit
      // made meanwhile keeps it dirty.
      if (unchanged) {
        LibraryItem kept = *c;
        kept.dirty = false;
        co_await write(std::move(kept), false);
      }
    } else {
      // Any other status ends the push; the remaining items go up with a later run.
      fail(res.status);
      co_return false;
    }
  }
  emit changed();
  co_return true;
}

}  // namespace kantholz::library
