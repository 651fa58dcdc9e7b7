// A looping animation that moves in a few steps a second instead of every
// display frame: a spinner of a dozen pixels or a soft shimmer reads the same
// at 12–20 steps a second, and each step costs a repaint. Its timer is a
// coarse one, so the steps give way to work that is waiting.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace kantholz::ui {

class SteppedAnimation : public QObject {
  Q_OBJECT
 public:
  // One loop takes `periodMs`, shown in steps of `stepMs`.
  SteppedAnimation(int periodMs, int stepMs, QObject* parent = nullptr);
  void setPeriod(int periodMs) { periodMs_ = periodMs; }
  void start();
  void stop();
  bool isRunning() const { return timer_.isActive(); }
  // 0…1 within the loop (0 while stopped).
  qreal phase() const { return phase_; }

 signals:
  void stepped(qreal phase);

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  int periodMs_;
  qreal phase_ = 0;
};

}  // namespace kantholz::ui
