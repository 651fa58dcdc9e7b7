/*
 * Writes a zip archive in memory, with every entry raw-deflated through zlib. writeZip first
 * emits, for each entry, a local header followed by the compressed bytes, and records its CRC,
 * both sizes and the header's offset. It then emits a central directory that repeats those records
 * in the same order, and last the end record that points at that directory. Every size and offset
 * passes through checked32, so the whole archive stays within the format's 32-bit fields.
 */
#include "export/zip.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace kantholz {
namespace {

constexpr std::uint32_t kLocalHeaderSig = 0x04034b50;
constexpr std::uint32_t kCentralHeaderSig = 0x02014b50;
constexpr std::uint32_t kEndOfCentralDirSig = 0x06054b50;
constexpr std::uint16_t kVersion = 20;  // 2.0: deflate
constexpr std::uint16_t kMethodDeflate = 8;
constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();

// Zip fields are little-endian: 0x1234 is written as the bytes 34 12.
void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xff));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xff));
}

void putText(std::vector<std::uint8_t>& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }

std::uint32_t checked32(std::uint64_t v) {
  if (v > kMax32) throw std::length_error("zip archive too large");
  return static_cast<std::uint32_t>(v);
}

struct DosTime {
  std::uint16_t time = 0;
  std::uint16_t date = 0;
};

// MS-DOS stamps pack hour<<11 | minute<<5 | second/2 and (year-1980)<<9 | month<<5 | day; 14:30:45
// becomes (14<<11)|(30<<5)|22. Capping seconds at 59 keeps a leap second within five bits after
// halving.
DosTime dosTime(const std::tm& t) {
  int year = t.tm_year + 1900;
  // Years before 1980 cannot be stored, so they get time 0 and the date word for year offset 0,
  // month 1, day 1.
  if (year < 1980) return {0, static_cast<std::uint16_t>((0 << 9) | (1 << 5) | 1)};
  // The seven year bits hold offsets 0 to 127, so 2107 is the last year that fits.
  year = std::min(year, 2107);
  DosTime d;
  d.time = static_cast<std::uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (std::min(t.tm_sec, 59) / 2));
  d.date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
  return d;
}

std::string deflateRaw(std::string_view data, int level) {
  z_stream zs{};
  // Negative window bits select raw deflate with no zlib header or trailer, which is the form zip
  // stores.
  if (deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflate could not start");
  std::string out;
  // deflateBound takes a uLong, so the size is capped at 32 bits for this estimate; the loop grows
  // the buffer when it runs short.
  out.resize(deflateBound(&zs, static_cast<uLong>(std::min<std::uint64_t>(data.size(), kMax32))) + 64);
  std::size_t consumed = 0;
  std::size_t produced = 0;
  int rc = Z_OK;
  // zlib counts avail_in and avail_out as uInt, so input and output go in pieces of at most 1 GiB.
  constexpr std::size_t kChunk = 1u << 30;
  while (rc != Z_STREAM_END) {
    std::size_t inNow = std::min(kChunk, data.size() - consumed);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + consumed));
    zs.avail_in = static_cast<uInt>(inNow);
    // Only the piece that reaches the end of the data is deflated with Z_FINISH; empty input is
    // one such piece with no bytes.
    bool last = consumed + inNow == data.size();
    do {
      // The buffer is enlarged whenever less than 64 KiB remain free, so deflate always has room
      // to write.
      if (out.size() - produced < 65536) out.resize(out.size() * 2 + 65536);
      std::size_t room = std::min(kChunk, out.size() - produced);
      zs.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
      zs.avail_out = static_cast<uInt>(room);
      rc = deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
      if (rc == Z_STREAM_ERROR) {
        deflateEnd(&zs);
        throw std::runtime_error("deflate failed");
      }
      produced += room - zs.avail_out;
    } while (zs.avail_out == 0 || (last && rc != Z_STREAM_END));
    // Bytes this piece did not take are offered again at the start of the next outer round.
    consumed += inNow - zs.avail_in;
  }
  deflateEnd(&zs);
  out.resize(produced);
  return out;
}

}  // namespace

std::uint32_t zipCrc32(std::string_view data) {
  uLong crc = crc32(0L, Z_NULL, 0);
  std::size_t done = 0;
  while (done < data.size()) {
    std::size_t n = std::min<std::size_t>(data.size() - done, 1u << 30);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data() + done), static_cast<uInt>(n));
    done += n;
  }
  return static_cast<std::uint32_t>(crc);
}

std::vector<std::uint8_t> writeZip(const std::vector<ZipEntry>& entries, const std::tm& when, int level) {
  // The entry counts in the end record are 16-bit fields.
  if (entries.size() > 0xffff) throw std::length_error("zip archive has too many entries");
  const DosTime stamp = dosTime(when);
  struct Written {
    std::uint32_t crc;
    std::uint32_t packed;
    std::uint32_t size;
    std::uint32_t offset;
  };
  std::vector<Written> written;
  std::vector<std::uint8_t> out;

  for (const ZipEntry& e : entries) {
    if (e.name.size() > 0xffff) throw std::length_error("zip entry name too long");
    const std::string packed = deflateRaw(e.data, level);
    // The offset is the position of this entry's local header, taken before the header is written;
    // the central directory points back to it.
    Written w{zipCrc32(e.data), checked32(packed.size()), checked32(e.data.size()), checked32(out.size())};
    put32(out, kLocalHeaderSig);
    put16(out, kVersion);
    put16(out, 0);  // flags
    put16(out, kMethodDeflate);
    put16(out, stamp.time);
    put16(out, stamp.date);
    put32(out, w.crc);
    put32(out, w.packed);
    put32(out, w.size);
    put16(out, static_cast<std::uint16_t>(e.name.size()));
    put16(out, 0);  // extra field length
    putText(out, e.name);
    putText(out, packed);
    written.push_back(w);
  }

  // The central directory starts right after the last entry's data.
  const std::uint32_t centralStart = checked32(out.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ZipEntry& e = entries[i];
    const Written& w = written[i];
    put32(out, kCentralHeaderSig);
    put16(out, kVersion);  // made by: MS-DOS attributes, version 2.0
    put16(out, kVersion);
    put16(out, 0);
    put16(out, kMethodDeflate);
    put16(out, stamp.time);
    put16(out, stamp.date);
    put32(out, w.crc);
    put32(out, w.packed);
    put32(out, w.size);
    put16(out, static_cast<std::uint16_t>(e.name.size()));
    put16(out, 0);  // extra field length
    put16(out, 0);  // comment length
    put16(out, 0);  // disk number
    put16(out, 0);  // internal attributes
    put32(out, 0);  // external attributes
    put32(out, w.offset);
    putText(out, e.name);
  }
  const std::uint32_t centralSize = checked32(out.size() - centralStart);

  put32(out, kEndOfCentralDirSig);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint16_t>(entries.size()));
  put16(out, static_cast<std::uint16_t>(entries.size()));
  put32(out, centralSize);
  put32(out, centralStart);
  put16(out, 0);  // comment length
  // The returned value is unused; the call only throws when the finished archive is longer than a
  // 32-bit size can express.
  checked32(out.size());
  return out;
}

}  // namespace kantholz
