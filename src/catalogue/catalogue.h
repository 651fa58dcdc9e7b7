// The catalogue: every template in its fixed order, built once, with the
// labelled templates already carrying the label engraving.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "templates/model.h"

namespace kantholz {

const std::vector<TemplateDef>& catalogue();
// The distinct category names in catalogue order.
const std::vector<std::string>& categories();
// The first template with this id, or null.
const TemplateDef* findTemplate(std::string_view id);

// Lower case, NFD, combining marks U+0300…U+036F removed, "ß" -> "ss".
std::string normalizeSearch(std::string_view text);
// The matching templates in catalogue order.
std::vector<const TemplateDef*> searchTemplates(std::string_view query);
// The same search over another list of templates, in that list's order.
std::vector<const TemplateDef*> searchTemplates(std::string_view query, const std::vector<TemplateDef>& among);

}  // namespace kantholz
