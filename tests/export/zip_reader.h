// A small reader of the zip archives we write, for the tests: every field of
// the local and central headers, and the inflated entry data.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kantholz::testing {

// The run of fields that the local and the central header share, from the
// general-purpose flags up to the extra field's length.
struct HeaderFields {
  // Flags, method, time and date are 2 bytes each, then the CRC and both sizes are 4 bytes each,
  // then the name and extra lengths; readHeaderFields reads them at offsets 0 to 22.
  std::uint16_t flags = 0, method = 0, time = 0, date = 0;
  std::uint32_t crc = 0, packedSize = 0, size = 0;
  std::uint16_t nameLength = 0, extraLength = 0;
};

struct ZipRecord {
  // local header
  std::uint16_t versionNeeded = 0;
  // The shared fields start 6 bytes into the local header and 8 bytes into the central header.
  HeaderFields local;
  std::string name;
  std::string data;  // inflated
  // central header
  std::uint16_t centralVersionMadeBy = 0, centralCommentLength = 0;
  HeaderFields central;
  // Taken from the central entry, this is where the matching local header begins.
  std::uint32_t localOffset = 0;
  std::string centralName;
};

struct ZipArchive {
  std::vector<ZipRecord> entries;
  std::uint16_t commentLength = 0;
  std::uint16_t totalEntries = 0;
};

// Reads little-endian and throws std::out_of_range when the two bytes would run past the buffer,
// so truncated input fails.
inline std::uint16_t rd16(const std::vector<std::uint8_t>& b, std::size_t at) {
  if (at + 2 > b.size()) throw std::out_of_range("zip: truncated");
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

inline std::uint32_t rd32(const std::vector<std::uint8_t>& b, std::size_t at) {
  // Built from two bounds-checked halves, low half first.
  return rd16(b, at) | (static_cast<std::uint32_t>(rd16(b, at + 2)) << 16);
}

inline HeaderFields readHeaderFields(const std::vector<std::uint8_t>& b, std::size_t at) {
  return {rd16(b, at),      rd16(b, at + 2),  rd16(b, at + 4),  rd16(b, at + 6), rd32(b, at + 8),
          rd32(b, at + 12), rd32(b, at + 16), rd16(b, at + 20), rd16(b, at + 22)};
}

inline std::string inflateRaw(const std::uint8_t* data, std::size_t size, std::size_t expected) {
  std::string out(expected, '\0');
  z_stream zs{};
  // Negative window bits select raw deflate without a zlib header or checksum, which is how zip
  // entries store their data.
  if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) throw std::runtime_error("inflateInit2");
  zs.next_in = const_cast<Bytef*>(data);
  zs.avail_in = static_cast<uInt>(size);
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  // A single Z_FINISH call writes into a buffer of exactly the stated size. If the data would
  // inflate to more, the stream cannot finish and rc is not Z_STREAM_END.
  const int rc = inflate(&zs, Z_FINISH);
  const bool consumedAll = zs.avail_in == 0;
  const std::size_t produced = expected - zs.avail_out;
  inflateEnd(&zs);
  if (rc != Z_STREAM_END || !consumedAll || produced != expected)
    throw std::runtime_error("zip: entry does not inflate to its stated size");
  return out;
}

inline ZipArchive readZip(const std::vector<std::uint8_t>& b) {
  ZipArchive z;
  // 22 bytes is the size of an end record without a comment.
  if (b.size() < 22) throw std::runtime_error("zip: too short");
  const std::size_t eocd = b.size() - 22;  // we write no archive comment
  if (rd32(b, eocd) != 0x06054b50) throw std::runtime_error("zip: no end record at the end");
  // In the end record, the entry total is at +10, the directory size at +12, its offset at +16 and
  // the comment length at +20.
  z.totalEntries = rd16(b, eocd + 10);
  const std::uint32_t cdSize = rd32(b, eocd + 12);
  const std::uint32_t cdOffset = rd32(b, eocd + 16);
  z.commentLength = rd16(b, eocd + 20);
  // The central directory must end exactly where the end record begins.
  if (std::size_t(cdOffset) + cdSize != eocd) throw std::runtime_error("zip: central directory misplaced");

  std::size_t at = cdOffset;
  for (int i = 0; i < z.totalEntries; ++i) {
    ZipRecord r;
    // A central entry has 46 fixed bytes, followed by the name, the extra field and the comment.
    if (rd32(b, at) != 0x02014b50) throw std::runtime_error("zip: bad central header");
    r.centralVersionMadeBy = rd16(b, at + 4);
    r.central = readHeaderFields(b, at + 8);
    r.centralCommentLength = rd16(b, at + 32);
    r.localOffset = rd32(b, at + 42);
    r.centralName.assign(b.begin() + at + 46, b.begin() + at + 46 + r.central.nameLength);
    at += 46 + r.central.nameLength + r.central.extraLength + r.centralCommentLength;

    std::size_t lo = r.localOffset;
    // A local header has 30 fixed bytes, then the name and the extra field, then the packed data.
    if (rd32(b, lo) != 0x04034b50) throw std::runtime_error("zip: bad local header");
    r.versionNeeded = rd16(b, lo + 4);
    r.local = readHeaderFields(b, lo + 6);
    r.name.assign(b.begin() + lo + 30, b.begin() + lo + 30 + r.local.nameLength);
    const std::size_t dataAt = lo + 30 + r.local.nameLength + r.local.extraLength;
    // Entry data may not reach into the central directory.
    if (dataAt + r.local.packedSize > cdOffset) throw std::runtime_error("zip: entry data overruns");
    r.data = inflateRaw(b.data() + dataAt, r.local.packedSize, r.local.size);
    z.entries.push_back(std::move(r));
  }
  // After the last entry, the walk must land exactly on the end record.
  if (at != eocd) throw std::runtime_error("zip: central directory size mismatch");
  return z;
}

}  // namespace kantholz::testing
