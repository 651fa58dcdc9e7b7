#include "lettering/qr.h"

#include <qrcodegen.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace kantholz::lettering {
namespace {

std::string escapeWifi(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c == '\\' || c == ';' || c == ',' || c == ':' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

constexpr long kEciUtf8 = 26;

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string wifiPayload(std::string_view ssid, std::string_view password, std::string_view security) {
  std::string out = "WIFI:T:";
  out += security;
  out += ";S:";
  out += escapeWifi(ssid);
  if (security != "nopass") {
    out += ";P:";
    out += escapeWifi(password);
  }
  out += ";;";
  return out;
}

std::optional<std::string> wpaPasswordNote(std::string_view password, std::string_view security) {
  if (security != "WPA") return std::nullopt;
  if (password.empty()) return std::string(kQrWpaNoPasswordNote);
  // Characters, not bytes: a UTF-8 continuation byte starts none.
  const auto characters = std::count_if(password.begin(), password.end(),
                                        [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
  // 64 hexadecimal digits are the key itself.
  const bool hexKey = password.size() == 64 && std::all_of(password.begin(), password.end(), [](char c) {
                        return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                      });
  if ((characters >= 8 && characters <= 63) || hexKey) return std::nullopt;
  return std::string(kQrWpaPasswordNote);
}

std::string qrPayload(const QrContent& content) {
  if (content.qrMode == "wifi") {
    return wifiPayload(content.ssid.value_or(""), content.password.value_or(""), content.security.value_or("WPA"));
  }
  return content.qrText.value_or("");
}

QrMatrix qrMatrix(std::string_view text) {
  using qrcodegen::QrCode;
  using qrcodegen::QrSegment;
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  // Text beyond ASCII says that its bytes are UTF-8 (ECI 26); without it
  // readers guess the character set and show umlauts wrong.
  std::vector<QrSegment> segments;
  if (!isAscii(text)) segments.push_back(QrSegment::makeEci(kEciUtf8));
  segments.push_back(QrSegment::makeBytes(bytes));
  try {
    const QrCode code =
        QrCode::encodeSegments(segments, QrCode::Ecc::MEDIUM, QrCode::MIN_VERSION, QrCode::MAX_VERSION, -1, false);
    QrMatrix matrix;
    matrix.size = code.getSize();
    matrix.modules.resize(static_cast<std::size_t>(matrix.size) * matrix.size);
    for (int row = 0; row < matrix.size; ++row) {
      for (int column = 0; column < matrix.size; ++column) {
        matrix.modules[row * matrix.size + column] = code.getModule(column, row) ? 1 : 0;
      }
    }
    return matrix;
  } catch (const qrcodegen::data_too_long&) {
    throw QrTooLong("QR-Code: Der Inhalt ist zu lang (" + std::to_string(bytes.size()) +
                    " Byte, ein QR-Code fasst höchstens 2331 Byte).");
  }
}

geo::CrossSection qrShape(const QrMatrix& matrix, double size) {
  const int n = matrix.size;
  if (n <= 0 || !(size > 0) || !std::isfinite(size)) return {};
  const double p = size / n;

  // Every maximal run of dark modules of a row is a rectangle grown by the
  // overlap. Runs with the same columns in consecutive rows overlap by
  // 2 × qrOverlap, so they are merged into one taller rectangle first: the
  // union is the same, with far fewer rectangles for the Boolean.
  struct Run {
    int a, b;  // columns a … b − 1
    int top;   // first row
  };
  geo::Polygons rectangles;
  auto emit = [&](const Run& run, int bottom) {
    const double x0 = run.a * p - qrOverlap;
    const double x1 = run.b * p + qrOverlap;
    const double y0 = (n - 1 - bottom) * p - qrOverlap;
    const double y1 = (n - run.top) * p + qrOverlap;
    rectangles.push_back({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
  };
  std::vector<Run> open;
  std::vector<Run> next;
  for (int row = 0; row <= n; ++row) {
    next.clear();
    std::size_t k = 0;  // runs of both rows are sorted by column
    for (int a = 0; row < n && a < n;) {
      if (!matrix.dark(row, a)) {
        ++a;
        continue;
      }
      int b = a;
      while (b < n && matrix.dark(row, b)) ++b;
      while (k < open.size() && open[k].a < a) emit(open[k++], row - 1);
      if (k < open.size() && open[k].a == a && open[k].b == b) {
        next.push_back(open[k++]);
      } else {
        next.push_back({a, b, row});
      }
      a = b;
    }
    while (k < open.size()) emit(open[k++], row - 1);
    std::swap(open, next);
  }
  // Counter-clockwise rectangles filled with the positive rule: their union.
  return geo::CrossSection::ofPolygons(rectangles, geo::FillRule::Positive);
}

std::optional<std::string> qrModuleNote(double size, int moduleCount) {
  if (moduleCount <= 0) return std::nullopt;
  const double m = size / moduleCount;
  if (!(m < 0.8)) return std::nullopt;
  char number[32];
  std::snprintf(number, sizeof number, "%.2f", m);
  std::string text(number);
  for (char& c : text) {
    if (c == '.') c = ',';
  }
  return "QR-Code: Ein Modul ist nur " + text + " mm groß. Für eine 0,4-mm-Düse sollten es mindestens 0,8 mm sein.";
}

}  // namespace kantholz::lettering
