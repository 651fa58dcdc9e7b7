// Thumbnails of the preview as stored with library files: the rendered
// surface cropped to the image's aspect around its centre, scaled onto the
// thumbnail background and encoded as a data URI.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

namespace kantholz::ui::preview {

// The largest rectangle of the image's aspect centred in the surface: cut
// at the sides when the surface is wider, at top and bottom when taller.
QRectF cropRect(QSizeF surface, QSize image);

// The rendered surface (transparent where nothing was drawn) on the
// thumbnail background, cropped and scaled to `size`.
QImage composeThumbnail(const QImage& rendered, QSize size);

// "data:image/webp;base64,…" at quality 80, or "data:image/jpeg;base64,…"
// at quality 82 where WebP cannot be written.
QString encodeDataUri(const QImage& image);

}  // namespace kantholz::ui::preview
