// Limits repeated attempts (sign-in, registration, mails, password checks)
// per key within a sliding window. Kept in memory per server process.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace kantholz::server {

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  // Counts an attempt under `key` and tells whether it is within `limit`
  // attempts per `window`. Refused attempts are not counted.
  bool allow(const std::string& key, int limit, std::chrono::seconds window, Clock::time_point now = Clock::now());

 private:
  void prune(Clock::time_point now);

  std::mutex mutex_;
  std::unordered_map<std::string, std::deque<Clock::time_point>> hits_;
  Clock::time_point lastPrune_{};
  std::chrono::seconds longestWindow_{0};
};

}  // namespace kantholz::server
