// The writers on a mesh of 100,000 triangles: a closed torus with
// coordinates that need all five decimals in 3MF.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "export/slicer_3mf.h"
#include "export/writers.h"

namespace kantholz {
namespace {

// Lays out a rings × sides grid of vertices on a torus, u going round the ring and v round the
// tube, so the vertex of ring i, side j sits at index i · sides + j; the radii are chosen with
// many decimals.
MeshArrays torus(int rings, int sides) {
  MeshArrays m;
  const double R = 40.123, r = 12.789;
  for (int i = 0; i < rings; ++i) {
    const double u = 2 * std::numbers::pi * i / rings;
    for (int j = 0; j < sides; ++j) {
      const double v = 2 * std::numbers::pi * j / sides;
      m.pos.push_back(static_cast<float>((R + r * std::cos(v)) * std::cos(u)));
      m.pos.push_back(static_cast<float>((R + r * std::cos(v)) * std::sin(u)));
      m.pos.push_back(static_cast<float>(r * std::sin(v)));
    }
  }
  // Both indices wrap with %, so ring `rings` is ring 0 again and side `sides` is side 0 again;
  // the last row and column of quads join the first and the surface is closed, e.g. with 250 rings
  // at(250, 3) = at(0, 3) = 3.
  auto at = [&](int i, int j) { return static_cast<std::uint32_t>((i % rings) * sides + (j % sides)); };
  // Each grid cell becomes two triangles sharing the diagonal from (i, j) to (i + 1, j + 1), so
  // the mesh has 2 · rings · sides triangles.
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < sides; ++j) {
      m.tri.insert(m.tri.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      m.tri.insert(m.tri.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  return m;
}

const MeshArrays& mesh100k() {
  // A function-local static, so the torus is built once, on the first call, and never inside a
  // timed loop.
  static const MeshArrays m = torus(250, 200);  // 2 · 250 · 200 = 100,000 triangles
  return m;
}

void BM_WriteStl(benchmark::State& state) {
  // The list is built from a copy of the shared mesh before timing starts, so each round times
  // writing alone.
  const std::vector<MeshArrays> meshes{mesh100k()};
  std::size_t bytes = 0;
  for (auto _ : state) {
    Bytes out = writeStl(meshes);
    // Only the size of the last output is kept; every round writes the same mesh.
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["triangles"] = static_cast<double>(mesh100k().numTri());
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WriteStl)->Unit(benchmark::kMillisecond);

void BM_Write3mf(benchmark::State& state) {
  const std::vector<MeshPart> parts{{"Teil", "#8D9096", mesh100k()}};
  std::size_t bytes = 0;
  for (auto _ : state) {
    Bytes out = write3mf(parts, "Kantholz-Modell");
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["triangles"] = static_cast<double>(mesh100k().numTri());
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Write3mf)->Unit(benchmark::kMillisecond);

// The two stages of the 3MF writer on their own.
void BM_Model3mfText(benchmark::State& state) {
  const std::vector<MeshPart> parts{{"Teil", "#8D9096", mesh100k()}};
  for (auto _ : state) {
    std::string xml = modelXml3mf(parts, "Kantholz-Modell");
    benchmark::DoNotOptimize(xml.data());
  }
}
BENCHMARK(BM_Model3mfText)->Unit(benchmark::kMillisecond);

// Two parts of 100,000 triangles each in one group and colour change, as
// every layout writes them: 0 plain, 1 PrusaSlicer, 2 Bambu Studio.
void BM_WriteSlicer3mf(benchmark::State& state) {
  const std::vector<SlicerPart> parts{{{"Platte", "#F2F1EC", mesh100k()}, "Schild"},
                                      {{"Inhalt", "#1E1F22", mesh100k()}, "Schild"}};
  // The registered arguments 0 to 2 are cast straight to SlicerLayout, so they must follow the
  // order of its enumerators.
  const SlicerOptions options{static_cast<SlicerLayout>(state.range(0)), false, 2.2};
  // A zero-initialised time with only tm_year set, so every round passes the same fixed time
  // rather than reading the clock.
  std::tm when{};
  when.tm_year = 126;
  std::size_t bytes = 0;
  for (auto _ : state) {
    Bytes out = writeSlicer3mf(parts, options, "Kantholz-Modell", when);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WriteSlicer3mf)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kantholz
