/*
 * Reads pair kerning straight from the bytes of a GPOS table. `parse` picks the default script
 * (DFLT, else the first), its default language system (else the first), gathers the lookups of its
 * `kern` features once each in lookup list order, and keeps the offsets of their pair adjustment
 * subtables of format 1 or 2, unwrapping extension lookups. `pairAdjustment` later walks those
 * stored offsets, lets the first covering subtable of each lookup decide, and sums the first
 * glyph's x-advances. Every read goes through `Reader`, whose `OutOfBounds` turns into no kerning
 * in `parse` and into 0 in `pairAdjustment`.
 */
#include "lettering/gpos.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace kantholz::lettering {
namespace {

// Empty tag thrown by `Reader` and caught only in `parse` and `pairAdjustment`, so the helpers
// need no error returns.
struct OutOfBounds {};

// Big-endian reads that throw OutOfBounds past the end of the table.
class Reader {
 public:
  explicit Reader(const std::vector<unsigned char>& data) : d_(data) {}

  std::uint16_t u16(std::size_t at) const {
    // Written as `size - at < 2` after `at > size` so that `at + 2` is never computed and cannot
    // wrap; with size 10, at 9 leaves 1 byte and throws.
    if (at > d_.size() || d_.size() - at < 2) throw OutOfBounds{};
    return static_cast<std::uint16_t>((d_[at] << 8) | d_[at + 1]);
  }
  std::int16_t s16(std::size_t at) const { return static_cast<std::int16_t>(u16(at)); }
  // Both halves go through `u16`, so each is bounds-checked.
  std::uint32_t u32(std::size_t at) const { return (static_cast<std::uint32_t>(u16(at)) << 16) | u16(at + 2); }
  bool tagIs(std::size_t at, const char (&tag)[5]) const {
    // Compares the four tag characters as two big-endian 16-bit halves.
    return u16(at) == ((tag[0] << 8) | tag[1]) && u16(at + 2) == ((tag[2] << 8) | tag[3]);
  }

 private:
  // A reference, so a `Reader` must not outlive the bytes it reads; the offsets it yields are
  // stored, never the reader.
  const std::vector<unsigned char>& d_;
};

constexpr std::uint16_t kPairPos = 2;
constexpr std::uint16_t kExtension = 9;
// Bit of a value format that says the record has an XAdvance field.
constexpr std::uint16_t kXAdvance = 0x0004;

// Size of a value record of this format in bytes: two per set bit of the
// eight defined fields.
std::size_t valueRecordSize(std::uint16_t format) {
  // Only the low eight bits name fields; format 0x0005 (XPlacement and XAdvance) has two bits set,
  // so 4 bytes.
  return 2 * static_cast<std::size_t>(std::popcount(static_cast<unsigned>(format & 0x00FF)));
}

// The x-advance field of a value record at `at`, 0 when the format has none.
int xAdvance(const Reader& r, std::size_t at, std::uint16_t format) {
  if (!(format & kXAdvance)) return 0;
  // XAdvance follows XPlacement and YPlacement when those are present, so its offset is the size
  // of the low two bits; format 0x0005 puts it at byte 2.
  return r.s16(at + valueRecordSize(format & 0x0003));
}

// Coverage index of a glyph, or -1.
long coverageIndex(const Reader& r, std::size_t table, std::uint32_t glyph) {
  // Format 1 is a sorted glyph array searched by halving; format 2 is sorted ranges of start, end
  // and the coverage index of the start glyph. Any other format covers nothing.
  const std::uint16_t format = r.u16(table);
  if (format == 1) {
    std::size_t lo = 0, hi = r.u16(table + 2);
    while (lo < hi) {
      const std::size_t mid = (lo + hi) / 2;
      const std::uint16_t g = r.u16(table + 4 + 2 * mid);
      if (g == glyph) return static_cast<long>(mid);
      if (g < glyph)
        lo = mid + 1;
      else
        hi = mid;
    }
    return -1;
  }
  if (format == 2) {
    std::size_t lo = 0, hi = r.u16(table + 2);
    while (lo < hi) {
      const std::size_t mid = (lo + hi) / 2;
      // Each range record is 6 bytes: start, end, start coverage index.
      const std::size_t rec = table + 4 + 6 * mid;
      const std::uint16_t start = r.u16(rec), end = r.u16(rec + 2);
      if (glyph < start)
        hi = mid;
      else if (glyph > end)
        lo = mid + 1;
      else
        return static_cast<long>(r.u16(rec + 4)) + static_cast<long>(glyph - start);
    }
    return -1;
  }
  return -1;
}

// Class of a glyph in a class definition table; 0 when not listed.
std::uint16_t glyphClass(const Reader& r, std::size_t table, std::uint32_t glyph) {
  const std::uint16_t format = r.u16(table);
  if (format == 1) {
    const std::uint16_t start = r.u16(table + 2);
    const std::uint16_t count = r.u16(table + 4);
    // The class array begins at the start glyph; with start 10 and count 3, glyph 12 reads the
    // entry at table + 10, glyph 13 gets class 0.
    if (glyph < start || glyph - start >= count) return 0;
    return r.u16(table + 6 + 2 * (glyph - start));
  }
  if (format == 2) {
    std::size_t lo = 0, hi = r.u16(table + 2);
    while (lo < hi) {
      const std::size_t mid = (lo + hi) / 2;
      const std::size_t rec = table + 4 + 6 * mid;
      const std::uint16_t start = r.u16(rec), end = r.u16(rec + 2);
      if (glyph < start)
        hi = mid;
      else if (glyph > end)
        lo = mid + 1;
      else
        return r.u16(rec + 4);
    }
  }
  // Also reached for an unknown format or a glyph outside every range.
  return 0;
}

// Applies one pair adjustment subtable. Returns the first glyph's x-advance
// when the subtable covers the pair, nothing when it does not (the lookup
// then tries its next subtable).
std::optional<int> applyPairPos(const Reader& r, std::size_t sub, std::uint32_t left, std::uint32_t right) {
  const std::uint16_t format = r.u16(sub);
  // Coverage applies to the first glyph only; its offset is relative to the subtable.
  const long cov = coverageIndex(r, sub + r.u16(sub + 2), left);
  if (cov < 0) return std::nullopt;
  const std::uint16_t vf1 = r.u16(sub + 4);
  const std::uint16_t vf2 = r.u16(sub + 6);
  // Each pair holds two value records, one per glyph; only the first glyph's x-advance is read.
  const std::size_t recordSize = valueRecordSize(vf1) + valueRecordSize(vf2);

  if (format == 1) {
    const std::uint16_t pairSetCount = r.u16(sub + 8);
    if (static_cast<std::size_t>(cov) >= pairSetCount) return std::nullopt;
    const std::size_t pairSet = sub + r.u16(sub + 10 + 2 * static_cast<std::size_t>(cov));
    // A pair record is the second glyph id plus both value records; with vf1 = 0x0004 and vf2 = 0
    // that is 4 bytes.
    const std::size_t stride = 2 + recordSize;
    std::size_t lo = 0, hi = r.u16(pairSet);
    while (lo < hi) {
      const std::size_t mid = (lo + hi) / 2;
      const std::size_t rec = pairSet + 2 + stride * mid;
      const std::uint16_t second = r.u16(rec);
      // The first glyph's value record begins right after the 2-byte second glyph id.
      if (second == right) return xAdvance(r, rec + 2, vf1);
      if (second < right)
        lo = mid + 1;
      else
        hi = mid;
    }
    return std::nullopt;
  }
  if (format == 2) {
    const std::size_t classDef1 = sub + r.u16(sub + 8);
    const std::size_t classDef2 = sub + r.u16(sub + 10);
    const std::uint16_t class1Count = r.u16(sub + 12);
    const std::uint16_t class2Count = r.u16(sub + 14);
    const std::uint16_t c1 = glyphClass(r, classDef1, left);
    const std::uint16_t c2 = glyphClass(r, classDef2, right);
    // Class numbers outside the declared counts count as not covered.
    if (c1 >= class1Count || c2 >= class2Count) return std::nullopt;
    // The records form a class1Count × class2Count matrix; with class2Count 5, c1 2, c2 3 and
    // 2-byte records the record sits at sub + 16 + 13 × 2 = sub + 42.
    const std::size_t rec = sub + 16 + (static_cast<std::size_t>(c1) * class2Count + c2) * recordSize;
    return xAdvance(r, rec, vf1);
  }
  return std::nullopt;
}

}  // namespace

std::optional<GposKerning> GposKerning::parse(std::vector<unsigned char> table) {
  GposKerning k;
  // The bytes are moved into `k` before the reader is made, so every stored offset indexes the
  // table that the returned object owns.
  k.data_ = std::move(table);
  const Reader r(k.data_);
  try {
    if (r.u16(0) != 1) return std::nullopt;  // major version
    const std::size_t scriptList = r.u16(4);
    const std::size_t featureList = r.u16(6);
    const std::size_t lookupList = r.u16(8);
    // A zero offset means the list is absent.
    if (scriptList == 0 || featureList == 0 || lookupList == 0) return std::nullopt;

    // The default script: DFLT, else the first one listed.
    const std::uint16_t scriptCount = r.u16(scriptList);
    if (scriptCount == 0) return std::nullopt;
    // Script records start at scriptList + 2 and are 6 bytes (tag, offset); + 4 is the offset of
    // the first record, used when no DFLT is found.
    std::size_t script = scriptList + r.u16(scriptList + 2 + 4);
    for (std::size_t i = 0; i < scriptCount; ++i) {
      const std::size_t rec = scriptList + 2 + 6 * i;
      if (r.tagIs(rec, "DFLT")) {
        script = scriptList + r.u16(rec + 4);
        break;
      }
    }
    // Its default language system, else its first one.
    std::size_t langSys = 0;
    // A script table has the default language system offset at 0, the record count at 2 and 6-byte
    // records from 4.
    if (const std::uint16_t def = r.u16(script); def != 0) {
      langSys = script + def;
    } else if (r.u16(script + 2) > 0) {
      langSys = script + r.u16(script + 4 + 4);
    } else {
      return std::nullopt;
    }

    // Lookups of every `kern` feature of that language system. Each feature
    // and each lookup counts once, however often a table names it (a feature
    // named 65535 times with 65535 lookups would otherwise be 4 billion).
    std::vector<std::uint16_t> lookupIndices;
    // One flag for each possible 16-bit feature and lookup index.
    std::vector<bool> featureSeen(0x10000), lookupSeen(0x10000);
    const std::uint16_t featureCount = r.u16(featureList);
    // Feature indices of a language system are counted at 4 and listed from 6.
    const std::uint16_t indexCount = r.u16(langSys + 4);
    for (std::size_t i = 0; i < indexCount; ++i) {
      const std::uint16_t fi = r.u16(langSys + 6 + 2 * i);
      if (fi >= featureCount || featureSeen[fi]) continue;
      featureSeen[fi] = true;
      const std::size_t rec = featureList + 2 + 6 * static_cast<std::size_t>(fi);
      if (!r.tagIs(rec, "kern")) continue;
      const std::size_t feature = featureList + r.u16(rec + 4);
      // A feature table has its lookup count at 2 and its indices from 4.
      const std::uint16_t n = r.u16(feature + 2);
      for (std::size_t j = 0; j < n; ++j) {
        const std::uint16_t li = r.u16(feature + 4 + 2 * j);
        if (!lookupSeen[li]) lookupIndices.push_back(li);
        lookupSeen[li] = true;
      }
    }
    // Sorting restores lookup list order, whatever order the features named them in.
    std::sort(lookupIndices.begin(), lookupIndices.end());

    const std::uint16_t lookupCount = r.u16(lookupList);
    for (const std::uint16_t li : lookupIndices) {
      if (li >= lookupCount) continue;
      // A lookup has its type at 0, its subtable count at 4 and subtable offsets from 6.
      const std::size_t lookup = lookupList + r.u16(lookupList + 2 + 2 * static_cast<std::size_t>(li));
      const std::uint16_t type = r.u16(lookup);
      const std::uint16_t subCount = r.u16(lookup + 4);
      std::vector<std::size_t> subtables;
      for (std::size_t s = 0; s < subCount; ++s) {
        std::size_t sub = lookup + r.u16(lookup + 6 + 2 * s);
        std::uint16_t subType = type;
        if (type == kExtension) {
          // An extension subtable has format 1, the wrapped type at 2 and a 32-bit offset at 4,
          // relative to itself.
          if (r.u16(sub) != 1) continue;
          subType = r.u16(sub + 2);
          sub += r.u32(sub + 4);
        }
        if (subType != kPairPos) continue;
        const std::uint16_t format = r.u16(sub);
        if (format != 1 && format != 2) continue;
        subtables.push_back(sub);
      }
      // Lookups with no usable pair subtable are not kept.
      if (!subtables.empty()) k.lookups_.push_back(std::move(subtables));
    }
  } catch (const OutOfBounds&) {
    // One read past the end anywhere drops the whole table.
    return std::nullopt;
  }
  // A table without kerning lookups is reported like a damaged one.
  if (k.lookups_.empty()) return std::nullopt;
  return k;
}

int GposKerning::pairAdjustment(std::uint32_t left, std::uint32_t right) const {
  // Coverage and class tables hold 16-bit glyph ids, so larger ids can match nothing.
  if (left > 0xFFFF || right > 0xFFFF) return 0;
  const Reader r(data_);
  int total = 0;
  for (const auto& lookup : lookups_) {
    for (const std::size_t sub : lookup) {
      try {
        if (const auto v = applyPairPos(r, sub, left, right)) {
          total += *v;
          // With lookup A giving −40 from its second subtable and lookup B −10 from its first, the
          // total is −50.
          break;  // the first subtable that covers the pair decides this lookup
        }
      } catch (const OutOfBounds&) {
        // A failed read also discards what earlier lookups already added.
        return 0;
      }
    }
  }
  return total;
}

}  // namespace kantholz::lettering
