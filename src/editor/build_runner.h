// Where template builds and every other piece of kernel work run: on one
// build thread beside the interface thread, so that a build of a second never
// freezes a slider. Tests run the same work at once with SynchronousRunner.
#pragma once

#include <QObject>
#include <QThread>

#include <QCoro/QCoroTask>

#include <atomic>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace kantholz::editor {

class BuildRunner {
 public:
  struct Job {
    std::function<void()> work;      // on the build thread; must not throw
    std::function<void()> finished;  // afterwards, on the thread that submitted the job
    // A replaceable job that has not started yet when a newer replaceable job
    // arrives is skipped: neither `work` nor `finished` runs. Builds are
    // replaceable (the newest state wins); exports are not.
    bool replaceable = false;
  };

  virtual ~BuildRunner() = default;
  virtual void submit(Job job) = 0;
};

// Runs every job at once, inside submit: deterministic editor tests.
class SynchronousRunner final : public BuildRunner {
 public:
  void submit(Job job) override {
    job.work();
    job.finished();
  }
};

// One thread that runs the jobs in order. `finished` comes back as a queued
// call to the thread that created the runner. Destroying the runner waits for
// the job that is running and drops the others.
//
// The kernel's circular segment count is global: set it before the first
// build and not while builds run.
class BuildThread final : public QObject, public BuildRunner {
 public:
  explicit BuildThread(QObject* parent = nullptr);
  ~BuildThread() override;
  void submit(Job job) override;

 private:
  QThread thread_;
  QObject* worker_;  // lives on thread_; the queued jobs are its events
  std::atomic<std::uint64_t> newest_{0};
  std::atomic<bool> stopping_{false};
};

namespace detail {

// The awaiter behind onBuildThread.
template <typename T>
class BuildThreadCall {
 public:
  BuildThreadCall(BuildRunner& runner, std::function<T()> work)
      : runner_(runner), work_(std::move(work)), state_(std::make_shared<State>()) {}

  bool await_ready() const noexcept { return false; }

  bool await_suspend(std::coroutine_handle<> waiter) {
    std::shared_ptr<State> state = state_;
    runner_.submit({[state, work = std::move(work_)] {
                      try {
                        state->value.emplace(work());
                      } catch (...) {
                        state->error = std::current_exception();
                      }
                    },
                    [state] {
                      state->done = true;
                      if (state->waiter) std::exchange(state->waiter, {}).resume();
                    },
                    false});
    if (state->done) return false;  // ran at once: carry on without suspending
    state->waiter = waiter;
    return true;
  }

  T await_resume() {
    if (state_->error) std::rethrow_exception(state_->error);
    return std::move(*state_->value);
  }

 private:
  struct State {
    std::optional<T> value;  // written on the build thread, read after `finished`
    std::exception_ptr error;
    bool done = false;  // interface thread only
    std::coroutine_handle<> waiter;
  };
  BuildRunner& runner_;
  std::function<T()> work_;
  std::shared_ptr<State> state_;
};

}  // namespace detail

// Runs `work` on the build thread, behind the builds already queued, and
// resumes the caller with its value (or rethrows its exception) on the
// interface thread. The event loop keeps running meanwhile.
template <typename T>
QCoro::Task<T> onBuildThread(BuildRunner& runner, std::function<T()> work) {
  detail::BuildThreadCall<T> call(runner, std::move(work));
  co_return co_await call;
}

}  // namespace kantholz::editor
