/*
 * Runs posted jobs in order on one worker thread. post and run share the deque under mutex_ and
 * signal each other through wake_. run returns only when stopping_ is set and the queue is empty,
 * so the destructor's join waits for jobs already queued.
 */
#include "background_jobs.h"

#include <exception>
#include <iostream>

namespace kantholz::server {

// worker_ is the last member declared, so everything run() touches is initialised before the
// thread starts.
BackgroundJobs::BackgroundJobs(std::size_t maxWaiting) : maxWaiting_(maxWaiting), worker_([this] { run(); }) {}

BackgroundJobs::~BackgroundJobs() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  worker_.join();
}

bool BackgroundJobs::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (jobs_.size() >= maxWaiting_) return false;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

void BackgroundJobs::run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    try {
      job();
    } catch (const std::exception& e) {
      std::cerr << "kantholz-server: Auftrag im Hintergrund fehlgeschlagen: " << e.what() << "\n";
    }
  }
}

}  // namespace kantholz::server
