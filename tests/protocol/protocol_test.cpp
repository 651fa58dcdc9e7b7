// The rules the program and kantholz-server share: one copy, checked here at
// the edges either side has met.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/api.h"
#include "protocol/bounded_json.h"
#include "protocol/item_id.h"
#include "protocol/semantic_version.h"

using namespace kantholz::protocol;

TEST(SemanticVersion, OrderFollowsSemanticVersioning) {
  // Each comes before the next; numbers of any length (the last is 2^64)
  // compare as numbers.
  const std::vector<std::string> ordered = {"0.9.9",
                                            "0.12.0",
                                            "0.12.1-alpha",
                                            "0.12.1-alpha.1",
                                            "0.12.1-alpha.beta",
                                            "0.12.1-beta",
                                            "0.12.1-beta.2",
                                            "0.12.1-beta.11",
                                            "0.12.1-rc.1",
                                            "0.12.1",
                                            "0.12.2",
                                            "0.13.0",
                                            "1.9.0",
                                            "1.10.0",
                                            "10.0.0",
                                            "18446744073709551616.0.0"};
  // Every ordered pair is compared, both ways round and each version with itself, so the 16
  // entries give 256 checks. For example, i=2 and j=5 expects "0.12.1-alpha" below "0.12.1-beta",
  // which is -1.
  for (std::size_t i = 0; i < ordered.size(); ++i)
    for (std::size_t j = 0; j < ordered.size(); ++j) {
      const auto a = parseSemanticVersion(ordered[i]);
      const auto b = parseSemanticVersion(ordered[j]);
      // If either entry fails to parse, ASSERT stops the test here, so the dereferences below
      // never touch an empty result.
      ASSERT_TRUE(a && b) << ordered[i] << " " << ordered[j];
      const int expected = i < j ? -1 : (i > j ? 1 : 0);
      EXPECT_EQ(compareVersions(*a, *b), expected) << ordered[i] << " vs " << ordered[j];
    }
  // Build metadata does not count.
  EXPECT_EQ(compareVersions(*parseSemanticVersion("1.2.3+build.5"), *parseSemanticVersion("1.2.3")), 0);
  // isNewerVersion is true only for a strictly higher precedence. Versions that differ only in
  // build metadata are not newer either way, and a pre-release of the same core sorts below the
  // release.
  EXPECT_FALSE(isNewerVersion("0.12.1+build.7", "0.12.1"));
  EXPECT_FALSE(isNewerVersion("0.12.1", "0.12.1+build.7"));
  EXPECT_TRUE(isNewerVersion("0.12.2-rc.1+x", "0.12.1"));
  EXPECT_FALSE(isNewerVersion("0.12.1-rc.1", "0.12.1"));
}

TEST(SemanticVersion, MalformedTextsAreNoVersions) {
  // The bad cases cover: too few or too many parts, leading zeros in numeric parts and in numeric
  // pre-release identifiers, empty identifiers, characters other than letters, digits and hyphen,
  // a leading "v", and surrounding whitespace. With any of them, isNewerVersion answers false.
  for (const char* bad : {"",           "1",          "1.0",       "1.2",      "1.0.0.0",  "v1.0.0", "01.0.0",
                          "1.00.0",     "1.2.x",      "a.b.c",     "-1.0.0",   "1.0.0-01", "1.0.0-", "1.0.0+",
                          "1.0.0-a..b", "1.0.0+a..b", "1.0.0-a_b", "1.0.0-+b", " 1.0.0",   "1.0.0 ", "1.0.0\n"}) {
    EXPECT_FALSE(parseSemanticVersion(bad)) << bad;
    EXPECT_FALSE(isNewerVersion(bad, "0.0.1")) << bad;
  }
  EXPECT_FALSE(parseSemanticVersion(std::string_view("1.0.0\0", 6))) << "a NUL after the version";
  // Leading zeros are accepted in an alphanumeric pre-release identifier such as "0A" and in build
  // metadata such as "001". A major number wider than 64 bits still parses.
  for (const char* good : {"0.0.0", "1.0.0-0A.is.legal", "1.0.0-x-y-z.--", "1.0.0+001", "1.0.0-alpha+sha.5114f85",
                           "1.0.0-0", "1.0.0+build-1.2", "99999999999999999999999.0.0"})
    EXPECT_TRUE(parseSemanticVersion(good)) << good;
}

TEST(ItemId, OnlyIdsSafeInPathsAndFileNames) {
  // The 64-character id is accepted and the same string with one more character is refused, as are
  // ids with dots, slashes, spaces, percent signs or non-ASCII letters.
  for (const char* good : {"a", "0", "A-z_9", "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"})
    EXPECT_TRUE(isItemId(good)) << good;
  for (const char* bad : {"", "a/b", "..", "a.b", "a b", "ä", "a%2F", "a?b", "a\n",
                          "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0"})
    EXPECT_FALSE(isItemId(bad)) << bad;
  // The string_view of length 3 carries the NUL into the check; a plain C string would end before
  // it.
  EXPECT_FALSE(isItemId(std::string_view("a\0b", 3)));
}

TEST(BoundedJson, DeeperThanTheLimitIsDiscardedNotParsed) {
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // A nesting depth equal to the limit parses; twelve levels against a limit of ten are discarded.
  EXPECT_FALSE(parseBoundedJson<nlohmann::json>(nested(10), 10).is_discarded());
  EXPECT_TRUE(parseBoundedJson<nlohmann::json>(nested(12), 10).is_discarded());
  // Far deeper than any stack takes when parsed without a limit.
  EXPECT_TRUE(parseBoundedJson<nlohmann::ordered_json>(nested(1'000'000), 256).is_discarded());
  EXPECT_TRUE(parseBoundedJson<nlohmann::json>("{\"a\":", 256).is_discarded()) << "not JSON";
  // ordered_json keeps members in insertion order, so the dump reproduces "z" before "a" exactly
  // as sent.
  const auto kept = parseBoundedJson<nlohmann::ordered_json>(R"({"z":1,"a":[2]})", 256);
  EXPECT_EQ(kept.dump(), R"({"z":1,"a":[2]})") << "member order kept";
}

TEST(ApiPaths, ItemsAndSessionsBelowTheirCollections) {
  // The expected paths show the collection path, then a slash, then the id.
  EXPECT_EQ(below(path::kItems, "abc"), "/api/projects/abc");
  EXPECT_EQ(below(path::kSessions, "s1"), "/api/me/sessions/s1");
}
