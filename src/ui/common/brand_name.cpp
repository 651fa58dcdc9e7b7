/*
 * Draws the product name as two strings in one widget, the first in the theme's text colour and
 * the second in its accent colour, and builds the icon-plus-name row around it. sizeHint measures
 * the joined text with the same font metrics that paintEvent uses, so the fixed-size widget is
 * exactly as wide as what it draws.
 */
#include "ui/common/brand_name.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "ui/common/icons.h"
#include "ui/common/theme.h"

namespace kantholz::ui {
namespace {

const QString kFirst = QStringLiteral("Kant");
const QString kSecond = QStringLiteral("holz");

}  // namespace

BrandName::BrandName(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Screen readers get the whole name as one word, although it is painted in two parts.
  setAccessibleName(kFirst + kSecond);
}

QSize BrandName::sizeHint() const {
  const QFontMetrics metrics = fontMetrics();
  // The extra pixel leaves room past the measured advance of the joined text.
  return {metrics.horizontalAdvance(kFirst + kSecond) + 1, metrics.height()};
}

void BrandName::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(font());
  const QFontMetrics metrics = fontMetrics();
  // Centres one text line vertically: for a height of 30, a font height of 16 and an ascent of 12,
  // the baseline is (30 - 16) / 2 + 12 = 19.
  const int baseline = (height() - metrics.height()) / 2 + metrics.ascent();
  p.setPen(Theme::color(QStringLiteral("text")));
  p.drawText(0, baseline, kFirst);
  p.setPen(Theme::color(QStringLiteral("accent")));
  // The second part starts where the first part's advance ends, so both parts read as one word.
  p.drawText(metrics.horizontalAdvance(kFirst), baseline, kSecond);
}

QWidget* brandRow(int iconSize, QMargins margins, QWidget* parent) {
  auto* brand = new QWidget(parent);
  brand->setObjectName(QStringLiteral("brand"));
  auto* row = new QHBoxLayout(brand);
  row->setContentsMargins(margins);
  row->setSpacing(10);
  auto* logo = new QLabel(brand);
  logo->setObjectName(QStringLiteral("brandIcon"));
  logo->setTextFormat(Qt::PlainText);  // like every label: never read as markup
  // Any ratio above 1, such as 1.25 or 3, gets the 2x pixmap; otherwise the 1x pixmap is used.
  logo->setPixmap(programIcon(iconSize, brand->devicePixelRatioF() > 1 ? 2.0 : 1.0));
  logo->setFixedSize(iconSize, iconSize);
  row->addWidget(logo);
  auto* name = new BrandName(brand);
  name->setObjectName(QStringLiteral("brandName"));
  row->addWidget(name);
  row->addStretch(1);
  return brand;
}

}  // namespace kantholz::ui
