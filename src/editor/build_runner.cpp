#include "editor/build_runner.h"

namespace kantholz::editor {

BuildThread::BuildThread(QObject* parent) : QObject(parent), worker_(new QObject) {
  thread_.setObjectName(QStringLiteral("Berechnung"));
  worker_->moveToThread(&thread_);
  thread_.start();
}

BuildThread::~BuildThread() {
  stopping_ = true;
  thread_.quit();
  thread_.wait();
  // The thread has ended, so nothing uses the worker any more; its queued
  // jobs are dropped with it.
  delete worker_;
}

void BuildThread::submit(Job job) {
  const std::uint64_t ticket = job.replaceable ? ++newest_ : 0;
  QMetaObject::invokeMethod(
      worker_,
      [this, ticket, job = std::move(job)] {
        if (stopping_ || (ticket != 0 && ticket != newest_)) return;
        job.work();
        QMetaObject::invokeMethod(this, job.finished, Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
}

}  // namespace kantholz::editor
