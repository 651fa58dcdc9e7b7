// Shared pieces of the library tests: a real kantholz-server on a free
// loopback port with a temporary SQLite database, accounts on it, and
// helpers to run the library's coroutines on the test's event loop.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QEventLoop>
#include <QString>

#include <qcoro/qcorotask.h>

#include "common/event_loop.h"
#include "library/api_client.h"
#include "library/json.h"
#include "library/library_store.h"
#include "library/network_watch.h"
#include "server_harness.h"

namespace kantholz::test {

using kantholz::library::Json;

// Processes events until `done` holds or the time is up; returns `done()`.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));
// Processes events for the given time.
void spin(std::chrono::milliseconds time);

// A kantholz-server with its own temporary database. stop() and start()
// keep the database; the port changes with every start.
class TestServer {
 public:
  TestServer();
  ~TestServer();
  void stop(int signal = 15);  // SIGTERM by default, 9 for kill -9
  void start();
  bool running() const { return process_ != nullptr; }
  int port() const;
  QString base() const;
  Api& api() { return *api_; }
  ServerProcess& process() { return *process_; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  std::unique_ptr<ServerProcess> process_;
  std::unique_ptr<Api> api_;
};

// The same server for every test of this process, started on first use.
TestServer& sharedServer();

struct TestAccount {
  std::string email;
  std::string password;
  std::string token;  // a first session ("Testgerät")
  std::string userId;
};
TestAccount newAccount(TestServer& server, const std::string& who);
// One more session of the account (another device).
std::string signInAgain(TestServer& server, const TestAccount& account, const std::string& device);

// The live items of the account as the server holds them: id -> the full
// item (GET /api/projects/{id}).
std::map<std::string, Json> serverItems(TestServer& server, const std::string& token);

// A small project record of the given template with a marker value.
Json projectRecord(const std::string& templateId, const std::string& marker);

// A real picture as a data URL ("webp" or "jpeg").
QByteArray pictureUrl(const char* format, int width = 48, int height = 36);

// A fresh folder below the system's temporary folder.
QString tempFolder(const std::string& prefix);

// One device of an account: its client, its network notice and its store
// on a database folder of its own. Timers are long unless a test sets them,
// so synchronisation runs when the test asks for it.
class Device {
 public:
  Device(QString base, const std::string& token, std::string userId, QString folder = {});
  ~Device();

  void open();
  void close();
  void restart() {
    close();
    open();
  }
  bool isOpen() const { return store_ != nullptr; }
  library::LibraryStore& store() { return *store_; }
  library::ApiClient& api() { return api_; }
  library::NetworkWatch& network() { return network_; }
  library::StoreOptions& options() { return options_; }
  const QString& folder() const { return options_.folder; }

  // Synchronises until a run ends with nothing left to send.
  void sync() { run(store_->sync()); }

 private:
  library::ApiClient api_;
  library::NetworkWatch network_;
  library::StoreOptions options_;
  std::string userId_;
  std::unique_ptr<library::LibraryStore> store_;
};

// Collects the program's log lines (qDebug … qCritical) while it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::string text() const;
};

}  // namespace kantholz::test
