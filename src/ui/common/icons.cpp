/*
 * Turns SVG resources into pixmaps and icons. renderSvg draws a file into a transparent pixmap
 * sized in device pixels and tags it with the ratio. TintedIconEngine renders the shape again at
 * each requested size and floods its opaque pixels with one theme colour chosen by the icon mode.
 * themedIcon wraps that engine in a QIcon, and programIcon and programWindowIcon use the untinted
 * program artwork.
 */
#include "ui/common/icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>

#include "ui/common/theme.h"

namespace kantholz::ui {
namespace {

QPixmap renderSvg(const QString& file, const QSize& size, qreal ratio) {
  // Sized in device pixels: 24 × 24 at ratio 2 gives a 48 × 48 pixmap, and setting the ratio below
  // makes it lay out as 24 × 24 again.
  QPixmap pixmap(size * ratio);
  pixmap.fill(Qt::transparent);
  QSvgRenderer renderer(file);
  QPainter painter(&pixmap);
  renderer.render(&painter);
  painter.end();
  pixmap.setDevicePixelRatio(ratio);
  return pixmap;
}

// Renders the shape at the size asked for and paints it in the colour of the
// mode, so icons stay sharp at any scale.
class TintedIconEngine : public QIconEngine {
 public:
  TintedIconEngine(QString name, QString token) : name_(std::move(name)), token_(std::move(token)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    // The target's own pixel ratio keeps the shape sharp on high-density screens; without a
    // device, 1 is used.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawPixmap(rect, tinted(rect.size(), ratio, mode, state));
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return tinted(size, 1.0, mode, state);
  }

  QIconEngine* clone() const override { return new TintedIconEngine(name_, token_); }

 private:
  QPixmap tinted(const QSize& size, qreal ratio, QIcon::Mode mode, QIcon::State) const {
    QPixmap pixmap = renderSvg(QStringLiteral(":/icons/%1.svg").arg(name_), size, ratio);
    QColor colour = Theme::color(token_);
    if (mode == QIcon::Disabled) {
      colour = Theme::color(QStringLiteral("muted"));
      colour.setAlphaF(0.55);
    } else if (mode == QIcon::Active && token_ == QLatin1String("text2")) {
      colour = Theme::color(QStringLiteral("text"));
    }
    QPainter p(&pixmap);
    // SourceIn keeps the shape's alpha and replaces its colour, so transparent pixels stay
    // transparent and edges keep their anti-aliasing.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRect(QPoint(0, 0), pixmap.size()), colour);
    p.end();
    return pixmap;
  }

  QString name_;
  QString token_;
};

}  // namespace

QIcon themedIcon(const QString& name) { return QIcon(new TintedIconEngine(name, QStringLiteral("text2"))); }

QIcon themedIcon(const QString& name, const QString& colorToken) {
  return QIcon(new TintedIconEngine(name, colorToken));
}

QPixmap programIcon(int size, qreal devicePixelRatio) {
  return renderSvg(QStringLiteral(":/icons/kantholz.svg"), QSize(size, size), devicePixelRatio);
}

QIcon programWindowIcon() {
  QIcon icon;
  // Each size is rendered at ratio 1 and added, so QIcon can choose among them.
  for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(programIcon(size));
  return icon;
}

}  // namespace kantholz::ui
