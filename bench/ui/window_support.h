// What the benchmarks of the real window share: a signed-in token kept in
// memory, and running the event loop until something holds or for a while.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

#include "library/credentials.h"

namespace kantholz::bench {

// The signed-in token kept for this run only.
class MemoryCredentials : public library::CredentialStore {
 public:
  QString api;
  std::optional<QString> token;
  QCoro::Task<library::AuthInfo> authInfo() override {
    co_return library::AuthInfo{api, QStringLiteral("Kantholz auf benchhost"), token};
  }
  QCoro::Task<> authSave(QString t) override {
    token = std::move(t);
    co_return;
  }
  QCoro::Task<> authClear() override {
    token.reset();
    co_return;
  }
};

// Runs the event loop, sleeping between events, until `done` holds.
inline bool waitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  bool late = false;
  QTimer timeout;
  timeout.setSingleShot(true);
  QObject::connect(&timeout, &QTimer::timeout, [&] { late = true; });
  timeout.start(limit);
  while (!done() && !late) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return done();
}

inline void spin(std::chrono::milliseconds time) {
  QEventLoop loop;
  QTimer::singleShot(time, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace kantholz::bench
