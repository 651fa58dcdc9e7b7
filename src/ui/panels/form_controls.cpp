/*
 * Widgets the parameter form is built from, plus the German number texts they show. NumberField
 * ties a FormSlider and a NumberEntry to one stored value_: slider positions map to min_ +
 * position × step_, and the entry shows germanNumber(value_). The entry also remembers that text
 * in shown_, so an untouched entry never commits, and every user change ends in the edited signal.
 * Section pairs a checkable SectionHeader (checked means open) with a body that it hides and
 * shows. The switch, check mark and swatch paint themselves from colour properties the style sheet
 * can set, and SwatchRow places its swatches by hand in evenly filled lines.
 */
#include "ui/panels/form_controls.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kantholz::ui {

// --- number texts -----------------------------------------------------------

int stepDecimals(double step) {
  // Shortest round-trip writing, e.g. 0.05 gives "0.05"; a conversion error gives 0 decimals.
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, step);
  if (ec != std::errc()) return 0;
  const std::string text(buf, end);
  // Shortest writing may use an exponent for very small or large steps.
  const auto e = text.find_first_of("eE");
  const std::string mantissa = text.substr(0, e);
  const int exponent = e == std::string::npos ? 0 : std::stoi(text.substr(e + 1));
  const auto point = mantissa.find('.');
  const int fraction = point == std::string::npos ? 0 : static_cast<int>(mantissa.size() - point - 1);
  return std::max(0, fraction - exponent);
}

double roundToDecimals(double value, int decimals) {
  // Adding 0.5 before floor rounds halves toward plus infinity: 1.25 at one place becomes
  // floor(13.0) / 10 = 1.3, and -2.5 at none becomes floor(-2.0) = -2.
  const double scale = std::pow(10.0, decimals);
  return std::floor(value * scale + 0.5) / scale;
}

QString germanNumber(double value, int decimals) {
  // The 'f' format uses no grouping and no exponent, so the text holds at most one point, which
  // the replace below turns into the decimal comma.
  QString text = QString::number(roundToDecimals(value, decimals), 'f', decimals);
  // A value that rounds to zero from below is still zero.
  static const QRegularExpression negativeZero(QStringLiteral("^-0(\\.0*)?$"));
  // Only a text that is all zeros after the minus, such as "-0" or "-0.00", loses its sign;
  // "-0.01" keeps it.
  if (negativeZero.match(text).hasMatch()) text.remove(0, 1);
  text.replace(QLatin1Char('.'), QLatin1Char(','));
  return text;
}

std::optional<double> readGermanNumber(const QString& text) {
  QString s;
  for (QChar c : text)
    if (!c.isSpace()) s.append(c);
  // Empty or blank input reads as 0, which callers then clamp into their range.
  if (s.isEmpty()) return 0.0;
  const qsizetype comma = s.indexOf(QLatin1Char(','));
  // Only the first comma becomes a point; a second comma, or a comma after a point as in
  // "1.000,5", leaves a text the pattern below rejects.
  if (comma >= 0) s[comma] = QLatin1Char('.');
  // Accepts an optional sign, digits with an optional point ("5.", "12.5") or a point followed by
  // digits (".5"), and an optional exponent; nothing else.
  static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
  if (!decimal.match(s).hasMatch()) return std::nullopt;
  bool ok = false;
  const double value = s.toDouble(&ok);
  // Overflowing input such as "1e999" gives none rather than infinity.
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

// --- section ----------------------------------------------------------------

SectionHeader::SectionHeader(const QString& title, QWidget* parent) : QAbstractButton(parent) {
  setObjectName(QStringLiteral("sectionHeader"));
  // The title is stored in capitals as the button's text, which paintEvent draws and sizeHint
  // measures.
  setText(title.toUpper());
  setCheckable(true);
  // Checked means open; Section hides its body when the header is unchecked.
  setChecked(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setContentsMargins(0, 10, 0, 8);
}

QFont SectionHeader::spacedFont() const {
  // Capitals read better spaced out; style sheets cannot set letter spacing.
  QFont f = font();
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.9);
  return f;
}

QSize SectionHeader::sizeHint() const {
  const QFontMetrics metrics(spacedFont());
  const QMargins m = contentsMargins();
  // The extra 24 px leave room for the chevron drawn at the right end.
  return {metrics.horizontalAdvance(text()) + 24 + m.left() + m.right(), metrics.height() + m.top() + m.bottom()};
}

void SectionHeader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QStyleOption option;
  option.initFrom(this);
  // Background, border and padding from the style sheet.
  style()->drawPrimitive(QStyle::PE_Widget, &option, &p, this);
  const QRect area = contentsRect();
  const QColor ink = palette().color(QPalette::ButtonText);
  p.setPen(ink);
  p.setFont(spacedFont());
  // The text stops 18 px short of the right edge so a long title does not run into the chevron.
  p.drawText(area.adjusted(0, 0, -18, 0), Qt::AlignVCenter | Qt::AlignLeft, text());

  // The chevron: down while open, right while closed.
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(ink, 1.5);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  // The chevron is centred 6 px in from the right of the contents rect, its arms reaching 4 px
  // either way.
  const QPointF c(area.right() - 6, area.center().y() + 0.5);
  QPainterPath chevron;
  if (isChecked()) {
    chevron.moveTo(c + QPointF(-4, -2));
    chevron.lineTo(c + QPointF(0, 2));
    chevron.lineTo(c + QPointF(4, -2));
  } else {
    chevron.moveTo(c + QPointF(-2, -4));
    chevron.lineTo(c + QPointF(2, 0));
    chevron.lineTo(c + QPointF(-2, 4));
  }
  p.drawPath(chevron);
}

Section::Section(const QString& title, bool flat, QWidget* parent) : QWidget(parent), title_(title) {
  setObjectName(flat ? QStringLiteral("flatSection") : QStringLiteral("formSection"));
  setAttribute(Qt::WA_StyledBackground);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (!flat) {
    header_ = new SectionHeader(title, this);
    layout->addWidget(header_);
    // The lambda reads body_, which is only assigned below; this works because the header was
    // already checked in its own constructor, so toggled cannot fire before the body exists.
    connect(header_, &QAbstractButton::toggled, this, [this](bool open) {
      body_->setVisible(open);
      emit openChanged(open);
    });
  }
  body_ = new QWidget(this);
  body_->setObjectName(QStringLiteral("sectionBody"));
  bodyLayout_ = new QVBoxLayout(body_);
  bodyLayout_->setContentsMargins(0, 0, 0, 0);
  bodyLayout_->setSpacing(14);
  layout->addWidget(body_);
}

// A flat section has no header and counts as always open; setOpen does nothing for it.
bool Section::isOpen() const { return !header_ || header_->isChecked(); }

void Section::setOpen(bool open) {
  if (header_) header_->setChecked(open);
}

// --- number field -------------------------------------------------------------

FormSlider::FormSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setObjectName(QStringLiteral("formSlider"));
  setMinimumWidth(48);
  setCursor(Qt::PointingHandCursor);
}

// Ignoring the event lets Qt pass it on to the parent, so the wheel scrolls the inspector instead
// of changing the value.
void FormSlider::wheelEvent(QWheelEvent* event) { event->ignore(); }

FormComboBox::FormComboBox(QWidget* parent) : QComboBox(parent) {
  setObjectName(QStringLiteral("formSelect"));
  setCursor(Qt::PointingHandCursor);
  // Long option texts must not widen the inspector.
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  setMinimumContentsLength(8);
}

void FormComboBox::wheelEvent(QWheelEvent* event) { event->ignore(); }

void FormComboBox::paintEvent(QPaintEvent* event) {
  QComboBox::paintEvent(event);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText), 1.5);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  // The arrow sits 15 px from the right edge, vertically centred, as a downward chevron.
  const QPointF c(width() - 15, height() / 2.0 + 0.5);
  QPainterPath chevron;
  chevron.moveTo(c + QPointF(-4, -2));
  chevron.lineTo(c + QPointF(0, 2));
  chevron.lineTo(c + QPointF(4, -2));
  p.drawPath(chevron);
}

NumberEntry::NumberEntry(QWidget* parent) : QLineEdit(parent) {
  setObjectName(QStringLiteral("numberEntry"));
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  setFixedWidth(92);
}

void NumberEntry::keyPressEvent(QKeyEvent* event) {
  // The arrows are consumed here and never reach QLineEdit; Shift makes a step of ten.
  if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
    const int steps = event->modifiers() & Qt::ShiftModifier ? 10 : 1;
    emit stepRequested(event->key() == Qt::Key_Up ? steps : -steps);
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
  // Enter commits by leaving the entry.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) clearFocus();
}

NumberField::NumberField(double min, double max, double step, const QString& unit, QWidget* parent)
    : QWidget(parent),
      min_(min),
      max_(std::max(min, max)),
      step_(step > 0 ? step : 1),
      decimals_(stepDecimals(step_)),
      gridDecimals_(std::max(stepDecimals(step_), stepDecimals(min))) {
  setObjectName(QStringLiteral("numberField"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);

  slider_ = new FormSlider(this);
  // The tiny bias absorbs division error: 0 to 0.3 in steps of 0.1 gives 2.9999999999999996, which
  // would otherwise floor to 2 positions instead of 3.
  slider_->setRange(0, static_cast<int>(std::floor((max_ - min_) / step_ + 1e-9)));
  slider_->setSingleStep(1);
  // A page is a tenth of the range but at least one position: 25 positions page by 2.
  slider_->setPageStep(std::max(1, slider_->maximum() / 10));
  layout->addWidget(slider_, 1);

  entry_ = new NumberEntry(this);
  entry_->installEventFilter(this);
  layout->addWidget(entry_);

  // Counts have no unit; the empty column keeps their entries in line with
  // the others.
  unit_ = plainLabel(unit, QStringLiteral("numberUnit"), this);
  layout->addWidget(unit_);

  connect(slider_, &QSlider::valueChanged, this, &NumberField::sliderMoved);
  connect(entry_, &QLineEdit::editingFinished, this, &NumberField::commitEntry);
  connect(entry_, &NumberEntry::stepRequested, this, &NumberField::step);
}

QString NumberField::displayText(double value) const { return germanNumber(value, decimals_); }

void NumberField::setValue(double value) {
  value_ = value;
  showInSlider();
  if (!entry_->hasFocus()) showInEntry();
}

void NumberField::showValue(double value) {
  value_ = value;
  showInSlider();
  showInEntry();
}

bool NumberField::eventFilter(QObject* watched, QEvent* event) {
  // Leaving the entry without committing anything new shows the value again
  // (the slider may have moved meanwhile).
  if (watched == entry_ && event->type() == QEvent::FocusOut && entry_->text() == shown_) showInEntry();
  return QWidget::eventFilter(watched, event);
}

void NumberField::commitEntry() {
  // Committing what the entry already showed would round the value to the
  // shown decimals; only a typed text counts.
  if (entry_->text() == shown_) return;
  const std::optional<double> typed = readGermanNumber(entry_->text());
  if (!typed) {
    // Text that is not a number is discarded and the stored value shown again; nothing is emitted.
    showInEntry();
    return;
  }
  // Typed values are clamped but not rounded: "12,345" in a one-decimal field stores 12.345 while
  // the entry shows "12,3". An empty entry reads as 0 and is clamped to min or max when 0 lies
  // outside the range.
  store(std::clamp(*typed, min_, max_));
  showInEntry();
  showInSlider();
  emit edited(value_);
}

void NumberField::step(int steps) {
  // The typed number when there is one, else the stored value.
  double base = value_;
  // Empty text is excluded explicitly because readGermanNumber reads it as 0, which would step
  // from zero.
  if (entry_->text() != shown_)
    if (auto typed = readGermanNumber(entry_->text()); typed && !entry_->text().trimmed().isEmpty()) base = *typed;
  // Clamped first, then rounded to the entry's places: value 2.5, step 0.5 and Shift+Up give 2.5 +
  // 10 × 0.5 = 7.5, or max if that is smaller.
  const double next = roundToDecimals(std::clamp(base + steps * step_, min_, max_), decimals_);
  store(next);
  showInEntry();
  showInSlider();
  emit edited(value_);
}

void NumberField::sliderMoved(int position) {
  // For example, min 0 and step 0.1 at position 3 give 0.30000000000000004, which rounds to 0.3;
  // the cap keeps the last position from passing max.
  const double next = std::min(max_, roundToDecimals(min_ + position * step_, gridDecimals_));
  // Nothing is reported when the position maps to the value already stored.
  if (next == value_) return;
  store(next);
  // While the entry has the focus, its typed text is left alone; eventFilter shows the new value
  // when the focus leaves.
  if (!entry_->hasFocus()) showInEntry();
  emit edited(value_);
}

void NumberField::store(double value) { value_ = value; }

void NumberField::showInEntry() {
  shown_ = displayText(value_);
  entry_->setText(shown_);
}

void NumberField::showInSlider() {
  // Blocking keeps programmatic positioning from reaching sliderMoved and reporting an edit.
  const QSignalBlocker block(slider_);
  // A non-finite value puts the slider at the start; any other is rounded to the nearest position
  // and clamped into the range.
  const double position = std::isfinite(value_) ? std::round((value_ - min_) / step_) : 0;
  slider_->setValue(static_cast<int>(std::clamp(position, 0.0, static_cast<double>(slider_->maximum()))));
}

// --- switch and swatch --------------------------------------------------------

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
  setObjectName(QStringLiteral("formSwitch"));
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(34, 20);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset keeps the antialiased edge inside the widget.
  const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(Qt::NoPen);
  p.setBrush(isChecked() ? trackOnColor_ : trackColor_);
  p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
  // The knob sits 3 px in from the track on every side: a 19 px high track gives a 13 px knob.
  const double d = track.height() - 6;
  const double x = isChecked() ? track.right() - 3 - d : track.left() + 3;
  p.setBrush(isChecked() ? knobOnColor_ : knobColor_);
  p.drawEllipse(QRectF(x, track.top() + 3, d, d));
  if (hasFocus()) {
    p.setBrush(Qt::NoBrush);
    // The focus ring is an accent outline over the track, drawn in either state.
    p.setPen(QPen(trackOnColor_, 1));
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
  }
}

ChoiceMark::ChoiceMark(bool round, QWidget* parent) : QAbstractButton(parent), round_(round) {
  setObjectName(QStringLiteral("choiceMark"));
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(18, 18);
}

void ChoiceMark::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A disabled mark is drawn at 40 % opacity.
  if (!isEnabled()) p.setOpacity(0.4);
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  const bool on = isChecked();
  p.setPen(QPen(on || hasFocus() ? onColor_ : edgeColor_, 1.2));
  // A checked box is filled with the accent; a checked radio keeps the box colour and gets a dot
  // instead.
  p.setBrush(on && !round_ ? onColor_ : boxColor_);
  if (round_)
    p.drawEllipse(box);
  else
    p.drawRoundedRect(box, 4, 4);
  if (!on) return;
  if (round_) {
    p.setPen(Qt::NoPen);
    p.setBrush(onColor_);
    // A 9 px dot (radius 4.5) in the centre.
    p.drawEllipse(box.center(), 4.5, 4.5);
    return;
  }
  QPen tick(markColor_, 2);
  tick.setCapStyle(Qt::RoundCap);
  tick.setJoinStyle(Qt::RoundJoin);
  p.setPen(tick);
  p.setBrush(Qt::NoBrush);
  const QPointF c = box.center();
  QPainterPath path;
  path.moveTo(c + QPointF(-4, 0.2));
  path.lineTo(c + QPointF(-1.2, 3));
  path.lineTo(c + QPointF(4, -2.6));
  p.drawPath(path);
}

ColorSwatch::ColorSwatch(const QColor& fill, QWidget* parent) : QAbstractButton(parent), fill_(fill) {
  setObjectName(QStringLiteral("colorSwatch"));
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(30, 30);
}

void ColorSwatch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF c = QRectF(rect()).center();
  // 24 px disc with a hairline edge so that dark colours stay visible.
  p.setPen(QPen(edgeColor_, 1));
  p.setBrush(fill_);
  p.drawEllipse(c, 11.5, 11.5);
  if (isChecked() || hasFocus()) {
    // The keyboard focus shows as a thin ring, the current colour as a full one.
    p.setBrush(Qt::NoBrush);
    // Checked gives a 2 px ring, focus alone a 1 px one; a radius of 14 keeps the ring inside the
    // 30 px widget.
    p.setPen(QPen(ringColor_, isChecked() ? 2 : 1));
    p.drawEllipse(c, 14, 14);
  }
}

namespace {
constexpr int kSwatch = 30;
constexpr int kSwatchGap = 2;
}  // namespace

SwatchRow::SwatchRow(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("swatchRow"));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void SwatchRow::addSwatch(ColorSwatch* swatch) {
  // Reparenting makes the row the swatch's owner, and updateGeometry makes the layout ask
  // heightForWidth again.
  swatch->setParent(this);
  swatches_.append(swatch);
  updateGeometry();
}

int SwatchRow::perLine(int width) const {
  // As many as fit, spread evenly over the lines (5 + 5 rather than 8 + 2).
  const int fit = std::max(1, (width + kSwatchGap) / (kSwatch + kSwatchGap));
  const int n = std::max(1, static_cast<int>(swatches_.size()));
  const int lines = (n + fit - 1) / fit;
  return (n + lines - 1) / lines;
}

int SwatchRow::heightForWidth(int width) const {
  const int lines =
      swatches_.isEmpty() ? 0 : (static_cast<int>(swatches_.size()) + perLine(width) - 1) / perLine(width);
  return lines * kSwatch + std::max(0, lines - 1) * kSwatchGap;
}

QSize SwatchRow::sizeHint() const {
  const int n = static_cast<int>(swatches_.size());
  // The preferred size puts all swatches on one line.
  return {n * kSwatch + std::max(0, n - 1) * kSwatchGap, kSwatch};
}

QSize SwatchRow::minimumSizeHint() const { return {kSwatch, kSwatch}; }

void SwatchRow::resizeEvent(QResizeEvent*) {
  // perLine is at least 1, so the modulo and division are defined; swatches keep their fixed size
  // and are only moved.
  const int n = perLine(width());
  for (int i = 0; i < swatches_.size(); ++i)
    swatches_[i]->move((i % n) * (kSwatch + kSwatchGap), (i / n) * (kSwatch + kSwatchGap));
}

}  // namespace kantholz::ui
