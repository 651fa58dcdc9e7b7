// Files the server writes whole: a reader sees the old content or the new,
// never half of it, also after a crash or power loss.
#pragma once

#include <filesystem>
#include <string_view>

namespace kantholz::server {

// Writes `content` to a new file in the target's folder, flushes it to disk,
// renames it over `target` and flushes the folder. Throws std::runtime_error
// (German) when any step fails; the old file then stays as it was.
void writeFileAtomically(const std::filesystem::path& target, std::string_view content);

}  // namespace kantholz::server
