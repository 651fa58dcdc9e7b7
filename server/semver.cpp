/*
 * Parses MAJOR.MINOR.PATCH[-pre][+build] text into a SemVer and orders two versions by precedence.
 * parseSemVer strips the build part first, so a "-" inside build metadata never starts a
 * pre-release. The build part is checked but then dropped, so compare never sees it.
 */
#include "semver.h"

#include <charconv>

namespace kantholz::server {
namespace {

bool isDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool isIdentifier(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
  return true;
}

// Leading zeros such as "01" are refused, while "0" is accepted; a value too large for unsigned
// long long makes from_chars fail, giving nothing.
std::optional<unsigned long long> number(std::string_view s) {
  if (!isDigits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  unsigned long long v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// Empty pieces are kept ("1..2" gives "1", "", "2", and "" gives one empty piece), so the callers'
// identifier checks refuse empty identifiers.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = s.find(sep, start);
    out.push_back(s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

}  // namespace

std::optional<SemVer> parseSemVer(std::string_view text) {
  std::string_view core = text;
  std::string_view build, pre;
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    build = core.substr(plus + 1);
    core = core.substr(0, plus);
    for (auto id : split(build, '.'))
      if (!isIdentifier(id)) return std::nullopt;
  }
  // Only the first "-" splits, so "1.0.0-rc-1" has the pre-release "rc-1".
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    pre = core.substr(dash + 1);
    core = core.substr(0, dash);
    if (pre.empty()) return std::nullopt;
  }
  auto parts = split(core, '.');
  if (parts.size() != 3) return std::nullopt;
  SemVer v;
  auto ma = number(parts[0]), mi = number(parts[1]), pa = number(parts[2]);
  if (!ma || !mi || !pa) return std::nullopt;
  v.major = *ma;
  v.minor = *mi;
  v.patch = *pa;
  if (!pre.empty()) {
    for (auto id : split(pre, '.')) {
      if (!isIdentifier(id)) return std::nullopt;
      // A purely numeric identifier may not have a leading zero, but "alpha01" is allowed.
      if (isDigits(id) && id.size() > 1 && id[0] == '0') return std::nullopt;
      v.pre.emplace_back(id);
    }
  }
  return v;
}

int compare(const SemVer& a, const SemVer& b) {
  auto cmp = [](unsigned long long x, unsigned long long y) { return x < y ? -1 : (x > y ? 1 : 0); };
  if (int c = cmp(a.major, b.major)) return c;
  if (int c = cmp(a.minor, b.minor)) return c;
  if (int c = cmp(a.patch, b.patch)) return c;
  // A pre-release ranks below the release itself.
  if (a.pre.empty() || b.pre.empty()) return a.pre.empty() == b.pre.empty() ? 0 : (a.pre.empty() ? 1 : -1);
  for (std::size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
    const auto& x = a.pre[i];
    const auto& y = b.pre[i];
    bool xn = isDigits(x), yn = isDigits(y);
    if (xn && yn) {
      // Numeric identifiers are compared by length first and then as text; this is valid because
      // leading zeros are refused, and it avoids overflow on long digit runs.
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
      if (int c = x.compare(y)) return c < 0 ? -1 : 1;
    } else if (xn != yn) {
      return xn ? -1 : 1;  // numeric identifiers rank lower
    } else if (int c = x.compare(y)) {
      return c < 0 ? -1 : 1;
    }
  }
  // When all shared identifiers are equal, the longer list ranks higher: "alpha" < "alpha.1".
  return cmp(a.pre.size(), b.pre.size());
}

}  // namespace kantholz::server
