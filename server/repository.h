// Everything the server keeps: accounts, sessions, one-time tokens and the
// projects of each account. One interface; SQLite for a household, PostgreSQL
// for a deployment with several server processes on one database.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kantholz::server {

struct User {
  std::string id;
  std::string email;  // trimmed, lower case
  std::string name;
  std::string passwordHash;
  bool verified = false;
  std::int64_t createdAt = 0;
};

struct Session {
  std::string id;
  std::string userId;
  std::string device;
  std::int64_t createdAt = 0;
  std::int64_t lastUsedAt = 0;
};

enum class TokenPurpose { Confirm, Reset };

// One folder or file of a user's library as stored (the API calls them
// projects); a deleted one stays as a tombstone for the change list.
struct LibraryItem {
  std::string id;
  std::string userId;
  std::string kind;  // "folder" or "file"
  std::optional<std::string> parent;
  std::string name;
  std::string templateId;
  std::optional<std::string> data;   // JSON text of the project record
  std::optional<std::string> thumb;  // data URL
  std::int64_t revision = 0;
  std::int64_t updatedAt = 0;
  bool deleted = false;
};

struct ProjectUpload {
  std::string kind;
  std::optional<std::string> parent;
  std::string name;
  std::string templateId;
  std::optional<std::string> data;
  bool hasThumb = false;  // without it the stored picture stays
  std::optional<std::string> thumb;
  std::int64_t baseRevision = 0;
};

enum class WriteOutcome {
  Created,     // a new item (PUT only)
  Updated,     // PUT onto an existing item or tombstone, or DELETE done
  NotFound,    // DELETE of an item that is gone
  Conflict,    // the base revision is not the current one
  Forbidden,   // the account is gone
  BadParent,   // the parent is not one of the account's folders
  KindChange,  // a folder cannot become a file or the other way round
  OverQuota,   // the account's storage would grow past its quota
};

// What one account may store: the bytes of its records and pictures, and the
// number of its folders and files (tombstones not counted).
struct StorageQuota {
  std::int64_t bytes = std::int64_t{1} << 30;
  std::int64_t items = 100000;
};

struct WriteResult {
  WriteOutcome outcome = WriteOutcome::NotFound;
  std::int64_t revision = 0;  // the new revision on success
  LibraryItem current;            // the server's state on Conflict
};

// The attempts counted under one limit key within its window.
struct AttemptHistory {
  int count = 0;
  std::int64_t oldest = 0;  // ms; meaningful when count > 0
  std::int64_t newest = 0;
};

struct ChangeList {
  std::vector<LibraryItem> projects;  // without data and thumb
  std::int64_t now = 0;
  bool more = false;  // the page is full: `now` is its last change, more follow
};

class Repository {
 public:
  virtual ~Repository() = default;

  // Accounts.
  virtual std::optional<User> userByEmail(const std::string& email) = 0;
  virtual std::optional<User> userById(const std::string& id) = 0;
  // False when the address is taken already.
  virtual bool createUser(const User& user) = 0;
  virtual void setUserName(const std::string& userId, const std::string& name) = 0;
  // Sets the password and ends every session of the account except `keepSession`.
  virtual void changePassword(const std::string& userId, const std::string& hash,
                              const std::optional<std::string>& keepSession) = 0;
  // Removes the account with its projects, sessions and tokens.
  virtual void deleteUser(const std::string& userId) = 0;

  // Sessions; tokens are known here only by their hashes.
  virtual void createSession(const Session& session, const std::string& tokenHash) = 0;
  virtual std::optional<std::pair<Session, User>> sessionByTokenHash(const std::string& tokenHash) = 0;
  virtual void touchSession(const std::string& sessionId, std::int64_t now) = 0;
  virtual std::vector<Session> sessions(const std::string& userId) = 0;
  virtual bool deleteSession(const std::string& userId, const std::string& sessionId) = 0;
  virtual void deleteSessions(const std::string& userId) = 0;
  virtual void deleteSessionsUnusedSince(std::int64_t before) = 0;

  // One-time tokens (confirmation and password reset), by hash.
  virtual void addOneTimeToken(const std::string& tokenHash, const std::string& userId, TokenPurpose purpose,
                               const std::optional<std::string>& payload, std::int64_t expiresAt) = 0;
  // Whether a token is there and has not expired (for showing a form).
  virtual std::optional<std::string> peekOneTimeToken(const std::string& tokenHash, TokenPurpose purpose,
                                                      std::int64_t now) = 0;
  // The password that the newest unexpired confirmation link of the account
  // would set, if any (a resent link sets the same one).
  virtual std::optional<std::string> newestConfirmationPayload(const std::string& userId, std::int64_t now) = 0;
  // The password hashes of the account's registrations still waiting for
  // confirmation (unexpired links), each once.
  virtual std::vector<std::string> pendingPasswords(const std::string& userId, std::int64_t now) = 0;
  // Confirms the account: takes the token, sets `chosenHash` or else the
  // password the confirmed registration chose, marks the address verified and
  // ends every other waiting registration.
  virtual std::optional<User> consumeConfirmation(const std::string& tokenHash, std::int64_t now,
                                                  const std::optional<std::string>& chosenHash = std::nullopt) = 0;
  // Sets a new password through a reset token: takes every reset token of the
  // account, marks the address verified and ends every session.
  virtual std::optional<User> consumeReset(const std::string& tokenHash, const std::string& passwordHash,
                                           std::int64_t now) = 0;
  virtual void deleteExpiredTokens(std::int64_t now) = 0;

  // Projects. Each account numbers its own changes, and item ids are the
  // account's own: another account's item is no more visible than one that
  // does not exist.
  // The account's changes after `since`, at most `limit` of them.
  virtual ChangeList changes(const std::string& userId, std::int64_t since, std::size_t limit) = 0;
  virtual std::optional<LibraryItem> item(const std::string& userId, const std::string& id) = 0;
  virtual WriteResult putItem(const std::string& userId, const std::string& id, const ProjectUpload& upload,
                              std::int64_t now, const StorageQuota& quota) = 0;
  virtual WriteResult deleteItem(const std::string& userId, const std::string& id, std::int64_t baseRevision,
                                 std::int64_t now) = 0;

  // Attempt limits. Whether they belong in the database: true where several
  // server processes may share it (PostgreSQL); SQLite serves one process,
  // which counts in memory.
  virtual bool sharesAttemptLimits() const = 0;
  // Counts an attempt under `key` at `now` when `waitFor` (given the attempts
  // counted within the `windowMs` before it) answers 0, and returns what it
  // answered. Atomic across every process on the database.
  virtual std::int64_t countAttempt(const std::string& key, std::int64_t windowMs, std::int64_t now,
                                    const std::function<std::int64_t(const AttemptHistory&)>& waitFor) = 0;
  virtual void deleteAttemptsBefore(std::int64_t before) = 0;
};

class SqlDatabase;

// Opens "sqlite:PATH" or "postgresql://…" ("postgres://…" too), creates or
// updates the schema, and returns the repository. Throws DatabaseUnavailable
// or std::invalid_argument for an unknown scheme.
std::unique_ptr<Repository> openRepository(const std::string& url, int connections);

}  // namespace kantholz::server
