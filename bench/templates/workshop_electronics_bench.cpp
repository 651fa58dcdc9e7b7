// Build times of the workshop and electronics templates, at their defaults
// and at their largest sizes. The triangle count of all built parts is
// reported as a counter. The drill stand is measured with and without the
// lettering font (its engraved sizes).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "lettering/font.h"
#include "templates/templates.h"

#if __has_include("plate/element.h")
#include "plate/element.h"
#else
namespace kantholz {
// Compiled only when plate/element.h cannot be included; this file only ever makes an empty
// ElementList of it.
struct PlateElement {};
}  // namespace kantholz
#endif

namespace {

using kantholz::BuildContext;
using kantholz::BuildResult;
using kantholz::ParamValues;
using kantholz::TemplateDef;

// Loads the lettering font on the first call and keeps it in a static for the rest of the process.
// A failed load leaves it null, and later calls return that same null without trying again.
const kantholz::lettering::Font* letteringFont() {
  static const std::unique_ptr<kantholz::lettering::Font> font =
      kantholz::lettering::loadLetteringFont();
  // The font stays owned by the static; callers get only a borrowed pointer.
  return font.get();
}

// The shared body of both entry points: the context decides whether a font is available,
// everything else is prepared once, and only def.build is timed. The triangle counter sums all
// parts of the last build.
void buildWith(benchmark::State& state, const BuildContext& ctx, TemplateDef (*make)(),
               const ParamValues& overrides) {
  const TemplateDef def = make();
  ParamValues values = kantholz::defaultValues(def);
  // Keys named in the overrides replace the defaults; all other keys keep their default values.
  values.overlay(overrides);
  const kantholz::ElementList noElements;
  double triangles = 0;
  for (auto _ : state) {
    BuildResult result = def.build(ctx, values, noElements);
    // Reset on each pass so the counter reflects one build, not a running total.
    triangles = 0;
    for (const auto& part : result.parts) triangles += static_cast<double>(part.solid.numTri());
    benchmark::DoNotOptimize(result);
  }
  state.counters["triangles"] = triangles;
}

// Builds with a default BuildContext, which holds no font.
void buildTemplate(benchmark::State& state, TemplateDef (*make)(), ParamValues overrides) {
  buildWith(state, BuildContext{}, make, overrides);
}

// The font variant: if the font cannot be loaded, the benchmark is reported as skipped with an
// error instead of being timed without lettering.
void buildWithFont(benchmark::State& state, TemplateDef (*make)(), ParamValues overrides) {
  if (!letteringFont()) {
    state.SkipWithError("the lettering font did not load");
    // Returns before the timing loop ever starts, so no iterations are recorded.
    return;
  }
  // The font pointer becomes the context's first member; it is looked up again here, but the
  // static makes that second call cheap.
  buildWith(state, BuildContext{letteringFont()}, make, overrides);
}

// Choice values held as named std::string objects, so each one goes into ParamValues as text and
// not as a character pointer.
const std::string kSlots = "slots";
const std::string kHex = "hex";
const std::string k140 = "140";
const std::string kThree = "3";
const std::string kTwo = "2";
const std::string kFront = "front";

}  // namespace

// Like the other template benchmark files, but the entry point is the first argument, so the same
// template can be registered both with and without the font.
#define KANTHOLZ_WE_BENCH(fn, name, make, ...) \
  BENCHMARK_CAPTURE(fn, name, make, ParamValues{__VA_ARGS__})->Unit(benchmark::kMillisecond)

// Workshop.
KANTHOLZ_WE_BENCH(buildTemplate, bit_holder_defaults, kantholz::bitHolderTemplate);
KANTHOLZ_WE_BENCH(buildTemplate, bit_holder_largest, kantholz::bitHolderTemplate, {"cols", 30.0},
                  {"rows", 8.0}, {"pitch", 25.0}, {"depth", 40.0}, {"step", 20.0}, {"magnets", true});
// The drill stand without a font, for comparison with the run just below, which engraves its
// sizes.
KANTHOLZ_WE_BENCH(buildTemplate, drill_stand_defaults_no_font, kantholz::drillStandTemplate);
// The same defaults built with the lettering font loaded.
KANTHOLZ_WE_BENCH(buildWithFont, drill_stand_defaults, kantholz::drillStandTemplate);
// The widest size range at the finest step of 0.1, in five rows, built with the font.
KANTHOLZ_WE_BENCH(buildWithFont, drill_stand_largest, kantholz::drillStandTemplate, {"from", 0.5},
                  {"to", 30.0}, {"inc", 0.1}, {"rows", 5.0}, {"depth", 60.0}, {"step", 40.0});
KANTHOLZ_WE_BENCH(buildTemplate, tool_rack_defaults, kantholz::toolRackTemplate);
// Thirty tools at the largest diameter and shelf, with three mounting holes.
KANTHOLZ_WE_BENCH(buildTemplate, tool_rack_largest, kantholz::toolRackTemplate, {"count", 30.0},
                  {"d", 40.0}, {"gapW", 60.0}, {"shelfD", 120.0}, {"shelfT", 15.0},
                  {"backH", 120.0}, {"holes", kThree});
// The slots kind with the same sizes, and no hole count.
KANTHOLZ_WE_BENCH(buildTemplate, tool_rack_slots_largest, kantholz::toolRackTemplate,
                  {"kind", kSlots}, {"count", 30.0}, {"d", 40.0}, {"gapW", 60.0},
                  {"shelfD", 120.0}, {"shelfT", 15.0}, {"backH", 120.0});

// Electronics.
KANTHOLZ_WE_BENCH(buildTemplate, pcb_case_defaults, kantholz::pcbCaseTemplate);
// The case at the largest board, height and hole spacing, with its second opening on the front
// side.
KANTHOLZ_WE_BENCH(buildTemplate, pcb_case_largest, kantholz::pcbCaseTemplate, {"bw", 250.0},
                  {"bd", 250.0}, {"compH", 120.0}, {"hx", 240.0}, {"hy", 240.0}, {"ox", 4.0},
                  {"oy", 4.0}, {"under", 20.0}, {"radius", 15.0}, {"o2Side", kFront});
KANTHOLZ_WE_BENCH(buildTemplate, fan_grill_defaults, kantholz::fanGrillTemplate);
// The 140 size is a text choice; the rings pattern is the default, with the smallest cell and rib
// values.
KANTHOLZ_WE_BENCH(buildTemplate, fan_grill_largest_rings, kantholz::fanGrillTemplate,
                  {"size", k140}, {"cell", 3.0}, {"rib", 0.8});
// The same size and values with the hex pattern.
KANTHOLZ_WE_BENCH(buildTemplate, fan_grill_largest_hex, kantholz::fanGrillTemplate, {"size", k140},
                  {"pattern", kHex}, {"cell", 3.0}, {"rib", 0.8});
KANTHOLZ_WE_BENCH(buildTemplate, grommet_defaults, kantholz::grommetTemplate);
// The largest hole with two slots, given as the text "2".
KANTHOLZ_WE_BENCH(buildTemplate, grommet_largest, kantholz::grommetTemplate, {"hole", 120.0},
                  {"depth", 60.0}, {"flange", 20.0}, {"slot", 60.0}, {"slots", kTwo});
