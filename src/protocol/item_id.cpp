/*
 * Tests the length first, then every byte against ASCII ranges only, so a multi-byte UTF-8 letter
 * or a space refuses the id.
 */
#include "protocol/item_id.h"

#include <algorithm>

namespace kantholz::protocol {

bool isItemId(std::string_view id) {
  return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
  });
}

}  // namespace kantholz::protocol
