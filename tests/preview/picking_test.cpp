// Picking element meshes (ghosts included), the plane fallback for the
// selected element, the bounding-volume hierarchy against a plain scan,
// and the model's extent.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>

#include "preview/models.h"
#include "ui/preview/picking.h"
#include "ui/preview/scene.h"

namespace kantholz::ui::preview {
namespace {

using testing::boxMesh;
using testing::plateWithElement;

// Straight down onto the plate at (x, y) in world coordinates.
Ray down(float x, float y) { return {{x, y, 100}, {0, 0, -1}}; }

TEST(Picking, ElementMeshesAreHitAndThePlateIsNot) {
  PickScene scene;
  scene.setModel(plateWithElement(86, 54, -17.5f, 0));
  const std::optional<PickHit> hit = scene.pick(down(-17.5f, 5), std::nullopt);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->id, "qr");
  EXPECT_NEAR(hit->point.z(), 3, 1e-4);  // the element's top
  EXPECT_NEAR(hit->point.x(), -17.5f, 1e-4);
  EXPECT_FALSE(scene.pick(down(30, 0), std::nullopt));  // the plate has no element id
}

TEST(Picking, AnEngravedElementsGhostIsPickable) {
  PickScene scene;
  scene.setModel(plateWithElement(86, 54, 20, 10, /*ghost=*/true));
  const std::optional<PickHit> hit = scene.pick(down(25, 12), std::nullopt);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->id, "qr");
}

TEST(Picking, TheNearestOfOverlappingElementsWins) {
  auto model = plateWithElement(86, 54, 0, 0);
  model->meshes.push_back(testing::entry(boxMesh(38, 22, 2, 48, 32, 6), "#3070E0", "tall"));  // higher, over the middle
  model->bounds["tall"] = {0, 0, 10, 10};
  PickScene scene;
  scene.setModel(model);
  EXPECT_EQ(scene.pick(down(0, 0), std::nullopt)->id, "tall");
  EXPECT_EQ(scene.pick(down(8, 8), std::nullopt)->id, "qr");
}

// A text lying on a QR code: both stand 1 mm on the plate, the text's box
// inside the code's.
std::shared_ptr<editor::PreviewModel> textOnCode() {
  auto model = plateWithElement(86, 54, 0, 0);
  model->meshes.push_back(testing::entry(boxMesh(37, 25, 2, 49, 29, 3), "#3070E0", "text"));
  model->bounds["text"] = {0, 0, 12, 4};
  return model;
}

TEST(Picking, OfEquallyHighElementsTheSmallestWins) {
  for (const bool textFirst : {false, true}) {
    auto model = textOnCode();
    if (textFirst) std::swap(model->meshes[1], model->meshes[2]);  // the drawing order does not matter
    PickScene scene;
    scene.setModel(model);
    EXPECT_EQ(scene.pick(down(0, 0), std::nullopt)->id, "text");
    EXPECT_EQ(scene.pick(down(8, 8), std::nullopt)->id, "qr");  // beside the text
  }
}

TEST(Picking, TheSelectedElementWinsUnderThePointer) {
  struct Case {
    std::string selected;
    float x, y;
    std::string picked;
  };
  const Case cases[] = {
      {"text", 0, 0, "text"},  // on both
      {"qr", 0, 0, "qr"},      // the selected code under the text
      {"qr", 8, 8, "qr"},
      {"text", 8, 8, "qr"},  // off the selected text: the code
      {"text", 6.5f, 0, "text"},  // on the code, within the text's widened bounds
  };
  PickScene scene;
  scene.setModel(textOnCode());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected + " at " + std::to_string(c.x));
    const std::optional<PickHit> hit = scene.pick(down(c.x, c.y), c.selected);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->id, c.picked);
    EXPECT_NEAR(hit->point.z(), 3, 1e-4);  // grabbed at the top the pointer is on
  }
  // Even under a higher element.
  auto model = textOnCode();
  model->meshes.push_back(testing::entry(boxMesh(38, 22, 2, 48, 32, 6), "#3070E0", "tall"));
  model->bounds["tall"] = {0, 0, 10, 10};
  scene.setModel(model);
  EXPECT_EQ(scene.pick(down(0, 0), std::string("qr"))->id, "qr");
  EXPECT_EQ(scene.pick(down(0, 0), std::nullopt)->id, "tall");
}

TEST(Picking, ThePlaneFallbackOnlyServesTheSelectedElementWithinItsWidenedBounds) {
  // A ring-shaped element: nothing to hit in its middle.
  auto model = std::make_shared<editor::PreviewModel>();
  model->size = {100, 100};
  model->surfaceZ = 2;
  model->meshes.push_back(testing::entry(boxMesh(30, 30, 2, 70, 35, 3), "#000000", "ring"));
  model->bounds["ring"] = {0, 0, 40, 40};
  PickScene scene;
  scene.setModel(model);
  EXPECT_FALSE(scene.pick(down(0, 0), std::nullopt));
  const struct {
    float x;
    bool hit;
  } cases[] = {{0, true}, {20 + 1.1f, true}, {20 + 1.3f, false}, {-(20 + 1.1f), true}, {-(20 + 1.3f), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    const std::optional<PickHit> hit = scene.pick(down(c.x, 0), std::string("ring"));
    EXPECT_EQ(hit.has_value(), c.hit);
    if (hit) {
      EXPECT_EQ(hit->id, "ring");
      EXPECT_NEAR(hit->point.z(), 2, 1e-4);  // the surface plane
    }
  }
  EXPECT_FALSE(scene.pick(down(0, 0), std::string("unknown")));  // selected, but without bounds
}

TEST(Picking, WithoutElementsNothingIsPickable) {
  PickScene scene;
  scene.setModel(testing::plainBox(40, 40, 10, "#8D9096"));
  EXPECT_FALSE(scene.hasBounds());
  for (float x : {-15.f, 0.f, 15.f}) EXPECT_FALSE(scene.pick(down(x, x), std::nullopt));
}

TEST(Picking, AShiftedElementIsFoundWhereItNowStands) {
  PickScene scene;
  scene.setModel(plateWithElement(86, 54, 0, 0));
  scene.setShift("qr", {25, 0});
  EXPECT_FALSE(scene.pick(down(-5, 0), std::nullopt));
  EXPECT_EQ(scene.pick(down(30, 0), std::nullopt)->id, "qr");
  scene.setModel(plateWithElement(86, 54, 0, 0));  // a new model starts unshifted
  EXPECT_EQ(scene.shift("qr"), QVector2D());
}

TEST(Picking, TheHierarchyFindsWhatAPlainScanFinds) {
  // Many small random triangles: the hierarchy's answer must be the nearest hit of all.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> coord(0, 50), offset(-1.5f, 1.5f);
  geo::Solid::Mesh mesh;
  for (int t = 0; t < 3000; ++t) {
    const float x = coord(random), y = coord(random), z = coord(random) / 10;
    for (int c = 0; c < 3; ++c) {
      mesh.vertProperties.insert(mesh.vertProperties.end(),
                                 {x + offset(random), y + offset(random), z + offset(random)});
      mesh.triVerts.push_back(std::uint32_t(3 * t + c));
    }
  }
  const PickMesh hierarchy(mesh);
  int hits = 0;
  for (int r = 0; r < 400; ++r) {
    const Ray ray{{coord(random), coord(random), 40},
                  QVector3D(offset(random) / 5, offset(random) / 5, -1).normalized()};
    std::optional<float> nearest;
    for (std::size_t t = 0; t < mesh.numTri(); ++t) {
      const auto v = [&](int c) {
        const float* p = &mesh.vertProperties[3 * mesh.triVerts[3 * t + c]];
        return QVector3D(p[0], p[1], p[2]);
      };
      const std::optional<float> hit = intersectTriangle(ray, v(0), v(1), v(2));
      if (hit && (!nearest || *hit < *nearest)) nearest = hit;
    }
    const std::optional<float> found = hierarchy.intersect(ray);
    ASSERT_EQ(found.has_value(), nearest.has_value()) << r;
    if (nearest) {
      EXPECT_FLOAT_EQ(*found, *nearest);
      ++hits;
    }
  }
  EXPECT_GT(hits, 100);  // the rays really met triangles
}

TEST(ModelExtent, FootprintVisibleMeshesAndGhosts) {
  const QVector3D previous(1, 2, 7);
  // Inside the footprint: the footprint and the height.
  EXPECT_EQ(modelExtent(*plateWithElement(86, 54, 0, 0), previous), QVector3D(86, 54, 3));
  // An engraved element's ghost does not count.
  auto ghostOnly = plateWithElement(86, 54, 0, 0, true);
  EXPECT_EQ(modelExtent(*ghostOnly, previous), QVector3D(86, 54, 2));
  // A stand foot reaching 10 mm in front of the footprint: centred width that covers it.
  auto foot = testing::plainBox(86, 54, 2, "#8D9096");
  foot->meshes.push_back(testing::entry(boxMesh(10, -10, 0, 76, 0, 15), "#8D9096"));
  EXPECT_EQ(modelExtent(*foot, previous), QVector3D(86, 2 * 37, 15));
  // Nothing visible: the footprint and the previous height.
  auto empty = std::make_shared<editor::PreviewModel>();
  empty->size = {30, 20};
  EXPECT_EQ(modelExtent(*empty, previous), QVector3D(30, 20, 7));
}

}  // namespace
}  // namespace kantholz::ui::preview
