// soak_library FIRST LAST [--verbose]: runs the two-device soak for the seeds
// FIRST..LAST and prints one line per seed and the totals; the exit status
// is 1 when any seed failed (their numbers are listed at the end).
#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "soak.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Fewer than two seed arguments gives the usage text and exit status 2.
  if (argc < 3) {
    std::fprintf(stderr, "usage: soak_library FIRST LAST [--verbose]\n");
    return 2;
  }
  const int first = std::stoi(argv[1]), last = std::stoi(argv[2]);
  kantholz::test::SoakOptions options;
  // Only the third argument is checked for --verbose.
  options.verbose = argc > 3 && std::strcmp(argv[3], "--verbose") == 0;
  std::vector<int> failed;
  // Running totals over all seeds, kept as long while each result holds int counts.
  long ops = 0, edits = 0, conflicts = 0, stops = 0, kills = 0, restarts = 0, faults = 0;
  for (int seed = first; seed <= last; ++seed) {
    const auto start = std::chrono::steady_clock::now();
    kantholz::test::SoakResult r;
    try {
      r = kantholz::test::runSoak(seed, options);
    } catch (const std::exception& e) {
      // An exception leaves r.ok false, so the seed counts as failed and its message is printed.
      r.failure = std::string("exception: ") + e.what();
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf(
        "seed %d %s %.1fs ops=%d edits=%d conflicts=%d stops=%d kills=%d restarts=%d faults=%d rounds=%d "
        "items=%d%s%s\n",
        seed, r.ok ? "ok" : "FAILED", secs, r.operations, r.edits, r.conflicts, r.serverRestarts, r.kills,
        r.deviceRestarts, r.faultyConnections, r.rounds, r.finalItems, r.ok ? "" : " : ", r.failure.c_str());
    // Flushing after each seed shows progress at once even when output goes to a pipe or file.
    std::fflush(stdout);
    if (!r.ok) failed.push_back(seed);
    ops += r.operations;
    edits += r.edits;
    conflicts += r.conflicts;
    stops += r.serverRestarts;
    kills += r.kills;
    restarts += r.deviceRestarts;
    faults += r.faultyConnections;
  }
  std::printf(
      "seeds %d..%d: %d failed; operations %ld, edits checked %ld, conflict copies %ld, server stops %ld, "
      "kills %ld, device restarts %ld, faulty connections %ld\n",
      first, last, static_cast<int>(failed.size()), ops, edits, conflicts, stops, kills, restarts, faults);
  if (!failed.empty()) {
    std::printf("failed seeds:");
    for (int s : failed) std::printf(" %d", s);
    std::printf("\n");
  }
  // Exit status 0 when every seed passed, 1 when any failed.
  return failed.empty() ? 0 : 1;
}
