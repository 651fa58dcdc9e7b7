// The preview's perspective camera, its presets and the orbit controls that
// move it. Plain maths on Qt's vector types: no OpenGL here.
#pragma once

#include <QMatrix4x4>
#include <QPointF>
#include <QSize>
#include <QSizeF>
#include <QVector3D>

#include <string>

namespace kantholz::ui::preview {

inline constexpr float kPi = 3.14159265358979f;
inline constexpr float kFieldOfView = 35.f;  // vertical, degrees
inline constexpr float kNearPlane = 0.5f;
inline constexpr float kFarPlane = 5000.f;
inline constexpr float kDamping = 0.12f;
inline constexpr float kMaxPolarAngle = 0.495f * kPi;  // never below the bed plane

struct CameraPose {
  QVector3D position;
  QVector3D target;
};

struct Ray {
  QVector3D origin;
  QVector3D direction;  // unit length
  QVector3D at(float t) const { return origin + direction * t; }
};

// World to eye with +Z up.
QMatrix4x4 viewMatrix(const CameraPose& pose);
QMatrix4x4 projectionMatrix(float aspect);

// The presets "iso", "top" and "front" (any other name is "iso") for a model
// of this extent: target in the middle of its height, distance from its size.
CameraPose presetPose(const std::string& name, QVector3D size);

// The thumbnail camera: the oblique view, moved back by the factor by which
// the image is wider than the surface so that cropping keeps the model.
CameraPose snapshotPose(QVector3D size, QSize image, QSizeF surface);
float snapshotWidening(QSize image, QSizeF surface);

// Pointer position in widget pixels -> normalised device coordinates
// (x -1 left .. +1 right, y +1 top .. -1 bottom).
QPointF toNdc(QPointF pos, QSizeF widget);
// The ray from the camera through a point given in device coordinates.
Ray rayThrough(const CameraPose& pose, float aspect, QPointF ndc);
// Where a world point lands in widget pixels (for tests and overlays).
QPointF project(const CameraPose& pose, QSizeF widget, QVector3D world);

// Orbit controls around a target: primary button orbits, middle dollies,
// secondary pans, the wheel zooms. Input accumulates and update() applies it
// with damping, one display frame at a time.
class OrbitControls {
 public:
  OrbitControls();

  void setPose(const CameraPose& pose);  // jumps there; pending motion is dropped
  CameraPose pose() const;

  bool enabled() const { return enabled_; }
  void setEnabled(bool on) { enabled_ = on; }

  void rotate(QPointF deltaPixels, float viewportHeight);
  void pan(QPointF deltaPixels, float viewportHeight);
  // Multiplies the distance to the target (below 1 comes closer).
  void dolly(float factor);
  // A wheel turn in eighths of a degree (Qt's angle delta; 120 per notch).
  void zoomWheel(int angleDelta);
  // A vertical dolly drag of the middle button, in pixels.
  void dollyDrag(float deltaPixels);

  // Advances one frame. True when the camera moved.
  bool update();
  // True when nothing is left to apply.
  bool settled() const;

 private:
  void setFromOffset(QVector3D offset);
  QVector3D offset() const;

  bool enabled_ = true;
  QVector3D target_;
  float radius_ = 1;
  float theta_ = 0;  // around +Z, from +X towards +Y
  float phi_ = 0;    // from +Z
  float deltaTheta_ = 0;
  float deltaPhi_ = 0;
  QVector3D panOffset_;
  float scale_ = 1;
};

}  // namespace kantholz::ui::preview
