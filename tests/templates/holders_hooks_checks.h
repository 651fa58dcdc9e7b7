// Checks on template build results used by the holder and hook tests: a
// printable single solid, probes for material at a point, and the table of
// parameter cases (defaults, presets, extremes, every option) per template.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "geometry/kernel.h"
#include "no_elements.h"
#include "templates/model.h"

namespace kantholz::checks {

// Every directed edge occurs once and its reverse once: the mesh is closed,
// 2-manifold and consistently oriented.
inline ::testing::AssertionResult isClosedManifold(const geo::Solid& solid) {
  const geo::Solid::Mesh mesh = solid.getMesh();
  if (mesh.numTri() == 0) return ::testing::AssertionFailure() << "no triangles";
  std::map<std::pair<std::uint32_t, std::uint32_t>, int> directed;
  for (std::size_t t = 0; t < mesh.numTri(); ++t) {
    for (int i = 0; i < 3; ++i) {
      const std::uint32_t a = mesh.triVerts[3 * t + i];
      const std::uint32_t b = mesh.triVerts[3 * t + (i + 1) % 3];
      if (a == b) return ::testing::AssertionFailure() << "triangle " << t << " repeats a vertex";
      ++directed[{a, b}];
    }
  }
  for (const auto& [edge, count] : directed) {
    if (count != 1)
      return ::testing::AssertionFailure()
             << "edge " << edge.first << "-" << edge.second << " used " << count << " times";
    const auto reverse = directed.find({edge.second, edge.first});
    if (reverse == directed.end() || reverse->second != 1)
      return ::testing::AssertionFailure()
             << "edge " << edge.first << "-" << edge.second << " has no single opposite edge";
  }
  return ::testing::AssertionSuccess();
}

// A single printable part: non-empty, closed, one connected piece, its box
// starting at the origin, and size and height reported from that box.
inline void expectPrintableSinglePart(const BuildResult& result, const std::string& partName) {
  ASSERT_EQ(result.parts.size(), 1u);
  ASSERT_EQ(result.display.size(), 1u);
  const geo::Solid& solid = result.parts[0].solid;
  EXPECT_EQ(result.parts[0].name, partName);
  EXPECT_TRUE(result.display[0].solid.sameAs(solid));
  ASSERT_FALSE(solid.isEmpty());
  EXPECT_GT(solid.volume(), 0);
  EXPECT_TRUE(isClosedManifold(solid));
  EXPECT_EQ(solid.decompose().size(), 1u) << "the part falls apart";
  // The box is taken before the 0.001 mm simplification.
  const double tol = 2e-3;
  const geo::Box box = solid.boundingBox();
  EXPECT_NEAR(box.min.x, 0, tol);
  EXPECT_NEAR(box.min.y, 0, tol);
  EXPECT_NEAR(box.min.z, 0, tol);
  EXPECT_NEAR(result.size.w, box.size().x, tol);
  EXPECT_NEAR(result.size.h, box.size().y, tol);
  EXPECT_NEAR(result.surfaceZ, box.size().z, tol);
}

// Whether the solid has material in a small cube around p.
inline bool materialAt(const geo::Solid& solid, geo::Vec3 p, double half = 0.05) {
  const geo::Solid probe = geo::Solid::cube({2 * half, 2 * half, 2 * half}, true).translate(p);
  return !(solid ^ probe).isEmpty();
}

inline BuildResult buildWith(const TemplateDef& def, const ParamValues& overrides = {}) {
  ParamValues values = defaultValues(def);
  values.overlay(overrides);
  return def.build(BuildContext{}, values, ElementList{});
}

// The definition's own data agree: unique keys, defaults inside the limits
// or among the options, and presets that name existing keys with valid
// values.
inline void expectConsistentDefinition(const TemplateDef& def) {
  std::map<std::string, const ParamDef*> byKey;
  for (const ParamDef& p : def.params) {
    EXPECT_TRUE(byKey.emplace(p.key, &p).second) << def.id << ": key " << p.key << " twice";
    if (p.type == ParamType::Number) {
      const double x = std::get<double>(p.defaultValue);
      EXPECT_LE(p.min, x) << def.id << "." << p.key;
      EXPECT_LE(x, p.max) << def.id << "." << p.key;
      EXPECT_GT(p.step, 0) << def.id << "." << p.key;
    } else if (p.type == ParamType::Select) {
      const std::string& x = std::get<std::string>(p.defaultValue);
      EXPECT_TRUE(std::any_of(p.options.begin(), p.options.end(), [&](const SelectOption& o) { return o.value == x; }))
          << def.id << "." << p.key << " default " << x;
    }
  }
  ASSERT_FALSE(def.params.empty());
  EXPECT_EQ(def.params.back().key, "color") << def.id;
  for (const Preset& preset : def.presets) {
    for (const auto& [key, value] : preset.values) {
      const auto found = byKey.find(key);
      ASSERT_NE(found, byKey.end()) << def.id << " preset " << preset.label << ": " << key;
      const ParamDef& p = *found->second;
      EXPECT_EQ(value.index(), p.defaultValue.index()) << def.id << " preset " << preset.label << ": type of " << key;
      if (p.type == ParamType::Number && std::holds_alternative<double>(value)) {
        EXPECT_LE(p.min, std::get<double>(value)) << preset.label << ": " << key;
        EXPECT_LE(std::get<double>(value), p.max) << preset.label << ": " << key;
      }
      if (p.type == ParamType::Select && std::holds_alternative<std::string>(value)) {
        const std::string& x = std::get<std::string>(value);
        EXPECT_TRUE(
            std::any_of(p.options.begin(), p.options.end(), [&](const SelectOption& o) { return o.value == x; }))
            << def.id << " preset " << preset.label << ": " << key << " = " << x;
      }
    }
  }
}

// --- the table of parameter cases --------------------------------------------

struct BuildCase {
  std::string name;  // a valid test name
  std::function<TemplateDef()> make;
  ParamValues values;  // laid over the defaults
};

inline std::ostream& operator<<(std::ostream& os, const BuildCase& c) { return os << c.name; }

// Adds the cases of one more template to a table.
inline void append(std::vector<BuildCase>& table, std::vector<BuildCase> cases) {
  table.insert(table.end(), std::make_move_iterator(cases.begin()), std::make_move_iterator(cases.end()));
}

// The name of a case in the table, for INSTANTIATE_TEST_SUITE_P.
struct CaseName {
  template <class Info>
  std::string operator()(const Info& info) const {
    return info.param.name;
  }
};

// Numbers are varied in each context: a partial value map that switches the
// options under which they are visible (the clip of the pipe clamp, the
// cable hole of the device holder …).
struct CaseContext {
  std::string name;
  ParamValues overlay;
  std::vector<std::string> only;  // the numbers to vary alone; empty: every visible one
};

inline std::string testName(std::string text) {
  for (char& ch : text)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return text;
}

inline std::string numberText(double x) {
  std::ostringstream os;
  os << x;
  return os.str();
}

// Defaults, every preset, each other select option (the screw table's
// first and last row), each flag switched, and in
// every context each visible number at its minimum and its maximum, plus all
// numbers at their minimum and all at their maximum together.
inline std::vector<BuildCase> parameterCases(const std::function<TemplateDef()>& make,
                                             std::vector<CaseContext> contexts = {}) {
  const TemplateDef def = make();
  const std::string id = testName(def.id);
  std::vector<BuildCase> cases{{id + "_defaults", make, {}}};
  for (std::size_t i = 0; i < def.presets.size(); ++i)
    cases.push_back({id + "_preset" + std::to_string(i + 1), make, def.presets[i].values});
  for (const ParamDef& p : def.params) {
    if (p.key == "color") continue;
    if (p.type == ParamType::Select) {
      // The defaults cover the default option; of the screw table only the
      // smallest and the largest row change anything but sizes.
      const bool ends = p.key == "screw";
      for (std::size_t i = 0; i < p.options.size(); ++i) {
        const SelectOption& o = p.options[i];
        if (o.value == std::get<std::string>(p.defaultValue)) continue;
        if (ends && i != 0 && i + 1 != p.options.size()) continue;
        cases.push_back({testName(id + "_" + p.key + "_" + o.value), make, {{p.key, o.value}}});
      }
    } else if (p.type == ParamType::Bool) {
      const bool flipped = !std::get<bool>(p.defaultValue);
      cases.push_back({testName(id + "_" + p.key + (flipped ? "_on" : "_off")), make, {{p.key, flipped}}});
    }
  }
  contexts.insert(contexts.begin(), CaseContext{"", {}, {}});
  for (const CaseContext& context : contexts) {
    ParamValues values = defaultValues(def);
    values.overlay(context.overlay);
    const std::string prefix = id + (context.name.empty() ? "" : "_" + context.name);
    ParamValues allMin = context.overlay, allMax = context.overlay;
    for (const ParamDef& p : def.params) {
      if (p.type != ParamType::Number || !p.isVisible(values)) continue;
      allMin.set(p.key, p.min);
      allMax.set(p.key, p.max);
      const auto& only = context.only;
      if (!only.empty() && std::find(only.begin(), only.end(), p.key) == only.end()) continue;
      for (double x : {p.min, p.max}) {
        ParamValues overlay = context.overlay;
        overlay.set(p.key, x);
        cases.push_back({testName(prefix + "_" + p.key + "_" + numberText(x)), make, overlay});
      }
    }
    cases.push_back({prefix + "_allMin", make, allMin});
    cases.push_back({prefix + "_allMax", make, allMax});
  }
  return cases;
}

}  // namespace kantholz::checks
