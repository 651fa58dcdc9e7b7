#include "server_harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <pqxx/pqxx>

namespace kantholz::test {

std::string serverBinary() {
  if (const char* p = std::getenv("KANTHOLZ_SERVER_BINARY")) return p;
  return KANTHOLZ_SERVER_BINARY;
}

std::string makeTempDir(const std::string& prefix) {
  std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + ".XXXXXX")).string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  return buf.data();
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string freshPostgresDatabase(const std::string& url, const std::string& prefix) {
  static std::atomic<int> counter{0};
  std::ostringstream name;
  name << prefix << "_" << ::getpid() << "_" << counter++ << "_" << std::hex << std::random_device{}();
  {
    pqxx::connection admin(url);
    pqxx::nontransaction tx(admin);
    tx.exec0("CREATE DATABASE " + admin.quote_name(name.str()));
  }
  // The database name is the path of the URI.
  const std::size_t authority = url.find("://");
  const std::size_t slash = url.find('/', authority == std::string::npos ? 0 : authority + 3);
  if (slash == std::string::npos) throw std::runtime_error("no database name in " + url);
  const std::size_t end = url.find('?', slash);
  return url.substr(0, slash + 1) + name.str() + (end == std::string::npos ? "" : url.substr(end));
}

namespace {

int spawn(const std::vector<std::string>& args, const std::string& logDir) {
  std::string out = logDir + "/stdout.txt", err = logDir + "/stderr.txt";
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    dup2(o, 1);
    dup2(e, 2);
    std::vector<char*> argv;
    std::string bin = serverBinary();
    argv.push_back(bin.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(bin.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

}  // namespace

ServerProcess::ServerProcess(std::vector<std::string> args, std::string logDir)
    : args_(std::move(args)), logDir_(std::move(logDir)) {
  std::filesystem::create_directories(logDir_);
  // Each start appends; remember where this one begins.
  std::size_t before = readFile(logDir_ + "/stdout.txt").size();
  std::vector<std::string> all{"--listen", "127.0.0.1:0"};
  // The key file beside the log folder: servers started side by side (on
  // one database) share it, and nothing lands in the working folder.
  const bool ownSecret = std::any_of(args_.begin(), args_.end(), [](const std::string& a) {
    return a.rfind("--secret-file", 0) == 0 || a.rfind("--config", 0) == 0;
  });
  if (!ownSecret) {
    all.push_back("--secret-file");
    all.push_back((std::filesystem::path(logDir_).parent_path() / "server.secret").string());
  }
  all.insert(all.end(), args_.begin(), args_.end());
  pid_ = spawn(all, logDir_);
  const std::regex ready(R"(hört auf https?://127\.0\.0\.1:(\d+))");
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    std::string out = readFile(logDir_ + "/stdout.txt").substr(before);
    std::smatch m;
    if (std::regex_search(out, m, ready)) {
      port_ = std::stoi(m[1].str());
      return;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("kantholz-server ended at start: " + readFile(logDir_ + "/stderr.txt"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(SIGKILL);
  throw std::runtime_error("kantholz-server did not report its port");
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0) kill(SIGTERM);
}

std::string ServerProcess::stdoutText() const { return readFile(logDir_ + "/stdout.txt"); }
std::string ServerProcess::stderrText() const { return readFile(logDir_ + "/stderr.txt"); }

void ServerProcess::signal(int signal) const {
  if (pid_ > 0) ::kill(pid_, signal);
}

int ServerProcess::kill(int signal) {
  if (pid_ <= 0) return -1;
  ::kill(pid_, signal);
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
  return status;
}

RunResult runServer(const std::vector<std::string>& args, const std::string& logDir) {
  std::filesystem::create_directories(logDir);
  std::filesystem::remove(logDir + "/stdout.txt");
  std::filesystem::remove(logDir + "/stderr.txt");
  int pid = spawn(args, logDir);
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      throw std::runtime_error("kantholz-server did not stop");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  RunResult r;
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = readFile(logDir + "/stdout.txt");
  r.err = readFile(logDir + "/stderr.txt");
  return r;
}

std::string Reply::header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

Api::Api(int port) : client_("127.0.0.1", port) {
  client_.set_connection_timeout(15, 0);
  client_.set_read_timeout(15, 0);
  client_.set_write_timeout(15, 0);
  client_.set_tcp_nodelay(true);
}

Reply Api::rawRequest(const std::string& method, const std::string& path, const std::string& body,
                      const std::string& contentType, const std::string& token) {
  httplib::Request req;
  req.method = method;
  req.path = path;
  if (!token.empty()) req.headers.emplace("Authorization", "Bearer " + token);
  if (!contentType.empty()) {
    req.headers.emplace("Content-Type", contentType);
    req.body = body;
  }
  auto res = client_.send(req);
  Reply r;
  if (!res) {
    r.status = 0;
    return r;
  }
  r.status = res->status;
  r.raw = res->body;
  r.headers = res->headers;
  if (parse_) {
    r.body = json::parse(res->body, nullptr, false);
    if (r.body.is_discarded()) r.body = nullptr;
  }
  return r;
}

Reply Api::request(const std::string& method, const std::string& path, const std::optional<json>& body,
                   const std::string& token) {
  if (body) return rawRequest(method, path, body->dump(), "application/json", token);
  return rawRequest(method, path, {}, {}, token);
}

std::vector<Mail> mailsIn(const std::string& out) {
  std::vector<Mail> mails;
  const std::string head = "--- Mail an ", end = "--- Ende der Mail ---";
  std::size_t pos = 0;
  while ((pos = out.find(head, pos)) != std::string::npos) {
    std::size_t eol = out.find(" ---\n", pos);
    std::size_t stop = out.find(end, pos);
    if (eol == std::string::npos || stop == std::string::npos) break;
    Mail m;
    m.to = out.substr(pos + head.size(), eol - pos - head.size());
    std::size_t subj = out.find("Betreff: ", eol);
    std::size_t subjEnd = out.find('\n', subj);
    m.subject = out.substr(subj + 9, subjEnd - subj - 9);
    m.body = out.substr(subjEnd + 1, stop - subjEnd - 1);
    mails.push_back(m);
    pos = stop + end.size();
  }
  return mails;
}

std::vector<Mail> mailsTo(const ServerProcess& server, const std::string& address) {
  std::vector<Mail> out;
  for (auto& m : mailsIn(server.stdoutText()))
    if (m.to == address) out.push_back(m);
  return out;
}

std::vector<Mail> awaitMails(const ServerProcess& server, const std::string& address, std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto mails = mailsTo(server, address);
  while (mails.size() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    mails = mailsTo(server, address);
  }
  return mails;
}

std::string linkIn(const std::string& body, const std::string& pathPrefix) {
  std::regex link(R"(https?://[^\s/]+(/\S*))");
  for (std::sregex_iterator it(body.begin(), body.end(), link), end; it != end; ++it) {
    std::string path = (*it)[1].str();
    if (path.rfind(pathPrefix, 0) == 0) return path;
  }
  return {};
}

std::string uniqueEmail(const std::string& who) {
  static const std::string run = [] {
    std::random_device rd;
    std::ostringstream s;
    s << std::hex << rd() << rd();
    return s.str();
  }();
  static std::atomic<int> counter{0};
  return who + "." + run + "." + std::to_string(counter++) + "@beispiel.de";
}

Account createAccount(Api& api, const ServerProcess& server, const std::string& who, const std::string& device) {
  Account a;
  a.email = uniqueEmail(who);
  a.password = "Kantholz-" + who + "-Passwort";
  auto reg =
      api.request("POST", "/api/auth/register", json{{"name", who}, {"email", a.email}, {"password", a.password}});
  if (reg.status != 202) throw std::runtime_error("registration failed: " + reg.raw);
  auto mails = mailsTo(server, a.email);
  if (mails.empty()) throw std::runtime_error("no confirmation mail");
  auto confirm = api.get(linkIn(mails.back().body, "/confirm?token="));
  if (confirm.status != 200) throw std::runtime_error("confirmation failed");
  auto login =
      api.request("POST", "/api/auth/login", json{{"email", a.email}, {"password", a.password}, {"device", device}});
  if (login.status != 200) throw std::runtime_error("login failed: " + login.raw);
  a.token = login.body["token"].get<std::string>();
  a.user = login.body["user"];
  return a;
}

}  // namespace kantholz::test
