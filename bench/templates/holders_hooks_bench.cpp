// Build times of the holders and hooks, at their defaults and at their
// largest sizes. The triangle count of the built part is reported as a
// counter.
#include <benchmark/benchmark.h>

#include <string>

#include "templates/templates.h"

// Templates other than the plate take an empty element list; the element
// record lives with the plate.
#if __has_include("plate/element.h")
#include "plate/element.h"
#else
namespace kantholz {
// Compiled only when plate/element.h cannot be included; this file reads no member of it and
// builds only an empty ElementList.
struct PlateElement {};
}  // namespace kantholz
#endif

namespace {

using kantholz::BuildContext;
using kantholz::BuildResult;
using kantholz::ParamValues;
using kantholz::TemplateDef;

// Times only def.build; making the template and merging the overrides over its defaults happen
// once before the loop. The overrides are taken by value because BENCHMARK_CAPTURE stores the
// argument and passes it into each run.
void buildTemplate(benchmark::State& state, TemplateDef (*make)(), ParamValues overrides) {
  const TemplateDef def = make();
  ParamValues values = kantholz::defaultValues(def);
  values.overlay(overrides);
  // The same empty element list serves every iteration.
  const kantholz::ElementList noElements;
  double triangles = 0;
  for (auto _ : state) {
    BuildResult result = def.build(BuildContext{}, values, noElements);
    // Only the first part is counted, unlike the all-parts sum in parts_bench.cpp; at(0) throws
    // std::out_of_range if a build returns no parts.
    triangles = static_cast<double>(result.parts.at(0).solid.numTri());
    // Keeps the result alive so the build is not optimised away.
    benchmark::DoNotOptimize(result);
  }
  // Holds the count from the last iteration, or 0 if the loop never ran.
  state.counters["triangles"] = triangles;
}

// A named std::string, so that the "kind" value below goes in as text and not as a character
// pointer.
const std::string kClip = "clip";

}  // namespace

// Registers buildTemplate under the given name, passing the factory and a ParamValues built from
// the remaining pairs, so a call without pairs builds the defaults. The name shows up as
// "buildTemplate/<name>".
#define KANTHOLZ_BUILD_BENCH(name, make, ...) \
  BENCHMARK_CAPTURE(buildTemplate, name, make, ParamValues{__VA_ARGS__})->Unit(benchmark::kMillisecond)

// Holders.
KANTHOLZ_BUILD_BENCH(device_holder_defaults, kantholz::deviceHolderTemplate);
// The same values as the device-holder "largest" case in catalogue_bench.cpp, with the cable
// channel at its widest.
KANTHOLZ_BUILD_BENCH(device_holder_largest, kantholz::deviceHolderTemplate, {"objW", 250.0},
                     {"objD", 150.0}, {"objH", 250.0}, {"front", 250.0}, {"backExtra", 100.0},
                     {"radius", 10.0}, {"cable", true}, {"cableD", 40.0});
KANTHOLZ_BUILD_BENCH(pipe_clamp_defaults, kantholz::pipeClampTemplate);
// The clamp at the largest diameter, width, wall, extra height and standoff.
KANTHOLZ_BUILD_BENCH(pipe_clamp_largest, kantholz::pipeClampTemplate, {"d", 160.0}, {"width", 80.0},
                     {"wall", 10.0}, {"extraH", 150.0}, {"standoff", 60.0});
// The clip kind of the clamp, which takes a base value in place of extraH and standoff.
KANTHOLZ_BUILD_BENCH(pipe_clamp_clip_largest, kantholz::pipeClampTemplate, {"kind", kClip},
                     {"d", 160.0}, {"width", 80.0}, {"wall", 10.0}, {"base", 20.0});
KANTHOLZ_BUILD_BENCH(angle_bracket_defaults, kantholz::angleBracketTemplate);
// Hole counts are given as text ("3"), not as numbers.
KANTHOLZ_BUILD_BENCH(angle_bracket_largest, kantholz::angleBracketTemplate, {"a", 250.0},
                     {"b", 250.0}, {"width", 150.0}, {"thick", 15.0}, {"fillet", 20.0},
                     {"holesA", std::string("3")}, {"holesB", std::string("3")});
KANTHOLZ_BUILD_BENCH(edge_clip_defaults, kantholz::edgeClipTemplate);
// The edge clip with its hook at the largest length and height.
KANTHOLZ_BUILD_BENCH(edge_clip_largest, kantholz::edgeClipTemplate, {"board", 60.0},
                     {"depth", 120.0}, {"width", 150.0}, {"wall", 10.0}, {"len", 150.0},
                     {"hookH", 100.0});
// The cable extra swaps the hook values for a cable diameter.
KANTHOLZ_BUILD_BENCH(edge_clip_cable_largest, kantholz::edgeClipTemplate,
                     {"extra", std::string("cable")}, {"board", 60.0}, {"depth", 120.0},
                     {"width", 150.0}, {"wall", 10.0}, {"cableD", 40.0});

// Hooks.
KANTHOLZ_BUILD_BENCH(wall_hook_defaults, kantholz::wallHookTemplate);
// The wall hook at the largest reach, tip height, thickness and plate size.
KANTHOLZ_BUILD_BENCH(wall_hook_largest, kantholz::wallHookTemplate, {"reach", 150.0},
                     {"tipH", 120.0}, {"thick", 15.0}, {"plateH", 200.0}, {"width", 80.0});
KANTHOLZ_BUILD_BENCH(hook_rail_defaults, kantholz::hookRailTemplate);
// Twenty pegs with four mounting holes, the most costly rail measured here.
KANTHOLZ_BUILD_BENCH(hook_rail_largest, kantholz::hookRailTemplate, {"length", 300.0},
                     {"height", 150.0}, {"thick", 15.0}, {"count", 20.0}, {"pegL", 120.0},
                     {"pegT", 30.0}, {"tip", 30.0}, {"holes", std::string("4")});
KANTHOLZ_BUILD_BENCH(adhesive_hook_defaults, kantholz::adhesiveHookTemplate);
// Both the pad and the hook at their largest sizes.
KANTHOLZ_BUILD_BENCH(adhesive_hook_largest, kantholz::adhesiveHookTemplate, {"reach", 150.0},
                     {"tipH", 120.0}, {"thick", 15.0}, {"padW", 150.0}, {"padH", 150.0},
                     {"padT", 10.0}, {"hookW", 150.0});
KANTHOLZ_BUILD_BENCH(peg_hook_defaults, kantholz::pegHookTemplate);
// The peg hook at the largest reach, width and board thickness.
KANTHOLZ_BUILD_BENCH(peg_hook_largest, kantholz::pegHookTemplate, {"reach", 150.0},
                     {"tipH", 120.0}, {"thick", 15.0}, {"width", 60.0}, {"board", 20.0});
