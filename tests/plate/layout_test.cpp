// The automatic layout and the element shapes, sizes and property rows.
#include <gtest/gtest.h>

#include <cmath>

#include "lettering/font.h"
#include "lettering/qr.h"
#include "plate/plate.h"

namespace kantholz {
namespace {

const BuildContext& ctx() {
  static const std::unique_ptr<lettering::Font> font = lettering::loadLetteringFont();
  static const BuildContext context{font.get()};
  return context;
}

ParamValues plateValues(ParamValues changes = {}) {
  ParamValues v = defaultValues(plateTemplate());
  v.overlay(changes);
  return v;
}

PlateElement qrElement(double size = 40) {
  PlateElement e = newElement("qr");
  e.set("qrMode", "wifi");
  e.set("ssid", "Mein Gastnetz");
  e.set("size", size);
  return e;
}

PlateElement symbolElement(double size = 12) {
  PlateElement e = newElement("symbol");
  e.set("symbol", "wifi");
  e.set("size", size);
  return e;
}

PlateElement textElement(std::string text, double size = 5) {
  PlateElement e = newElement("text");
  e.set("text", std::move(text));
  e.set("size", size);
  return e;
}

TEST(PlateLayout, DefaultCardPutsTheCodeLeftAndStacksTheRestRight) {
  const ElementList in = defaultElements();
  ASSERT_EQ(in.size(), 3u);
  const ElementList out = layoutElements(ctx(), plateValues(), in);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(in[0].size(), 40);  // the input list is not changed
  EXPECT_EQ(in[0].x(), 0);

  // The code is ⌊min(44, 41.8)⌋ = 41 mm, 29 modules: its quiet zone of four
  // modules (5.66 mm) needs 0.66 mm more than the margin on the left.
  const double quiet = 4 * 41.0 / 29;
  EXPECT_EQ(out[0].kind(), "qr");
  EXPECT_EQ(out[0].size(), 41);
  EXPECT_DOUBLE_EQ(out[0].x(), quiet + 20.5 - 43);
  EXPECT_DOUBLE_EQ(out[0].y(), 0);

  // Symbol above text, both centred in the strip one quiet zone right of
  // the code up to the area's right edge at 81. "Gast-WLAN" at 5 mm is
  // wider than the strip, so both shrink by the same factor to one decimal;
  // the stack is centred on the plate's centre line, one gap of 0.9 × 3
  // apart, spaced by the measured heights times that factor.
  const double x0 = quiet + 41 + quiet;
  const double rw = 81 - x0;
  const Size2 symbol = elementSize(ctx(), in[1]);
  const Size2 text = elementSize(ctx(), in[2]);
  ASSERT_GT(text.w, rw);
  const double k = std::min(1.0, rw / std::max(symbol.w, text.w));
  EXPECT_DOUBLE_EQ(out[1].size(), std::round(12 * k * 10) / 10);
  EXPECT_DOUBLE_EQ(out[2].size(), std::round(5 * k * 10) / 10);
  EXPECT_LE(elementSize(ctx(), out[2]).w, rw + 0.5);
  for (int i : {1, 2}) EXPECT_DOUBLE_EQ(out[i].x(), (x0 + 81) / 2 - 43) << i;
  const double top = out[1].y() + symbol.h * k / 2;
  const double bottom = out[2].y() - text.h * k / 2;
  EXPECT_NEAR((top + bottom) / 2, 0, 1e-9);
  EXPECT_NEAR((out[1].y() - symbol.h * k / 2) - (out[2].y() + text.h * k / 2), 2.7, 1e-9);
  EXPECT_EQ(out[0].id(), in[0].id());
}

TEST(PlateLayout, CodeAloneIsCentredAndTakesTheShorterSideLessItsQuietZone) {
  PlateElement qr = qrElement();
  qr.set("rot", 45.0);
  qr.set("x", 10.0);
  const ElementList out = layoutElements(ctx(), plateValues(), {qr});
  ASSERT_EQ(out.size(), 1u);
  // ⌊min(76, 44)⌋ = 44 leaves 5 mm above and below, less than four of its
  // 29 modules (6.07 mm); 42 leaves 6 mm for 5.79.
  EXPECT_EQ(out[0].size(), 42);
  EXPECT_DOUBLE_EQ(out[0].x(), 0);
  EXPECT_DOUBLE_EQ(out[0].y(), 0);
  EXPECT_EQ(out[0].rot(), 0);
}

TEST(PlateLayout, PortraitAreaPutsTheCodeOnTopAndTheRestBelow) {
  const ElementList out =
      layoutElements(ctx(), plateValues({{"width", 54.0}, {"height", 86.0}, {"format", std::string("portrait")}}),
                     {qrElement(), textElement("Gast-WLAN")});
  // Area 44 × 76: ⌊min(44, 0.58 × 76)⌋ = 44 leaves too little beside the
  // code; 42 keeps four modules (5.79 mm) free, 0.79 mm below the area's top.
  const double quiet = 4 * 42.0 / 29;
  EXPECT_EQ(out[0].size(), 42);
  EXPECT_DOUBLE_EQ(out[0].x(), 0);
  EXPECT_DOUBLE_EQ(out[0].y(), 81 - (quiet - 5) - 21 - 43);
  // The text is centred in the strip from 5 up to one quiet zone below the code.
  const double y1 = 81 - (quiet - 5) - 42 - quiet;
  EXPECT_DOUBLE_EQ(out[1].x(), 0);
  EXPECT_NEAR(out[1].y(), (5 + y1) / 2 - 43, 1e-9);
}

TEST(PlateLayout, ExactlySquareAreaCountsAsLandscape) {
  const ElementList out =
      layoutElements(ctx(), plateValues({{"width", 60.0}, {"height", 60.0}}), {qrElement(), textElement("A")});
  // Area 50 × 50: the code is ⌊0.55 × 50⌋ = 27 and sits at the left edge.
  EXPECT_EQ(out[0].size(), 27);
  EXPECT_DOUBLE_EQ(out[0].x(), 5 + 13.5 - 30);
  EXPECT_DOUBLE_EQ(out[0].y(), 0);
  EXPECT_GT(out[1].x(), 0);
}

TEST(PlateLayout, TinyAreasLeaveElementsAlone) {
  PlateElement text = textElement("Hallo");
  text.set("x", 7.0);
  text.set("rot", 30.0);
  // Margin 30 on a 60 mm card: no printable area at all; nothing changes.
  const ElementList none = {qrElement(), text};
  EXPECT_EQ(layoutElements(ctx(), plateValues({{"width", 60.0}, {"margin", 30.0}}), none), none);

  // Area 12 × 12: the code still gets its minimum of 10 mm, which leaves no
  // room beside it; the text keeps position, size and rotation.
  const ElementList out = layoutElements(ctx(), plateValues({{"width", 22.0}, {"height", 22.0}}), {qrElement(), text});
  EXPECT_EQ(out[0].size(), 10);
  EXPECT_EQ(out[1], text);
}

TEST(PlateLayout, EmptyTextMeasuresNothingButTakesAGap) {
  const Size2 empty = elementSize(ctx(), textElement(""));
  EXPECT_EQ(empty.w, 0);
  EXPECT_EQ(empty.h, 0);

  const ElementList with = layoutElements(ctx(), plateValues(), {symbolElement(), textElement(""), symbolElement()});
  const ElementList without = layoutElements(ctx(), plateValues(), {symbolElement(), symbolElement()});
  const double gap = 0.9 * 3;
  const double h = elementSize(ctx(), symbolElement()).h;
  EXPECT_NEAR(with[0].y() - with[2].y(), h + 2 * gap, 1e-9);
  EXPECT_NEAR(without[0].y() - without[1].y(), h + gap, 1e-9);
}

TEST(PlateLayout, SecondCodeIsStackedAndMayShrinkBelowTheFormMinimum) {
  PlateElement second = qrElement(40);
  second.set("rot", 90.0);
  // Area 22 × 15: the first code takes ⌊min(15, 12.1)⌋ = 12, leaving a strip
  // 22 − 12 − 3 = 7 mm wide; the second code shrinks by 7/40.
  const ElementList out =
      layoutElements(ctx(), plateValues({{"width", 32.0}, {"height", 25.0}}), {qrElement(), second});
  EXPECT_EQ(out[0].size(), 12);
  EXPECT_DOUBLE_EQ(out[1].size(), 7);
  EXPECT_EQ(out[1].rot(), 0);
  EXPECT_DOUBLE_EQ(out[1].x(), (5 + 12 + 3 + 27) / 2.0 - 16);
}

TEST(PlateLayout, ShrinksTextToFitAndWrapsToTheStrip) {
  PlateElement wrapped = textElement("Ein langer Text, der umbrochen wird", 5);
  wrapped.set("autoWrap", true);
  wrapped.set("wrapW", 200.0);
  PlateElement big = textElement("BREIT", 30);
  const ElementList out = layoutElements(ctx(), plateValues(), {qrElement(), wrapped, big});
  const double rw = 81 - (4 * 41.0 / 29 * 2 + 41);  // the strip right of the code and its quiet zone
  EXPECT_EQ(out[1].wrapW(), std::floor(rw));
  EXPECT_LT(out[2].size(), 30);
  // One decimal, and the stack then fits the strip's width.
  EXPECT_DOUBLE_EQ(out[2].size() * 10, std::round(out[2].size() * 10));
  EXPECT_LE(elementSize(ctx(), out[2]).w, rw + 0.5);
}

TEST(ElementShape, RotatesAboutTheOriginAndNotesSmallModules) {
  PlateElement qr = qrElement(20);
  auto upright = elementShape(ctx(), qr);
  ASSERT_TRUE(upright);
  const geo::Rect r = upright->cs.bounds();
  EXPECT_NEAR(r.min.x + r.max.x, 0, 1e-6);
  EXPECT_NEAR(r.min.y + r.max.y, 0, 1e-6);
  // 29 modules at 20 mm are 0.69 mm each (after the note that the
  // network's password is still missing).
  ASSERT_EQ(upright->notes.size(), 2u);
  EXPECT_EQ(upright->notes[0], lettering::kQrWpaNoPasswordNote);
  EXPECT_NE(upright->notes[1].find("0,69 mm"), std::string::npos) << upright->notes[1];

  // A quarter turn counter-clockwise: the corner without a finder pattern
  // (lower right) moves to the upper right, and the upper right finder to
  // the upper left.
  qr.set("rot", 90.0);
  auto turned = elementShape(ctx(), qr);
  ASSERT_TRUE(turned);
  const double finder = 7 * 20.0 / 29;
  const auto corner = [&](const geo::CrossSection& cs, double sx, double sy) {
    const geo::CrossSection box =
        geo::CrossSection::square({finder, finder}, true).translate({sx * (10 - finder / 2), sy * (10 - finder / 2)});
    return (cs ^ box).area();
  };
  EXPECT_NEAR(corner(turned->cs, 1, 1), corner(upright->cs, 1, -1), 1e-3);
  EXPECT_NEAR(corner(turned->cs, -1, 1), corner(upright->cs, 1, 1), 1e-3);
  EXPECT_GT(std::fabs(corner(upright->cs, 1, -1) - corner(upright->cs, 1, 1)), 0.5);
  EXPECT_NEAR(turned->cs.area(), upright->cs.area(), 1e-3);
  EXPECT_EQ(elementSize(ctx(), qr).w, r.width());  // measured upright

  PlateElement unnamed = qrElement();
  unnamed.set("ssid", "");
  auto noName = elementShape(ctx(), unnamed);
  ASSERT_TRUE(noName);  // the payload still has content
  EXPECT_EQ(noName->notes, (std::vector<std::string>{"QR-Code: Bitte einen WLAN-Namen eingeben.",
                                                      std::string(lettering::kQrWpaNoPasswordNote)}));
}

TEST(PlateElement, AWifiCodeOfAProtectedNetworkWithoutItsPasswordIsIncomplete) {
  struct Case {
    const char* security;
    const char* password;
    bool missing;
  };
  for (const Case& c : {Case{"WPA", "", true}, Case{"WEP", "", true}, Case{"WPA", "geheim123", false},
                        Case{"nopass", "", false}}) {
    PlateElement qr = qrElement();
    qr.set("security", c.security);
    qr.set("password", c.password);
    EXPECT_EQ(wifiPasswordMissing(qr), c.missing) << c.security << " " << c.password;
  }
  // A link code never asks for one.
  PlateElement link = qrElement();
  link.set("qrMode", "text");
  EXPECT_FALSE(wifiPasswordMissing(link));
}

TEST(ElementShape, NothingForElementsWithoutContent) {
  PlateElement blankLink = newElement("qr");
  blankLink.set("qrText", "  ");
  PlateElement unknown = newElement("symbol");
  unknown.set("symbol", "no_such_symbol");
  for (const PlateElement& e : {textElement(" \n "), blankLink, unknown}) {
    EXPECT_FALSE(elementShape(ctx(), e)) << elementCaption(e);
    EXPECT_EQ(elementSize(ctx(), e).w, 0);
  }
  PlateElement symbol = symbolElement(12);
  const Size2 s = elementSize(ctx(), symbol);
  EXPECT_GT(s.w, 0);
  EXPECT_LE(s.w, 12 + 1e-6);
}

TEST(ElementParams, LimitsFollowThePlateSize) {
  const auto text = elementParams("text", 86.4, 54);
  const auto find = [](const std::vector<ParamDef>& defs, const std::string& key) {
    for (const auto& d : defs)
      if (d.key == key) return d;
    ADD_FAILURE() << key;
    return ParamDef{};
  };
  EXPECT_EQ(find(text, "x").min, -44);
  EXPECT_EQ(find(text, "x").max, 44);
  EXPECT_EQ(find(text, "y").min, -27);
  EXPECT_EQ(find(text, "wrapW").max, 87);
  EXPECT_EQ(std::get<double>(find(text, "wrapW").defaultValue), 76);
  EXPECT_TRUE(find(text, "text").multiline);
  EXPECT_EQ(text.back().key, "rot");

  // A tiny plate: wrap width at least 10 by default and 20 at most.
  const auto small = elementParams("text", 15, 15);
  EXPECT_EQ(std::get<double>(find(small, "wrapW").defaultValue), 10);
  EXPECT_EQ(find(small, "wrapW").max, 20);

  const auto qr = elementParams("qr", 86, 54);
  const ParamDef password = find(qr, "password");
  EXPECT_TRUE(password.secret);
  const ParamValues open{{"qrMode", std::string("wifi")}, {"security", std::string("nopass")}};
  const ParamValues wpa{{"qrMode", std::string("wifi")}, {"security", std::string("WPA")}};
  EXPECT_FALSE(password.isVisible(open));
  EXPECT_TRUE(password.isVisible(wpa));
  EXPECT_EQ(std::get<std::string>(find(qr, "qrText").defaultValue), "https://");

  const auto symbol = elementParams("symbol", 86, 54);
  EXPECT_EQ(find(symbol, "frame").options.size(), 6u);
  EXPECT_EQ(symbol.size(), 5u);
}

}  // namespace
}  // namespace kantholz
