// A GPOS table straight into our pair-kerning reader, without FreeType in
// front of it: the reader walks raw table bytes, so this reaches every
// offset and count it follows. The last four bytes also name one glyph pair
// to look up.
//
// Checked: parsing and every lookup end (no read outside the table, no
// exception); a parsed table has at least one kerning lookup; glyphs beyond
// 16 bits never kern; the same pair always gives the same value.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "lettering/gpos.h"

namespace {

using kantholz::lettering::GposKerning;

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "check failed: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto kerning = GposKerning::parse(std::vector<unsigned char>(data, data + size));
  if (!kerning) return 0;
  check(kerning->lookupCount() > 0, "a parsed table has kerning lookups");

  for (std::uint32_t left = 0; left < 16; ++left)
    for (std::uint32_t right = 0; right < 16; ++right)
      check(kerning->pairAdjustment(left, right) == kerning->pairAdjustment(left, right), "same pair, same value");
  if (size >= 4) {
    const std::uint32_t left = (data[size - 4] << 8) | data[size - 3];
    const std::uint32_t right = (data[size - 2] << 8) | data[size - 1];
    (void)kerning->pairAdjustment(left, right);
    check(kerning->pairAdjustment(left + 0x10000, right) == 0 && kerning->pairAdjustment(left, 0x10000) == 0,
          "glyphs beyond 16 bits never kern");
  }
  return 0;
}
