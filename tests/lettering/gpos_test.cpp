// The GPOS kerning reader on a small hand-made table: script choice, only
// the kern feature, pair formats 1 and 2, extension lookups, value record
// layout, and damaged tables.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "lettering/gpos.h"

using kantholz::lettering::GposKerning;

namespace {

class Writer {
 public:
  std::size_t u16(int v) {
    d.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
    d.push_back(static_cast<unsigned char>(v & 0xFF));
    return d.size() - 2;
  }
  std::size_t u32(std::uint32_t v) {
    const std::size_t at = u16(static_cast<int>(v >> 16));
    u16(static_cast<int>(v & 0xFFFF));
    return at;
  }
  void tag(const char* t) { d.insert(d.end(), t, t + 4); }
  // Writes `value` into the 16-bit field at `at`.
  void set16(std::size_t at, std::size_t value) {
    d[at] = static_cast<unsigned char>(value >> 8);
    d[at + 1] = static_cast<unsigned char>(value & 0xFF);
  }
  void set32(std::size_t at, std::size_t value) {
    set16(at, value >> 16);
    set16(at + 2, value & 0xFFFF);
  }
  std::size_t size() const { return d.size(); }
  std::vector<unsigned char> d;
};

constexpr int A = 10, B = 11, C = 12, X = 20, Y = 30, Z = 40, Z2 = 41;

// Scripts: "latn" (listed first) uses feature 1, "DFLT" features 0 and 2.
// Feature 0 "kern": lookups 1 and 0. Feature 1 "kern": lookup 2. Feature 2
// "mark": lookup 2.
//   lookup 0: pair format 1, A+X -50, A+Y -70; first value record has an
//             x-placement before the x-advance, the second glyph's record an
//             x-advance that must be ignored.
//   lookup 1: extension -> pair format 2: classes A=1, B=2 / X=1, Z,Z2=2;
//             (1,1) -10, (1,2) -20, (2,2) +15.
//   lookup 2: pair format 1, A+X +1000 (only reachable through latn / mark).
std::vector<unsigned char> makeTable(bool withDefaultScript = true) {
  Writer w;
  w.u16(1);
  w.u16(0);
  const auto scriptListField = w.u16(0);
  const auto featureListField = w.u16(0);
  const auto lookupListField = w.u16(0);

  // Script list.
  const std::size_t scriptList = w.size();
  w.set16(scriptListField, scriptList);
  w.u16(withDefaultScript ? 2 : 1);
  w.tag("latn");
  const auto latnField = w.u16(0);
  std::size_t dfltField = 0;
  if (withDefaultScript) {
    w.tag("DFLT");
    dfltField = w.u16(0);
  }
  auto script = [&](std::size_t field, std::vector<int> features) {
    const std::size_t at = w.size();
    w.set16(field, at - scriptList);
    w.u16(4);  // default LangSys right after this header
    w.u16(0);
    w.u16(0);       // lookup order
    w.u16(0xFFFF);  // no required feature
    w.u16(static_cast<int>(features.size()));
    for (int f : features) w.u16(f);
  };
  script(latnField, {1});
  if (withDefaultScript) script(dfltField, {0, 2});

  // Feature list.
  const std::size_t featureList = w.size();
  w.set16(featureListField, featureList);
  w.u16(3);
  std::vector<std::size_t> featureFields;
  for (const char* t : {"kern", "kern", "mark"}) {
    w.tag(t);
    featureFields.push_back(w.u16(0));
  }
  auto feature = [&](std::size_t field, std::vector<int> lookups) {
    w.set16(field, w.size() - featureList);
    w.u16(0);
    w.u16(static_cast<int>(lookups.size()));
    for (int l : lookups) w.u16(l);
  };
  feature(featureFields[0], {1, 0});
  feature(featureFields[1], {2});
  feature(featureFields[2], {2});

  // Lookup list.
  const std::size_t lookupList = w.size();
  w.set16(lookupListField, lookupList);
  w.u16(3);
  const auto l0 = w.u16(0), l1 = w.u16(0), l2 = w.u16(0);

  // A format 1 subtable: coverage [first], one pair set.
  auto pairFormat1 = [&](std::size_t lookupField, int first, std::vector<std::pair<int, int>> seconds,
                         bool placementToo) {
    const std::size_t lookup = w.size();
    w.set16(lookupField, lookup - lookupList);
    w.u16(2);
    w.u16(0);
    w.u16(1);
    const auto subField = w.u16(0);
    const std::size_t sub = w.size();
    w.set16(subField, sub - lookup);
    w.u16(1);
    const auto covField = w.u16(0);
    const int vf1 = placementToo ? 0x0005 : 0x0004;
    w.u16(vf1);
    w.u16(placementToo ? 0x0004 : 0);
    w.u16(1);
    const auto setField = w.u16(0);
    w.set16(covField, w.size() - sub);
    w.u16(1);
    w.u16(1);
    w.u16(first);
    w.set16(setField, w.size() - sub);
    w.u16(static_cast<int>(seconds.size()));
    for (auto [second, adv] : seconds) {
      w.u16(second);
      if (placementToo) w.u16(777);  // x-placement of the first glyph
      w.u16(adv);
      if (placementToo) w.u16(999);  // x-advance of the second glyph
    }
  };
  pairFormat1(l0, A, {{X, -50}, {Y, -70}}, true);

  // Lookup 1: extension wrapping a format 2 subtable.
  {
    const std::size_t lookup = w.size();
    w.set16(l1, lookup - lookupList);
    w.u16(9);
    w.u16(0);
    w.u16(1);
    const auto subField = w.u16(0);
    const std::size_t ext = w.size();
    w.set16(subField, ext - lookup);
    w.u16(1);
    w.u16(2);
    const auto extOffset = w.u32(0);
    const std::size_t sub = w.size();
    w.set32(extOffset, sub - ext);
    w.u16(2);
    const auto covField = w.u16(0);
    w.u16(0x0004);
    w.u16(0);
    const auto cd1Field = w.u16(0);
    const auto cd2Field = w.u16(0);
    w.u16(3);
    w.u16(3);
    const int values[3][3] = {{0, 0, 0}, {0, -10, -20}, {0, 0, 15}};
    for (auto& row : values)
      for (int v : row) w.u16(v);
    w.set16(covField, w.size() - sub);  // coverage format 2: range A..B
    w.u16(2);
    w.u16(1);
    w.u16(A);
    w.u16(B);
    w.u16(0);
    w.set16(cd1Field, w.size() - sub);  // class def format 1
    w.u16(1);
    w.u16(A);
    w.u16(2);
    w.u16(1);
    w.u16(2);
    w.set16(cd2Field, w.size() - sub);  // class def format 2
    w.u16(2);
    w.u16(2);
    w.u16(X);
    w.u16(X);
    w.u16(1);
    w.u16(Z);
    w.u16(Z2);
    w.u16(2);
  }
  pairFormat1(l2, A, {{X, 1000}}, false);
  return w.d;
}

}  // namespace

TEST(GposKerning, DefaultScriptKernFeatureAllFormats) {
  const auto k = GposKerning::parse(makeTable());
  ASSERT_TRUE(k);
  EXPECT_EQ(k->lookupCount(), 2u);  // lookup 2 belongs to latn and to "mark" only
  struct Case {
    int left, right, expected;
  };
  for (const Case c : {Case{A, X, -60},  // format 1 (-50) + class pair (1,1) (-10)
                       Case{A, Y, -70},  // format 1; class 0 of the second glyph: 0
                       Case{A, Z, -20},  // not in the pair set: only the class pair
                       Case{B, Z2, 15},  // second covered glyph, class (2,2)
                       Case{B, X, 0},    // class (2,1)
                       Case{C, X, 0},    // first glyph not covered anywhere
                       Case{X, A, 0},    // order matters
                       Case{A, 70000, 0}}) {
    EXPECT_EQ(k->pairAdjustment(c.left, c.right), c.expected) << c.left << "+" << c.right;
  }
}

TEST(GposKerning, FirstScriptWhenThereIsNoDefault) {
  const auto k = GposKerning::parse(makeTable(false));
  ASSERT_TRUE(k);
  EXPECT_EQ(k->pairAdjustment(A, X), 1000);
  EXPECT_EQ(k->pairAdjustment(A, Y), 0);
}

TEST(GposKerning, DamagedTablesGiveNoKerningRatherThanGarbage) {
  const auto table = makeTable();
  const auto full = GposKerning::parse(table);
  ASSERT_TRUE(full);
  // A table cut anywhere parses to nothing, or answers each pair with either
  // the full table's value or 0, never with a value read from outside.
  int answered = 0;
  for (std::size_t n = 0; n < table.size(); ++n) {
    const auto k = GposKerning::parse({table.begin(), table.begin() + static_cast<long>(n)});
    if (!k) continue;
    for (int l : {A, B, C}) {
      for (int r : {X, Y, Z, Z2}) {
        const int v = k->pairAdjustment(l, r);
        EXPECT_TRUE(v == 0 || v == full->pairAdjustment(l, r)) << n << " bytes, " << l << "+" << r;
        ++answered;
      }
    }
  }
  EXPECT_GT(answered, 0);  // some cuts leave the default script's lookups whole
  // Offsets pointing far outside the table must not be followed.
  for (std::size_t at = 0; at + 1 < table.size(); at += 2) {
    auto bad = table;
    bad[at] = 0xFF;
    bad[at + 1] = 0xF0;
    if (const auto k = GposKerning::parse(bad)) {
      (void)k->pairAdjustment(A, X);
      (void)k->pairAdjustment(B, Z2);
    }
  }
  EXPECT_FALSE(GposKerning::parse({}));
  EXPECT_FALSE(GposKerning::parse({0, 2, 0, 0, 0, 10, 0, 10, 0, 10}));  // unknown major version
}

TEST(GposKerning, AFeatureNamedOverAndOverIsReadOnce) {
  // The language system names its one kern feature 65535 times, and that
  // feature names lookup 0 about as often: both lists run over the same
  // 128 KiB of zeros at the end of the table.
  Writer w;
  w.u16(1);
  w.u16(0);
  const auto scriptListField = w.u16(0);
  const auto featureListField = w.u16(0);
  w.u16(10);  // lookup list
  w.u16(1);
  w.u16(4);
  w.u16(2);  // lookup 0: pair adjustment, one subtable
  w.u16(0);
  w.u16(1);
  w.u16(8);
  w.u16(1);  // format 1: coverage at +12, x-advance only, one pair set at +18
  w.u16(12);
  w.u16(0x0004);
  w.u16(0);
  w.u16(1);
  w.u16(18);
  w.u16(1);  // coverage: A
  w.u16(1);
  w.u16(A);
  w.u16(1);  // pair set: A+X -50
  w.u16(X);
  w.u16(-50);
  const std::size_t featureList = w.size();
  w.set16(featureListField, featureList);
  w.u16(1);
  w.tag("kern");
  w.u16(8);
  w.u16(0);
  w.u16(0xFFFF);  // lookup indices: what follows
  const std::size_t scriptList = w.size();
  w.set16(scriptListField, scriptList);
  w.u16(1);
  w.tag("DFLT");
  w.u16(8);
  w.u16(4);  // default language system, no others
  w.u16(0);
  w.u16(0);       // lookup order
  w.u16(0xFFFF);  // no required feature
  w.u16(0xFFFF);  // feature indices: the zeros
  w.d.resize(w.size() + 2 * 0xFFFF + 64, 0);

  // Collecting the lookup once per mention would take 8 GB: keep the test
  // from taking the machine with it should that ever come back.
  long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  rlimit old{};
  getrlimit(RLIMIT_AS, &old);
  rlimit cap = old;
  cap.rlim_cur = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (512u << 20);
  setrlimit(RLIMIT_AS, &cap);
  std::optional<GposKerning> k;
  EXPECT_NO_THROW(k = GposKerning::parse(w.d));
  setrlimit(RLIMIT_AS, &old);
  ASSERT_TRUE(k);
  EXPECT_EQ(k->lookupCount(), 1u);
  EXPECT_EQ(k->pairAdjustment(A, X), -50);
}
