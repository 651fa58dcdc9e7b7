// Work done after the answer has gone out, one job after the other on a
// thread of its own: for requests whose answer must not tell by its timing
// what the work found (whether an address has an account).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kantholz::server {

class BackgroundJobs {
 public:
  explicit BackgroundJobs(std::size_t maxWaiting = 1024);
  // Runs the jobs still waiting, then stops.
  ~BackgroundJobs();
  BackgroundJobs(const BackgroundJobs&) = delete;
  BackgroundJobs& operator=(const BackgroundJobs&) = delete;

  // Queues `job`; false (and the job dropped) when `maxWaiting` jobs wait
  // already. A job that throws is reported on standard error.
  bool post(std::function<void()> job);

 private:
  void run();

  const std::size_t maxWaiting_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace kantholz::server
