// The catalogue sweep: seeded random cases over every template (random values
// within each parameter's limits, random options and flags, several at once,
// plates with random elements), each built and exported the way the program
// exports it, and every export checked in the 32-bit floats that the files
// hold. Shared by the sweep test and the soak program.
#pragma once

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "catalogue/catalogue.h"
#include "export/export_files.h"
#include "lettering/font.h"
#include "lettering/symbols.h"
#include "lib3mf_reader.h"
#include "plate/element.h"
#include "plate/plate.h"
#include "test_support.h"

namespace kantholz::testing {

inline const BuildContext& sweepContext() {
  static const std::unique_ptr<lettering::Font> font = lettering::loadLetteringFont();
  static const BuildContext ctx{font.get()};
  return ctx;
}

// One case: a template, the values it is built with and, for the plate, its
// elements (already placed) .
struct SweepCase {
  std::uint64_t seed = 0;
  const TemplateDef* def = nullptr;
  ParamValues values;
  ElementList elements;
};

// Random numbers whose sequence is the same on every platform (the standard
// distributions are not).
class SweepRandom {
 public:
  explicit SweepRandom(std::uint64_t seed) : gen_(seed) {}
  // 0 <= result < n
  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(gen_() % n); }
  bool chance(double p) { return static_cast<double>(gen_() >> 11) / 9007199254740992.0 < p; }
  template <class T>
  const T& pickFrom(const std::vector<T>& list) {
    return list[below(list.size())];
  }

 private:
  std::mt19937_64 gen_;
};

// A number on the parameter's step grid between its limits; the limits
// themselves come up often, since that is where things break.
inline double randomNumber(SweepRandom& rnd, double min, double max, double step) {
  if (rnd.chance(0.15)) return min;
  if (rnd.chance(0.15)) return max;
  if (!(step > 0) || !(max > min)) return min;
  const auto steps = static_cast<std::size_t>(std::floor((max - min) / step + 1e-9));
  const double v = min + step * static_cast<double>(rnd.below(steps + 1));
  // As the form would hold it: the step grid, without binary noise.
  return std::min(max, std::round(v * 1e6) / 1e6);
}

inline std::string randomText(SweepRandom& rnd) {
  static const std::vector<std::string> texts{"",
                                              "A",
                                              "Kantholz",
                                              "Werkstatt 3",
                                              "Öl & Ähre",
                                              "ß ÄÖÜ äöü",
                                              "M4×20",
                                              "WWWWWWWWWW",
                                              "i",
                                              "Zeile 1\nZeile 2",
                                              "  ",
                                              "#1 – 100 %",
                                              "Schrauben und Muttern für die Werkbank"};
  return rnd.pickFrom(texts);
}

inline ParamValue randomValue(SweepRandom& rnd, const ParamDef& p) {
  switch (p.type) {
    case ParamType::Number:
      return randomNumber(rnd, p.min, p.max, p.step);
    case ParamType::Select:
      return p.options.empty() ? p.defaultValue : ParamValue(rnd.pickFrom(p.options).value);
    case ParamType::Bool:
      return rnd.chance(0.5);
    case ParamType::Text:
      return randomText(rnd);
  }
  return p.defaultValue;
}

// A plate element of a random kind with random properties from the rows of
// the element panel for a plate of w × h.
inline PlateElement randomElement(SweepRandom& rnd, double w, double h) {
  static const std::vector<std::string> kinds{"text", "qr", "symbol"};
  const std::string kind = rnd.pickFrom(kinds);
  PlateElement e = newElement(kind);
  for (const ParamDef& p : elementParams(kind, w, h)) {
    if (p.secret) continue;
    if (!rnd.chance(0.7)) continue;
    const ParamValue v = randomValue(rnd, p);
    e.setParam(p.key, v);
  }
  if (kind == "symbol") {
    const auto table = lettering::symbolTable();
    e.set("symbol", std::string(table[rnd.below(table.size())].id));
  }
  return e;
}

// The case of a seed: any template, a preset now and then, and a random
// share of its parameters (sometimes all of them) set at random.
inline SweepCase makeSweepCase(std::uint64_t seed) {
  SweepRandom rnd(seed);
  const std::vector<TemplateDef>& all = catalogue();
  SweepCase c;
  c.seed = seed;
  c.def = &all[rnd.below(all.size())];
  c.values = defaultValues(*c.def);
  if (!c.def->presets.empty() && rnd.chance(0.3)) c.values.overlay(rnd.pickFrom(c.def->presets).values);
  const double share = rnd.chance(0.2) ? 1.0 : 0.2 + 0.6 * static_cast<double>(rnd.below(101)) / 100;
  for (const ParamDef& p : c.def->params) {
    if (p.key == "color" || !rnd.chance(share)) continue;
    c.values.set(p.key, randomValue(rnd, p));
  }
  if (c.def->elements) {
    const double w = numberValue(c.values, "width"), h = numberValue(c.values, "height");
    ElementList elements;
    const std::size_t count = rnd.below(5);
    for (std::size_t i = 0; i < count; ++i) elements.push_back(randomElement(rnd, w, h));
    if (rnd.chance(0.2)) elements = c.def->elements->defaults();
    // Placed by the automatic layout, or left where the random values put them.
    c.elements = rnd.chance(0.5) ? c.def->elements->layout(sweepContext(), c.values, elements) : elements;
  }
  return c;
}

// Texts are quoted with JSON escapes, so that a case line reads back.
inline std::string valueText(const ParamValue& v) {
  if (const double* d = std::get_if<double>(&v)) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, *d);
    return std::string(buf, end);
  }
  if (const bool* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
  std::string out = "\"";
  for (char ch : std::get<std::string>(v)) {
    if (ch == '"' || ch == '\\')
      out += '\\', out += ch;
    else if (ch == '\n')
      out += "\\n";
    else
      out += ch;
  }
  return out + "\"";
}

// The case as one line: template id and every value that differs from the
// defaults, then the elements.
inline std::string describeCase(const SweepCase& c) {
  std::ostringstream s;
  s << "seed " << c.seed << ": " << c.def->id;
  const ParamValues defaults = defaultValues(*c.def);
  for (const auto& [key, value] : c.values) {
    const ParamValue* d = defaults.find(key);
    if (d && *d == value) continue;
    s << ' ' << key << '=' << valueText(value);
  }
  for (const PlateElement& e : c.elements) s << " element=" << writeStoredElement(e);
  return s.str();
}

// The corners of the catalogue: every template at its defaults, at each
// preset, and with one parameter at a time at its limits (numbers at min and
// max, every option of a choice, each switch flipped). Plates carry their
// arranged default elements.
inline std::vector<SweepCase> catalogueCorners() {
  std::vector<SweepCase> cases;
  for (const TemplateDef& def : catalogue()) {
    const ParamValues defaults = defaultValues(def);
    auto add = [&](const ParamValues& overlay) {
      SweepCase c;
      c.def = &def;
      c.values = defaults;
      c.values.overlay(overlay);
      if (def.elements) c.elements = def.elements->layout(sweepContext(), c.values, def.elements->defaults());
      cases.push_back(std::move(c));
    };
    add({});
    for (const auto& preset : def.presets) add(preset.values);
    for (const ParamDef& p : def.params) {
      if (p.key == "color") continue;
      switch (p.type) {
        case ParamType::Number:
          add({{p.key, p.min}});
          add({{p.key, p.max}});
          break;
        case ParamType::Select:
          for (const auto& option : p.options) {
            if (ParamValue(option.value) != p.defaultValue) add({{p.key, option.value}});
          }
          break;
        case ParamType::Bool:
          add({{p.key, !std::get<bool>(p.defaultValue)}});
          break;
        case ParamType::Text:
          add({{p.key, std::string("Werkstatt 3")}});
          break;
      }
    }
  }
  return cases;
}

// The case of a line that describeCase wrote (with or without its "seed N: "
// prefix): template id, key=value pairs and element=JSON. Throws
// std::invalid_argument for a line it cannot read.
inline SweepCase parseCaseLine(std::string_view line) {
  SweepCase c;
  if (line.starts_with("seed ")) {
    const std::size_t colon = line.find(": ");
    if (colon == std::string_view::npos) throw std::invalid_argument("no colon after the seed");
    c.seed = std::strtoull(std::string(line.substr(5, colon - 5)).c_str(), nullptr, 10);
    line.remove_prefix(colon + 2);
  }
  std::size_t at = 0;
  auto skipSpaces = [&] {
    while (at < line.size() && line[at] == ' ') ++at;
  };
  // A value: a quoted text, a JSON object, or a word up to the next space.
  auto readValue = [&]() -> std::string_view {
    const std::size_t start = at;
    if (at < line.size() && (line[at] == '"' || line[at] == '{')) {
      int depth = 0;
      bool quoted = false;
      for (; at < line.size(); ++at) {
        const char ch = line[at];
        if (quoted) {
          if (ch == '\\')
            ++at;
          else if (ch == '"')
            quoted = false;
        } else if (ch == '"') {
          quoted = true;
        } else if (ch == '{') {
          ++depth;
        } else if (ch == '}') {
          --depth;
        }
        if (!quoted && depth == 0 && at > start) {
          ++at;
          break;
        }
      }
    } else {
      while (at < line.size() && line[at] != ' ') ++at;
    }
    return line.substr(start, at - start);
  };
  auto unquote = [](std::string_view quoted) {
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"')
      throw std::invalid_argument("text not quoted");
    std::string out;
    for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
      if (quoted[i] == '\\' && i + 2 < quoted.size()) {
        ++i;
        out += quoted[i] == 'n' ? '\n' : quoted[i];
      } else {
        out += quoted[i];
      }
    }
    return out;
  };
  skipSpaces();
  const std::string id(readValue());
  c.def = findTemplate(id);
  if (!c.def) throw std::invalid_argument("unknown template " + id);
  c.values = defaultValues(*c.def);
  for (skipSpaces(); at < line.size(); skipSpaces()) {
    const std::size_t eq = line.find('=', at);
    if (eq == std::string_view::npos) throw std::invalid_argument("no = after a key");
    const std::string key(line.substr(at, eq - at));
    at = eq + 1;
    const std::string_view value = readValue();
    if (key == "element") {
      const std::optional<PlateElement> e = readStoredElement(value);
      if (!e) throw std::invalid_argument("unreadable element");
      c.elements.push_back(*e);
      continue;
    }
    const auto p =
        std::find_if(c.def->params.begin(), c.def->params.end(), [&](const ParamDef& d) { return d.key == key; });
    if (p == c.def->params.end()) throw std::invalid_argument("unknown parameter " + key);
    if (p->type == ParamType::Number)
      c.values.set(key, std::stod(std::string(value)));
    else if (p->type == ParamType::Bool)
      c.values.set(key, value == "true");
    else
      c.values.set(key, unquote(value));
  }
  return c;
}

// --- checks in 32-bit floats -------------------------------------------------

// What a mesh looks like to a slicer once its corners are 32-bit floats:
// corners at the same position are one vertex.
struct FloatMeshReport {
  std::size_t triangles = 0;
  std::size_t degenerate = 0;  // two corners at one position, or no area
  std::size_t duplicate = 0;   // the same three corners as another triangle
  std::size_t openEdges = 0;   // edges without a partner running the other way
  // Edges where the solid touches itself: as many triangles run along them
  // one way as the other, more than one each (two parts sharing an edge, as
  // the kernel keeps them). Allowed; reported.
  std::size_t pinchedEdges = 0;
  std::size_t shells = 0;
  std::size_t voids = 0;  // shells that enclose empty space (negative volume)
  double volume = 0;

  bool clean() const { return degenerate == 0 && duplicate == 0 && openEdges == 0 && voids == 0; }
  std::string summary() const {
    std::ostringstream s;
    s << triangles << " triangles, " << degenerate << " degenerate, " << duplicate << " duplicate, " << openEdges
      << " open edges, " << pinchedEdges << " edges where it touches itself, " << shells << " shells, " << voids
      << " voids";
    return s.str();
  }
};

using FloatTriangle = std::array<std::array<float, 3>, 3>;

inline FloatMeshReport checkFloatMesh(const std::vector<FloatTriangle>& tris) {
  FloatMeshReport r;
  r.triangles = tris.size();
  std::map<std::array<float, 3>, std::uint32_t> index;
  std::vector<std::array<std::uint32_t, 3>> corners(tris.size());
  std::vector<std::array<double, 3>> points;
  for (std::size_t t = 0; t < tris.size(); ++t) {
    for (int k = 0; k < 3; ++k) {
      auto [it, inserted] = index.emplace(tris[t][k], static_cast<std::uint32_t>(points.size()));
      if (inserted) points.push_back({tris[t][k][0], tris[t][k][1], tris[t][k][2]});
      corners[t][k] = it->second;
    }
  }
  std::map<std::array<std::uint32_t, 3>, int> seen;
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::pair<int, int>> edges;  // (lo, hi) -> (lo->hi, hi->lo)
  std::vector<bool> usable(tris.size(), true);
  for (std::size_t t = 0; t < tris.size(); ++t) {
    const auto& c = corners[t];
    const auto& a = points[c[0]];
    const auto& b = points[c[1]];
    const auto& d = points[c[2]];
    const double ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
    const double vx = d[0] - a[0], vy = d[1] - a[1], vz = d[2] - a[2];
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2] || (nx == 0 && ny == 0 && nz == 0)) {
      ++r.degenerate;
      usable[t] = false;
    }
    std::array<std::uint32_t, 3> key = c;
    std::sort(key.begin(), key.end());
    if (seen[key]++ > 0) ++r.duplicate;
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t u = c[k], v = c[(k + 1) % 3];
      if (u == v) continue;
      auto& e = edges[{std::min(u, v), std::max(u, v)}];
      (u < v ? e.first : e.second)++;
    }
  }
  for (const auto& [e, n] : edges) {
    if (n.first != n.second)
      ++r.openEdges;
    else if (n.first > 1)
      ++r.pinchedEdges;
  }
  // Shells: triangles joined through shared vertices.
  std::vector<std::uint32_t> parent(points.size());
  std::iota(parent.begin(), parent.end(), 0u);
  auto find = [&](std::uint32_t x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  };
  for (const auto& c : corners) {
    parent[find(c[1])] = find(c[0]);
    parent[find(c[2])] = find(c[0]);
  }
  std::map<std::uint32_t, double> shellVolume;
  for (std::size_t t = 0; t < tris.size(); ++t) {
    const auto& c = corners[t];
    const auto& a = points[c[0]];
    const auto& b = points[c[1]];
    const auto& d = points[c[2]];
    const double v =
        a[0] * (b[1] * d[2] - b[2] * d[1]) - a[1] * (b[0] * d[2] - b[2] * d[0]) + a[2] * (b[0] * d[1] - b[1] * d[0]);
    shellVolume[find(c[0])] += v / 6;
  }
  r.shells = shellVolume.size();
  for (const auto& [root, v] : shellVolume) {
    r.volume += v;
    if (v < 0) ++r.voids;
  }
  return r;
}

inline std::vector<FloatTriangle> stlTriangles(const Bytes& stl) {
  std::vector<FloatTriangle> tris;
  if (stl.size() < 84) return tris;
  std::uint32_t n = 0;
  std::memcpy(&n, stl.data() + 80, 4);
  if (stl.size() != 84 + 50ull * n) return tris;
  tris.resize(n);
  for (std::uint32_t t = 0; t < n; ++t) {
    const std::uint8_t* rec = stl.data() + 84 + 50ull * t + 12;
    for (int k = 0; k < 3; ++k) std::memcpy(tris[t][k].data(), rec + 12 * k, 12);
  }
  return tris;
}

inline std::vector<FloatTriangle> threeMfTriangles(const Read3mfObject& o) {
  std::vector<FloatTriangle> tris;
  tris.reserve(o.triangleList.size());
  for (const auto& t : o.triangleList) {
    FloatTriangle f;
    for (int k = 0; k < 3; ++k) {
      const auto& v = o.vertexList.at(t.m_nIndices[k]);
      f[k] = {v.m_fPosition[0], v.m_fPosition[1], v.m_fPosition[2]};
    }
    tris.push_back(f);
  }
  return tris;
}

// --- running a case ----------------------------------------------------------------

struct SweepOutcome {
  std::vector<std::string> problems;  // empty when the case is clean
  double seconds = 0;
  bool ok() const { return problems.empty(); }
};

// What admesh finds wrong with the STL of a part group: anything it had to
// mend, and a count of parts other than the shells of the float check (where
// the solid nowhere touches itself; admesh parts it there). Normals that
// admesh "fixes" are not counted: it works them out in 32-bit floats, and on
// a long needle (21 mm by 0.01 mm) that strays a thousandth from the exact
// normal the file holds.
inline std::optional<std::string> admeshProblem(const Bytes& stl, const FloatMeshReport& floats, const TempDir& dir) {
  AdmeshReport report = admesh(dir.write("teil.stl", stl));
  const int normalsFixed = report.normalsFixed;
  report.normalsFixed = 0;
  const bool partsAgree = floats.pinchedEdges > 0 || report.parts == static_cast<int>(floats.shells);
  if (report.closedAndClean() && partsAgree) return std::nullopt;
  if (!report.ran) return "admesh failed: " + report.output;
  return std::to_string(report.degenerateFacets) + " degenerate, " + std::to_string(report.disconnectedFacets) +
         " disconnected, " + std::to_string(report.edgesFixed) + " edges fixed, " +
         std::to_string(report.facetsRemoved) + " removed, " + std::to_string(report.facetsAdded) + " added, " +
         std::to_string(report.facetsReversed) + " reversed, " + std::to_string(report.backwardsEdges) +
         " backwards edges, " + std::to_string(normalsFixed) + " normals fixed, " + std::to_string(report.parts) +
         " parts for " + std::to_string(floats.shells) + " shells";
}

// Builds the case and exports every part group as STL and as 3MF; with a
// folder, admesh checks every STL as well.
inline SweepOutcome runSweepCase(const SweepCase& c, const TempDir* admeshDir = nullptr) {
  SweepOutcome out;
  const auto start = std::chrono::steady_clock::now();
  try {
    // A key the template reads but does not define fails the case.
    const BuildResult result = [&] {
      const StrictKeys strict;
      return c.def->build(sweepContext(), c.values, c.elements);
    }();
    // Values that leave nothing to print (a bore wider than the gear) must
    // say so in a note.
    bool empty = result.parts.empty();
    for (const ModelPart& part : result.parts) empty = empty || part.solid.isEmpty();
    if (empty && result.notes.empty()) out.problems.push_back("an empty part without a note");
    for (const std::string& group : groupKeys(result.parts)) {
      const std::vector<ModelPart> parts = partsOfGroups(result.parts, {group});
      bool groupEmpty = false;
      for (const ModelPart& p : parts) groupEmpty = groupEmpty || p.solid.isEmpty();
      if (groupEmpty) continue;
      const Bytes stlBytes = exportBytes(parts, ExportFormat::Stl, c.def->name);
      const FloatMeshReport stl = checkFloatMesh(stlTriangles(stlBytes));
      if (!stl.clean()) out.problems.push_back("STL of \"" + group + "\": " + stl.summary());
      if (admeshDir) {
        if (auto problem = admeshProblem(stlBytes, stl, *admeshDir)) {
          out.problems.push_back("admesh on the STL of \"" + group + "\": " + *problem);
        }
      }
      double partsVolume = 0;
      for (const ModelPart& p : parts) partsVolume += p.solid.volume();
      // The union holds no more than its parts (up to the float rounding of
      // the corners).
      if (!(stl.volume > 0) || stl.volume > partsVolume * (1 + 1e-5) + 1e-6) {
        out.problems.push_back("STL of \"" + group + "\" has volume " + std::to_string(stl.volume) + " for parts of " +
                               std::to_string(partsVolume));
      }
      const Read3mf model = read3mf(exportBytes(parts, ExportFormat::ThreeMf, c.def->name));
      if (model.objects.size() != parts.size() || model.warnings != 0) {
        out.problems.push_back("3MF of \"" + group + "\": " + std::to_string(model.objects.size()) + " objects, " +
                               std::to_string(model.warnings) + " warnings");
      }
      for (const Read3mfObject& o : model.objects) {
        const FloatMeshReport r = checkFloatMesh(threeMfTriangles(o));
        if (!r.clean()) out.problems.push_back("3MF object \"" + o.name + "\": " + r.summary());
      }
    }
  } catch (const std::exception& e) {
    out.problems.push_back(std::string("exception: ") + e.what());
  }
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return out;
}

}  // namespace kantholz::testing
