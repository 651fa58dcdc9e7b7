/*
 * Flattens kernel meshes and writes binary STL. meshArrays keeps the first three properties of
 * each vertex as its position and copies the triangle indices. writeStl then lays out an 80-byte
 * header, a 32-bit triangle count and one 50-byte record per triangle, with its normal computed
 * from the corners.
 */
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "export/writers.h"

namespace kantholz {
namespace {

// Stored low byte first, which makes the file little-endian whatever the host's byte order.
void putU32(std::uint8_t* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xff);
}

void putF32(std::uint8_t* at, float f) { putU32(at, std::bit_cast<std::uint32_t>(f)); }

}  // namespace

MeshArrays meshArrays(const geo::Solid::Mesh& mesh) {
  MeshArrays out;
  // A negative property count is treated as 0. With fewer than three properties there is no
  // position, so only the indices are copied.
  const std::size_t numProp = mesh.numProp > 0 ? static_cast<std::size_t>(mesh.numProp) : 0;
  if (numProp < 3) {
    out.tri = mesh.triVerts;
    return out;
  }
  // Only whole vertices are counted; leftover properties are ignored.
  const std::size_t n = mesh.vertProperties.size() / numProp;
  if (numProp == 3) {
    out.pos.assign(mesh.vertProperties.begin(), mesh.vertProperties.begin() + 3 * n);
  } else {
    // Extra properties are skipped: with 6 per vertex, vertex v's position sits at 6v to 6v+2.
    out.pos.resize(3 * n);
    for (std::size_t v = 0; v < n; ++v)
      for (std::size_t k = 0; k < 3; ++k) out.pos[3 * v + k] = mesh.vertProperties[v * numProp + k];
  }
  out.tri = mesh.triVerts;
  return out;
}

Bytes writeStl(const std::vector<MeshArrays>& meshes, std::string_view name) {
  std::uint64_t count = 0;
  for (const MeshArrays& m : meshes) count += m.numTri();
  // The count field of the format is 32 bits wide.
  if (count > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("too many triangles for STL");

  // 84 bytes cover the 80-byte header and the count: 12 triangles need 84 + 600 = 684 bytes, all
  // zero to start with.
  Bytes out(84 + 50 * count, 0);
  // Header: ASCII only; anything else becomes '?' so the field stays text.
  std::size_t h = 0;
  // At most 79 header bytes are written, so byte 79 stays zero. Continuation bytes are skipped, so
  // each multibyte character gives one '?': "Standfuß" becomes "Standfu?".
  for (std::size_t i = 0; i < name.size() && h < 79; ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x80) {
      out[h++] = c;
    } else if ((c & 0xc0) != 0x80) {
      out[h++] = '?';  // first byte of a UTF-8 sequence
    }
  }
  putU32(out.data() + 80, static_cast<std::uint32_t>(count));

  std::uint8_t* rec = out.data() + 84;
  for (const MeshArrays& m : meshes) {
    const std::size_t nv = m.numVert();
    const float* p = m.pos.data();
    for (std::size_t t = 0; t + 2 < m.tri.size(); t += 3) {
      const std::uint32_t ia = m.tri[t], ib = m.tri[t + 1], ic = m.tri[t + 2];
      // An index past the stored vertices throws instead of reading outside the positions.
      if (ia >= nv || ib >= nv || ic >= nv) throw std::out_of_range("triangle refers to a missing vertex");
      const float* a = p + 3 * ia;
      const float* b = p + 3 * ib;
      const float* c = p + 3 * ic;
      // The stored 32-bit corners, worked in double; only the result is
      // rounded back to float.
      const double ux = double(b[0]) - a[0], uy = double(b[1]) - a[1], uz = double(b[2]) - a[2];
      const double vx = double(c[0]) - a[0], vy = double(c[1]) - a[1], vz = double(c[2]) - a[2];
      // The normal is the cross product AB × AC, so counter-clockwise corners seen from outside
      // give an outward normal.
      double nx = uy * vz - uz * vy;
      double ny = uz * vx - ux * vz;
      double nz = ux * vy - uy * vx;
      double len = std::sqrt(nx * nx + ny * ny + nz * nz);
      // A degenerate triangle has a zero cross product; dividing it by 1 writes a zero normal
      // instead of NaN.
      if (len == 0) len = 1;
      putF32(rec + 0, static_cast<float>(nx / len));
      putF32(rec + 4, static_cast<float>(ny / len));
      putF32(rec + 8, static_cast<float>(nz / len));
      for (int k = 0; k < 3; ++k) {
        putF32(rec + 12 + 4 * k, a[k]);
        putF32(rec + 24 + 4 * k, b[k]);
        putF32(rec + 36 + 4 * k, c[k]);
      }
      // rec[48], rec[49]: attribute bytes, already zero
      rec += 50;
    }
  }
  return out;
}

}  // namespace kantholz
