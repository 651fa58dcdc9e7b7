// The label engraving ("Beschriftung"): templates with the `label` flag get
// six label parameters, and after their own build a text is laid out on the
// label face the build reported, shrunk until it fits, and engraved into or
// raised from the part that carries the face.
#pragma once

#include <vector>

#include "templates/model.h"

namespace kantholz {

// labelText, labelStyle, labelSize, labelWrap, labelAlign, labelDepth in the
// group "Beschriftung"; all but the text only while the text is not blank.
std::vector<ParamDef> labelParams();

// The template itself when its `label` flag is not set; else a copy with the
// label parameters before the colour parameter and the build followed by
// the label step.
TemplateDef withLabel(TemplateDef def);

// The label step on a finished build result.
BuildResult applyLabel(const BuildContext& ctx, const ParamValues& values, BuildResult result);

}  // namespace kantholz
