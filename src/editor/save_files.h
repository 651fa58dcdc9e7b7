// Writing export files where the user chose: one file at a chosen path, or
// several files into a chosen folder. Both run on the build thread, away
// from the interface.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "export/export_files.h"

namespace kantholz::editor {

// The path of a file called `name` in `folder`: the separator is "\" when the
// folder path contains a backslash, else "/", and one trailing separator of
// the folder is dropped. Throws std::runtime_error when the name is not a
// plain file name (empty, ".", "..", or containing a separator, ":" or NUL),
// so that no name can lead outside the folder.
std::string pathInFolder(std::string_view folder, std::string_view name);

// Whether a file may be written in place where no temporary file can be
// made beside it (a folder that allows writing the file but not creating
// others).
enum class InPlaceFallback { No, Yes };

// Writes the bytes beside the path and renames them over it at the end, so
// that a failed write never leaves half a file where an old one was (with
// the in-place fallback it may, where it is the only way to write).
// Returns whether the file was written.
bool replaceFile(const std::string& path, std::string_view bytes, InPlaceFallback fallback = InPlaceFallback::No);
bool replaceFile(const std::string& path, const Bytes& bytes, InPlaceFallback fallback = InPlaceFallback::No);

// Writes the bytes to the path, replacing an existing file. Throws
// std::runtime_error with a German message when that fails.
void writeFile(const std::string& path, const Bytes& data);

// Writes every file, in order, into the folder; files written before a
// failure stay. Returns the number of files written.
std::size_t writeToFolder(std::string_view folder, const std::vector<ExportFile>& files);

}  // namespace kantholz::editor
