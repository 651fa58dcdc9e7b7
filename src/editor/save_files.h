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

// Writes the bytes to the path, replacing an existing file. Throws
// std::runtime_error with a German message when that fails.
void writeFile(const std::string& path, const Bytes& data);

// Writes every file, in order, into the folder; files written before a
// failure stay. Returns the number of files written.
std::size_t writeToFolder(std::string_view folder, const std::vector<ExportFile>& files);

}  // namespace kantholz::editor
