// Text outlines and line layout with the shipped lettering font.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "lettering/font.h"
#include "lettering/text.h"

namespace lt = kantholz::lettering;
namespace geo = kantholz::geo;
using lt::PathCommand;

namespace {

const lt::Font& font() {
  static const std::unique_ptr<lt::Font> f = lt::loadLetteringFont();
  return *f;
}

double emAt(double capHeight) { return capHeight / lt::capRatio(font()); }

// Ink bounds of the part of a shape inside a horizontal band.
geo::Rect bandBounds(const geo::CrossSection& shape, double y0, double y1) {
  const auto band = geo::CrossSection::square({1000, y1 - y0}, true).translate({0, (y0 + y1) / 2});
  return shape.intersect(band).bounds();
}

}  // namespace

TEST(Utf8, DecodesAndReplacesMalformedSequences) {
  struct Case {
    std::string in;
    std::u32string out;
  };
  const Case cases[] = {
      {"Aä€", U"Aä€"},
      {"\xF0\x9F\x98\x80", U"\U0001F600"},  // outside the BMP: one code point
      {"a\xFF"
       "b",
       U"a\uFFFDb"},        // invalid byte
      {"\x80", U"\uFFFD"},  // stray continuation byte
      {"\xC3", U"\uFFFD"},  // truncated at the end
      {"\xE2\x82"
       "x",
       U"\uFFFDx"},                     // truncated before an ASCII byte
      {"\xC0\xAF", U"\uFFFD"},          // overlong "/"
      {"\xED\xA0\x80", U"\uFFFD"},      // UTF-16 surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD"},  // above U+10FFFF
      {std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(lt::decodeUtf8(c.in), c.out) << c.in;
}

TEST(PathToPolygons, FlattensCurvesAndFlipsY) {
  // A triangle drawn with y down comes out with y up.
  auto tri = lt::pathToPolygons(
      {PathCommand::moveTo(0, 0), PathCommand::lineTo(4, 0), PathCommand::lineTo(0, 3), PathCommand::close()});
  ASSERT_EQ(tri.size(), 1u);
  ASSERT_EQ(tri[0].size(), 3u);
  EXPECT_DOUBLE_EQ(tri[0][2].y, -3);

  // A quadratic curve becomes `steps` points after the start; the middle one
  // is the curve point at t = 1/2.
  auto q = lt::pathToPolygons({PathCommand::moveTo(0, 0), PathCommand::quadTo(5, 10, 10, 0), PathCommand::close()}, 8);
  ASSERT_EQ(q.size(), 1u);
  ASSERT_EQ(q[0].size(), 9u);
  EXPECT_DOUBLE_EQ(q[0][4].x, 5);
  EXPECT_DOUBLE_EQ(q[0][4].y, -5);
  EXPECT_DOUBLE_EQ(q[0][8].x, 10);

  // A cubic with 4 steps: the point at t = 1/4 of (0,0) (0,8) (8,8) (8,0).
  auto c =
      lt::pathToPolygons({PathCommand::moveTo(0, 0), PathCommand::cubicTo(0, 8, 8, 8, 8, 0), PathCommand::close()}, 4);
  ASSERT_EQ(c[0].size(), 5u);
  const double t = 0.25, u = 0.75;
  EXPECT_NEAR(c[0][1].x, 3 * u * t * t * 8 + t * t * t * 8, 1e-12);
  EXPECT_NEAR(c[0][1].y, -(3 * u * u * t * 8 + 3 * u * t * t * 8), 1e-12);

  // Rings of two points are dropped; a ring left open by the next M or by
  // the end still counts; Z keeps the current point for a following L.
  auto mixed = lt::pathToPolygons({PathCommand::moveTo(0, 0), PathCommand::lineTo(1, 0), PathCommand::moveTo(0, 0),
                                   PathCommand::lineTo(1, 0), PathCommand::lineTo(1, 1), PathCommand::close(),
                                   PathCommand::lineTo(2, 2), PathCommand::lineTo(3, 2), PathCommand::lineTo(3, 3)});
  ASSERT_EQ(mixed.size(), 2u);
  EXPECT_EQ(mixed[0].size(), 3u);
  EXPECT_EQ(mixed[1].size(), 3u);
  EXPECT_DOUBLE_EQ(mixed[1][0].x, 2);
}

TEST(GlyphRun, PlacesGlyphsWithKerningAndScale) {
  const double em = 20;
  const double s = em / font().unitsPerEm();
  const auto a = font().glyphIndex(U'A');
  const auto v = font().glyphIndex(U'V');
  const double kern = font().kerning(a, v);
  ASSERT_LT(kern, 0);

  const lt::Path path = lt::glyphRunPath(font(), "AV", em);
  const auto& outlineA = font().glyphOutline(a);
  const auto& outlineV = font().glyphOutline(v);
  ASSERT_EQ(path.size(), outlineA.size() + outlineV.size());
  // First point of "V": after A's advance and the pair's kerning; y down.
  const PathCommand& firstV = path[outlineA.size()];
  EXPECT_EQ(firstV.kind, PathCommand::Kind::M);
  EXPECT_NEAR(firstV.x, (*font().advanceWidth(a) + kern + outlineV[0].x) * s, 1e-9);
  EXPECT_NEAR(firstV.y, -outlineV[0].y * s, 1e-9);

  // measureText walks the same way: advances and kerning, at cap height.
  EXPECT_NEAR(lt::measureText(font(), "AV", 10),
              (*font().advanceWidth(a) + kern + *font().advanceWidth(v)) * emAt(10) / font().unitsPerEm(), 1e-9);
  // Kerning is looked up across a space too.
  const auto sp = font().glyphIndex(U' ');
  EXPECT_NEAR(lt::measureText(font(), "A V", 10),
              (*font().advanceWidth(a) + font().kerning(a, sp) + *font().advanceWidth(sp) + font().kerning(sp, v) +
               *font().advanceWidth(v)) *
                  emAt(10) / font().unitsPerEm(),
              1e-9);
}

TEST(GlyphRun, MissingCharactersDrawNotdef) {
  // An emoji (one code point outside the BMP, not two halves) and a CJK
  // character both become one .notdef glyph.
  ASSERT_EQ(font().glyphIndex(U'\u4E2D'), 0u);
  const double notdef = *font().advanceWidth(0) * emAt(10) / font().unitsPerEm();
  EXPECT_NEAR(lt::measureText(font(), "\xF0\x9F\x98\x80", 10), notdef, 1e-9);
  EXPECT_NEAR(lt::measureText(font(), "\xE4\xB8\xAD", 10), notdef, 1e-9);
  EXPECT_EQ(lt::glyphRunPath(font(), "\xF0\x9F\x98\x80", 10).size(), font().glyphOutline(0).size());
  const auto block = lt::textOutline(&font(), "\xF0\x9F\x98\x80", 10);
  ASSERT_TRUE(block);
  EXPECT_GT(block->shape.area(), 1);
  // Malformed UTF-8 is drawn, not a crash.
  EXPECT_TRUE(lt::textOutline(&font(), "A\xFF\xC3", 10));
}

TEST(WrapText, BreaksAtSpacesOnly) {
  const double cap = 5;
  const double w = lt::measureText(font(), "Schrauben M4", cap);
  struct Case {
    std::string in;
    double width;
    std::string out;
  };
  const Case cases[] = {
      {"Schrauben M4 Muttern", w, "Schrauben M4\nMuttern"},
      {"Schrauben M4 Muttern", w - 0.01, "Schrauben\nM4 Muttern"},
      {"  Schrauben    M4   ", w, "Schrauben M4"},                   // leading and repeated spaces vanish
      {"Schrauben M4\n\nMuttern", 1000, "Schrauben M4\n\nMuttern"},  // paragraphs stay
      {"Unterlegscheiben", 1, "Unterlegscheiben"},                   // a long word is never split
      {"a b", 1, "a\nb"},
      {"Tab\tgetrennt", 1, "Tab\tgetrennt"},  // tabs do not separate words
      {"   ", 10, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(lt::wrapText(font(), c.in, cap, c.width), c.out) << c.in;
}

TEST(TextOutline, CapHeightSetsTheSizeAndInkIsCentred) {
  const auto h = lt::textOutline(&font(), "H", 10);
  ASSERT_TRUE(h);
  EXPECT_NEAR(h->height, 10, 0.01);
  const geo::Rect hb = h->shape.bounds();
  EXPECT_NEAR(hb.min.y, -5, 0.01);
  EXPECT_NEAR(hb.max.x + hb.min.x, 0, 0.01);
  EXPECT_NEAR(h->width, hb.width(), 1e-6);

  // The descender of "p" makes the block taller, and it is centred on that.
  const auto hp = lt::textOutline(&font(), "Hp", 10);
  ASSERT_TRUE(hp);
  EXPECT_GT(hp->height, 12);
  EXPECT_NEAR(hp->shape.bounds().min.y, -hp->height / 2, 0.01);
  EXPECT_NEAR(hp->shape.bounds().max.y, hp->height / 2, 0.01);

  // Counters stay open: "O" has less area than its ink box minus the ring.
  const auto o = lt::textOutline(&font(), "O", 10);
  ASSERT_TRUE(o);
  EXPECT_LT(o->shape.area(), 0.6 * o->width * o->height);
}

TEST(TextOutline, NothingToDraw) {
  EXPECT_FALSE(lt::textOutline(&font(), "", 10));
  EXPECT_FALSE(lt::textOutline(&font(), "  \n \t\n\n  ", 10));
  EXPECT_FALSE(lt::textOutline(nullptr, "Text", 10));
  EXPECT_FALSE(lt::textOutline(&font(), "Text", 0));
  EXPECT_FALSE(lt::textOutline(&font(), "Text", std::nan("")));
}

TEST(TextOutline, BlankLinesAndLineGap) {
  const double cap = 10;
  const auto one = lt::textOutline(&font(), "A", cap);
  const auto padded = lt::textOutline(&font(), "\n\nA\n\n", cap);
  ASSERT_TRUE(one && padded);
  EXPECT_NEAR(padded->height, one->height, 1e-6);
  EXPECT_NEAR(padded->shape.bounds().min.y, one->shape.bounds().min.y, 1e-6);

  // "A", blank, "B": twice the pitch between the baselines.
  const double pitch = cap * 1.7;
  const auto ab = lt::textOutline(&font(), "A\nB", cap);
  const auto aGapB = lt::textOutline(&font(), "A\n\nB", cap);
  ASSERT_TRUE(ab && aGapB);
  EXPECT_NEAR(ab->height, pitch + cap, 0.02);
  EXPECT_NEAR(aGapB->height, 2 * pitch + cap, 0.02);

  lt::LayoutOptions tight;
  tight.lineGap = 0;
  const auto abTight = lt::textOutline(&font(), "A\nB", cap, tight);
  ASSERT_TRUE(abTight);
  EXPECT_NEAR(abTight->height, 1.25 * cap + cap, 0.02);
}

TEST(TextOutline, Alignment) {
  const double cap = 8;
  const std::string text = "Hallo Welt\nAB";
  for (const auto align : {lt::Align::Left, lt::Align::Center, lt::Align::Right}) {
    lt::LayoutOptions opt;
    opt.align = align;
    const auto block = lt::textOutline(&font(), text, cap, opt);
    ASSERT_TRUE(block);
    const double W = block->width;
    const geo::Rect b = block->shape.bounds();
    EXPECT_NEAR(b.width(), W, 1e-3);
    EXPECT_NEAR(b.min.x + b.max.x, 0, 1e-3);  // the block is centred on x = 0
    // The short line, cut out of the block by a band around its letters.
    const geo::Rect shortLine = bandBounds(block->shape, b.min.y - 1, b.min.y + cap / 2);
    ASSERT_FALSE(shortLine.isEmpty());
    EXPECT_LT(shortLine.width(), W / 2);
    switch (align) {
      case lt::Align::Left:
        EXPECT_NEAR(shortLine.min.x, -W / 2, 1e-3);
        break;
      case lt::Align::Right:
        EXPECT_NEAR(shortLine.max.x, W / 2, 1e-3);
        break;
      case lt::Align::Center:
        EXPECT_NEAR(shortLine.min.x + shortLine.max.x, 0, 1e-3);
        break;
    }
  }
  EXPECT_EQ(lt::parseAlign("left"), lt::Align::Left);
  EXPECT_EQ(lt::parseAlign("right"), lt::Align::Right);
  EXPECT_EQ(lt::parseAlign("Links"), lt::Align::Center);
}

TEST(TextOutline, WrapWidth) {
  const double cap = 5;
  const std::string text = "Schrauben M4 Muttern Scheiben";
  lt::LayoutOptions opt;
  opt.wrapW =
      std::max(lt::measureText(font(), "Schrauben M4", cap), lt::measureText(font(), "Muttern Scheiben", cap)) + 0.5;
  ASSERT_GT(lt::measureText(font(), "Schrauben M4 Muttern", cap), *opt.wrapW);
  const auto wrapped = lt::textOutline(&font(), text, cap, opt);
  const auto single = lt::textOutline(&font(), text, cap);
  ASSERT_TRUE(wrapped && single);
  EXPECT_LE(wrapped->width, *opt.wrapW);
  // The same as breaking the line by hand.
  const auto byHand = lt::textOutline(&font(), "Schrauben M4\nMuttern Scheiben", cap);
  ASSERT_TRUE(byHand);
  EXPECT_DOUBLE_EQ(wrapped->height, byHand->height);
  EXPECT_DOUBLE_EQ(wrapped->width, byHand->width);
  EXPECT_NEAR(wrapped->shape.area(), byHand->shape.area(), 1e-9);
  EXPECT_GT(wrapped->height, single->height + cap);

  opt.wrapW = 0;  // not positive: no wrapping
  EXPECT_NEAR(lt::textOutline(&font(), text, cap, opt)->width, single->width, 1e-6);
}
