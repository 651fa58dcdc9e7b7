/*
 * Turns the parts of a build result into export files. groupKeys and partsOfGroups split the parts
 * by group key, and exportBytes encodes a selection of parts either as 3MF, in the plain layout or
 * one laid out for a slicer, or as STL of one unioned body. exportFiles picks the chosen groups
 * and writes either one file per group or one combined file. It names the files from
 * exportBaseName, using today's UTC date when the request carries none. groupInfo gives the dialog
 * text for one group from the same parts list.
 */
#include "export/export_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "export/slicer_3mf.h"

namespace kantholz {

// Each part's key is searched for in the list built so far, so duplicates are skipped and keys
// keep their order of first appearance.
std::vector<std::string> groupKeys(const std::vector<ModelPart>& parts) {
  std::vector<std::string> keys;
  for (const ModelPart& p : parts)
    if (std::find(keys.begin(), keys.end(), p.groupKey()) == keys.end()) keys.push_back(p.groupKey());
  return keys;
}

std::vector<ModelPart> partsOfGroups(const std::vector<ModelPart>& parts, const std::vector<std::string>& groups) {
  std::vector<ModelPart> out;
  for (const ModelPart& p : parts)
    if (std::find(groups.begin(), groups.end(), p.groupKey()) != groups.end()) out.push_back(p);
  return out;
}

std::string groupInfo(const std::vector<ModelPart>& parts, std::string_view group) {
  std::vector<const ModelPart*> members;
  for (const ModelPart& p : parts)
    if (p.groupKey() == group) members.push_back(&p);
  // A key that no part carries yields an empty string.
  if (members.empty()) return {};
  if (members.size() > 1) {
    // Colours are compared as stored strings, so two parts with equal colour text count as
    // "gleiche Teile".
    const bool sameColor = std::all_of(members.begin(), members.end(),
                                       [&](const ModelPart* p) { return p->color == members.front()->color; });
    const std::string count = std::to_string(members.size());
    if (sameColor) return count + " gleiche Teile";
    std::string names;
    for (const ModelPart* p : members) {
      if (!names.empty()) names += " und ";
      names += p->name;
    }
    return count + " Farben: " + names;
  }
  // A single part shows its bounding box. For a size of 85.5 × 54.2 × 2.75, x and y round half up
  // to 86 and 54, and z becomes "2,8", giving "86 × 54 × 2,8 mm".
  const geo::Vec3 d = members.front()->solid.boundingBox().size();
  return integerText(roundHalfUp(d.x)) + " × " + integerText(roundHalfUp(d.y)) + " × " + formatGermanOneDecimal(d.z) +
         " mm";
}

Bytes exportBytes(const std::vector<ModelPart>& parts, ExportFormat format, std::string_view title) {
  return exportBytes(parts, format, title, SlicerOptions{});
}

Bytes exportBytes(const std::vector<ModelPart>& parts, ExportFormat format, std::string_view title,
                  const SlicerOptions& slicer) {
  if (format == ExportFormat::ThreeMf)
    return slicer.layout == SlicerLayout::Plain ? write3mf(parts, title) : writeSlicer3mf(parts, slicer, title);
  std::vector<geo::Solid> solids;
  solids.reserve(parts.size());
  for (const ModelPart& p : parts) solids.push_back(p.solid);
  // For STL the solids of all given parts are unioned first, so the file holds one body whatever
  // the number of parts.
  return writeStl(std::vector<geo::Solid>{geo::Solid::unionOf(solids)});
}

std::vector<ExportFile> exportFiles(const std::vector<ModelPart>& parts, const ExportRequest& request) {
  return exportFiles(parts, request, SlicerOptions{});
}

std::vector<ExportFile> exportFiles(const std::vector<ModelPart>& parts, const ExportRequest& request,
                                    const SlicerOptions& slicer) {
  const std::vector<std::string> all = groupKeys(parts);
  // An empty request list stands for every group, in first-appearance order.
  const std::vector<std::string> chosen = request.groups.empty() ? all : request.groups;
  const std::string base = exportBaseName(request.templateId, request.date.empty() ? utcDateToday() : request.date);
  const std::string ext = "." + std::string(formatExtension(request.format));

  std::vector<ExportFile> files;
  if (request.separate) {
    for (const std::string& g : chosen)
      files.push_back({base + "-" + fileSlug(g) + ext,
                       exportBytes(partsOfGroups(parts, {g}), request.format, request.title, slicer)});
    return files;
  }
  std::string name = base;
  // Slugs are added only when fewer groups are chosen than exist. With three groups and "Platte"
  // and "Deckel" chosen, the name is base-platte-deckel.3mf; choosing all of them keeps base.3mf.
  if (chosen.size() < all.size())
    for (const std::string& g : chosen) name += "-" + fileSlug(g);
  files.push_back({name + ext, exportBytes(partsOfGroups(parts, chosen), request.format, request.title, slicer)});
  return files;
}

}  // namespace kantholz
