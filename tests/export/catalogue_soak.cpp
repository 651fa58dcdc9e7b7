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

using namespace kantholz;
using namespace kantholz::testing;

namespace {

int runCorners() {
  const std::vector<SweepCase> cases = catalogueCorners();
  const TempDir dir;
  std::size_t failures = 0;
  double total = 0;
  for (const SweepCase& c : cases) {
    const SweepOutcome o = runSweepCase(c, &dir);
    total += o.seconds;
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
    if (!std::strcmp(argv[i], "--first"))
      first = std::strtoull(argv[i + 1], nullptr, 10);
    else if (!std::strcmp(argv[i], "--count"))
      count = std::strtoull(argv[i + 1], nullptr, 10);
    else if (!std::strcmp(argv[i], "--slow"))
      slow = std::strtod(argv[i + 1], nullptr);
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
