#include "lettering/qr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "raster.h"
#include "zbar_scan.h"

namespace kantholz::lettering {
namespace {

using geo::CrossSection;

TEST(QrPayload, WifiTextEscapesAndOmitsThePasswordOfOpenNetworks) {
  struct Case {
    const char* ssid;
    const char* password;
    const char* security;
    const char* expected;
  };
  const Case cases[] = {
      {"Mein Gastnetz", "", "WPA", "WIFI:T:WPA;S:Mein Gastnetz;P:;;"},
      {"Café", "", "nopass", "WIFI:T:nopass;S:Café;;"},
      {"Café", "geheim", "nopass", "WIFI:T:nopass;S:Café;;"},
      {"A;B", "pw", "WEP", "WIFI:T:WEP;S:A\\;B;P:pw;;"},
      {R"(a\b;c,d:e"f)", R"(x"y:z,w;v\u)", "WPA", R"(WIFI:T:WPA;S:a\\b\;c\,d\:e\"f;P:x\"y\:z\,w\;v\\u;;)"},
      {"", "", "WPA", "WIFI:T:WPA;S:;P:;;"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wifiPayload(c.ssid, c.password, c.security), c.expected) << c.ssid;
  }
}

TEST(QrPayload, ElementFieldsFallBackToTheirDefaults) {
  EXPECT_EQ(qrPayload({.qrMode = "wifi"}), "WIFI:T:WPA;S:;P:;;");
  EXPECT_EQ(qrPayload({.qrMode = "wifi", .ssid = "Haus", .password = "pw", .security = "nopass"}),
            "WIFI:T:nopass;S:Haus;;");
  EXPECT_EQ(qrPayload({.qrMode = "text", .ssid = "Haus", .qrText = "https://example.org"}), "https://example.org");
  EXPECT_EQ(qrPayload({.qrMode = "text"}), "");
}

TEST(QrMatrix, ChoosesTheSmallestVersionAtLevelM) {
  struct Case {
    std::string text;
    int size;
  };
  const Case cases[] = {
      {"https://", 21},                  // version 1
      {std::string(14, 'a'), 21},        // 14 bytes: the most version 1-M holds
      {std::string(15, 'a'), 25},        // one more byte: version 2
      {std::string(180, 'a'), 53},       // version 9 holds 180 bytes
      {std::string(181, 'a'), 57},       // version 10
      {std::string(2331, 'a'), 177},     // the largest code
      {"Ä" + std::string(13, 'a'), 25},  // an umlaut takes two bytes
  };
  for (const auto& c : cases) {
    const QrMatrix m = qrMatrix(c.text);
    EXPECT_EQ(m.size, c.size) << c.text.size() << " bytes";
    EXPECT_EQ(m.version(), (c.size - 17) / 4);
    EXPECT_EQ(m.modules.size(), static_cast<std::size_t>(c.size) * c.size);
  }
}

TEST(QrMatrix, TooMuchDataIsAnError) {
  try {
    qrMatrix(std::string(2332, 'a'));
    FAIL() << "2332 bytes do not fit a QR code at level M";
  } catch (const QrTooLong& error) {
    EXPECT_STREQ(error.what(), "QR-Code: Der Inhalt ist zu lang (2332 Byte, ein QR-Code fasst höchstens 2331 Byte).");
  }
}

TEST(QrMatrix, FinderPatternsSitInTheCornersWithRowZeroAtTheTop) {
  const QrMatrix m = qrMatrix("https://");
  // Finder patterns: a dark 7 × 7 ring with a dark 3 × 3 core, top left,
  // top right and bottom left; the bottom right corner has none.
  auto finderAt = [&](int row, int column) {
    for (int r = 0; r < 7; ++r) {
      for (int c = 0; c < 7; ++c) {
        const bool ring = r == 0 || r == 6 || c == 0 || c == 6;
        const bool core = r >= 2 && r <= 4 && c >= 2 && c <= 4;
        if (m.dark(row + r, column + c) != (ring || core)) return false;
      }
    }
    return true;
  };
  EXPECT_TRUE(finderAt(0, 0));
  EXPECT_TRUE(finderAt(0, m.size - 7));
  EXPECT_TRUE(finderAt(m.size - 7, 0));
  EXPECT_FALSE(finderAt(m.size - 7, m.size - 7));
  // The dark module beside the bottom-left finder (row 4·version + 9, column 8).
  EXPECT_TRUE(m.dark(4 * m.version() + 9, 8));
}

TEST(QrModuleNote, WarnsBelowFourFifthsOfAMillimetre) {
  EXPECT_EQ(qrModuleNote(30, 21), std::nullopt);  // 1.43 mm
  EXPECT_EQ(qrModuleNote(17, 21), std::nullopt);  // 0.81 mm
  EXPECT_EQ(qrModuleNote(40, 57),
            "QR-Code: Ein Modul ist nur 0,70 mm groß. Für eine 0,4-mm-Düse sollten es mindestens "
            "0,8 mm sein.");
  EXPECT_EQ(qrModuleNote(10, 21),
            "QR-Code: Ein Modul ist nur 0,48 mm groß. Für eine 0,4-mm-Düse sollten es mindestens "
            "0,8 mm sein.");
}

// A matrix drawn by hand, rows top to bottom.
QrMatrix handMatrix(const std::vector<std::string>& rows) {
  QrMatrix m;
  m.size = static_cast<int>(rows.size());
  for (const auto& row : rows) {
    for (char c : row) m.modules.push_back(c == '#' ? 1 : 0);
  }
  return m;
}

TEST(QrShape, RunsOverlapSoThatTheShapeHasNoSeams) {
  // Diagonal neighbours touch only at a corner: the overlap joins them.
  const CrossSection diagonal = qrShape(handMatrix({"#.", ".#"}), 2);
  EXPECT_EQ(diagonal.decompose().size(), 1u);
  // Row 0 is drawn at the top: the top-left module spans x −0.01 … 1.01 and
  // y 0.99 … 2.01.
  const geo::Rect b = diagonal.bounds();
  EXPECT_NEAR(b.min.x, -0.01, 1e-6);
  EXPECT_NEAR(b.min.y, -0.01, 1e-6);
  EXPECT_NEAR(b.max.x, 2.01, 1e-6);
  EXPECT_NEAR(b.max.y, 2.01, 1e-6);
  const CrossSection topLeft = CrossSection::square({0.5, 0.5}).translate({0.25, 1.25});
  EXPECT_NEAR((diagonal ^ topLeft).area(), 0.25, 1e-6);
  const CrossSection bottomLeft = CrossSection::square({0.5, 0.5}).translate({0.25, 0.25});
  EXPECT_NEAR((diagonal ^ bottomLeft).area(), 0, 1e-6);

  // Module pitch 1: every run grows by 0.01 on each side.
  struct Case {
    std::vector<std::string> rows;
    double area;
    std::size_t pieces;
  };
  const Case cases[] = {
      // a ring of eight around a light module: the hole shrinks by the overlap
      {{"###", "#.#", "###"}, 3.02 * 3.02 - 0.98 * 0.98, 1},
      // a column of single modules
      {{"#..", "#..", "#.."}, 1.02 * 3.02, 1},
      // runs of different length stacked: rows overlap by 0.02
      {{"##.", "#..", "##."}, 2 * 2.02 * 1.02 + 1.02 * 1.02 - 2 * 1.02 * 0.02, 1},
      // separate runs stay separate
      {{"#.#", "...", "#.#"}, 4 * 1.02 * 1.02, 4},
      {{"...", "...", "..."}, 0, 0},
  };
  for (const auto& c : cases) {
    const CrossSection shape = qrShape(handMatrix(c.rows), 3);
    EXPECT_NEAR(shape.area(), c.area, 1e-6) << c.rows[0] << "/" << c.rows[1] << "/" << c.rows[2];
    EXPECT_EQ(shape.decompose().size(), c.pieces) << c.rows[0] << "/" << c.rows[1];
  }
}

TEST(QrShape, EdgeIsTheGivenSizePlusTheOverlap) {
  const QrMatrix m = qrMatrix("WIFI:T:WPA;S:Mein Gastnetz;P:;;");
  const CrossSection shape = qrShape(m, 40);
  const geo::Rect b = shape.bounds();
  EXPECT_NEAR(b.min.x, -0.01, 1e-6);
  EXPECT_NEAR(b.min.y, -0.01, 1e-6);
  EXPECT_NEAR(b.max.x, 40.01, 1e-6);
  EXPECT_NEAR(b.max.y, 40.01, 1e-6);
  // Between the dark modules' own area and that area grown by the overlap.
  std::size_t dark = 0;
  for (auto v : m.modules) dark += v;
  const double p = 40.0 / m.size;
  EXPECT_GT(shape.area(), dark * p * p);
  EXPECT_LT(shape.area(), dark * (p + 0.02) * (p + 0.02));

  // No size, no shape.
  EXPECT_TRUE(qrShape(m, 0).isEmpty());
  EXPECT_TRUE(qrShape(m, std::nan("")).isEmpty());

  // Sampled at the module centres, the shape is the matrix as seen from
  // above: row 0 at the top, column 0 at the left.
  testing::GreyImage centres(m.size, m.size);
  testing::fillPolygons(centres, shape.toPolygons(), geo::FillRule::Positive, 0, 0, 40, 40);
  for (int row = 0; row < m.size; ++row) {
    for (int column = 0; column < m.size; ++column) {
      EXPECT_EQ(centres.at(column, row) == 0, m.dark(row, column)) << row << ", " << column;
    }
  }
}

// Draws the shape black on white, `pixelsPerModule` to a module, inside a
// quiet zone of four modules, and reads it with ZBar. Returns the raw bytes
// of every code found, or with `asText` the text a reader shows.
std::vector<std::string> scan(const CrossSection& shape, int modules, double size, int pixelsPerModule = 6,
                              bool asText = false) {
  const int quiet = 4;
  const int pixels = (modules + 2 * quiet) * pixelsPerModule;
  const double pitch = size / modules;
  testing::GreyImage image(pixels, pixels);
  testing::fillPolygons(image, shape.toPolygons(), geo::FillRule::Positive, -quiet * pitch, -quiet * pitch,
                        size + quiet * pitch, size + quiet * pitch);

  return testing::readQrCodes(image, asText);
}

TEST(QrShape, ZBarReadsThePayloadBack) {
  const std::string longLink =
      "https://www.example.org/werkstatt/projekte/2026/regal-fuer-den-keller?"
      "ansicht=liste&sortierung=datum&filter=holz,metall,kunststoff&seite=3&sprache=de"
      "&nutzer=gast&vorschau=ja#abschnitt-4";
  ASSERT_EQ(qrMatrix(longLink).size, 57);  // version 10: modules of 0.70 mm at 40 mm
  const std::string payloads[] = {
      "WIFI:T:WPA;S:Mein Gastnetz;P:;;",
      longLink,
      wifiPayload("Bäckerei Müller Gäste", "Brötchen;1", "WPA"),
  };
  for (const std::string& payload : payloads) {
    const QrMatrix m = qrMatrix(payload);
    const CrossSection shape = qrShape(m, 40);
    const auto found = scan(shape, m.size, 40);
    ASSERT_EQ(found.size(), 1u) << payload;
    EXPECT_EQ(found[0], payload);
  }
}

// A reader shows the umlauts of a network name as they are: the code says
// that its bytes are UTF-8. Plain ASCII needs no such mark and keeps its
// smallest code.
TEST(QrShape, ReadersShowUmlautsAsWritten) {
  for (const std::string& payload : {wifiPayload("Büro-WLAN", "Geheimnis123", "WPA"),
                                     wifiPayload("Bäckerei Müller Gäste", "Brötchen;1", "WPA"),
                                     std::string("Grüße aus der Werkstatt – Kantholz")}) {
    const QrMatrix m = qrMatrix(payload);
    const auto found = scan(qrShape(m, 40), m.size, 40, 6, true);
    ASSERT_EQ(found.size(), 1u) << payload;
    EXPECT_EQ(found[0], payload);
  }
  // Version 1 at level M holds 128 data bits: 14 bytes in byte mode (4 + 8 +
  // 112 bits), not with the 12 bits of the mark as well.
  EXPECT_EQ(qrMatrix("https://exampl").version(), 1);
  EXPECT_EQ(qrMatrix("Grüße-Zimmer").version(), 2);  // 14 bytes
}

TEST(WpaPasswordNote, WpaNeedsEightToSixtyThreeCharacters) {
  struct Case {
    std::string password;
    std::string security;
    std::optional<std::string_view> note;
  };
  const Case cases[] = {
      {"", "WPA", kQrWpaNoPasswordNote},  // not typed in yet: the code says "P:;"
      {"1234567", "WPA", kQrWpaPasswordNote},
      {"12345678", "WPA", std::nullopt},
      {"Brötchen", "WPA", std::nullopt},    // 8 characters in 9 bytes
      {"Grüße", "WPA", kQrWpaPasswordNote},  // 5 characters
      {std::string(63, 'x'), "WPA", std::nullopt},
      {std::string(64, 'x'), "WPA", kQrWpaPasswordNote},
      {std::string(64, 'a'), "WPA", std::nullopt},  // a key of 64 hex digits
      {"", "nopass", std::nullopt},
      {"kurz", "WEP", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto note = wpaPasswordNote(c.password, c.security);
    EXPECT_EQ(note, c.note) << c.security << " \"" << c.password << "\"";
  }
}

}  // namespace
}  // namespace kantholz::lettering
