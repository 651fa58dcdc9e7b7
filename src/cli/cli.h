// kantholz-cli: builds any template without a window and writes STL or 3MF.
//
//   kantholz-cli list
//   kantholz-cli params <template-id>
//   kantholz-cli build <template-id> [key=value ...] --out FILE.stl|FILE.3mf
//       [--slicer prusa|bambu|orca|creality|cura] [--mode single|multi]
//       [--layer MM] [--first-layer MM]
//   kantholz-cli build --project FILE.kantholz --out FILE.stl|FILE.3mf
//   kantholz-cli check FILE.kantholz
//
// Exit status: 0 done, 1 the build or the write failed, 2 wrong usage
// (unknown template, key or option, a value of the wrong type, a project
// file that the reader refuses).
#pragma once

#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "editor/print_plan.h"
#include "templates/model.h"

namespace kantholz::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Reads a number written with a decimal point ("12", "-3.5", "1e3"); the
// whole text must be the number and it must be finite.
std::optional<double> parseNumber(std::string_view text);

// Checks one "key=value" argument against the template's parameters and, when
// it fits, sets the value. Returns the message for the user when it does not:
// no "=", an unknown key, a number that is none, a select value that is not
// among the options, a flag other than true/false.
std::optional<std::string> applyAssignment(const TemplateDef& def, std::string_view argument, ParamValues& values);

// A number outside its parameter's limits: a warning (the build clamps it),
// or nothing.
std::optional<std::string> rangeWarning(const TemplateDef& def, std::string_view key, double value);

// The print settings a 3MF is laid out for: the stored ones (the text of
// "kantholz.print") with the options "slicer", "mode", "layer" and
// "first-layer" laid over them. The message for the user when a value is
// none of the choices or no height (layer above 0, first layer 0 or above,
// both at most 10 mm).
std::variant<editor::PrintSettings, std::string> printSettingsFor(std::string_view stored,
                                                                  const std::map<std::string, std::string>& options);

// "{w} × {h} × {z} mm", each with at most one decimal and a decimal comma.
std::string sizeText(const BuildResult& result);
// Sum of the parts' volumes in cm³.
double volumeCm3(const BuildResult& result);

// The whole program over the catalogue; `args` without the program name.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// The same over another list of templates.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        const std::vector<TemplateDef>& templates);

}  // namespace kantholz::cli
