// Limits repeated attempts (sign-in, registration, mails, password checks)
// per key within a sliding window.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace kantholz::server {

class AttemptLimiter {
 public:
  virtual ~AttemptLimiter() = default;
  // Counts an attempt under `key` and tells whether it is within `limit`
  // attempts per `window`. Refused attempts are not counted.
  virtual bool allow(const std::string& key, int limit, std::chrono::seconds window) = 0;
};

// Counts in memory, for one server process. Enough where the database serves
// one process only (SQLite); several processes on PostgreSQL count in the
// database instead, so the limit holds whichever process answers.
class RateLimiter final : public AttemptLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  bool allow(const std::string& key, int limit, std::chrono::seconds window) override {
    return allow(key, limit, window, Clock::now());
  }
  bool allow(const std::string& key, int limit, std::chrono::seconds window, Clock::time_point now);

 private:
  void prune(Clock::time_point now);

  std::mutex mutex_;
  std::unordered_map<std::string, std::deque<Clock::time_point>> hits_;
  Clock::time_point lastPrune_{};
  std::chrono::seconds longestWindow_{0};
};

}  // namespace kantholz::server
