// A minimal zip writer for packages we make ourselves: stored in memory,
// every entry deflated (method 8), no extra fields, no comments, no
// encryption, no data descriptors.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace kantholz {

struct ZipEntry {
  std::string name;  // path inside the archive, "/" separated
  std::string_view data;
};

// The archive with the entries in the given order, each compressed with raw
// deflate at `level`, all stamped with the MS-DOS form of `when` (times
// before 1980 are written as 1980-01-01 00:00). Throws std::length_error
// when an entry or the archive outgrows the 32-bit fields of the format, and
// std::runtime_error when deflate fails.
std::vector<std::uint8_t> writeZip(const std::vector<ZipEntry>& entries, const std::tm& when, int level = 6);

// CRC-32 as the zip format uses it.
std::uint32_t zipCrc32(std::string_view data);

}  // namespace kantholz
