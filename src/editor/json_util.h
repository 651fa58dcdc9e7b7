// Small JSON helpers of the editor's records.
#pragma once

#include <cmath>
#include <string_view>

#include <nlohmann/json.hpp>

#include "plate/element.h"
#include "protocol/bounded_json.h"
#include "templates/model.h"

namespace kantholz::editor {

using Json = nlohmann::ordered_json;

// A whole number within the exact range as an integer, so that 86 is written
// "86" and not "86.0"; other numbers in their shortest exact form.
inline Json numberJson(double x) {
  if (std::isfinite(x) && x == std::floor(x) && std::fabs(x) < 9007199254740992.0) return static_cast<long long>(x);
  return x;
}

// Records nest a few levels; deeper text is refused before its depth can
// exhaust the stack of the recursive JSON writer and destructor.
inline constexpr int kMaxJsonDepth = 256;

// The parsed text, or a discarded value when it is not JSON or nests deeper
// than kMaxJsonDepth.
inline Json parseJsonLimited(std::string_view text) { return protocol::parseBoundedJson<Json>(text, kMaxJsonDepth); }

inline Json paramValueJson(const ParamValue& v) {
  if (const double* d = std::get_if<double>(&v)) return numberJson(*d);
  if (const bool* b = std::get_if<bool>(&v)) return *b;
  return std::get<std::string>(v);
}

// A stored value as a parameter value; none for other kinds of JSON value.
inline std::optional<ParamValue> paramValueFromJson(const Json& v) {
  if (v.is_boolean()) return ParamValue(v.get<bool>());
  if (v.is_number()) return ParamValue(v.get<double>());
  if (v.is_string()) return ParamValue(v.get<std::string>());
  return std::nullopt;
}

}  // namespace kantholz::editor
