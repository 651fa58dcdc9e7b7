/*
 * Stores library items and a key-value meta table in a per-user SQLite file, with all database
 * work on one dedicated thread. Each public coroutine wraps its job in submit(), which queues a
 * lambda to the Worker on that thread. It returns a QFuture fed by a QPromise that carries either
 * the result or the thrown exception. open() must succeed before other calls; close() marks the
 * database closed so later jobs fail at once, and the destructor queues the same close before
 * stopping the thread.
 */
#include "library/item_database.h"

#include <atomic>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "library/answers.h"

namespace kantholz::library {

namespace {

// Gives each opened database its own connection name, since Qt keeps SQL connections in a
// process-wide registry keyed by name.
std::atomic<int> connectionCounter{0};

[[noreturn]] void fail(const QString& what, const QSqlError& error) {
  throw DatabaseError((what + QStringLiteral(": ") + error.text()).toStdString());
}

void exec(QSqlQuery& q, const QString& sql) {
  if (!q.exec(sql)) fail(QStringLiteral("Lokale Bibliothek"), q.lastError());
}

}  // namespace

// The connection and everything that touches it; used on the database
// thread only.
struct ItemDatabase::Worker : QObject {
  QString connection;

  // The false argument looks up the existing connection without opening it again.
  QSqlDatabase db() const { return QSqlDatabase::database(connection, false); }

  void open(const QString& path) {
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
      throw DatabaseError("Der Ordner der lokalen Bibliothek lässt sich nicht anlegen: " +
                          info.absolutePath().toStdString());
    connection = QStringLiteral("kantholz-items-%1").arg(connectionCounter.fetch_add(1));
    QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    d.setDatabaseName(path);
    if (!d.open()) fail(QStringLiteral("Die lokale Bibliothek lässt sich nicht öffnen"), d.lastError());
    QSqlQuery q(d);
    // Every acknowledged write is on disk, also after a power cut.
    exec(q, QStringLiteral("PRAGMA journal_mode=WAL"));
    exec(q, QStringLiteral("PRAGMA synchronous=FULL"));
    // Waits up to 5000 ms for a lock held by another connection instead of failing at once.
    exec(q, QStringLiteral("PRAGMA busy_timeout=5000"));
    exec(q, QStringLiteral("PRAGMA user_version"));
    // user_version is 0 for a file that never got a schema, so 0 means create it, the current
    // version means ready, and any other value is refused without touching the file.
    const int version = q.next() ? q.value(0).toInt() : 0;
    if (version == kItemDatabaseVersion) return;
    if (version != 0)
      throw DatabaseError("Die lokale Bibliothek hat ein unbekanntes Format (Version " + std::to_string(version) +
                          ").");
    // The schema and its version are written in one transaction, so an interruption leaves either
    // a version-0 file that is set up again next time or a complete schema.
    if (!d.transaction()) fail(QStringLiteral("Lokale Bibliothek"), d.lastError());
    exec(q, QStringLiteral(
                "CREATE TABLE IF NOT EXISTS items (id TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, parent TEXT, "
                "name TEXT NOT NULL, template TEXT NOT NULL, data TEXT, thumb BLOB, thumb_dirty INTEGER NOT NULL, "
                "revision INTEGER NOT NULL, updated_at INTEGER NOT NULL, dirty INTEGER NOT NULL, "
                "deleted INTEGER NOT NULL)"));
    exec(q, QStringLiteral("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)"));
    exec(q, QStringLiteral("PRAGMA user_version=%1").arg(kItemDatabaseVersion));
    if (!d.commit()) fail(QStringLiteral("Lokale Bibliothek"), d.lastError());
  }

  std::vector<LibraryItem> all() {
    QSqlQuery q(db());
    q.setForwardOnly(true);
    // Rows come back in first-insert order; an id that is deleted and put again moves to the end.
    exec(q, QStringLiteral("SELECT id, kind, parent, name, template, data, thumb, thumb_dirty, revision, updated_at, "
                           "dirty, deleted FROM items ORDER BY rowid"));
    std::vector<LibraryItem> items;
    while (q.next()) {
      LibraryItem it;
      it.id = q.value(0).toString().toStdString();
      // An unknown kind text reads back as File instead of failing the load.
      it.kind = kindFromText(q.value(1).toString().toStdString()).value_or(ItemKind::File);
      if (!q.value(2).isNull()) it.parent = q.value(2).toString().toStdString();
      it.name = q.value(3).toString().toStdString();
      it.templateId = q.value(4).toString().toStdString();
      if (!q.value(5).isNull()) {
        const QByteArray text = q.value(5).toByteArray();
        Json data = parseJson(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
        // A data column that does not parse, or that holds JSON null, leaves the item without data
        // rather than failing the whole load.
        if (!data.is_discarded() && !data.is_null()) it.data = std::make_shared<const Json>(std::move(data));
      }
      // A NULL thumb reads as an empty QByteArray, matching how put() stores empty thumbs.
      it.thumb = q.value(6).toByteArray();
      it.thumbDirty = q.value(7).toInt() != 0;
      it.revision = q.value(8).toLongLong();
      it.updatedAt = q.value(9).toLongLong();
      it.dirty = q.value(10).toInt() != 0;
      it.deleted = q.value(11).toInt() != 0;
      items.push_back(std::move(it));
    }
    return items;
  }

  void put(const LibraryItem& it) {
    QSqlQuery q(db());
    // An upsert keeps the row (and so the id's place in the order).
    q.prepare(QStringLiteral(
        "INSERT INTO items (id, kind, parent, name, template, data, thumb, thumb_dirty, revision, updated_at, dirty, "
        "deleted) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(id) DO UPDATE SET kind = excluded.kind, "
        "parent = excluded.parent, name = excluded.name, template = excluded.template, data = excluded.data, "
        "thumb = excluded.thumb, thumb_dirty = excluded.thumb_dirty, revision = excluded.revision, "
        "updated_at = excluded.updated_at, dirty = excluded.dirty, deleted = excluded.deleted"));
    q.addBindValue(QString::fromStdString(it.id));
    q.addBindValue(QString::fromLatin1(kindText(it.kind)));
    // Typed null QVariants store SQL NULL for a missing parent, missing data and an empty thumb.
    q.addBindValue(it.parent ? QVariant(QString::fromStdString(*it.parent)) : QVariant(QMetaType::fromType<QString>()));
    q.addBindValue(QString::fromStdString(it.name));
    q.addBindValue(QString::fromStdString(it.templateId));
    q.addBindValue(it.data ? QVariant(QString::fromStdString(it.data->dump()))
                           : QVariant(QMetaType::fromType<QString>()));
    q.addBindValue(it.thumb.isEmpty() ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(it.thumb));
    q.addBindValue(it.thumbDirty ? 1 : 0);
    q.addBindValue(static_cast<qlonglong>(it.revision));
    q.addBindValue(static_cast<qlonglong>(it.updatedAt));
    q.addBindValue(it.dirty ? 1 : 0);
    q.addBindValue(it.deleted ? 1 : 0);
    if (!q.exec()) fail(QStringLiteral("Speichern in der lokalen Bibliothek"), q.lastError());
  }

  void putMany(const std::vector<LibraryItem>& items) {
    QSqlDatabase d = db();
    if (!d.transaction()) fail(QStringLiteral("Speichern in der lokalen Bibliothek"), d.lastError());
    // All items go in one transaction: if any put throws, the rollback discards the earlier ones
    // too, and the error is rethrown.
    try {
      for (const auto& it : items) put(it);
    } catch (...) {
      d.rollback();
      throw;
    }
    if (!d.commit()) fail(QStringLiteral("Speichern in der lokalen Bibliothek"), d.lastError());
  }

  void del(const std::string& id) {
    QSqlQuery q(db());
    // Deleting an id that is not present is not an error.
    q.prepare(QStringLiteral("DELETE FROM items WHERE id = ?"));
    q.addBindValue(QString::fromStdString(id));
    if (!q.exec()) fail(QStringLiteral("Löschen in der lokalen Bibliothek"), q.lastError());
  }

  std::optional<std::string> getMeta(const std::string& key) {
    QSqlQuery q(db());
    q.prepare(QStringLiteral("SELECT value FROM meta WHERE key = ?"));
    q.addBindValue(QString::fromStdString(key));
    if (!q.exec()) fail(QStringLiteral("Lokale Bibliothek"), q.lastError());
    // A key that was never set gives nullopt.
    if (!q.next()) return std::nullopt;
    return q.value(0).toString().toStdString();
  }

  void setMeta(const std::string& key, const std::string& value) {
    QSqlQuery q(db());
    q.prepare(
        QStringLiteral("INSERT INTO meta (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = "
                       "excluded.value"));
    q.addBindValue(QString::fromStdString(key));
    q.addBindValue(QString::fromStdString(value));
    if (!q.exec()) fail(QStringLiteral("Speichern in der lokalen Bibliothek"), q.lastError());
  }

  void close() {
    // Repeated calls do nothing once the connection name has been cleared.
    if (connection.isEmpty()) return;
    {
      // The handle lives in its own scope so it is destroyed before removeDatabase, which Qt
      // expects when a connection is removed.
      QSqlDatabase d = db();
      if (d.isOpen()) d.close();
    }
    QSqlDatabase::removeDatabase(connection);
    connection.clear();
  }
};

QString ItemDatabase::fileName(const QString& userId) {
  // An empty user id uses the key offline.
  QString key = userId.isEmpty() ? QStringLiteral("offline") : userId;
  // A key not in item-id form is replaced by the 64-character hex SHA-256 of the user id, so
  // arbitrary text never reaches the file name.
  if (!isItemId(key.toStdString()))
    key = QString::fromLatin1(QCryptographicHash::hash(userId.toUtf8(), QCryptographicHash::Sha256).toHex());
  return QStringLiteral("kantholz-projekte-%1.sqlite").arg(key);
}

ItemDatabase::ItemDatabase(QString path) : path_(std::move(path)) {
  // The worker has no parent, so it can be moved to the thread; it is deleted through deleteLater
  // once the thread finishes.
  worker_ = new Worker;
  worker_->moveToThread(&thread_);
  QObject::connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
  thread_.setObjectName(QStringLiteral("Bibliothek"));
  thread_.start();
}

ItemDatabase::~ItemDatabase() {
  if (!closed_) {
    Worker* w = worker_;
    // close is queued to the worker before the thread is told to quit, and wait() then blocks
    // until the thread has stopped.
    QMetaObject::invokeMethod(
        w, [w] { w->close(); }, Qt::QueuedConnection);
  }
  thread_.quit();
  thread_.wait();
}

template <typename T, typename Job>
QFuture<T> ItemDatabase::submit(Job job) {
  auto promise = std::make_shared<QPromise<T>>();
  QFuture<T> future = promise->future();
  // After close(), every job gets a finished future holding DatabaseError instead of reaching the
  // worker.
  if (closed_) {
    promise->start();
    promise->setException(std::make_exception_ptr(DatabaseError("Die lokale Bibliothek ist geschlossen.")));
    promise->finish();
    return future;
  }
  Worker* w = worker_;
  // Queued to the worker's thread, so jobs run one at a time there, in the order they were
  // submitted.
  QMetaObject::invokeMethod(
      w,
      [promise, w, job = std::move(job)]() mutable {
        promise->start();
        try {
          if constexpr (std::is_void_v<T>) {
            job(*w);
          } else {
            promise->addResult(job(*w));
          }
        } catch (...) {
          // Any exception, DatabaseError or not, is stored in the future for the coroutine that
          // awaits it.
          promise->setException(std::current_exception());
        }
        promise->finish();
      },
      Qt::QueuedConnection);
  return future;
}

QCoro::Task<std::unique_ptr<ItemDatabase>> ItemDatabase::open(QString path) {
  // The database is handed out only after the worker's open() has run; if it throws, the exception
  // is stored in the awaited future.
  std::unique_ptr<ItemDatabase> db(new ItemDatabase(path));
  // Futures are held in variables: GCC 12 mishandles temporaries that live
  // across a co_await.
  QFuture<void> opened = db->submit<void>([path](Worker& w) { w.open(path); });
  co_await opened;
  co_return db;
}

QCoro::Task<std::vector<LibraryItem>> ItemDatabase::all() {
  QFuture<std::vector<LibraryItem>> done = submit<std::vector<LibraryItem>>([](Worker& w) { return w.all(); });
  co_return co_await done;
}

QCoro::Task<> ItemDatabase::put(LibraryItem item) {
  QFuture<void> done = submit<void>([item = std::move(item)](Worker& w) { w.put(item); });
  co_await done;
}

QCoro::Task<> ItemDatabase::putMany(std::vector<LibraryItem> items) {
  QFuture<void> done = submit<void>([items = std::move(items)](Worker& w) { w.putMany(items); });
  co_await done;
}

QCoro::Task<> ItemDatabase::del(std::string id) {
  QFuture<void> done = submit<void>([id = std::move(id)](Worker& w) { w.del(id); });
  co_await done;
}

QCoro::Task<std::optional<std::string>> ItemDatabase::getMeta(std::string key) {
  QFuture<std::optional<std::string>> done =
      submit<std::optional<std::string>>([key = std::move(key)](Worker& w) { return w.getMeta(key); });
  co_return co_await done;
}

QCoro::Task<> ItemDatabase::setMeta(std::string key, std::string value) {
  QFuture<void> done =
      submit<void>([key = std::move(key), value = std::move(value)](Worker& w) { w.setMeta(key, value); });
  co_await done;
}

QCoro::Task<> ItemDatabase::close() {
  // A second close returns at once.
  if (closed_) co_return;
  QFuture<void> done = submit<void>([](Worker& w) { w.close(); });
  // Set after submit so the close job itself is still queued; every later submit fails at once.
  closed_ = true;
  co_await done;
}

}  // namespace kantholz::library
