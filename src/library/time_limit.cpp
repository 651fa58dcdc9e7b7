#include "library/time_limit.h"

#include <memory>

#include <QObject>
#include <QTimer>

#include <qcoro/qcorosignal.h>

namespace kantholz::library {

namespace {

// The first of the task and the timer to arrive decides.
class Race : public QObject {
  Q_OBJECT
 public:
  void finish(bool inTime) {
    if (decided) return;
    decided = true;
    result = inTime;
    emit done();
  }
  bool decided = false;
  bool result = false;

 signals:
  void done();
};

QCoro::Task<> await(QCoro::Task<> task, std::shared_ptr<Race> race) {
  try {
    co_await task;
  } catch (...) {
  }
  race->finish(true);
}

}  // namespace

QCoro::Task<bool> finishesWithin(QCoro::Task<> task, std::chrono::milliseconds limit) {
  auto race = std::make_shared<Race>();
  QTimer::singleShot(limit, race.get(), [race] { race->finish(false); });
  auto waiting = await(std::move(task), race);  // runs on after this frame if the time runs out
  if (!race->decided) co_await qCoro(race.get(), &Race::done);
  co_return race->result;
}

}  // namespace kantholz::library

#include "time_limit.moc"
