// The stage in the middle of the window: the background the preview draws
// on, the stage head over its top edge (name, description, size chip, busy
// chip) and the view bar at its bottom centre.
#pragma once

#include <QFrame>
#include <QString>
#include <QWidget>

class QGraphicsOpacityEffect;
class QHBoxLayout;
class QLabel;
class QPropertyAnimation;
class QToolButton;
class QVariantAnimation;

namespace kantholz::ui {

// The spinning ring of the busy chip.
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
  QVariantAnimation* spin_;
  qreal angle_ = 0;
};

class StageHead : public QWidget {
  Q_OBJECT
 public:
  explicit StageHead(QWidget* parent = nullptr);
  void setTemplate(const QString& name, const QString& description);
  void setSizeText(const QString& text);
  // Fades the chip "Berechne …" in or out.
  void setBusy(bool busy);
  bool isBusyShown() const { return busy_; }
  QString title() const;
  QString sizeText() const;

 private:
  QLabel* title_;
  QLabel* description_;
  QLabel* sizeChip_;
  QFrame* busyChip_;
  BusyRing* ring_;
  QGraphicsOpacityEffect* busyOpacity_;
  QPropertyAnimation* busyFade_;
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
