// JSON as the library reads and writes it: nlohmann's ordered_json, so that a
// project record keeps its member order on its way through the server and
// the item database.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "protocol/bounded_json.h"

namespace kantholz::library {

using Json = nlohmann::ordered_json;

// Answers and stored records nest a few levels; deeper text is refused before
// its depth can exhaust the stack of the recursive writer and destructor.
inline constexpr int kMaxJsonDepth = 256;

// The parsed text, or a discarded value when it is not JSON or nests deeper
// than kMaxJsonDepth.
inline Json parseJson(std::string_view text) { return protocol::parseBoundedJson<Json>(text, kMaxJsonDepth); }

// The text as a JSON object; an empty object when it is empty, not JSON or
// not an object.
inline Json parseJsonObject(std::string_view text) {
  Json j = parseJson(text);
  if (j.is_discarded() || !j.is_object()) return Json::object();
  return j;
}

// A text member, or none when it is missing or not a text.
inline std::optional<std::string> textMember(const Json& j, const char* key) {
  if (!j.is_object()) return std::nullopt;
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace kantholz::library
