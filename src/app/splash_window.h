// The small window that shows at once while the interface loads: on a dark
// radial gradient the program icon rises into place, the name (its second
// half in the accent colour) and the tag line fade in, a segment slides
// through the progress track, and an accent strip runs along the bottom.
#pragma once

#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

namespace kantholz::app {

class SplashWindow : public QWidget {
  Q_OBJECT
 public:
  explicit SplashWindow(QWidget* parent = nullptr);

  // Draws the page as it stands `ms` after the window appeared (tests and
  // screenshots look at a chosen moment).
  void showMoment(qint64 ms);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  qint64 elapsed() const;

  QElapsedTimer clock_;
  QTimer frames_;
  qint64 fixedMoment_ = -1;
  QPixmap icon_;
};

}  // namespace kantholz::app
