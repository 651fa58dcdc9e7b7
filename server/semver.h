// Semantic versions (MAJOR.MINOR.PATCH[-pre][+build]) and their precedence.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kantholz::server {

struct SemVer {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // dot-separated identifiers; empty for a release
};

std::optional<SemVer> parseSemVer(std::string_view text);
// <0, 0, >0 like strcmp; build metadata does not count.
int compare(const SemVer& a, const SemVer& b);

}  // namespace kantholz::server
