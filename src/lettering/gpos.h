// Pair kerning from an OpenType GPOS table. FreeType reads outlines and the
// legacy `kern` table but not GPOS, so this small reader walks the raw table
// bytes itself: the `kern` feature of the default script, its pair
// adjustment lookups (type 2, also inside extension lookups of type 9),
// formats 1 (glyph pairs) and 2 (class pairs), and from each pair the first
// glyph's x-advance. Every read is bounds-checked: a font is outside input,
// and a damaged table gives no kerning rather than a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kantholz::lettering {

class GposKerning {
 public:
  // Nothing when the table is damaged or has no `kern` feature with pair
  // adjustments for the default script (DFLT, else the first script).
  static std::optional<GposKerning> parse(std::vector<unsigned char> table);

  // The summed x-advance adjustment of the first glyph over all kerning
  // lookups, in font units; 0 when no pair matches or a read fails.
  int pairAdjustment(std::uint32_t left, std::uint32_t right) const;

  std::size_t lookupCount() const { return lookups_.size(); }

 private:
  std::vector<unsigned char> data_;
  // Per kerning lookup (in lookup list order), the offsets of its pair
  // adjustment subtables from the start of the table.
  std::vector<std::vector<std::size_t>> lookups_;
};

}  // namespace kantholz::lettering
