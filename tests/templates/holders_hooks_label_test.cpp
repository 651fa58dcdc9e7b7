// The label faces of the device holder and the hook rail as the catalogue's
// labelled templates use them: the engraved text lands inside the face they
// report, on the part's surface.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "catalogue/catalogue.h"
#include "lettering/font.h"
#include "no_elements.h"

namespace kantholz {
namespace {

const lettering::Font* font() {
  static const std::unique_ptr<lettering::Font> f = lettering::loadLetteringFont();
  return f.get();
}

BuildResult buildLabelled(const std::string& id, const ParamValues& changes) {
  const TemplateDef* def = findTemplate(id);
  EXPECT_NE(def, nullptr) << id;
  if (!def) return {};
  ParamValues values = defaultValues(*def);
  values.overlay(changes);
  return def->build(BuildContext{font()}, values, ElementList{});
}

// The box around the vertices that the engraving added: the labelled part
// less some volume, its new corners all in the text's pockets.
geo::Box engravedBox(const BuildResult& plain, const BuildResult& labelled) {
  const geo::Solid& before = plain.parts.at(0).solid;
  const geo::Solid& after = labelled.parts.at(0).solid;
  EXPECT_GT(before.volume() - after.volume(), 1.0);
  const auto key = [](const float* p) {
    return std::array<long, 3>{std::lround(p[0] * 1e3), std::lround(p[1] * 1e3), std::lround(p[2] * 1e3)};
  };
  const geo::Solid::Mesh old = before.getMesh();
  std::set<std::array<long, 3>> known;
  for (std::size_t i = 0; i < old.numVert(); ++i) known.insert(key(&old.vertProperties[i * old.numProp]));
  const geo::Solid::Mesh mesh = after.getMesh();
  geo::Box box;
  for (std::size_t i = 0; i < mesh.numVert(); ++i) {
    const float* p = &mesh.vertProperties[i * mesh.numProp];
    if (known.count(key(p))) continue;
    const geo::Vec3 v{p[0], p[1], p[2]};
    if (box.isEmpty()) {
      box.min = box.max = v;
    } else {
      box.min = {std::min(box.min.x, v.x), std::min(box.min.y, v.y), std::min(box.min.z, v.z)};
      box.max = {std::max(box.max.x, v.x), std::max(box.max.y, v.y), std::max(box.max.z, v.z)};
    }
  }
  EXPECT_FALSE(box.isEmpty());
  return box;
}

TEST(HolderLabel, DeviceHolderEngravesItsRightSideWall) {
  const BuildResult plain = buildLabelled("device-holder", {});
  const BuildResult labelled = buildLabelled("device-holder", {{"labelText", std::string("TV")}});
  ASSERT_FALSE(labelled.parts.empty());
  EXPECT_TRUE(labelled.notes.empty()) << labelled.notes.front();
  // Side wall at x = 63.6 … 66; face 24 wide (y 2 … 26) and 20.4 high (z 1 … 21.4).
  const geo::Box box = engravedBox(plain, labelled);
  EXPECT_GE(box.min.x, 66 - 0.6 - 2e-3);
  EXPECT_NEAR(box.max.x, 66, 2e-3);
  EXPECT_GE(box.min.y, 2 - 2e-3);
  EXPECT_LE(box.max.y, 26 + 2e-3);
  EXPECT_GE(box.min.z, 1 - 2e-3);
  EXPECT_LE(box.max.z, 21.4 + 2e-3);
}

TEST(HookLabel, HookRailEngravesTheBandAboveThePegs) {
  const BuildResult plain = buildLabelled("hook-rail", {});
  const BuildResult labelled = buildLabelled("hook-rail", {{"labelText", std::string("Schlüssel")}});
  ASSERT_FALSE(labelled.parts.empty());
  EXPECT_TRUE(labelled.notes.empty()) << labelled.notes.front();
  // Front face z = 5; band y 22.3 … 38.5, x 20.2 … 139.8.
  const geo::Box box = engravedBox(plain, labelled);
  EXPECT_GE(box.min.z, 5 - 0.6 - 2e-3);
  EXPECT_NEAR(box.max.z, 5, 2e-3);
  EXPECT_GE(box.min.y, 22.3 - 2e-3);
  EXPECT_LE(box.max.y, 38.5 + 2e-3);
  EXPECT_GE(box.min.x, 20.2 - 2e-3);
  EXPECT_LE(box.max.x, 139.8 + 2e-3);

  // Three screws leave no face for a label.
  const BuildResult threeScrews =
      buildLabelled("hook-rail", {{"labelText", std::string("Schlüssel")}, {"holes", std::string("3")}});
  EXPECT_EQ(threeScrews.notes,
            std::vector<std::string>{"Für die Beschriftung ist bei diesen Einstellungen kein Platz."});
}

}  // namespace
}  // namespace kantholz
