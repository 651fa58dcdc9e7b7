// The mesh writers: a solid as flat arrays, binary STL of one or more solids,
// and the 3MF package with one object and one colour per model part. All of
// them produce bytes in memory and never touch the file system.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/kernel.h"

namespace kantholz {

struct ModelPart;

using Bytes = std::vector<std::uint8_t>;

// A mesh as the writers see it: x, y, z per vertex as 32-bit floats and three
// vertex indices per triangle, counter-clockwise seen from outside.
struct MeshArrays {
  std::vector<float> pos;
  std::vector<std::uint32_t> tri;
  std::size_t numVert() const { return pos.size() / 3; }
  std::size_t numTri() const { return tri.size() / 3; }
};

// The first three properties of every vertex, the triangles unchanged.
MeshArrays meshArrays(const geo::Solid::Mesh& mesh);
MeshArrays meshArrays(const geo::Solid& solid);

// --- binary STL -----------------------------------------------------------

// 80-byte header (the name's first 79 ASCII characters, then zeros), the
// triangle count, then one 50-byte record per triangle: the computed unit
// normal, the three corners in stored order and two zero bytes. Degenerate
// triangles get the normal (0, 0, 0). Throws std::length_error when the
// triangle count does not fit the 32-bit field.
Bytes writeStl(const std::vector<MeshArrays>& meshes, std::string_view name = "Kantholz");
Bytes writeStl(const std::vector<geo::Solid>& solids, std::string_view name = "Kantholz");

// --- 3MF ------------------------------------------------------------------

// One object of the package: a part's name, its "#RRGGBB" colour and mesh.
struct MeshPart {
  std::string name;
  std::string color;
  MeshArrays mesh;
};

// Rounds to the nearest multiple of 0.00001 (halves towards +infinity) and
// writes the shortest plain decimal that reads back as that number: no
// exponent, no trailing zeros, never "-0". Throws std::domain_error for a
// value that is not finite.
std::string formatCoord3mf(double value);

// Escapes < > & and the double quote; nothing else.
std::string xmlEscape(std::string_view text);

// The three package entries, exactly as written into the zip. The model
// throws std::out_of_range for a triangle that refers to a missing vertex
// and std::domain_error for a coordinate that is not finite.
std::string contentTypesXml3mf();
std::string relsXml3mf();
std::string modelXml3mf(const std::vector<MeshPart>& parts, std::string_view title);

// The 3MF package: "[Content_Types].xml", "_rels/.rels", "3D/3dmodel.model",
// deflated at level 6, stamped with `when` (local time).
Bytes write3mf(const std::vector<MeshPart>& parts, std::string_view title, const std::tm& when);
// As above, stamped with the local time of writing.
Bytes write3mf(const std::vector<MeshPart>& parts, std::string_view title = "Kantholz-Modell");
Bytes write3mf(const std::vector<ModelPart>& parts, std::string_view title = "Kantholz-Modell");

// The local time now, for the zip entries.
std::tm localTimeNow();

}  // namespace kantholz
