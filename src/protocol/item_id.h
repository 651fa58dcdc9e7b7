// The id of a library item or session: the text both sides put into paths.
#pragma once

#include <string_view>

namespace kantholz::protocol {

// 1 to 64 characters of A-Z, a-z, 0-9, '-' and '_': safe in a URL path and
// a file name without escaping.
bool isItemId(std::string_view id);

}  // namespace kantholz::protocol
