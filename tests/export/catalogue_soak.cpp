// The long runs of the catalogue sweep, started by hand:
//   catalogue_soak [--first SEED] [--count N] [--slow SECONDS]
//       Builds and exports the cases of seeds SEED … SEED + N − 1 (1 … 5000
//       by default), prints every case that fails with its seed and values
//       (a line the sweep test's table takes as it stands), and exits with 1
//       when any did.
//   catalogue_soak --corners
//       The same checks for every template at its defaults, its presets and
//       each parameter at its limits, and admesh over every STL.
// Best run under nice: it keeps one core busy for about half an hour.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "catalogue_sweep.h"
#include "test_support.h"

using namespace kantholz;
using namespace kantholz::testing;

namespace {

// admesh over the STL of every part group: closed, oriented, nothing
// degenerate, as many parts as the float check finds shells. Normals that
// admesh "fixes" are not counted: it works them out in 32-bit floats and
// finds the normal of a long needle (21 mm by 0.01 mm) a thousandth off the
// exact one that the file holds.
std::vector<std::string> admeshProblems(const SweepCase& c, const TempDir& dir) {
  std::vector<std::string> problems;
  try {
    const BuildResult result = c.def->build(sweepContext(), c.values, c.elements);
    for (const std::string& group : groupKeys(result.parts)) {
      const std::vector<ModelPart> parts = partsOfGroups(result.parts, {group});
      bool empty = false;
      for (const ModelPart& p : parts) empty = empty || p.solid.isEmpty();
      if (empty) continue;
      const Bytes stl = exportBytes(parts, ExportFormat::Stl, c.def->name);
      const AdmeshReport report = admesh(dir.write("teil.stl", stl));
      const FloatMeshReport floats = checkFloatMesh(stlTriangles(stl));
      AdmeshReport counted = report;
      counted.normalsFixed = 0;
      if (!counted.closedAndClean() || report.parts != static_cast<int>(floats.shells)) {
        problems.push_back("admesh on \"" + group + "\": " + std::to_string(report.degenerateFacets) +
                           " degenerate, " + std::to_string(report.edgesFixed) + " edges fixed, " +
                           std::to_string(report.facetsRemoved) + " removed, " +
                           std::to_string(report.facetsAdded) + " added, " +
                           std::to_string(report.facetsReversed) + " reversed, " +
                           std::to_string(report.backwardsEdges) + " backwards edges, " +
                           std::to_string(report.normalsFixed) + " normals fixed, " +
                           std::to_string(report.parts) + " parts for " + std::to_string(floats.shells) +
                           " shells");
      }
    }
  } catch (const std::exception& e) {
    problems.push_back(std::string("exception: ") + e.what());
  }
  return problems;
}

int runCorners() {
  const std::vector<SweepCase> cases = catalogueCorners();
  const TempDir dir;
  std::size_t failures = 0;
  double total = 0;
  for (const SweepCase& c : cases) {
    SweepOutcome o = runSweepCase(c);
    total += o.seconds;
    for (std::string& p : admeshProblems(c, dir)) o.problems.push_back(std::move(p));
    if (!o.ok()) {
      ++failures;
      std::cout << "FAIL " << describeCase(c) << '\n';
      for (const std::string& p : o.problems) std::cout << "    " << p << '\n';
      std::cout.flush();
    }
  }
  std::cout << cases.size() << " cases, " << failures << " failed, " << total << " s\n";
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && !std::strcmp(argv[1], "--corners")) return runCorners();
  std::uint64_t first = 1, count = 5000;
  double slow = 10;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--first")) first = std::strtoull(argv[i + 1], nullptr, 10);
    else if (!std::strcmp(argv[i], "--count")) count = std::strtoull(argv[i + 1], nullptr, 10);
    else if (!std::strcmp(argv[i], "--slow")) slow = std::strtod(argv[i + 1], nullptr);
    else {
      std::cerr << "usage: catalogue_soak [--first SEED] [--count N] [--slow SECONDS] | --corners\n";
      return 2;
    }
  }
  std::size_t failures = 0;
  double total = 0;
  for (std::uint64_t seed = first; seed < first + count; ++seed) {
    const SweepCase c = makeSweepCase(seed);
    const SweepOutcome o = runSweepCase(c);
    total += o.seconds;
    if (!o.ok()) {
      ++failures;
      std::cout << "FAIL " << describeCase(c) << '\n';
      for (const std::string& p : o.problems) std::cout << "    " << p << '\n';
    } else if (o.seconds > slow) {
      std::cout << "SLOW " << o.seconds << " s " << describeCase(c) << '\n';
    }
    std::cout.flush();
    if ((seed - first + 1) % 100 == 0) std::cerr << (seed - first + 1) << " cases, " << failures << " failed\n";
  }
  std::cout << count << " cases, " << failures << " failed, " << total << " s\n";
  return failures == 0 ? 0 : 1;
}
