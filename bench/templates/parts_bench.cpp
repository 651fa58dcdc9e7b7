// Build times of the clips, the mechanical parts and the household things,
// at their defaults and at their largest sizes. The triangle count of all
// built parts is reported as a counter.
#include <benchmark/benchmark.h>

#include <string>

#include "templates/templates.h"

// Templates other than the plate take an empty element list; the element
// record lives with the plate.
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

// Times only def.build, after the template is made and its defaults are overlaid with the
// overrides once. The triangles of all returned parts are added up, so templates that yield
// several pieces report their whole count.
void buildParts(benchmark::State& state, TemplateDef (*make)(), ParamValues overrides) {
  const TemplateDef def = make();
  ParamValues values = kantholz::defaultValues(def);
  // Keys named in the overrides replace the defaults; keys not named keep their default values.
  values.overlay(overrides);
  // Built without plate elements, and the same empty list is reused on every pass.
  const kantholz::ElementList noElements;
  double triangles = 0;
  for (auto _ : state) {
    BuildResult result = def.build(BuildContext{}, values, noElements);
    // Reset on each pass so the counter holds the sum for one build, not for all iterations
    // together.
    triangles = 0;
    // Summed as double, matching the counter type it is stored into.
    for (const auto& part : result.parts) triangles += static_cast<double>(part.solid.numTri());
    // Stops the build from being optimised away, since its result is otherwise read only for the
    // count.
    benchmark::DoNotOptimize(result);
  }
  // Reports the last iteration's total, or 0 if the loop never ran.
  state.counters["triangles"] = triangles;
}

// Choice values held as named std::string objects, so each one goes into ParamValues as text
// rather than as a character pointer.
const std::string kStar = "star";
const std::string kNut = "nut";
const std::string kRod = "rod";
const std::string kHex = "hex";

}  // namespace

// Registers buildParts under the given name with the factory and a ParamValues made from the
// remaining pairs; a call with no pairs passes an empty set and builds the defaults.
#define KANTHOLZ_PARTS_BENCH(name, make, ...) \
  BENCHMARK_CAPTURE(buildParts, name, make, ParamValues{__VA_ARGS__})->Unit(benchmark::kMillisecond)

// Clips.
KANTHOLZ_PARTS_BENCH(cable_clip_defaults, kantholz::cableClipTemplate);
// Twelve clips at the largest cable diameter, width and wall.
KANTHOLZ_PARTS_BENCH(cable_clip_largest, kantholz::cableClipTemplate, {"d", 40.0}, {"count", 12.0},
                     {"width", 60.0}, {"wall", 5.0});
KANTHOLZ_PARTS_BENCH(cable_comb_defaults, kantholz::cableCombTemplate);
// Thirty slots at the largest gap, thickness and mount diameter.
KANTHOLZ_PARTS_BENCH(cable_comb_largest, kantholz::cableCombTemplate, {"d", 30.0}, {"count", 30.0},
                     {"gapW", 20.0}, {"thick", 12.0}, {"mountD", 80.0});
KANTHOLZ_PARTS_BENCH(bag_clip_defaults, kantholz::bagClipTemplate);
KANTHOLZ_PARTS_BENCH(bag_clip_largest, kantholz::bagClipTemplate, {"length", 220.0}, {"width", 40.0},
                     {"thick", 5.0});
KANTHOLZ_PARTS_BENCH(spring_clamp_defaults, kantholz::springClampTemplate);
// The rod target at its largest size, with the stiffest spring value listed here.
KANTHOLZ_PARTS_BENCH(spring_clamp_largest, kantholz::springClampTemplate, {"target", kRod},
                     {"size", 60.0}, {"length", 100.0}, {"width", 60.0}, {"spring", 5.0});

// Mechanics.
KANTHOLZ_PARTS_BENCH(gear_defaults, kantholz::gearTemplate);
// One hundred fifty teeth at module 5 with hub, set screw and lightening all on, the heaviest gear
// case here.
KANTHOLZ_PARTS_BENCH(gear_largest, kantholz::gearTemplate, {"mod", 5.0}, {"teeth", 150.0},
                     {"thick", 50.0}, {"hubD", 100.0}, {"hubH", 40.0}, {"setScrew", true},
                     {"lighten", true});
KANTHOLZ_PARTS_BENCH(spacer_defaults, kantholz::spacerTemplate);
// Thirty-six spacers at the largest outer and inner diameters and height.
KANTHOLZ_PARTS_BENCH(spacer_largest, kantholz::spacerTemplate, {"outer", 150.0}, {"inner", 100.0},
                     {"height", 100.0}, {"count", 36.0});
KANTHOLZ_PARTS_BENCH(knob_defaults, kantholz::knobTemplate);
// The star style with 48 grips and a nut mount, at the largest diameter and height.
KANTHOLZ_PARTS_BENCH(knob_star_largest, kantholz::knobTemplate, {"style", kStar}, {"diam", 100.0},
                     {"height", 60.0}, {"grips", 48.0}, {"mount", kNut});
KANTHOLZ_PARTS_BENCH(foot_defaults, kantholz::footTemplate);
// Twelve feet at the largest diameters, each with a felt recess.
KANTHOLZ_PARTS_BENCH(foot_largest, kantholz::footTemplate, {"d", 120.0}, {"dTop", 120.0},
                     {"height", 80.0}, {"felt", true}, {"feltD", 100.0}, {"count", 12.0});

// Household.
KANTHOLZ_PARTS_BENCH(phone_stand_defaults, kantholz::phoneStandTemplate);
// The stand at its widest, with the largest back, lip and cable opening.
KANTHOLZ_PARTS_BENCH(phone_stand_largest, kantholz::phoneStandTemplate, {"devT", 30.0},
                     {"width", 250.0}, {"back", 200.0}, {"lip", 40.0}, {"thick", 12.0},
                     {"cableW", 40.0});
KANTHOLZ_PARTS_BENCH(coaster_defaults, kantholz::coasterTemplate);
// A hex coaster with a hex pattern; count 8 asks for several coasters in one build, and all of
// them are counted.
KANTHOLZ_PARTS_BENCH(coaster_largest, kantholz::coasterTemplate, {"shape", kHex}, {"pattern", kHex},
                     {"size", 200.0}, {"thick", 10.0}, {"rim", 5.0}, {"count", 8.0});
KANTHOLZ_PARTS_BENCH(cable_winder_defaults, kantholz::cableWinderTemplate);
// The winder at the largest length, width and notch.
KANTHOLZ_PARTS_BENCH(cable_winder_largest, kantholz::cableWinderTemplate, {"length", 250.0},
                     {"width", 120.0}, {"thick", 8.0}, {"cableD", 15.0}, {"notch", 50.0});
