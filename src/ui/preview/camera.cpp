/*
 * Camera maths for the preview: view and projection matrices, preset and thumbnail poses, the
 * mapping between pointer pixels, device coordinates and world rays, and orbit controls. The
 * controls keep the camera as spherical coordinates around a target. rotate, pan and the dolly
 * calls only add pending motion, and update() applies a damped share of it once per frame.
 * settled() reports when that pending motion has run out.
 */
#include "ui/preview/camera.h"

#include <QVector4D>

#include <algorithm>
#include <cmath>

namespace kantholz::ui::preview {

namespace {

// Keeps the polar angle off exactly 0 and π, where the view direction would be parallel to the +Z
// up vector and lookAt would have no defined right axis.
constexpr float kPolarEpsilon = 1e-6f;
// The camera may come close but never through the near plane, and never so
// far that the bed leaves the far plane.
constexpr float kMinDistance = 1.f;
// 0.8 × 5000 = 4000 mm.
constexpr float kMaxDistance = 0.8f * kFarPlane;
// Squared movement (mm²) below which a frame changes nothing visible.
constexpr float kMovedEpsilon = 1e-6f;
constexpr float kWheelStep = 0.95f;  // distance factor per wheel notch towards the model

// +Z is up everywhere here; the bed is the XY plane.
const QVector3D kUp(0, 0, 1);

}  // namespace

QMatrix4x4 viewMatrix(const CameraPose& pose) {
  QMatrix4x4 m;
  m.lookAt(pose.position, pose.target, kUp);
  return m;
}

QMatrix4x4 projectionMatrix(float aspect) {
  QMatrix4x4 m;
  m.perspective(kFieldOfView, aspect, kNearPlane, kFarPlane);
  return m;
}

CameraPose presetPose(const std::string& name, QVector3D size) {
  // Distance from the model's largest extent, with height weighted threefold and at least 30.
  // Example: size {50, 50, 5} gives max(50, 50, 15, 30) = 50, so d = 135.
  const float d = std::max({size.x(), size.y(), 3 * size.z(), 30.f}) * 2.7f;
  const QVector3D target(0, 0, size.z() / 2);
  QVector3D dir(-0.55f, -0.9f, 0.75f);
  // The tiny −Y component keeps the view direction off the up vector, which lookAt cannot use.
  if (name == "top")
    dir = {0, -0.001f, 1};
  else if (name == "front")
    dir = {0, -1, 0.12f};
  return {target + d * dir.normalized(), target};
}

float snapshotWidening(QSize image, QSizeF surface) {
  const double imageAspect = double(image.width()) / image.height();
  const double surfaceAspect = surface.width() / surface.height();
  // Never below 1. Example: a 400×200 image (aspect 2) for a 300×300 surface (aspect 1) gives 2,
  // which doubles the distance.
  return float(std::max(1.0, imageAspect / surfaceAspect));
}

CameraPose snapshotPose(QVector3D size, QSize image, QSizeF surface) {
  const float d = std::max({size.x(), size.y(), 1.6f * size.z(), 30.f}) * 2.3f * snapshotWidening(image, surface);
  const QVector3D target(0, 0, size.z() / 2);
  return {target + d * QVector3D(-0.55f, -0.9f, 0.75f).normalized(), target};
}

QPointF toNdc(QPointF pos, QSizeF widget) {
  // Example: in a 200×100 widget, the pixel (50, 25) maps to (−0.5, 0.5).
  return {pos.x() / widget.width() * 2 - 1, 1 - pos.y() / widget.height() * 2};
}

Ray rayThrough(const CameraPose& pose, float aspect, QPointF ndc) {
  // From the camera's own axes rather than an inverted matrix: exact to float precision.
  const QMatrix4x4 view = viewMatrix(pose);
  // The rows of a lookAt matrix are the camera's right, up and backward axes in world coordinates,
  // so forward is the negated third row.
  const QVector3D right = view.row(0).toVector3D();
  const QVector3D up = view.row(1).toVector3D();
  const QVector3D forward = -view.row(2).toVector3D();
  // Half the visible height at unit distance, tan(17.5°) ≈ 0.315; x is widened by the aspect
  // ratio.
  const float halfHeight = std::tan(kFieldOfView / 2 * kPi / 180);
  const QVector3D direction =
      forward + right * (float(ndc.x()) * halfHeight * aspect) + up * (float(ndc.y()) * halfHeight);
  return {pose.position, direction.normalized()};
}

QPointF project(const CameraPose& pose, QSizeF widget, QVector3D world) {
  const float aspect = float(widget.width() / widget.height());
  const QVector3D ndc = (projectionMatrix(aspect) * viewMatrix(pose)).map(world);
  // The inverse of toNdc: y is flipped back so that 0 is the top edge.
  return {(ndc.x() + 1) / 2 * widget.width(), (1 - ndc.y()) / 2 * widget.height()};
}

// --- orbit controls ----------------------------------------------------------

OrbitControls::OrbitControls() { setPose(presetPose("iso", {50, 50, 5})); }

void OrbitControls::setPose(const CameraPose& pose) {
  target_ = pose.target;
  setFromOffset(pose.position - pose.target);
  deltaTheta_ = deltaPhi_ = 0;
  panOffset_ = {};
  scale_ = 1;
}

void OrbitControls::setFromOffset(QVector3D offset) {
  // The radius is floored at kMinDistance. The clamp before acos absorbs rounding that could push
  // the ratio just outside [−1, 1].
  radius_ = std::max(offset.length(), kMinDistance);
  theta_ = std::atan2(offset.y(), offset.x());
  phi_ = std::acos(std::clamp(offset.z() / offset.length(), -1.f, 1.f));
}

QVector3D OrbitControls::offset() const {
  const float s = std::sin(phi_);
  return radius_ * QVector3D(s * std::cos(theta_), s * std::sin(theta_), std::cos(phi_));
}

CameraPose OrbitControls::pose() const { return {target_ + offset(), target_}; }

void OrbitControls::rotate(QPointF deltaPixels, float viewportHeight) {
  if (viewportHeight <= 0) return;
  // A drag over the whole height turns the camera once around.
  deltaTheta_ -= 2 * kPi * float(deltaPixels.x()) / viewportHeight;
  // Example: in a 600 px viewport, a 300 px drag to the right takes π off theta, which is half a
  // turn, spread over the following frames.
  deltaPhi_ -= 2 * kPi * float(deltaPixels.y()) / viewportHeight;
}

void OrbitControls::pan(QPointF deltaPixels, float viewportHeight) {
  if (viewportHeight <= 0) return;
  // Moves in the screen plane so that the point under the target follows the pointer.
  const float targetDistance = offset().length() * std::tan(kFieldOfView / 2 * kPi / 180);
  const QMatrix4x4 view = viewMatrix(pose());
  const QVector3D right = view.row(0).toVector3D();
  const QVector3D up = view.row(1).toVector3D();
  panOffset_ += right * (-2 * float(deltaPixels.x()) * targetDistance / viewportHeight);
  panOffset_ += up * (2 * float(deltaPixels.y()) * targetDistance / viewportHeight);
}

void OrbitControls::dolly(float factor) {
  // Zero or negative factors are ignored. The scale is only applied, undamped, in the next
  // update().
  if (factor > 0) scale_ *= factor;
}

// One notch (120) forward gives 0.95, which brings the camera closer; −120 gives 1/0.95.
void OrbitControls::zoomWheel(int angleDelta) { dolly(std::pow(kWheelStep, angleDelta / 120.f)); }

// Four pixels count as one wheel notch. A positive (downward) drag yields a factor above 1 and
// moves the camera away.
void OrbitControls::dollyDrag(float deltaPixels) { dolly(std::pow(kWheelStep, -deltaPixels / 4.f)); }

bool OrbitControls::update() {
  const CameraPose before = pose();
  // Each frame applies 12% of the pending rotation and pan and keeps 88% of it. The shares sum to
  // the whole input as the frames go on.
  theta_ += deltaTheta_ * kDamping;
  // The first clamp keeps the camera above the bed plane; the second keeps it off the pole.
  phi_ = std::clamp(phi_ + deltaPhi_ * kDamping, 0.f, kMaxPolarAngle);
  phi_ = std::clamp(phi_, kPolarEpsilon, kPi - kPolarEpsilon);
  radius_ = std::clamp(radius_ * scale_, kMinDistance, kMaxDistance);
  target_ += panOffset_ * kDamping;
  deltaTheta_ *= 1 - kDamping;
  deltaPhi_ *= 1 - kDamping;
  panOffset_ *= 1 - kDamping;
  scale_ = 1;
  const CameraPose after = pose();
  const bool moved = (after.position - before.position).lengthSquared() > kMovedEpsilon ||
                     (after.target - before.target).lengthSquared() > kMovedEpsilon;
  if (!moved) {
    // What is left would never show: drop it so the controls count as settled.
    deltaTheta_ = deltaPhi_ = 0;
    panOffset_ = {};
  }
  return moved;
}

// Exact comparisons work because update() sets the remainders to zero once a frame no longer moves
// the camera.
bool OrbitControls::settled() const { return deltaTheta_ == 0 && deltaPhi_ == 0 && panOffset_.isNull() && scale_ == 1; }

}  // namespace kantholz::ui::preview
