#include "ui/common/brand_name.h"

#include <QPainter>

#include "ui/common/theme.h"

namespace kantholz::ui {
namespace {

const QString kFirst = QStringLiteral("Kant");
const QString kSecond = QStringLiteral("holz");

}  // namespace

BrandName::BrandName(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(kFirst + kSecond);
}

QSize BrandName::sizeHint() const {
  const QFontMetrics metrics = fontMetrics();
  return {metrics.horizontalAdvance(kFirst + kSecond) + 1, metrics.height()};
}

void BrandName::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(font());
  const QFontMetrics metrics = fontMetrics();
  const int baseline = (height() - metrics.height()) / 2 + metrics.ascent();
  p.setPen(Theme::color(QStringLiteral("text")));
  p.drawText(0, baseline, kFirst);
  p.setPen(Theme::color(QStringLiteral("accent")));
  p.drawText(metrics.horizontalAdvance(kFirst), baseline, kSecond);
}

}  // namespace kantholz::ui
