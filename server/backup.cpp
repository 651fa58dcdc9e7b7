/*
 * Copies a live SQLite database with SQLite's online backup API into a private temporary file
 * named after the target and the process id. The copy goes 256 pages at a time, and the finished
 * copy is renamed over the target. Any failure removes the partial file and throws a German
 * runtime_error. The function returns the source's page count as the backup last saw it.
 */
#include "backup.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace kantholz::server {
namespace {

// sqlite3_close accepts a null handle. error() covers an open that left db null.
struct Connection {
  sqlite3* db = nullptr;
  ~Connection() { sqlite3_close(db); }
  std::string error() const { return db ? sqlite3_errmsg(db) : "kein Speicher"; }
};

}  // namespace

int backupDatabase(const std::string& dbUrl, const std::string& target) {
  if (dbUrl.rfind("sqlite:", 0) != 0)
    throw std::runtime_error("backup sichert nur SQLite-Datenbanken; eine PostgreSQL-Datenbank sichert pg_dump");
  // Drops the seven-character prefix, so "sqlite:data/k.db" gives "data/k.db".
  const std::string source = dbUrl.substr(7);

  Connection from;
  // Without SQLITE_OPEN_CREATE: a wrong path is an error, not an empty copy.
  if (sqlite3_open_v2(source.c_str(), &from.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
    throw std::runtime_error("Datenbank " + source + " lässt sich nicht öffnen: " + from.error());
  // A locked source is waited on for up to ten seconds instead of failing at once.
  sqlite3_busy_timeout(from.db, 10000);

  const std::string partial = target + ".teil-" + std::to_string(getpid());
  std::remove(partial.c_str());
  // The copy is created readable only by its owner. The old mask is restored right after the open.
  const mode_t oldMask = umask(077);
  Connection to;
  const int opened = sqlite3_open_v2(partial.c_str(), &to.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  umask(oldMask);
  if (opened != SQLITE_OK) throw std::runtime_error("Sicherung " + target + " lässt sich nicht anlegen: " + to.error());

  sqlite3_backup* backup = sqlite3_backup_init(to.db, "main", from.db, "main");
  if (!backup) {
    const std::string why = to.error();
    std::remove(partial.c_str());
    throw std::runtime_error("Sicherung von " + source + " fehlgeschlagen: " + why);
  }
  // In steps, so that the server's writers are never held up for long; a
  // write in between starts the copy over, which the next steps finish.
  int rc;
  do {
    rc = sqlite3_backup_step(backup, 256);
    // BUSY and LOCKED sleep 50 ms and retry, and OK keeps stepping. Any other code ends the loop,
    // and only SQLITE_DONE counts as success.
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
  // Read before finish, which frees the backup object.
  const int pages = sqlite3_backup_pagecount(backup);
  sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) {
    const std::string why = sqlite3_errstr(rc);
    std::remove(partial.c_str());
    throw std::runtime_error("Sicherung von " + source + " fehlgeschlagen: " + why);
  }
  // Nulling db keeps Connection's destructor from closing the handle a second time.
  sqlite3_close(to.db);
  to.db = nullptr;
  std::error_code ec;
  std::filesystem::rename(partial, target, ec);
  if (ec) {
    std::remove(partial.c_str());
    throw std::runtime_error("Sicherung " + target + " lässt sich nicht schreiben: " + ec.message());
  }
  return pages;
}

}  // namespace kantholz::server
