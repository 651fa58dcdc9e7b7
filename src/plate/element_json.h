// The stored form of plate elements as nlohmann JSON values, for readers and
// writers of documents that hold an element list (project files).
#pragma once

#include <optional>

#include <nlohmann/json.hpp>

#include "plate/element.h"

namespace kantholz {

// A usable element record with all its members in order, or nothing.
std::optional<PlateElement> elementFromJson(const nlohmann::ordered_json& value);
// The usable records of a list in order; anything else gives an empty list.
ElementList elementsFromJson(const nlohmann::ordered_json& value);
// The record without `password`, members in order, integral numbers as
// integers.
nlohmann::ordered_json elementToJson(const PlateElement& element);
nlohmann::ordered_json elementsToJson(const ElementList& elements);

}  // namespace kantholz
