/*
 * Chooses the 3MF layout options for a build result from the print settings and the template
 * values.
 */
#include "editor/slicer_export.h"

#include "export/export_files.h"

namespace kantholz::editor {

SlicerOptions slicerOptions(const PrintSettings& settings, const BuildResult& result, const ParamValues& values) {
  // Returns default options, the plain package, when there is a single part group and no colour
  // change.
  if (groupKeys(result.parts).size() < 2 && !result.colorChangeAt) return {};
  SlicerOptions options;
  options.layout = slicerLayout(settings.slicer);
  options.multi = settings.mode == "multi";
  // Only a single-nozzle print with a colour change and a relief other than "flush" gets a
  // colour-change height, the top of the plan's layer.
  if (!options.multi && result.colorChangeAt && textValue(values, "relief") != "flush")
    options.colorChangeTop = colorChangePlan(*result.colorChangeAt, settings.layer, settings.firstLayer).top;
  return options;
}

}  // namespace kantholz::editor
