// Camera presets, the thumbnail camera and crop, rays and the orbit
// controls' damping and limits.
#include <gtest/gtest.h>

#include <cmath>

#include "ui/preview/camera.h"
#include "ui/preview/thumbnail.h"

namespace kantholz::ui::preview {
namespace {

// The camera's distance from its target, which the preset, thumbnail and orbit tests compare
// against expected multiples of the model size.
float distance(const CameraPose& p) { return (p.position - p.target).length(); }

struct PresetCase {
  const char* name;
  QVector3D size;
  float distance;
  QVector3D direction;  // before normalising
};

// The expected distances follow 2.7 times the largest of width, depth, three times the height and
// a floor of 30: {10,10,1} gives 30, {20,20,40} gives 3 × 40 = 120, and {50,120,5} gives 120.
TEST(CameraPresets, DistanceTargetAndDirection) {
  const PresetCase cases[] = {
      {"iso", {10, 10, 1}, 30 * 2.7f, {-0.55f, -0.9f, 0.75f}},  // the minimum distance
      {"iso", {86, 54, 2.8f}, 86 * 2.7f, {-0.55f, -0.9f, 0.75f}},
      {"top", {20, 20, 40}, 120 * 2.7f, {0, -0.001f, 1}},  // three times the height wins
      {"front", {50, 120, 5}, 120 * 2.7f, {0, -1, 0.12f}},
      {"schräg", {50, 50, 5}, 50 * 2.7f, {-0.55f, -0.9f, 0.75f}},  // any other name is the oblique view
  };
  for (const PresetCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CameraPose pose = presetPose(c.name, c.size);
    EXPECT_NEAR(distance(pose), c.distance, 1e-3);
    // Each preset aims at the middle of the model's height above the origin, so a 2.8 mm plate is
    // targeted at z = 1.4.
    EXPECT_EQ(pose.target, QVector3D(0, 0, c.size.z() / 2));
    const QVector3D dir = (pose.position - pose.target).normalized();
    EXPECT_NEAR((dir - c.direction.normalized()).length(), 0, 1e-5);
  }
}

// A 480 × 360 image is 4:3, so the 16:9 surface keeps its full 900 height and a width of 900 × 4/3
// = 1200, centred at (1600 − 1200) / 2 = 200. The widening stays 1 and the distance stays 2.3 ×
// 86.
TEST(Thumbnail, WiderSurfaceIsCutAtTheSidesWithoutMovingTheCamera) {
  const QSize image(480, 360);
  const QSizeF surface(1600, 900);  // 16:9
  EXPECT_FLOAT_EQ(snapshotWidening(image, surface), 1);
  const QRectF crop = cropRect(surface, image);
  EXPECT_DOUBLE_EQ(crop.height(), 900);
  EXPECT_DOUBLE_EQ(crop.width(), 1200);
  EXPECT_DOUBLE_EQ(crop.left(), 200);
  EXPECT_DOUBLE_EQ(crop.top(), 0);
  const CameraPose pose = snapshotPose({86, 54, 2.8f}, image, surface);
  EXPECT_NEAR(distance(pose), 86 * 2.3f, 1e-3);
}

// A 4:1 image against a 4:3 surface gives a widening of 4 / (4/3) = 3. The crop then keeps the
// width 800 and a height of 800 / 4 = 200, centred at (600 − 200) / 2 = 200.
TEST(Thumbnail, WideImageFromATallerSurfaceMovesTheCameraBackAndCutsTopAndBottom) {
  const QSize image(1200, 300);
  const QSizeF surface(800, 600);  // 4:3
  EXPECT_FLOAT_EQ(snapshotWidening(image, surface), 3);
  const QVector3D size(10, 10, 1);
  EXPECT_NEAR(distance(snapshotPose(size, image, surface)), 3 * distance(snapshotPose(size, {400, 300}, surface)),
              1e-3);
  EXPECT_NEAR(distance(snapshotPose(size, image, surface)), 30 * 2.3f * 3, 1e-3);
  const QRectF crop = cropRect(surface, image);
  EXPECT_DOUBLE_EQ(crop.width(), 800);
  EXPECT_DOUBLE_EQ(crop.height(), 200);
  EXPECT_DOUBLE_EQ(crop.top(), 200);
}

// For a 20 × 20 × 50 model, 1.6 × 50 = 80 beats the width of 20, so the distance is 80 × 2.3.
TEST(Thumbnail, TallModelsUseTheirHeightForTheDistance) {
  // 1.6 × the height instead of the views' 3 ×.
  EXPECT_NEAR(distance(snapshotPose({20, 20, 50}, {480, 360}, {800, 600})), 80 * 2.3f, 1e-3);
}

TEST(Rays, ThroughThePictureAndBackAgain) {
  const CameraPose pose = presetPose("iso", {86, 54, 2.8f});
  const QSizeF widget(1360, 860);
  // The centre of the picture looks at the target.
  const Ray centre = rayThrough(pose, float(widget.width() / widget.height()), {0, 0});
  EXPECT_NEAR((centre.direction - (pose.target - pose.position).normalized()).length(), 0, 1e-5);
  for (const QPointF pixel : {QPointF(10, 20), QPointF(700, 430), QPointF(1300, 800)}) {
    const Ray ray = rayThrough(pose, float(widget.width() / widget.height()), toNdc(pixel, widget));
    // A point 150 along the ray is projected back, and it must land within 0.01 px of the pixel
    // the ray started from.
    const QPointF back = project(pose, widget, ray.at(150));
    EXPECT_NEAR(back.x(), pixel.x(), 0.01);
    EXPECT_NEAR(back.y(), pixel.y(), 0.01);
  }
  // Normalised coordinates flip y, so the widget's top-left corner maps to (−1, 1).
  EXPECT_EQ(toNdc({0, 0}, widget), QPointF(-1, 1));
  EXPECT_EQ(toNdc({1360, 860}, widget), QPointF(1, -1));
}

TEST(OrbitControls, DampingAppliesTwelvePercentPerFrameUntilSettled) {
  OrbitControls controls;
  controls.setPose({{0, -100, 50}, {0, 0, 0}});
  const float start = std::atan2(controls.pose().position.y(), controls.pose().position.x());
  controls.rotate({-100, 0}, 800);  // a quarter of the height to the left: +π/4 around +Z
  // A drag of 100 px on an 800 px high view turns by 2π · 100 / 800 = π/4.
  const float total = 2 * kPi * 100 / 800;
  ASSERT_TRUE(controls.update());
  float now = std::atan2(controls.pose().position.y(), controls.pose().position.x());
  // The first update covers only kDamping of the total turn. Later frames close the rest until the
  // controls report settled.
  EXPECT_NEAR(now - start, total * kDamping, 1e-5);
  int frames = 1;
  while (controls.update()) ++frames;
  EXPECT_TRUE(controls.settled());
  EXPECT_GT(frames, 30);  // damping takes many frames to settle
  EXPECT_LT(frames, 200);
  now = std::atan2(controls.pose().position.y(), controls.pose().position.x());
  EXPECT_NEAR(now - start, total, 1e-3);
  // Orbiting keeps the radius of the starting pose, hypot(100, 50).
  EXPECT_NEAR(distance(controls.pose()), std::hypot(100, 50), 1e-3);
}

TEST(OrbitControls, TheCameraNeverGoesBelowTheBedPlane) {
  OrbitControls controls;
  controls.setPose(presetPose("iso", {50, 50, 5}));
  controls.rotate({0, -5000}, 800);  // drag far upwards: the camera sinks
  while (controls.update()) {
  }
  const QVector3D offset = controls.pose().position - controls.pose().target;
  const float polar = std::acos(offset.z() / offset.length());
  // However far the drag, the polar angle stops at kMaxPolarAngle, which keeps the camera above
  // the target's plane.
  EXPECT_NEAR(polar, kMaxPolarAngle, 1e-4);
  EXPECT_GT(offset.z(), 0);
}

TEST(OrbitControls, WheelZoomsAndPanMovesInTheScreenPlane) {
  OrbitControls controls;
  const CameraPose start = presetPose("front", {50, 50, 5});
  controls.setPose(start);
  controls.zoomWheel(120);  // one notch away from the user comes closer
  controls.update();
  // A single update already brings one wheel notch to 0.95 of the distance.
  EXPECT_NEAR(distance(controls.pose()), distance(start) * 0.95f, 1e-3);

  controls.setPose(start);
  controls.pan({50, 0}, 800);  // pointer to the right: the scene follows it, the target goes left
  while (controls.update()) {
  }
  const QVector3D moved = controls.pose().target - start.target;
  EXPECT_LT(moved.x(), -1);
  EXPECT_NEAR(moved.y(), 0, 1e-3);  // the front camera looks along +y
  EXPECT_NEAR(moved.z(), 0, 1e-3);
  // The position moves by the same vector as the target, so panning leaves the view direction and
  // the distance unchanged.
  EXPECT_NEAR((controls.pose().position - start.position - moved).length(), 0, 1e-3);
}

}  // namespace
}  // namespace kantholz::ui::preview
