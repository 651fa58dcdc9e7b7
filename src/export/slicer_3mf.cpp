/*
 * Builds the text entries of a 3MF package in the layout a slicer reads, then zips them.
 * slicerObjects groups the parts into bed objects, and partExtruders numbers their extruders by
 * colour. prusaEntries or bambuEntries then write the core model, the slicer's config and, for a
 * single nozzle, a colour-change file; the Plain layout falls back to modelXml3mf. Colours are
 * compared after xml::upperColor throughout, so the same colour in another letter case does not
 * become a new colour or extruder.
 */
#include "export/slicer_3mf.h"

#include <algorithm>
#include <cstdio>

#include "export/xml_text.h"
#include "export/zip.h"
#include "templates/model.h"

namespace kantholz {
namespace {

using xml::appendCoord;
using xml::appendEscaped;
using xml::appendUInt;

// The 3MF core and production namespaces, and the relationship type that links the root model to
// the object files of the Bambu layout.
constexpr std::string_view kCoreNamespace = "http://schemas.microsoft.com/3dmanufacturing/core/2015/02";
constexpr std::string_view kProductionNamespace = "http://schemas.microsoft.com/3dmanufacturing/production/2015/06";
constexpr std::string_view kModelRelationship = "http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel";

// The distinct colours in order of first appearance.
std::vector<std::string> colorsOf(const std::vector<SlicerPart>& parts) {
  std::vector<std::string> colors;
  for (const SlicerPart& p : parts) {
    const std::string c = xml::upperColor(p.part.color);
    if (std::find(colors.begin(), colors.end(), c) == colors.end()) colors.push_back(c);
  }
  return colors;
}

// The colour change of a single-nozzle print: where and to which colour.
struct ColorChange {
  double top = 0;
  std::string color;
};

std::optional<ColorChange> colorChangeOf(const std::vector<SlicerPart>& parts, const SlicerOptions& options) {
  // A colour change exists only on a single-nozzle printer and only when a height is given. With
  // fewer than two colours there is nothing to change to.
  if (options.multi || !options.colorChangeTop) return std::nullopt;
  const std::vector<std::string> colors = colorsOf(parts);
  if (colors.size() < 2) return std::nullopt;
  // The target is the second colour in order of first appearance: if the plate comes first and the
  // lettering second, the print switches to the lettering's colour.
  return ColorChange{*options.colorChangeTop, colors[1]};
}

// Declares the extensions used by the entries: ".rels", ".model", and the ".config" and ".xml"
// files below "Metadata/".
std::string contentTypes() {
  std::string s(xml::kDeclaration);
  s += R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)";
  s += R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)";
  s += R"(<Default Extension="model" ContentType="application/vnd.ms-package.3dmanufacturing-3dmodel+xml"/>)";
  s += R"(<Default Extension="config" ContentType="text/xml"/>)";
  s += R"(<Default Extension="xml" ContentType="text/xml"/>)";
  s += "</Types>";
  return s;
}

// extraNamespaces is inserted unescaped inside the start tag, so it must begin with a space, as
// every caller's text does.
void appendModelStart(std::string& s, std::string_view extraNamespaces) {
  s += xml::kDeclaration;
  s += R"(<model unit="millimeter" xml:lang="de-DE" xmlns=")";
  s += kCoreNamespace;
  s += '"';
  s += extraNamespaces;
  s += '>';
}

void appendTitle(std::string& s, std::string_view title) {
  s += R"(<metadata name="Title">)";
  appendEscaped(s, title);
  s += R"(</metadata><metadata name="Application">Kantholz</metadata>)";
}

// The upper-cased colour gets "FF" appended as its alpha byte, marking it opaque.
void appendBase(std::string& s, const MeshPart& p) {
  s += R"(<base name=")";
  appendEscaped(s, p.name);
  s += R"(" displaycolor=")";
  appendEscaped(s, xml::upperColor(p.color));
  s += R"(FF"/>)";
}

// One line `<metadata …key="K" value="V"/>` of the slicers' config files.
void appendSetting(std::string& s, std::string_view indent, std::string_view type, std::string_view key,
                   std::string_view value) {
  s += indent;
  s += "<metadata ";
  // The Bambu layout passes an empty type, which leaves the attribute out. Key and type are
  // written unescaped, so only literal names may be passed.
  if (!type.empty()) {
    s += R"(type=")";
    s += type;
    s += R"(" )";
  }
  s += R"(key=")";
  s += key;
  s += R"(" value=")";
  appendEscaped(s, value);
  s += "\"/>\n";
}

// PrusaSlicer's file expects a "code" element with print_z, and the Bambu file a "layer" element
// with top_z. The change always targets extruder 1, the only one of a single-nozzle print, and
// issues M600.
std::string colorChangeLine(std::string_view heightAttribute, const ColorChange& change) {
  std::string s = "<";
  s += heightAttribute == "print_z" ? "code" : "layer";
  s += ' ';
  s += heightAttribute;
  s += "=\"";
  appendCoord(s, change.top);
  s += R"(" type="0" extruder="1" color=")";
  s += change.color;
  s += R"(" extra="" gcode="M600"/>)";
  s += '\n';
  return s;
}

// --- PrusaSlicer ----------------------------------------------------------

std::vector<PackageEntry> prusaEntries(const std::vector<SlicerPart>& parts, const SlicerOptions& options,
                                       std::string_view title) {
  // Object ids start at 2 because id 1 is the basematerials group holding one base per part, in
  // part order.
  const std::vector<SlicerObject> objects = slicerObjects(parts);
  const std::vector<int> extruders = partExtruders(parts, options.multi);

  std::string model;
  appendModelStart(model, R"( xmlns:slic3rpe="http://schemas.slic3r.org/3mf/2017/06")");
  model += R"(<metadata name="slic3rpe:Version3mf">1</metadata>)";
  appendTitle(model, title);
  model += R"(<resources><basematerials id="1">)";
  for (const SlicerPart& p : parts) appendBase(model, p.part);
  model += "</basematerials>";

  std::string config = std::string(xml::kDeclaration) + "\n<config>\n";
  for (std::size_t j = 0; j < objects.size(); ++j) {
    const SlicerObject& o = objects[j];
    const std::size_t first = o.parts.front();
    model += R"(<object id=")";
    appendUInt(model, j + 2);
    model += R"(" name=")";
    appendEscaped(model, o.name);
    model += R"(" type="model" pid="1" pindex=")";
    // The bases follow part order, so a part's index is also its pindex; the object's default
    // material is that of its first part.
    appendUInt(model, first);
    model += R"("><mesh><vertices>)";
    for (std::size_t i : o.parts) xml::appendVertices(model, parts[i].part.mesh);
    model += "</vertices><triangles>";
    // The vertices of all of an object's parts are concatenated, so each part's triangle indices
    // are shifted by the vertices written before it. Parts with 8 and then 12 vertices give the
    // second part an offset of 8.
    std::uint64_t vertexOffset = 0;
    for (std::size_t i : o.parts) {
      const MeshArrays& m = parts[i].part.mesh;
      xml::appendTriangles(model, m, vertexOffset, i == first ? -1 : static_cast<long>(i));
      vertexOffset += m.numVert();
    }
    model += "</triangles></mesh></object>";

    config += R"( <object id=")";
    appendUInt(config, j + 2);
    config += "\" instances_count=\"1\">\n";
    appendSetting(config, "  ", "object", "name", o.name);
    // Volumes are triangle ranges in the object's concatenated list. Parts with 12 and 4 triangles
    // get 0–11 and 12–15. A part without triangles gets no volume and moves the count by nothing.
    std::uint64_t firstTriangle = 0;
    for (std::size_t i : o.parts) {
      const std::size_t n = parts[i].part.mesh.numTri();
      if (n == 0) continue;
      config += R"(  <volume firstid=")";
      appendUInt(config, firstTriangle);
      config += R"(" lastid=")";
      appendUInt(config, firstTriangle + n - 1);
      config += "\">\n";
      appendSetting(config, "   ", "volume", "name", parts[i].part.name);
      appendSetting(config, "   ", "volume", "extruder", std::to_string(extruders[i]));
      config += "  </volume>\n";
      firstTriangle += n;
    }
    config += " </object>\n";
  }
  config += "</config>\n";
  model += "</resources><build>";
  // One build item per object, with the same ids as the objects above.
  for (std::size_t j = 0; j < objects.size(); ++j) {
    model += R"(<item objectid=")";
    appendUInt(model, j + 2);
    model += R"("/>)";
  }
  model += "</build></model>";

  std::vector<PackageEntry> entries{{"[Content_Types].xml", contentTypes()},
                                    {"_rels/.rels", relsXml3mf()},
                                    {"3D/3dmodel.model", std::move(model)},
                                    {"Metadata/Slic3r_PE_model.config", std::move(config)}};
  // The colour-change file is added only when colorChangeOf yields a change.
  if (const auto change = colorChangeOf(parts, options)) {
    std::string codes = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<custom_gcodes_per_print_z>\n";
    codes += colorChangeLine("print_z", *change);
    codes += "<mode value=\"SingleExtruder\"/>\n</custom_gcodes_per_print_z>\n";
    entries.push_back({"Metadata/Prusa_Slicer_custom_gcode_per_print_z.xml", std::move(codes)});
  }
  return entries;
}

// --- Bambu Studio, OrcaSlicer, Creality Print ------------------------------

// Fixed identifiers of the production extension, numbered in writing order.
std::string uuid(std::uint64_t n) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "6b616e74-0000-4000-8000-%012llx", static_cast<unsigned long long>(n));
  return buf;
}

std::vector<PackageEntry> bambuEntries(const std::vector<SlicerPart>& parts, const SlicerOptions& options,
                                       std::string_view title) {
  const std::vector<SlicerObject> objects = slicerObjects(parts);
  const std::vector<int> extruders = partExtruders(parts, options.multi);
  // Every model file declares the production extension as required, because ids, paths and UUIDs
  // use its "p:" attributes.
  const std::string productionNs =
      std::string(R"( xmlns:p=")") + std::string(kProductionNamespace) + R"(" requiredextensions="p")";
  // One id counter spans all files. For a first object with two parts, its materials are 1, its
  // parts 2 and 3, and its root object 4; the next object's materials then take 5. Ids are unique
  // across the package, which the settings file relies on.
  std::uint64_t nextId = 1;
  std::uint64_t nextUuid = 1;

  std::string root;
  appendModelStart(root, productionNs);
  appendTitle(root, title);
  root += "<resources>";
  std::string rels = std::string(xml::kDeclaration) +
                     R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
  std::string settings = std::string(xml::kDeclaration) + "\n<config>\n";
  std::vector<PackageEntry> objectFiles;
  std::vector<std::uint64_t> rootIds;

  for (std::size_t j = 0; j < objects.size(); ++j) {
    const SlicerObject& o = objects[j];
    // Object files are numbered from 1 in object order.
    const std::string path = "3D/Objects/object_" + std::to_string(j + 1) + ".model";
    const std::uint64_t materials = nextId++;
    std::string file;
    appendModelStart(file, productionNs);
    file += R"(<resources><basematerials id=")";
    appendUInt(file, materials);
    file += R"(">)";
    for (std::size_t i : o.parts) appendBase(file, parts[i].part);
    file += "</basematerials>";
    std::vector<std::uint64_t> partIds;
    for (std::size_t k = 0; k < o.parts.size(); ++k) {
      const std::uint64_t id = nextId++;
      partIds.push_back(id);
      file += R"(<object id=")";
      appendUInt(file, id);
      file += R"(" p:UUID=")" + uuid(nextUuid++) + R"(" name=")";
      appendEscaped(file, parts[o.parts[k]].part.name);
      file += R"(" type="model" pid=")";
      appendUInt(file, materials);
      file += R"(" pindex=")";
      // This file's basematerials hold only this object's parts, in their order, so k is the
      // part's index among them.
      appendUInt(file, k);
      file += R"("><mesh><vertices>)";
      xml::appendVertices(file, parts[o.parts[k]].part.mesh);
      file += "</vertices><triangles>";
      // Each part is its own mesh object here, so its indices need no offset.
      xml::appendTriangles(file, parts[o.parts[k]].part.mesh, 0);
      file += "</triangles></mesh></object>";
    }
    file += R"(</resources><build p:UUID=")" + uuid(nextUuid++) + R"("/></model>)";
    objectFiles.push_back({path, std::move(file)});

    const std::uint64_t rootId = nextId++;
    rootIds.push_back(rootId);
    root += R"(<object id=")";
    appendUInt(root, rootId);
    root += R"(" p:UUID=")" + uuid(nextUuid++) + R"(" name=")";
    appendEscaped(root, o.name);
    // The root object holds no mesh; its components point into the object file by absolute path
    // and part id.
    root += R"(" type="model"><components>)";
    for (std::uint64_t id : partIds) {
      root += R"(<component p:path="/)" + path + R"(" objectid=")";
      appendUInt(root, id);
      root += R"(" p:UUID=")" + uuid(nextUuid++) + R"("/>)";
    }
    root += "</components></object>";

    // Each object file gets one relationship, with ids rel1, rel2, … following the file numbers.
    rels += R"(<Relationship Target="/)" + path + R"(" Id="rel)" + std::to_string(j + 1) + R"(" Type=")" +
            std::string(kModelRelationship) + R"("/>)";

    // Settings are keyed by the root object's id and, for the parts, by their ids in the object
    // file. The object's own extruder is that of its first part.
    settings += R"(  <object id=")";
    appendUInt(settings, rootId);
    settings += "\">\n";
    appendSetting(settings, "    ", "", "name", o.name);
    appendSetting(settings, "    ", "", "extruder", std::to_string(extruders[o.parts.front()]));
    for (std::size_t k = 0; k < o.parts.size(); ++k) {
      settings += R"(    <part id=")";
      appendUInt(settings, partIds[k]);
      settings += "\" subtype=\"normal_part\">\n";
      appendSetting(settings, "      ", "", "name", parts[o.parts[k]].part.name);
      appendSetting(settings, "      ", "", "extruder", std::to_string(extruders[o.parts[k]]));
      settings += "    </part>\n";
    }
    settings += "  </object>\n";
  }
  // The root build lists each root object once, in object order.
  root += R"(</resources><build p:UUID=")" + uuid(nextUuid++) + R"(">)";
  for (std::uint64_t id : rootIds) {
    root += R"(<item objectid=")";
    appendUInt(root, id);
    root += R"(" p:UUID=")" + uuid(nextUuid++) + R"(" printable="1"/>)";
  }
  root += "</build></model>";
  rels += "</Relationships>";
  settings += "</config>\n";

  std::vector<PackageEntry> entries{{"[Content_Types].xml", contentTypes()},
                                    {"_rels/.rels", relsXml3mf()},
                                    {"3D/3dmodel.model", std::move(root)},
                                    {"3D/_rels/3dmodel.model.rels", std::move(rels)}};
  // Entries come in writing order: the package basics, then the object files, then the settings,
  // then the optional colour-change file.
  for (PackageEntry& e : objectFiles) entries.push_back(std::move(e));
  entries.push_back({"Metadata/model_settings.config", std::move(settings)});
  if (const auto change = colorChangeOf(parts, options)) {
    std::string codes = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<custom_gcodes_per_layer>\n<plate>\n";
    codes += "<plate_info id=\"1\"/>\n";
    codes += colorChangeLine("top_z", *change);
    codes += "<mode value=\"SingleExtruder\"/>\n</plate>\n</custom_gcodes_per_layer>\n";
    entries.push_back({"Metadata/custom_gcode_per_layer.xml", std::move(codes)});
  }
  return entries;
}

}  // namespace

// Any other value, including an empty one, selects the plain layout.
SlicerLayout slicerLayout(std::string_view slicer) {
  if (slicer == "prusa") return SlicerLayout::Prusa;
  if (slicer == "bambu" || slicer == "orca" || slicer == "creality") return SlicerLayout::Bambu;
  return SlicerLayout::Plain;
}

// Groups are collected in order of first appearance; each group's members are then looked up by
// index.
std::vector<SlicerObject> slicerObjects(const std::vector<SlicerPart>& parts) {
  std::vector<std::string> groups;
  for (const SlicerPart& p : parts)
    if (std::find(groups.begin(), groups.end(), p.group) == groups.end()) groups.push_back(p.group);

  std::vector<std::pair<std::size_t, SlicerObject>> byFirstPart;
  for (const std::string& g : groups) {
    std::vector<std::size_t> members;
    for (std::size_t i = 0; i < parts.size(); ++i)
      if (parts[i].group == g) members.push_back(i);
    const bool oneColor = std::all_of(members.begin(), members.end(), [&](std::size_t i) {
      return xml::upperColor(parts[i].part.color) == xml::upperColor(parts[members.front()].part.color);
    });
    // A group in one colour yields one object per part, named after the part. A group with several
    // colours yields one object named after the group, holding all of its members.
    if (oneColor) {
      for (std::size_t i : members) byFirstPart.push_back({i, SlicerObject{parts[i].part.name, {i}}});
    } else {
      byFirstPart.push_back({members.front(), SlicerObject{g, members}});
    }
  }
  // Each part belongs to exactly one object, so the first indices are distinct and the sort puts
  // objects in part order. Parts A (g1, red), B (g2) and C (g1, blue) give the object g1 with A
  // and C, then B.
  std::stable_sort(byFirstPart.begin(), byFirstPart.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<SlicerObject> objects;
  for (auto& [first, object] : byFirstPart) objects.push_back(std::move(object));
  return objects;
}

// The extruder is the colour's position plus one: with colours appearing as white and then black,
// white parts get 1 and black parts get 2. Without multi, every part gets 1. Every part's colour
// is in colors, since that list is built from the same parts.
std::vector<int> partExtruders(const std::vector<SlicerPart>& parts, bool multi) {
  const std::vector<std::string> colors = colorsOf(parts);
  std::vector<int> extruders;
  for (const SlicerPart& p : parts) {
    const auto at = std::find(colors.begin(), colors.end(), xml::upperColor(p.part.color));
    extruders.push_back(multi ? static_cast<int>(at - colors.begin()) + 1 : 1);
  }
  return extruders;
}

std::vector<PackageEntry> slicer3mfEntries(const std::vector<SlicerPart>& parts, const SlicerOptions& options,
                                           std::string_view title) {
  switch (options.layout) {
    case SlicerLayout::Prusa:
      return prusaEntries(parts, options, title);
    case SlicerLayout::Bambu:
      return bambuEntries(parts, options, title);
    case SlicerLayout::Plain:
      break;
  }
  // The plain layout drops the groups and writes the common 3MF model with one object per part.
  std::vector<MeshPart> plain;
  for (const SlicerPart& p : parts) plain.push_back(p.part);
  return {{"[Content_Types].xml", contentTypesXml3mf()},
          {"_rels/.rels", relsXml3mf()},
          {"3D/3dmodel.model", modelXml3mf(plain, title)}};
}

Bytes writeSlicer3mf(const std::vector<SlicerPart>& parts, const SlicerOptions& options, std::string_view title,
                     const std::tm& when) {
  const std::vector<PackageEntry> entries = slicer3mfEntries(parts, options, title);
  std::vector<ZipEntry> zip;
  // Each entry's name and text are handed to the zip writer unchanged and in the same order.
  for (const PackageEntry& e : entries) zip.push_back({e.name, e.text});
  return writeZip(zip, when, 6);
}

Bytes writeSlicer3mf(const std::vector<ModelPart>& parts, const SlicerOptions& options, std::string_view title) {
  std::vector<SlicerPart> meshes;
  meshes.reserve(parts.size());
  // Each part is meshed and keeps its name, its colour and its group key.
  for (const ModelPart& p : parts) meshes.push_back({{p.name, p.color, meshArrays(p.solid)}, p.groupKey()});
  return writeSlicer3mf(meshes, options, title, localTimeNow());
}

}  // namespace kantholz
