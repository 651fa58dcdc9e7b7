// The writers on kernel solids and model parts: mesh arrays, STL checked by
// admesh, 3MF read back by lib3mf, the group info texts and export files.
#include <gtest/gtest.h>

#include "export/export_files.h"
#include "export/writers.h"
#include "lib3mf_reader.h"
#include "templates/model.h"
#include "test_support.h"
#include "zip_reader.h"

namespace kantholz {
namespace {

using geo::Solid;
using testing::TempDir;

// ModelPart takes its fields as name, colour, group, solid. This helper puts the group last so a
// test can leave it out, which gives a part with no group.
ModelPart part(std::string name, std::string color, Solid solid, std::optional<std::string> group = {}) {
  return ModelPart{std::move(name), std::move(color), std::move(group), std::move(solid)};
}

// A plate with raised content and a separate stand, as the sign template
// makes them: group "Schild" (two colours) and the stand.
std::vector<ModelPart> signParts() {
  const Solid plate = Solid::cube({86, 54, 2});
  // Spanning z from 1 to 2.8, the content overlaps the plate's top millimetre and rises 0.8 above
  // it; the merged-volume check in TwoColourGroupBecomesOneMergedBody depends on this overlap.
  const Solid content = Solid::cube({60, 20, 1.8}).translate({13, 17, 1});  // sinks into the plate
  // Shifted to x = 100, past the plate's 86 mm width, so the stand touches neither plate nor
  // content.
  const Solid stand = Solid::cube({40, 30, 3}).translate({100, 0, 0});
  // Plate and content share the group "Schild". The stand has none, and KeysAndInfoTexts expects
  // it to appear under its own name.
  return {part("Platte", "#F2F1EC", plate, "Schild"), part("Inhalt", "#1E1F22", content, "Schild"),
          part("Standfuß", "#F2F1EC", stand)};
}

TEST(SolidMesh, ArraysAreTheKernelMesh) {
  const Solid cube = Solid::cube({2, 3, 4});
  // meshArrays must reproduce the kernel mesh: the same vertex and triangle counts, the same index
  // list, and the first three properties of each vertex as x, y, z.
  const MeshArrays m = meshArrays(cube);
  const Solid::Mesh mesh = cube.getMesh();
  EXPECT_EQ(m.numVert(), mesh.numVert());
  EXPECT_EQ(m.numTri(), cube.numTri());
  EXPECT_EQ(m.tri, mesh.triVerts);
  // Positions are packed at three floats per vertex, while the kernel mesh steps through its
  // properties by numProp.
  ASSERT_EQ(m.pos.size(), 3 * mesh.numVert());
  for (std::size_t v = 0; v < mesh.numVert(); ++v)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(m.pos[3 * v + k], mesh.vertProperties[v * mesh.numProp + k]);
}

TEST(SolidStl, ClosedSolidPassesAdmesh) {
  // A box with a round hole and a boss: curved and flat faces, one body.
  const Solid body = Solid::cube({30, 20, 8})
                         .subtract(Solid::cylinder(20, 5, 5, 48).translate({10, 10, -5}))
                         .add(Solid::cylinder(6, 4, 2, 32).translate({22, 10, 8}));
  TempDir dir;
  const Bytes bytes = writeStl(std::vector<Solid>{body});
  // Binary STL has 80 header bytes and a 4-byte count, then 50 bytes per triangle, so a body of
  // 100 triangles would give 5084 bytes.
  EXPECT_EQ(bytes.size(), 84 + 50 * body.numTri());
  const testing::AdmeshReport r = testing::admesh(dir.write("koerper.stl", bytes));
  EXPECT_TRUE(r.closedAndClean()) << r.output;
  // admesh counts facets before repairing, so equality means the writer neither dropped nor
  // duplicated a triangle.
  EXPECT_EQ(r.facets, static_cast<int>(body.numTri()));
  EXPECT_EQ(r.parts, 1) << r.output;
  // The tolerance is relative, 0.1 % of the kernel's volume, which leaves room for float rounding
  // of the written coordinates.
  EXPECT_NEAR(r.volume, body.volume(), 1e-3 * body.volume());
}

TEST(SolidStl, TwoColourGroupBecomesOneMergedBody) {
  // Only the two "Schild" parts remain; the stand is filtered out.
  const auto parts = partsOfGroups(signParts(), {"Schild"});
  ASSERT_EQ(parts.size(), 2u);
  // The title passed here does not reach the STL header. The next line expects the writer's fixed
  // name, read as a C string up to the zero padding.
  const Bytes bytes = exportBytes(parts, ExportFormat::Stl, "egal");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), "Kantholz");
  TempDir dir;
  const testing::AdmeshReport r = testing::admesh(dir.write("schild.stl", bytes));
  EXPECT_TRUE(r.closedAndClean()) << r.output;
  // One part means the two overlapping solids were joined into a single shell, not written as two
  // intersecting bodies.
  EXPECT_EQ(r.parts, 1) << r.output;
  // The plate gives 86·54·2 = 9288. The content adds only its 0.8 mm above the plate, 60·20·0.8 =
  // 960, for a total of 10248. The millimetre inside the plate is counted once.
  const double unionVolume = 86 * 54 * 2 + 60 * 20 * 0.8;
  EXPECT_NEAR(r.volume, unionVolume, 1e-3 * unionVolume);
}

TEST(Solid3mf, TwoColourGroupKeepsTwoObjects) {
  const auto parts = partsOfGroups(signParts(), {"Schild"});
  const Bytes bytes = exportBytes(parts, ExportFormat::ThreeMf, "Platte / Schild");
  const testing::Read3mf model = testing::read3mf(bytes);
  ASSERT_EQ(model.objects.size(), 2u);
  EXPECT_EQ(model.objects[0].name, "Platte");
  EXPECT_EQ(model.objects[1].name, "Inhalt");
  for (std::uint32_t k = 0; k < 2; ++k) {
    // Object ids start at 2 because id 1 belongs to the base-materials group. Each object's
    // material index is its position in the part list.
    EXPECT_EQ(model.objects[k].id, k + 2);
    EXPECT_EQ(model.objects[k].materialIndex, k);
    EXPECT_EQ(model.objects[k].triangles, parts[k].solid.numTri());
    EXPECT_EQ(model.objects[k].vertices, parts[k].solid.numVert());
  }
  EXPECT_EQ(model.buildItems, (std::vector<std::uint32_t>{2, 3}));
  ASSERT_EQ(model.materials.size(), 2u);
  // Material 1 is the content colour #1E1F22: its red byte is 0x1E, and its alpha is full because
  // the part colour carries none.
  EXPECT_EQ(model.materials[1].r, 0x1E);
  EXPECT_EQ(model.materials[1].a, 0xFF);
  EXPECT_EQ(model.warnings, 0u);

  // Entry 2 of the package is the model file, which follows the content types and the
  // relationships.
  const std::string xml = testing::readZip(bytes).entries.at(2).data;
  EXPECT_NE(xml.find(R"(<metadata name="Title">Platte / Schild</metadata>)"), std::string::npos);
  EXPECT_NE(xml.find(R"(<object id="3" name="Inhalt" type="model" pid="1" pindex="1">)"), std::string::npos);

  // Without a title the package carries the default one.
  const std::string plain = testing::readZip(write3mf(parts)).entries.at(2).data;
  EXPECT_NE(plain.find(R"(<metadata name="Title">Kantholz-Modell</metadata>)"), std::string::npos);
}

TEST(ExportGroups, KeysAndInfoTexts) {
  const auto parts = signParts();
  EXPECT_EQ(groupKeys(parts), (std::vector<std::string>{"Schild", "Standfuß"}));
  // A group with several colours lists its part names, while a single part gives its bounding
  // size.
  EXPECT_EQ(groupInfo(parts, "Schild"), "2 Farben: Platte und Inhalt");
  EXPECT_EQ(groupInfo(parts, "Standfuß"), "40 × 30 × 3 mm");

  const std::vector<ModelPart> same{part("Fuß", "#8D9096", Solid::cube({1, 1, 1}), "Füße"),
                                    part("Fuß", "#8D9096", Solid::cube({1, 1, 1}), "Füße"),
                                    part("Fuß", "#8D9096", Solid::cube({1, 1, 1}), "Füße")};
  // Three identical parts are counted rather than listed.
  EXPECT_EQ(groupInfo(same, "Füße"), "3 gleiche Teile");

  struct Case {
    geo::Vec3 size;
    const char* text;
  };
  // The cases expect halves to round up (85.5 → 86, 2.75 → 2,8) and width and depth in whole
  // millimetres (0.4 → 0). The height keeps at most one decimal after a comma, and a zero decimal
  // is dropped (3.04 → 3, 12.96 → 13).
  const Case cases[] = {
      {{85.5, 54.4, 2.75}, "86 × 54 × 2,8 mm"},  // halves round up
      {{140, 50, 3}, "140 × 50 × 3 mm"},
      {{139.6, 0.4, 3.04}, "140 × 0 × 3 mm"},
      {{10, 10, 12.96}, "10 × 10 × 13 mm"},
  };
  for (const Case& c : cases) {
    // The translation shows that the text depends only on the size, not on where the part sits.
    const std::vector<ModelPart> one{part("Teil", "#8D9096", Solid::cube(c.size).translate({-3, 7, 1}))};
    EXPECT_EQ(groupInfo(one, "Teil"), c.text);
  }
}

TEST(ExportFiles, NamesFollowTheChosenGroups) {
  const auto parts = signParts();
  auto names = [&](ExportFormat format, std::vector<std::string> groups, bool separate) {
    ExportRequest request{"plate", "Platte / Schild", format, std::move(groups), separate, "2026-12-13"};
    std::vector<std::string> out;
    for (const ExportFile& f : exportFiles(parts, request)) {
      EXPECT_FALSE(f.data.empty()) << f.name;
      out.push_back(f.name);
    }
    return out;
  };
  using V = std::vector<std::string>;
  // Choosing no groups or all groups both give one file without a suffix. A single group adds its
  // key in lower case with ß spelled ss, so "Standfuß" becomes "standfuss".
  EXPECT_EQ(names(ExportFormat::Stl, {}, false), V{"kantholz-plate-2026-12-13.stl"});
  EXPECT_EQ(names(ExportFormat::ThreeMf, {"Schild", "Standfuß"}, false), V{"kantholz-plate-2026-12-13.3mf"});
  EXPECT_EQ(names(ExportFormat::Stl, {"Standfuß"}, false), V{"kantholz-plate-2026-12-13-standfuss.stl"});
  EXPECT_EQ(names(ExportFormat::ThreeMf, {"Schild", "Standfuß"}, true),
            (V{"kantholz-plate-2026-12-13-schild.3mf", "kantholz-plate-2026-12-13-standfuss.3mf"}));

  // Each separate file holds its own group only.
  ExportRequest request{"plate", "Platte / Schild", ExportFormat::ThreeMf, {}, true, "2026-12-13"};
  const auto files = exportFiles(parts, request);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(testing::read3mf(files[0].data).objects.size(), 2u);
  const testing::Read3mf stand = testing::read3mf(files[1].data);
  ASSERT_EQ(stand.objects.size(), 1u);
  EXPECT_EQ(stand.objects[0].name, "Standfuß");
}

}  // namespace
}  // namespace kantholz
