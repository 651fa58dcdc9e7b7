// Templates other than the plate are built with an empty element list. The
// element record lives with the plate; while that header does not exist
// yet, an empty record completes the type for this program, so that an
// empty list can be made.
#pragma once

#if __has_include("plate/element.h")
#include "plate/element.h"
#else
namespace kantholz {
struct PlateElement {};
}  // namespace kantholz
#endif
