// The stage in the middle of the window: the background the preview draws
// on, the stage head over its top edge (name, description, size chip, busy
// chip) and the view bar at its bottom centre.
#pragma once

#include <QFrame>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QTimer;
class QToolButton;

namespace kantholz::ui {

class SteppedAnimation;

// The spinning ring of the busy chip: it turns in steps, a dozen times a
// second, and repaints only itself.
class BusyRing : public QWidget {
  Q_OBJECT
 public:
  explicit BusyRing(QWidget* parent = nullptr);
  void setSpinning(bool on);
  bool isSpinning() const;
  QSize sizeHint() const override { return {12, 12}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  SteppedAnimation* turn_;
};

class StageHead : public QWidget {
  Q_OBJECT
 public:
  explicit StageHead(QWidget* parent = nullptr);
  void setTemplate(const QString& name, const QString& description);
  void setSizeText(const QString& text);
  // The chip "Berechne …" shows once the model has been behind the values
  // for a moment (a quick build never flashes it) and goes at once.
  static constexpr int kBusyDelayMs = 200;
  void setBusy(bool busy);
  bool isBusy() const { return busy_; }
  bool isBusyShown() const;
  QString title() const;
  QString sizeText() const;

 private:
  QLabel* title_;
  QLabel* description_;
  QLabel* sizeChip_;
  QFrame* busyChip_;
  BusyRing* ring_;
  QTimer* busyDelay_;
  bool busy_ = false;
};

class ViewBar : public QFrame {
  Q_OBJECT
 public:
  explicit ViewBar(QWidget* parent = nullptr);
  QToolButton* undoButton() const { return undo_; }
  QToolButton* redoButton() const { return redo_; }
  // Where the camera buttons and the bed toggle go, after the separator.
  QHBoxLayout* buttonRow() const { return row_; }
  static QFrame* separator(QWidget* parent);

 signals:
  void undoClicked();
  void redoClicked();

 private:
  QHBoxLayout* row_;
  QToolButton* undo_;
  QToolButton* redo_;
};

class Stage : public QWidget {
  Q_OBJECT
 public:
  explicit Stage(QWidget* parent = nullptr);
  StageHead* head() const { return head_; }
  ViewBar* viewBar() const { return viewBar_; }
  // The picture that fills the stage (the 3D preview); the head and the
  // view bar stay above it.
  void setViewer(QWidget* viewer);
  QWidget* viewer() const { return viewer_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void placeOverlays();

  QWidget* viewer_ = nullptr;
  StageHead* head_;
  ViewBar* viewBar_;
};

}  // namespace kantholz::ui
