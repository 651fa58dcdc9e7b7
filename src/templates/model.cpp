/*
 * Holds template parameter values as an ordered key list of numbers, flags or text, and reads each
 * back in whatever form the caller asks for, converting the way form fields do. Builder functions
 * create parameter definitions and visibility rules that test the current values, and
 * clampedNumber bounds a number to its definition's range. While a StrictKeys object is alive on a
 * thread, reading a missing key throws instead of giving a fallback. The building helpers move
 * solids so their combined bounding box starts at the origin, record its size and shift any label
 * face by the same offset.
 */
#include "templates/model.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace kantholz {

// --- values ---------------------------------------------------------------

ParamValues::ParamValues(std::initializer_list<Entry> entries) {
  // Entries go through set, so a key repeated in the list keeps its first position but takes the
  // last value.
  for (const auto& [key, value] : entries) set(key, value);
}

// Linear search over entries in insertion order; null when no entry has the key.
const ParamValue* ParamValues::find(std::string_view key) const {
  for (const auto& entry : entries_) {
    if (entry.first == key) return &entry.second;
  }
  return nullptr;
}

// Replacing in place keeps a key's original position, and only a new key is appended, so keys stay
// unique.
void ParamValues::set(std::string_view key, ParamValue value) {
  for (auto& entry : entries_) {
    if (entry.first == key) {
      entry.second = std::move(value);
      return;
    }
  }
  entries_.emplace_back(std::string(key), std::move(value));
}

void ParamValues::erase(std::string_view key) {
  // Every entry with the key is removed; since set keeps keys unique, that is at most one.
  std::erase_if(entries_, [&](const Entry& entry) { return entry.first == key; });
}

// Values from other win; keys that exist only here stay untouched.
void ParamValues::overlay(const ParamValues& other) {
  for (const auto& [key, value] : other) set(key, value);
}

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A text read as a number the way a form field is: surrounding white space
// ignored, blank -> 0, anything that is not entirely a number -> NaN.
double parseNumber(std::string_view text) {
  // Trace: " -1e3 " trims to "-1e3", the sign is noted and stripped, from_chars reads 1000, and
  // the result is -1000.
  text = trimmed(text);
  if (text.empty()) return 0;
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Only the exact spelling "Infinity", after an optional sign, is infinite; "inf" fails the digit
  // check below and gives NaN.
  if (text == "Infinity") {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  // Only plain decimal notation: from_chars would otherwise take "inf"/"nan".
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.')) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  double value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
  // Trailing characters make the whole text NaN, so "12px" is NaN rather than 12.
  if (ptr != end) return std::numeric_limits<double>::quiet_NaN();
  // Examples: "1e400" has no '-' after the exponent and becomes infinity; "1e-400" becomes 0, as
  // does a long "0.000…1" without an exponent.
  if (ec == std::errc::result_out_of_range) {
    // Beyond what a double holds: a negative exponent or a leading "0." means
    // too small (0), anything else too large (infinity).
    const auto e = text.find_first_of("eE");
    const bool tiny = e != std::string_view::npos ? text.substr(e + 1).starts_with('-')
                                                  : text.front() == '.' || text.starts_with("0");
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (ec != std::errc()) {
    // Any other error, such as a lone "." or "1e", gives NaN.
    return std::numeric_limits<double>::quiet_NaN();
  }
  // The sign is applied after parsing because it was stripped for the leading-digit check, so "-0"
  // gives -0.0.
  return negative ? -value : value;
}

// Shortest text that reads back as the same number, in plain notation for
// everyday magnitudes ("2", "0.5", "1000000").
std::string numberText(double value) {
  if (std::isnan(value)) return "NaN";
  // NaN and infinities use the same spellings parseNumber accepts, so infinite values read back.
  // Zero, including -0, gives "0".
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  if (value == 0) return "0";
  char buffer[400];
  const double magnitude = std::fabs(value);
  // Examples: 1000000 gives "1000000", 0.5 gives "0.5", and 1e-7 switches to scientific form,
  // "1e-07".
  const auto format = magnitude >= 1e-6 && magnitude < 1e21 ? std::chars_format::fixed : std::chars_format::scientific;
  auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, format);
  (void)ec;
  return std::string(buffer, ptr);
}

// Counts the StrictKeys scopes alive on this thread, so scopes can nest and other threads are
// unaffected.
thread_local int strictKeyScopes = 0;

// The value of `key`; null when missing, which under StrictKeys throws.
const ParamValue* lookUp(const ParamValues& values, std::string_view key) {
  const ParamValue* value = values.find(key);
  // Only a missing key throws; a present key of another type is converted, not rejected.
  if (!value && strictKeyScopes > 0) throw std::out_of_range("unknown parameter key \"" + std::string(key) + "\"");
  return value;
}

}  // namespace

StrictKeys::StrictKeys() { ++strictKeyScopes; }
StrictKeys::~StrictKeys() { --strictKeyScopes; }
bool StrictKeys::active() { return strictKeyScopes > 0; }

// Missing key gives NaN, a flag gives 1 or 0, and text is parsed, so "" gives 0 and "abc" gives
// NaN.
double numberValue(const ParamValues& values, std::string_view key) {
  const ParamValue* value = lookUp(values, key);
  if (!value) return std::numeric_limits<double>::quiet_NaN();
  if (const double* number = std::get_if<double>(value)) return *number;
  if (const bool* flag = std::get_if<bool>(value)) return *flag ? 1.0 : 0.0;
  return parseNumber(std::get<std::string>(*value));
}

// Missing key gives empty text, and a number goes through numberText, so 2.0 becomes "2".
std::string textValue(const ParamValues& values, std::string_view key) {
  const ParamValue* value = lookUp(values, key);
  if (!value) return {};
  if (const std::string* text = std::get_if<std::string>(value)) return *text;
  if (const bool* flag = std::get_if<bool>(value)) return *flag ? "true" : "false";
  return numberText(std::get<double>(*value));
}

// Only a stored bool true counts; the number 1 or the text "true" both give false.
bool flagValue(const ParamValues& values, std::string_view key) {
  const ParamValue* value = lookUp(values, key);
  if (!value) return false;
  const bool* flag = std::get_if<bool>(value);
  return flag && *flag;
}

int wholeNumber(const ParamValues& values, std::string_view key, int least) {
  const double n = numberValue(values, key);
  // lround rounds half away from zero, so 2.5 gives 3 and -2.5 gives -3, before raising to least.
  // NaN or infinity gives least.
  return std::isfinite(n) ? std::max(least, static_cast<int>(std::lround(n))) : least;
}

// Uses the first definition with the key. With min 1 and max 10, "15" gives 10 and "x" gives the
// default. That default must hold a double, or std::get throws bad_variant_access.
double clampedNumber(const std::vector<ParamDef>& params, const ParamValues& values, std::string_view key) {
  for (const ParamDef& def : params) {
    if (def.key != key) continue;
    const double x = numberValue(values, key);
    if (std::isnan(x)) return std::get<double>(def.defaultValue);
    return std::clamp(x, def.min, def.max);
  }
  // A key with no definition throws under StrictKeys; otherwise its raw, unclamped number is
  // returned.
  if (StrictKeys::active()) throw std::out_of_range("no parameter \"" + std::string(key) + "\" in the definition");
  return numberValue(values, key);
}

int clampedCount(const std::vector<ParamDef>& params, const ParamValues& values, std::string_view key) {
  // The clamped value is rounded, so 3.5 gives 4; the range bounds are not rounded first.
  return static_cast<int>(std::lround(clampedNumber(params, values, key)));
}

// --- parameters -----------------------------------------------------------

ParamDef numberParam(std::string key, std::string label, std::string group, double def, double min, double max,
                     double step, std::string unit) {
  ParamDef p;
  p.key = std::move(key);
  p.label = std::move(label);
  p.group = std::move(group);
  p.type = ParamType::Number;
  p.defaultValue = def;
  p.min = min;
  p.max = max;
  p.step = step;
  p.unit = std::move(unit);
  return p;
}

ParamDef selectParam(std::string key, std::string label, std::string group, std::string def,
                     std::vector<SelectOption> options) {
  ParamDef p;
  p.key = std::move(key);
  p.label = std::move(label);
  p.group = std::move(group);
  p.type = ParamType::Select;
  p.defaultValue = std::move(def);
  p.options = std::move(options);
  return p;
}

ParamDef boolParam(std::string key, std::string label, std::string group, bool def) {
  ParamDef p;
  p.key = std::move(key);
  p.label = std::move(label);
  p.group = std::move(group);
  p.type = ParamType::Bool;
  p.defaultValue = def;
  return p;
}

ParamDef textParam(std::string key, std::string label, std::string group, std::string def) {
  ParamDef p;
  p.key = std::move(key);
  p.label = std::move(label);
  p.group = std::move(group);
  p.type = ParamType::Text;
  p.defaultValue = std::move(def);
  return p;
}

// Each rule owns a copy of its key and reads the values only when it is called.
Visibility whenOn(std::string key) {
  return [key = std::move(key)](const ParamValues& values) { return flagValue(values, key); };
}

Visibility whenIs(std::string key, std::vector<std::string> accepted) {
  return [key = std::move(key), accepted = std::move(accepted)](const ParamValues& values) {
    // Numbers compare in their numberText form, so a stored 2 matches "2" but not "2.0".
    const std::string value = textValue(values, key);
    return std::find(accepted.begin(), accepted.end(), value) != accepted.end();
  };
}

Visibility whenNot(std::string key, std::string value) {
  return [key = std::move(key), value = std::move(value)](const ParamValues& values) {
    // A missing key reads as empty text, so the field shows unless value itself is empty.
    return textValue(values, key) != value;
  };
}

Visibility whenPositive(std::string key) {
  // NaN (missing or not a number) compares false, so the field stays hidden.
  return [key = std::move(key)](const ParamValues& values) { return numberValue(values, key) > 0; };
}

Visibility whenText(std::string key) {
  // Text made only of white space counts as empty and hides the field.
  return [key = std::move(key)](const ParamValues& values) { return !trimmed(textValue(values, key)).empty(); };
}

Visibility allOf(std::vector<Visibility> rules) {
  return [rules = std::move(rules)](const ParamValues& values) {
    // Empty rule entries count as satisfied, so an empty list always shows the field.
    return std::all_of(rules.begin(), rules.end(), [&](const Visibility& rule) { return !rule || rule(values); });
  };
}

// --- palette --------------------------------------------------------------

const std::vector<PaletteColor>& colorPalette() {
  // Built once on first call; this order becomes the option order in colorParam.
  static const std::vector<PaletteColor> palette = {
      {"#F2F1EC", "Weiß"}, {"#1E1F22", "Schwarz"}, {"#8D9096", "Grau"}, {"#D8322E", "Rot"},  {"#FF7A1A", "Orange"},
      {"#F5C523", "Gelb"}, {"#2E9E4F", "Grün"},    {"#2563D9", "Blau"}, {"#7B4FD6", "Lila"}, {"#C8A878", "Holz"},
  };
  return palette;
}

ParamDef colorParam() {
  std::vector<SelectOption> options;
  for (const auto& color : colorPalette()) options.push_back({color.value, color.label});
  // The key "color" is the one partColor reads.
  return selectParam("color", "Farbe", "Farbe", kDefaultColor, std::move(options));
}

// --- building -------------------------------------------------------------

namespace {

// Where the result's bounding box starts; solids and label face move by its
// negative. An empty result stays where it is.
geo::Vec3 originOffset(const geo::Box& box) {
  // Example: a box with min (-5, 2, 0) gives the offset (5, -2, 0).
  return box.isEmpty() ? geo::Vec3{} : geo::Vec3{-box.min.x, -box.min.y, -box.min.z};
}

std::optional<LabelFace> shiftedFace(std::optional<LabelFace> face, geo::Vec3 offset) {
  if (!face) return face;
  face->origin = face->origin + offset;
  // Terraces hold only x/y regions, so any vertical shift drops them; a horizontal shift moves
  // each region.
  if (offset.z != 0) face->terraces.clear();
  for (geo::Terrace& t : face->terraces) t.region = t.region.translate({offset.x, offset.y});
  return face;
}

void fillExtent(BuildResult& result, const geo::Box& box) {
  const geo::Vec3 size = box.size();
  // A translation leaves the size unchanged, so the pre-shift box gives width, depth and height as
  // surfaceZ.
  result.size = {size.x, size.y};
  result.surfaceZ = size.z;
}

}  // namespace

BuildResult singlePartResult(const geo::Solid& solid, const std::string& color, std::vector<std::string> notes,
                             const std::string& name, std::optional<LabelFace> face) {
  const geo::Box box = solid.boundingBox();
  const geo::Vec3 offset = originOffset(box);
  // Offset and extent come from the solid's box before simplification with tolerance 0.001.
  const geo::Solid placed = solid.simplify(0.001).translate(offset);

  BuildResult result;
  result.parts.push_back({name, color, std::nullopt, placed});
  result.display.push_back({color, placed, std::nullopt, false});
  fillExtent(result, box);
  result.notes = std::move(notes);
  result.labelFace = shiftedFace(std::move(face), offset);
  return result;
}

BuildResult multiPartResult(const std::vector<NamedSolid>& parts, const std::string& color,
                            std::vector<std::string> notes, std::optional<LabelFace> face) {
  geo::Box box;
  // The union starts at the first non-empty part box and grows from there. Empty boxes are skipped
  // so they cannot widen it; if all are empty, the offset is zero.
  for (const auto& part : parts) {
    const geo::Box b = part.solid.boundingBox();
    if (b.isEmpty()) continue;
    if (box.isEmpty()) {
      box = b;
      continue;
    }
    box.min = {std::min(box.min.x, b.min.x), std::min(box.min.y, b.min.y), std::min(box.min.z, b.min.z)};
    box.max = {std::max(box.max.x, b.max.x), std::max(box.max.y, b.max.y), std::max(box.max.z, b.max.z)};
  }
  const geo::Vec3 offset = originOffset(box);

  BuildResult result;
  for (const auto& part : parts) {
    // Every part moves by the same offset, so the parts keep their positions relative to each
    // other.
    const geo::Solid placed = part.solid.simplify(0.001).translate(offset);
    result.parts.push_back({part.name, color, part.group, placed});
    result.display.push_back({color, placed, std::nullopt, false});
  }
  fillExtent(result, box);
  result.notes = std::move(notes);
  result.labelFace = shiftedFace(std::move(face), offset);
  return result;
}

// --- templates ------------------------------------------------------------

ParamValues defaultValues(const TemplateDef& def) {
  ParamValues values;
  // Definitions are applied in order, so for a duplicated key the last default wins.
  for (const auto& param : def.params) values.set(param.key, param.defaultValue);
  return values;
}

std::string partColor(const ParamValues& values) {
  std::string color = textValue(values, "color");
  // A missing or empty color falls back to kDefaultColor; a stored number would come back as its
  // number text.
  return color.empty() ? std::string(kDefaultColor) : color;
}

std::vector<ParamDef> paramList(std::initializer_list<std::vector<ParamDef>> pieces) {
  std::vector<ParamDef> list;
  // Pieces are joined in order; duplicate keys are kept.
  for (const auto& piece : pieces) list.insert(list.end(), piece.begin(), piece.end());
  return list;
}

}  // namespace kantholz
