// Semantic versions (MAJOR.MINOR.PATCH[-pre][+build]) and their order: the
// server picks the newest release by it, the program decides whether an
// offered release is newer than the one running.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kantholz::protocol {

struct SemanticVersion {
  // Numbers are kept as digit strings: any length compares correctly.
  std::string major, minor, patch;
  std::vector<std::string> preRelease;  // empty for a release
  std::string build;                    // ignored by the order
};

// None for anything that is not a semantic version 2.0.0 text (no leading
// "v", no leading zeros in numbers, no empty identifiers).
std::optional<SemanticVersion> parseSemanticVersion(std::string_view text);

// <0, 0, >0: the precedence of semantic versioning. A pre-release comes
// before its release; numeric identifiers compare as numbers and before
// alphanumeric ones; a longer list of equal identifiers comes later; the
// build part does not count.
int compareVersions(const SemanticVersion& a, const SemanticVersion& b);

// Whether `offered` is a valid version that comes after `running`.
bool isNewerVersion(std::string_view offered, std::string_view running);

}  // namespace kantholz::protocol
