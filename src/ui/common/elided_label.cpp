/*
 * A one-line label on a QFrame that keeps its full text and draws it cut to the width of its
 * contents, with a trailing ellipsis. Its ignored horizontal size policy and a minimum width of 0
 * let layouts shrink it freely, while its height stays one font line plus margins.
 */
#include "ui/common/elided_label.h"

#include <QPainter>
#include <QStyleOption>

namespace kantholz::ui {

ElidedLabel::ElidedLabel(QWidget* parent) : QFrame(parent) { setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed); }

void ElidedLabel::setText(const QString& text) {
  // The same text skips the new geometry and the repaint.
  if (text == text_) return;
  text_ = text;
  // Asks the layout for a new size, since the size hint depends on the text width.
  updateGeometry();
  update();
}

QSize ElidedLabel::sizeHint() const {
  const QMargins m = contentsMargins();
  return {fontMetrics().horizontalAdvance(text_) + m.left() + m.right(), fontMetrics().height() + m.top() + m.bottom()};
}

QSize ElidedLabel::minimumSizeHint() const {
  const QMargins m = contentsMargins();
  return {0, fontMetrics().height() + m.top() + m.bottom()};
}

void ElidedLabel::paintEvent(QPaintEvent* event) {
  // Lets QFrame draw its frame and background before the text goes on top.
  QFrame::paintEvent(event);
  QPainter painter(this);
  const QRect area = contentsRect();
  painter.setPen(palette().color(QPalette::WindowText));
  // Cut to the contents width at each paint, so a resize shortens or restores the shown text
  // without a new setText.
  const QString shown = fontMetrics().elidedText(text_, Qt::ElideRight, area.width());
  painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

}  // namespace kantholz::ui
