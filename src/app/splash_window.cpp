/*
 * Draws the animated splash window. A timer repaints about every 16 ms, and paintEvent derives
 * every element's position and opacity from the milliseconds since the window was shown.
 * showMoment stops the timer and freezes the picture at a given time: elapsed() returns that
 * moment while it is non-negative, and the running clock otherwise. The layout is a vertically
 * centred column (icon, two-coloured name, tag line, sliding bar) above an accent strip at the
 * bottom.
 */
#include "app/splash_window.h"

#include <QEasingCurve>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScreen>

#include <algorithm>

#include "ui/common/icons.h"

namespace kantholz::app {
namespace {

constexpr int kWidth = 460;
constexpr int kHeight = 300;
constexpr int kGap = 18;
constexpr int kIconSize = 84;
constexpr int kBarWidth = 180;
constexpr int kBarHeight = 3;
constexpr int kStripHeight = 4;
constexpr qint64 kFadeMs = 600;
constexpr qint64 kSlideMs = 1100;

const QColor kBackground(0x0d, 0x0e, 0x12);
const QColor kGradientTop(0x1d, 0x20, 0x27);
const QColor kText(0xf4, 0xf1, 0xea);
const QColor kAccent(0xff, 0x7a, 0x1a);
const QColor kTagLine(0x8a, 0x8f, 0x9c);
const QColor kTrack(0x26, 0x2a, 0x32);

// 0 → 1 over `duration` after `delay`, eased out like a fade-in.
qreal progress(qint64 ms, qint64 delay, qint64 duration) {
  // The value is 0 before the delay and 1 after delay plus duration. For example, ms 400, delay
  // 100 and duration 600 give t 0.5, which eases to 0.875.
  const qreal t = std::clamp(qreal(ms - delay) / qreal(duration), 0.0, 1.0);
  return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
}

QFont splashFont(int pixelSize, QFont::Weight weight, qreal letterSpacingEm) {
  QFont font = QGuiApplication::font();  // the system font, unless Segoe UI is there
  const QStringList families = QFontDatabase::families();
  // The first of these families that is installed is used; otherwise the application font stays.
  for (const char* name : {"Segoe UI Variable", "Segoe UI"})
    if (families.contains(QLatin1String(name))) {
      font.setFamily(QLatin1String(name));
      break;
    }
  font.setPixelSize(pixelSize);
  font.setWeight(weight);
  // The spacing is given in em and converted to pixels: -0.02 at 30 px is -0.6 px.
  font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacingEm * pixelSize);
  return font;
}

}  // namespace

SplashWindow::SplashWindow(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("splash"));
  setWindowTitle(QStringLiteral("Kantholz"));
  setWindowIcon(ui::programWindowIcon());
  setFixedSize(kWidth, kHeight);
  // paintEvent fills the whole rectangle, so Qt need not clear the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setCursor(Qt::ArrowCursor);
  QPalette p = palette();
  p.setColor(QPalette::Window, kBackground);
  setPalette(p);
  frames_.setInterval(16);
  connect(&frames_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void SplashWindow::showMoment(qint64 ms) {
  fixedMoment_ = ms;
  frames_.stop();
  update();
}

qint64 SplashWindow::elapsed() const { return fixedMoment_ >= 0 ? fixedMoment_ : clock_.elapsed(); }

void SplashWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The clock restarts on every show, so the animation starts over.
  clock_.start();
  if (fixedMoment_ < 0) frames_.start();
}

void SplashWindow::paintEvent(QPaintEvent*) {
  const qint64 ms = elapsed();
  // The icon is rendered again when the device pixel ratio changes, for example after a move to a
  // screen with other scaling.
  if (icon_.isNull() || icon_.devicePixelRatio() != devicePixelRatioF())
    icon_ = ui::programIcon(kIconSize, devicePixelRatioF());
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);

  // Background: 120 % × 100 % ellipse at the top centre, to the base colour at 70 %.
  p.fillRect(rect(), kBackground);
  QRadialGradient glow(QPointF(kWidth / 2.0, 0), kWidth * 1.2);
  glow.setColorAt(0, kGradientTop);
  glow.setColorAt(0.7, kBackground);
  p.save();
  // The vertical scale of 300 / 552 turns the 552 px circular gradient into an ellipse: 120 % of
  // the width across and exactly the window height down.
  p.scale(1.0, qreal(kHeight) / (kWidth * 1.2));
  p.fillRect(QRectF(0, 0, kWidth, kWidth * 1.2), glow);
  p.restore();

  const QFont nameFont = splashFont(30, QFont::Bold, -0.02);
  const QFont tagFont = splashFont(11, QFont::Normal, 0.22);
  const QFontMetricsF nameMetrics(nameFont), tagMetrics(tagFont);
  const QString first = QStringLiteral("Kant"), second = QStringLiteral("holz");
  const QString tagLine = QStringLiteral("3D-MODELLE NACH MASS");

  // The column: icon, name, tag line 12 px closer, bar 6 px further down.
  const qreal nameHeight = nameMetrics.height(), tagHeight = tagMetrics.height();
  // The fixed parts add up to 84 + 18 + 6 + 24 + 3 = 135 px, plus the two font heights.
  const qreal column = kIconSize + kGap + nameHeight + (kGap - 12) + tagHeight + (kGap + 6) + kBarHeight;
  // The strip is left out, so the column is centred in the area above it.
  qreal y = (kHeight - kStripHeight - column) / 2.0;

  // The icon rises from 8 px lower at 94 % size, fading in.
  const qreal rise = progress(ms, 0, kFadeMs);
  p.save();
  p.setOpacity(rise);
  const qreal scale = 0.94 + 0.06 * rise;
  // At rise 0 the icon sits 8 px low; it reaches its place as rise reaches 1.
  const QPointF centre(kWidth / 2.0, y + kIconSize / 2.0 + 8 * (1 - rise));
  p.translate(centre);
  p.scale(scale, scale);
  p.drawPixmap(QRectF(-kIconSize / 2.0, -kIconSize / 2.0, kIconSize, kIconSize), icon_, QRectF(icon_.rect()));
  p.restore();
  y += kIconSize + kGap;

  p.save();
  p.setOpacity(progress(ms, 100, kFadeMs));
  p.setFont(nameFont);
  const qreal firstWidth = nameMetrics.horizontalAdvance(first);
  // Both halves are centred as one word, and the second is drawn where the first ends.
  qreal x = (kWidth - nameMetrics.horizontalAdvance(first + second)) / 2.0;
  const qreal nameBaseline = y + nameMetrics.ascent();
  p.setPen(kText);
  p.drawText(QPointF(x, nameBaseline), first);
  p.setPen(kAccent);
  p.drawText(QPointF(x + firstWidth, nameBaseline), second);
  p.restore();
  y += nameHeight + (kGap - 12);

  p.save();
  p.setOpacity(progress(ms, 200, kFadeMs));
  p.setFont(tagFont);
  p.setPen(kTagLine);
  // Letter spacing also follows the last letter; leave it out of the centring.
  x = (kWidth - (tagMetrics.horizontalAdvance(tagLine) - 0.22 * 11)) / 2.0;
  p.drawText(QPointF(x, y + tagMetrics.ascent()), tagLine);
  p.restore();
  y += tagHeight + kGap + 6;

  // The endless bar: a 40 % segment slides from just outside the left end to
  // beyond the right end every 1.1 s, easing in and out.
  const QRectF track((kWidth - kBarWidth) / 2.0, y, kBarWidth, kBarHeight);
  QPainterPath trackPath;
  trackPath.addRoundedRect(track, kBarHeight / 2.0, kBarHeight / 2.0);
  p.fillPath(trackPath, kTrack);
  // The phase runs from 0 to 1 every 1100 ms. At 0 the 72 px segment ends at the track's left end,
  // and at 1 it starts at the right end.
  const qreal phase = QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(qreal(ms % kSlideMs) / kSlideMs);
  const qreal segment = 0.4 * kBarWidth;
  const qreal left = track.left() - segment + phase * (kBarWidth + segment);
  p.save();
  // Clipping to the rounded track hides the parts of the segment that lie outside it.
  p.setClipPath(trackPath);
  QPainterPath segmentPath;
  segmentPath.addRoundedRect(QRectF(left, track.top(), segment, kBarHeight), kBarHeight / 2.0, kBarHeight / 2.0);
  p.fillPath(segmentPath, kAccent);
  p.restore();

  p.fillRect(QRectF(0, kHeight - kStripHeight, kWidth, kStripHeight), kAccent);
}

}  // namespace kantholz::app
