// What the template and plate benchmarks share: the lettering font, loaded
// once, and one timed build with the triangles of all its parts as a
// counter.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>

#include "lettering/font.h"
#include "templates/model.h"

namespace kantholz::bench {

inline const BuildContext& context() {
  static const std::unique_ptr<lettering::Font> font = lettering::loadLetteringFont();
  static const BuildContext ctx{font.get()};
  return ctx;
}

// Builds `def` with `changes` over its defaults and with `elements`, at 64
// segments per circle as the program starts.
inline void timeBuild(benchmark::State& state, const TemplateDef& def, const ParamValues& changes,
                      const ElementList& elements) {
  geo::setCircularSegments(64);
  ParamValues values = defaultValues(def);
  values.overlay(changes);
  double triangles = 0;
  for (auto _ : state) {
    BuildResult result = def.build(context(), values, elements);
    triangles = 0;
    for (const ModelPart& part : result.parts) triangles += static_cast<double>(part.solid.numTri());
    benchmark::DoNotOptimize(result);
  }
  state.counters["triangles"] = triangles;
}

}  // namespace kantholz::bench
