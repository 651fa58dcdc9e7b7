/*
 * Runs a one-thread HTTP responder on a loopback port. The constructor binds and listens, then
 * starts loop, which polls the listening socket and hands each accepted connection to serve, one
 * at a time. serve reads one request, records it, picks the reply under mutex_, waits the
 * configured delay and writes the bytes before closing. answer, answerFor and requests share their
 * state with that thread only through mutex_, and every wait checks stopping_ so the destructor's
 * join returns quickly.
 */
#include "raw_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace kantholz::test {

// extraHeaders goes right before the blank line, so each header in it needs its own trailing CRLF.
// Example: status 200, body {} and the default type give "HTTP/1.1 200 X", the Content-Type line,
// "Content-Length: 2", "Connection: close", an empty line, then {}. An empty contentType drops
// that header.
std::string httpAnswer(int status, const std::string& body, const std::string& contentType,
                       const std::string& extraHeaders) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " X\r\n";
  if (!contentType.empty()) head += "Content-Type: " + contentType + "\r\n";
  head += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" + extraHeaders + "\r\n";
  return head + body;
}

RawPeer::RawPeer() {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // The zeroed address leaves port 0, so the kernel picks a free port, which getsockname reads
  // back.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 16) != 0)
    throw std::runtime_error("peer: cannot listen");
  socklen_t len = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { loop(); });
}

RawPeer::~RawPeer() {
  stopping_ = true;
  thread_.join();
  ::close(listenFd_);
}

void RawPeer::answer(std::string bytes, int delayMs) {
  std::lock_guard lock(mutex_);
  answer_ = std::move(bytes);
  delayMs_ = delayMs;
}

void RawPeer::answerFor(const std::string& pathPrefix, std::string bytes) {
  std::lock_guard lock(mutex_);
  byPath_.emplace_back(pathPrefix, std::move(bytes));
}

std::vector<std::string> RawPeer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void RawPeer::loop() {
  while (!stopping_) {
    pollfd p{listenFd_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) serve(fd);
  }
}

void RawPeer::serve(int fd) {
  // Read the head, then as much body as Content-Length names.
  std::string req;
  char buf[8192];
  std::size_t need = std::string::npos;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!stopping_ && std::chrono::steady_clock::now() < deadline) {
    if (need != std::string::npos && req.size() >= need) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    req.append(buf, static_cast<std::size_t>(n));
    auto end = req.find("\r\n\r\n");
    if (need == std::string::npos && end != std::string::npos) {
      std::size_t length = 0;
      std::string lower = req.substr(0, end);
      for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      auto cl = lower.find("\r\ncontent-length:");
      if (cl != std::string::npos) length = std::stoul(lower.substr(cl + 17));
      // The header search starts at a CRLF, so the request line cannot match, and 17 is the length
      // of that search text; a missing header leaves the body length at zero. Example: a head
      // ending at index 120 with Content-Length 30 gives need 120 + 4 + 30 = 154, so reading stops
      // once 154 bytes are in.
      need = end + 4 + length;
    }
  }
  std::string answer;
  int delay = 0;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(req);
    answer = answer_;
    delay = delayMs_;
    // "METHOD target HTTP/1.1"
    const auto sp = req.find(' ');
    const std::string target = sp == std::string::npos ? "" : req.substr(sp + 1, req.find(' ', sp + 1) - sp - 1);
    std::size_t best = 0;
    for (const auto& [prefix, bytes] : byPath_)
      if (target.rfind(prefix, 0) == 0 && prefix.size() >= best) {
        best = prefix.size();
        answer = bytes;
      }
  }
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay);
  while (!stopping_ && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::size_t sent = 0;
  while (sent < answer.size()) {
    // MSG_NOSIGNAL turns a client that has gone away into an error return instead of SIGPIPE; a
    // failed send just ends the write.
    ssize_t w = ::send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
    if (w <= 0) break;
    sent += static_cast<std::size_t>(w);
  }
  ::shutdown(fd, SHUT_WR);
  ::close(fd);
}

}  // namespace kantholz::test
