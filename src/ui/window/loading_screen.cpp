/*
 * Covers its parent window with the theme background and paints the program icon in the middle,
 * shrinking and dimming as a looping animation moves phase_ from 0 to 1 and back. The constructor
 * sizes it to the parent and filters the parent's events, so every resize keeps it covering the
 * window. finish() fades it out through an opacity effect and then deletes it, or deletes it at
 * once under reduced motion.
 */
#include "ui/window/loading_screen.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPropertyAnimation>
#include <QSvgRenderer>
#include <QTimer>
#include <QVariantAnimation>

#include "ui/common/theme.h"

namespace kantholz::ui {
namespace {

constexpr int kIconSize = 64;
// One pulse, out and back, takes 1.2 s: phase_ reaches 1 at 600 ms and returns to 0 at 1200 ms.
constexpr int kPulseMs = 1200;
constexpr int kFadeMs = 300;

}  // namespace

LoadingScreen::LoadingScreen(QWidget* window) : QWidget(window) {
  setObjectName(QStringLiteral("loadingScreen"));
  setAttribute(Qt::WA_StyledBackground);
  setGeometry(window->rect());
  window->installEventFilter(this);
  icon_ = new QSvgRenderer(QStringLiteral(":/icons/kantholz.svg"), this);

  pulse_ = new QVariantAnimation(this);
  pulse_->setDuration(kPulseMs);
  // A loop count of -1 repeats until the animation is stopped or deleted with this widget.
  pulse_->setLoopCount(-1);
  pulse_->setKeyValueAt(0, 0.0);
  pulse_->setKeyValueAt(0.5, 1.0);
  pulse_->setKeyValueAt(1, 0.0);
  pulse_->setEasingCurve(QEasingCurve::InOutSine);
  connect(pulse_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    phase_ = v.toReal();
    update();
  });
  // Under reduced motion phase_ stays 0, so the icon stands still at full size and opacity.
  if (!Theme::reducedMotion()) pulse_->start();
  raise();
  show();
}

bool LoadingScreen::isPulsing() const { return pulse_->state() == QAbstractAnimation::Running; }

void LoadingScreen::finish() {
  // Repeated calls return here, so only one fade and one deletion are ever scheduled.
  if (finishing_) return;
  finishing_ = true;
  if (Theme::reducedMotion()) {
    deleteLater();
    return;
  }
  auto* effect = new QGraphicsOpacityEffect(this);
  setGraphicsEffect(effect);
  auto* fade = new QPropertyAnimation(effect, "opacity", this);
  fade->setDuration(kFadeMs);
  fade->setStartValue(1.0);
  fade->setEndValue(0.0);
  fade->start();
  QTimer::singleShot(kFadeMs, this, &QObject::deleteLater);
}

void LoadingScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Theme::color(QStringLiteral("bg")));
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // Worked example: at phase 0.5 the scale is 0.96, so the icon is 61.44 px wide, drawn at opacity
  // 0.85.
  const qreal scale = 1.0 - 0.08 * phase_;
  const qreal size = kIconSize * scale;
  p.setOpacity(1.0 - 0.3 * phase_);
  icon_->render(&p, QRectF((width() - size) / 2, (height() - size) / 2, size, size));
}

bool LoadingScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

}  // namespace kantholz::ui
