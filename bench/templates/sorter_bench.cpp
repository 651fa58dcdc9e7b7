// Sorting tray builds: the default tray and the largest one with the most
// cells. Run with --benchmark_repetitions=5 --benchmark_report_aggregates_only=true.
#include <benchmark/benchmark.h>

#include "plate/element.h"
#include "templates/templates.h"

namespace kantholz {
namespace {

void buildSorter(benchmark::State& state, const ParamValues& changes) {
  const TemplateDef def = sorterTemplate();
  ParamValues values = defaultValues(def);
  values.overlay(changes);
  const ElementList elements;
  std::size_t triangles = 0;
  for (auto _ : state) {
    BuildResult result = def.build(BuildContext{}, values, elements);
    triangles = result.parts.at(0).solid.numTri();
    benchmark::DoNotOptimize(result);
  }
  state.counters["triangles"] = static_cast<double>(triangles);
}

void BM_SorterDefaults(benchmark::State& state) { buildSorter(state, {}); }
BENCHMARK(BM_SorterDefaults)->Unit(benchmark::kMillisecond);

void BM_SorterLargest(benchmark::State& state) {
  buildSorter(state, {{"w", 300.0}, {"d", 300.0}, {"cols", 20.0}, {"rows", 20.0}});
}
BENCHMARK(BM_SorterLargest)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kantholz
