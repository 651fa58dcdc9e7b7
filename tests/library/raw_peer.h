// A tiny HTTP peer on loopback that answers every request with bytes the
// test chooses: the malformed, oversized, late and cut-off answers the real
// server never sends. It records each request as it arrived.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kantholz::test {

// A complete answer with Content-Length and "Connection: close".
std::string httpAnswer(int status, const std::string& body, const std::string& contentType = "application/json",
                       const std::string& extraHeaders = "");

class RawPeer {
 public:
  RawPeer();
  ~RawPeer();
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Every following request gets `bytes`, after `delayMs`; then the
  // connection is closed.
  void answer(std::string bytes, int delayMs = 0);
  // Requests whose target starts with `pathPrefix` get `bytes` instead
  // (the longest matching prefix wins).
  void answerFor(const std::string& pathPrefix, std::string bytes);
  // The requests so far (head and body as received).
  std::vector<std::string> requests() const;

 private:
  void loop();
  void serve(int fd);

  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::string answer_;
  int delayMs_ = 0;
  std::vector<std::pair<std::string, std::string>> byPath_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace kantholz::test
