// The two-device soak: two stores of one account (two devices with their own
// databases) against one server, driven by a seeded random schedule of
// changes on both devices, interleaved with synchronisations, server stops
// and kills, connections cut or delayed by a proxy, and device restarts.
// Afterwards both devices synchronise until quiet and must agree with each
// other and with the server, every acknowledged edit must still be there
// (as the file or as its conflict copy) unless the user deleted it, and
// nothing may be duplicated except by a conflict.
#pragma once

#include <string>

namespace kantholz::test {

struct SoakOptions {
  int steps = 70;
  bool verbose = false;
};

struct SoakResult {
  bool ok = false;
  std::string failure;  // what was wrong, when not ok
  int operations = 0;   // acknowledged changes
  int edits = 0;        // acknowledged file contents checked at the end
  int conflicts = 0;    // conflict copies at the end
  int serverRestarts = 0;
  int kills = 0;
  int deviceRestarts = 0;
  int faultyConnections = 0;
  int finalItems = 0;
  int rounds = 0;  // synchronisation rounds until quiet
};

SoakResult runSoak(int seed, const SoakOptions& options = {});

}  // namespace kantholz::test
