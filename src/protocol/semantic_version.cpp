/*
 * Parses a version by peeling off the build part at the first '+', then the pre-release at the
 * first '-', then splitting the rest into three numbers. Comparison walks major, minor and patch,
 * then the pre-release identifiers one by one, never turning digit strings into integers.
 * isNewerVersion parses both texts and answers false whenever either fails.
 */
#include "protocol/semantic_version.h"

#include <algorithm>

namespace kantholz::protocol {
namespace {

bool isDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A single "0" is a number; "01" is digits but not a number.
bool isNumber(std::string_view s) { return isDigits(s) && (s.size() == 1 || s[0] != '0'); }

bool isIdentifier(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Empty parts are kept, so "1..2" yields "1", "", "2" and the empty part then fails the callers'
// checks.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

// Digit strings without leading zeros: the longer is the larger.
int compareNumbers(const std::string& a, const std::string& b) {
  // For "10" against "9" the longer string wins at once: 1.10.0 comes after 1.9.0.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

int compareIdentifiers(const std::string& a, const std::string& b) {
  const bool an = isDigits(a), bn = isDigits(b);
  if (an && bn) return compareNumbers(a, b);
  // A numeric identifier sorts before an alphanumeric one, so "1" < "alpha".
  if (an != bn) return an ? -1 : 1;
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

std::optional<SemanticVersion> parseSemanticVersion(std::string_view text) {
  SemanticVersion v;
  // The build part goes first because it may itself contain '-': in "1.0.0+a-b" the dash belongs
  // to the build.
  if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
    const std::string_view build = text.substr(plus + 1);
    for (std::string_view id : split(build, '.'))
      if (!isIdentifier(id)) return std::nullopt;
    v.build = std::string(build);
    text = text.substr(0, plus);
  }
  // Only the first '-' splits, so in "1.0.0-rc-1" the pre-release is the single identifier "rc-1".
  if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    for (std::string_view id : split(text.substr(dash + 1), '.')) {
      // Leading zeros are refused in numeric pre-release identifiers only; build identifiers may
      // keep them.
      if (!isIdentifier(id) || (isDigits(id) && !isNumber(id))) return std::nullopt;
      v.preRelease.emplace_back(id);
    }
    text = text.substr(0, dash);
  }
  const auto core = split(text, '.');
  if (core.size() != 3 || !std::all_of(core.begin(), core.end(), isNumber)) return std::nullopt;
  v.major = std::string(core[0]);
  v.minor = std::string(core[1]);
  v.patch = std::string(core[2]);
  return v;
}

int compareVersions(const SemanticVersion& a, const SemanticVersion& b) {
  if (int c = compareNumbers(a.major, b.major)) return c;
  if (int c = compareNumbers(a.minor, b.minor)) return c;
  if (int c = compareNumbers(a.patch, b.patch)) return c;
  // With equal cores, the side without a pre-release is the later: 1.0.0 after 1.0.0-rc.
  if (a.preRelease.empty() != b.preRelease.empty()) return a.preRelease.empty() ? 1 : -1;
  const std::size_t n = std::min(a.preRelease.size(), b.preRelease.size());
  for (std::size_t i = 0; i < n; ++i)
    if (int c = compareIdentifiers(a.preRelease[i], b.preRelease[i])) return c;
  // All shared identifiers equal: the longer list is later, so 1.0.0-a.1 follows 1.0.0-a.
  if (a.preRelease.size() != b.preRelease.size()) return a.preRelease.size() < b.preRelease.size() ? -1 : 1;
  return 0;
}

bool isNewerVersion(std::string_view offered, std::string_view running) {
  const auto o = parseSemanticVersion(offered);
  const auto r = parseSemanticVersion(running);
  return o && r && compareVersions(*o, *r) > 0;
}

}  // namespace kantholz::protocol
