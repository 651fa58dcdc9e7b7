// Build times of every catalogue template: at its defaults, at its largest
// sizes, and the labelled templates with a label (engraved and raised). The
// templates come from the catalogue, so the label step runs as in the
// editor. Each case reports the triangles of all built parts. Run with
// --benchmark_repetitions=5 --benchmark_report_aggregates_only=true and read
// the CPU medians.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../build_fixture.h"
#include "catalogue/catalogue.h"
#include "plate/element.h"

namespace kantholz {
namespace {

using namespace std::string_literals;

// One extra benchmark to register: the catalogue id of the template, the suffix of the benchmark
// name, and the parameters that differ from the template's defaults.
struct Case {
  std::string id;
  std::string name;
  // Only the parameters named here change; every other value stays at the template's default.
  ParamValues changes;
};

// The largest sizes of each template (and of its variants where those cost
// more than the default variant).
const std::vector<Case>& largestCases() {
  // A function-local static, built on the first call and kept for the whole process, so the
  // reference returned below stays valid. Several entries may share one id, such as the four
  // lid-box cases, and each becomes its own benchmark.
  static const std::vector<Case> cases = {
      {"device-holder",
       "largest",
       {{"objW", 250.0},
        {"objD", 150.0},
        {"objH", 250.0},
        {"front", 250.0},
        {"backExtra", 100.0},
        {"radius", 10.0},
        {"cable", true},
        {"cableD", 40.0}}},
      {"pipe-clamp", "largest", {{"d", 160.0}, {"width", 80.0}, {"wall", 10.0}, {"extraH", 150.0}, {"standoff", 60.0}}},
      {"pipe-clamp",
       "clip_largest",
       {{"kind", "clip"s}, {"d", 160.0}, {"width", 80.0}, {"wall", 10.0}, {"base", 20.0}}},
      {"angle-bracket",
       "largest",
       {{"a", 250.0},
        {"b", 250.0},
        {"width", 150.0},
        {"thick", 15.0},
        {"fillet", 20.0},
        {"holesA", "3"s},
        {"holesB", "3"s}}},
      {"edge-clip",
       "largest",
       {{"board", 60.0}, {"depth", 120.0}, {"width", 150.0}, {"wall", 10.0}, {"len", 150.0}, {"hookH", 100.0}}},
      {"edge-clip",
       "cable_largest",
       {{"extra", "cable"s}, {"board", 60.0}, {"depth", 120.0}, {"width", 150.0}, {"wall", 10.0}, {"cableD", 40.0}}},
      {"lid-box", "hinge", {{"lid", "hinge"s}}},
      {"lid-box", "snap", {{"lid", "snap"s}}},
      {"lid-box", "hinge_largest", {{"lid", "hinge"s}, {"iw", 250.0}, {"id", 250.0}, {"ih", 200.0}}},
      {"lid-box",
       "snap_largest_compartments",
       {{"lid", "snap"s}, {"iw", 250.0}, {"id", 250.0}, {"ih", 200.0}, {"fx", 10.0}, {"fy", 10.0}}},
      {"sorter", "largest", {{"w", 300.0}, {"d", 300.0}, {"cols", 20.0}, {"rows", 20.0}}},
      {"gridfinity-bin",
       "largest",
       {{"gx", 6.0}, {"gy", 6.0}, {"u", 15.0}, {"cols", 12.0}, {"rows", 12.0}, {"magnets", true}}},
      {"gridfinity-base", "8x8", {{"gx", 8.0}, {"gy", 8.0}}},
      {"gridfinity-base", "8x8_floor_magnets", {{"gx", 8.0}, {"gy", 8.0}, {"style", "floor"s}, {"magnets", true}}},
      {"wall-hook",
       "largest",
       {{"reach", 150.0}, {"tipH", 120.0}, {"thick", 15.0}, {"plateH", 200.0}, {"width", 80.0}}},
      {"hook-rail",
       "largest",
       {{"length", 300.0},
        {"height", 150.0},
        {"thick", 15.0},
        {"count", 20.0},
        {"pegL", 120.0},
        {"pegT", 30.0},
        {"tip", 30.0},
        {"holes", "4"s}}},
      {"adhesive-hook",
       "largest",
       {{"reach", 150.0},
        {"tipH", 120.0},
        {"thick", 15.0},
        {"padW", 150.0},
        {"padH", 150.0},
        {"padT", 10.0},
        {"hookW", 150.0}}},
      {"peg-hook", "largest", {{"reach", 150.0}, {"tipH", 120.0}, {"thick", 15.0}, {"width", 60.0}, {"board", 20.0}}},
      {"cable-clip", "largest", {{"d", 40.0}, {"count", 12.0}, {"width", 60.0}, {"wall", 5.0}}},
      {"cable-comb", "largest", {{"d", 30.0}, {"count", 30.0}, {"gapW", 20.0}, {"thick", 12.0}, {"mountD", 80.0}}},
      {"bag-clip", "largest", {{"length", 220.0}, {"width", 40.0}, {"thick", 5.0}}},
      {"spring-clamp",
       "largest",
       {{"target", "rod"s}, {"size", 60.0}, {"length", 100.0}, {"width", 60.0}, {"spring", 5.0}}},
      {"bit-holder",
       "largest",
       {{"cols", 30.0}, {"rows", 8.0}, {"pitch", 25.0}, {"depth", 40.0}, {"step", 20.0}, {"magnets", true}}},
      {"drill-stand", "inc_0.1", {{"inc", 0.1}}},
      {"drill-stand",
       "largest",
       {{"from", 0.5}, {"to", 30.0}, {"inc", 0.1}, {"rows", 5.0}, {"depth", 60.0}, {"step", 40.0}}},
      {"tool-rack",
       "largest",
       {{"count", 30.0},
        {"d", 40.0},
        {"gapW", 60.0},
        {"shelfD", 120.0},
        {"shelfT", 15.0},
        {"backH", 120.0},
        {"holes", "3"s}}},
      {"tool-rack",
       "slots_largest",
       {{"kind", "slots"s},
        {"count", 30.0},
        {"d", 40.0},
        {"gapW", 60.0},
        {"shelfD", 120.0},
        {"shelfT", 15.0},
        {"backH", 120.0}}},
      {"pcb-case",
       "largest",
       {{"bw", 250.0},
        {"bd", 250.0},
        {"compH", 120.0},
        {"hx", 240.0},
        {"hy", 240.0},
        {"ox", 4.0},
        {"oy", 4.0},
        {"under", 20.0},
        {"radius", 15.0},
        {"o2Side", "front"s}}},
      {"fan-grill", "largest_rings", {{"size", "140"s}, {"cell", 3.0}, {"rib", 0.8}}},
      {"fan-grill", "largest_hex", {{"size", "140"s}, {"pattern", "hex"s}, {"cell", 3.0}, {"rib", 0.8}}},
      {"grommet", "largest", {{"hole", 120.0}, {"depth", 60.0}, {"flange", 20.0}, {"slot", 60.0}, {"slots", "2"s}}},
      {"gear",
       "largest",
       {{"mod", 5.0},
        {"teeth", 150.0},
        {"thick", 50.0},
        {"hubD", 100.0},
        {"hubH", 40.0},
        {"setScrew", true},
        {"lighten", true}}},
      {"spacer", "largest", {{"outer", 150.0}, {"inner", 100.0}, {"height", 100.0}, {"count", 36.0}}},
      {"knob",
       "star_largest",
       {{"style", "star"s}, {"diam", 100.0}, {"height", 60.0}, {"grips", 48.0}, {"mount", "nut"s}}},
      {"foot",
       "largest",
       {{"d", 120.0}, {"dTop", 120.0}, {"height", 80.0}, {"felt", true}, {"feltD", 100.0}, {"count", 12.0}}},
      {"phone-stand",
       "largest",
       {{"devT", 30.0}, {"width", 250.0}, {"back", 200.0}, {"lip", 40.0}, {"thick", 12.0}, {"cableW", 40.0}}},
      {"coaster",
       "largest",
       {{"shape", "hex"s}, {"pattern", "hex"s}, {"size", 200.0}, {"thick", 10.0}, {"rim", 5.0}, {"count", 8.0}}},
      {"cable-winder",
       "largest",
       {{"length", 250.0}, {"width", 120.0}, {"thick", 8.0}, {"cableD", 15.0}, {"notch", 50.0}}},
  };
  // Entries are registered in this order, which is the order in which their largest cases appear
  // in the output.
  return cases;
}

// Registers one benchmark named after the template id and the case, for example
// "pipe-clamp/clip_largest". The lambda keeps only the def pointer, so that pointer must stay
// valid until the benchmarks have run.
void add(const TemplateDef* def, const std::string& name, const ParamValues& changes) {
  // The changes are captured by copy, so the caller's ParamValues may go away once add returns.
  benchmark::RegisterBenchmark((def->id + "/" + name).c_str(), [def, changes](benchmark::State& state) {
    // Each run gets an empty element list; timing the build and counting its triangles are left to
    // bench::timeBuild.
    bench::timeBuild(state, *def, changes, ElementList{});
  })->Unit(benchmark::kMillisecond);
}

// Defaults first, then the largest cases, then the labels, each in
// catalogue order. The plate has its own benchmarks (bench/plate).
const bool registered = [] {
  // First pass: every catalogue template at its defaults, in catalogue order.
  for (const TemplateDef& def : catalogue()) {
    // The plate is left out here because it is measured by its own benchmarks.
    if (def.id != "plate") add(&def, "defaults", {});
  }
  for (const Case& c : largestCases()) {
    // An id that findTemplate does not know yields null, and that case is skipped without a
    // message, so a renamed template quietly loses its largest case.
    if (const TemplateDef* def = findTemplate(c.id)) add(def, c.name, c.changes);
  }
  for (const TemplateDef& def : catalogue()) {
    // Only templates that have a label get the two label cases.
    if (!def.label) continue;
    // A text that fits the face; the phone stand has a label face only
    // without its cable channel.
    ParamValues label{{"labelText", def.id == "knob" ? "M4"s : "Schrauben M4"s}};
    // The phone stand has its label face only without the cable channel, so the cable is switched
    // off before the label is added.
    if (def.id == "phone-stand") label.set("cable", false);
    // Copied after the phone stand's cable setting, so the raised case keeps it too; the engraved
    // case leaves labelStyle at the template's default.
    ParamValues raised = label;
    raised.set("labelStyle", "raised"s);
    add(&def, "label_engraved", label);
    add(&def, "label_raised", raised);
    // Gives the phone stand a baseline without cable and without label, so its label cases can be
    // compared with a build of the same shape.
    if (def.id == "phone-stand") add(&def, "no_cable", {{"cable", false}});
  }
  if (const TemplateDef* sorter = findTemplate("sorter")) {
    // Three lines split by \n, to measure a label with more than one line.
    add(sorter, "label_3_lines", {{"labelText", "Schrauben M4\nMuttern M4\nUnterlegscheiben"s}});
  }
  // The value itself is never read; initialising this namespace-scope constant is what runs the
  // registration before main starts the benchmarks.
  return true;
}();

}  // namespace
}  // namespace kantholz
