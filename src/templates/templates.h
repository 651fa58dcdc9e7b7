// The template definitions, one factory per template, grouped as in the
// source files. The catalogue puts them in order; nobody else calls these.
#pragma once

#include "templates/model.h"

namespace kantholz {

// holders.cpp
TemplateDef deviceHolderTemplate();
TemplateDef pipeClampTemplate();
TemplateDef angleBracketTemplate();
TemplateDef edgeClipTemplate();
// boxes.cpp
TemplateDef lidBoxTemplate();
// sorter.cpp
TemplateDef sorterTemplate();
// gridfinity.cpp
TemplateDef gridfinityBinTemplate();
TemplateDef gridfinityBaseTemplate();
// hooks.cpp
TemplateDef wallHookTemplate();
TemplateDef hookRailTemplate();
TemplateDef adhesiveHookTemplate();
TemplateDef pegHookTemplate();
// clips.cpp
TemplateDef cableClipTemplate();
TemplateDef cableCombTemplate();
TemplateDef bagClipTemplate();
TemplateDef springClampTemplate();
// workshop.cpp
TemplateDef bitHolderTemplate();
TemplateDef drillStandTemplate();
TemplateDef toolRackTemplate();
// electronics.cpp
TemplateDef pcbCaseTemplate();
TemplateDef fanGrillTemplate();
TemplateDef grommetTemplate();
// mechanics.cpp
TemplateDef gearTemplate();
TemplateDef spacerTemplate();
TemplateDef knobTemplate();
TemplateDef footTemplate();
// household.cpp
TemplateDef phoneStandTemplate();
TemplateDef coasterTemplate();
TemplateDef cableWinderTemplate();

}  // namespace kantholz
