// The writers' entry points that take kernel solids and model parts.
#include "export/writers.h"
#include "templates/model.h"

namespace kantholz {

// Goes through the solid's mesh, so only positions and triangle indices reach the writers.
MeshArrays meshArrays(const geo::Solid& solid) { return meshArrays(solid.getMesh()); }

// Each solid becomes one mesh, and the STL writer puts all their triangles into one file.
Bytes writeStl(const std::vector<geo::Solid>& solids, std::string_view name) {
  std::vector<MeshArrays> meshes;
  meshes.reserve(solids.size());
  for (const geo::Solid& s : solids) meshes.push_back(meshArrays(s));
  return writeStl(meshes, name);
}

// Parts keep their names, colours and order beside their meshes.
Bytes write3mf(const std::vector<ModelPart>& parts, std::string_view title) {
  std::vector<MeshPart> meshes;
  meshes.reserve(parts.size());
  for (const ModelPart& p : parts) meshes.push_back({p.name, p.color, meshArrays(p.solid)});
  return write3mf(meshes, title);
}

}  // namespace kantholz
