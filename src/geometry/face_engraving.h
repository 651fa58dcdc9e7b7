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
Solid engraveFace(const Solid& solid, const FaceFrame& face, const CrossSection& shape, double depth,
                  double above, FaceReport* report = nullptr);
// `solid` plus `shape` extruded from z = −below to z = height and placed on
// the face.
Solid raiseOnFace(const Solid& solid, const FaceFrame& face, const CrossSection& shape, double height,
                  double below, FaceReport* report = nullptr);

// A cutter that enters a solid through a face, in the solid's coordinates:
// the whole `tool`, and the part of it below the face plane, `inside`: a
// closed solid whose top is flat and lies exactly in the plane.
struct FaceCutter {
  Solid tool;
  Solid inside;
};
// `solid` minus the union of the tools.
Solid cutIntoFace(const Solid& solid, const FaceFrame& face, const std::vector<FaceCutter>& cutters,
                  FaceReport* report = nullptr);

}  // namespace kantholz::geo
