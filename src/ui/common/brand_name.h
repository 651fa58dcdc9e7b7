// The product name "Kantholz" with its second part in the accent colour,
// drawn as one run of text (two labels would part at fractional scales).
#pragma once

#include <QMargins>
#include <QWidget>

namespace kantholz::ui {

class BrandName : public QWidget {
  Q_OBJECT
 public:
  explicit BrandName(QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The program icon (`iconSize` pixels square) and the name in a row, as the
// side columns and the sign-in form start.
QWidget* brandRow(int iconSize, QMargins margins, QWidget* parent);

}  // namespace kantholz::ui
