/*
 * Runs one template build on the build thread. It optionally arranges the elements with the
 * template's layout, builds the solids, then derives the preview, the total volume and the
 * part-group rows. Any exception becomes an error message, with no result.
 */
#include "editor/build_job.h"

#include <exception>

#include "export/export_files.h"

namespace kantholz::editor {

BuildOutcome runBuild(const BuildRequest& request) {
  BuildOutcome out;
  try {
    const TemplateDef& def = *request.def;
    const ElementList* elements = &request.elements;
    if (request.layout) {
      // A template without a layout function still yields laidOut, as an unchanged copy of the
      // requested elements.
      out.laidOut = def.elements && def.elements->layout
                        ? def.elements->layout(request.ctx, request.values, request.elements)
                        : request.elements;
      // From here on the build reads the arranged copy held in the outcome, not the request's
      // list.
      elements = &*out.laidOut;
    }
    BuildResult result = def.build(request.ctx, request.values, *elements);
    out.preview = previewModelOf(result.display, result.size, result.bounds, result.surfaceZ);
    for (const ModelPart& p : result.parts) out.volume += p.solid.volume();
    for (const std::string& key : groupKeys(result.parts)) out.groups.push_back({key, groupInfo(result.parts, key)});
    out.result = std::move(result);
  } catch (const std::exception& e) {
    out.result.reset();
    out.error = e.what();
  } catch (...) {
    out.result.reset();
    out.error = "unbekannter Fehler";
  }
  return out;
}

}  // namespace kantholz::editor
