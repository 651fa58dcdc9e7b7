// The small SQL layer under the repository: one transaction at a time per
// caller, bound parameters only, every cell read back as text or NULL.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kantholz::server {

// A bound parameter: NULL, an integer or a text. SQL statements refer to
// them as $1, $2, … in both dialects.
using SqlParam = std::variant<std::nullptr_t, std::int64_t, std::string>;

struct SqlRow {
  std::vector<std::optional<std::string>> cells;

  bool isNull(std::size_t i) const { return !cells.at(i).has_value(); }
  const std::string& text(std::size_t i) const;
  std::int64_t integer(std::size_t i) const;
  std::optional<std::string> optText(std::size_t i) const { return cells.at(i); }
};

using SqlRows = std::vector<SqlRow>;

// Thrown when a statement breaks a UNIQUE or PRIMARY KEY constraint, so the
// repository can tell "already there" from a real failure.
class UniqueViolation : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Thrown when the database cannot be reached or opened.
class DatabaseUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SqlTransaction {
 public:
  virtual ~SqlTransaction() = default;
  virtual SqlRows exec(std::string_view sql, const std::vector<SqlParam>& params = {}) = 0;
  virtual void commit() = 0;
};

enum class TxKind {
  Read,         // a consistent snapshot for reading
  LockingRead,  // reads that wait for row locks of writers (PostgreSQL: READ COMMITTED)
  Write,
};

// What differs between the two databases in how writers of one account are
// kept apart.
struct SqlDialect {
  // Serialises the writers of one account ($1 = user id) until the
  // transaction ends; null where every writer is serialised anyway (SQLite).
  const char* lockAccountForWrite;
  // Waits until no writer of the account ($1) is in flight and keeps new ones
  // out until the transaction ends; null for SQLite.
  const char* lockAccountForRead;
  // Serialises the counting of one attempt key ($1) until the transaction
  // ends; null for SQLite.
  const char* lockAttemptKey;
};

class SqlDatabase {
 public:
  virtual ~SqlDatabase() = default;
  // Without commit() the transaction is rolled back when it is destroyed.
  virtual std::unique_ptr<SqlTransaction> begin(TxKind kind) = 0;
  virtual const char* name() const = 0;
  virtual const SqlDialect& dialect() const = 0;
};

std::unique_ptr<SqlDatabase> openSqlite(const std::string& path);
std::unique_ptr<SqlDatabase> openPostgres(const std::string& url, int connections);
// The connection string the PostgreSQL pool connects with: `url` (a URI or
// key=value pairs) with TCP keepalives added where it names none of its own.
// A string libpq cannot read comes back unchanged (connecting then reports why).
std::string postgresConnectionString(const std::string& url);

}  // namespace kantholz::server
