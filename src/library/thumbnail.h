// Preview pictures of library files arrive as data URLs from the server and
// are untrusted. Only a WebP or JPEG image of bounded size is accepted; the
// screens decode exactly these bytes with the format given here (and nothing
// else), so no other image decoder ever sees server data.
#pragma once

#include <optional>

#include <QByteArray>
#include <QByteArrayView>

namespace kantholz::library {

inline constexpr qsizetype kMaxThumbnailUrlBytes = 2 * 1024 * 1024;  // the whole data URL
inline constexpr int kMaxThumbnailSide = 4096;                       // pixels

struct ThumbnailImage {
  QByteArray bytes;   // the encoded image
  QByteArray format;  // "webp" or "jpeg", for QImageReader::setFormat
  int width = 0;
  int height = 0;
};

// The image of a "data:image/webp;base64,…" or "data:image/jpeg;base64,…"
// URL of at most 2 MiB whose header names a size of 1 to 4096 pixels a side;
// none for anything else.
std::optional<ThumbnailImage> readThumbnail(QByteArrayView dataUrl);

}  // namespace kantholz::library
