// The small controls the parameter form, the element properties and the
// print panel are made of: collapsible sections, the number field (slider
// and German number entry), the switch and the colour swatch, and the
// number texts they show.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QString>
#include <QWidget>

#include <optional>

#include "ui/common/plain_text.h"

class QVBoxLayout;

namespace kantholz::ui {

// --- number texts -----------------------------------------------------------

// Digits after the point in the shortest decimal writing of `step`
// (1 -> 0, 0.5 -> 1, 0.05 -> 2).
int stepDecimals(double step);
// Rounded to `decimals` places, halves upwards.
double roundToDecimals(double value, int decimals);
// German number text with exactly `decimals` places: 12,50; never "-0".
QString germanNumber(double value, int decimals);
// An entry as typed: white space removed, the first comma read as the
// point, then a plain decimal number. Empty reads as 0; anything else that
// is not a finite number gives none.
std::optional<double> readGermanNumber(const QString& text);

// --- section ----------------------------------------------------------------

class SectionHeader : public QAbstractButton {
  Q_OBJECT
 public:
  explicit SectionHeader(const QString& title, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont spacedFont() const;
};

// A collapsible section: a header with the title in capitals and a body.
// Without a header (`flat`) the body stands on its own.
class Section : public QWidget {
  Q_OBJECT
 public:
  Section(const QString& title, bool flat, QWidget* parent = nullptr);
  QVBoxLayout* bodyLayout() const { return bodyLayout_; }
  QWidget* body() const { return body_; }
  SectionHeader* header() const { return header_; }
  QString title() const { return title_; }
  bool isOpen() const;
  void setOpen(bool open);

 signals:
  void openChanged(bool open);

 private:
  QString title_;
  SectionHeader* header_ = nullptr;
  QWidget* body_;
  QVBoxLayout* bodyLayout_;
};

// --- number field -------------------------------------------------------------

// A slider that leaves the mouse wheel to the scrolling inspector.
class FormSlider : public QSlider {
  Q_OBJECT
 public:
  explicit FormSlider(QWidget* parent = nullptr);

 protected:
  void wheelEvent(QWheelEvent* event) override;
};

// A drop-down list that leaves the mouse wheel to the scrolling inspector.
class FormComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit FormComboBox(QWidget* parent = nullptr);

 protected:
  void wheelEvent(QWheelEvent* event) override;
  // The style sheet leaves the arrow out; it is drawn in the text colour.
  void paintEvent(QPaintEvent* event) override;
};

// The number entry: Arrow Up / Down ask for a step (Shift: ten) instead of
// their ordinary effect.
class NumberEntry : public QLineEdit {
  Q_OBJECT
 public:
  explicit NumberEntry(QWidget* parent = nullptr);

 signals:
  void stepRequested(int steps);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// Slider from min to max in steps of `step`, the entry beside it (92 px,
// right-aligned) and the unit. `edited` reports every value the user
// makes; setValue shows a value without reporting it.
class NumberField : public QWidget {
  Q_OBJECT
 public:
  NumberField(double min, double max, double step, const QString& unit, QWidget* parent = nullptr);

  // Shows a value the user is making (the entry keeps what is typed into it
  // while it has the focus).
  void setValue(double value);
  // Shows a value that comes from elsewhere (undo, a preset, a coupled
  // value): in the entry too, dropping a number typed but not committed.
  void showValue(double value);
  double value() const { return value_; }
  FormSlider* slider() const { return slider_; }
  NumberEntry* entry() const { return entry_; }
  QLabel* unitLabel() const { return unit_; }
  // The entry's text for a value: German, with the step's decimals.
  QString displayText(double value) const;

 signals:
  void edited(double value);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void commitEntry();
  void step(int steps);
  void sliderMoved(int position);
  void store(double value);
  void showInEntry();
  void showInSlider();

  double min_;
  double max_;
  double step_;
  int decimals_;      // of the entry's display
  int gridDecimals_;  // of the slider's positions (step and minimum)
  double value_ = 0;
  FormSlider* slider_;
  NumberEntry* entry_;
  QLabel* unit_;
  QString shown_;  // what the entry showed last; committing it again changes nothing
};

// --- switch and swatch --------------------------------------------------------

// An on/off switch: a 34 × 20 track, accent when on. Colours come from the
// style sheet (qproperty-trackColor, qproperty-trackOnColor,
// qproperty-knobColor, qproperty-knobOnColor).
class ToggleSwitch : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(QColor trackColor MEMBER trackColor_ DESIGNABLE true)
  Q_PROPERTY(QColor trackOnColor MEMBER trackOnColor_ DESIGNABLE true)
  Q_PROPERTY(QColor knobColor MEMBER knobColor_ DESIGNABLE true)
  Q_PROPERTY(QColor knobOnColor MEMBER knobOnColor_ DESIGNABLE true)
 public:
  explicit ToggleSwitch(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {34, 20}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor trackColor_{0x32, 0x37, 0x42};
  QColor trackOnColor_{0xff, 0x7a, 0x1a};
  QColor knobColor_{0xa9, 0xae, 0xb9};
  QColor knobOnColor_{0x1a, 0x0d, 0x03};
};

// The mark of a choice: a check box (rounded square with a tick) or, when
// `round`, a radio button (circle with a dot). Filled with the accent
// colour while checked; colours from the style sheet.
class ChoiceMark : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(QColor boxColor MEMBER boxColor_ DESIGNABLE true)
  Q_PROPERTY(QColor edgeColor MEMBER edgeColor_ DESIGNABLE true)
  Q_PROPERTY(QColor onColor MEMBER onColor_ DESIGNABLE true)
  Q_PROPERTY(QColor markColor MEMBER markColor_ DESIGNABLE true)
 public:
  explicit ChoiceMark(bool round, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {18, 18}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool round_;
  QColor boxColor_{0x1a, 0x1d, 0x23};
  QColor edgeColor_{0x32, 0x37, 0x42};
  QColor onColor_{0xff, 0x7a, 0x1a};
  QColor markColor_{0x1a, 0x0d, 0x03};
};

// One colour of a colour choice: a 24 px circle in the option's colour,
// ringed with the accent colour while it is the current one.
class ColorSwatch : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(QColor ringColor MEMBER ringColor_ DESIGNABLE true)
  Q_PROPERTY(QColor edgeColor MEMBER edgeColor_ DESIGNABLE true)
 public:
  ColorSwatch(const QColor& fill, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {30, 30}; }
  QColor fill() const { return fill_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor fill_;
  QColor ringColor_{0xff, 0x7a, 0x1a};
  QColor edgeColor_{0x32, 0x37, 0x42};
};

// The swatches of a colour choice, in as many lines as the width needs.
class SwatchRow : public QWidget {
  Q_OBJECT
 public:
  explicit SwatchRow(QWidget* parent = nullptr);
  void addSwatch(ColorSwatch* swatch);
  const QList<ColorSwatch*>& swatches() const { return swatches_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int perLine(int width) const;
  QList<ColorSwatch*> swatches_;
};

}  // namespace kantholz::ui
