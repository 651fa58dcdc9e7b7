/*
 * Builds the preview's vertex data on the CPU: colours converted for shading or display, the
 * model's extent, flat-shaded triangles with packed normals, and line and box geometry for the
 * bed, grid, selection outline and guides. The triangle builders (flatVertices, bedVertices) pass
 * each face through faceNormal and packNormal, so every vertex of a face carries the same normal.
 * The line builders emit vertex pairs through addLine, so their results always hold an even count.
 * Nothing here calls OpenGL; the renderer uploads these vectors.
 */
#include "ui/preview/scene.h"

#include <algorithm>
#include <cmath>

namespace kantholz::ui::preview {

namespace {

// sRGB decoding: a linear segment near black and a 2.4 power curve above it, so 0.5 maps to about
// 0.214.
float srgbToLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

// Counter-clockwise corners give a normal toward the viewer; a degenerate triangle gets +z instead
// of the NaN that normalizing a zero vector would give.
QVector3D faceNormal(QVector3D a, QVector3D b, QVector3D c) {
  const QVector3D n = QVector3D::crossProduct(b - a, c - a);
  return n.lengthSquared() > 0 ? n.normalized() : QVector3D(0, 0, 1);
}

// One GL_LINES segment: two consecutive vertices with the same colour.
void addLine(std::vector<LineVertex>& out, QVector3D a, QVector3D b, QVector4D color) {
  out.push_back({a, color});
  out.push_back({b, color});
}

}  // namespace

// Each channel is scaled to 0..1 and then linearized; alpha is ignored.
QVector3D linearColor(QRgb rgb) {
  return {srgbToLinear(qRed(rgb) / 255.f), srgbToLinear(qGreen(rgb) / 255.f), srgbToLinear(qBlue(rgb) / 255.f)};
}

QVector3D linearColor(const std::string& hex) {
  // Anything but seven characters starting with '#' yields black (0, 0, 0), and so does any
  // non-hex digit below.
  if (hex.size() != 7 || hex[0] != '#') return {};
  QRgb rgb = 0;
  for (std::size_t i = 1; i < 7; ++i) {
    const char c = hex[i];
    int digit = 0;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return {};
    // One hex digit is shifted in per pass, so "#1B1D22" becomes 0x1B1D22 after six passes, with
    // the top byte left zero.
    rgb = rgb << 4 | QRgb(digit);
  }
  return linearColor(rgb);
}

// No linearization: line and background colours reach the shaders as written.
QVector4D displayColor(QRgb rgb, float opacity) {
  return {qRed(rgb) / 255.f, qGreen(rgb) / 255.f, qBlue(rgb) / 255.f, opacity};
}

QVector3D modelExtent(const editor::PreviewModel& model, QVector3D previous) {
  Box3 box;
  for (const editor::PreviewMesh& mesh : model.meshes)
    if (!mesh.ghost) box.add(meshBox(mesh.mesh));
  const auto w = float(model.size.w);
  const auto h = float(model.size.h);
  // Without a visible mesh there is nothing to measure the height from, so the caller's previous z
  // is kept.
  if (box.empty()) return {w, h, previous.z()};
  // The narrowest width centred on the footprint that covers both the
  // footprint and everything visible (a stand foot may reach beyond it).
  const float x = 2 * std::max({w / 2, std::abs(box.min.x() - w / 2), std::abs(box.max.x() - w / 2)});
  // Example: footprint width 100, visible x from -10 to 80; the distances from the centre 50 are
  // 60 and 30, and the larger exceeds the half-width 50, so x = 120.
  const float y = 2 * std::max({h / 2, std::abs(box.min.y() - h / 2), std::abs(box.max.y() - h / 2)});
  return {x, y, box.max.z() - box.min.z()};
}

std::uint32_t packNormal(QVector3D n) {
  // Clamped to -1..1, scaled to ±511 and kept as 10-bit two's complement: 1 gives 0x1FF, and -1
  // gives -511, which masks to 0x201. The top two bits stay zero.
  const auto component = [](float v) { return std::uint32_t(std::lround(std::clamp(v, -1.f, 1.f) * 511)) & 0x3FFu; };
  return component(n.x()) | component(n.y()) << 10 | component(n.z()) << 20;
}

std::vector<FlatVertex> flatVertices(const geo::Solid::Mesh& mesh) {
  const std::size_t triangles = mesh.numTri();
  // Unindexed output: a corner shared by several faces is repeated, once with each face's normal.
  std::vector<FlatVertex> out(triangles * 3);
  const auto vertex = [&](std::uint32_t index) {
    // Vertex properties are interleaved with numProp floats per vertex; the first three are the
    // position.
    const float* p = &mesh.vertProperties[std::size_t(index) * mesh.numProp];
    return QVector3D(p[0], p[1], p[2]);
  };
  for (std::size_t t = 0; t < triangles; ++t) {
    const QVector3D a = vertex(mesh.triVerts[3 * t]);
    const QVector3D b = vertex(mesh.triVerts[3 * t + 1]);
    const QVector3D c = vertex(mesh.triVerts[3 * t + 2]);
    const std::uint32_t n = packNormal(faceNormal(a, b, c));
    out[3 * t] = {a.x(), a.y(), a.z(), n};
    out[3 * t + 1] = {b.x(), b.y(), b.z(), n};
    out[3 * t + 2] = {c.x(), c.y(), c.z(), n};
  }
  return out;
}

std::vector<LineVertex> gridLines() {
  std::vector<LineVertex> out;
  const float half = kBedSize / 2;
  // With 220 and 22 divisions the step is 10, giving 23 lines each way, 92 vertices in all.
  const float step = kBedSize / kGridDivisions;
  for (int i = 0; i <= kGridDivisions; ++i) {
    const float k = -half + i * step;
    // The middle index (11 of 0..22) falls at k = 0, so the two lines through the bed's centre get
    // the centre colour.
    const QVector4D color = displayColor(i == kGridDivisions / 2 ? kGridCentreColor : kGridColor, kGridOpacity);
    addLine(out, {k, -half, kGridHeight}, {k, half, kGridHeight}, color);
    addLine(out, {-half, k, kGridHeight}, {half, k, kGridHeight}, color);
  }
  return out;
}

std::vector<LineVertex> outlineLines(const Outline& o) {
  std::vector<LineVertex> out;
  const QVector4D color = displayColor(kOutlineColor);
  // Corners in order around the rectangle; the four segments close back at a.
  const QVector3D a(o.x0, o.y0, o.height), b(o.x1, o.y0, o.height), c(o.x1, o.y1, o.height), d(o.x0, o.y1, o.height);
  addLine(out, a, b, color);
  addLine(out, b, c, color);
  addLine(out, c, d, color);
  addLine(out, d, a, color);
  return out;
}

std::vector<LineVertex> guideLines(const Guides& guides, float surfaceZ, QVector3D size) {
  std::vector<LineVertex> out;
  const QVector4D color = displayColor(kGuideColor, kGuideOpacity);
  const float z = surfaceZ + kGuideLift;
  // The guides span the model's size around the origin plus kGuideOverhang at both ends, x guides
  // running along y and y guides along x.
  const float ry = size.y() / 2 + kGuideOverhang;
  const float rx = size.x() / 2 + kGuideOverhang;
  for (float x : guides.xs) addLine(out, {x, -ry, z}, {x, ry, z}, color);
  for (float y : guides.ys) addLine(out, {-rx, y, z}, {rx, y, z}, color);
  return out;
}

std::vector<FlatVertex> bedVertices() {
  const float h = kBedSize / 2;
  const float top = kBedTop;
  const float bottom = kBedTop - kBedThickness;
  // Indices 0..3 are the bottom corners and 4..7 the top corners, in the same order.
  const QVector3D p[8] = {{-h, -h, bottom}, {h, -h, bottom}, {h, h, bottom}, {-h, h, bottom},
                          {-h, -h, top},    {h, -h, top},    {h, h, top},    {-h, h, top}};
  // Counter-clockwise seen from outside.
  const int faces[6][4] = {{4, 5, 6, 7}, {3, 2, 1, 0}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  std::vector<FlatVertex> out;
  for (const auto& f : faces) {
    // The normal comes from a quad's first three corners; with the counter-clockwise order it
    // points outward, so the top face gets +z.
    const std::uint32_t n = packNormal(faceNormal(p[f[0]], p[f[1]], p[f[2]]));
    // Each quad is split into triangles (0,1,2) and (0,2,3), keeping the winding; six faces give
    // 36 vertices.
    for (int i : {0, 1, 2, 0, 2, 3}) out.push_back({p[f[i]].x(), p[f[i]].y(), p[f[i]].z(), n});
  }
  return out;
}

}  // namespace kantholz::ui::preview
