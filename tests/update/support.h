// Shared pieces of the host tests: running coroutines on the test's event
// loop, keys and signatures made by the real minisign tool, a throw-away
// certificate, small https and http servers on loopback, and update
// packages built in the test.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <QByteArray>
#include <QEventLoop>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "common/event_loop.h"

namespace httplib {
class Server;
}

// Readable QStrings in the messages of failed expectations.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* out) { *out << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace kantholz::test {

// The text of a failure the callable throws ("" when it throws none).
std::string errorOf(const std::function<void()>& f);

QByteArray readAll(const QString& path);
void writeAll(const QString& path, const QByteArray& bytes);

struct ProgramRun {
  int exitCode = -1;
  QString output;  // standard output and error together
};
ProgramRun runProgram(const QString& program, const QStringList& arguments, const QStringList& environment = {});

// A key pair of `minisign -G` without password, in `folder`.
struct MinisignKey {
  QString publicFile;
  QString secretFile;
  QString publicText() const;  // the .pub file
};
MinisignKey makeMinisignKey(const QString& folder, const QString& name);
// The .minisig text of `file` (prehashed unless legacy).
QByteArray minisignSign(const MinisignKey& key, const QString& file, bool legacy = false);

// A self-signed certificate for 127.0.0.1 and localhost, made once per test
// process, and a TLS configuration that trusts it (for the tests only).
struct TestCertificate {
  QString certFile;
  QString keyFile;
  QSslConfiguration trusting() const;
};
const TestCertificate& testCertificate();

// A cpp-httplib server on a loopback port, https with the test certificate
// or plain http, serving on a thread of its own.
class LoopbackServer {
 public:
  explicit LoopbackServer(bool https);
  ~LoopbackServer();
  httplib::Server& routes() { return *server_; }
  void start();
  int port() const { return port_; }
  QString base() const;
  int requests() const { return requests_; }

 private:
  bool https_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<int> requests_{0};
};

// One entry of a package built in the test.
struct PackageEntry {
  enum Kind { File, Folder, Link, HardLink };
  std::string name;
  Kind kind = File;
  std::string content;  // files
  int mode = 0644;
  std::string target;  // links

  static PackageEntry file(std::string name, std::string content, int mode = 0644) {
    return {std::move(name), File, std::move(content), mode, {}};
  }
  static PackageEntry folder(std::string name) { return {std::move(name), Folder, {}, 0755, {}}; }
  static PackageEntry link(std::string name, std::string target, Kind kind = Link) {
    return {std::move(name), kind, {}, 0777, std::move(target)};
  }
};
// A .tar.gz of the entries, written to `path`.
void writePackage(const QString& path, const std::vector<PackageEntry>& entries);
// A package whose bin/kantholz tells `version` (a shell script), below the
// top folder kantholz-{version}-linux-x86_64/.
std::vector<PackageEntry> scriptPackage(const std::string& version, const std::string& reported = {});

}  // namespace kantholz::test
