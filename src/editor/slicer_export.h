// How a 3MF is laid out for the slicer named in the print settings.
#pragma once

#include "editor/print_plan.h"
#include "export/slicer_3mf.h"
#include "templates/model.h"

namespace kantholz::editor {

// A result with more than one part group or with a colour change is laid out
// for the slicer of `settings` (its parts as volumes of one object, with
// extruders on a multi-colour printer); any other result keeps the plain
// package. A single-nozzle print gets the colour change at the top of the
// layer the colour-change plan names, except for a flush plate, which a
// pause cannot print.
SlicerOptions slicerOptions(const PrintSettings& settings, const BuildResult& result, const ParamValues& values);

}  // namespace kantholz::editor
