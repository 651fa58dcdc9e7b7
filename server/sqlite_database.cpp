// SQLite driver: one connection in WAL mode behind a mutex. A transaction
// holds the mutex for its whole life, so the server's threads take turns;
// writers begin IMMEDIATE so a second process on the same file waits too.
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <mutex>
#include <unordered_map>

#include "sql.h"

namespace kantholz::server {

const std::string& SqlRow::text(std::size_t i) const {
  const auto& c = cells.at(i);
  if (!c) throw std::runtime_error("unerwarteter NULL-Wert in der Datenbank");
  return *c;
}

std::int64_t SqlRow::integer(std::size_t i) const {
  const std::string& t = text(i);
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || p != t.data() + t.size())
    throw std::runtime_error("unerwarteter Zahlenwert in der Datenbank");
  return v;
}

namespace {

class SqliteDatabase;

class SqliteTransaction final : public SqlTransaction {
 public:
  SqliteTransaction(SqliteDatabase& db, TxKind kind);
  ~SqliteTransaction() override;
  SqlRows exec(std::string_view sql, const std::vector<SqlParam>& params) override;
  void commit() override;

 private:
  SqliteDatabase& db_;
  std::unique_lock<std::mutex> lock_;
  bool open_ = false;
};

class SqliteDatabase final : public SqlDatabase {
 public:
  explicit SqliteDatabase(const std::string& path) {
    // The file holds password hashes: readable by the server's user only.
    // SQLite gives its -wal and -shm files the mode of the database file.
    if (path != ":memory:" && path.rfind("file:", 0) != 0) {
      if (const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
      }
    }
    int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
      std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close(db_);
      db_ = nullptr;
      throw DatabaseUnavailable("SQLite-Datenbank " + path + " lässt sich nicht öffnen: " + msg);
    }
    sqlite3_busy_timeout(db_, 10000);
    try {
      run("PRAGMA journal_mode=WAL");
      // FULL: every acknowledged change is on disk before the answer leaves.
      run("PRAGMA synchronous=FULL");
      run("PRAGMA foreign_keys=OFF");
      // Room for the summaries of many libraries; the file is read through
      // the page cache instead of one pread per page.
      run("PRAGMA cache_size=-65536");
      run("PRAGMA mmap_size=268435456");
    } catch (const std::exception& e) {
      sqlite3_close(db_);
      db_ = nullptr;
      throw DatabaseUnavailable("SQLite-Datenbank " + path + " ist nicht nutzbar: " + e.what());
    }
  }

  ~SqliteDatabase() override {
    for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
  }

  std::unique_ptr<SqlTransaction> begin(TxKind kind) override {
    return std::make_unique<SqliteTransaction>(*this, kind);
  }
  const char* name() const override { return "sqlite"; }
  const SqlDialect& dialect() const override {
    // One writer at a time (BEGIN IMMEDIATE), so an account's counter
    // numbers its changes in commit order, and a read transaction is one
    // snapshot.
    static const SqlDialect d{nullptr, nullptr, nullptr};
    return d;
  }

  std::mutex mutex;

  // Runs one statement; caller holds the mutex.
  SqlRows run(std::string_view sql, const std::vector<SqlParam>& params = {}) {
    sqlite3_stmt* stmt = prepare(sql);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    for (std::size_t i = 0; i < params.size(); ++i) {
      std::string name = "$" + std::to_string(i + 1);
      int idx = sqlite3_bind_parameter_index(stmt, name.c_str());
      if (idx == 0) continue;  // parameter not used by this statement
      int rc = std::visit(
          [&](const auto& v) -> int {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>)
              return sqlite3_bind_null(stmt, idx);
            else if constexpr (std::is_same_v<T, std::int64_t>)
              return sqlite3_bind_int64(stmt, idx, v);
            else
              return sqlite3_bind_text(stmt, idx, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
          },
          params[i]);
      if (rc != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db_));
    }
    SqlRows rows;
    for (;;) {
      int rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) break;
      if (rc == SQLITE_ROW) {
        SqlRow row;
        int n = sqlite3_column_count(stmt);
        row.cells.reserve(n);
        for (int c = 0; c < n; ++c) {
          if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
            row.cells.emplace_back(std::nullopt);
          } else {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            row.cells.emplace_back(std::string(p, sqlite3_column_bytes(stmt, c)));
          }
        }
        rows.push_back(std::move(row));
        continue;
      }
      std::string msg = sqlite3_errmsg(db_);
      int ext = sqlite3_extended_errcode(db_);
      sqlite3_reset(stmt);
      if (ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_PRIMARYKEY) throw UniqueViolation(msg);
      throw std::runtime_error("SQLite: " + msg);
    }
    sqlite3_reset(stmt);
    return rows;
  }

 private:
  sqlite3_stmt* prepare(std::string_view sql) {
    std::string key(sql);
    auto it = cache_.find(key);
    if (it != cache_.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, key.c_str(), static_cast<int>(key.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
        SQLITE_OK)
      throw std::runtime_error("SQLite: " + std::string(sqlite3_errmsg(db_)));
    cache_.emplace(std::move(key), stmt);
    return stmt;
  }

  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

SqliteTransaction::SqliteTransaction(SqliteDatabase& db, TxKind kind) : db_(db), lock_(db.mutex) {
  db_.run(kind == TxKind::Write ? "BEGIN IMMEDIATE" : "BEGIN");
  open_ = true;
}

SqliteTransaction::~SqliteTransaction() {
  if (open_) {
    try {
      db_.run("ROLLBACK");
    } catch (...) {
    }
  }
}

SqlRows SqliteTransaction::exec(std::string_view sql, const std::vector<SqlParam>& params) {
  return db_.run(sql, params);
}

void SqliteTransaction::commit() {
  db_.run("COMMIT");
  open_ = false;
}

}  // namespace

std::unique_ptr<SqlDatabase> openSqlite(const std::string& path) { return std::make_unique<SqliteDatabase>(path); }

}  // namespace kantholz::server
