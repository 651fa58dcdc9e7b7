// Helpers for the export tests: temporary files and running outside tools.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace kantholz::testing {

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir() {
    // Two draws of std::random_device go into the folder name, which makes a clash between runs
    // unlikely.
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("kantholz-export-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  // Creates or overwrites the file of that name and returns its full path, ready to pass to an
  // outside tool.
  std::filesystem::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    std::filesystem::path p = path_ / name;
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p;
  }

 private:
  std::filesystem::path path_;
};

struct CommandResult {
  int status = -1;
  std::string output;  // standard output and standard error together
};

inline CommandResult runCommand(const std::string& command) {
  CommandResult r;
  // Appending 2>&1 is what sends standard error into the same pipe.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  // If popen fails, the result keeps status -1 and empty output.
  if (!pipe) return r;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) r.output.append(buf, n);
  const int raw = pclose(pipe);
  // A command killed by a signal also reports -1, the same as a failed popen.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

// Single quotes keep a path with spaces as one shell argument.
inline std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

}  // namespace kantholz::testing

#include <regex>

namespace kantholz::testing {

// What admesh reports about an STL file (the "Original" column, before it
// repairs anything).
struct AdmeshReport {
  // Every count starts at -1, which is also what a label missing from admesh's output yields.
  // Because closedAndClean demands 0 everywhere, a missing line fails the check.
  bool ran = false;
  std::string output;
  int facets = -1;
  int disconnectedFacets = -1;
  int parts = -1;
  int degenerateFacets = -1;
  int edgesFixed = -1;
  int facetsRemoved = -1;
  int facetsAdded = -1;
  int facetsReversed = -1;
  int backwardsEdges = -1;
  int normalsFixed = -1;
  double volume = -1;

  // Facets, parts and volume are left out here; the tests compare them separately.
  bool closedAndClean() const {
    return ran && disconnectedFacets == 0 && degenerateFacets == 0 && edgesFixed == 0 && facetsRemoved == 0 &&
           facetsAdded == 0 && facetsReversed == 0 && backwardsEdges == 0 && normalsFixed == 0;
  }
};

inline AdmeshReport admesh(const std::filesystem::path& stl) {
  AdmeshReport r;
  const CommandResult c = runCommand("admesh " + quoted(stl));
  r.output = c.output;
  // ran is true only when admesh exits with status 0.
  r.ran = c.status == 0;
  auto number = [&](const std::string& label) -> double {
    std::smatch m;
    // Matches the label, optional spaces, a colon and a possibly negative number. regex_search
    // takes the first match in the output.
    const std::regex re(label + R"(\s*:\s*(-?[0-9.]+))");
    return std::regex_search(c.output, m, re) ? std::stod(m[1]) : -1;
  };
  // Counts are parsed as double and truncated to int, and a missing label stays -1.
  r.facets = static_cast<int>(number("Number of facets"));
  r.disconnectedFacets = static_cast<int>(number("Total disconnected facets"));
  r.parts = static_cast<int>(number("Number of parts"));
  r.degenerateFacets = static_cast<int>(number("Degenerate facets"));
  r.edgesFixed = static_cast<int>(number("Edges fixed"));
  r.facetsRemoved = static_cast<int>(number("Facets removed"));
  r.facetsAdded = static_cast<int>(number("Facets added"));
  r.facetsReversed = static_cast<int>(number("Facets reversed"));
  r.backwardsEdges = static_cast<int>(number("Backwards edges"));
  r.normalsFixed = static_cast<int>(number("Normals fixed"));
  r.volume = number("Volume");
  return r;
}

}  // namespace kantholz::testing
