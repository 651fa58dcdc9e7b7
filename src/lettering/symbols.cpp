/*
 * Joins the rows of symbol_table.inc with the path data strings the build provides, index by
 * index, into one lazily built table of Symbol records that every lookup reads. symbolShape parses
 * a symbol's path data into polygons, fills them with the row's rule and centres the 24-unit box
 * on the origin.
 */
#include "lettering/symbols.h"

#include <vector>

#include "lettering/svgpath.h"

namespace kantholz::lettering {
namespace detail {
// Written by the build from the pinned icon package (extract_symbols.mjs),
// one entry per row of symbol_table.inc in the same order.
extern const char* const kSymbolPathData[];
extern const std::size_t kSymbolPathCount;
}  // namespace detail

namespace {

constexpr std::array<std::string_view, 8> kCategories = {
    "Allgemein",      "Pfeile",        "Haus & Räume",     "Technik & Werkstatt",
    "Verkehr & Orte", "Natur & Tiere", "Essen & Freizeit", "Sicherheit & Hinweise",
};

constexpr std::array<SymbolFrame, 6> kFrames = {{
    {"none", "Ohne Rahmen"},
    {"prohibit", "Verbot (Kreis mit Balken)"},
    {"warning", "Warnung (Dreieck)"},
    {"mandatory", "Gebot (gefüllter Kreis)"},
    {"rescue", "Hinweis (gefülltes Quadrat)"},
    {"circle", "Kreis"},
}};

struct Row {
  std::string_view id;
  std::string_view label;
  int cat;
  bool evenOdd;
};

// Each KANTHOLZ_SYMBOL row in the include becomes one Row initializer; row i is paired with
// kSymbolPathData[i], so both lists must keep the same order.
constexpr Row kRows[] = {
#define KANTHOLZ_SYMBOL(id, label, cat, evenOdd) {id, label, cat, evenOdd},
#include "lettering/symbol_table.inc"
#undef KANTHOLZ_SYMBOL
};

constexpr bool categoriesKnown() {
  for (const Row& row : kRows) {
    if (row.cat < 0 || row.cat >= static_cast<int>(kCategories.size())) return false;
  }
  return true;
}
// Checked at compile time so that kCategories[row.cat] in table() can never index out of range.
static_assert(categoriesKnown(), "symbol_table.inc names a category that does not exist");

const std::vector<Symbol>& table() {
  static const std::vector<Symbol> symbols = [] {
    std::vector<Symbol> result;
    // The shorter list sets the length: with 5 rows and 4 path strings only the first 4 symbols
    // exist, and neither array is read past its end.
    const std::size_t n = std::size(kRows) < detail::kSymbolPathCount ? std::size(kRows) : detail::kSymbolPathCount;
    result.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      const Row& row = kRows[i];
      result.push_back({row.id, row.label, kCategories[row.cat], detail::kSymbolPathData[i], row.evenOdd});
    }
    return result;
  }();
  return symbols;
}

}  // namespace

std::span<const Symbol> symbolTable() { return table(); }

std::span<const std::string_view> symbolCategories() { return kCategories; }

std::span<const SymbolFrame> symbolFrames() { return kFrames; }

// Linear scan in table order; if two rows shared an id the first would win. The pointer refers
// into the static vector and stays valid.
const Symbol* findSymbol(std::string_view id) {
  for (const Symbol& symbol : table()) {
    if (symbol.id == id) return &symbol;
  }
  return nullptr;
}

std::optional<geo::CrossSection> symbolShape(std::string_view id) {
  const Symbol* symbol = findSymbol(id);
  if (!symbol) return std::nullopt;
  const geo::CrossSection glyph = geo::CrossSection::ofPolygons(
      pathDataToPolygons(symbol->d), symbol->evenOdd ? geo::FillRule::EvenOdd : geo::FillRule::NonZero);
  // An empty glyph, for example from path data that does not start with a moveto, gives nothing;
  // the shift of (−12, 12) then puts both x and y in −12 … 12.
  if (glyph.isEmpty()) return std::nullopt;
  // After the y flip the box spans 0 … 24 and −24 … 0.
  return glyph.translate({-12, 12});
}

}  // namespace kantholz::lettering
