#include "rate_limiter.h"

namespace kantholz::server {

bool RateLimiter::allow(const std::string& key, int limit, std::chrono::seconds window, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (window > longestWindow_) longestWindow_ = window;
  if (now - lastPrune_ > std::chrono::minutes(5)) prune(now);
  auto& q = hits_[key];
  while (!q.empty() && now - q.front() >= window) q.pop_front();
  if (static_cast<int>(q.size()) >= limit) return false;
  q.push_back(now);
  return true;
}

void RateLimiter::prune(Clock::time_point now) {
  lastPrune_ = now;
  for (auto it = hits_.begin(); it != hits_.end();) {
    if (it->second.empty() || now - it->second.back() >= longestWindow_)
      it = hits_.erase(it);
    else
      ++it;
  }
}

}  // namespace kantholz::server
