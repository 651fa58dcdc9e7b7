/*
 * Draws the stage backdrop and keeps two overlay widgets, the head and the view bar, placed by
 * hand over a viewer that fills the stage. Stage has no layout: placeOverlays sets the head across
 * the top and centres the bar at the bottom, and it runs on each resize and each LayoutRequest.
 * StageHead delays its busy chip with a single-shot timer so short busy spells never show it.
 * BusyRing repaints from the stepped animation's phase.
 */
#include "ui/window/stage.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRadialGradient>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/common/icons.h"
#include "ui/common/plain_text.h"
#include "ui/common/stepped_animation.h"
#include "ui/common/theme.h"

namespace kantholz::ui {
namespace {
constexpr int kHeadTop = 16;
constexpr int kHeadSide = 18;
constexpr int kBarBottom = 16;
// 960 ms split into 80 ms steps gives 12 steps per turn, roughly one turn a second.
constexpr int kTurnMs = 960;
constexpr int kTurnStepMs = 80;
// The description is capped at about this many average characters per line.
constexpr int kDescriptionChars = 46;

}  // namespace

// --- BusyRing -------------------------------------------------------------

BusyRing::BusyRing(QWidget* parent) : QWidget(parent) {
  setFixedSize(12, 12);
  turn_ = new SteppedAnimation(kTurnMs, kTurnStepMs, this);
  connect(turn_, &SteppedAnimation::stepped, this, [this] { update(); });
}

void BusyRing::setSpinning(bool on) {
  // Under reduced motion the animation never starts, so the ring does not turn.
  if (on && !Theme::reducedMotion()) {
    turn_->start();
  } else {
    turn_->stop();
  }
}

bool BusyRing::isSpinning() const { return turn_->isRunning(); }

void BusyRing::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The 1.5 px inset keeps the 2 px pen inside the 12 by 12 widget.
  const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
  QColor track = Theme::color(QStringLiteral("accent"));
  track.setAlphaF(0.25);
  p.setPen(QPen(track, 2));
  p.drawEllipse(r);
  p.setPen(QPen(Theme::color(QStringLiteral("accent")), 2, Qt::SolidLine, Qt::RoundCap));
  // Qt angles are in sixteenths of a degree. The arc starts at 12 o'clock and moves clockwise as
  // the phase runs from 0 to 1, spanning 100 degrees clockwise; at phase 0.25 it starts at 3
  // o'clock.
  p.drawArc(r, static_cast<int>((90 - turn_->phase() * 360) * 16), -100 * 16);
}

// --- StageHead --------------------------------------------------------------

StageHead::StageHead(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("stageHead"));
  // The head lets the pointer through, so drags and clicks over it reach the viewer beneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(14);

  auto* titles = new QVBoxLayout;
  titles->setSpacing(3);
  title_ = plainLabel(QString(), "stageTitle", this);
  description_ = plainLabel(QString(), "stageDescription", this);
  description_->setWordWrap(true);
  titles->addWidget(title_);
  titles->addWidget(description_);
  row->addLayout(titles);

  sizeChip_ = plainLabel(QString(), "sizeChip", this);
  sizeChip_->hide();
  row->addWidget(sizeChip_, 0, Qt::AlignTop);
  row->addStretch(1);

  busyChip_ = new QFrame(this);
  busyChip_->setObjectName(QStringLiteral("busyChip"));
  auto* busyRow = new QHBoxLayout(busyChip_);
  busyRow->setContentsMargins(10, 5, 12, 5);
  busyRow->setSpacing(8);
  ring_ = new BusyRing(busyChip_);
  busyRow->addWidget(ring_);
  QLabel* busyText = plainLabel(QString(), "busyText", busyChip_);
  busyText->setText(QStringLiteral("Berechne …"));
  busyRow->addWidget(busyText);
  busyChip_->hide();
  busyDelay_ = new QTimer(this);
  busyDelay_->setSingleShot(true);
  busyDelay_->setInterval(kBusyDelayMs);
  // setBusy(false) stops the timer, so this only runs when the busy state lasted the whole delay.
  connect(busyDelay_, &QTimer::timeout, this, [this] {
    busyChip_->show();
    ring_->setSpinning(true);
  });
  row->addWidget(busyChip_, 0, Qt::AlignTop);
}

void StageHead::setTemplate(const QString& name, const QString& description) {
  title_->setText(name);
  description_->setText(description);
  // About 46 characters per line; a shorter text keeps its own width.
  const QFontMetrics metrics = description_->fontMetrics();
  description_->setFixedWidth(
      std::min(metrics.averageCharWidth() * kDescriptionChars, metrics.horizontalAdvance(description) + 2));
  description_->setVisible(!description.isEmpty());
}

void StageHead::setSizeText(const QString& text) {
  sizeChip_->setText(text);
  sizeChip_->setVisible(!text.isEmpty());
}

QString StageHead::title() const { return title_->text(); }
QString StageHead::sizeText() const { return sizeChip_->text(); }

void StageHead::setBusy(bool busy) {
  // Repeated busy calls do not restart the timer, so the delay counts from the first one.
  if (busy == busy_) return;
  busy_ = busy;
  if (busy) {
    busyDelay_->start();
    return;
  }
  // Stopping the timer cancels a chip that was due to appear but has not yet.
  busyDelay_->stop();
  busyChip_->hide();
  ring_->setSpinning(false);
}

// isVisibleTo(this) ignores whether the window itself is on screen.
bool StageHead::isBusyShown() const { return busyChip_->isVisibleTo(this); }

// --- ViewBar ----------------------------------------------------------------

ViewBar::ViewBar(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("viewBar"));
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(6, 6, 6, 6);
  row_->setSpacing(4);
  auto iconButton = [this](const QString& icon, const QString& tip) {
    auto* b = new QToolButton(this);
    b->setProperty("class", QStringLiteral("viewBarButton"));
    b->setIcon(themedIcon(icon));
    b->setIconSize(QSize(18, 18));
    b->setToolTip(tip);
    // The buttons start disabled; the getters let the owner enable them.
    b->setEnabled(false);
    b->setCursor(Qt::PointingHandCursor);
    row_->addWidget(b);
    return b;
  };
  undo_ = iconButton(QStringLiteral("undo"), QStringLiteral("Rückgängig (Strg+Z)"));
  undo_->setObjectName(QStringLiteral("undoButton"));
  redo_ = iconButton(QStringLiteral("redo"), QStringLiteral("Wiederholen (Strg+Y)"));
  redo_->setObjectName(QStringLiteral("redoButton"));
  row_->addWidget(separator(this));
  connect(undo_, &QToolButton::clicked, this, &ViewBar::undoClicked);
  connect(redo_, &QToolButton::clicked, this, &ViewBar::redoClicked);
}

QFrame* ViewBar::separator(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setObjectName(QStringLiteral("viewBarSeparator"));
  line->setFixedSize(1, 20);
  return line;
}

// --- Stage ------------------------------------------------------------------

Stage::Stage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("stage"));
  head_ = new StageHead(this);
  viewBar_ = new ViewBar(this);
}

void Stage::setViewer(QWidget* viewer) {
  viewer_ = viewer;
  // The viewer is reparented and lowered under the overlays, and both overlays are raised, so the
  // order holds whatever the viewer's previous parent was.
  viewer_->setParent(this);
  viewer_->setGeometry(rect());
  viewer_->lower();
  viewer_->show();
  head_->raise();
  viewBar_->raise();
}

void Stage::paintEvent(QPaintEvent*) {
  // An elliptical glow a fifth of the height from the top, fading into the
  // window background at 70 % of its radii (120 % of the width, 90 % of the height).
  QPainter p(this);
  const QRectF r = rect();
  p.fillRect(r, Theme::color(QStringLiteral("bg")));
  // A zero size is left as a plain fill, since rx and ry divide below.
  if (r.width() <= 0 || r.height() <= 0) return;
  const qreal rx = r.width() * 1.2;
  const qreal ry = r.height() * 0.9;
  // The gradient has a unit radius; the painter transform stretches it into an ellipse with radii
  // rx and ry around (width/2, height/5). Example: at 1000 by 500 px the centre is (500, 100), the
  // radii are 1200 and 450, and the colour reaches the background 840 px and 315 px out.
  QRadialGradient glow(QPointF(0, 0), 1.0);
  glow.setColorAt(0, Theme::color(QStringLiteral("stageGlow")));
  glow.setColorAt(0.7, Theme::color(QStringLiteral("bg")));
  glow.setColorAt(1, Theme::color(QStringLiteral("bg")));
  p.translate(r.width() / 2, r.height() / 5);
  p.scale(rx, ry);
  // The rectangle is the widget's own rect expressed in the scaled, translated coordinates, so the
  // fill still covers exactly the stage.
  p.fillRect(QRectF(-r.width() / 2 / rx, -r.height() / 5 / ry, r.width() / rx, r.height() / ry), glow);
}

void Stage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (viewer_) viewer_->setGeometry(rect());
  placeOverlays();
}

bool Stage::event(QEvent* event) {
  // The overlays follow their own size changes (a longer title, new buttons).
  if (event->type() == QEvent::LayoutRequest) placeOverlays();
  return QWidget::event(event);
}

void Stage::placeOverlays() {
  // The width is clamped at zero for a stage narrower than both side margins.
  const int width = std::max(0, this->width() - 2 * kHeadSide);
  // heightForWidth gives the head the height that the wrapped description needs at this width.
  const int headHeight = head_->hasHeightForWidth() ? head_->heightForWidth(width) : head_->sizeHint().height();
  head_->setGeometry(kHeadSide, kHeadTop, width, headHeight);
  const QSize bar = viewBar_->sizeHint();
  // The bar is centred horizontally, and its bottom edge sits 16 px above the stage's bottom edge.
  viewBar_->setGeometry((this->width() - bar.width()) / 2, height() - kBarBottom - bar.height(), bar.width(),
                        bar.height());
}

}  // namespace kantholz::ui
