// Pieces of the 3MF text shared by the package layouts (internal to export).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "export/writers.h"

namespace kantholz::xml {

inline constexpr std::string_view kDeclaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";

void appendUInt(std::string& out, std::uint64_t v);
// A vertex coordinate as formatCoord3mf writes it.
void appendCoord(std::string& out, double v);
// The text with < > & and " escaped.
void appendEscaped(std::string& out, std::string_view text);
// "#1e1f22" -> "#1E1F22".
std::string upperColor(std::string_view color);

// `<vertex …/>` for every vertex of `mesh`. Throws std::domain_error for a
// coordinate that is not finite.
void appendVertices(std::string& out, const MeshArrays& mesh);
// `<triangle …/>` for every triangle of `mesh`, its indices raised by
// `offset`; with a `property` index the triangles carry pid="1" p1="…".
// Throws std::out_of_range for a triangle that refers to a missing vertex.
void appendTriangles(std::string& out, const MeshArrays& mesh, std::uint64_t offset, long property = -1);

}  // namespace kantholz::xml
