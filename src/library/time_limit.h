// Waiting for a task, but not longer than a time limit.
#pragma once

#include <chrono>

#include <qcoro/qcorotask.h>

namespace kantholz::library {

// True when `task` ended within `limit` (a failure counts as ended), false
// when the time ran out first; the task then runs on by itself.
QCoro::Task<bool> finishesWithin(QCoro::Task<> task, std::chrono::milliseconds limit);

}  // namespace kantholz::library
