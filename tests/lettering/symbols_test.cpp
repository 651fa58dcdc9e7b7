/*
 * Checks the symbol catalogue and its glyph shapes: the table's size and category blocks, unique
 * ids, lookup by id, the fixed frame list, that each glyph lies in the ±12 box, and, when
 * rsvg-convert is installed, that each glyph covers the same pixels as its icon file rendered by
 * that tool. The table is treated as one run of category blocks, walked with a running offset. The
 * rendering test writes one combined SVG to a per-process temporary folder, renders it once,
 * removes the folder and then compares cell by cell.
 */
#include "lettering/symbols.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "raster.h"

namespace kantholz::lettering {
namespace {

using geo::CrossSection;

TEST(SymbolTable, CategoriesHoldTheirSymbolsTogetherInOrder) {
  const auto table = symbolTable();
  // This count and the block counts below must change together: 38+24+43+47+38+23+36+38 = 287,
  // which the final offset check confirms.
  ASSERT_EQ(table.size(), 287u);
  const auto categories = symbolCategories();
  ASSERT_EQ(categories.size(), 8u);
  EXPECT_EQ(categories.front(), "Allgemein");
  EXPECT_EQ(categories.back(), "Sicherheit & Hinweise");

  // Category by category: how many, the first and the last symbol.
  struct Block {
    std::size_t count;
    std::string_view first;
    std::string_view last;
  };
  // One entry per category, in the order symbolCategories returns; the first block spans indices 0
  // to 37, so the second starts at 38.
  const Block blocks[] = {
      {38, "star", "bolt"},           {24, "arrow_forward", "chevron_left"},
      {43, "bed", "compost"},         {47, "wifi", "videogame_asset"},
      {38, "directions_car", "euro"}, {23, "pets", "egg"},
      {36, "local_cafe", "toys"},     {38, "dangerous", "monitor_heart"},
  };
  // Each block must begin where the previous one ended, so moving a symbol between categories
  // shifts every later first and last check.
  std::size_t at = 0;
  for (std::size_t c = 0; c < categories.size(); ++c) {
    const Block& block = blocks[c];
    EXPECT_EQ(table[at].id, block.first);
    EXPECT_EQ(table[at + block.count - 1].id, block.last);
    for (std::size_t i = at; i < at + block.count; ++i) {
      EXPECT_EQ(table[i].cat, categories[c]) << table[i].id;
    }
    at += block.count;
  }
  EXPECT_EQ(at, table.size());

  std::set<std::string_view> ids;
  std::set<std::string_view> evenOdd;
  for (const Symbol& s : table) {
    // insert gives false in .second when the id is already present, which is how duplicates show
    // up.
    EXPECT_TRUE(ids.insert(s.id).second) << "duplicate id " << s.id;
    EXPECT_FALSE(s.label.empty()) << s.id;
    if (s.evenOdd) evenOdd.insert(s.id);
  }
  // Exactly these four have evenOdd set; adding the flag elsewhere or dropping it here fails.
  EXPECT_EQ(evenOdd, (std::set<std::string_view>{"push_pin", "lunch_dining", "bakery_dining", "icecream"}));
}

TEST(SymbolTable, LookupByIdAndFrames) {
  const Symbol* pin = findSymbol("push_pin");
  ASSERT_NE(pin, nullptr);
  EXPECT_EQ(pin->label, "Pinnnadel");
  EXPECT_EQ(pin->cat, "Allgemein");
  ASSERT_NE(findSymbol("handyman"), nullptr);
  EXPECT_EQ(findSymbol("handyman")->label, "Hammer und Schraubendreher");
  EXPECT_EQ(findSymbol("nonexistent"), nullptr);
  EXPECT_EQ(findSymbol(""), nullptr);
  // An unknown id gives nullopt rather than an empty shape.
  EXPECT_EQ(symbolShape("nonexistent"), std::nullopt);

  const auto frames = symbolFrames();
  ASSERT_EQ(frames.size(), 6u);
  const std::pair<std::string_view, std::string_view> expected[] = {
      {"none", "Ohne Rahmen"},
      {"prohibit", "Verbot (Kreis mit Balken)"},
      {"warning", "Warnung (Dreieck)"},
      {"mandatory", "Gebot (gefüllter Kreis)"},
      {"rescue", "Hinweis (gefülltes Quadrat)"},
      {"circle", "Kreis"},
  };
  // Frames are compared by position, so their order is checked too.
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].value, expected[i].first);
    EXPECT_EQ(frames[i].label, expected[i].second);
  }
}

TEST(SymbolShapes, EveryGlyphIsANonEmptyShapeInsideItsBox) {
  for (const Symbol& s : symbolTable()) {
    const auto glyph = symbolShape(s.id);
    ASSERT_TRUE(glyph.has_value()) << s.id;
    const geo::Rect b = glyph->bounds();
    // The 0.01 slack over ±12 leaves room for rounding in the glyph outlines.
    EXPECT_GE(b.min.x, -12.01) << s.id;
    EXPECT_GE(b.min.y, -12.01) << s.id;
    EXPECT_LE(b.max.x, 12.01) << s.id;
    EXPECT_LE(b.max.y, 12.01) << s.id;
    // Between a thin arrow and a filled square: the icons' glyphs fill from
    // a few per cent to most of the box.
    EXPECT_GT(glyph->area(), 0.03 * 576) << s.id;
    // 576 = 24 × 24 is the box area, so the glyph must cover between 3 % and 90 % of it.
    EXPECT_LT(glyph->area(), 0.9 * 576) << s.id;
  }
}

const std::filesystem::path kIconFolder =
    std::filesystem::path(KANTHOLZ_SOURCE_DIR) / "resources/node_modules/@material-design-icons/svg/filled";

// A missing file yields an empty string, which iconBody turns into an empty body and the rendering
// test reports as a missing icon.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The content of an icon file without its outer <svg> element.
std::string iconBody(std::string_view id) {
  const std::string svg = readFile(kIconFolder / (std::string(id) + ".svg"));
  // The first '>' is taken as the end of the opening <svg> tag, so anything before that tag would
  // break the cut.
  const auto open = svg.find('>');
  const auto close = svg.rfind("</svg>");
  if (open == std::string::npos || close == std::string::npos) return {};
  return svg.substr(open + 1, close - open - 1);
}

// All 287 icons drawn by rsvg-convert in one picture, each in a cell of the
// grid, next to the same cells filled from our glyph shapes. Area and
// covered pixels must agree: that checks the path reader, the extraction of
// the icon files (joined paths, circles) and the fill rules together
// ("do_not_touch" needs the non-zero rule: even-odd would lose a third of it).
TEST(SymbolShapes, GlyphsMatchTheIconsDrawnByRsvg) {
  // A non-zero status means the tool is absent, so the test is skipped instead of failed.
  if (std::system("rsvg-convert --version > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
  }
  const auto table = symbolTable();
  const int columns = 17;
  // Rounds up: 287 icons in 17 columns need 17 rows, the last holding 15.
  const int rows = static_cast<int>((table.size() + columns - 1) / columns);
  const int cell = 26;  // 24-unit icon and a 2-unit gap
  const int pixelsPerUnit = 12;

  // The process id keeps concurrent runs from sharing the folder.
  const auto dir = std::filesystem::temp_directory_path() / ("kantholz-symbols-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << columns * cell << "\" height=\"" << rows * cell
      << "\" viewBox=\"0 0 " << columns * cell << ' ' << rows * cell << "\">";
  for (std::size_t i = 0; i < table.size(); ++i) {
    const int x = static_cast<int>(i % columns) * cell;
    const int y = static_cast<int>(i / columns) * cell;
    const std::string body = iconBody(table[i].id);
    ASSERT_FALSE(body.empty()) << "no icon file for " << table[i].id;
    // Each nested svg maps the icon's 24-unit view box into its cell; icon 20 lands at column 3,
    // row 1, i.e. (78, 26).
    svg << "<svg x=\"" << x << "\" y=\"" << y << "\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\">" << body
        << "</svg>";
  }
  svg << "</svg>";
  const auto svgPath = dir / "icons.svg";
  const auto pngPath = dir / "icons.png";
  std::ofstream(svgPath) << svg.str();
  const std::string command =
      "rsvg-convert -z " + std::to_string(pixelsPerUnit) + " -o '" + pngPath.string() + "' '" + svgPath.string() + "'";
  // -z 12 makes each cell 312 pixels, so the picture is 17 × 312 = 5304 pixels wide, as checked
  // below.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const testing::GreyImage reference = testing::readPngCoverage(pngPath.string());
  std::filesystem::remove_all(dir);
  ASSERT_EQ(reference.width, columns * cell * pixelsPerUnit);

  // One icon is 288 pixels square; the 24 gap pixels per cell are left out of the comparison.
  const int side = 24 * pixelsPerUnit;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const Symbol& s = table[i];
    const auto glyph = symbolShape(s.id);
    ASSERT_TRUE(glyph.has_value()) << s.id;
    testing::GreyImage ours(side, side);
    // Our glyph is filled with the non-zero (Positive) rule over the same −12 to 12 box.
    testing::fillPolygons(ours, glyph->toPolygons(), geo::FillRule::Positive, -12, -12, 12, 12);

    const int x0 = static_cast<int>(i % columns) * cell * pixelsPerUnit;
    const int y0 = static_cast<int>(i / columns) * cell * pixelsPerUnit;
    std::size_t theirs = 0;
    std::size_t differ = 0;
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        // In both pictures a value below 128 counts as ink.
        const bool a = reference.at(x0 + x, y0 + y) < 128;
        const bool b = ours.at(x, y) < 128;
        theirs += a;
        differ += a != b;
      }
    }
    ASSERT_GT(theirs, 0u) << s.id;
    // Dividing by 144 pixels per square unit turns the pixel count into area; the glyph area may
    // differ by 2 % plus half a unit, and fewer than 4 % as many pixels as rsvg inked may
    // disagree.
    const double rsvgArea = static_cast<double>(theirs) / (pixelsPerUnit * pixelsPerUnit);
    EXPECT_NEAR(glyph->area(), rsvgArea, 0.02 * rsvgArea + 0.5) << s.id;
    EXPECT_LT(static_cast<double>(differ), 0.04 * theirs) << s.id;
  }
}

}  // namespace
}  // namespace kantholz::lettering
