// The update feed: releases that the operator registers with
// `kantholz-server release add`, kept as folders
// RELEASES/{target}-{arch}/{version}/ with release.json and the installer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "options.h"

namespace kantholz::server {

struct Release {
  std::string version;
  std::string notes;
  std::string pubDate;
  std::string file;       // installer file name inside the release folder
  std::string signature;  // Base64 of the minisign signature file
  std::string folder;     // full path of the release folder
};

// Lower-case letters, digits and "_" only: safe as part of a path.
bool isPlatformWord(std::string_view s);

// The newest valid release for the platform, or nothing.
std::optional<Release> newestRelease(const std::string& releases, const std::string& target, const std::string& arch);
// The release of exactly this version, or nothing.
std::optional<Release> findRelease(const std::string& releases, const std::string& target, const std::string& arch,
                                   const std::string& version);

// Copies the installer and registers it. Throws std::runtime_error with a
// German message.
Release addRelease(const ReleaseAddOptions& o);

}  // namespace kantholz::server
