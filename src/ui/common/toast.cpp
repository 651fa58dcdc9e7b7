/*
 * Shows a short message in a frame floating over the given window. showMessage sets the text,
 * sizes and places the frame through place(), and restarts a single-shot timer whose timeout runs
 * animateOut. animateIn and animateOut each replace one shared animation group, and showing_
 * records the current direction. Because of that flag, an outgoing animation hides the frame only
 * if no new message came in meanwhile. An event filter on the window places the toast again
 * whenever the window is resized.
 */
#include "ui/common/toast.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

#include <algorithm>

#include "ui/common/theme.h"

namespace kantholz::ui {
namespace {

constexpr int kBottomOffset = 72;
// The slide's vertical travel: in from this far below the resting position, and out to the same
// spot.
constexpr int kSlide = 20;
constexpr int kFadeMs = 200;
constexpr int kMaxWidth = 640;

}  // namespace

Toast::Toast(QWidget* window, int durationMs) : QFrame(window), window_(window) {
  setObjectName(QStringLiteral("toast"));
  // Clicks pass through to the widgets underneath, so the toast does not block the window while it
  // shows.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(16, 10, 18, 10);
  layout->setSpacing(0);
  mark_ = new QLabel(QStringLiteral("✓ "), this);
  mark_->setObjectName(QStringLiteral("toastMark"));
  // Plain text, so markup in a message is shown literally.
  mark_->setTextFormat(Qt::PlainText);
  label_ = new QLabel(this);
  label_->setObjectName(QStringLiteral("toastText"));
  label_->setTextFormat(Qt::PlainText);
  label_->setWordWrap(true);
  layout->addWidget(mark_, 0, Qt::AlignTop);
  layout->addWidget(label_, 1);

  opacity_ = new QGraphicsOpacityEffect(this);
  // Starts fully transparent; the fades start from the current opacity, so an interrupted fade
  // reverses from where it stood.
  opacity_->setOpacity(0);
  setGraphicsEffect(opacity_);

  hideTimer_.setSingleShot(true);
  hideTimer_.setInterval(durationMs);
  connect(&hideTimer_, &QTimer::timeout, this, &Toast::animateOut);
  // The toast follows the window's resizes through eventFilter.
  window_->installEventFilter(this);
  hide();
}

QString Toast::text() const { return label_->text(); }

void Toast::showMessage(const QString& text, bool ok) {
  ok_ = ok;
  mark_->setVisible(ok);
  label_->setText(text);
  // Placing comes first, so restingPos and the animation's end points use the new text's size.
  place();
  raise();
  if (afterRaise) afterRaise();
  // start() restarts a running timer, so each message gets the full duration.
  hideTimer_.start();
  // While already showing, only the text and position change; no new slide starts.
  if (!showing_) animateIn();
}

// Centred horizontally above the bottom offset: a 1000×700 window and a 300×40 toast give (350,
// 588).
QPoint Toast::restingPos() const {
  return QPoint((window_->width() - width()) / 2, window_->height() - kBottomOffset - height());
}

void Toast::place() {
  // One line as wide as the text needs; a text longer than the limit wraps.
  ensurePolished();
  label_->ensurePolished();
  mark_->ensurePolished();
  const QMargins m = layout()->contentsMargins() + contentsMargins();
  const int chrome = m.left() + m.right() + (ok_ ? mark_->sizeHint().width() : 0);
  // A 500 px window gives a limit of 468; a 1200 px window gives 640.
  const int limit = std::min(kMaxWidth, window_->width() - 32);
  const int textWidth = label_->fontMetrics().horizontalAdvance(label_->text()) + 2;
  // The small slack of two pixels keeps text that just fits from wrapping. For example, 300 px of
  // text with 50 px of chrome stays 300 px; 900 px of text becomes 590 px and wraps. The max keeps
  // the width positive in a tiny window.
  label_->setFixedWidth(std::max(1, std::min(textWidth, limit - chrome)));
  adjustSize();
  // During a running slide the animation owns the position; moving here would make it jump.
  if (!animation_ || animation_->state() != QAbstractAnimation::Running) move(restingPos());
}

void Toast::animateIn() {
  showing_ = true;
  if (animation_) animation_->stop();
  show();
  if (Theme::reducedMotion()) {
    move(restingPos());
    opacity_->setOpacity(1);
    return;
  }
  // Deleting the group also deletes the animations it owns, along with the old finished
  // connection.
  delete animation_;
  animation_ = new QParallelAnimationGroup(this);
  auto* slide = new QPropertyAnimation(this, "pos");
  slide->setStartValue(restingPos() + QPoint(0, kSlide));
  slide->setEndValue(restingPos());
  slide->setDuration(kFadeMs);
  slide->setEasingCurve(QEasingCurve::OutCubic);
  auto* fade = new QPropertyAnimation(opacity_, "opacity");
  fade->setStartValue(opacity_->opacity());
  fade->setEndValue(1.0);
  fade->setDuration(kFadeMs);
  animation_->addAnimation(slide);
  animation_->addAnimation(fade);
  animation_->start();
}

void Toast::animateOut() {
  showing_ = false;
  if (animation_) animation_->stop();
  if (Theme::reducedMotion()) {
    opacity_->setOpacity(0);
    hide();
    return;
  }
  delete animation_;
  animation_ = new QParallelAnimationGroup(this);
  auto* slide = new QPropertyAnimation(this, "pos");
  slide->setStartValue(pos());
  slide->setEndValue(restingPos() + QPoint(0, kSlide));
  slide->setDuration(kFadeMs);
  slide->setEasingCurve(QEasingCurve::InCubic);
  auto* fade = new QPropertyAnimation(opacity_, "opacity");
  fade->setStartValue(opacity_->opacity());
  fade->setEndValue(0.0);
  fade->setDuration(kFadeMs);
  animation_->addAnimation(slide);
  animation_->addAnimation(fade);
  // Hides only if no showMessage set showing_ again before the fade ended.
  connect(animation_, &QAbstractAnimation::finished, this, [this] {
    if (!showing_) hide();
  });
  animation_->start();
}

bool Toast::eventFilter(QObject* watched, QEvent* event) {
  // A hidden toast is placed on its next showMessage instead.
  if (watched == window_ && event->type() == QEvent::Resize && isVisible()) place();
  return QFrame::eventFilter(watched, event);
}

}  // namespace kantholz::ui
