// Symbols, signs and QR codes: every sign as the plate builds it at 40 mm,
// and the largest QR code.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "lettering/qr.h"
#include "lettering/svgpath.h"
#include "lettering/symbols.h"

namespace lt = kantholz::lettering;

namespace {

// All 287 symbols in one frame per iteration; the counter `median_ms` is the
// median time of a single sign over all iterations.
void BM_EverySign40mm(benchmark::State& state) {
  const auto frame = lt::symbolFrames()[static_cast<std::size_t>(state.range(0))].value;
  state.SetLabel(std::string(frame));
  std::vector<double> times;
  std::size_t vertices = 0;
  for (auto _ : state) {
    vertices = 0;
    for (const lt::Symbol& symbol : lt::symbolTable()) {
      const auto start = std::chrono::steady_clock::now();
      const auto sign = lt::signShape(symbol.id, 40, frame);
      const auto end = std::chrono::steady_clock::now();
      times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
      vertices += sign ? sign->numVert() : 0;
      benchmark::DoNotOptimize(sign);
    }
  }
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  state.counters["median_ms"] = times.empty() ? 0 : times[times.size() / 2];
  state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_EverySign40mm)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

void BM_PathDataOfEverySymbol(benchmark::State& state) {
  for (auto _ : state) {
    for (const lt::Symbol& symbol : lt::symbolTable()) {
      benchmark::DoNotOptimize(lt::pathDataToPolygons(symbol.d));
    }
  }
}
BENCHMARK(BM_PathDataOfEverySymbol)->Unit(benchmark::kMillisecond);

const std::string kVersion40Text(2331, 'x');  // the most a code holds at level M

void BM_QrMatrixVersion40(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(lt::qrMatrix(kVersion40Text));
}
BENCHMARK(BM_QrMatrixVersion40)->Unit(benchmark::kMillisecond);

void BM_QrShapeVersion40(benchmark::State& state) {
  const lt::QrMatrix matrix = lt::qrMatrix(kVersion40Text);
  std::size_t vertices = 0;
  for (auto _ : state) {
    const auto shape = lt::qrShape(matrix, 80);
    vertices = shape.numVert();
    benchmark::DoNotOptimize(shape);
  }
  state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_QrShapeVersion40)->Unit(benchmark::kMillisecond);

}  // namespace
