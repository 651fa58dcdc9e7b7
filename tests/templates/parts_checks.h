// Checks for the clip, mechanics and household tests: results of one or of
// several parts that print, and the centre of a part found from its box.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "holders_hooks_checks.h"

namespace kantholz::checks {

// Every part non-empty, closed and in one piece, display entries sharing the
// parts' solids, the combined box starting at the origin and reported as
// size and height. `connected` false lets a part fall apart where the
// template warns that the sizes do not fit together.
inline void expectPrintableParts(const BuildResult& result, bool connected = true) {
  ASSERT_FALSE(result.parts.empty());
  ASSERT_EQ(result.display.size(), result.parts.size());
  geo::Box all;
  for (std::size_t i = 0; i < result.parts.size(); ++i) {
    const geo::Solid& solid = result.parts[i].solid;
    EXPECT_TRUE(result.display[i].solid.sameAs(solid)) << "part " << i;
    ASSERT_FALSE(solid.isEmpty()) << "part " << i;
    EXPECT_GT(solid.volume(), 0) << "part " << i;
    EXPECT_TRUE(isClosedManifold(solid)) << "part " << i;
    if (connected) {
      EXPECT_EQ(solid.decompose().size(), 1u) << "part " << i << " falls apart";
    }
    const geo::Box box = solid.boundingBox();
    if (i == 0) {
      all = box;
    } else {
      all.min = {std::min(all.min.x, box.min.x), std::min(all.min.y, box.min.y), std::min(all.min.z, box.min.z)};
      all.max = {std::max(all.max.x, box.max.x), std::max(all.max.y, box.max.y), std::max(all.max.z, box.max.z)};
    }
  }
  const double tol = 2e-3;
  EXPECT_NEAR(all.min.x, 0, tol);
  EXPECT_NEAR(all.min.y, 0, tol);
  EXPECT_NEAR(all.min.z, 0, tol);
  EXPECT_NEAR(result.size.w, all.size().x, tol);
  EXPECT_NEAR(result.size.h, all.size().y, tol);
  EXPECT_NEAR(result.surfaceZ, all.size().z, tol);
}

inline geo::Vec3 boxCentre(const geo::Solid& solid) {
  const geo::Box box = solid.boundingBox();
  return (box.min + box.max) * 0.5;
}

}  // namespace kantholz::checks
