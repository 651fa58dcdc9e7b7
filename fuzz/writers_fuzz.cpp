// The mesh writers as a round trip: meshes made from the input's numbers are
// written as binary STL and as a 3MF package, then read back, the STL by the
// plain parse below and the 3MF by lib3mf, the reference reader of the
// format.
//
// Checked: the STL holds every triangle in order with its corners bit for
// bit and a unit normal along the corners' cross product (zero for a
// degenerate triangle); the 3MF holds every part as an object of the same
// name, colour, vertices and triangles, each coordinate the written one
// rounded to 0.00001 and then to float, zero never negative. A triangle that
// refers to a missing vertex is refused by both writers, a coordinate that
// is not finite by the 3MF writer.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "export/lib3mf_reader.h"
#include "export/writers.h"

namespace {

using namespace kantholz;

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "check failed: %s\n", what);
  std::abort();
}

// Names and colours as the templates give them, and the characters the
// writer has to escape.
const char* const kNames[] = {"Platte", "Inhalt", "Standfuß", "A & B", "<\"Teil\">", ""};
const char* const kColors[] = {"#F2F1EC", "#8d9096", "#C8A878", "#000000", "#ffFFff"};
const char* const kTitles[] = {"Kantholz-Modell", "Platte / Schild", "\"Box\" & <Deckel>"};

// lib3mf refuses coordinates beyond a billion millimetres.
constexpr double kLib3mfLimit = 1e9;

float coordinate(FuzzedDataProvider& in, bool rawBits) {
  const std::uint32_t bits = in.ConsumeIntegral<std::uint32_t>();
  if (rawBits) return std::bit_cast<float>(bits);
  // Fixed point: whole millimetres down to a little below the 3MF grid.
  const int shift = in.ConsumeIntegralInRange(0, 24);
  return static_cast<float>(std::ldexp(static_cast<double>(static_cast<std::int32_t>(bits)), -shift));
}

struct Input {
  std::vector<MeshPart> parts;
  std::string title;
  bool missingVertex = false;
  bool allFinite = true;
  bool withinLib3mf = true;
};

Input makeInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  Input out;
  out.title = kTitles[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kTitles) - 1)];
  const int partCount = in.ConsumeIntegralInRange(1, 3);
  for (int p = 0; p < partCount; ++p) {
    MeshPart part;
    part.name = kNames[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kNames) - 1)];
    part.color = kColors[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kColors) - 1)];
    const bool rawBits = in.ConsumeBool();
    const std::uint32_t nv = in.ConsumeIntegralInRange<std::uint32_t>(3, 40);
    for (std::uint32_t i = 0; i < 3 * nv; ++i) {
      const float c = coordinate(in, rawBits);
      part.mesh.pos.push_back(c);
      if (!std::isfinite(c))
        out.allFinite = false;
      else if (std::fabs(c) >= kLib3mfLimit)
        out.withinLib3mf = false;
    }
    const int nt = in.ConsumeIntegralInRange(0, 40);
    for (int t = 0; t < nt; ++t) {
      // Three different corners, as every kernel mesh has; now and then one
      // that is not there.
      const std::uint32_t a = in.ConsumeIntegralInRange<std::uint32_t>(0, nv - 1);
      const std::uint32_t b = (a + in.ConsumeIntegralInRange<std::uint32_t>(1, nv - 1)) % nv;
      std::uint32_t c = in.ConsumeIntegralInRange<std::uint32_t>(0, nv - 3);
      for (const std::uint32_t taken : {std::min(a, b), std::max(a, b)})
        if (c >= taken) ++c;
      if (in.ConsumeIntegralInRange(0, 99) == 0) {
        c = nv + in.ConsumeIntegralInRange<std::uint32_t>(0, 2);
        out.missingVertex = true;
      }
      part.mesh.tri.insert(part.mesh.tri.end(), {a, b, c});
    }
    out.parts.push_back(std::move(part));
  }
  return out;
}

std::uint32_t u32At(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
float f32At(const Bytes& b, std::size_t at) { return std::bit_cast<float>(u32At(b, at)); }

void checkStl(const Input& input, const Bytes& stl) {
  std::size_t n = 0;
  for (const MeshPart& p : input.parts) n += p.mesh.numTri();
  check(stl.size() == 84 + 50 * n, "STL size");
  check(std::memcmp(stl.data(), "Kantholz", 8) == 0, "STL header name");
  for (std::size_t i = 8; i < 80; ++i) check(stl[i] == 0, "STL header padding");
  check(u32At(stl, 80) == n, "STL triangle count");

  std::size_t rec = 84;
  for (const MeshPart& p : input.parts) {
    const MeshArrays& m = p.mesh;
    for (std::size_t t = 0; t < m.numTri(); ++t, rec += 50) {
      double corner[3][3];
      bool finite = true;
      for (int k = 0; k < 3; ++k) {
        const std::uint32_t v = m.tri[3 * t + k];
        for (int j = 0; j < 3; ++j) {
          const float written = m.pos[3 * v + j];
          const float read = f32At(stl, rec + 12 + 12 * k + 4 * j);
          check(std::bit_cast<std::uint32_t>(read) == std::bit_cast<std::uint32_t>(written), "STL corner bits");
          corner[k][j] = written;
          finite = finite && std::isfinite(written);
        }
      }
      check(stl[rec + 48] == 0 && stl[rec + 49] == 0, "STL attribute bytes");
      if (!finite) continue;
      const double nx = f32At(stl, rec), ny = f32At(stl, rec + 4), nz = f32At(stl, rec + 8);
      const double u[3] = {corner[1][0] - corner[0][0], corner[1][1] - corner[0][1], corner[1][2] - corner[0][2]};
      const double w[3] = {corner[2][0] - corner[0][0], corner[2][1] - corner[0][1], corner[2][2] - corner[0][2]};
      const double cross[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
      const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
      if (cross[0] == 0 && cross[1] == 0 && cross[2] == 0) {
        check(length == 0, "degenerate triangle has normal 0");
      } else if (std::isfinite(cross[0]) && std::isfinite(cross[1]) && std::isfinite(cross[2])) {
        check(std::fabs(length - 1) < 1e-6, "unit normal");
        const double crossLength = std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]);
        if (std::isfinite(crossLength) && crossLength > 0) {
          const double along = (nx * cross[0] + ny * cross[1] + nz * cross[2]) / crossLength;
          check(along > 1 - 1e-6, "normal along the cross product");
        }
      }
    }
  }
}

// lib3mf 1.8 hands back metadata text with its entity references as they
// stand in the file (attribute values it decodes).
std::string decodeEntities(const std::string& text) {
  static const std::pair<std::string_view, char> kEntities[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}};
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (const auto& [entity, c] : kEntities) {
      if (text.compare(i, entity.size(), entity) == 0) {
        out += c;
        i += entity.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

double ulp(float f) {
  const float a = std::fabs(f);
  return static_cast<double>(std::nextafter(a, INFINITY)) - a;
}

void check3mf(const Input& input, const Bytes& package) {
  const testing::Read3mf read = testing::read3mf(package);
  check(read.warnings == 0, "lib3mf warnings");
  check(read.objects.size() == input.parts.size(), "one object per part");
  check(read.materials.size() == input.parts.size(), "one base material per part");
  check(read.buildItems.size() == input.parts.size(), "one build item per part");
  bool titleFound = false;
  for (const auto& [key, value] : read.metadata)
    if (key == "Title") titleFound = decodeEntities(value) == input.title;
  check(titleFound, "title");

  for (std::size_t k = 0; k < input.parts.size(); ++k) {
    const MeshPart& part = input.parts[k];
    const testing::Read3mfObject& o = read.objects[k];
    check(o.id == k + 2 && read.buildItems[k] == k + 2, "object ids from 2");
    check(o.name == part.name && read.materials[k].name == part.name, "part name");
    check(o.materialGroup == 1 && o.materialIndex == k, "base material of the part");
    const testing::Read3mfMaterial& m = read.materials[k];
    char color[10];
    std::snprintf(color, sizeof color, "#%02X%02X%02X", m.r, m.g, m.b);
    std::string upper = part.color;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    check(upper == color && m.a == 255, "part colour");

    check(o.vertices == part.mesh.numVert() && o.triangles == part.mesh.numTri(), "vertex and triangle counts");
    for (std::size_t v = 0; v < part.mesh.numVert(); ++v) {
      for (int j = 0; j < 3; ++j) {
        const float written = part.mesh.pos[3 * v + j];
        const float back = o.vertexList[v].m_fPosition[j];
        // Rounded to the 0.00001 grid, then to the nearest float.
        check(std::fabs(static_cast<double>(back) - written) <= 0.5e-5 + ulp(written) + ulp(back),
              "3MF coordinate to float precision");
        check(back != 0 || !std::signbit(back), "3MF zero without sign");
      }
    }
    for (std::size_t t = 0; t < part.mesh.numTri(); ++t)
      for (int j = 0; j < 3; ++j)
        check(o.triangleList[t].m_nIndices[j] == part.mesh.tri[3 * t + j], "3MF triangle corners");
  }
}

}  // namespace

// lib3mf leaves some of libzip's buffers behind after each package it reads.
extern "C" const char* __lsan_default_suppressions() { return "leak:libzip.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Input input = makeInput(data, size);
  std::vector<MeshArrays> meshes;
  for (const MeshPart& p : input.parts) meshes.push_back(p.mesh);

  if (input.missingVertex) {
    bool refused = false;
    try {
      (void)writeStl(meshes);
    } catch (const std::out_of_range&) {
      refused = true;
    }
    check(refused, "STL writer refuses a missing vertex");
    refused = false;
    try {
      (void)write3mf(input.parts, input.title);
    } catch (const std::out_of_range&) {
      refused = true;
    } catch (const std::domain_error&) {
      refused = !input.allFinite;
    }
    check(refused, "3MF writer refuses a missing vertex");
    return 0;
  }

  checkStl(input, writeStl(meshes));

  if (!input.allFinite) {
    bool refused = false;
    try {
      (void)write3mf(input.parts, input.title);
    } catch (const std::domain_error&) {
      refused = true;
    }
    check(refused, "3MF writer refuses a coordinate that is not finite");
    return 0;
  }
  const Bytes package = write3mf(input.parts, input.title);
  if (input.withinLib3mf) check3mf(input, package);
  return 0;
}
