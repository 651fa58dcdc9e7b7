/*
 * Turns a template, its values and its elements into the project record's JSON text, and reads
 * such text back. The two-argument-shorter serializeProject stamps the current time with
 * isoTimestamp and hands over to the full form. parseProject checks format, version and template
 * in that order and throws ProjectFileError with a German message at the first check that fails.
 * Once the template is known, it keeps each value or element it can accept and skips the rest
 * instead of throwing. The path helpers match the .kantholz extension without regard to ASCII
 * case, and projectValues overlays given values on the template defaults.
 */
#include "editor/project_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "editor/json_util.h"
#include "plate/element.h"
#include "plate/element_json.h"

namespace kantholz::editor {
namespace {

// True only for a Text parameter of this template that is marked secret; a key that names no
// parameter of the template is not secret, so it is still written.
bool isSecretKey(const TemplateDef& def, std::string_view key) {
  for (const ParamDef& p : def.params)
    if (p.key == key && p.type == ParamType::Text && p.secret) return true;
  return false;
}

// Compares the last nine characters with ".kantholz", folding only ASCII capitals, so ".KANTHOLZ"
// matches; a path shorter than the extension never matches.
bool endsWithProjectExtension(std::string_view path) {
  constexpr std::string_view ext = ".kantholz";
  if (path.size() < ext.size()) return false;
  const std::string_view tail = path.substr(path.size() - ext.size());
  for (std::size_t i = 0; i < ext.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ext[i]) return false;
  }
  return true;
}

// The template member as the error message shows it: a string as it is, a missing or null member
// as empty text, any other JSON value as its compact dump.
std::string templateIdText(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "";
  return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::string isoTimestamp(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
  // Rounds the seconds down and keeps the milliseconds non-negative for times before the epoch: ms
  // = -1500 gives secs = -1 - 1 = -2 and millis = (-500 + 1000) % 1000 = 500, i.e. -2 s + 0.5 s.
  const std::time_t secs = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
  const int millis = static_cast<int>(((ms % 1000) + 1000) % 1000);
  std::tm tm{};
  // UTC, matching the trailing "Z" of the format.
  gmtime_r(&secs, &tm);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
  return buf;
}

std::string serializeProject(const TemplateDef& def, const ParamValues& values, const ElementList& elements,
                             std::string_view appVersion) {
  return serializeProject(def, values, elements, appVersion, isoTimestamp(std::chrono::system_clock::now()));
}

std::string serializeProject(const TemplateDef& def, const ParamValues& values, const ElementList& elements,
                             std::string_view appVersion, std::string_view saved) {
  Json record = Json::object();
  record["format"] = kProjectFormat;
  record["version"] = kProjectVersion;
  record["app"] = std::string(appVersion);
  record["template"] = def.id;
  Json vals = Json::object();
  // Secret text values never reach the file; every other value is written, including keys that
  // name no parameter of the template.
  for (const auto& [key, value] : values)
    if (!isSecretKey(def, key)) vals[key] = paramValueJson(value);
  record["values"] = std::move(vals);
  record["elements"] = elementsToJson(elements);
  record["saved"] = std::string(saved);
  // Invalid UTF-8 is replaced rather than throwing, so serializing never fails on text content.
  return record.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

ParsedProject parseProject(std::string_view text, const std::vector<TemplateDef>& templates) {
  // A byte order mark is not part of the text (text decoding drops it).
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // A discarded value marks text the limited parser did not accept.
  const Json record = parseJsonLimited(text);
  if (record.is_discarded()) throw ProjectFileError("Die Datei ist kein gültiges Kantholz-Projekt.");

  // A record that is not an object, or whose format is missing, not a string or not
  // kProjectFormat, is refused as not a project at all.
  const Json* format = record.is_object() && record.contains("format") ? &record["format"] : nullptr;
  if (!format || !format->is_string() || format->get_ref<const std::string&>() != kProjectFormat)
    throw ProjectFileError("Die Datei ist kein Kantholz-Projekt.");

  // Only a numeric version above kProjectVersion is refused: 2 or 1.5 throws, while 1, 0 or a
  // missing or non-numeric version reads on.
  if (auto it = record.find("version"); it != record.end() && it->is_number() && it->get<double>() > kProjectVersion)
    throw ProjectFileError(
        "Das Projekt wurde mit einer neueren Kantholz-Version gespeichert. Bitte Kantholz aktualisieren.");

  const auto templateMember = record.find("template");
  // A missing member becomes a null Json, which cannot match and shows as empty text in the
  // message.
  const Json templateId = templateMember != record.end() ? *templateMember : Json();
  const TemplateDef* def = nullptr;
  // Only a string id can match, and the first template with that id in the catalogue wins.
  if (templateId.is_string())
    for (const TemplateDef& t : templates)
      if (t.id == templateId.get_ref<const std::string&>()) {
        def = &t;
        break;
      }
  if (!def) throw ProjectFileError("Die Vorlage „" + templateIdText(templateId) + "“ gibt es in dieser Version nicht.");

  ParsedProject out;
  out.def = def;
  if (auto vals = record.find("values"); vals != record.end() && vals->is_object()) {
    // Values are taken in the template's parameter order; file members that name no parameter are
    // dropped, and a member of the wrong JSON type is skipped.
    for (const ParamDef& p : def->params) {
      const auto it = vals->find(p.key);
      if (it == vals->end()) continue;
      const Json& v = *it;
      switch (p.type) {
        case ParamType::Number:
          if (v.is_number()) {
            const double x = v.get<double>();
            // Non-finite numbers are dropped; others are clamped, with the upper bound raised to
            // min when max lies below it so clamp gets lo <= hi. With min 2 and max 10, 12 gives
            // 10 and -1 gives 2.
            if (std::isfinite(x)) out.values.set(p.key, std::clamp(x, p.min, std::max(p.min, p.max)));
          }
          break;
        case ParamType::Bool:
          if (v.is_boolean()) out.values.set(p.key, v.get<bool>());
          break;
        case ParamType::Text:
          if (v.is_string()) out.values.set(p.key, v.get<std::string>());
          break;
        case ParamType::Select:
          // A select value is kept only when it equals one of the parameter's options.
          if (v.is_string())
            for (const SelectOption& o : p.options)
              if (o.value == v.get_ref<const std::string&>()) {
                out.values.set(p.key, o.value);
                break;
              }
          break;
      }
    }
  }
  // Elements are read only from an array; any other form leaves the list empty.
  if (auto els = record.find("elements"); els != record.end() && els->is_array()) out.elements = elementsFromJson(*els);
  if (auto app = record.find("app"); app != record.end() && app->is_string()) out.app = app->get<std::string>();
  return out;
}

// Takes the text after the last slash or backslash and strips the extension in any case:
// "/home/a/Plan.KANTHOLZ" gives "Plan", while "Plan.txt" stays whole.
std::string projectNameFromPath(std::string_view path) {
  const auto slash = path.find_last_of("\\/");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (endsWithProjectExtension(name)) name.remove_suffix(std::string_view(".kantholz").size());
  return std::string(name);
}

std::string withProjectExtension(std::string_view path) {
  std::string out(path);
  // Appends only when the extension is missing, so "plan.KANTHOLZ" is returned unchanged rather
  // than doubled.
  if (!endsWithProjectExtension(path)) out += ".kantholz";
  return out;
}

ParamValues projectValues(const TemplateDef& def, const ParamValues& given) {
  // Defaults come first so that parameters absent from `given` keep a value.
  ParamValues values = defaultValues(def);
  values.overlay(given);
  return values;
}

}  // namespace kantholz::editor
