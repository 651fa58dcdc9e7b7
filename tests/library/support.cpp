/*
 * Helpers for the library tests: waits that process Qt events, a TestServer owning a server
 * process and an Api to it, accounts and extra logins, the server's items read through its paged
 * change list, sample project records and picture data URLs, temporary folders, a Device owning
 * one LibraryStore, and a LogCapture collecting Qt messages. The waits keep processing events, so
 * store timers and network replies go on while a test waits. A Device opens its store in the
 * constructor and closes it in the destructor; open and close do nothing when already in that
 * state.
 */
#include "support.h"

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <stdexcept>

namespace kantholz::test {

// done is checked before the clock, so an already true condition returns true at once; each pass
// processes events for up to 10 ms and sleeps 1 ms, so false may come a little after limit.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > limit.count()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

// Unlike a plain sleep, keeps the event loop turning for the whole time.
void spin(std::chrono::milliseconds time) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < time.count()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
}

// Starts at once, so a new TestServer is ready to use.
TestServer::TestServer() : dir_(makeTempDir("kantholz-library-test")) { start(); }

TestServer::~TestServer() {
  stop();
  std::error_code ignored;
  // Errors while removing the folder are ignored.
  std::filesystem::remove_all(dir_, ignored);
}

void TestServer::start() {
  // Starting while a process runs does nothing.
  if (process_) return;
  // Attempt limits out of the way: the tests sign in far more often than a
  // person. Small pages of the change list, so every pull of more than a few
  // changes follows pages.
  process_ = std::make_unique<ServerProcess>(
      std::vector<std::string>{"--db", "sqlite:" + dir_ + "/server.sqlite", "--mail", "log", "--limit-address",
                               "1000000", "--limit-client", "1000000", "--threads", "8", "--page-items", "3"},
      dir_ + "/log");
  // The Api is rebuilt for each process because it is bound to that process's port.
  api_ = std::make_unique<Api>(process_->port());
}

void TestServer::stop(int signal) {
  if (!process_) return;
  process_->kill(signal);
  process_.reset();
}

int TestServer::port() const {
  // Throws while stopped, which callers such as Soak::route must check for first.
  if (!process_) throw std::runtime_error("server not running");
  return process_->port();
}

QString TestServer::base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

TestServer& sharedServer() {
  // One server per test process, made on first use.
  static TestServer server;
  return server;
}

TestAccount newAccount(TestServer& server, const std::string& who) {
  Account a = createAccount(server.api(), server.process(), who);
  return {a.email, a.password, a.token, a.user["id"].get<std::string>()};
}

std::string signInAgain(TestServer& server, const TestAccount& account, const std::string& device) {
  auto r = server.api().request("POST", "/api/auth/login",
                                json{{"email", account.email}, {"password", account.password}, {"device", device}});
  if (r.status != 200) throw std::runtime_error("login failed: " + r.raw);
  return r.body["token"].get<std::string>();
}

std::map<std::string, Json> serverItems(TestServer& server, const std::string& token) {
  // The change list comes in pages: follow them to the end, a later page's
  // entry for an id replacing an earlier one.
  std::map<std::string, Json> out;
  long long since = 0;
  for (bool more = true; more;) {
    auto list = server.api().get("/api/projects?since=" + std::to_string(since), token);
    if (list.status != 200) throw std::runtime_error("list failed: " + list.raw);
    for (const auto& p : list.body["projects"]) {
      const std::string id = p["id"].get<std::string>();
      // Erasing before the deleted check lets a later page's deletion remove an entry an earlier
      // page added.
      out.erase(id);
      if (p["deleted"].get<bool>()) continue;
      auto item = server.api().get("/api/projects/" + id, token);
      if (item.status != 200) throw std::runtime_error("get failed: " + item.raw);
      out[id] = item.body;
    }
    more = list.body.value("more", false);
    // Each page's "now" becomes the next request's since; a missing "more" ends the loop.
    since = list.body["now"].get<long long>();
  }
  return out;
}

Json projectRecord(const std::string& templateId, const std::string& marker) {
  Json values = Json::object();
  values["width"] = 120;
  values["label"] = marker;
  // Only marker varies, as values.label; every other field is fixed.
  return Json{{"format", "kantholz-projekt"},
              {"version", 1},
              {"app", "0.12.1"},
              {"template", templateId},
              {"values", values},
              {"elements", Json::array()},
              {"saved", "2026-03-01T14:05:09.123Z"}};
}

QByteArray pictureUrl(const char* format, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(200, 120, 40));
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  // Encoded at quality 80; throws when Qt cannot write the format.
  if (!image.save(&buffer, format, 80)) throw std::runtime_error(std::string("cannot encode ") + format);
  return QByteArray("data:image/") + format + ";base64," + buffer.data().toBase64();
}

// Every folder a test process asks for lives below one root that is removed
// when the process ends, so thousands of runs leave nothing behind in /tmp.
QString tempFolder(const std::string& prefix) {
  // Created on the first call and kept for the process's lifetime.
  static QTemporaryDir root(QDir::temp().filePath(QStringLiteral("kantholz-library-tests-XXXXXX")));
  static std::atomic<int> next{0};
  // The atomic counter gives each call a distinct name, for example "kantholz-device.0", then
  // "kantholz-device.1".
  const QString name = QStringLiteral("%1.%2").arg(QString::fromStdString(prefix)).arg(next++);
  if (!root.isValid() || !QDir(root.path()).mkpath(name)) throw std::runtime_error("cannot make a temporary folder");
  return QDir(root.path()).filePath(name);
}

Device::Device(QString base, const std::string& token, std::string userId, QString folder)
    : api_(std::move(base), QString::fromStdString(token)), userId_(std::move(userId)) {
  options_.folder = folder.isEmpty() ? tempFolder("kantholz-device") : folder;
  // Hour-long timers keep automatic syncs out of a test unless it sets shorter ones and reopens
  // the store.
  options_.syncDelay = std::chrono::hours(1);
  options_.syncPeriod = std::chrono::hours(1);
  options_.network = &network_;
  open();
}

Device::~Device() { close(); }

void Device::open() {
  if (store_) return;
  store_ = run(library::LibraryStore::open(api_, QString::fromStdString(userId_), options_));
}

void Device::close() {
  if (!store_) return;
  run(store_->close());
  store_.reset();
}

namespace {
std::mutex logMutex;
std::string logText;
QtMessageHandler previousHandler = nullptr;

void captureMessage(QtMsgType, const QMessageLogContext&, const QString& message) {
  std::lock_guard lock(logMutex);
  logText += message.toStdString() + "\n";
}
}  // namespace

LogCapture::LogCapture() {
  std::lock_guard lock(logMutex);
  logText.clear();
  // Clears earlier text and keeps the previous handler, which the destructor reinstalls.
  previousHandler = qInstallMessageHandler(captureMessage);
}

LogCapture::~LogCapture() { qInstallMessageHandler(previousHandler); }

std::string LogCapture::text() const {
  std::lock_guard lock(logMutex);
  return logText;
}

}  // namespace kantholz::test
