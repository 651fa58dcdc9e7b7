// The built-in symbol library (pictograms for plates) and the safety-sign
// style frames drawn around them.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "geometry/kernel.h"

namespace kantholz::lettering {

struct Symbol {
  std::string_view id;     // unique, lower case with underscores
  std::string_view label;  // German name: tooltip, caption, picker search
  std::string_view cat;    // one of symbolCategories()
  std::string_view d;      // SVG path data in a 24 × 24 box, y pointing down
  bool evenOdd = false;    // fill with the even-odd rule instead of non-zero
};

// The 287 symbols, grouped by category in the order of symbolCategories().
std::span<const Symbol> symbolTable();
// The eight categories in display order.
std::span<const std::string_view> symbolCategories();
// The symbol with this id, or nullptr.
const Symbol* findSymbol(std::string_view id);

struct SymbolFrame {
  std::string_view value;
  std::string_view label;
};
// none, prohibit, warning, mandatory, rescue, circle: the options of a symbol
// element's frame, in menu order.
std::span<const SymbolFrame> symbolFrames();

// The glyph of a symbol with its 24-unit box centred on the origin, y up;
// nothing for an unknown id or an empty glyph.
std::optional<geo::CrossSection> symbolShape(std::string_view id);

// The symbol inside the chosen frame, scaled so that the 24-unit box becomes
// `size` millimetres (the outer diameter of the round signs, the edge of the
// square one). An unknown frame draws the bare symbol; nothing for an unknown
// symbol or an empty sign.
std::optional<geo::CrossSection> signShape(std::string_view id, double size, std::string_view frame = "none");

}  // namespace kantholz::lettering
