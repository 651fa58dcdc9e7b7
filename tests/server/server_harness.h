// Runs kantholz-server as a child process on loopback and talks to it over
// real HTTP, the way the desktop program does.
#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace kantholz::test {

using json = nlohmann::ordered_json;

std::string serverBinary();
// A fresh folder below the system's temporary folder.
std::string makeTempDir(const std::string& prefix);
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);

// Creates a new, empty database in the PostgreSQL cluster that `url` (a
// libpq URI, postgresql://…/NAME?…) points to, and returns its URL. For
// servers whose data and attempt counts must stay apart from the others.
std::string freshPostgresDatabase(const std::string& url, const std::string& prefix);

class ServerProcess {
 public:
  // Starts the server with `--listen 127.0.0.1:0` plus `args`, and waits
  // until it reports its port. `logDir` receives stdout.txt and stderr.txt.
  ServerProcess(std::vector<std::string> args, std::string logDir);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  int port() const { return port_; }
  int pid() const { return pid_; }
  std::string stdoutText() const;
  std::string stderrText() const;
  // Sends the signal and waits for the process; returns its wait status.
  int kill(int signal);
  // Sends the signal and returns at once.
  void signal(int signal) const;
  bool running() const { return pid_ > 0; }

 private:
  std::vector<std::string> args_;
  std::string logDir_;
  int pid_ = -1;
  int port_ = 0;
};

// Runs the server binary to its end (for options that stop the start).
struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};
RunResult runServer(const std::vector<std::string>& args, const std::string& logDir);

struct Reply {
  int status = 0;
  json body;  // the parsed body, or null when it was empty or not JSON
  std::string raw;
  std::string header(const std::string& name) const;
  httplib::Headers headers;
};

class Api {
 public:
  explicit Api(int port);
  Reply request(const std::string& method, const std::string& path, const std::optional<json>& body = std::nullopt,
                const std::string& token = {});
  Reply get(const std::string& path, const std::string& token = {}) {
    return request("GET", path, std::nullopt, token);
  }
  // Headers sent with every request from now on (like X-Forwarded-For).
  void setHeaders(const httplib::Headers& headers) { client_.set_default_headers(headers); }
  // Whether answers are parsed into Reply::body (the load generator skips it).
  void setParseBodies(bool on) { parse_ = on; }
  // A body sent as it is, not as JSON.
  Reply rawRequest(const std::string& method, const std::string& path, const std::string& body,
                   const std::string& contentType, const std::string& token = {});

 private:
  httplib::Client client_;
  bool parse_ = true;
};

// The mails the server printed with --mail log, oldest first.
struct Mail {
  std::string to;
  std::string subject;
  std::string body;
};
std::vector<Mail> mailsIn(const std::string& serverOutput);
std::vector<Mail> mailsTo(const ServerProcess& server, const std::string& address);
// Mails that the server sends after its answer (reset and repeated
// confirmation mails): waits up to 10 s until at least `count` have arrived.
std::vector<Mail> awaitMails(const ServerProcess& server, const std::string& address, std::size_t count);
// The first link in a mail body that contains `pathPrefix` (like "/confirm?token=").
std::string linkIn(const std::string& body, const std::string& pathPrefix);

// A unique address for this test run.
std::string uniqueEmail(const std::string& who);

struct Account {
  std::string email;
  std::string password;
  std::string token;
  json user;
};
// Registers, confirms through the mailed link and signs in.
Account createAccount(Api& api, const ServerProcess& server, const std::string& who,
                      const std::string& device = "Testgerät");

}  // namespace kantholz::test
