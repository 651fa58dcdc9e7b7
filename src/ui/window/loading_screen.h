// Covers the window while the program starts: the window background with
// the program icon in the middle, pulsing.
#pragma once

#include <QWidget>

class QGraphicsOpacityEffect;
class QSvgRenderer;
class QVariantAnimation;

namespace kantholz::ui {

class LoadingScreen : public QWidget {
  Q_OBJECT
 public:
  explicit LoadingScreen(QWidget* window);
  // Fades out over 0.3 s and removes itself after 300 ms.
  void finish();
  bool isPulsing() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QSvgRenderer* icon_;
  QVariantAnimation* pulse_;
  qreal phase_ = 0;  // 0: full size and opacity; 1: 92 % and 70 %
  bool finishing_ = false;
};

}  // namespace kantholz::ui
