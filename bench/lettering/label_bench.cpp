// The label engraving on the sorting tray: its default build, and the same
// with a three-line engraved label.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "lettering/font.h"
#include "templates/catalogue/catalogue.h"
#include "templates/model.h"

#if __has_include("plate/element.h")
#include "plate/element.h"
#else
namespace kantholz {
// Lets the file compile with or without plate/element.h; without it PlateElement is an empty type.
struct PlateElement {};
}  // namespace kantholz
#endif

namespace {

using namespace kantholz;

// Loaded on the first call and kept for the life of the process, so font loading stays out of both
// timings.
const lettering::Font* sharedFont() {
  static const std::unique_ptr<lettering::Font> f = lettering::loadLetteringFont();
  return f.get();
}

void buildSorter(benchmark::State& state, const std::string& label) {
  const TemplateDef& def = *findTemplate("sorter");
  ParamValues values = defaultValues(def);
  // Only labelText changes; every other parameter keeps its default, and the empty label gives the
  // unlabelled build.
  values.set("labelText", label);
  const BuildContext ctx{sharedFont()};
  for (auto _ : state) {
    // An empty element list, so the sorter is built from its parameters alone.
    BuildResult r = def.build(ctx, values, ElementList{});
    benchmark::DoNotOptimize(r);
  }
}

void BM_SorterNoLabel(benchmark::State& state) { buildSorter(state, ""); }
void BM_SorterLabel3Lines(benchmark::State& state) {
  buildSorter(state, "Schrauben M4\nMuttern M4\nUnterlegscheiben");
}
BENCHMARK(BM_SorterNoLabel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SorterLabel3Lines)->Unit(benchmark::kMillisecond);

}  // namespace
