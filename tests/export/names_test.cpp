// File names and the number format of the export texts.
#include <gtest/gtest.h>

#include <regex>

#include "export/export_files.h"

namespace kantholz {
namespace {

// Each failing case prints its input. Runs of separators collapse into one hyphen and are trimmed
// at both ends. Umlauts and ß are transliterated, while other non-ASCII letters such as é act as
// separators, which gives "caf-cr-me".
TEST(FileSlug, Table) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"Standfuß", "standfuss"},
      {"Platte & Deckel", "platte-deckel"},
      {"Schild", "schild"},
      {"ÄÖÜ äöü ẞ", "aeoeue-aeoeue-ss"},
      {"  Fach 1 ", "fach-1"},
      {"--Deckel--", "deckel"},
      {"Box (2×)!", "box-2"},
      {"Teil_A.B", "teil-a-b"},
      {"Café Crème", "caf-cr-me"},
      {"", ""},
      {"&&", ""},
      {"\xff\xfe"
       "abc",
       "abc"},  // bytes that are no UTF-8 count as separators
  };
  for (const Case& c : cases) EXPECT_EQ(fileSlug(c.in), c.out) << c.in;
}

// One decimal with a comma. Ties round towards +infinity, so 0.25 gives "0,3" and -2.25 gives
// "-2,2". A result that rounds to zero prints as "0" without a sign, as -0.04 shows.
TEST(GermanNumber, AtMostOneDecimalWithComma) {
  struct Case {
    double in;
    const char* out;
  };
  const Case cases[] = {
      {2.8, "2,8"},          {3.0, "3"},    {2.96, "3"},  {0.25, "0,3"},    // 2.5 tenths: tie rounds up
      {140.04, "140"},       {0, "0"},      {-0.04, "0"}, {-2.25, "-2,2"},  // towards +infinity
      {12345.67, "12345,7"}, {0.05, "0,1"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatGermanOneDecimal(c.in), c.out) << c.in;
}

TEST(ExportNames, BaseNameAndToday) {
  EXPECT_EQ(exportBaseName("plate", "2026-12-13"), "kantholz-plate-2026-12-13");
  // The pattern checks only the YYYY-MM-DD shape within the 2000s, not that the date is today.
  EXPECT_TRUE(std::regex_match(utcDateToday(), std::regex(R"(20\d\d-[01]\d-[0-3]\d)"))) << utcDateToday();
  EXPECT_EQ(formatExtension(ExportFormat::Stl), "stl");
  EXPECT_EQ(formatLabel(ExportFormat::ThreeMf), "3MF");
}

}  // namespace
}  // namespace kantholz
