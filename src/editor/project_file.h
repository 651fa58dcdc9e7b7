// The project record: its text form, the validating reader and file naming.
// The same record is the content of a .kantholz file and the data of a
// library file.
#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "templates/model.h"

namespace kantholz::editor {

inline constexpr const char* kProjectFormat = "kantholz-projekt";
inline constexpr int kProjectVersion = 1;
inline constexpr const char* kAppVersion = "0.12.1";
inline constexpr const char* kProjectFileTypeName = "Kantholz-Projekt";
inline constexpr const char* kProjectExtension = "kantholz";

// A project file that cannot be read; the message is for the user as it is.
class ProjectFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "2026-03-01T14:05:09.123Z"
std::string isoTimestamp(std::chrono::system_clock::time_point t);

// The record as text: two-space indentation, shortest exact numbers, a
// final line feed. Secret text values and element passwords are left out.
std::string serializeProject(const TemplateDef& def, const ParamValues& values, const ElementList& elements,
                             std::string_view appVersion = kAppVersion);
std::string serializeProject(const TemplateDef& def, const ParamValues& values, const ElementList& elements,
                             std::string_view appVersion, std::string_view saved);

struct ParsedProject {
  const TemplateDef* def = nullptr;  // a template of the catalogue given
  ParamValues values;                // accepted values only, in parameter order
  ElementList elements;              // accepted elements in file order
  std::string app;
};

// Throws ProjectFileError with the reader's German message.
ParsedProject parseProject(std::string_view text, const std::vector<TemplateDef>& templates);

// "C:\Daten\Türschild.KANTHOLZ" -> "Türschild"
std::string projectNameFromPath(std::string_view path);
// "plan" -> "plan.kantholz"; a path already ending in .kantholz (any case) stays.
std::string withProjectExtension(std::string_view path);

// The values the editor keeps for a template: defaults overlaid with the
// given values (as the editor opens a project).
ParamValues projectValues(const TemplateDef& def, const ParamValues& given);

}  // namespace kantholz::editor
