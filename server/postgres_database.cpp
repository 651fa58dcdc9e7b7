// PostgreSQL driver: a small pool of libpqxx connections. Reading
// transactions run REPEATABLE READ (one snapshot for a change list and its
// cursor); writers run READ COMMITTED and serialise on the change counter row.
#include <libpq-fe.h>
#include <pqxx/pqxx>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "sql.h"

namespace kantholz::server {
namespace {

class PostgresDatabase;

class PostgresTransaction final : public SqlTransaction {
 public:
  PostgresTransaction(PostgresDatabase& db, std::size_t slot, TxKind kind);
  ~PostgresTransaction() override;
  SqlRows exec(std::string_view sql, const std::vector<SqlParam>& params) override;
  void commit() override;

 private:
  PostgresDatabase& db_;
  std::size_t slot_;
  std::unique_ptr<pqxx::dbtransaction> tx_;
  bool broken_ = false;
};

class PostgresDatabase final : public SqlDatabase {
 public:
  PostgresDatabase(const std::string& url, int connections) : url_(postgresConnectionString(url)) {
    if (connections < 1) connections = 1;
    conns_.resize(static_cast<std::size_t>(connections));
    // One connection at once, so an unreachable database stops the start.
    conns_[0] = connect();
    for (std::size_t i = 0; i < conns_.size(); ++i) free_.push_back(i);
  }

  std::unique_ptr<SqlTransaction> begin(TxKind kind) override {
    std::size_t slot;
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [&] { return !free_.empty(); });
      slot = free_.back();
      free_.pop_back();
    }
    try {
      if (!conns_[slot] || !conns_[slot]->is_open()) conns_[slot] = connect();
      return std::make_unique<PostgresTransaction>(*this, slot, kind);
    } catch (const pqxx::broken_connection& e) {
      // A pooled connection the database ended meanwhile: the next request
      // connects again.
      conns_[slot].reset();
      release(slot);
      throw DatabaseUnavailable(std::string("PostgreSQL-Verbindung verloren: ") + e.what());
    } catch (...) {
      conns_[slot].reset();
      release(slot);
      throw;
    }
  }

  const char* name() const override { return "postgresql"; }
  const SqlDialect& dialect() const override {
    // Writers of one account queue on an advisory lock of the account; a
    // reader takes it shared, so it never sees a change number whose change
    // is still in flight. Different accounts write in parallel. Advisory
    // locks, not row locks: a reading transaction writes nothing.
    static const SqlDialect d{"SELECT pg_advisory_xact_lock(7263, hashtext($1))",
                              "SELECT pg_advisory_xact_lock_shared(7263, hashtext($1))",
                              "SELECT pg_advisory_xact_lock(7264, hashtext($1))"};
    return d;
  }

  pqxx::connection& conn(std::size_t slot) { return *conns_[slot]; }
  void drop(std::size_t slot) { conns_[slot].reset(); }

  void release(std::size_t slot) {
    {
      std::lock_guard lock(mutex_);
      free_.push_back(slot);
    }
    cv_.notify_one();
  }

 private:
  std::unique_ptr<pqxx::connection> connect() {
    try {
      auto c = std::make_unique<pqxx::connection>(url_);
      // A transaction left open (a stuck worker, a client gone mid-request)
      // would hold its advisory lock and block the account's writers: the
      // database ends it after a minute; every request takes milliseconds.
      // The keepalives let the database notice a server host that vanished.
      // (Session settings rather than startup options, which connection
      // poolers refuse; over a unix socket the keepalives do not apply.)
      pqxx::nontransaction session(*c);
      session.exec(
          "SELECT set_config('idle_in_transaction_session_timeout', '60s', false), "
          "set_config('tcp_keepalives_idle', '30', false), set_config('tcp_keepalives_interval', '10', false), "
          "set_config('tcp_keepalives_count', '3', false)");
      session.commit();
      return c;
    } catch (const std::exception& e) {
      // libpq's message never contains the password of the URL.
      throw DatabaseUnavailable(std::string("PostgreSQL nicht erreichbar: ") + e.what());
    }
  }

  std::string url_;
  std::vector<std::unique_ptr<pqxx::connection>> conns_;
  std::vector<std::size_t> free_;
  std::mutex mutex_;
  std::condition_variable cv_;
};

PostgresTransaction::PostgresTransaction(PostgresDatabase& db, std::size_t slot, TxKind kind) : db_(db), slot_(slot) {
  if (kind == TxKind::Read)
    tx_ = std::make_unique<pqxx::transaction<pqxx::repeatable_read, pqxx::read_only>>(db.conn(slot));
  else if (kind == TxKind::LockingRead)
    tx_ = std::make_unique<pqxx::transaction<pqxx::read_committed, pqxx::read_only>>(db.conn(slot));
  else
    tx_ = std::make_unique<pqxx::transaction<pqxx::read_committed, pqxx::read_write>>(db.conn(slot));
}

PostgresTransaction::~PostgresTransaction() {
  try {
    tx_.reset();  // aborts when not committed
  } catch (...) {
    broken_ = true;
  }
  if (broken_) db_.drop(slot_);
  db_.release(slot_);
}

SqlRows PostgresTransaction::exec(std::string_view sql, const std::vector<SqlParam>& params) {
  std::vector<std::string> storage;
  storage.reserve(params.size());
  std::vector<const char*> values;
  values.reserve(params.size());
  for (const auto& p : params) {
    if (std::holds_alternative<std::nullptr_t>(p)) {
      values.push_back(nullptr);
    } else if (const auto* i = std::get_if<std::int64_t>(&p)) {
      storage.push_back(std::to_string(*i));
      values.push_back(storage.back().c_str());
    } else {
      storage.push_back(std::get<std::string>(p));
      values.push_back(storage.back().c_str());
    }
  }
  try {
    pqxx::result r = tx_->exec_params(std::string(sql), pqxx::prepare::make_dynamic_params(values));
    SqlRows rows;
    rows.reserve(r.size());
    for (const auto& row : r) {
      SqlRow out;
      out.cells.reserve(row.size());
      for (const auto& field : row) {
        if (field.is_null())
          out.cells.emplace_back(std::nullopt);
        else
          out.cells.emplace_back(std::string(field.c_str(), field.size()));
      }
      rows.push_back(std::move(out));
    }
    return rows;
  } catch (const pqxx::unique_violation& e) {
    throw UniqueViolation(e.what());
  } catch (const pqxx::broken_connection& e) {
    broken_ = true;
    throw DatabaseUnavailable(std::string("PostgreSQL-Verbindung verloren: ") + e.what());
  }
}

void PostgresTransaction::commit() {
  try {
    tx_->commit();
  } catch (const pqxx::broken_connection& e) {
    broken_ = true;
    throw DatabaseUnavailable(std::string("PostgreSQL-Verbindung verloren: ") + e.what());
  }
}

}  // namespace

std::string postgresConnectionString(const std::string& url) {
  char* error = nullptr;
  PQconninfoOption* parsed = PQconninfoParse(url.c_str(), &error);
  if (!parsed) {
    PQfreemem(error);
    return url;
  }
  // Without these the pool waits on a dead database host for the system's
  // two hours before its requests fail.
  std::vector<std::pair<std::string, std::string>> options;
  for (PQconninfoOption* o = parsed; o->keyword; ++o)
    if (o->val) options.emplace_back(o->keyword, o->val);
  PQconninfoFree(parsed);
  const auto given = [&](std::string_view key) {
    return std::any_of(options.begin(), options.end(), [&](const auto& o) { return o.first == key; });
  };
  for (const auto& [key, value] : {std::pair<const char*, const char*>{"keepalives", "1"},
                                   {"keepalives_idle", "30"},
                                   {"keepalives_interval", "10"},
                                   {"keepalives_count", "3"}})
    if (!given(key)) options.emplace_back(key, value);

  std::string out;
  for (const auto& [key, value] : options) {
    if (!out.empty()) out += ' ';
    out += key + "='";
    for (char ch : value) {
      if (ch == '\\' || ch == '\'') out += '\\';
      out += ch;
    }
    out += '\'';
  }
  return out;
}

std::unique_ptr<SqlDatabase> openPostgres(const std::string& url, int connections) {
  return std::make_unique<PostgresDatabase>(url, connections);
}

}  // namespace kantholz::server
