// Templates other than the plate are built with an empty element list; the
// element record lives with the plate.
#pragma once

#include "plate/element.h"
