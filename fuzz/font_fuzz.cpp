// Font files (TrueType, OpenType, WOFF, WOFF2) through FreeType and our
// reader, then through the text layout that every lettering build runs.
//
// Checked: a file is either refused with a FontError or read into a font
// with a positive em size and at least one glyph; a mapped code point names
// a glyph the font has, or one beyond it that then has no advance and no
// outline; advances and kerning are finite; every outline is a sequence of
// closed contours with finite points; measuring and laying out a line gives
// finite figures, and a text block is centred as documented.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "geometry/kernel.h"
#include "lettering/font.h"
#include "lettering/text.h"

namespace {

using namespace kantholz;
using namespace kantholz::lettering;

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "check failed: %s\n", what);
  std::abort();
}

bool finite(const PathCommand& c) {
  return std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.x1) && std::isfinite(c.y1) &&
         std::isfinite(c.x2) && std::isfinite(c.y2);
}

void checkOutline(const Path& path) {
  bool open = false;
  for (const PathCommand& c : path) {
    check(finite(c), "finite outline points");
    if (c.kind == PathCommand::Kind::M) {
      check(!open, "contour closed before the next one starts");
      open = true;
    } else if (c.kind == PathCommand::Kind::Z) {
      check(open, "close ends a contour");
      open = false;
    } else {
      check(open, "drawing inside a contour");
    }
  }
  check(!open, "last contour closed");
}

const char32_t kCodePoints[] = {U'A', U'V', U'T', U'o', U' ',    U'H',   U'p', U'ä',
                                U'y', U'.', U'W', U'0', 0x1F600, 0xFFFD, 0,    0x10FFFF};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<Font> font;
  try {
    font = Font::fromBytes(std::vector<unsigned char>(data, data + size));
  } catch (const FontError& e) {
    check(e.what()[0] != '\0', "a refusal says why");
    return 0;
  }
  check(font->unitsPerEm() > 0, "em size");
  check(font->capHeight() >= 0, "cap height");
  check(font->numGlyphs() > 0, "glyph count");

  std::vector<GlyphId> glyphs{
      0, 1, static_cast<GlyphId>(font->numGlyphs() - 1), static_cast<GlyphId>(font->numGlyphs()), 0xFFFF, 0x10000};
  for (const char32_t cp : kCodePoints) glyphs.push_back(font->glyphIndex(cp));
  for (const GlyphId g : glyphs) {
    const auto advance = font->advanceWidth(g);
    check(advance.has_value() == (g < font->numGlyphs()), "an advance for every glyph the font has");
    if (advance) check(std::isfinite(*advance), "finite advance");
    const Path& outline = font->glyphOutline(g);
    if (g >= font->numGlyphs()) check(outline.empty(), "no outline beyond the glyphs");
    checkOutline(outline);
    for (const GlyphId other : glyphs) check(std::isfinite(font->kerning(g, other)), "finite kerning");
  }

  const double ratio = capRatio(*font);
  check(std::isfinite(ratio) && ratio > 0, "cap ratio");
  const char* const line = "AVTo Hpäy.W\xF0\x9F\x98\x80";
  check(std::isfinite(measureText(*font, line, 5)), "finite advance of a line");
  for (const PathCommand& c : glyphRunPath(*font, line, 7)) check(finite(c), "finite glyph run");
  try {
    if (const auto block = textOutline(font.get(), "AV To\nHp", 5)) {
      check(std::isfinite(block->width) && std::isfinite(block->height), "finite block size");
      const geo::Rect r = block->shape.bounds();
      // The ink box is centred on y = 0 and the widest line on x = 0, to
      // the kernel's grid.
      check(std::fabs(r.min.y + r.max.y) < 1e-5 && std::fabs(r.max.x - r.min.x - block->width) < 1e-5,
            "text block centred");
    }
  } catch (const geo::KernelError&) {
    // Outlines beyond the kernel's range: refused with a message.
  }
  return 0;
}
