// The long run of the catalogue sweep, started by hand:
//   catalogue_soak [--first SEED] [--count N] [--slow SECONDS]
// Builds and exports the cases of seeds SEED … SEED + N − 1 (1 … 5000 by
// default), prints every case that fails with its seed and values, and exits
// with 1 when any did.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "catalogue_sweep.h"

int main(int argc, char** argv) {
  std::uint64_t first = 1, count = 5000;
  double slow = 10;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--first")) first = std::strtoull(argv[i + 1], nullptr, 10);
    else if (!std::strcmp(argv[i], "--count")) count = std::strtoull(argv[i + 1], nullptr, 10);
    else if (!std::strcmp(argv[i], "--slow")) slow = std::strtod(argv[i + 1], nullptr);
    else {
      std::cerr << "usage: catalogue_soak [--first SEED] [--count N] [--slow SECONDS]\n";
      return 2;
    }
  }
  using namespace kantholz::testing;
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
