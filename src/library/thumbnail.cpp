#include "library/thumbnail.h"

namespace kantholz::library {

namespace {

constexpr QByteArrayView kWebpPrefix = "data:image/webp;base64,";
constexpr QByteArrayView kJpegPrefix = "data:image/jpeg;base64,";

unsigned byteAt(const QByteArray& b, qsizetype i) { return static_cast<unsigned char>(b[i]); }
unsigned le16(const QByteArray& b, qsizetype i) { return byteAt(b, i) | (byteAt(b, i + 1) << 8); }
unsigned le24(const QByteArray& b, qsizetype i) { return le16(b, i) | (byteAt(b, i + 2) << 16); }
unsigned be16(const QByteArray& b, qsizetype i) { return (byteAt(b, i) << 8) | byteAt(b, i + 1); }

struct Size {
  unsigned width = 0, height = 0;
};

// The canvas size from the first chunk of a RIFF/WEBP file.
std::optional<Size> webpSize(const QByteArray& b) {
  if (b.size() < 30 || !b.startsWith("RIFF") || b.mid(8, 4) != "WEBP") return std::nullopt;
  const QByteArray chunk = b.mid(12, 4);
  if (chunk == "VP8 ") {
    // Lossy: a 3-byte frame tag, the start code, then 14-bit width and height.
    if (byteAt(b, 23) != 0x9d || byteAt(b, 24) != 0x01 || byteAt(b, 25) != 0x2a) return std::nullopt;
    return Size{le16(b, 26) & 0x3fff, le16(b, 28) & 0x3fff};
  }
  if (chunk == "VP8L") {
    // Lossless: signature 0x2f, then width - 1 and height - 1 in 14 bits each.
    if (byteAt(b, 20) != 0x2f) return std::nullopt;
    const unsigned bits = le16(b, 21) | (le16(b, 23) << 16);
    return Size{(bits & 0x3fff) + 1, ((bits >> 14) & 0x3fff) + 1};
  }
  if (chunk == "VP8X") {
    // Extended: flags, then canvas width - 1 and height - 1 in 24 bits each.
    return Size{le24(b, 24) + 1, le24(b, 27) + 1};
  }
  return std::nullopt;
}

// The frame size from the first start-of-frame segment of a JPEG file.
std::optional<Size> jpegSize(const QByteArray& b) {
  if (b.size() < 4 || byteAt(b, 0) != 0xff || byteAt(b, 1) != 0xd8) return std::nullopt;
  qsizetype pos = 2;
  while (pos + 4 <= b.size()) {
    if (byteAt(b, pos) != 0xff) return std::nullopt;
    const unsigned marker = byteAt(b, pos + 1);
    if (marker == 0xff) {  // fill byte
      ++pos;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8)) {  // markers without a length
      pos += 2;
      continue;
    }
    if (marker == 0xd9 || marker == 0xda) return std::nullopt;  // end or scan before any frame
    const qsizetype length = be16(b, pos + 2);
    if (length < 2) return std::nullopt;
    const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
    if (frame) {
      if (length < 7 || pos + 9 > b.size()) return std::nullopt;
      return Size{be16(b, pos + 7), be16(b, pos + 5)};
    }
    pos += 2 + length;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ThumbnailImage> readThumbnail(QByteArrayView dataUrl) {
  if (dataUrl.size() > kMaxThumbnailUrlBytes) return std::nullopt;
  ThumbnailImage image;
  QByteArrayView payload;
  if (dataUrl.startsWith(kWebpPrefix)) {
    image.format = "webp";
    payload = dataUrl.sliced(kWebpPrefix.size());
  } else if (dataUrl.startsWith(kJpegPrefix)) {
    image.format = "jpeg";
    payload = dataUrl.sliced(kJpegPrefix.size());
  } else {
    return std::nullopt;
  }
  auto decoded = QByteArray::fromBase64Encoding(payload.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
  if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok || decoded.decoded.isEmpty()) return std::nullopt;
  image.bytes = std::move(decoded.decoded);
  const auto size = image.format == "webp" ? webpSize(image.bytes) : jpegSize(image.bytes);
  if (!size || size->width < 1 || size->height < 1 || size->width > kMaxThumbnailSide ||
      size->height > kMaxThumbnailSide)
    return std::nullopt;
  image.width = static_cast<int>(size->width);
  image.height = static_cast<int>(size->height);
  return image;
}

}  // namespace kantholz::library
