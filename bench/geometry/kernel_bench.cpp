// Kernel cases that the templates lean on: chamfered holes cut into a plate,
// unions of many overlapping boxes, hulls of lofted slabs, a Boolean of two
// dense meshes, and an inlay united with its plate face to face. Triangle counts of the results are reported as
// counters.
#include <benchmark/benchmark.h>

#include <vector>

#include "geometry/kernel.h"

namespace kantholz::geo {
namespace {

// A thin slab of a rounded rectangle (corner radius r, 64 segments per
// circle), its bottom at z.
Solid slab(double w, double d, double r, double z) {
  CrossSection c = CrossSection::circle(r, 64);
  CrossSection outline =
      CrossSection::hull({c.translate({-w / 2 + r, -d / 2 + r}), c.translate({w / 2 - r, -d / 2 + r}),
                          c.translate({-w / 2 + r, d / 2 - r}), c.translate({w / 2 - r, d / 2 - r})});
  return Solid::extrude(outline, 0.001).translate({0, 0, z});
}

// A chamfered hole: hull of a narrow slab at the bottom and a wide one at the
// top.
Solid loftedCutter() {
  Solid bottom = Solid::extrude(CrossSection::circle(2, 48), 0.001).translate({0, 0, -1});
  Solid top = Solid::extrude(CrossSection::circle(4, 48), 0.001).translate({0, 0, 5.5});
  return Solid::hull({bottom, top});
}

void setTriangles(benchmark::State& state, const Solid& s) {
  state.counters["triangles"] = static_cast<double>(s.numTri());
}

void BM_PlateMinus64LoftedCutters(benchmark::State& state) {
  Solid plate = Solid::cube({200, 200, 5});
  Solid cutter = loftedCutter();
  std::vector<Solid> cutters;
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 8; ++j) cutters.push_back(cutter.translate({12.5 + 25.0 * i, 12.5 + 25.0 * j, 0}));
  }
  Solid result;
  for (auto _ : state) {
    result = plate - Solid::unionOf(cutters);
    benchmark::DoNotOptimize(result);
  }
  setTriangles(state, result);
}
BENCHMARK(BM_PlateMinus64LoftedCutters)->Unit(benchmark::kMillisecond);

void BM_PlateMinus64LoftedCuttersOneByOne(benchmark::State& state) {
  Solid plate = Solid::cube({200, 200, 5});
  Solid cutter = loftedCutter();
  Solid result;
  for (auto _ : state) {
    result = plate;
    for (int i = 0; i < 8; ++i) {
      for (int j = 0; j < 8; ++j) result = result - cutter.translate({12.5 + 25.0 * i, 12.5 + 25.0 * j, 0});
    }
    benchmark::DoNotOptimize(result);
  }
  setTriangles(state, result);
}
BENCHMARK(BM_PlateMinus64LoftedCuttersOneByOne)->Unit(benchmark::kMillisecond);

void BM_UnionOf100OverlappingBoxes(benchmark::State& state) {
  std::vector<Solid> boxes;
  for (int i = 0; i < 10; ++i) {
    for (int j = 0; j < 10; ++j) {
      boxes.push_back(Solid::cube({12, 12, 5 + 0.1 * ((i * 7 + j * 3) % 10)}).translate({10.0 * i, 10.0 * j, 0}));
    }
  }
  Solid result;
  for (auto _ : state) {
    result = Solid::unionOf(boxes);
    benchmark::DoNotOptimize(result);
  }
  setTriangles(state, result);
}
BENCHMARK(BM_UnionOf100OverlappingBoxes)->Unit(benchmark::kMillisecond);

void BM_HullOf4LoftedSlabs(benchmark::State& state) {
  std::vector<Solid> slabs{slab(42, 42, 4, 0), slab(42, 42, 4, 0.8), slab(40, 40, 3, 2.95), slab(36, 36, 1, 5)};
  Solid result;
  for (auto _ : state) {
    result = Solid::hull(slabs);
    benchmark::DoNotOptimize(result);
  }
  setTriangles(state, result);
}
BENCHMARK(BM_HullOf4LoftedSlabs)->Unit(benchmark::kMillisecond);

void BM_DifferenceOfTwo10kTriangleSolids(benchmark::State& state) {
  // Tori of 100 x 50 quads (10,000 triangles each), the second tilted and
  // moved so that the surfaces cross all round.
  Solid a = Solid::revolve(CrossSection::circle(8, 50).translate({20, 0}), 100);
  Solid b = a.rotate(20, 10, 0).translate({6, 4, 3});
  Solid result;
  for (auto _ : state) {
    result = a - b;
    benchmark::DoNotOptimize(result);
  }
  state.counters["input_triangles"] = static_cast<double>(a.numTri());
  setTriangles(state, result);
}
BENCHMARK(BM_DifferenceOfTwo10kTriangleSolids)->Unit(benchmark::kMillisecond);

void BM_InlayUnitedWithItsPlate(benchmark::State& state) {
  // The STL of a flush plate: a round plate with pockets 1.6 deep, cut by the
  // Boolean, united with the inlay that fills them face to face.
  const CrossSection shape = CrossSection::unionOf({CrossSection::square({12, 7}, true).rotate(23).translate({-6, 3}),
                                                    CrossSection::square({9, 5}, true).rotate(71).translate({5, -7}),
                                                    CrossSection::circle(4, 37).rotate(11).translate({6, 6})});
  const Solid plate =
      Solid::extrude(CrossSection::circle(20, 200), 2.2) - Solid::extrude(shape, 1.61).translate({0, 0, 0.6});
  const Solid inlay = Solid::extrude(shape, 1.6).translate({0, 0, 0.6});
  Solid result;
  for (auto _ : state) {
    result = plate + inlay;
    benchmark::DoNotOptimize(result);
  }
  state.counters["input_triangles"] = static_cast<double>(plate.numTri() + inlay.numTri());
  setTriangles(state, result);
}
BENCHMARK(BM_InlayUnitedWithItsPlate)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kantholz::geo
