// Measures for the box and Gridfinity template tests: mesh soundness, thin
// slices, and closed-form areas and volumes of rounded rectangles and lofts
// as the construction helpers make them (corner circles of 64 segments).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "geometry/construction.h"
#include "no_elements.h"
#include "templates/model.h"

namespace kantholz::testing {

// Every edge is used by exactly two triangles, once in each direction:
// the mesh is closed, consistently oriented and 2-manifold.
inline ::testing::AssertionResult isClosedManifold(const geo::Solid& solid) {
  const geo::Solid::Mesh mesh = solid.getMesh();
  if (mesh.numTri() == 0) return ::testing::AssertionFailure() << "no triangles";
  std::map<std::pair<std::uint32_t, std::uint32_t>, int> directed;
  for (std::size_t t = 0; t < mesh.numTri(); ++t) {
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t a = mesh.triVerts[3 * t + k];
      const std::uint32_t b = mesh.triVerts[3 * t + (k + 1) % 3];
      if (a == b) return ::testing::AssertionFailure() << "triangle " << t << " repeats a vertex";
      if (a >= mesh.numVert()) return ::testing::AssertionFailure() << "vertex out of range";
      ++directed[{a, b}];
    }
  }
  for (const auto& [edge, count] : directed) {
    if (count != 1) {
      return ::testing::AssertionFailure() << "edge used " << count << " times in one direction";
    }
    if (!directed.contains({edge.second, edge.first})) {
      return ::testing::AssertionFailure() << "open edge";
    }
  }
  return ::testing::AssertionSuccess();
}

// The part of a solid between two heights.
inline geo::Solid sliceZ(const geo::Solid& solid, double z0, double z1) {
  const geo::Box box = solid.boundingBox();
  return solid ^ geo::Solid::cube({box.max.x - box.min.x + 2, box.max.y - box.min.y + 2, z1 - z0})
                     .translate({box.min.x - 1, box.min.y - 1, z0});
}

// Area of a regular n-gon of circumradius r.
inline double polygonArea(double r, int n) { return n / 2.0 * r * r * std::sin(2 * std::numbers::pi / n); }

// Area of roundedRect (w, d, r): the hull of four 64-segment corner circles.
inline double roundedRectArea(double w, double d, double r) {
  const double i = std::max(0.0, std::min({r, w / 2 - 0.01, d / 2 - 0.01}));
  if (i < 0.05) return w * d;
  return w * d - 4 * i * i + polygonArea(i, 64);
}

// The outline of a Gridfinity profile at height z: linear between its layers.
inline geo::LoftLayer loftAt(const std::vector<geo::LoftLayer>& layers, double z) {
  if (z <= layers.front().z) return layers.front();
  for (std::size_t i = 1; i < layers.size(); ++i) {
    if (z <= layers[i].z) {
      const geo::LoftLayer& a = layers[i - 1];
      const geo::LoftLayer& b = layers[i];
      const double s = (z - a.z) / (b.z - a.z);
      return {z, a.w + s * (b.w - a.w), a.d + s * (b.d - a.d), a.r + s * (b.r - a.r)};
    }
  }
  return layers.back();
}

inline double loftArea(const std::vector<geo::LoftLayer>& layers, double z) {
  const geo::LoftLayer l = loftAt(layers, z);
  return roundedRectArea(l.w, l.d, l.r);
}

// Volume of a Gridfinity profile between z0 and z1. The area is quadratic in
// z between layers, so Simpson's rule on each piece is exact.
inline double loftVolume(const std::vector<geo::LoftLayer>& layers, double z0, double z1) {
  std::vector<double> cuts{z0, z1};
  for (const geo::LoftLayer& l : layers) {
    if (l.z > z0 && l.z < z1) cuts.push_back(l.z);
  }
  std::sort(cuts.begin(), cuts.end());
  const double bottom = layers.front().z;
  const double top = layers.back().z;
  double volume = 0;
  for (std::size_t i = 1; i < cuts.size(); ++i) {
    const double a = std::max(cuts[i - 1], bottom);
    const double b = std::min(cuts[i], top);
    if (b <= a) continue;
    volume += (b - a) / 6 * (loftArea(layers, a) + 4 * loftArea(layers, (a + b) / 2) + loftArea(layers, b));
  }
  return volume;
}

inline const ModelPart& partNamed(const BuildResult& result, const std::string& name) {
  for (const ModelPart& part : result.parts) {
    if (part.name == name) return part;
  }
  ADD_FAILURE() << "no part named " << name;
  return result.parts.front();
}

}  // namespace kantholz::testing

namespace kantholz::testing {

// One build of the table test: a template with a set of values.
struct BuildCase {
  std::string name;  // readable, for the test's name
  const TemplateDef* def;
  ParamValues values;
};

// Defaults, every preset, every number at its minimum and maximum, every
// option of every select and every flag switched: each over the defaults.
// The colour is left alone; it does not change the geometry.
inline std::vector<BuildCase> extremeCases(const TemplateDef& def) {
  std::vector<BuildCase> cases;
  const ParamValues defaults = defaultValues(def);
  const auto add = [&](std::string name, const ParamValues& overlay) {
    ParamValues values = defaults;
    values.overlay(overlay);
    for (const BuildCase& c : cases) {
      if (c.values == values) return;  // same build as an earlier case
    }
    cases.push_back({def.id + "_" + std::move(name), &def, std::move(values)});
  };
  add("defaults", {});
  for (std::size_t i = 0; i < def.presets.size(); ++i) {
    add("preset" + std::to_string(i + 1), def.presets[i].values);
  }
  for (const ParamDef& p : def.params) {
    if (p.key == "color") continue;
    switch (p.type) {
      case ParamType::Number:
        add(p.key + "_min", {{p.key, p.min}});
        add(p.key + "_max", {{p.key, p.max}});
        break;
      case ParamType::Select:
        for (const SelectOption& o : p.options) add(p.key + "_" + o.value, {{p.key, o.value}});
        break;
      case ParamType::Bool:
        add(p.key + "_" + (std::get<bool>(p.defaultValue) ? "off" : "on"), {{p.key, !std::get<bool>(p.defaultValue)}});
        break;
      case ParamType::Text:
        break;
    }
  }
  return cases;
}

// What every build result must be: non-empty, closed 2-manifold parts in the
// chosen colour, moved so that the bounding box starts at the origin, with
// display parts that share the parts' solids.
inline void expectSoundResult(const BuildResult& result, const std::string& color) {
  ASSERT_FALSE(result.parts.empty());
  ASSERT_EQ(result.display.size(), result.parts.size());
  geo::Box all;
  for (std::size_t i = 0; i < result.parts.size(); ++i) {
    const ModelPart& part = result.parts[i];
    SCOPED_TRACE(part.name);
    ASSERT_FALSE(part.solid.isEmpty());
    EXPECT_TRUE(isClosedManifold(part.solid));
    EXPECT_GT(part.solid.volume(), 0);
    EXPECT_EQ(part.color, color);
    EXPECT_TRUE(result.display[i].solid.sameAs(part.solid));
    const geo::Box box = part.solid.boundingBox();
    if (i == 0) {
      all = box;
    } else {
      all.min = {std::min(all.min.x, box.min.x), std::min(all.min.y, box.min.y), std::min(all.min.z, box.min.z)};
      all.max = {std::max(all.max.x, box.max.x), std::max(all.max.y, box.max.y), std::max(all.max.z, box.max.z)};
    }
  }
  // Simplifying with 0.001 after measuring may move a vertex by that much.
  EXPECT_NEAR(all.min.x, 0, 1e-3);
  EXPECT_NEAR(all.min.y, 0, 1e-3);
  EXPECT_NEAR(all.min.z, 0, 1e-3);
  EXPECT_NEAR(result.size.w, all.max.x, 1e-3);
  EXPECT_NEAR(result.size.h, all.max.y, 1e-3);
  EXPECT_NEAR(result.surfaceZ, all.max.z, 1e-3);
  if (result.labelFace) {
    // The label sits on its part: its centre lies on the part's bounding box.
    const LabelFace& face = *result.labelFace;
    ASSERT_LT(static_cast<std::size_t>(face.part), result.parts.size());
    const geo::Box box = result.parts[face.part].solid.boundingBox();
    EXPECT_GE(face.origin.x, box.min.x - 1e-6);
    EXPECT_LE(face.origin.x, box.max.x + 1e-6);
    EXPECT_GE(face.origin.y, box.min.y - 1e-6);
    EXPECT_LE(face.origin.y, box.max.y + 1e-6);
    EXPECT_GE(face.origin.z, box.min.z - 1e-6);
    EXPECT_LE(face.origin.z, box.max.z + 1e-6);
    EXPECT_GT(face.w, 0);
    EXPECT_GT(face.h, 0);
  }
}

inline void PrintTo(const BuildCase& c, std::ostream* out) { *out << c.name; }

inline std::string caseName(const ::testing::TestParamInfo<BuildCase>& info) {
  std::string name = info.param.name;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

}  // namespace kantholz::testing
