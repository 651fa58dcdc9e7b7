#include "common/event_loop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <exception>

namespace kantholz::test {

void runToEnd(const std::function<QCoro::Task<>()>& body) {
  std::exception_ptr error;
  bool done = false;
  QEventLoop loop;
  // A named closure: it must outlive the coroutine that uses its captures.
  auto wrapper = [&]() -> QCoro::Task<> {
    try {
      co_await body();
    } catch (...) {
      error = std::current_exception();
    }
    done = true;
    loop.quit();
  };
  auto running = wrapper();
  if (!done) loop.exec();
  if (error) std::rethrow_exception(error);
}

bool waitFor(const std::function<bool()>& done, int limitMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // A test drives the loop by hand: deleteLater's events need sending.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

}  // namespace kantholz::test
