// 3MF packages laid out for a slicer: the objects of the bed with their
// parts as volumes (names, colours, extruders) and the colour change of a
// single-nozzle print already placed. The core model stays valid for every
// 3MF reader; what a slicer reads besides it lives in its own files below
// "Metadata/", which other readers ignore.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/export_files.h"
#include "export/writers.h"

namespace kantholz {

struct ModelPart;

// Plain: one object per part (every reader; Cura loads the parts as
// models). Prusa: PrusaSlicer's own layout. Bambu: the layout that Bambu
// Studio, OrcaSlicer and Creality Print read.
enum class SlicerLayout { Plain, Prusa, Bambu };

// The layout for a slicer value of the print settings: "prusa"; "bambu",
// "orca", "creality"; anything else ("cura") is Plain.
SlicerLayout slicerLayout(std::string_view slicer);

struct SlicerOptions {
  SlicerLayout layout = SlicerLayout::Plain;
  // A multi-colour printer: each colour gets its own extruder (1, 2, … in
  // the order the colours first appear). Otherwise every part prints with
  // extruder 1 and the colour change below switches to the second colour.
  bool multi = false;
  // Single nozzle: the upper height of the first layer printed in the second
  // colour (mm). The change is placed before that layer.
  std::optional<double> colorChangeTop;
  bool operator==(const SlicerOptions&) const = default;
};

// A part as the layouts see it: its mesh, name and colour, and the group it
// is exported with.
struct SlicerPart {
  MeshPart part;
  std::string group;
};

// One object of the bed: its name and its parts (indices into the list).
struct SlicerObject {
  std::string name;
  std::vector<std::size_t> parts;
};

// The parts of one group with more than one colour make one object named
// after the group, one volume per part (the plate and its lettering). Parts
// of a group that share one colour are separate pieces and so is a group of
// one part: one object each, named after the part (box and lid, spacers).
// Objects in the order of their first part.
std::vector<SlicerObject> slicerObjects(const std::vector<SlicerPart>& parts);

// The extruder of each part: with `multi` its colour's number, otherwise 1.
std::vector<int> partExtruders(const std::vector<SlicerPart>& parts, bool multi);

// The package entries of a layout, name and text, in the order written.
struct PackageEntry {
  std::string name;
  std::string text;
};
std::vector<PackageEntry> slicer3mfEntries(const std::vector<SlicerPart>& parts, const SlicerOptions& options,
                                           std::string_view title);

// The package, deflated at level 6 and stamped with `when`.
Bytes writeSlicer3mf(const std::vector<SlicerPart>& parts, const SlicerOptions& options, std::string_view title,
                     const std::tm& when);
// Over model parts, stamped with the local time of writing.
Bytes writeSlicer3mf(const std::vector<ModelPart>& parts, const SlicerOptions& options, std::string_view title);

// exportBytes and exportFiles with a 3MF laid out for `slicer` (the plain
// layout writes what they write without it).
Bytes exportBytes(const std::vector<ModelPart>& parts, ExportFormat format, std::string_view title,
                  const SlicerOptions& slicer);
std::vector<ExportFile> exportFiles(const std::vector<ModelPart>& parts, const ExportRequest& request,
                                    const SlicerOptions& slicer);

}  // namespace kantholz
