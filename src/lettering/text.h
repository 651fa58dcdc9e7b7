// Text outlines and line layout: text becomes the filled 2D outlines of its
// glyphs, sized by cap height (a size of 5 mm makes capital letters 5 mm
// tall), laid out in lines with alignment, line spacing and optional word
// wrap. Templates extrude, add or subtract the result like any other shape.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "geometry/kernel.h"
#include "lettering/font.h"

namespace kantholz::lettering {

// UTF-8 to code points. Every malformed sequence (stray continuation byte,
// truncated or overlong sequence, surrogate, value above U+10FFFF) becomes
// one U+FFFD; nothing is dropped silently and nothing reads past the end.
std::u32string decodeUtf8(std::string_view text);

// Cap height / em; 0.7 em stands in for a missing cap height.
double capRatio(const Font& font);

// One line of text as path commands in mm: pen from x = 0, baseline y = 0,
// y pointing down. Kerning between every two consecutive characters.
Path glyphRunPath(const Font& font, std::string_view line, double emSize);

// Flattens path commands into closed rings, y pointing up; every curve
// segment becomes `steps` straight segments. Rings of two points or fewer
// are dropped.
geo::Polygons pathToPolygons(const Path& commands, int steps = 8);

// Advance width of one line in mm at the given cap height, kerning included.
double measureText(const Font& font, std::string_view line, double capHeight);

// Inserts line breaks so that no line is wider than maxWidth, breaking only
// at spaces; a word wider than maxWidth stands alone on its line. Runs of
// spaces become one space, leading spaces of a paragraph vanish.
std::string wrapText(const Font& font, std::string_view text, double capHeight, double maxWidth);

enum class Align { Left, Center, Right };
// "left" and "right" as named; anything else centres.
Align parseAlign(std::string_view text);

struct LayoutOptions {
  Align align = Align::Center;
  double lineGap = 0.45;        // fraction of the cap height
  std::optional<double> wrapW;  // wrap width in mm; none or <= 0: no wrapping
};

struct TextBlock {
  geo::CrossSection shape;  // ink box centred on y = 0, block centred on x = 0
  double width = 0;         // ink width of the block (its widest line)
  double height = 0;        // the block's ink height
};

// The outline of a multi-line text, or nothing when no line has visible
// glyphs, there is no font or the cap height is not a positive size.
std::optional<TextBlock> textOutline(const Font* font, std::string_view text, double capHeight,
                                     const LayoutOptions& options = {});

}  // namespace kantholz::lettering
