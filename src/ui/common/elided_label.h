// A one-line label that shortens its text with "…" instead of widening the
// column. The text is always plain.
#pragma once

#include <QFrame>
#include <QString>

namespace kantholz::ui {

class ElidedLabel : public QFrame {
  Q_OBJECT
 public:
  explicit ElidedLabel(QWidget* parent = nullptr);
  void setText(const QString& text);
  QString text() const { return text_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
};

}  // namespace kantholz::ui
