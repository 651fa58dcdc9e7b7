// Box with lid and Gridfinity builds: each template at its defaults and at
// its largest sizes. Run with --benchmark_repetitions=5
// --benchmark_report_aggregates_only=true.
#include <benchmark/benchmark.h>

#include <string>

#include "templates/templates.h"

// An empty element list needs the element record; it lives with the plate.
#if __has_include("plate/element.h")
#include "plate/element.h"
#else
namespace kantholz {
// Compiled only when plate/element.h cannot be included; this file reads no member of the element
// record and only ever makes an empty ElementList of it.
struct PlateElement {};
}  // namespace kantholz
#endif

namespace kantholz {
namespace {

using namespace std::string_literals;

// Times one template build: the template and its parameter values are prepared once, outside the
// timed loop, and only def.build runs inside it. The counter reports the triangles of the last
// build.
void buildTemplate(benchmark::State& state, TemplateDef (*factory)(), const ParamValues& changes) {
  // The factory is called once per benchmark run, so building the TemplateDef itself is never part
  // of the measured time.
  const TemplateDef def = factory();
  ParamValues values = defaultValues(def);
  // The changes are laid over the template's defaults, so a case names only the parameters it
  // alters; an empty change list builds the defaults.
  values.overlay(changes);
  // Every iteration gets the same empty element list, because these templates are built without
  // plate elements.
  const ElementList elements;
  std::size_t triangles = 0;
  for (auto _ : state) {
    BuildResult result = def.build(BuildContext{}, values, elements);
    // Reset on each pass so the counter holds one build's count rather than a sum over all
    // iterations.
    triangles = 0;
    // Sums over every part, so a template that yields, say, a box and a lid reports both together.
    for (const ModelPart& part : result.parts) triangles += part.solid.numTri();
    // Keeps the compiler from dropping the build whose result is otherwise unused.
    benchmark::DoNotOptimize(result);
  }
  // Set once after the loop; if the loop never ran, the counter reads 0.
  state.counters["triangles"] = static_cast<double>(triangles);
}

// --- lid-box ------------------------------------------------------------------

void BM_LidBoxDefaults(benchmark::State& state) { buildTemplate(state, lidBoxTemplate, {}); }
// The unit only changes how the times are reported, not what is measured.
BENCHMARK(BM_LidBoxDefaults)->Unit(benchmark::kMillisecond);

void BM_LidBoxHingeDefaults(benchmark::State& state) {
  // The s suffix makes a std::string rather than a character pointer, so the lid choice is stored
  // as text.
  buildTemplate(state, lidBoxTemplate, {{"lid", "hinge"s}});
}
BENCHMARK(BM_LidBoxHingeDefaults)->Unit(benchmark::kMillisecond);

void BM_LidBoxSnapDefaults(benchmark::State& state) {
  buildTemplate(state, lidBoxTemplate, {{"lid", "snap"s}});
}
BENCHMARK(BM_LidBoxSnapDefaults)->Unit(benchmark::kMillisecond);

void BM_LidBoxHingeLargest(benchmark::State& state) {
  buildTemplate(state, lidBoxTemplate,
                {{"lid", "hinge"s}, {"iw", 250.0}, {"id", 250.0}, {"ih", 200.0}});
}
BENCHMARK(BM_LidBoxHingeLargest)->Unit(benchmark::kMillisecond);

void BM_LidBoxSnapLargestCompartments(benchmark::State& state) {
  buildTemplate(state, lidBoxTemplate,
                {{"lid", "snap"s}, {"iw", 250.0}, {"id", 250.0}, {"ih", 200.0}, {"fx", 10.0},
                 {"fy", 10.0}});
}
BENCHMARK(BM_LidBoxSnapLargestCompartments)->Unit(benchmark::kMillisecond);

// --- gridfinity-bin -------------------------------------------------------------

void BM_GridfinityBinDefaults(benchmark::State& state) {
  buildTemplate(state, gridfinityBinTemplate, {});
}
BENCHMARK(BM_GridfinityBinDefaults)->Unit(benchmark::kMillisecond);

void BM_GridfinityBinLargest(benchmark::State& state) {
  // Six by six units at the largest height, with the most compartments and magnets switched on.
  buildTemplate(state, gridfinityBinTemplate,
                {{"gx", 6.0}, {"gy", 6.0}, {"u", 15.0}, {"cols", 12.0}, {"rows", 12.0},
                 {"magnets", true}});
}
BENCHMARK(BM_GridfinityBinLargest)->Unit(benchmark::kMillisecond);

// --- gridfinity-base ------------------------------------------------------------

void BM_GridfinityBaseDefaults(benchmark::State& state) {
  buildTemplate(state, gridfinityBaseTemplate, {});
}
BENCHMARK(BM_GridfinityBaseDefaults)->Unit(benchmark::kMillisecond);

void BM_GridfinityBase8x8(benchmark::State& state) {
  // An 8 by 8 base in its default style.
  buildTemplate(state, gridfinityBaseTemplate, {{"gx", 8.0}, {"gy", 8.0}});
}
BENCHMARK(BM_GridfinityBase8x8)->Unit(benchmark::kMillisecond);

void BM_GridfinityBase8x8FloorMagnets(benchmark::State& state) {
  buildTemplate(state, gridfinityBaseTemplate,
                {{"gx", 8.0}, {"gy", 8.0}, {"style", "floor"s}, {"magnets", true}});
}
BENCHMARK(BM_GridfinityBase8x8FloorMagnets)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kantholz
