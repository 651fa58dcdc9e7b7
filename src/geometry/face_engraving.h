// Cutting into a flat face of a solid, or raising from it, without a 3D
// Boolean: lettering, QR codes and symbols pressed into a plate or a label
// face, holes sunk into the top of a block. Where a cutter meets the solid
// only through that face, the face is cut as a 2D shape and the walls and
// floor of the pocket are built directly; everything else (a cutter that
// leaves the face, touches another surface or another cutter) falls back to
// the plain Boolean. Either way the result is the same solid as the Boolean.
#pragma once

#include <vector>

#include "geometry/kernel.h"

namespace kantholz::geo {

// A flat face of a solid. Face coordinates: x along up × normal, y along
// up, z along the normal (out of the solid). The direct path takes faces
// whose normal and up are coordinate axes; other faces take the Boolean.
struct FaceFrame {
  Vec3 origin;
  Vec3 normal;
  Vec3 up;
};

// How many cutters (one per connected part of a shape) went the direct way
// and how many to the Boolean.
struct FaceReport {
  int direct = 0;
  int boolean = 0;
};

// A solid given in face coordinates, moved onto the face.
Solid placeOnFace(const Solid& local, const FaceFrame& face);

// `solid` minus `shape` (face coordinates) extruded from z = −depth to
// z = above and placed on the face.
Solid engraveFace(const Solid& solid, const FaceFrame& face, const CrossSection& shape, double depth, double above,
                  FaceReport* report = nullptr);
// `solid` plus `shape` extruded from z = −below to z = height and placed on
// the face.
Solid raiseOnFace(const Solid& solid, const FaceFrame& face, const CrossSection& shape, double height, double below,
                  FaceReport* report = nullptr);

// A tool that meets a solid at a face, in the solid's coordinates: the whole
// `tool`, and `part`, the part of it on one side of the face plane (inside
// the solid for a cut, outside for an addition): a closed solid whose end at
// the plane is flat and lies exactly in it.
struct FaceTool {
  Solid tool;
  Solid part;
};
// `solid` minus the union of the tools; each part lies below the face.
Solid cutIntoFace(const Solid& solid, const FaceFrame& face, const std::vector<FaceTool>& tools,
                  FaceReport* report = nullptr);
// The same for tools that pass through a wall: the face and a parallel face
// `thickness` behind it, facing the other way. Each part is the tool between
// the two planes, its ends flat and exactly in them.
Solid cutThroughFace(const Solid& solid, const FaceFrame& face, double thickness, const std::vector<FaceTool>& tools,
                     FaceReport* report = nullptr);
// `solid` plus the union of the tools; each part lies above the face.
Solid addOnFace(const Solid& solid, const FaceFrame& face, const std::vector<FaceTool>& tools,
                FaceReport* report = nullptr);

}  // namespace kantholz::geo
