// Selecting, dragging with the threshold and snapping, click and orbit,
// and wheel scaling, driven with rays as the viewer would.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

#include "preview/models.h"
#include "ui/preview/plate_interaction.h"

namespace kantholz::ui::preview {
namespace {

Ray down(float x, float y) { return {{x, y, 100}, {0, 0, -1}}; }

class InteractionTest : public ::testing::Test {
 protected:
  void SetUp() override { use(testing::plateWithElement(86, 54, -17.5f, 0)); }
  void use(std::shared_ptr<editor::PreviewModel> model) {
    scene.setModel(std::move(model));
    interaction.onSelect = [this](const std::optional<std::string>& id) { selects.push_back(id); };
    interaction.onMove = [this](const std::string& id, double dx, double dy) { moves.emplace_back(id, dx, dy); };
    interaction.onScale = [this](const std::string& id, double f) { scales.emplace_back(id, f); };
  }
  // Press on the element at world (x, y), then move the pointer's ray to (x + r, y + s).
  void dragBy(float x, float y, float r, float s, bool snap = true) {
    ASSERT_TRUE(interaction.press({100, 100}, down(x, y)));
    interaction.dragTo(down(x + r, y + s), snap);
    interaction.release({300, 100});
  }

  PickScene scene;
  PlateInteraction interaction{scene};
  std::vector<std::optional<std::string>> selects;
  std::vector<std::tuple<std::string, double, double>> moves;
  std::vector<std::pair<std::string, double>> scales;
};

TEST_F(InteractionTest, PressOnAnElementSelectsItOnceAndStartsADrag) {
  EXPECT_TRUE(interaction.press({10, 10}, down(-17.5f, 0)));
  EXPECT_TRUE(interaction.dragging());
  ASSERT_EQ(selects.size(), 1u);
  EXPECT_EQ(selects[0], "qr");
  interaction.release({10, 10});
  EXPECT_TRUE(interaction.press({10, 10}, down(-17.5f, 0)));  // already selected: no second event
  interaction.release({10, 10});
  EXPECT_EQ(selects.size(), 1u);
  EXPECT_TRUE(moves.empty());
}

TEST_F(InteractionTest, ADragMovesAtReleaseAndTheMeshesFollowMeanwhile) {
  ASSERT_TRUE(interaction.press({100, 100}, down(-15, 2)));
  EXPECT_TRUE(interaction.dragTo(down(-5, -1), true));
  EXPECT_EQ(scene.shift("qr"), QVector2D(10, -3));  // the meshes moved, nothing rebuilt
  EXPECT_TRUE(moves.empty());
  const std::optional<Outline> outline = interaction.outline();
  ASSERT_TRUE(outline);
  EXPECT_NEAR(outline->x0, -17.5 + 10 - 10 - 1.2, 1e-4);  // follows the drag, 1.2 mm outside the bounds
  EXPECT_NEAR(outline->y1, -3 + 10 + 1.2, 1e-4);
  EXPECT_NEAR(outline->height, 2 + 1.2, 1e-4);
  interaction.release({180, 90});
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(std::get<0>(moves[0]), "qr");
  EXPECT_NEAR(std::get<1>(moves[0]), 10, 1e-4);
  EXPECT_NEAR(std::get<2>(moves[0]), -3, 1e-4);
  EXPECT_NEAR(scene.bounds("qr")->cx, -7.5, 1e-4);  // the bounds follow until the rebuild
  EXPECT_FALSE(interaction.dragging());
  EXPECT_TRUE(interaction.guides().empty());
}

TEST_F(InteractionTest, LessThanFourTenthsOfAMillimetreIsNoDrag) {
  dragBy(-17.5f, 0, 0.3f, 0.2f);  // 0.36 mm
  EXPECT_TRUE(moves.empty());
  EXPECT_EQ(scene.shift("qr"), QVector2D());
  dragBy(-17.5f, 0, 0.3f, 0.3f);  // 0.42 mm
  EXPECT_EQ(moves.size(), 1u);
}

TEST_F(InteractionTest, SnapsOntoTheCentreLinesWithinOneAndAHalfMillimetres) {
  // The element's centre starts at (-17.5, 0); (r, s) is the pointer's way.
  const struct {
    float r, s;
    bool snap;
    double dx, dy;
    std::vector<float> xs, ys;
  } cases[] = {
      {16.2f, 3, true, 17.5, 3, {0}, {}},       // 1.3 mm short of x = 0: onto it
      {18.9f, 3, true, 17.5, 3, {0}, {}},       // 1.4 mm past it
      {15.8f, 3, true, 15.8, 3, {}, {}},        // 1.7 mm: free
      {10, 1.2f, true, 10, 0, {}, {0}},         // y within 1.2 mm of 0
      {17, -1, true, 17.5, 0, {0}, {0}},        // both lines
      {16.2f, 1.2f, false, 16.2, 1.2, {}, {}},  // Alt held: no snapping
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.r << ", " << c.s << (c.snap ? "" : " alt"));
    use(testing::plateWithElement(86, 54, -17.5f, 0));
    ASSERT_TRUE(interaction.press({0, 0}, down(-17.5f, 0)));
    ASSERT_TRUE(interaction.dragTo(down(-17.5f + c.r, c.s), c.snap));
    EXPECT_EQ(interaction.guides().xs, c.xs);
    EXPECT_EQ(interaction.guides().ys, c.ys);
    interaction.release({50, 0});
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_NEAR(std::get<1>(moves[0]), c.dx, 1e-4);
    EXPECT_NEAR(std::get<2>(moves[0]), c.dy, 1e-4);
    moves.clear();
  }
}

TEST_F(InteractionTest, AClickOnEmptySpaceDeselectsAnOrbitDoesNot) {
  interaction.setSelected("qr");
  EXPECT_FALSE(interaction.press({200, 200}, down(30, 0)));  // the plate: nothing to drag, the orbit starts
  interaction.release({205, 200});                           // 5 px: an orbit
  EXPECT_EQ(interaction.selected(), "qr");
  EXPECT_TRUE(selects.empty());
  EXPECT_FALSE(interaction.press({200, 200}, down(30, 0)));
  interaction.release({202, 202.5});  // 3.2 px: a click
  EXPECT_EQ(interaction.selected(), std::nullopt);
  ASSERT_EQ(selects.size(), 1u);
  EXPECT_EQ(selects[0], std::nullopt);
  EXPECT_FALSE(interaction.outline());
}

TEST_F(InteractionTest, AnEngravedElementIsDraggedThroughItsGhost) {
  use(testing::plateWithElement(86, 54, 20, 0, /*ghost=*/true));
  dragBy(20, 0, -5, 4);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_NEAR(std::get<1>(moves[0]), -5, 1e-4);
}

TEST_F(InteractionTest, ASecondDragBeforeTheRebuildStartsWhereTheFirstEnded) {
  dragBy(-17.5f, 0, 5, 0);
  dragBy(-12.5f, 0, 5, 0);  // grabbed at its new place
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_NEAR(std::get<1>(moves[1]), 5, 1e-4);
  EXPECT_EQ(scene.shift("qr"), QVector2D(10, 0));
}

TEST_F(InteractionTest, TheWheelScalesTheSelectedElementUnderThePointerOnly) {
  EXPECT_FALSE(interaction.wheel(down(-17.5f, 0), 120));  // nothing selected: zoom
  interaction.setSelected("qr");
  EXPECT_FALSE(interaction.wheel(down(30, 0), 120));  // not over the element: zoom
  EXPECT_TRUE(interaction.wheel(down(-17.5f, 0), 120));
  EXPECT_TRUE(interaction.wheel(down(-17.5f, 0), -120));
  EXPECT_TRUE(interaction.wheel(down(-17.5f, 0), 240));  // two notches in one event
  ASSERT_EQ(scales.size(), 4u);
  EXPECT_DOUBLE_EQ(scales[0].second, 1.06);
  EXPECT_DOUBLE_EQ(scales[1].second, 1 / 1.06);
  EXPECT_DOUBLE_EQ(scales[2].second, 1.06);
  EXPECT_EQ(scales[0].first, "qr");
  // A fine wheel gathers its steps into notches.
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(interaction.wheel(down(-17.5f, 0), 15));
  EXPECT_EQ(scales.size(), 4u);
  EXPECT_TRUE(interaction.wheel(down(-17.5f, 0), 15));
  EXPECT_EQ(scales.size(), 5u);
}

TEST_F(InteractionTest, WithoutBoundsNothingIsPickableAndTheWheelZooms) {
  use(testing::plainBox(40, 40, 10, "#8D9096"));
  EXPECT_FALSE(interaction.pickable(down(0, 0)));
  EXPECT_FALSE(interaction.press({0, 0}, down(0, 0)));
  interaction.release({0, 0});
  interaction.setSelected("qr");  // a stale selection finds no element either
  EXPECT_FALSE(interaction.wheel(down(0, 0), 120));
  EXPECT_TRUE(scales.empty());
}

}  // namespace
}  // namespace kantholz::ui::preview
