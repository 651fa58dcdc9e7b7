// The lettering font: one OpenType font read once at start and shared by all
// builds. It answers what the text layout needs in font units: the em size,
// the cap height, character-to-glyph mapping, advance widths, glyph outlines
// and pair kerning. Nothing is hinted and no glyph is substituted.
//
// A `Font` is safe to use from several threads: everything but the outlines
// is read at load time, and the outline cache is guarded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kantholz::lettering {

// One command of a path: M (move to x, y), L (line to x, y), Q (control x1,
// y1; end x, y), C (controls x1, y1 and x2, y2; end x, y), Z (close).
struct PathCommand {
  enum class Kind { M, L, Q, C, Z };
  Kind kind = Kind::M;
  double x1 = 0, y1 = 0;
  double x2 = 0, y2 = 0;
  double x = 0, y = 0;

  static PathCommand moveTo(double x, double y) { return {Kind::M, 0, 0, 0, 0, x, y}; }
  static PathCommand lineTo(double x, double y) { return {Kind::L, 0, 0, 0, 0, x, y}; }
  static PathCommand quadTo(double x1, double y1, double x, double y) { return {Kind::Q, x1, y1, 0, 0, x, y}; }
  static PathCommand cubicTo(double x1, double y1, double x2, double y2, double x, double y) {
    return {Kind::C, x1, y1, x2, y2, x, y};
  }
  static PathCommand close() { return {Kind::Z, 0, 0, 0, 0, 0, 0}; }
  bool operator==(const PathCommand&) const = default;
};

using Path = std::vector<PathCommand>;

// A font file that is missing, unreadable or not a usable font. The message
// is the German text shown to the user.
class FontError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using GlyphId = std::uint32_t;

class Font {
 public:
  // Reads a font file (TrueType, OpenType/CFF, WOFF, WOFF2). Throws FontError.
  static std::unique_ptr<Font> load(const std::filesystem::path& file);
  // The same from bytes in memory (the bytes are copied).
  static std::unique_ptr<Font> fromBytes(const std::vector<unsigned char>& bytes);

  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  int unitsPerEm() const;
  // OS/2 sCapHeight; 0 when the font has no OS/2 table or no cap height.
  int capHeight() const;
  std::size_t numGlyphs() const;

  // The glyph for a Unicode code point; 0 (.notdef) when the font lacks it.
  GlyphId glyphIndex(char32_t codePoint) const;
  // Advance width in font units; none for a glyph the font does not have.
  std::optional<double> advanceWidth(GlyphId glyph) const;
  // Pair kerning in font units: the x-advance adjustment of the first glyph
  // from the GPOS `kern` feature of the default script (pair adjustment
  // formats 1 and 2), else the legacy `kern` table, else 0.
  double kerning(GlyphId left, GlyphId right) const;
  // Whether kerning comes from GPOS (as opposed to the legacy table or none).
  bool hasGposKerning() const;

  // The glyph's outline in font units, y up; every contour starts with M and
  // ends with Z. Empty for glyphs without outline (space) or unknown glyphs.
  const Path& glyphOutline(GlyphId glyph) const;

  struct Impl;

 private:
  explicit Font(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Where the lettering font ships: resources/fonts/Inter-Bold.woff2.
inline constexpr const char* kFontRelativePath = "resources/fonts/Inter-Bold.woff2";

// Finds the lettering font file: the explicit path when one is given (it
// must exist), else next to the running program, else in the build's
// resource folder. Throws FontError with the places looked at.
std::filesystem::path findFontFile(const std::filesystem::path& explicitPath = {});

// findFontFile + Font::load: what start-up calls.
std::unique_ptr<Font> loadLetteringFont(const std::filesystem::path& explicitPath = {});

}  // namespace kantholz::lettering
