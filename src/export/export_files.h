// What an export writes for a build result: the part groups, their info
// texts for the parts dialog, file names and the bytes of each file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "export/writers.h"
#include "templates/model.h"

namespace kantholz {

enum class ExportFormat { Stl, ThreeMf };

// "stl" / "3mf" and "STL" / "3MF".
std::string_view formatExtension(ExportFormat format);
std::string_view formatLabel(ExportFormat format);

struct ExportFile {
  std::string name;  // file name without folder
  Bytes data;
};

// Lower case, ä ö ü ß spelt out, every run of other characters than a–z and
// 0–9 turned into one "-", one leading and one trailing "-" removed:
// "Standfuß" -> "standfuss", "Platte & Deckel" -> "platte-deckel".
std::string fileSlug(std::string_view text);

// Rounding as the texts of the program do it: halves towards +infinity.
double roundHalfUp(double x);
// A whole number as plain digits, never "-0".
std::string integerText(double wholeNumber);

// A number in German format with at most one decimal ("2,8", "3"); ties
// round up.
std::string formatGermanOneDecimal(double x);

// The distinct group keys of the parts, in order of first appearance.
std::vector<std::string> groupKeys(const std::vector<ModelPart>& parts);
// The parts whose group key is one of `groups`, in part order.
std::vector<ModelPart> partsOfGroups(const std::vector<ModelPart>& parts, const std::vector<std::string>& groups);

// The info line of a group in the parts dialog: "2 gleiche Teile",
// "2 Farben: Platte und Inhalt", or for one part its bounding box as
// "86 × 54 × 2,8 mm".
std::string groupInfo(const std::vector<ModelPart>& parts, std::string_view group);

// Today's date in UTC as YYYY-MM-DD.
std::string utcDateToday();
// "kantholz-" + template id + "-" + date.
std::string exportBaseName(std::string_view templateId, std::string_view date);

// The bytes of a set of parts: 3MF with one object per part and `title`, or
// STL of the union of their solids (one merged body, no name).
Bytes exportBytes(const std::vector<ModelPart>& parts, ExportFormat format, std::string_view title);

struct ExportRequest {
  std::string templateId;
  std::string title;  // the template's display name, the 3MF title
  ExportFormat format = ExportFormat::ThreeMf;
  std::vector<std::string> groups;  // chosen group keys; empty means all
  bool separate = false;            // one file per chosen group
  std::string date;                 // YYYY-MM-DD; empty means today (UTC)
};

// The files of an export: with `separate` one per chosen group, named
// base-{group slug}.ext; otherwise one file named base.ext, with the slugs of
// the chosen groups appended when fewer groups were chosen than exist.
std::vector<ExportFile> exportFiles(const std::vector<ModelPart>& parts, const ExportRequest& request);

}  // namespace kantholz
