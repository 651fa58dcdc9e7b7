// The preview in the real window (under Xvfb): the view bar's camera
// buttons and bed toggle, and a drag and a wheel turn on the default card's
// QR code arriving in the editor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <memory>

#include "editor/settings_store.h"
#include "lettering/font.h"
#include "ui/preview/preview_viewer.h"
#include "ui/window/main_window.h"
#include "ui/window/stage.h"

namespace kantholz::ui {
namespace {

using preview::project;

// Opens the real main window for each test, waits for the first build and then drives the preview
// viewer inside it.
class PreviewWindowTest : public ::testing::Test {
 protected:
  // The font is loaded once and shared by every test of the suite.
  static void SetUpTestSuite() { font = lettering::loadLetteringFont().release(); }
  void SetUp() override {
    window = std::make_unique<MainWindow>(settings);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->startWith(font, editor::EditorTiming{5, 20});
    // The first build runs on the build thread, so the window is only usable once it has finished.
    ASSERT_TRUE(built());  // the first build runs on the build thread
    viewer = window->previewViewer();
    ASSERT_TRUE(viewer);
  }
  bool built() const {
    // Waits up to 10 s for the editor to report that it is no longer building.
    return QTest::qWaitFor([&] { return !window->editor()->building(); }, 10000);
  }
  // Returns the first element of kind "qr" and throws if the model has none.
  const PlateElement& qr() const {
    for (const PlateElement& e : window->editor()->elements())
      if (e.kind() == "qr") return e;
    throw std::runtime_error("no QR code");
  }
  // Projects the centre of the element's bounds from the current build onto the viewer, at the
  // height of the plate's surface.
  QPointF pixelOfElement(const std::string& id) const {
    const BuildResult& result = *window->editor()->result();
    const ElementBounds& b = result.bounds.at(id);
    return project(viewer->cameraPose(), QSizeF(viewer->size()), {float(b.cx), float(b.cy), float(result.surfaceZ)});
  }
  void mouse(QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, pos, viewer->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(viewer, &event);
  }

  static inline lettering::Font* font = nullptr;
  editor::MemorySettingsStore settings;
  std::unique_ptr<MainWindow> window;
  PreviewViewer* viewer = nullptr;
};

TEST_F(PreviewWindowTest, TheViewerFillsTheStageUnderTheViewBar) {
  // The viewer is a child of the stage and fills all of it; the default card is 86 mm wide.
  EXPECT_EQ(viewer->parentWidget(), window->stage());
  EXPECT_EQ(viewer->size(), window->stage()->size());
  EXPECT_TRUE(viewer->renderError().isEmpty()) << viewer->renderError().toStdString();
  EXPECT_EQ(window->previewPort().modelSize().x, 86);
}

TEST_F(PreviewWindowTest, CameraButtonsAndTheBedToggle) {
  // Each row gives the button's object name, its label, its tooltip and the camera preset it
  // should select.
  const struct {
    const char* button;
    const char* text;
    const char* tip;
    const char* view;
  } buttons[] = {{"view_iso", "3D", "Schrägansicht", "iso"},
                 {"view_top", "Oben", "Ansicht von oben", "top"},
                 {"view_front", "Vorne", "Ansicht von vorne", "front"}};
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.button);
    auto* button = window->findChild<QToolButton*>(b.button);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QString::fromUtf8(b.text));
    EXPECT_EQ(button->toolTip(), QString::fromUtf8(b.tip));
    button->click();
    // After a click the camera position must lie within 0.1 of the preset's pose for the default
    // card's 86 × 54 × 2.8 mm extent.
    const preview::CameraPose expected = preview::presetPose(b.view, {86, 54, 2.8f});
    EXPECT_NEAR((viewer->cameraPose().position - expected.position).length(), 0, 0.1);
  }
  auto* bed = window->findChild<QToolButton*>("bedToggle");
  ASSERT_TRUE(bed);
  EXPECT_EQ(bed->text(), "Druckbett");
  EXPECT_EQ(bed->toolTip(), "Druckbett ein/aus");
  // The bed toggle starts checked with the bed shown, and each click flips the viewer's bed
  // visibility.
  EXPECT_TRUE(bed->isChecked());
  EXPECT_TRUE(viewer->bedVisible());
  bed->click();
  EXPECT_FALSE(viewer->bedVisible());
  bed->click();
  EXPECT_TRUE(viewer->bedVisible());
}

TEST_F(PreviewWindowTest, DraggingAndScalingTheQrCodeChangeTheElementInTheEditor) {
  window->findChild<QToolButton*>("view_top")->click();
  const std::string id = qr().id();
  const double x = qr().x();
  const QPointF from = pixelOfElement(id);
  const QPointF to = project(viewer->cameraPose(), QSizeF(viewer->size()),
                             {float(x + 10), 0, float(window->editor()->result()->surfaceZ)});
  // Pressing on the QR code already selects it in the editor, before any move.
  mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(window->editor()->selected(), id);
  for (int i = 1; i <= 4; ++i) mouse(QEvent::MouseMove, from + (to - from) * (i / 4.0), Qt::NoButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  // The editor rounds the move to 0.1 mm, hence the 0.11 tolerance.
  EXPECT_NEAR(qr().x(), x + 10, 0.11);  // rounded to 0.1 mm by the editor
  // The move starts a rebuild; once it finishes, the new bounds must show the shifted centre.
  ASSERT_TRUE(built());
  EXPECT_NEAR(window->editor()->result()->bounds.at(id).cx, x + 10, 0.2);  // rebuilt

  const double size = qr().size();
  const QPointF over = pixelOfElement(id);
  // One wheel notch over the now selected code scales it by 1.06, which the editor applies
  // straight away.
  QWheelEvent turn(over, viewer->mapToGlobal(over), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewer, &turn);
  EXPECT_NEAR(qr().size(), size * 1.06, 0.051);
}

}  // namespace
}  // namespace kantholz::ui

int main(int argc, char** argv) {
  // The QApplication must exist before the main window is made in the tests.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
