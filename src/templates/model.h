// The template and parameter model: what every template of the catalogue is
// made of, the value map the editor keeps, and the build result that the
// preview, the print hints and the exporters read.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "geometry/kernel.h"
#include "geometry/terrace.h"

namespace kantholz::lettering {
class Font;
}

namespace kantholz {

struct PlateElement;  // one freely placed plate element (plate/element.h)
using ElementList = std::vector<PlateElement>;

// --- values ---------------------------------------------------------------

using ParamValue = std::variant<double, bool, std::string>;

// Parameter key -> value, in insertion order (the template's parameter order
// when made by defaultValues). Setting an existing key keeps its position.
class ParamValues {
 public:
  using Entry = std::pair<std::string, ParamValue>;

  ParamValues() = default;
  ParamValues(std::initializer_list<Entry> entries);

  const ParamValue* find(std::string_view key) const;
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  void set(std::string_view key, ParamValue value);
  void erase(std::string_view key);
  // Copies every entry of `other` over this map (presets, stored values).
  void overlay(const ParamValues& other);

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  bool operator==(const ParamValues& other) const = default;

 private:
  std::vector<Entry> entries_;
};

// The value accessors below, and through them the builds, read values by key.
// A missing key gives NaN, "" or false so that an old or hand-edited project
// still builds. While a StrictKeys lives on the thread, reading a key the
// values do not hold throws std::out_of_range naming it instead: the tests
// build with the full values of a definition under it, so that a misspelt
// key in a template fails there.
class StrictKeys {
 public:
  StrictKeys();
  ~StrictKeys();
  StrictKeys(const StrictKeys&) = delete;
  StrictKeys& operator=(const StrictKeys&) = delete;
  static bool active();
};

// A number unchanged, a numeric text as its number ("2" -> 2, "" -> 0),
// true -> 1, false -> 0; a missing key or a non-numeric text -> NaN.
double numberValue(const ParamValues& values, std::string_view key);
// The value as text; empty when missing. Numbers in their shortest form.
std::string textValue(const ParamValues& values, std::string_view key);
// A flag as stored; a missing or non-flag value is false.
bool flagValue(const ParamValues& values, std::string_view key);
// A count: the number rounded to a whole number and at least `least`;
// `least` when the value is missing or not a number.
int wholeNumber(const ParamValues& values, std::string_view key, int least = 1);

// --- parameters -----------------------------------------------------------

enum class ParamType { Number, Select, Bool, Text };

struct SelectOption {
  std::string value;
  std::string label;
};

using Visibility = std::function<bool(const ParamValues&)>;

struct ParamDef {
  std::string key;
  std::string label;
  std::string group;
  ParamType type = ParamType::Number;
  ParamValue defaultValue = 0.0;
  double min = 0;
  double max = 0;
  double step = 0;
  std::string unit;
  std::vector<SelectOption> options;
  Visibility visible;  // empty: always visible
  std::string hint;
  bool multiline = false;
  std::string placeholder;
  bool secret = false;

  bool isVisible(const ParamValues& values) const { return !visible || visible(values); }

  // Chainable refinements for readable parameter tables.
  ParamDef& when(Visibility rule) & {
    visible = std::move(rule);
    return *this;
  }
  ParamDef&& when(Visibility rule) && {
    visible = std::move(rule);
    return std::move(*this);
  }
  ParamDef&& withHint(std::string text) && {
    hint = std::move(text);
    return std::move(*this);
  }
  ParamDef&& withPlaceholder(std::string text) && {
    placeholder = std::move(text);
    return std::move(*this);
  }
  ParamDef&& asMultiline() && {
    multiline = true;
    return std::move(*this);
  }
  ParamDef&& asSecret() && {
    secret = true;
    return std::move(*this);
  }
};

// The value of the number parameter `key` of `params`, clamped to its
// limits; its default when the value is missing or not a number (an old or
// hand-edited project file).
double clampedNumber(const std::vector<ParamDef>& params, const ParamValues& values, std::string_view key);
// The same, rounded to a whole number.
int clampedCount(const std::vector<ParamDef>& params, const ParamValues& values, std::string_view key);

ParamDef numberParam(std::string key, std::string label, std::string group, double def, double min, double max,
                     double step, std::string unit = {});
ParamDef selectParam(std::string key, std::string label, std::string group, std::string def,
                     std::vector<SelectOption> options);
ParamDef boolParam(std::string key, std::string label, std::string group, bool def);
ParamDef textParam(std::string key, std::string label, std::string group, std::string def = {});

// The forms a visibility rule takes.
Visibility whenOn(std::string key);                                   // flag is on
Visibility whenIs(std::string key, std::vector<std::string> values);  // select is one of
Visibility whenNot(std::string key, std::string value);               // select differs
Visibility whenPositive(std::string key);                             // number > 0
Visibility whenText(std::string key);                                 // text not blank
Visibility allOf(std::vector<Visibility> rules);

struct Preset {
  std::string label;
  ParamValues values;  // a partial map: keys it does not name keep their value
};

// --- palette --------------------------------------------------------------

struct PaletteColor {
  std::string value;  // "#RRGGBB"
  std::string label;
};

const std::vector<PaletteColor>& colorPalette();
inline constexpr const char* kDefaultColor = "#8D9096";
// The colour parameter that closes every template but the plate.
ParamDef colorParam();
// The colour a build gives its parts: the `color` value, else the default.
std::string partColor(const ParamValues& values);

// Parameter lists joined in order (a template's rows, mountingParams, …).
std::vector<ParamDef> paramList(std::initializer_list<std::vector<ParamDef>> pieces);

// --- building -------------------------------------------------------------

struct BuildContext {
  const lettering::Font* font = nullptr;  // the lettering font; null when not loaded
};

struct ModelPart {
  std::string name;
  std::string color;
  std::optional<std::string> group;
  geo::Solid solid;
  // The key the exporter groups parts by: the group, or else the name.
  const std::string& groupKey() const { return group ? *group : name; }
};

struct DisplayPart {
  std::string color;
  geo::Solid solid;
  std::optional<std::string> id;  // plate element id
  bool ghost = false;
};

struct LabelFace {
  geo::Vec3 origin = {};
  geo::Vec3 normal = {};
  geo::Vec3 up = {};
  double w = 0;
  double h = 0;
  std::optional<double> maxDepth = std::nullopt;
  int part = 0;
  bool engraveOnly = false;
  // The part as terraces standing on z = 0, where it is built as one: an
  // engraving into a face that looks up is then cut from them, which is
  // quicker than cutting the finished mesh.
  std::vector<geo::Terrace> terraces = {};
};

struct ElementBounds {
  double cx = 0;
  double cy = 0;
  double w = 0;
  double h = 0;
};

struct Size2 {
  double w = 0;
  double h = 0;
};

struct BuildResult {
  std::vector<ModelPart> parts;
  std::vector<DisplayPart> display;
  Size2 size;
  std::map<std::string, ElementBounds> bounds;
  double surfaceZ = 0;
  std::optional<double> colorChangeAt;
  std::vector<std::string> notes;
  std::optional<LabelFace> labelFace;
};

struct NamedSolid {
  std::string name;
  geo::Solid solid;
  std::optional<std::string> group;
};

BuildResult singlePartResult(const geo::Solid& solid, const std::string& color, std::vector<std::string> notes = {},
                             const std::string& name = "Teil", std::optional<LabelFace> face = std::nullopt);
BuildResult multiPartResult(const std::vector<NamedSolid>& parts, const std::string& color,
                            std::vector<std::string> notes = {}, std::optional<LabelFace> face = std::nullopt);

// --- templates ------------------------------------------------------------

using BuildFn = std::function<BuildResult(const BuildContext&, const ParamValues&, const ElementList&)>;

// The plate's element support.
struct ElementSupport {
  std::function<ElementList()> defaults;
  std::function<ElementList(const BuildContext&, const ParamValues&, const ElementList&)> layout;
};

struct TemplateDef {
  std::string id = {};
  std::string name = {};
  std::string description = {};
  std::string category = {};
  std::string keywords = {};
  std::vector<ParamDef> params = {};
  std::vector<Preset> presets = {};
  bool label = false;
  BuildFn build = {};
  std::optional<ElementSupport> elements = std::nullopt;
};

// key -> default for each parameter in list order; a later definition of a
// key overwrites an earlier one.
ParamValues defaultValues(const TemplateDef& def);

}  // namespace kantholz
