/*
 * Checks how single-part and multi-part results are assembled. All solids move together so that
 * the combined bounding box starts at the origin, and the label face moves by the same offset.
 * Each display entry shares its part's solid and colour. The size and height come from the
 * combined box.
 */
#include <gtest/gtest.h>

#include "templates/model.h"

namespace kantholz {
namespace {

// The same face feeds both tests. Every field except the origin must come through unchanged.
LabelFace frontFace() {
  LabelFace face;
  face.origin = {20, 0, 5};
  face.normal = {0, -1, 0};
  face.up = {0, 0, 1};
  face.w = 30;
  face.h = 8;
  face.maxDepth = 1.0;
  face.part = 1;
  face.engraveOnly = true;
  return face;
}

TEST(Results, SinglePartMovesToOriginWithItsFace) {
  // The cube's corner sits at (5, -3, 2), so the result shifts everything by (-5, 3, -2). The face
  // origin (20, 0, 5) becomes (15, 3, 3).
  const geo::Solid cube = geo::Solid::cube({40, 20, 10}).translate({5, -3, 2});
  const BuildResult result = singlePartResult(cube, "#D8322E", {"Hinweis"}, "Kasten", frontFace());

  ASSERT_EQ(result.parts.size(), 1u);
  ASSERT_EQ(result.display.size(), 1u);
  EXPECT_EQ(result.parts[0].name, "Kasten");
  EXPECT_EQ(result.parts[0].color, "#D8322E");
  EXPECT_FALSE(result.parts[0].group.has_value());
  EXPECT_EQ(result.display[0].color, "#D8322E");
  EXPECT_TRUE(result.display[0].solid.sameAs(result.parts[0].solid));

  const geo::Box box = result.parts[0].solid.boundingBox();
  EXPECT_NEAR(box.min.x, 0, 1e-9);
  EXPECT_NEAR(box.min.y, 0, 1e-9);
  EXPECT_NEAR(box.min.z, 0, 1e-9);
  // The volume is 40 × 20 × 10 = 8000, which shows that moving the cube did not change its size.
  EXPECT_NEAR(result.parts[0].solid.volume(), 8000, 1e-6);
  EXPECT_DOUBLE_EQ(result.size.w, 40);
  EXPECT_DOUBLE_EQ(result.size.h, 20);
  EXPECT_DOUBLE_EQ(result.surfaceZ, 10);
  EXPECT_TRUE(result.bounds.empty());
  EXPECT_FALSE(result.colorChangeAt.has_value());
  EXPECT_EQ(result.notes, std::vector<std::string>{"Hinweis"});

  ASSERT_TRUE(result.labelFace.has_value());
  const LabelFace& face = *result.labelFace;
  EXPECT_DOUBLE_EQ(face.origin.x, 15);
  EXPECT_DOUBLE_EQ(face.origin.y, 3);
  EXPECT_DOUBLE_EQ(face.origin.z, 3);
  EXPECT_DOUBLE_EQ(face.normal.y, -1);
  EXPECT_DOUBLE_EQ(face.up.z, 1);
  EXPECT_DOUBLE_EQ(face.w, 30);
  EXPECT_DOUBLE_EQ(face.h, 8);
  EXPECT_EQ(face.maxDepth, 1.0);
  EXPECT_EQ(face.part, 1);
  EXPECT_TRUE(face.engraveOnly);

  // Defaults: "Teil", no notes, no face.
  const BuildResult plain = singlePartResult(cube, "#8D9096");
  EXPECT_EQ(plain.parts[0].name, "Teil");
  EXPECT_TRUE(plain.notes.empty());
  EXPECT_FALSE(plain.labelFace.has_value());
}

TEST(Results, MultiPartKeepsRelativePlacementAndShares) {
  // The base spans x -10 … 20, y 5 … 25, z 1 … 5, and the lid spans x 25 … 55, y 8 … 28, z 1 … 7.
  // The shared shift is therefore (10, -5, -1).
  const geo::Solid base = geo::Solid::cube({30, 20, 4}).translate({-10, 5, 1});
  const geo::Solid lid = geo::Solid::cube({30, 20, 6}).translate({25, 8, 1});
  const BuildResult result = multiPartResult({{"Unterteil", base, std::nullopt}, {"Deckel", lid, std::string("Box")}},
                                             "#2E9E4F", {"a", "b"}, frontFace());

  ASSERT_EQ(result.parts.size(), 2u);
  ASSERT_EQ(result.display.size(), 2u);
  EXPECT_EQ(result.parts[0].name, "Unterteil");
  EXPECT_FALSE(result.parts[0].group.has_value());
  // Without a group, `groupKey()` falls back to the part's name.
  EXPECT_EQ(result.parts[0].groupKey(), "Unterteil");
  EXPECT_EQ(result.parts[1].group, "Box");
  EXPECT_EQ(result.parts[1].groupKey(), "Box");
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(result.parts[k].color, "#2E9E4F");
    EXPECT_EQ(result.display[k].color, "#2E9E4F");
    EXPECT_TRUE(result.display[k].solid.sameAs(result.parts[k].solid)) << k;
  }
  // Each display entry holds its own part's solid, not a solid shared by all parts.
  EXPECT_FALSE(result.display[0].solid.sameAs(result.parts[1].solid));

  // Combined box: x -10 … 55, y 5 … 28, z 1 … 7.
  const geo::Box baseBox = result.parts[0].solid.boundingBox();
  const geo::Box lidBox = result.parts[1].solid.boundingBox();
  EXPECT_NEAR(baseBox.min.x, 0, 1e-9);
  EXPECT_NEAR(baseBox.min.y, 0, 1e-9);
  EXPECT_NEAR(baseBox.min.z, 0, 1e-9);
  // The lid's minimum (25, 8, 1) shifted by (10, -5, -1) gives (35, 3, 0), so the two parts keep
  // their relative placement.
  EXPECT_NEAR(lidBox.min.x, 35, 1e-9);
  EXPECT_NEAR(lidBox.min.y, 3, 1e-9);
  EXPECT_NEAR(lidBox.min.z, 0, 1e-9);
  EXPECT_DOUBLE_EQ(result.size.w, 65);
  EXPECT_DOUBLE_EQ(result.size.h, 23);
  EXPECT_DOUBLE_EQ(result.surfaceZ, 6);
  EXPECT_EQ(result.notes, (std::vector<std::string>{"a", "b"}));

  ASSERT_TRUE(result.labelFace.has_value());
  // The same shift moves the face origin (20, 0, 5) to (30, -5, 4).
  EXPECT_DOUBLE_EQ(result.labelFace->origin.x, 30);
  EXPECT_DOUBLE_EQ(result.labelFace->origin.y, -5);
  EXPECT_DOUBLE_EQ(result.labelFace->origin.z, 4);
}

}  // namespace
}  // namespace kantholz
