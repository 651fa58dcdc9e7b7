// Driving the event loop from a test: running a coroutine to its end, and
// waiting for a condition while events are processed.
#pragma once

#include <QEventLoop>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <utility>

namespace kantholz::test {

// Runs the coroutine `body` makes on a nested event loop until it ends, and
// throws its exception (QCoro::waitFor would wait for ever after a throw).
void runToEnd(const std::function<QCoro::Task<>()>& body);

// Runs the task to its end and returns its result or throws its exception.
template <typename T>
T run(QCoro::Task<T>&& task) {
  std::optional<T> result;
  runToEnd([&]() -> QCoro::Task<> { result.emplace(co_await task); });
  return std::move(*result);
}

inline void run(QCoro::Task<>&& task) {
  runToEnd([&]() -> QCoro::Task<> { co_await task; });
}

// Processes events until `done` holds or `limitMs` passed; returns whether
// it holds. Objects gone with deleteLater are deleted on the way, as a
// running event loop would.
bool waitFor(const std::function<bool()>& done, int limitMs);

}  // namespace kantholz::test
