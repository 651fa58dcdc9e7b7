/*
 * Turns UTF-8 text into filled glyph outlines: bytes are decoded with U+FFFD for malformed input,
 * each line is drawn as font path commands with kerning, then flattened into rings and filled.
 * textOutline can rewrap the text first through wrapText and measureText, which use the same scale
 * as the drawing. It then places the lines one pitch apart, aligns them by their ink bounds,
 * unites them and centres the block vertically.
 */
#include "lettering/text.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace kantholz::lettering {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// White space as text trimming in the editor knows it: the ASCII controls,
// line terminators, no-break space, BOM and the Unicode space separators.
bool isWhite(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      // U+2000 … U+200A are the remaining Unicode space separators, from en quad to hair space.
      return c >= 0x2000 && c <= 0x200A;
  }
}

// One code point from p[i..n): its value and its length in bytes (at least
// 1). Malformed sequences give U+FFFD.
std::pair<char32_t, std::size_t> decodeNext(const unsigned char* p, std::size_t n, std::size_t i) {
  // The lead byte fixes the length and the smallest value that length may encode; anything below
  // it is an overlong form, so C0 80 gives U+FFFD with length 2, not a NUL.
  const unsigned char b = p[i];
  if (b < 0x80) return {b, 1};
  std::size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b & 0xE0) == 0xC0) {
    len = 2;
    cp = b & 0x1F;
    min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    len = 3;
    cp = b & 0x0F;
    min = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    len = 4;
    cp = b & 0x07;
    min = 0x10000;
  } else
    return {kReplacement, 1};  // stray continuation byte or invalid lead byte
  std::size_t k = 1;
  // Stops at the end of the buffer or at the first byte that is not a continuation byte, so a
  // truncated sequence never reads past n.
  for (; k < len && i + k < n && (p[i + k] & 0xC0) == 0x80; ++k) cp = (cp << 6) | (p[i + k] & 0x3F);
  // Only the bytes read are consumed, so the byte that broke the sequence is decoded on its own
  // next: E2 82 41 gives U+FFFD (2 bytes) and then "A".
  if (k < len) return {kReplacement, k};  // truncated: replace what was read
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  return {cp, len};
}

// Decodes rather than testing bytes so multi-byte spaces such as U+3000 are trimmed; keep marks
// the end of the last non-white code point, so the cut always lies on a code point boundary.
// Malformed bytes become U+FFFD and are kept.
std::string_view trimEnd(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t keep = 0;
  for (std::size_t i = 0; i < s.size();) {
    const auto [cp, len] = decodeNext(p, s.size(), i);
    i += len;
    if (!isWhite(cp)) keep = i;
  }
  return s.substr(0, keep);
}

bool isBlank(std::string_view s) { return trimEnd(s).empty(); }

// Splits at '\n' only and always returns at least one element: "" gives {""}, "a\n" gives {"a",
// ""}. A '\r' before the '\n' stays in the line until trimEnd removes it.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

// A glyph without a known advance takes half an em, so the pen still moves on.
double advanceOf(const Font& font, GlyphId glyph) { return font.advanceWidth(glyph).value_or(0.5 * font.unitsPerEm()); }

// Kerning that never fails the layout.
double safeKerning(const Font& font, GlyphId left, GlyphId right) {
  try {
    return font.kerning(left, right);
  } catch (...) {
    return 0;
  }
}

}  // namespace

std::u32string decodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    const auto [cp, len] = decodeNext(p, text.size(), i);
    out.push_back(cp);
    i += len;
  }
  return out;
}

// With 1000 units per em and a cap height of 700 the ratio is 0.7; a cap height of zero or less
// falls back to the same 0.7.
double capRatio(const Font& font) {
  const double em = font.unitsPerEm();
  const double cap = font.capHeight() > 0 ? font.capHeight() : 0.7 * em;
  return cap / em;
}

Path glyphRunPath(const Font& font, std::string_view line, double emSize) {
  const double s = emSize / font.unitsPerEm();
  Path out;
  double penX = 0;
  std::optional<GlyphId> previous;
  for (const char32_t cp : decodeUtf8(line)) {
    const GlyphId glyph = font.glyphIndex(cp);
    // Kerning is added before the current glyph is drawn, so it shifts this glyph relative to the
    // previous one.
    if (previous) penX += safeKerning(font, *previous, glyph) * s;
    for (const PathCommand& c : font.glyphOutline(glyph)) {
      PathCommand m = c;
      m.x1 = penX + c.x1 * s;
      // Font outlines are y up; negating gives the y-down path that pathToPolygons negates back.
      m.y1 = -c.y1 * s;
      m.x2 = penX + c.x2 * s;
      m.y2 = -c.y2 * s;
      m.x = penX + c.x * s;
      m.y = -c.y * s;
      // Z is copied unchanged because pathToPolygons reads no coordinates from it.
      if (c.kind == PathCommand::Kind::Z) m = c;
      out.push_back(m);
    }
    penX += advanceOf(font, glyph) * s;
    previous = glyph;
  }
  return out;
}

// cx, cy hold the current point, where the next curve starts. Curves store only t = k/steps for k
// ≥ 1, so the start point is not duplicated and the last stored point is the curve's end: with 8
// steps a quadratic adds 8 points.
geo::Polygons pathToPolygons(const Path& commands, int steps) {
  steps = std::max(1, steps);
  geo::Polygons result;
  geo::SimplePolygon ring;
  double cx = 0, cy = 0;
  auto store = [&ring](double x, double y) { ring.push_back({x, -y}); };
  auto finishRing = [&] {
    // Rings are not closed by repeating their first point.
    if (ring.size() > 2) result.push_back(std::move(ring));
    ring.clear();
  };
  for (const PathCommand& c : commands) {
    switch (c.kind) {
      case PathCommand::Kind::M:
        // A moveto without a preceding Z still ends the open ring, and a last ring without Z is
        // kept by the call after the loop.
        finishRing();
        cx = c.x;
        cy = c.y;
        store(cx, cy);
        break;
      case PathCommand::Kind::L:
        cx = c.x;
        cy = c.y;
        store(cx, cy);
        break;
      case PathCommand::Kind::Q:
        for (int k = 1; k <= steps; ++k) {
          const double t = static_cast<double>(k) / steps, u = 1 - t;
          store(u * u * cx + 2 * u * t * c.x1 + t * t * c.x, u * u * cy + 2 * u * t * c.y1 + t * t * c.y);
        }
        cx = c.x;
        cy = c.y;
        break;
      case PathCommand::Kind::C:
        for (int k = 1; k <= steps; ++k) {
          const double t = static_cast<double>(k) / steps, u = 1 - t;
          store(u * u * u * cx + 3 * u * u * t * c.x1 + 3 * u * t * t * c.x2 + t * t * t * c.x,
                u * u * u * cy + 3 * u * u * t * c.y1 + 3 * u * t * t * c.y2 + t * t * t * c.y);
        }
        cx = c.x;
        cy = c.y;
        break;
      case PathCommand::Kind::Z:
        finishRing();
        break;
    }
  }
  finishRing();
  return result;
}

double measureText(const Font& font, std::string_view line, double capHeight) {
  // Same scale as glyphRunPath at emSize = capHeight / capRatio; advances and kerning are summed
  // in font units and scaled once, so the result is the pen advance, not the ink width.
  const double s = capHeight / capRatio(font) / font.unitsPerEm();
  double width = 0;
  std::optional<GlyphId> previous;
  for (const char32_t cp : decodeUtf8(line)) {
    const GlyphId glyph = font.glyphIndex(cp);
    if (previous) width += safeKerning(font, *previous, glyph);
    width += advanceOf(font, glyph);
    previous = glyph;
  }
  return width * s;
}

// Greedy per paragraph: words, split at ' ' only so tabs stay inside words, join the line while it
// fits. If words measure 20 mm and a space 5 mm, with maxWidth 50 "aa bb" (45) fits, "aa bb cc"
// (70) does not, so "aa bb" is emitted and "cc" starts the next line.
std::string wrapText(const Font& font, std::string_view text, double capHeight, double maxWidth) {
  std::string out;
  bool firstLine = true;
  auto emit = [&](const std::string& line) {
    if (!firstLine) out += '\n';
    out += line;
    firstLine = false;
  };
  for (const std::string_view paragraph : splitLines(text)) {
    std::string line;
    std::size_t i = 0;
    while (i < paragraph.size()) {
      if (paragraph[i] == ' ') {
        ++i;
        continue;
      }
      const std::size_t end = std::min(paragraph.find(' ', i), paragraph.size());
      const std::string_view word = paragraph.substr(i, end - i);
      i = end;
      std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
      // The first word of a line is taken without measuring, which is how an over-long word ends
      // up alone on its line.
      if (!line.empty() && measureText(font, candidate, capHeight) > maxWidth) {
        emit(line);
        line = std::string(word);
      } else {
        line = std::move(candidate);
      }
    }
    // Emitted even when empty, so blank paragraphs keep their blank lines.
    emit(line);
  }
  return out;
}

Align parseAlign(std::string_view text) {
  if (text == "left") return Align::Left;
  if (text == "right") return Align::Right;
  return Align::Center;
}

std::optional<TextBlock> textOutline(const Font* font, std::string_view text, double capHeight,
                                     const LayoutOptions& options) {
  // Rejects NaN, infinity and sizes of zero or less before anything divides by the cap height.
  if (!font || !std::isfinite(capHeight) || capHeight <= 0) return std::nullopt;
  std::string wrapped;
  if (options.wrapW && *options.wrapW > 0) {
    wrapped = wrapText(*font, text, capHeight, *options.wrapW);
    // The lines below are views into wrapped, which lives to the end of the function.
    text = wrapped;
  }

  std::vector<std::string_view> lines = splitLines(text);
  for (auto& l : lines) l = trimEnd(l);
  // Only the one empty line left by a final '\n' is dropped; inner blank lines stay and take up a
  // pitch. Empty text ends with no lines, which the check below counts as blank.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (std::all_of(lines.begin(), lines.end(), [](std::string_view l) { return isBlank(l); })) {
    return std::nullopt;
  }

  const double emSize = capHeight / capRatio(*font);
  // Baseline distance: with the default lineGap of 0.45 and a 5 mm cap height, lines sit 1.7 × 5 =
  // 8.5 mm apart.
  const double pitch = capHeight * (1.25 + options.lineGap);

  struct PlacedLine {
    std::size_t index;
    geo::CrossSection shape;
    double minX;
    double w;
  };
  std::vector<PlacedLine> placed;
  double widest = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Skipped lines keep their index, so a blank line leaves a gap of one pitch.
    if (isBlank(lines[i])) continue;
    const geo::Polygons polygons = pathToPolygons(glyphRunPath(*font, lines[i], emSize), 8);
    if (polygons.empty()) continue;
    geo::CrossSection shape = geo::CrossSection::ofPolygons(polygons, geo::FillRule::NonZero);
    if (shape.isEmpty()) continue;
    const geo::Rect b = shape.bounds();
    // Ink bounds, not advance widths, drive the alignment below.
    placed.push_back({i, std::move(shape), b.min.x, b.width()});
    widest = std::max(widest, b.width());
  }
  if (placed.empty()) return std::nullopt;

  std::vector<geo::CrossSection> moved;
  moved.reserve(placed.size());
  for (const PlacedLine& l : placed) {
    double dx = 0;
    switch (options.align) {
      case Align::Left:
        // With widest 40, minX 2 and w 30: Left gives dx −22 (ink −20 … 10), Right dx −12 (ink −10
        // … 20), Center dx −17 (ink −15 … 15). The widest line spans −20 … 20 in every mode, so
        // the block is centred on x = 0.
        dx = -widest / 2 - l.minX;
        break;
      case Align::Right:
        dx = widest / 2 - l.w - l.minX;
        break;
      case Align::Center:
        dx = -(l.minX + l.w / 2);
        break;
    }
    // Line i's baseline moves down to y = −i × pitch.
    moved.push_back(l.shape.translate({dx, -static_cast<double>(l.index) * pitch}));
  }
  // A single line skips the union.
  const geo::CrossSection all = moved.size() == 1 ? moved.front() : geo::CrossSection::unionOf(moved);
  const geo::Rect b = all.bounds();
  TextBlock block;
  // Moves the ink box's vertical centre to y = 0; x is already centred by the alignment.
  block.shape = all.translate({0, -(b.min.y + b.height() / 2)});
  // The width of what is returned: for outlines thinner than a micrometre the
  // union may drop a sliver's tip that the single line still had.
  block.width = b.width();
  block.height = b.height();
  return block;
}

}  // namespace kantholz::lettering
