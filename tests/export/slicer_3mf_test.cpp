// The 3MF layouts for the slicers: which parts become one object, the
// extruders, PrusaSlicer's volumes and colour change, and the split model
// with its settings that Bambu Studio, OrcaSlicer and Creality Print read.
// lib3mf reads every package back; expat parses every metadata file.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "export/slicer_3mf.h"
#include "lib3mf_reader.h"
#include "xml_reader.h"
#include "zip_reader.h"

namespace kantholz {
namespace {

using testing::parseXml;
using testing::XmlElement;

// A fixed broken-down time, so two writes of the same parts give byte-identical packages, as the
// plain-layout comparison needs. tm_year counts from 1900 and tm_mon from 0.
std::tm someLocalTime() {
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 14;
  t.tm_hour = 22;
  return t;
}

// A closed tetrahedron with its corner at (x, y, z), edge 10 mm.
MeshArrays tetrahedronAt(float x, float y, float z) {
  // Flat xyz coordinates of four corners, followed by four triangles of three vertex indices each
  // (12 indices).
  return {{x, y, z, x + 10, y, z, x, y + 10, z, x, y, z + 10}, {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3}};
}

// A plate and its raised content (one group, two colours) and a stand
// beside them: the quotes and the ampersand must be escaped everywhere.
std::vector<SlicerPart> plateWithStand() {
  // The first two parts share a group and differ in colour, so they form one object; the stand is
  // a separate piece. The plate and stand colours differ only in letter case, and the content sits
  // at z = 2.
  return {{{"Platte", "#f2f1ec", tetrahedronAt(0, 0, 0)}, "Schild \"A&B\""},
          {{"Inhalt", "#1E1F22", tetrahedronAt(1, 1, 2)}, "Schild \"A&B\""},
          {{"Standfuß", "#F2F1EC", tetrahedronAt(40, 0, 0)}, "Standfuß"}};
}

// Maps each zip entry name to its data, so files can be looked up by path; a repeated name keeps
// the last entry.
std::map<std::string, std::string> entriesOf(const Bytes& bytes) {
  std::map<std::string, std::string> out;
  for (const auto& e : testing::readZip(bytes).entries) out[e.name] = e.data;
  return out;
}

// Keeps the entries' order, so the test can also check the order in which the package lists them.
std::vector<std::string> namesOf(const std::vector<PackageEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  return names;
}

// The expectations show that a group becomes one object when its parts differ in colour, even when
// they are not adjacent, as with "Dose". Parts of one colour stay separate objects even with the
// same group, with colours compared regardless of case. Objects appear in the order of their first
// part.
TEST(SlicerObjects, ColouredGroupsBecomeOneObjectAndSeparatePiecesStaySeparate) {
  const MeshArrays m = tetrahedronAt(0, 0, 0);
  struct Case {
    const char* what;
    std::vector<SlicerPart> parts;
    std::vector<std::pair<std::string, std::vector<std::size_t>>> objects;
  };
  const std::vector<Case> cases{
      {"plate with stand",
       {{{"Platte", "#F2F1EC", m}, "Schild"},
        {{"Inhalt", "#1e1f22", m}, "Schild"},
        {{"Standfuß", "#F2F1EC", m}, "Standfuß"}},
       {{"Schild", {0, 1}}, {"Standfuß", {2}}}},
      {"box and lid",
       {{{"Box", "#8D9096", m}, "Box"}, {{"Deckel", "#8D9096", m}, "Deckel"}},
       {{"Box", {0}}, {"Deckel", {1}}}},
      {"spacers of one colour",
       {{{"Abstandshalter", "#8D9096", m}, "Abstandshalter"}, {{"Abstandshalter", "#8d9096", m}, "Abstandshalter"}},
       {{"Abstandshalter", {0}}, {"Abstandshalter", {1}}}},
      {"a group whose parts stand apart in the list",
       {{{"Körper", "#8D9096", m}, "Dose"}, {{"Fuß", "#8D9096", m}, "Fuß"}, {{"Etikett", "#D8322E", m}, "Dose"}},
       {{"Dose", {0, 2}}, {"Fuß", {1}}}},
  };
  for (const Case& c : cases) {
    const std::vector<SlicerObject> objects = slicerObjects(c.parts);
    ASSERT_EQ(objects.size(), c.objects.size()) << c.what;
    for (std::size_t i = 0; i < objects.size(); ++i) {
      EXPECT_EQ(objects[i].name, c.objects[i].first) << c.what;
      EXPECT_EQ(objects[i].parts, c.objects[i].second) << c.what;
    }
  }
}

// On a multi-colour printer, extruders are numbered from 1 by distinct colour in order of first
// appearance, ignoring case, so the stand gets 1 like the plate. Otherwise every part gets 1.
TEST(SlicerObjects, ExtrudersFollowTheColoursOnlyOnAMultiColourPrinter) {
  const MeshArrays m = tetrahedronAt(0, 0, 0);
  const std::vector<SlicerPart> parts{{{"Platte", "#F2F1EC", m}, "Schild"},
                                      {{"Inhalt", "#1E1F22", m}, "Schild"},
                                      {{"Standfuß", "#f2f1ec", m}, "Standfuß"},
                                      {{"Etikett", "#D8322E", m}, "Etikett"}};
  EXPECT_EQ(partExtruders(parts, true), (std::vector<int>{1, 2, 1, 3}));
  EXPECT_EQ(partExtruders(parts, false), (std::vector<int>{1, 1, 1, 1}));
}

// The Plain layout must produce exactly the bytes of write3mf on the bare parts, so groups and the
// change height have no effect on it.
TEST(SlicerLayouts, SlicerValuesChooseTheLayoutAndCuraKeepsThePlainPackage) {
  EXPECT_EQ(slicerLayout("prusa"), SlicerLayout::Prusa);
  for (const char* s : {"bambu", "orca", "creality"}) EXPECT_EQ(slicerLayout(s), SlicerLayout::Bambu) << s;
  EXPECT_EQ(slicerLayout("cura"), SlicerLayout::Plain);

  std::vector<MeshPart> plain;
  for (const SlicerPart& p : plateWithStand()) plain.push_back(p.part);
  EXPECT_EQ(writeSlicer3mf(plateWithStand(), {SlicerLayout::Plain, false, 2.2}, "Platte / Schild", someLocalTime()),
            write3mf(plain, "Platte / Schild", someLocalTime()));
}

// The options are the Prusa layout, a single nozzle, and a colour change at 2.28 mm.
TEST(PrusaLayout, OneObjectPerPieceWithItsPartsAsNamedColouredVolumes) {
  const std::vector<SlicerPart> parts = plateWithStand();
  const SlicerOptions options{SlicerLayout::Prusa, false, 2.28};
  const Bytes bytes = writeSlicer3mf(parts, options, "Platte / Schild", someLocalTime());
  const auto files = entriesOf(bytes);
  EXPECT_EQ(namesOf(slicer3mfEntries(parts, options, "Platte / Schild")),
            (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "3D/3dmodel.model",
                                      "Metadata/Slic3r_PE_model.config",
                                      "Metadata/Prusa_Slicer_custom_gcode_per_print_z.xml"}));

  // The core model: two objects, the first holding both parts' triangles
  // one after another, each triangle with its part's colour.
  const testing::Read3mf model = testing::read3mf(bytes);
  EXPECT_EQ(model.warnings, 0u);
  ASSERT_EQ(model.objects.size(), 2u);
  const auto& shield = model.objects[0];
  EXPECT_EQ(shield.name, "Schild \"A&B\"");
  // 8 = 4 plate vertices plus 4 content vertices, and likewise 4 + 4 triangles in one mesh.
  ASSERT_EQ(shield.vertices, 8u);
  ASSERT_EQ(shield.triangles, 8u);
  // The content's vertices follow the plate's 4, so index 4 is its corner at z = 2.
  EXPECT_FLOAT_EQ(shield.vertexList[4].m_fPosition[2], 2.0f);  // the content's first corner
  const MeshArrays& content = parts[1].part.mesh;
  // Triangle 5 is the content's second triangle, {0, 1, 3}, with every index shifted by the
  // plate's 4 vertices to {4, 5, 7}.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(shield.triangleList[5].m_nIndices[k], content.tri[3 + k] + 4u);
  // One base material per part in part order: plate 0, content 1, stand 2. That makes three
  // materials although the plate and stand colours match apart from case.
  EXPECT_EQ(shield.triangleMaterialIndex, (std::vector<std::uint32_t>{0, 0, 0, 0, 1, 1, 1, 1}));
  EXPECT_EQ(model.objects[1].name, "Standfuß");
  EXPECT_EQ(model.objects[1].triangleMaterialIndex, (std::vector<std::uint32_t>{2, 2, 2, 2}));
  ASSERT_EQ(model.materials.size(), 3u);
  EXPECT_EQ(model.materials[1].r, 0x1E);
  // Object ids start at 2 because id 1 is the base material group that read3mf looks up.
  EXPECT_EQ(model.buildItems, (std::vector<std::uint32_t>{2, 3}));
  // PrusaSlicer reads the volumes only from a model that names its own version.
  const auto root = parseXml(files.at("3D/3dmodel.model"));
  // The namespace and the first metadata entry must both be present for the volumes to be read.
  EXPECT_EQ(root->attr("xmlns:slic3rpe"), "http://schemas.slic3r.org/3mf/2017/06");
  ASSERT_FALSE(root->all("metadata").empty());
  EXPECT_EQ(root->all("metadata")[0]->attr("name"), "slic3rpe:Version3mf");

  // The volumes: inclusive triangle ranges that cover each object's mesh.
  const auto config = parseXml(files.at("Metadata/Slic3r_PE_model.config"));
  const auto objects = config->all("object");
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0]->attr("id"), "2");
  EXPECT_EQ(objects[0]->setting("name"), "Schild \"A&B\"");
  const auto volumes = objects[0]->all("volume");
  ASSERT_EQ(volumes.size(), 2u);
  // Ranges are inclusive: four triangles span 0 to 3, and the content continues at 4 to 7.
  EXPECT_EQ(volumes[0]->attr("firstid"), "0");
  EXPECT_EQ(volumes[0]->attr("lastid"), "3");
  EXPECT_EQ(volumes[1]->attr("firstid"), "4");
  EXPECT_EQ(volumes[1]->attr("lastid"), "7");
  EXPECT_EQ(volumes[0]->setting("name"), "Platte");
  EXPECT_EQ(volumes[1]->setting("name"), "Inhalt");
  // With a single nozzle, every volume prints with extruder 1.
  for (const XmlElement* v : volumes) EXPECT_EQ(v->setting("extruder"), "1");
  EXPECT_EQ(objects[1]->attr("id"), "3");
  // Triangle ranges restart for each object, so the stand's only volume again ends at 3.
  EXPECT_EQ(objects[1]->all("volume").at(0)->attr("lastid"), "3");

  // The colour change before the layer whose top is 2.28 mm, to the
  // content's colour.
  const auto codes = parseXml(files.at("Metadata/Prusa_Slicer_custom_gcode_per_print_z.xml"));
  ASSERT_EQ(codes->all("code").size(), 1u);
  const XmlElement& code = *codes->all("code")[0];
  // print_z is the colorChangeTop option as given. The colour is the content's, written in its
  // original letter case.
  EXPECT_EQ(code.attr("print_z"), "2.28");
  EXPECT_EQ(code.attr("type"), "0");
  EXPECT_EQ(code.attr("color"), "#1E1F22");
  EXPECT_EQ(code.attr("gcode"), "M600");
  EXPECT_EQ(codes->all("mode").at(0)->attr("value"), "SingleExtruder");
}

// Multi-colour: volumes get the extruders by colour, and no colour change file is written.
TEST(PrusaLayout, AMultiColourPrinterGetsExtrudersAndNoColourChange) {
  const std::vector<SlicerPart> parts = plateWithStand();
  const auto files = entriesOf(writeSlicer3mf(parts, {SlicerLayout::Prusa, true, 2.2}, "Platte", someLocalTime()));
  EXPECT_EQ(files.count("Metadata/Prusa_Slicer_custom_gcode_per_print_z.xml"), 0u);
  const auto config = parseXml(files.at("Metadata/Slic3r_PE_model.config"));
  const auto volumes = config->all("object").at(0)->all("volume");
  EXPECT_EQ(volumes.at(0)->setting("extruder"), "1");
  EXPECT_EQ(volumes.at(1)->setting("extruder"), "2");
  EXPECT_EQ(config->all("object").at(1)->all("volume").at(0)->setting("extruder"), "1");

  // A single nozzle without a change height, or with one colour only, has no change.
  std::vector<SlicerPart> oneColour = parts;
  oneColour[1].part.color = "#F2F1EC";
  // No change height, or a content recoloured to the plate's colour, both leave out the colour
  // change file.
  EXPECT_EQ(entriesOf(writeSlicer3mf(parts, {SlicerLayout::Prusa, false, std::nullopt}, "P", someLocalTime()))
                .count("Metadata/Prusa_Slicer_custom_gcode_per_print_z.xml"),
            0u);
  EXPECT_EQ(entriesOf(writeSlicer3mf(oneColour, {SlicerLayout::Prusa, false, 2.2}, "P", someLocalTime()))
                .count("Metadata/Prusa_Slicer_custom_gcode_per_print_z.xml"),
            0u);
}

TEST(BambuLayout, ComponentsPointIntoObjectFilesThatTheSettingsName) {
  const std::vector<SlicerPart> parts = plateWithStand();
  const Bytes bytes = writeSlicer3mf(parts, {SlicerLayout::Bambu, true, 2.2}, "Platte / Schild", someLocalTime());
  const auto files = entriesOf(bytes);

  const auto root = parseXml(files.at("3D/3dmodel.model"));
  // The root model requires the production extension under the prefix p, whose path and UUID
  // attributes the components use.
  EXPECT_EQ(root->attr("requiredextensions"), "p");
  const auto rels = parseXml(files.at("3D/_rels/3dmodel.model.rels"));
  std::set<std::string> related;
  for (const XmlElement* r : rels->all("Relationship")) related.insert(r->attr("Target"));
  const auto settings = parseXml(files.at("Metadata/model_settings.config"));
  const auto settingObjects = settings->all("object");

  const auto rootObjects = root->all("resources").at(0)->all("object");
  ASSERT_EQ(rootObjects.size(), 2u);
  ASSERT_EQ(settingObjects.size(), 2u);
  std::set<std::string> uuids;
  // The indices into plateWithStand() of the parts behind each root object's components, in
  // component order.
  const std::vector<std::vector<std::size_t>> partsOfObject{{0, 1}, {2}};
  const std::vector<std::vector<std::string>> extruders{{"1", "2"}, {"1"}};
  for (std::size_t j = 0; j < 2; ++j) {
    const XmlElement& object = *rootObjects[j];
    uuids.insert(object.attr("p:UUID"));
    // Settings objects match root objects by position, and must agree in id and name.
    EXPECT_EQ(settingObjects[j]->attr("id"), object.attr("id"));
    EXPECT_EQ(settingObjects[j]->setting("name"), object.attr("name"));
    const auto components = object.all("components").at(0)->all("component");
    const auto settingParts = settingObjects[j]->all("part");
    ASSERT_EQ(components.size(), partsOfObject[j].size());
    ASSERT_EQ(settingParts.size(), components.size());
    for (std::size_t k = 0; k < components.size(); ++k) {
      const std::string path = components[k]->attr("p:path");
      uuids.insert(components[k]->attr("p:UUID"));
      EXPECT_EQ(related.count(path), 1u) << path;
      // Component paths are absolute within the package; dropping the leading '/' gives the key
      // into the entry map.
      ASSERT_EQ(path.front(), '/');
      const auto file = parseXml(files.at(path.substr(1)));
      const XmlElement* mesh = nullptr;
      // The referenced file may hold several objects, so the component's objectid selects the
      // mesh.
      for (const XmlElement* o : file->all("resources").at(0)->all("object"))
        if (o->attr("id") == components[k]->attr("objectid")) mesh = o;
      ASSERT_NE(mesh, nullptr) << path << " lacks object " << components[k]->attr("objectid");
      const SlicerPart& part = parts[partsOfObject[j][k]];
      const auto triangles = mesh->all("mesh").at(0)->all("triangles").at(0)->all("triangle");
      EXPECT_EQ(triangles.size(), part.part.mesh.numTri());
      EXPECT_EQ(mesh->attr("name"), part.part.name);  // plain readers show the part's name
      EXPECT_EQ(settingParts[k]->attr("id"), components[k]->attr("objectid"));
      EXPECT_EQ(settingParts[k]->setting("name"), part.part.name);
      EXPECT_EQ(settingParts[k]->setting("extruder"), extruders[j][k]);
    }
  }
  const auto items = root->all("build").at(0)->all("item");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->attr("objectid"), rootObjects[0]->attr("id"));
  // 2 objects plus 3 components make 5 UUIDs; a repeat would shrink the set.
  EXPECT_EQ(uuids.size(), 5u);  // every identifier differs
  EXPECT_EQ(files.count("Metadata/custom_gcode_per_layer.xml"), 0u);

  // lib3mf follows the components into the object files.
  const testing::Read3mf model = testing::read3mf(bytes);
  // lib3mf counts one mesh object per part, taken from the object files, 3 × 4 = 12 triangles in
  // all, with components objects holding 2 and 1 parts.
  EXPECT_EQ(model.objects.size(), 3u);
  EXPECT_EQ(model.componentCounts, (std::vector<std::uint32_t>{2, 1}));
  EXPECT_EQ(model.buildItems.size(), 2u);
  std::set<std::string> partNames;
  for (const auto& o : model.objects) partNames.insert(o.name);
  EXPECT_EQ(partNames, (std::set<std::string>{"Platte", "Inhalt", "Standfuß"}));
  std::uint32_t triangles = 0;
  for (const auto& o : model.objects) triangles += o.triangles;
  EXPECT_EQ(triangles, 12u);
}

// With a single nozzle, the Bambu layout puts the change into the per-layer file under plate 1, at
// top_z 2.2 and in the content's colour, and leaves every part on extruder 1.
TEST(BambuLayout, TheSingleNozzleColourChangeIsOnThePlate) {
  const auto files =
      entriesOf(writeSlicer3mf(plateWithStand(), {SlicerLayout::Bambu, false, 2.2}, "Platte", someLocalTime()));
  const auto codes = parseXml(files.at("Metadata/custom_gcode_per_layer.xml"));
  const XmlElement& plate = *codes->all("plate").at(0);
  EXPECT_EQ(plate.all("plate_info").at(0)->attr("id"), "1");
  ASSERT_EQ(plate.all("layer").size(), 1u);
  EXPECT_EQ(plate.all("layer")[0]->attr("top_z"), "2.2");
  EXPECT_EQ(plate.all("layer")[0]->attr("color"), "#1E1F22");
  EXPECT_EQ(plate.all("layer")[0]->attr("type"), "0");
  const auto settings = parseXml(files.at("Metadata/model_settings.config"));
  for (const XmlElement* o : settings->all("object"))
    for (const XmlElement* p : o->all("part")) EXPECT_EQ(p->setting("extruder"), "1");
}

}  // namespace
}  // namespace kantholz
