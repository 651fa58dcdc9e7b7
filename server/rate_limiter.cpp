/*
 * For each key, RateLimiter keeps a deque holding the times of the attempts it let through.
 * attempt drops times that have left the window, asks waitBefore, and records the attempt only
 * when the wait is zero. All state sits under one mutex, and at most every five minutes prune
 * removes keys that are idle for the longest window seen.
 */
#include "rate_limiter.h"

#include <algorithm>

namespace kantholz::server {

std::int64_t waitBefore(const AttemptRule& rule, const AttemptHistory& counted, std::int64_t now) {
  if (counted.count < rule.limit) return 0;
  const std::int64_t windowMs = std::chrono::milliseconds(rule.window).count();
  // A wall waits until the oldest counted attempt leaves the window. The wait is at least 1 ms, so
  // a refusal is never returned as 0.
  if (!rule.slowDown) return std::max<std::int64_t>(1, counted.oldest + windowMs - now);
  // For example, with limit 10 and 12 counted, beyond is 2, so the gap is 4000 ms after the newest
  // attempt, capped at longestWait. The cap of 30 keeps the shift from overflowing.
  const int beyond = std::min(counted.count - rule.limit, 30);
  const std::int64_t gap =
      std::min<std::int64_t>(std::int64_t{1000} << beyond, std::chrono::milliseconds(rule.longestWait).count());
  return std::max<std::int64_t>(0, counted.newest + gap - now);
}

std::int64_t RateLimiter::attempt(const std::string& key, const AttemptRule& rule, std::int64_t now) {
  const std::int64_t windowMs = std::chrono::milliseconds(rule.window).count();
  std::lock_guard lock(mutex_);
  longestWindow_ = std::max(longestWindow_, windowMs);
  if (now - lastPrune_ > 5 * 60 * 1000) prune(now);
  auto& q = hits_[key];
  while (!q.empty() && now - q.front() >= windowMs) q.pop_front();
  AttemptHistory counted;
  counted.count = static_cast<int>(q.size());
  if (!q.empty()) {
    counted.oldest = q.front();
    counted.newest = q.back();
  }
  const std::int64_t wait = waitBefore(rule, counted, now);
  if (wait == 0) q.push_back(now);
  return wait;
}

void RateLimiter::prune(std::int64_t now) {
  lastPrune_ = now;
  for (auto it = hits_.begin(); it != hits_.end();) {
    if (it->second.empty() || now - it->second.back() >= longestWindow_)
      it = hits_.erase(it);
    else
      ++it;
  }
}

}  // namespace kantholz::server
