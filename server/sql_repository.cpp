// The repository over SQL. The statements are the same for SQLite and
// PostgreSQL; the two repositories differ in their driver and in how they
// keep several starting processes from migrating at once.
#include <stdexcept>

#include "repository.h"
#include "sql.h"

namespace kantholz::server {
namespace {

// Each entry moves the schema one version up, in SQLite's and PostgreSQL's
// words. Never change an entry that has shipped; append a new one.
struct Migration {
  // Each script is cut into statements by statements() at every semicolon, so no text literal in a
  // script may contain one. migrate runs them in array order inside one transaction.
  const char* sqlite;
  const char* postgres;
};

// Version 1 for both dialects. Item ids are still global primary keys here. The single counters
// row 'changes' starts at 0 and numbers every change across all accounts.
const char* const kSchema1 =
    R"(CREATE TABLE users (
         id TEXT PRIMARY KEY,
         email TEXT NOT NULL UNIQUE,
         name TEXT NOT NULL,
         password_hash TEXT NOT NULL,
         verified INTEGER NOT NULL,
         created_at BIGINT NOT NULL);
       CREATE TABLE sessions (
         id TEXT PRIMARY KEY,
         user_id TEXT NOT NULL,
         token_hash TEXT NOT NULL UNIQUE,
         device TEXT NOT NULL,
         created_at BIGINT NOT NULL,
         last_used_at BIGINT NOT NULL);
       CREATE INDEX sessions_user ON sessions (user_id);
       CREATE TABLE one_time_tokens (
         token_hash TEXT PRIMARY KEY,
         user_id TEXT NOT NULL,
         purpose TEXT NOT NULL,
         payload TEXT,
         expires_at BIGINT NOT NULL);
       CREATE INDEX one_time_tokens_user ON one_time_tokens (user_id);
       CREATE TABLE projects (
         id TEXT PRIMARY KEY,
         user_id TEXT NOT NULL,
         kind TEXT NOT NULL,
         parent TEXT,
         name TEXT NOT NULL,
         template TEXT NOT NULL,
         data TEXT,
         thumb TEXT,
         revision BIGINT NOT NULL,
         updated_at BIGINT NOT NULL,
         deleted INTEGER NOT NULL,
         seq BIGINT NOT NULL);
       CREATE INDEX projects_changes ON projects (user_id, seq);
       CREATE TABLE counters (name TEXT PRIMARY KEY, value BIGINT NOT NULL);
       INSERT INTO counters (name, value) VALUES ('changes', 0);)";

// Moves data and thumb into project_content. Only rows with deleted = 0 are copied, so deleted
// items end up with no content row; item() covers that case with its LEFT JOIN.
const char* const kSchema3 =
    R"(CREATE TABLE project_content (id TEXT PRIMARY KEY, data TEXT, thumb TEXT);
       INSERT INTO project_content (id, data, thumb) SELECT id, data, thumb FROM projects WHERE deleted = 0;
       ALTER TABLE projects DROP COLUMN data;
       ALTER TABLE projects DROP COLUMN thumb)";

// Attempts counted against the limits, one row each, under a hash of the
// limit's key (which holds addresses).
const char* const kSchema4 =
    R"(CREATE TABLE attempts (key TEXT NOT NULL, at BIGINT NOT NULL);
       CREATE INDEX attempts_key ON attempts (key, at))";

// Item ids become the account's own, every account numbers its own changes
// (from the last server-wide number on, so no device's cursor goes back),
// and each account keeps the size of what it stores. `bytes(column)` is the
// dialect's byte length of a text column (0 for NULL).
std::string schema5(const std::string& lastChange, std::string (*bytes)(const std::string&)) {
  // The copy still joins content by p.id alone, because ids were global before this version. bytes
  // is data plus picture and thumb_bytes is the picture alone. For example, 1000 bytes of data and
  // a 200-byte picture give bytes 1200 and thumb_bytes 200. The LEFT JOIN and the COALESCE inside
  // `bytes` make an item with no content row count 0. Every account gets the same last_change, the
  // old global number. item_count counts only live items.
  return "CREATE TABLE projects_v5 ("
         "  user_id TEXT NOT NULL, id TEXT NOT NULL, kind TEXT NOT NULL, parent TEXT, name TEXT NOT NULL,"
         "  template TEXT NOT NULL, revision BIGINT NOT NULL, updated_at BIGINT NOT NULL, deleted INTEGER NOT NULL,"
         "  seq BIGINT NOT NULL, bytes BIGINT NOT NULL DEFAULT 0, thumb_bytes BIGINT NOT NULL DEFAULT 0,"
         "  PRIMARY KEY (user_id, id));"
         "INSERT INTO projects_v5 (user_id, id, kind, parent, name, template, revision, updated_at, deleted, seq,"
         "  bytes, thumb_bytes) SELECT p.user_id, p.id, p.kind, p.parent, p.name, p.template, p.revision,"
         "  p.updated_at, p.deleted, p.seq, " +
         bytes("c.data") + " + " + bytes("c.thumb") + ", " + bytes("c.thumb") +
         "  FROM projects p LEFT JOIN project_content c ON c.id = p.id;"
         "CREATE TABLE project_content_v5 (user_id TEXT NOT NULL, id TEXT NOT NULL, data TEXT, thumb TEXT,"
         "  PRIMARY KEY (user_id, id));"
         "INSERT INTO project_content_v5 (user_id, id, data, thumb)"
         "  SELECT p.user_id, c.id, c.data, c.thumb FROM project_content c JOIN projects p ON p.id = c.id;"
         "DROP TABLE project_content;"
         "DROP TABLE projects;"
         "ALTER TABLE projects_v5 RENAME TO projects;"
         "ALTER TABLE project_content_v5 RENAME TO project_content;"
         "CREATE INDEX projects_changes ON projects (user_id, seq);"
         "ALTER TABLE users ADD COLUMN last_change BIGINT NOT NULL DEFAULT 0;"
         "ALTER TABLE users ADD COLUMN used_bytes BIGINT NOT NULL DEFAULT 0;"
         "ALTER TABLE users ADD COLUMN item_count BIGINT NOT NULL DEFAULT 0;"
         "UPDATE users SET last_change = (" +
         lastChange +
         "),"
         "  used_bytes = (SELECT COALESCE(sum(bytes), 0) FROM projects WHERE projects.user_id = users.id),"
         "  item_count = (SELECT count(*) FROM projects WHERE projects.user_id = users.id AND deleted = 0);"
         "DROP TABLE counters";
}

// Casting to BLOB makes length() count bytes rather than characters, so the result matches the
// byte sizes putItem stores from std::string::size().
const std::string kSchema5Sqlite =
    schema5("SELECT value FROM counters WHERE name = 'changes'",
            [](const std::string& c) { return "length(CAST(COALESCE(" + c + ", '') AS BLOB))"; });
// setval(…, false) in migration 2 leaves is_called false until the first nextval. Then last_value
// has not been handed out yet, and the last used number is one lower. For example, counter 41
// gives last_value 42 and is_called false, so 41 is read. The sequence is dropped only after this
// value has been read.
const std::string kSchema5Postgres =
    schema5("SELECT CASE WHEN is_called THEN last_value ELSE last_value - 1 END FROM change_seq",
            [](const std::string& c) { return "octet_length(COALESCE(" + c + ", ''))"; }) +
    ";DROP SEQUENCE change_seq";

// Entry v takes the schema from version v to v+1, and the array's length is the newest version.
// kSchema5Sqlite and kSchema5Postgres are defined above it in this file, so they are built before
// their c_str() pointers are taken here. The SQLite half of entry 2 is a no-op that keeps the
// indices of both dialects aligned.
const Migration kMigrations[] = {
    {kSchema1, kSchema1},
    // PostgreSQL numbers changes with a sequence, so accounts write in parallel.
    {"SELECT 1",
     "CREATE SEQUENCE change_seq MINVALUE 0 START 1; "
     "SELECT setval('change_seq', (SELECT value FROM counters WHERE name = 'changes') + 1, false)"},
    // Project records and pictures in a table of their own: the change list
    // then reads small rows only.
    {kSchema3, kSchema3},
    {kSchema4, kSchema4},
    {kSchema5Sqlite.c_str(), kSchema5Postgres.c_str()},
};

// Every purpose other than Confirm is stored as "reset". The queries below match these same texts
// as literals ('confirm', 'reset').
const char* purposeText(TokenPurpose p) { return p == TokenPurpose::Confirm ? "confirm" : "reset"; }

// Reads six columns starting at offset `o`, in the order of kUserColumns. The session join places
// the user at offset 5, after the five session columns.
User userFrom(const SqlRow& r, std::size_t o) {
  User u;
  u.id = r.text(o);
  u.email = r.text(o + 1);
  u.name = r.text(o + 2);
  u.passwordHash = r.text(o + 3);
  u.verified = r.integer(o + 4) != 0;
  u.createdAt = r.integer(o + 5);
  return u;
}
// Must list the columns in the order userFrom reads them.
constexpr const char* kUserColumns = "id, email, name, password_hash, verified, created_at";

// Expects id, user_id, device, created_at and last_used_at at positions 0 to 4. The token hash is
// never read back.
Session sessionFrom(const SqlRow& r) {
  Session s;
  s.id = r.text(0);
  s.userId = r.text(1);
  s.device = r.text(2);
  s.createdAt = r.integer(3);
  s.lastUsedAt = r.integer(4);
  return s;
}

// Columns 0–8 follow kSummaryColumns. Column 9 (seq) is not read here; changes() reads it itself.
// Only item()'s query has data and thumb at 10 and 11. putItem's rows carry bytes and thumb_bytes
// at those positions, which is why they are read with withContent false.
LibraryItem itemFrom(const SqlRow& r, bool withContent) {
  LibraryItem p;
  p.id = r.text(0);
  p.userId = r.text(1);
  p.kind = r.text(2);
  p.parent = r.optText(3);
  p.name = r.text(4);
  p.templateId = r.text(5);
  p.revision = r.integer(6);
  p.updatedAt = r.integer(7);
  p.deleted = r.integer(8) != 0;
  if (withContent) {
    p.data = r.optText(10);
    p.thumb = r.optText(11);
  }
  return p;
}
// The summary columns and the change number (10th) that orders them.
constexpr const char* kSummaryColumns =
    "id, user_id, kind, parent, name, template, revision, updated_at, deleted, seq";

// Splits a migration into statements (our DDL has no semicolons in literals).
std::vector<std::string> statements(const std::string& script) {
  // For example, "A; B;" yields "A" and " B". Leading whitespace is kept. Pieces that are only
  // whitespace are dropped, such as the one after kSchema1's final semicolon.
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < script.size()) {
    std::size_t end = script.find(';', start);
    if (end == std::string::npos) end = script.size();
    std::string s = script.substr(start, end - start);
    if (s.find_first_not_of(" \n\r\t") != std::string::npos) out.push_back(s);
    start = end + 1;
  }
  return out;
}

// Each method opens, commits and drops its own transaction. Writes to items and account usage
// first queue on lockAccount, so they are serialised per account.
class SqlRepository : public Repository {
 public:
  explicit SqlRepository(std::unique_ptr<SqlDatabase> db) : db_(std::move(db)) {}

  // The whole upgrade runs in one write transaction. If any statement throws, the transaction is
  // destroyed uncommitted and rolled back, and the stored version stays as it was. The lock
  // statement runs first, so a second process that starts at the same time waits. After the first
  // commits, the second reads the new version and runs nothing.
  void migrate(const char* lockStatement) {
    auto tx = db_->begin(TxKind::Write);
    if (lockStatement) tx->exec(lockStatement);
    tx->exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    auto rows = tx->exec("SELECT version FROM schema_version");
    // schema_version holds at most one row; a fresh database gets 0 inserted. From 0 all five
    // migrations run and 5 is written. From 3, only the entries at indices 3 and 4 run.
    std::int64_t version = rows.empty() ? 0 : rows[0].integer(0);
    if (rows.empty()) tx->exec("INSERT INTO schema_version (version) VALUES (0)");
    const std::int64_t target = static_cast<std::int64_t>(std::size(kMigrations));
    if (version > target)
      throw DatabaseUnavailable("Die Datenbank stammt von einer neueren Version des Servers (Schema " +
                                std::to_string(version) + ").");
    // Any driver name other than "postgresql" gets the SQLite scripts.
    const bool postgres = std::string(db_->name()) == "postgresql";
    for (std::int64_t v = version; v < target; ++v) {
      for (const auto& s : statements(postgres ? kMigrations[v].postgres : kMigrations[v].sqlite)) tx->exec(s);
    }
    tx->exec("UPDATE schema_version SET version = $1", {target});
    tx->commit();
  }

  // --- accounts ---

  std::optional<User> userByEmail(const std::string& email) override {
    auto tx = db_->begin(TxKind::Read);
    // Matches the stored address exactly; no case folding happens here.
    auto rows = tx->exec(std::string("SELECT ") + kUserColumns + " FROM users WHERE email = $1", {email});
    tx->commit();
    if (rows.empty()) return std::nullopt;
    return userFrom(rows[0], 0);
  }

  std::optional<User> userById(const std::string& id) override {
    auto tx = db_->begin(TxKind::Read);
    auto rows = tx->exec(std::string("SELECT ") + kUserColumns + " FROM users WHERE id = $1", {id});
    tx->commit();
    if (rows.empty()) return std::nullopt;
    return userFrom(rows[0], 0);
  }

  // Both id and email are unique, so false means either one is already taken. Any other failure
  // propagates. The transaction is destroyed inside the try block, so it is rolled back before the
  // catch runs.
  bool createUser(const User& u) override {
    try {
      auto tx = db_->begin(TxKind::Write);
      tx->exec(
          "INSERT INTO users (id, email, name, password_hash, verified, created_at) "
          "VALUES ($1, $2, $3, $4, $5, $6)",
          {u.id, u.email, u.name, u.passwordHash, std::int64_t{u.verified ? 1 : 0}, u.createdAt});
      tx->commit();
      return true;
    } catch (const UniqueViolation&) {
      return false;
    }
  }

  void setUserName(const std::string& userId, const std::string& name) override {
    auto tx = db_->begin(TxKind::Write);
    tx->exec("UPDATE users SET name = $1 WHERE id = $2", {name, userId});
    tx->commit();
  }

  // keepSession lets the caller's own session survive while all others end. Pending reset tokens
  // are removed so an older reset link cannot set a password afterwards; confirmation tokens stay.
  void changePassword(const std::string& userId, const std::string& hash,
                      const std::optional<std::string>& keepSession) override {
    auto tx = db_->begin(TxKind::Write);
    tx->exec("UPDATE users SET password_hash = $1 WHERE id = $2", {hash, userId});
    if (keepSession)
      tx->exec("DELETE FROM sessions WHERE user_id = $1 AND id <> $2", {userId, *keepSession});
    else
      tx->exec("DELETE FROM sessions WHERE user_id = $1", {userId});
    tx->exec("DELETE FROM one_time_tokens WHERE user_id = $1 AND purpose = 'reset'", {userId});
    tx->commit();
  }

  // Deletes content before items and items before the user, all in one transaction. Rows in
  // attempts are not touched, since they are keyed by hashes and not by user.
  void deleteUser(const std::string& userId) override {
    auto tx = db_->begin(TxKind::Write);
    lockAccount(*tx, userId);  // no upload of this account is half done
    tx->exec("DELETE FROM project_content WHERE user_id = $1", {userId});
    tx->exec("DELETE FROM projects WHERE user_id = $1", {userId});
    tx->exec("DELETE FROM sessions WHERE user_id = $1", {userId});
    tx->exec("DELETE FROM one_time_tokens WHERE user_id = $1", {userId});
    tx->exec("DELETE FROM users WHERE id = $1", {userId});
    tx->commit();
  }

  // --- sessions ---

  void createSession(const Session& s, const std::string& tokenHash) override {
    auto tx = db_->begin(TxKind::Write);
    tx->exec(
        "INSERT INTO sessions (id, user_id, token_hash, device, created_at, last_used_at) "
        "VALUES ($1, $2, $3, $4, $5, $6)",
        {s.id, s.userId, tokenHash, s.device, s.createdAt, s.lastUsedAt});
    tx->commit();
  }

  // The inner join gives no result when the session's user row no longer exists.
  std::optional<std::pair<Session, User>> sessionByTokenHash(const std::string& tokenHash) override {
    auto tx = db_->begin(TxKind::Read);
    auto rows = tx->exec(
        "SELECT s.id, s.user_id, s.device, s.created_at, s.last_used_at, "
        "u.id, u.email, u.name, u.password_hash, u.verified, u.created_at "
        "FROM sessions s JOIN users u ON u.id = s.user_id WHERE s.token_hash = $1",
        {tokenHash});
    tx->commit();
    if (rows.empty()) return std::nullopt;
    return std::make_pair(sessionFrom(rows[0]), userFrom(rows[0], 5));
  }

  // The `last_used_at < $1` condition lets the time only move forward. A request carrying an older
  // `now` never sets it back, and an equal one writes nothing.
  void touchSession(const std::string& sessionId, std::int64_t now) override {
    auto tx = db_->begin(TxKind::Write);
    tx->exec("UPDATE sessions SET last_used_at = $1 WHERE id = $2 AND last_used_at < $1", {now, sessionId});
    tx->commit();
  }

  // Most recently used first. id is the last tie-break, so equal timestamps still come back in a
  // stable order.
  std::vector<Session> sessions(const std::string& userId) override {
    auto tx = db_->begin(TxKind::Read);
    auto rows = tx->exec(
        "SELECT id, user_id, device, created_at, last_used_at FROM sessions WHERE user_id = $1 "
        "ORDER BY last_used_at DESC, created_at DESC, id",
        {userId});
    tx->commit();
    std::vector<Session> out;
    for (const auto& r : rows) out.push_back(sessionFrom(r));
    return out;
  }

  // Matching on user_id as well keeps one account from ending another's session. The result is
  // true only when a row was actually removed.
  bool deleteSession(const std::string& userId, const std::string& sessionId) override {
    auto tx = db_->begin(TxKind::Write);
    auto rows = tx->exec("DELETE FROM sessions WHERE id = $1 AND user_id = $2 RETURNING id", {sessionId, userId});
    tx->commit();
    return !rows.empty();
  }

  void deleteSessions(const std::string& userId) override {
    auto tx = db_->begin(TxKind::Write);
    tx->exec("DELETE FROM sessions WHERE user_id = $1", {userId});
    tx->commit();
  }

  // Strictly older than `before`; a session last used at exactly `before` stays.
  void deleteSessionsUnusedSince(std::int64_t before) override {
    auto tx = db_->begin(TxKind::Write);
    tx->exec("DELETE FROM sessions WHERE last_used_at < $1", {before});
    tx->commit();
  }

  // --- one-time tokens ---

  void addOneTimeToken(const std::string& tokenHash, const std::string& userId, TokenPurpose purpose,
                       const std::optional<std::string>& payload, std::int64_t expiresAt) override {
    // A missing payload is stored as NULL. token_hash is the primary key, so a duplicate hash
    // throws UniqueViolation, which propagates from here.
    auto tx = db_->begin(TxKind::Write);
    tx->exec(
        "INSERT INTO one_time_tokens (token_hash, user_id, purpose, payload, expires_at) "
        "VALUES ($1, $2, $3, $4, $5)",
        {tokenHash, userId, std::string(purposeText(purpose)), payload ? SqlParam(*payload) : SqlParam(nullptr),
         expiresAt});
    tx->commit();
  }

  // Reads without consuming. `expires_at > now` treats a token expiring at exactly `now` as gone,
  // the same as the `<= now` check in the consume methods.
  std::optional<std::string> peekOneTimeToken(const std::string& tokenHash, TokenPurpose purpose,
                                              std::int64_t now) override {
    auto tx = db_->begin(TxKind::Read);
    auto rows =
        tx->exec("SELECT user_id FROM one_time_tokens WHERE token_hash = $1 AND purpose = $2 AND expires_at > $3",
                 {tokenHash, std::string(purposeText(purpose)), now});
    tx->commit();
    if (rows.empty()) return std::nullopt;
    return rows[0].text(0);
  }

  // When the newest live confirmation token has a NULL payload, the result is empty, the same as
  // when there is no token at all.
  std::optional<std::string> newestConfirmationPayload(const std::string& userId, std::int64_t now) override {
    auto tx = db_->begin(TxKind::Read);
    auto rows = tx->exec(
        "SELECT payload FROM one_time_tokens WHERE user_id = $1 AND purpose = 'confirm' AND expires_at > $2 "
        "ORDER BY expires_at DESC LIMIT 1",
        {userId, now});
    tx->commit();
    if (rows.empty()) return std::nullopt;
    return rows[0].optText(0);
  }

  // Only payloads that are not NULL, each distinct one once, from confirmation tokens that have
  // not expired.
  std::vector<std::string> pendingPasswords(const std::string& userId, std::int64_t now) override {
    auto tx = db_->begin(TxKind::Read);
    auto rows = tx->exec(
        "SELECT DISTINCT payload FROM one_time_tokens WHERE user_id = $1 AND purpose = 'confirm' AND expires_at > $2 "
        "AND payload IS NOT NULL",
        {userId, now});
    tx->commit();
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.text(0));
    return out;
  }

  // DELETE … RETURNING takes the token in the same statement that removes it, so two concurrent
  // requests cannot both use one token.
  std::optional<User> consumeConfirmation(const std::string& tokenHash, std::int64_t now,
                                          const std::optional<std::string>& chosenHash) override {
    auto tx = db_->begin(TxKind::Write);
    auto rows = tx->exec(
        "DELETE FROM one_time_tokens WHERE token_hash = $1 AND purpose = 'confirm' RETURNING user_id, payload, "
        "expires_at",
        {tokenHash});
    // expires_at is column 2. With expires_at 1000 and now 1000 the token counts as expired, and
    // its deletion is still committed.
    if (rows.empty() || rows[0].integer(2) <= now) {
      tx->commit();  // an expired token is gone as well
      return std::nullopt;
    }
    const std::string userId = rows[0].text(0);
    // A hash chosen by the caller wins over the one stored in the token. With neither, only the
    // verified flag is set.
    if (auto payload = chosenHash ? chosenHash : rows[0].optText(1))
      tx->exec("UPDATE users SET password_hash = $1, verified = 1 WHERE id = $2", {*payload, userId});
    else
      tx->exec("UPDATE users SET verified = 1 WHERE id = $1", {userId});
    // Every other confirmation link of the account dies with this one.
    tx->exec("DELETE FROM one_time_tokens WHERE user_id = $1 AND purpose = 'confirm'", {userId});
    auto users = tx->exec(std::string("SELECT ") + kUserColumns + " FROM users WHERE id = $1", {userId});
    tx->commit();
    if (users.empty()) return std::nullopt;
    return userFrom(users[0], 0);
  }

  // The same take-once pattern as consumeConfirmation. A successful reset also ends every session
  // of the account.
  std::optional<User> consumeReset(const std::string& tokenHash, const std::string& passwordHash,
                                   std::int64_t now) override {
    auto tx = db_->begin(TxKind::Write);
    auto rows = tx->exec(
        "DELETE FROM one_time_tokens WHERE token_hash = $1 AND purpose = 'reset' RETURNING user_id, expires_at",
        {tokenHash});
    if (rows.empty() || rows[0].integer(1) <= now) {
      tx->commit();
      return std::nullopt;
    }
    const std::string userId = rows[0].text(0);
    tx->exec("UPDATE users SET password_hash = $1, verified = 1 WHERE id = $2", {passwordHash, userId});
    // The address is proven now; earlier confirmation links must not set an
    // older password afterwards.
    tx->exec("DELETE FROM one_time_tokens WHERE user_id = $1", {userId});
    tx->exec("DELETE FROM sessions WHERE user_id = $1", {userId});
    auto users = tx->exec(std::string("SELECT ") + kUserColumns + " FROM users WHERE id = $1", {userId});
    tx->commit();
    if (users.empty()) return std::nullopt;
    return userFrom(users[0], 0);
  }

  // Uses `<= now`, the same boundary at which the consume methods refuse a token.
  void deleteExpiredTokens(std::int64_t now) override {
    auto tx = db_->begin(TxKind::Write);
    tx->exec("DELETE FROM one_time_tokens WHERE expires_at <= $1", {now});
    tx->commit();
  }

  // --- projects ---

  ChangeList changes(const std::string& userId, std::int64_t since, std::size_t limit) override {
    // Reads changes with seq in (since, now], where `now` is the account's last_change. One extra
    // row is fetched to learn whether more follow. For example, with limit 2, since 5, last_change
    // 9 and changes at 6, 7 and 9, three rows come back. They are cut to 6 and 7, more is true and
    // now becomes 7. The next call with since 7 returns 9 with now 9. For an account that no
    // longer exists, now is 0 and no rows match.
    const SqlDialect& d = db_->dialect();
    auto tx = db_->begin(TxKind::LockingRead);
    ChangeList out;
    // No writer of this account is in flight past this point, so every change
    // of the account numbered up to `now` is committed and visible.
    if (d.lockAccountForRead) tx->exec(d.lockAccountForRead, {userId});
    auto last = tx->exec("SELECT last_change FROM users WHERE id = $1", {userId});
    out.now = last.empty() ? 0 : last[0].integer(0);
    auto rows = tx->exec(std::string("SELECT ") + kSummaryColumns +
                             " FROM projects WHERE user_id = $1 AND seq > $2 AND seq <= $3 ORDER BY seq LIMIT $4",
                         {userId, since, out.now, static_cast<std::int64_t>(limit) + 1});
    tx->commit();
    if (rows.size() > limit) {
      rows.resize(limit);
      out.more = true;
    }
    out.projects.reserve(rows.size());
    for (const auto& r : rows) out.projects.push_back(itemFrom(r, false));
    // A full page ends at its last change; the next call goes on from there.
    if (out.more && !rows.empty()) out.now = rows.back().integer(9);
    return out;
  }

  // The LEFT JOIN returns an item without a content row, such as a deleted one, with data and
  // thumb empty.
  std::optional<LibraryItem> item(const std::string& userId, const std::string& id) override {
    auto tx = db_->begin(TxKind::Read);
    auto rows = tx->exec(
        "SELECT p.id, p.user_id, p.kind, p.parent, p.name, p.template, p.revision, p.updated_at, p.deleted, "
        "p.seq, c.data, c.thumb FROM projects p LEFT JOIN project_content c ON c.user_id = p.user_id AND c.id = p.id "
        "WHERE p.user_id = $1 AND p.id = $2",
        {userId, id});
    tx->commit();
    if (rows.empty()) return std::nullopt;
    return itemFrom(rows[0], true);
  }

  // Every early return leaves the transaction uncommitted, so it is rolled back. nextChange runs
  // only after all checks, so a refused upload uses no change number.
  WriteResult putItem(const std::string& userId, const std::string& id, const ProjectUpload& up, std::int64_t now,
                      const StorageQuota& quota) override {
    auto tx = db_->begin(TxKind::Write);
    // Writers of this account queue here, so the revision check below cannot
    // race another upload of the same item.
    WriteResult result;
    auto usage = lockAccount(*tx, userId);
    if (!usage) {
      result.outcome = WriteOutcome::Forbidden;  // the account was deleted meanwhile
      return result;
    }
    auto rows = tx->exec(std::string("SELECT ") + kSummaryColumns +
                             ", bytes, thumb_bytes FROM projects WHERE user_id = $1 AND id = $2",
                         {userId, id});
    std::optional<LibraryItem> cur;
    if (!rows.empty()) cur = itemFrom(rows[0], false);
    const std::int64_t curRevision = cur ? cur->revision : 0;
    // A new id expects base revision 0. If the stored revision is 3, base 3 writes revision 4,
    // while base 2 gets a Conflict carrying the stored summary.
    if (up.baseRevision != curRevision) {
      result.outcome = WriteOutcome::Conflict;
      if (cur) {
        result.current = *cur;
      } else {
        // Nothing here under this id: report it as deleted at revision 0,
        // so the device uploads it again as a new item.
        result.current.id = id;
        result.current.kind = up.kind;
        result.current.deleted = true;
      }
      return result;
    }
    // The kind of an existing id never changes, not even when the item is deleted.
    if (cur && cur->kind != up.kind) {
      result.outcome = WriteOutcome::KindChange;
      return result;
    }
    // Only a "file" may have a parent, and the parent must be a "folder" row of the same account.
    // Whether that folder is deleted is not checked here.
    if (up.parent) {
      auto parent = tx->exec("SELECT kind FROM projects WHERE user_id = $1 AND id = $2", {userId, *up.parent});
      if (up.kind != "file" || parent.empty() || parent[0].text(0) != "folder") {
        result.outcome = WriteOutcome::BadParent;
        return result;
      }
    }
    // What the account stores after this upload. Only growth is refused: a
    // full account can still make its items smaller.
    const std::int64_t oldBytes = cur ? rows[0].integer(10) : 0;
    // Columns 10 and 11 are the bytes and thumb_bytes appended after the summary columns.
    const std::int64_t oldThumb = cur ? rows[0].integer(11) : 0;
    // With hasThumb set and no picture, the size is 0, because the upsert below stores NULL.
    // Without hasThumb, the stored picture's size carries over, except for a deleted item, which
    // has none.
    const std::int64_t thumbBytes =
        up.hasThumb ? static_cast<std::int64_t>(up.thumb ? up.thumb->size() : 0) : (cur && !cur->deleted ? oldThumb : 0);
    // Counts std::string sizes, which are bytes, matching how schema5 measured existing rows.
    const std::int64_t bytes = static_cast<std::int64_t>(up.data ? up.data->size() : 0) + thumbBytes;
    // A new id, or a deleted one brought back, counts as one more item. A deleted item has bytes
    // 0, so nothing is subtracted for it.
    const bool adds = !cur || cur->deleted;
    // For example, the account stores 1200 bytes against a quota of 1000, and an item shrinks from
    // 100 to 50. Then usedBytes is 1150, but since bytes is not greater than oldBytes the upload
    // passes.
    const std::int64_t usedBytes = usage->first - (adds ? 0 : oldBytes) + bytes;
    const std::int64_t itemCount = usage->second + (adds ? 1 : 0);
    if (((bytes > oldBytes || adds) && usedBytes > quota.bytes) || (adds && itemCount > quota.items)) {
      result.outcome = WriteOutcome::OverQuota;
      return result;
    }
    // Also locks the user row until commit. Numbers within one account rise strictly, for example
    // 41 then 42.
    const std::int64_t seq = nextChange(*tx, userId);
    const SqlParam parent = up.parent ? SqlParam(*up.parent) : SqlParam(nullptr);
    const SqlParam data = up.data ? SqlParam(*up.data) : SqlParam(nullptr);
    const SqlParam thumb = up.thumb ? SqlParam(*up.thumb) : SqlParam(nullptr);
    // An update clears the deleted flag, which revives a deleted item. kind is not rewritten,
    // since it was checked equal above.
    if (cur) {
      result.revision = curRevision + 1;
      tx->exec(
          "UPDATE projects SET parent = $1, name = $2, template = $3, revision = $4, updated_at = $5, deleted = 0, "
          "seq = $6, bytes = $7, thumb_bytes = $8 WHERE user_id = $9 AND id = $10",
          {parent, up.name, up.templateId, result.revision, now, seq, bytes, thumbBytes, userId, id});
      result.outcome = WriteOutcome::Updated;
    } else {
      result.revision = 1;
      tx->exec(
          "INSERT INTO projects (user_id, id, kind, parent, name, template, revision, updated_at, deleted, seq, "
          "bytes, thumb_bytes) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, 0, $9, $10, $11)",
          {userId, id, up.kind, parent, up.name, up.templateId, result.revision, now, seq, bytes, thumbBytes});
      result.outcome = WriteOutcome::Created;
    }
    // Without a picture in the upload the stored one stays.
    if (up.hasThumb)
      tx->exec(
          "INSERT INTO project_content (user_id, id, data, thumb) VALUES ($1, $2, $3, $4) "
          "ON CONFLICT (user_id, id) DO UPDATE SET data = excluded.data, thumb = excluded.thumb",
          {userId, id, data, thumb});
    else
      tx->exec(
          "INSERT INTO project_content (user_id, id, data, thumb) VALUES ($1, $2, $3, NULL) "
          "ON CONFLICT (user_id, id) DO UPDATE SET data = excluded.data",
          {userId, id, data});
    // Writes totals computed from the values read under lockAccount. The next writer of the
    // account queues on that lock and reads these committed totals.
    tx->exec("UPDATE users SET used_bytes = $1, item_count = $2 WHERE id = $3", {usedBytes, itemCount, userId});
    tx->commit();
    return result;
  }

  // Soft delete: the row stays with deleted = 1 and a new seq so changes() reports it, while its
  // content row is removed. A missing account, a missing item and an already deleted item all give
  // NotFound.
  WriteResult deleteItem(const std::string& userId, const std::string& id, std::int64_t baseRevision,
                         std::int64_t now) override {
    auto tx = db_->begin(TxKind::Write);
    WriteResult result;
    auto usage = lockAccount(*tx, userId);
    if (!usage) {
      result.outcome = WriteOutcome::NotFound;
      return result;
    }
    auto rows = tx->exec(std::string("SELECT ") + kSummaryColumns +
                             ", bytes FROM projects WHERE user_id = $1 AND id = $2",
                         {userId, id});
    if (rows.empty()) {
      result.outcome = WriteOutcome::NotFound;
      return result;
    }
    LibraryItem cur = itemFrom(rows[0], false);
    if (cur.deleted) {
      result.outcome = WriteOutcome::NotFound;
      return result;
    }
    if (cur.revision != baseRevision) {
      result.outcome = WriteOutcome::Conflict;
      result.current = cur;
      return result;
    }
    // Reached only for a live item whose revision matches, so the account loses its byte count
    // (column 10) and exactly one item.
    const std::int64_t seq = nextChange(*tx, userId);
    result.revision = cur.revision + 1;
    tx->exec(
        "UPDATE projects SET deleted = 1, revision = $1, updated_at = $2, seq = $3, bytes = 0, thumb_bytes = 0 "
        "WHERE user_id = $4 AND id = $5",
        {result.revision, now, seq, userId, id});
    tx->exec("DELETE FROM project_content WHERE user_id = $1 AND id = $2", {userId, id});
    tx->exec("UPDATE users SET used_bytes = $1, item_count = $2 WHERE id = $3",
             {usage->first - rows[0].integer(10), usage->second - 1, userId});
    tx->commit();
    result.outcome = WriteOutcome::Updated;
    return result;
  }

  // --- attempt limits ---

  std::int64_t countAttempt(const std::string& key, std::int64_t windowMs, std::int64_t now,
                            const std::function<std::int64_t(const AttemptHistory&)>& waitFor) override {
    // Counts attempts in (now - windowMs, now]. For example, windowMs 60000 and now 100000 count
    // at > 40000. An attempt is stored only when waitFor returns 0, so refused attempts do not
    // lengthen the wait.
    auto tx = db_->begin(TxKind::Write);
    // Counters of one key queue here; each sees the attempts the one before
    // it committed (READ COMMITTED takes a fresh snapshot per statement).
    if (const char* sql = db_->dialect().lockAttemptKey) tx->exec(sql, {key});
    // Attempts older than the window stay until the clean-up takes them (a
    // delete here could deadlock with it).
    auto rows = tx->exec("SELECT count(*), min(at), max(at) FROM attempts WHERE key = $1 AND at > $2",
                         {key, now - windowMs});
    AttemptHistory counted;
    counted.count = static_cast<int>(rows.at(0).integer(0));
    // With no rows, min and max are NULL, so oldest and newest are left at their defaults instead
    // of being read.
    if (counted.count > 0) {
      counted.oldest = rows[0].integer(1);
      counted.newest = rows[0].integer(2);
    }
    const std::int64_t wait = waitFor(counted);
    if (wait == 0) tx->exec("INSERT INTO attempts (key, at) VALUES ($1, $2)", {key, now});
    tx->commit();
    return wait;
  }

  // Removes attempts at or before `before`. Attempts older than a limit's window no longer affect
  // countAttempt, so dropping them changes no answer.
  void deleteAttemptsBefore(std::int64_t before) override {
    auto tx = db_->begin(TxKind::Write);
    tx->exec("DELETE FROM attempts WHERE at <= $1", {before});
    tx->commit();
  }

 protected:
  // The account's next change number (its row stays locked until the end).
  std::int64_t nextChange(SqlTransaction& tx, const std::string& userId) {
    // Callers use this only after lockAccount found the row in the same transaction. If the row
    // were missing, at(0) would throw std::out_of_range.
    return tx.exec("UPDATE users SET last_change = last_change + 1 WHERE id = $1 RETURNING last_change", {userId})
        .at(0)
        .integer(0);
  }

  // The account's stored bytes and items; none when the account no longer
  // exists.
  std::optional<std::pair<std::int64_t, std::int64_t>> lockAccount(SqlTransaction& tx, const std::string& userId) {
    // The dialect's lock runs before the usage read, so the bytes and items returned are the ones
    // left by the previous writer's commit.
    if (const char* sql = db_->dialect().lockAccountForWrite) tx.exec(sql, {userId});
    auto rows = tx.exec("SELECT used_bytes, item_count FROM users WHERE id = $1", {userId});
    if (rows.empty()) return std::nullopt;
    return std::make_pair(rows[0].integer(0), rows[0].integer(1));
  }

  // Owned here; each method opens its transactions on it.
  std::unique_ptr<SqlDatabase> db_;
};

class SqliteRepository final : public SqlRepository {
 public:
  explicit SqliteRepository(const std::string& path) : SqlRepository(openSqlite(path)) {
    // Attempt limits stay in this process's own limiter rather than in the database.
    migrate(nullptr);  // BEGIN IMMEDIATE keeps a second process out already
  }
  bool sharesAttemptLimits() const override { return false; }
};

class PostgresRepository final : public SqlRepository {
 public:
  // The advisory lock is scoped to the transaction, so it is held until migrate commits or rolls
  // back. Processes sharing the database also count attempts in its attempts table.
  PostgresRepository(const std::string& url, int connections) : SqlRepository(openPostgres(url, connections)) {
    // Several server processes may start at once on one database.
    migrate("SELECT pg_advisory_xact_lock(7263184)");
  }
  bool sharesAttemptLimits() const override { return true; }
};

}  // namespace

std::unique_ptr<Repository> openRepository(const std::string& url, int connections) {
  // The text after the seven characters of "sqlite:" is the file path: "sqlite:data.db" opens
  // "data.db". A PostgreSQL URL is passed on whole. Any other prefix throws std::invalid_argument.
  if (url.rfind("sqlite:", 0) == 0) {
    std::string path = url.substr(7);
    if (path.empty()) throw std::invalid_argument("--db sqlite: braucht einen Dateipfad");
    return std::make_unique<SqliteRepository>(path);
  }
  if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0)
    return std::make_unique<PostgresRepository>(url, connections);
  throw std::invalid_argument("unbekannte Datenbank-Adresse (erwartet sqlite:PFAD oder postgresql://…)");
}

}  // namespace kantholz::server
