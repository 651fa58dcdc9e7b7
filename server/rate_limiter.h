// Limits repeated attempts (sign-in, registration, mails, password checks)
// per key within a sliding window.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

#include "repository.h"

namespace kantholz::server {

// How the attempts under one key are limited.
struct AttemptRule {
  int limit = 10;  // attempts per window that go ahead at once
  std::chrono::seconds window{15 * 60};
  // A wall refuses every attempt beyond `limit` until the oldest leaves the
  // window. A slow-down lets them through, each a growing time after the one
  // before it (1 s, 2 s, 4 s, … at most `longestWait`): someone who guesses
  // from many places gets slower and slower, the owner still gets in.
  bool slowDown = false;
  std::chrono::seconds longestWait{60};
};

// How long (ms) an attempt at `now` must wait under `rule`, given what is
// counted in the window before it; 0 when it may go ahead.
std::int64_t waitBefore(const AttemptRule& rule, const AttemptHistory& counted, std::int64_t now);

class AttemptLimiter {
 public:
  virtual ~AttemptLimiter() = default;
  // Counts an attempt under `key` at `now` (ms) when the rule lets it go
  // ahead and returns 0; otherwise returns how long it must wait (ms).
  // Refused attempts are not counted.
  virtual std::int64_t attempt(const std::string& key, const AttemptRule& rule, std::int64_t now) = 0;
};

// Counts in memory, for one server process. Enough where the database serves
// one process only (SQLite); several processes on PostgreSQL count in the
// database instead, so the limit holds whichever process answers.
class RateLimiter final : public AttemptLimiter {
 public:
  std::int64_t attempt(const std::string& key, const AttemptRule& rule, std::int64_t now) override;

 private:
  void prune(std::int64_t now);

  std::mutex mutex_;
  std::unordered_map<std::string, std::deque<std::int64_t>> hits_;
  std::int64_t lastPrune_ = 0;
  std::int64_t longestWindow_ = 0;
};

}  // namespace kantholz::server
