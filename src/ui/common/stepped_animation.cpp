#include "ui/common/stepped_animation.h"

#include <algorithm>

namespace kantholz::ui {

SteppedAnimation::SteppedAnimation(int periodMs, int stepMs, QObject* parent)
    : QObject(parent), periodMs_(periodMs) {
  timer_.setInterval(stepMs);
  timer_.setTimerType(Qt::CoarseTimer);
  connect(&timer_, &QTimer::timeout, this, [this] {
    // From the clock, so that a late step catches up instead of slowing the loop.
    phase_ = static_cast<qreal>(clock_.elapsed() % std::max(1, periodMs_)) / std::max(1, periodMs_);
    emit stepped(phase_);
  });
}

void SteppedAnimation::start() {
  if (timer_.isActive()) return;
  clock_.start();
  timer_.start();
}

void SteppedAnimation::stop() {
  timer_.stop();
  phase_ = 0;
}

}  // namespace kantholz::ui
