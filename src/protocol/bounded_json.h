// JSON from outside (request bodies, answers, stored records) parsed with a
// limit on nesting: deeper text is refused before its depth can exhaust the
// stack of nlohmann's recursive writer and destructor.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace kantholz::protocol {

// The parsed text as `JsonT` (nlohmann::json or ordered_json), or a
// discarded value when it is not JSON or nests deeper than `maxDepth`.
template <class JsonT>
JsonT parseBoundedJson(std::string_view text, int maxDepth) {
  struct TooDeep {};
  try {
    return JsonT::parse(
        text.begin(), text.end(),
        [maxDepth](int depth, typename JsonT::parse_event_t, JsonT&) {
          if (depth > maxDepth) throw TooDeep{};
          return true;
        },
        false);
  } catch (const TooDeep&) {
    return JsonT(JsonT::value_t::discarded);
  }
}

}  // namespace kantholz::protocol
