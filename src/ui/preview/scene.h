// What the preview shows besides the model: lights, materials, the print
// bed with its grid, the selection outline and the snap guides, and the
// vertex data they are drawn from. Plain data and maths: no OpenGL here.
#pragma once

#include <QColor>
#include <QVector3D>
#include <QVector4D>

#include <cstdint>
#include <vector>

#include "editor/preview_model.h"
#include "ui/preview/picking.h"
#include "ui/preview/plate_interaction.h"

namespace kantholz::ui::preview {

// --- materials ---
inline constexpr float kModelRoughness = 0.55f;
inline constexpr float kModelMetalness = 0.02f;
inline constexpr float kBedRoughness = 0.85f;
inline constexpr float kBedMetalness = 0.1f;
inline constexpr QRgb kBedColor = 0x1B1D22;

// --- lights ---
inline constexpr QRgb kSkyColor = 0xFFFFFF;
inline constexpr QRgb kGroundColor = 0x2A2A2A;
inline constexpr float kHemisphereIntensity = 1.5f;
inline const QVector3D kKeyLightPosition(-120, -160, 260);  // aimed at the origin
inline constexpr float kKeyLightIntensity = 2.2f;
inline const QVector3D kFillLightPosition(160, 200, 90);
inline constexpr float kFillLightIntensity = 0.5f;
inline constexpr int kShadowMapSize = 2048;
inline constexpr float kShadowExtent = 110;  // the shadow camera spans -110 .. 110 both ways
inline constexpr float kShadowNear = 1;
inline constexpr float kShadowFar = 800;
inline constexpr float kShadowBias = -0.0004f;

// --- bed ---
inline constexpr float kBedSize = 220;
inline constexpr float kBedThickness = 2;
inline constexpr float kBedTop = -0.02f;
inline constexpr int kGridDivisions = 22;
inline constexpr float kGridHeight = 0.01f;
inline constexpr QRgb kGridCentreColor = 0x3A3F4A;
inline constexpr QRgb kGridColor = 0x2A2E36;
inline constexpr float kGridOpacity = 0.7f;

// --- overlays ---
inline constexpr QRgb kOutlineColor = 0xFF7A1A;
inline constexpr QRgb kGuideColor = 0x3EE6C1;
inline constexpr float kGuideOpacity = 0.9f;
inline constexpr float kGuideLift = 1.25f;  // above the plate's surface
inline constexpr float kGuideOverhang = 6;  // beyond the model on both ends

// --- background (the stage's radial gradient) and thumbnails ---
inline constexpr QRgb kBackgroundCentre = 0x1B1E25;
inline constexpr QRgb kBackgroundEdge = 0x0D0E12;
inline constexpr QRgb kThumbnailBackground = 0x15171C;

// A "#RRGGBB" colour as linear light for shading (black when unreadable).
QVector3D linearColor(const std::string& hex);
QVector3D linearColor(QRgb rgb);
// Display colour 0..1 with opacity, for lines drawn as they are.
QVector4D displayColor(QRgb rgb, float opacity = 1);

// The extent of the shown model, starting from the previous one: the box of
// the visible meshes, at least as wide and deep as the footprint and
// centred on it. Without visible meshes the footprint with the previous height.
QVector3D modelExtent(const editor::PreviewModel& model, QVector3D previous);

// One vertex of a flat-shaded triangle: position and the face's normal packed
// as signed 10:10:10:2 (GL_INT_2_10_10_10_REV).
struct FlatVertex {
  float x, y, z;
  std::uint32_t normal;
};
// Every triangle with vertices of its own, so that each face is shaded flat.
std::vector<FlatVertex> flatVertices(const geo::Solid::Mesh& mesh);
std::uint32_t packNormal(QVector3D n);

// Line segments as vertex pairs with their colours.
struct LineVertex {
  QVector3D position;
  QVector4D color;
};
std::vector<LineVertex> gridLines();
std::vector<LineVertex> outlineLines(const Outline& outline);
std::vector<LineVertex> guideLines(const Guides& guides, float surfaceZ, QVector3D size);

// The bed box: 36 vertices (position and normal) of a box whose top lies at kBedTop.
std::vector<FlatVertex> bedVertices();

}  // namespace kantholz::ui::preview
