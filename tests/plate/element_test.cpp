// The element record, captions, new ids and the stored form.
#include "plate/element.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kantholz {
namespace {

// Builds a complete text record at the origin, so only the text decides the caption in the cases
// below.
PlateElement textElement(std::string text) {
  return {{"id", "t"},   {"kind", "text"},         {"x", 0.0}, {"y", 0.0}, {"rot", 0.0},
          {"size", 5.0}, {"text", std::move(text)}};
}

TEST(ElementCaption, NamesEachKind) {
  struct Case {
    PlateElement element;
    std::string caption;
  };
  // A text caption is its first line, trimmed; an empty first line or a missing text gives the
  // empty-text caption even when later lines have words. Wifi codes prefix the network name, link
  // codes show their text, and an unknown symbol falls back to a generic name that a frame label
  // still prefixes.
  const Case cases[] = {
      {textElement("  Gast-WLAN \n zweite Zeile"), "Gast-WLAN"},
      {textElement("\nzweite Zeile"), "Leerer Text"},
      {textElement("   "), "Leerer Text"},
      {PlateElement{{"kind", "text"}}, "Leerer Text"},
      {PlateElement{{"kind", "qr"}, {"qrMode", "wifi"}, {"ssid", "Mein Gastnetz"}}, "WLAN: Mein Gastnetz"},
      {PlateElement{{"kind", "qr"}, {"qrMode", "wifi"}, {"ssid", ""}}, "WLAN: ohne Namen"},
      {PlateElement{{"kind", "qr"}, {"qrMode", "text"}, {"qrText", "https://"}}, "https://"},
      {PlateElement{{"kind", "qr"}, {"qrMode", "text"}, {"qrText", ""}}, "QR-Code"},
      // A QR element without a mode is a link code.
      {PlateElement{{"kind", "qr"}, {"ssid", "Netz"}, {"qrText", "Hallo"}}, "Hallo"},
      {PlateElement{{"kind", "symbol"}, {"symbol", "star"}}, "Stern"},
      {PlateElement{{"kind", "symbol"}, {"symbol", "star"}, {"frame", "none"}}, "Stern"},
      {PlateElement{{"kind", "symbol"}, {"symbol", "smoking_rooms"}, {"frame", "prohibit"}}, "Verbot: Rauchen"},
      {PlateElement{{"kind", "symbol"}, {"symbol", "bolt"}, {"frame", "warning"}}, "Warnung: Blitz"},
      {PlateElement{{"kind", "symbol"}, {"symbol", "star"}, {"frame", "circle"}}, "Kreis: Stern"},
      {PlateElement{{"kind", "symbol"}, {"symbol", "no_such_symbol"}}, "Symbol"},
      {PlateElement{{"kind", "symbol"}, {"symbol", "no_such_symbol"}, {"frame", "prohibit"}}, "Verbot: Symbol"},
  };
  // The expected caption is streamed into the failure message, so a failing case names itself.
  for (const Case& c : cases) EXPECT_EQ(elementCaption(c.element), c.caption) << c.caption;
}

// Covers the two frames missing from the table above; each one adds a single-word prefix.
TEST(ElementCaption, UsesTheFirstWordOfEveryFrameLabel) {
  EXPECT_EQ(elementCaption({{"kind", "symbol"}, {"symbol", "star"}, {"frame", "mandatory"}}), "Gebot: Stern");
  EXPECT_EQ(elementCaption({{"kind", "symbol"}, {"symbol", "star"}, {"frame", "rescue"}}), "Hinweis: Stern");
}

TEST(ElementRecord, SetKeepsTheMemberOrderAndTypedReadsFallBack) {
  PlateElement e{{"id", "a"}, {"kind", "text"}, {"x", 1.0}};
  // Setting an existing key replaces it in place, so kind stays second; a new key is appended,
  // which gives four members.
  e.set("kind", "qr");
  e.set("size", 30.0);
  ASSERT_EQ(e.members.size(), 4u);
  EXPECT_EQ(e.members[1].first, "kind");
  EXPECT_EQ(e.kind(), "qr");
  EXPECT_EQ(e.members[3].first, "size");
  e.setParam("autoWrap", ParamValue(true));
  EXPECT_TRUE(e.autoWrap());
  // A member of the wrong type reads as its default.
  e.set("lineGap", "viel");
  EXPECT_EQ(e.lineGap(), 45);
  EXPECT_EQ(e.align(), "center");
  EXPECT_EQ(e.security(), "WPA");
  EXPECT_EQ(e.frame(), "none");
  // Whole numbers given as int are stored as doubles, as the holds_alternative check below
  // confirms.
  e.set("y", 0);
  e.set("rot", 45);
  EXPECT_EQ(e.y(), 0);
  EXPECT_EQ(e.rot(), 45);
  EXPECT_TRUE(std::holds_alternative<double>(*e.find("y")));
  // Once x is erased, its typed read falls back to 0.
  e.erase("x");
  EXPECT_FALSE(e.has("x"));
  EXPECT_EQ(e.x(), 0);
}

TEST(ElementIds, SevenBase36DigitsThatDiffer) {
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) {
    const std::string id = newElementId();
    // Ids may be shorter than seven digits, but never empty.
    EXPECT_LE(id.size(), 7u);
    EXPECT_GE(id.size(), 1u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"), std::string::npos) << id;
    seen.insert(id);
  }
  // Up to five repeats among the 2000 draws are allowed, so a few chance collisions do not fail
  // the test.
  EXPECT_GE(seen.size(), 1995u);  // 36^7 ids: a repeat among 2000 is very rare
}

TEST(NewElement, StartingValuesPerKind) {
  const PlateElement text = newElement("text");
  EXPECT_EQ(text.kind(), "text");
  EXPECT_EQ(text.size(), 5);
  EXPECT_EQ(text.text(), "Neuer Text");
  const PlateElement qr = newElement("qr");
  EXPECT_EQ(qr.size(), 30);
  EXPECT_EQ(qr.qrMode(), "text");
  EXPECT_EQ(qr.qrText(), "https://");
  // The link code already carries a password member and WPA security.
  EXPECT_TRUE(qr.has("password"));
  EXPECT_EQ(qr.security(), "WPA");
  const PlateElement symbol = newElement("symbol");
  EXPECT_EQ(symbol.size(), 12);
  EXPECT_EQ(symbol.symbol(), "star");
  for (const auto& e : {text, qr, symbol}) {
    EXPECT_TRUE(isUsableElement(e));
    EXPECT_EQ(e.x(), 0);
    EXPECT_EQ(e.y(), 0);
    EXPECT_EQ(e.rot(), 0);
  }
  // Each call draws a fresh id.
  EXPECT_NE(newElement("text").id(), newElement("text").id());
}

TEST(StoredElements, KeepsOnlyUsableRecordsInOrder) {
  // Only a and f are complete. b has no size, the third record has a numeric id, c has an unknown
  // kind, d a string x and e a null y; the bare values are not records at all.
  const std::string stored = R"([
    {"id": "a", "kind": "text", "x": 1, "y": 2, "rot": 0, "size": 5, "text": "Hallo"},
    {"id": "b", "kind": "qr", "x": 0, "y": 0, "rot": 0},
    {"id": 7, "kind": "text", "x": 0, "y": 0, "rot": 0, "size": 5},
    {"id": "c", "kind": "bild", "x": 0, "y": 0, "rot": 0, "size": 5},
    {"id": "d", "kind": "symbol", "x": "1", "y": 0, "rot": 0, "size": 5},
    {"id": "e", "kind": "symbol", "x": 0, "y": null, "rot": 0, "size": 5},
    "text", 3, null, [1, 2],
    {"id": "f", "kind": "symbol", "x": -3.25, "y": 0, "rot": 90, "size": 12, "symbol": "star"}
  ])";
  const ElementList list = readStoredElements(stored);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id(), "a");
  EXPECT_EQ(list[0].text(), "Hallo");
  EXPECT_EQ(list[1].id(), "f");
  EXPECT_EQ(list[1].x(), -3.25);

  // A top-level object, truncated JSON and an empty string all give an empty list.
  EXPECT_TRUE(readStoredElements(R"({"id": "a"})").empty());
  EXPECT_TRUE(readStoredElements("[{").empty());
  EXPECT_TRUE(readStoredElements("").empty());
  // The single-record reader rejects the same size-less code by returning an empty result.
  EXPECT_FALSE(readStoredElement(R"({"id": "a", "kind": "qr", "x": 0, "y": 0, "rot": 0})"));

  // An unknown member nested a hundred levels is kept; nested a hundred
  // thousand levels it would overflow the stack when kept: unreadable.
  auto nested = [](std::size_t depth) {
    return R"([{"id": "a", "kind": "text", "x": 0, "y": 0, "rot": 0, "size": 5, "deep": )" + std::string(depth, '[') +
           std::string(depth, ']') + "}]";
  };
  EXPECT_EQ(readStoredElements(nested(100)).size(), 1u);
  EXPECT_TRUE(readStoredElements(nested(100000)).empty());
  EXPECT_FALSE(readStoredElement(nested(100000).substr(1)));
}

TEST(StoredElements, WritesMembersAsReadWithoutThePassword) {
  // Unknown members, nested values and member order survive; the password
  // never leaves the program; whole numbers lose no precision and gain no ".0".
  const std::string stored = R"({"kind":"qr","id":"q1","size":40,"x":-17.5,"y":0,"rot":0,"qrMode":"wifi",)"
                             R"("ssid":"Mein Gastnetz","password":"geheim","security":"WPA",)"
                             R"("extra":{"b":[1,null,true],"a":"x"},"leer":null,"klein":0.1})";
  // Reading keeps the password in memory; only writing leaves it out.
  const auto e = readStoredElement(stored);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->password(), "geheim");
  // The expected text is the input without the password member; member order, the nested object,
  // the nulls, 40 and 0.1 all come out unchanged.
  EXPECT_EQ(writeStoredElement(*e), R"({"kind":"qr","id":"q1","size":40,"x":-17.5,"y":0,"rot":0,"qrMode":"wifi",)"
                                    R"("ssid":"Mein Gastnetz","security":"WPA",)"
                                    R"("extra":{"b":[1,null,true],"a":"x"},"leer":null,"klein":0.1})");

  PlateElement typed = newElement("qr");
  typed.set("password", "geheim");
  // A password set after creation is left out on write as well, both its key and its value.
  const std::string written = writeStoredElements({typed});
  EXPECT_EQ(written.find("password"), std::string::npos) << written;
  EXPECT_EQ(written.find("geheim"), std::string::npos) << written;
  const ElementList back = readStoredElements(written);
  ASSERT_EQ(back.size(), 1u);
  // Reading back gives exactly the record with its secrets removed, and its password then reads as
  // empty.
  EXPECT_EQ(back[0], withoutSecrets(typed));
  EXPECT_EQ(back[0].password(), "");
}

}  // namespace
}  // namespace kantholz
