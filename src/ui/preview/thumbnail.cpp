/*
 * Turns a rendered preview into a stored thumbnail: cropRect picks the centred part of the render
 * with the thumbnail's aspect, and composeThumbnail paints that part scaled over the background
 * colour. encodeDataUri then encodes the result, preferring WebP and falling back to JPEG.
 */
#include "ui/preview/thumbnail.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include "ui/preview/scene.h"

namespace kantholz::ui::preview {

QRectF cropRect(QSizeF surface, QSize image) {
  // Example: surface 800 × 600 and image 256 × 256; 800/600 exceeds 1, so w = 600 and the rect is
  // (100, 0, 600, 600).
  const double aspect = double(image.width()) / image.height();
  if (surface.width() / surface.height() > aspect) {
    const double w = surface.height() * aspect;
    return {(surface.width() - w) / 2, 0, w, surface.height()};
  }
  const double h = surface.width() / aspect;
  return {0, (surface.height() - h) / 2, surface.width(), h};
}

QImage composeThumbnail(const QImage& rendered, QSize size) {
  // RGB32 has no alpha, so the painter blends the render's transparent pixels over the filled
  // background.
  QImage out(size, QImage::Format_RGB32);
  out.fill(QColor::fromRgb(kThumbnailBackground));
  QPainter painter(&out);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), rendered, cropRect(rendered.size(), size));
  return out;
}

namespace {

QByteArray encode(const QImage& image, const char* format, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setQuality(quality);
  // A failed write gives an empty array, which the caller treats as failure.
  if (!writer.write(image)) return {};
  return bytes;
}

}  // namespace

QString encodeDataUri(const QImage& image) {
  // WebP is tried only where a writer for it exists; an empty result also falls back to JPEG.
  if (QImageWriter::supportedImageFormats().contains("webp")) {
    const QByteArray webp = encode(image, "webp", 80);
    if (!webp.isEmpty()) return QStringLiteral("data:image/webp;base64,") + QString::fromLatin1(webp.toBase64());
  }
  const QByteArray jpeg = encode(image, "jpeg", 82);
  // An empty string when JPEG fails as well.
  if (jpeg.isEmpty()) return {};
  return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(jpeg.toBase64());
}

}  // namespace kantholz::ui::preview
