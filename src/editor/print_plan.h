// Print settings for two-colour plates, the colour-change plan and the
// step-by-step guides for the five slicers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "templates/model.h"

namespace kantholz::editor {

inline constexpr const char* kPrintSettingsKey = "kantholz.print";

struct PrintSettings {
  std::string mode = "single";      // "single": pause; "multi": multi-colour printer
  std::string slicer = "creality";  // see slicers()
  double layer = 0.2;               // layer height, mm
  double firstLayer = 0;            // 0: same as `layer`
  bool operator==(const PrintSettings&) const = default;
};

struct Choice {
  std::string value;
  std::string label;
};

const std::vector<Choice>& printerModes();
const std::vector<Choice>& slicers();
// The layer heights offered, 0.08 … 0.32 mm.
const std::vector<double>& layerHeights();
// "0,08 mm"
std::string layerHeightLabel(double h);

// Stored members overlaid on the defaults; unreadable text, unknown choices
// and heights that are not positive numbers keep the defaults.
PrintSettings parsePrintSettings(std::string_view text);
std::string serializePrintSettings(const PrintSettings& settings);

struct ColorChangePlan {
  int layer = 2;                  // first layer printed in the new colour (first layer = 1)
  double top = 0;                 // that layer's upper height, mm, to 0.001
  std::optional<double> suggest;  // nearest layer boundary when h lies inside a layer, to 0.01
};

ColorChangePlan colorChangePlan(double h, double layer, double firstLayer);

// Rounding of the texts: halves upwards.
double roundDecimals(double x, int digits);
// Two decimals, decimal comma: "2,20".
std::string formatTwoDecimals(double x);
// At least two decimals, at most three: "2,20", "2,285".
std::string formatAtLeastTwoDecimals(double x);

// The summary's "Farbwechsel" figure.
std::string colorChangeSummary(const PrintSettings& settings, double colorChangeAt);

// A button of the guide that sets one template value.
struct ValueFix {
  std::string label;
  std::string key;
  ParamValue value;
};

struct PrintGuide {
  // Mode "single" with a flush plate: only this warning and the fix.
  bool flushBlocked = false;
  std::optional<ColorChangePlan> plan;
  // Key figures: label, value text (mode "single" only).
  std::vector<std::pair<std::string, std::string>> figures;
  std::optional<std::string> warning;
  std::optional<ValueFix> fix;
  std::vector<std::string> steps;
  std::vector<std::string> tips;
};

// The guide of the print panel for a result with a colour change at
// `colorChangeAt`; `thickness` is the plate thickness when known.
PrintGuide printGuide(const PrintSettings& settings, const ParamValues& values, double colorChangeAt,
                      std::optional<double> thickness);

}  // namespace kantholz::editor
