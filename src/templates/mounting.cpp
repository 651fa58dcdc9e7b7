#include "templates/mounting.h"

namespace kantholz {

const std::vector<HeadKind>& headKinds() {
  static const std::vector<HeadKind> kinds = {
      {"csk", "Senkkopf"},
      {"cyl", "Zylinderkopf"},
  };
  return kinds;
}

std::vector<ParamDef> mountingParams(const std::string& group, Visibility visible) {
  std::vector<SelectOption> screws;
  for (const auto& row : geo::screwTable()) screws.push_back({row.key, row.label});
  std::vector<SelectOption> heads;
  for (const auto& kind : headKinds()) heads.push_back({kind.value, kind.label});

  return {
      selectParam("screw", "Schraube", group, "w40", std::move(screws)).when(visible),
      selectParam("head", "Kopf", group, "csk", std::move(heads)).when(visible),
  };
}

geo::Solid screwHoleY(const ParamValues& values, double thickness, double headroom) {
  return geo::screwHoleCutter(textValue(values, "screw"), textValue(values, "head"), thickness, headroom)
      .rotate(-90, 0, 0);
}

geo::Solid screwHoleX(const ParamValues& values, double thickness, double headroom) {
  return geo::screwHoleCutter(textValue(values, "screw"), textValue(values, "head"), thickness, headroom)
      .rotate(0, 90, 0);
}

std::vector<NamedSolid> gridCopies(const geo::Solid& solid, int count, const std::string& name,
                                   const std::string& groupName) {
  if (count == 1) return {{name, solid, name}};

  int columns = 1;
  while (columns * columns < count) ++columns;  // ⌈√count⌉ without rounding trouble
  const geo::Vec3 extent = solid.boundingBox().size();
  const double pitchX = extent.x + 4;
  const double pitchY = extent.y + 4;

  std::vector<NamedSolid> copies;
  for (int k = 0; k < count; ++k) {
    const geo::Vec3 offset{(k % columns) * pitchX, (k / columns) * pitchY, 0};
    copies.push_back({name + " " + std::to_string(k + 1), solid.translate(offset), groupName});
  }
  return copies;
}

}  // namespace kantholz
