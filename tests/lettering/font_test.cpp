// The lettering font as read from the shipped file: its measures, the
// character map, and pair kerning checked against HarfBuzz shaping the same
// pairs with nothing but kerning switched on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "lettering/font.h"
#include "lettering/text.h"

namespace fs = std::filesystem;
using kantholz::lettering::Font;
using kantholz::lettering::FontError;
using kantholz::lettering::GlyphId;

namespace {

const fs::path kSourceFont = fs::path(KANTHOLZ_SOURCE_DIR) / "resources/node_modules/inter-ui/web/Inter-Bold.woff2";

const Font& font() {
  static const std::unique_ptr<Font> f = kantholz::lettering::loadLetteringFont();
  return *f;
}

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  pclose(pipe);
  return out;
}

struct Shaped {
  GlyphId glyph;
  long advance;
};

// hb-shape's JSON output, one array per input line.
std::vector<std::vector<Shaped>> parseHbJson(const std::string& text) {
  std::vector<std::vector<Shaped>> lines;
  std::istringstream in(text);
  std::string line;
  const std::regex item(R"re(\{"g":(\d+),"cl":\d+,"dx":-?\d+,"dy":-?\d+,"ax":(-?\d+),"ay":-?\d+\})re");
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::vector<Shaped> glyphs;
    for (std::sregex_iterator it(line.begin(), line.end(), item), end; it != end; ++it) {
      glyphs.push_back({static_cast<GlyphId>(std::stoul((*it)[1])), std::stol((*it)[2])});
    }
    lines.push_back(glyphs);
  }
  return lines;
}

// The shipped font as plain TrueType in `dir`/Inter-Bold.ttf.
bool decompressFont(const fs::path& dir) {
  fs::create_directories(dir);
  fs::copy_file(kSourceFont, dir / "Inter-Bold.woff2", fs::copy_options::overwrite_existing);
  run("cd '" + dir.string() + "' && woff2_decompress Inter-Bold.woff2 >/dev/null 2>&1");
  return fs::exists(dir / "Inter-Bold.ttf");
}

std::uint32_t read32(const std::vector<unsigned char>& d, std::size_t at) {
  return (std::uint32_t{d[at]} << 24) | (std::uint32_t{d[at + 1]} << 16) | (d[at + 2] << 8) | d[at + 3];
}
void put16(std::vector<unsigned char>& d, int v) {
  d.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
  d.push_back(static_cast<unsigned char>(v & 0xFF));
}
void put32(std::vector<unsigned char>& d, std::uint32_t v) {
  put16(d, static_cast<int>(v >> 16));
  put16(d, static_cast<int>(v & 0xFFFF));
}

// A TrueType font rebuilt without its GPOS table and with a legacy `kern`
// table (version 0, one horizontal format 0 subtable) holding `pairs`.
std::vector<unsigned char> withLegacyKern(const std::vector<unsigned char>& ttf,
                                          std::vector<std::array<int, 3>> pairs) {
  std::sort(pairs.begin(), pairs.end());
  std::vector<unsigned char> kern;
  put16(kern, 0);
  put16(kern, 1);
  put16(kern, 0);
  put16(kern, static_cast<int>(6 + 8 + 6 * pairs.size()));
  put16(kern, 0x0001);
  put16(kern, static_cast<int>(pairs.size()));
  put16(kern, 6);  // search fields for one or two pairs; the reader does not rely on them
  put16(kern, 0);
  put16(kern, static_cast<int>(6 * pairs.size()) - 6);
  for (const auto& [l, r, v] : pairs) {
    put16(kern, l);
    put16(kern, r);
    put16(kern, v);
  }

  struct Table {
    std::uint32_t tag;
    std::vector<unsigned char> data;
  };
  std::vector<Table> tables;
  const int count = (ttf[4] << 8) | ttf[5];
  const std::uint32_t gposTag = 0x47504F53, kernTag = 0x6B65726E;
  for (int i = 0; i < count; ++i) {
    const std::size_t rec = 12 + 16 * static_cast<std::size_t>(i);
    const std::uint32_t tag = read32(ttf, rec), offset = read32(ttf, rec + 8), length = read32(ttf, rec + 12);
    if (tag == gposTag || tag == kernTag) continue;
    tables.push_back({tag, {ttf.begin() + offset, ttf.begin() + offset + length}});
  }
  tables.push_back({kernTag, kern});
  std::sort(tables.begin(), tables.end(), [](const Table& a, const Table& b) { return a.tag < b.tag; });

  std::vector<unsigned char> out(ttf.begin(), ttf.begin() + 4);
  put16(out, static_cast<int>(tables.size()));
  put16(out, 0);
  put16(out, 0);
  put16(out, 0);
  std::size_t offset = 12 + 16 * tables.size();
  for (const auto& t : tables) {
    put32(out, t.tag);
    put32(out, 0);  // checksums are not checked on load
    put32(out, static_cast<std::uint32_t>(offset));
    put32(out, static_cast<std::uint32_t>(t.data.size()));
    offset += (t.data.size() + 3) / 4 * 4;
  }
  for (const auto& t : tables) {
    out.insert(out.end(), t.data.begin(), t.data.end());
    out.resize((out.size() + 3) / 4 * 4, 0);
  }
  return out;
}

}  // namespace

TEST(Font, ReadsMeasuresFromTheFile) {
  EXPECT_EQ(font().unitsPerEm(), 2048);
  EXPECT_EQ(font().capHeight(), 1490);
  EXPECT_DOUBLE_EQ(kantholz::lettering::capRatio(font()), 1490.0 / 2048.0);
  EXPECT_TRUE(font().hasGposKerning());
}

TEST(Font, MapsCharactersAndFallsBackToNotdef) {
  EXPECT_NE(font().glyphIndex(U'A'), 0u);
  EXPECT_NE(font().glyphIndex(U'ß'), 0u);
  EXPECT_NE(font().glyphIndex(U'€'), 0u);
  EXPECT_NE(font().glyphIndex(U'A'), font().glyphIndex(U'B'));
  EXPECT_EQ(font().glyphIndex(U'\U0001F600'), 0u);  // an emoji the font lacks
  EXPECT_EQ(font().glyphIndex(0x10FFFF), 0u);
  // .notdef has a drawn outline and an advance.
  EXPECT_FALSE(font().glyphOutline(0).empty());
  EXPECT_GT(font().advanceWidth(0).value_or(0), 0);
  // A space advances without outline; glyph ids beyond the font have neither.
  EXPECT_TRUE(font().glyphOutline(font().glyphIndex(U' ')).empty());
  EXPECT_GT(font().advanceWidth(font().glyphIndex(U' ')).value_or(0), 0);
  EXPECT_FALSE(font().advanceWidth(static_cast<GlyphId>(font().numGlyphs())).has_value());
  EXPECT_TRUE(font().glyphOutline(static_cast<GlyphId>(font().numGlyphs() + 5)).empty());
}

TEST(Font, OutlinesAreClosedContoursInFontUnits) {
  // "O" has two contours (outer and counter), both closed, made of curves;
  // the font's outlines are quadratic.
  const auto& o = font().glyphOutline(font().glyphIndex(U'O'));
  int moves = 0, closes = 0, quads = 0;
  double maxY = -1e9;
  for (const auto& c : o) {
    using K = kantholz::lettering::PathCommand::Kind;
    moves += c.kind == K::M;
    closes += c.kind == K::Z;
    quads += c.kind == K::Q;
    if (c.kind != K::Z) maxY = std::max(maxY, c.y);
  }
  EXPECT_EQ(moves, 2);
  EXPECT_EQ(closes, 2);
  EXPECT_GT(quads, 4);
  EXPECT_EQ(o.front().kind, kantholz::lettering::PathCommand::Kind::M);
  // Round letters overshoot the cap height a little.
  EXPECT_GT(maxY, 1490);
  EXPECT_LT(maxY, 1560);
}

// Every pair is shaped by HarfBuzz with all substitutions off and only the
// kern feature on; its first advance must equal our advance plus kerning.
TEST(Font, KerningAgreesWithHarfBuzz) {
  const fs::path dir = fs::temp_directory_path() / ("kantholz-kern-" + std::to_string(getpid()));
  ASSERT_TRUE(decompressFont(dir)) << "woff2_decompress (package woff2) is needed";

  const std::vector<std::string> pairs = {"AV", "VA", "To", "Ta", "Te", "LT", "Wa", "Yo", "P.", "ff",
                                          "av", "AT", "Fa", "r.", "y.", "Ty", "L'", "AY", "HH", "nn",
                                          "oo", "Tö", "Vä", "A ", " A", "1/", "ko", "KO"};
  {
    std::ofstream text(dir / "pairs.txt");
    for (const auto& p : pairs) text << p << "\n";
  }
  const std::string base = "hb-shape --no-glyph-names --output-format=json --text-file='" +
                           (dir / "pairs.txt").string() + "' '" + (dir / "Inter-Bold.ttf").string() + "'";
  const auto kerned = parseHbJson(run(base + " --features='-liga,-clig,-calt,-rlig,-locl,-ccmp,kern' 2>&1"));
  const auto plain = parseHbJson(run(base + " --features='-liga,-clig,-calt,-rlig,-locl,-ccmp,-kern' 2>&1"));
  fs::remove_all(dir);
  ASSERT_EQ(kerned.size(), pairs.size()) << "hb-shape (package libharfbuzz-bin) is needed";
  ASSERT_EQ(plain.size(), pairs.size());

  int kernedPairs = 0;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    SCOPED_TRACE(pairs[i]);
    const std::u32string cps = kantholz::lettering::decodeUtf8(pairs[i]);
    ASSERT_EQ(cps.size(), 2u);
    ASSERT_EQ(kerned[i].size(), 2u);
    const GlyphId left = font().glyphIndex(cps[0]);
    const GlyphId right = font().glyphIndex(cps[1]);
    EXPECT_EQ(left, kerned[i][0].glyph);
    EXPECT_EQ(right, kerned[i][1].glyph);
    EXPECT_EQ(font().advanceWidth(left).value_or(-1), plain[i][0].advance);
    const double kern = font().kerning(left, right);
    EXPECT_EQ(plain[i][0].advance + kern, kerned[i][0].advance);
    if (kern != 0) ++kernedPairs;
  }
  // The table is worth something only if most of its pairs do kern.
  EXPECT_GE(kernedPairs, 15);
}

// A font without GPOS kerning falls back to its legacy kern table.
TEST(Font, LegacyKernTableWithoutGpos) {
  const fs::path dir = fs::temp_directory_path() / ("kantholz-legacy-" + std::to_string(getpid()));
  ASSERT_TRUE(decompressFont(dir)) << "woff2_decompress (package woff2) is needed";
  std::vector<unsigned char> ttf;
  {
    std::ifstream in(dir / "Inter-Bold.ttf", std::ios::binary);
    ttf.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  fs::remove_all(dir);
  const int a = static_cast<int>(font().glyphIndex(U'A'));
  const int v = static_cast<int>(font().glyphIndex(U'V'));
  const int t = static_cast<int>(font().glyphIndex(U'T'));
  const auto legacy = Font::fromBytes(withLegacyKern(ttf, {{a, v, -123}, {t, a, 45}}));
  EXPECT_FALSE(legacy->hasGposKerning());
  EXPECT_EQ(legacy->kerning(a, v), -123);
  EXPECT_EQ(legacy->kerning(t, a), 45);
  EXPECT_EQ(legacy->kerning(v, a), 0);
  EXPECT_EQ(legacy->capHeight(), 1490);
  // The layout uses it like GPOS kerning.
  const double s = 10 / kantholz::lettering::capRatio(*legacy) / 2048;
  EXPECT_NEAR(kantholz::lettering::measureText(*legacy, "AV", 10),
              (*legacy->advanceWidth(a) - 123 + *legacy->advanceWidth(v)) * s, 1e-9);
}

TEST(Font, MissingOrBrokenFileIsAClearError) {
  const fs::path missing = fs::temp_directory_path() / "kantholz-no-such-font.woff2";
  try {
    Font::load(missing);
    FAIL() << "no error for a missing font";
  } catch (const FontError& e) {
    EXPECT_NE(std::string(e.what()).find("Schriftdatei wurde nicht gefunden"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find(missing.string()), std::string::npos);
  }
  EXPECT_THROW(kantholz::lettering::findFontFile(missing), FontError);
  EXPECT_THROW(kantholz::lettering::loadLetteringFont(missing), FontError);

  // Not a font, an empty file, and a font cut off in the middle.
  const fs::path broken = fs::temp_directory_path() / ("kantholz-broken-" + std::to_string(getpid()));
  std::vector<char> real;
  {
    std::ifstream in(kSourceFont, std::ios::binary);
    real.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GT(real.size(), 1000u);
  for (const std::string& content : {std::string("this is not a font"), std::string(), std::string(real.data(), 600)}) {
    {
      std::ofstream out(broken, std::ios::binary | std::ios::trunc);
      out << content;
    }
    EXPECT_THROW(Font::load(broken), FontError) << content.size() << " bytes";
  }
  fs::remove(broken);
  EXPECT_THROW(Font::fromBytes({}), FontError);
}

TEST(Font, FindsTheShippedCopy) {
  // Without a path, the copy the build puts beside the programs is found.
  const fs::path found = kantholz::lettering::findFontFile();
  EXPECT_EQ(found.filename(), "Inter-Bold.woff2");
  EXPECT_TRUE(fs::is_regular_file(found));
  EXPECT_EQ(kantholz::lettering::findFontFile(kSourceFont), kSourceFont);
}
