// The viewer with real OpenGL (Mesa under Xvfb): rendered pixels that prove
// the scene, pointer events through the widget, thumbnails and the GPU
// buffers kept across models.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

#include "preview/models.h"
#include "ui/preview/mesh_buffers.h"
#include "ui/preview/preview_viewer.h"
#include "ui/preview/scene.h"

namespace kantholz::ui::preview {
namespace {

using testing::plainBox;
using testing::plateWithElement;

// Sums the three channels, so the result lies between 0 and 765 and serves as a rough lightness
// for comparisons.
int brightness(QRgb c) { return qRed(c) + qGreen(c) + qBlue(c); }

::testing::AssertionResult near(QRgb actual, QRgb expected, int levels) {
  // Passes when each channel differs from the expected one by at most levels, bounds included.
  if (std::abs(qRed(actual) - qRed(expected)) <= levels && std::abs(qGreen(actual) - qGreen(expected)) <= levels &&
      std::abs(qBlue(actual) - qBlue(expected)) <= levels)
    return ::testing::AssertionSuccess();
  // The failure message names both colours as hex strings so a mismatch can be read in the test
  // log.
  return ::testing::AssertionFailure() << QColor(actual).name().toStdString() << " is not within " << levels
                                       << " levels of " << QColor(expected).name().toStdString();
}

// Runs each test on a freshly shown 640 × 480 viewer; positions are given in world millimetres and
// turned into widget pixels through the viewer's current camera.
class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    viewer.resize(640, 480);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    // Grabbing the framebuffer forces the GL context and the first frame into existence, so a
    // render error surfaces here rather than in the test.
    QImage first = viewer.grabFramebuffer();  // makes the context
    ASSERT_TRUE(viewer.renderError().isEmpty()) << viewer.renderError().toStdString();
  }
  QImage picture() { return viewer.grabFramebuffer(); }
  // Projects with the widget's logical size, so the point is in logical pixels; on dense screens
  // the caller must multiply by the pixel ratio.
  QPointF pixelOf(QVector3D world) const { return project(viewer.cameraPose(), QSizeF(viewer.size()), world); }
  // Rounds to the nearest pixel, e.g. (319.6, 95.4) reads pixel (320, 95).
  QRgb at(const QImage& image, QPointF p) const { return image.pixel(qRound(p.x()), qRound(p.y())); }

  void mouse(QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The global position is derived from the widget position so the event matches what a real
    // pointer there would deliver.
    QMouseEvent event(type, pos, viewer.mapToGlobal(pos), button, buttons, modifiers);
    QApplication::sendEvent(&viewer, &event);
  }
  // Press, move in steps and release with the primary button.
  void drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The five intermediate moves land at fifths of the way, e.g. from (100, 100) to (150, 100)
    // they go to x = 110, 120, …, 150; during the moves the button argument is NoButton while the
    // held buttons stay LeftButton, as in real move events.
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 5; ++i)
      mouse(QEvent::MouseMove, from + (to - from) * (i / 5.0), Qt::NoButton, Qt::LeftButton, modifiers);
    mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, modifiers);
  }
  void wheel(QPointF pos, int angle) {
    // The angle delta of 120 or −120 is one standard wheel notch, given on the vertical axis.
    QWheelEvent event(pos, viewer.mapToGlobal(pos), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&viewer, &event);
  }
  float cameraDistance() const { return (viewer.cameraPose().position - viewer.cameraPose().target).length(); }

  PreviewViewer viewer;
};

TEST_F(ViewerTest, TheStageBackgroundIsARadialGradient) {
  viewer.setBedVisible(false);
  viewer.setModel(std::make_shared<editor::PreviewModel>());
  const QImage image = picture();
  // (320, 96) lies at half the 640 width and a fifth of the 480 height, where the gradient's
  // centre colour is expected; the bottom-left corner shows the edge colour.
  EXPECT_TRUE(near(image.pixel(320, 96), kBackgroundCentre, 2));  // half the width, a fifth from the top
  EXPECT_TRUE(near(image.pixel(0, 479), kBackgroundEdge, 2));
  // Brightness must fall from the centre to the top edge and again to the far corner.
  EXPECT_GT(brightness(image.pixel(320, 96)), brightness(image.pixel(320, 0)));
  EXPECT_GT(brightness(image.pixel(320, 0)), brightness(image.pixel(0, 479)));
}

TEST_F(ViewerTest, ARedPartRendersRedAfterToneMapping) {
  // A strongly red part must stay clearly red after tone mapping: red above 120 and more than
  // twice both green and blue.
  viewer.setModel(plainBox(40, 40, 10, "#D03030"));
  viewer.view("top");
  const QRgb top = at(picture(), pixelOf({0, 0, 10}));
  EXPECT_GT(qRed(top), 120) << QColor(top).name().toStdString();
  EXPECT_GT(qRed(top), 2 * qGreen(top)) << QColor(top).name().toStdString();
  EXPECT_GT(qRed(top), 2 * qBlue(top)) << QColor(top).name().toStdString();
}

TEST_F(ViewerTest, TheBedIsDarkerInTheModelsShadow) {
  // A 40 mm tower: the key light stands at (-120, -160, 260), so the shadow
  // falls towards +x and +y.
  viewer.setModel(plainBox(20, 20, 40, "#8D9096"));
  viewer.view("top");
  const QImage image = picture();
  // The tower spans ±10 mm around the origin, so both sample points lie on the bed just outside
  // it, mirrored through its centre.
  const QRgb shadowed = at(image, pixelOf({14, 16, 0}));
  const QRgb lit = at(image, pixelOf({-14, -16, 0}));
  // The shadowed point must be darker by more than 6 brightness levels.
  EXPECT_LT(brightness(shadowed) + 6, brightness(lit))
      << QColor(shadowed).name().toStdString() << " vs " << QColor(lit).name().toStdString();
  // Without the bed the same place shows the background.
  viewer.setBedVisible(false);
  // With the bed hidden the same pixel must change, since the background now shows there.
  EXPECT_NE(at(picture(), pixelOf({14, 16, 0})), shadowed);
}

TEST_F(ViewerTest, AGhostIsInvisibleButCanBeClickedAndDragged) {
  QSignalSpy selected(&viewer, &PreviewViewer::elementSelected);
  QSignalSpy moved(&viewer, &PreviewViewer::elementMoved);
  viewer.setModel(plateWithElement(86, 54, 20, 0, /*ghost=*/true));
  viewer.view("top");
  const QPointF element = pixelOf({20, 0, 3});
  const QRgb seen = at(picture(), element);
  // At the element's centre the plate colour shows, because red and green stay within 12 levels of
  // each other, whereas the red ghost would have red far above green.
  EXPECT_LT(std::abs(qRed(seen) - qGreen(seen)), 12) << "the red ghost shows: " << QColor(seen).name().toStdString();
  // Dragging from x = 20 to x = 10 must select the ghost once and report one move of dx = −10, dy
  // = 0; the signal's arguments are the id, dx and dy.
  drag(element, pixelOf({10, 0, 3}));
  ASSERT_EQ(selected.count(), 1);
  EXPECT_EQ(selected[0][0].value<std::optional<std::string>>(), "qr");
  ASSERT_EQ(moved.count(), 1);
  EXPECT_NEAR(moved[0][1].toDouble(), -10, 0.05);
  EXPECT_NEAR(moved[0][2].toDouble(), 0, 0.05);
}

TEST_F(ViewerTest, DraggingMovesTheMeshesWithoutARebuildAndSnapsUnlessAltIsHeld) {
  QSignalSpy moved(&viewer, &PreviewViewer::elementMoved);
  viewer.setModel(plateWithElement(86, 54, -17.5f, 0));
  viewer.view("top");
  const QPointF from = pixelOf({-17.5f, 0, 3});
  // The element starts at −17.5 and is dropped at −0.8, which the snap pulls onto the centre line
  // at 0.
  const QPointF to = pixelOf({-0.8f, 0, 3});  // 0.8 mm from the centre line
  mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  // Mid-drag the element stands on the centre lines (beside the guides
  // drawn there), the plate shows where it was.
  const QImage image = picture();
  // Mid-drag, before any move signal, the picture already shows the element around the origin,
  // where (4, 5) falls inside its 20 mm square, while its old place at −17.5 shows the plate.
  const QRgb now = at(image, pixelOf({4, 5, 3}));
  const QRgb was = at(image, pixelOf({-17.5f, 5, 3}));
  EXPECT_GT(qRed(now), 2 * qGreen(now)) << QColor(now).name().toStdString();
  EXPECT_LT(std::abs(qRed(was) - qGreen(was)), 12) << QColor(was).name().toStdString();
  // The guides run along x = 0 and y = 0 beyond the plate, above everything.
  for (const QVector3D beyond : {QVector3D(0, 27 + 4, 3.25f), QVector3D(43 + 4, 0, 3.25f)}) {
    const QRgb guide = at(image, pixelOf(beyond));
    EXPECT_GT(qGreen(guide), qRed(guide) + 40) << QColor(guide).name().toStdString();
  }
  // No move is reported until the button is released.
  EXPECT_EQ(moved.count(), 0);
  mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  ASSERT_EQ(moved.count(), 1);
  // With snapping the reported dx is 0 − (−17.5) = 17.5 rather than the pointer's 16.7.
  EXPECT_NEAR(moved[0][1].toDouble(), 17.5, 1e-4);  // snapped

  // A fresh model puts the element back at −17.5; with Alt held no snap applies and dx is −0.8 −
  // (−17.5) = 16.7.
  viewer.setModel(plateWithElement(86, 54, -17.5f, 0));
  drag(from, to, Qt::AltModifier);
  ASSERT_EQ(moved.count(), 2);
  EXPECT_NEAR(moved[1][1].toDouble(), 16.7, 0.05);  // free
}

TEST_F(ViewerTest, AClickDeselectsAnOrbitKeepsTheSelection) {
  QSignalSpy selected(&viewer, &PreviewViewer::elementSelected);
  viewer.setModel(plateWithElement(86, 54, -17.5f, 0));
  viewer.setSelected(std::string("qr"));
  const QPointF empty = pixelOf({30, 15, 2});
  const CameraPose before = viewer.cameraPose();
  // A 40-pixel drag on empty plate orbits the camera and leaves the selection and the signals
  // untouched.
  drag(empty, empty + QPointF(40, 0));  // an orbit
  EXPECT_EQ(viewer.selected(), "qr");
  EXPECT_EQ(selected.count(), 0);
  // The camera turns over the next frames.
  EXPECT_TRUE(QTest::qWaitFor([&] { return (viewer.cameraPose().position - before.position).length() > 1; }));
  // The projected point is computed again because the camera has moved.
  const QPointF emptyNow = pixelOf({30, 15, 2});
  // A 3-pixel drag counts as a click on empty plate, which clears the selection and emits one
  // selection signal carrying no id.
  drag(emptyNow, emptyNow + QPointF(3, 0));  // a click
  EXPECT_EQ(viewer.selected(), std::nullopt);
  ASSERT_EQ(selected.count(), 1);
  EXPECT_EQ(selected[0][0].value<std::optional<std::string>>(), std::nullopt);
}

TEST_F(ViewerTest, TheWheelScalesTheSelectedElementElseZooms) {
  QSignalSpy scaled(&viewer, &PreviewViewer::elementScaled);
  viewer.setModel(plateWithElement(86, 54, -17.5f, 0));
  viewer.setSelected(std::string("qr"));
  const float start = cameraDistance();
  // Over the selected element one notch up scales it by 1.06 and one notch down by 1 / 1.06,
  // without any zoom.
  wheel(pixelOf({-17.5f, 0, 3}), 120);
  wheel(pixelOf({-17.5f, 0, 3}), -120);
  // Waiting lets any camera easing run, so an unchanged distance afterwards shows that no zoom
  // took place.
  QTest::qWait(100);
  ASSERT_EQ(scaled.count(), 2);
  EXPECT_DOUBLE_EQ(scaled[0][1].toDouble(), 1.06);
  EXPECT_DOUBLE_EQ(scaled[1][1].toDouble(), 1 / 1.06);
  EXPECT_FLOAT_EQ(cameraDistance(), start);
  // Beside the element the wheel zooms instead: one notch up brings the camera to 0.95 of its
  // distance.
  wheel(pixelOf({30, 15, 2}), 120);  // beside the element: zoom in
  EXPECT_TRUE(QTest::qWaitFor([&] { return cameraDistance() != start; }));
  EXPECT_EQ(scaled.count(), 2);
  EXPECT_NEAR(cameraDistance(), start * 0.95f, 1e-3);
}

TEST_F(ViewerTest, WithoutElementsTheWheelAlwaysZooms) {
  QSignalSpy scaled(&viewer, &PreviewViewer::elementScaled);
  viewer.setModel(plainBox(40, 40, 10, "#8D9096"));
  // A model without elements has nothing to scale, so even with "qr" selected the wheel only
  // zooms.
  viewer.setSelected(std::string("qr"));
  const float start = cameraDistance();
  // One notch towards the user zooms out, dividing the distance by 0.95.
  wheel(QPointF(320, 240), -120);  // over the box, towards the user: zoom out
  EXPECT_TRUE(QTest::qWaitFor([&] { return cameraDistance() != start; }));
  EXPECT_EQ(scaled.count(), 0);
  EXPECT_NEAR(cameraDistance(), start / 0.95f, 1e-2);
}

TEST_F(ViewerTest, AModelArrivingDuringADragWaitsForTheRelease) {
  viewer.setModel(plateWithElement(86, 54, -17.5f, 0));
  viewer.view("top");
  const QPointF element = pixelOf({-17.5f, 0, 3});
  mouse(QEvent::MouseButtonPress, element, Qt::LeftButton, Qt::LeftButton);
  // A model set while the button is down is held back; the size still reads 86 until the release.
  viewer.setModel(plateWithElement(120, 80, -17.5f, 0));  // a rebuild from an earlier change
  EXPECT_EQ(viewer.modelSize().x, 86);
  // The release alone, with no move in between, applies the waiting model.
  mouse(QEvent::MouseButtonRelease, element, Qt::LeftButton, Qt::NoButton);  // no move followed
  EXPECT_EQ(viewer.modelSize().x, 120);
}

TEST_F(ViewerTest, TheSizeFollowsTheVisibleModelAndTheViewsUseIt) {
  viewer.setModel(plainBox(10, 10, 1, "#8D9096"));
  EXPECT_EQ(viewer.modelSize().z, 1);
  viewer.view("iso");
  // The iso preset for the 10 × 10 × 1 box puts the camera 81 mm from its target.
  EXPECT_NEAR(cameraDistance(), 81, 1e-3);
  // Setting a new model keeps the camera where it is; only choosing a view again uses the new
  // size.
  viewer.setModel(plainBox(60, 30, 12, "#8D9096"));  // a rebuild does not move the camera
  EXPECT_NEAR(cameraDistance(), 81, 1e-3);
  viewer.view("front");
  // The front preset for the 60 mm wide box gives 60 × 2.7 = 162 mm.
  EXPECT_NEAR(cameraDistance(), 60 * 2.7f, 1e-3);
}

TEST_F(ViewerTest, SnapshotsAreCroppedImagesOnTheThumbnailBackground) {
  viewer.setBedVisible(false);
  viewer.setModel(plainBox(40, 40, 10, "#D03030"));
  viewer.setSelected(std::string("qr"));
  // By default the snapshot is a 480 × 360 WebP image as a base64 data URI; its corners show the
  // thumbnail background and its centre the red box.
  const QString uri = viewer.snapshot();
  const QString prefix = "data:image/webp;base64,";
  ASSERT_TRUE(uri.startsWith(prefix)) << uri.left(40).toStdString();
  QImage image;
  ASSERT_TRUE(image.loadFromData(QByteArray::fromBase64(uri.mid(prefix.size()).toLatin1()), "WEBP"));
  EXPECT_EQ(image.size(), QSize(480, 360));
  EXPECT_TRUE(near(image.pixel(2, 2), kThumbnailBackground, 3));
  EXPECT_TRUE(near(image.pixel(477, 357), kThumbnailBackground, 3));
  const QRgb middle = image.pixel(240, 180);
  EXPECT_GT(qRed(middle), 2 * qGreen(middle)) << QColor(middle).name().toStdString();

  // An explicit width and height give an image of exactly that size.
  const QString wide = viewer.snapshot(1200, 300);
  ASSERT_TRUE(image.loadFromData(QByteArray::fromBase64(wide.mid(prefix.size()).toLatin1()), "WEBP"));
  EXPECT_EQ(image.size(), QSize(1200, 300));

  // A viewer with no area yields an empty string.
  viewer.resize(0, 0);
  EXPECT_TRUE(viewer.snapshot().isEmpty());
}

// Run with QT_SCALE_FACTOR=3 (its own CTest entry): the picture is drawn at
// pixel ratio 2 and scaled up to the screen's.
TEST_F(ViewerTest, DenseScreensGetThePictureDrawnAtRatioTwoAndScaledUp) {
  // The test only runs when the pixel ratio is above 2, as under QT_SCALE_FACTOR=3.
  if (viewer.devicePixelRatioF() <= 2) GTEST_SKIP() << "needs a pixel ratio above 2";
  viewer.setModel(plainBox(40, 40, 10, "#D03030"));
  viewer.view("top");
  const QImage image = picture();
  // The grabbed framebuffer has device pixels, so points projected in logical pixels are
  // multiplied by the ratio before reading.
  EXPECT_EQ(image.size(), viewer.size() * viewer.devicePixelRatioF());
  const QPointF centre = pixelOf({0, 0, 10}) * viewer.devicePixelRatioF();
  const QRgb top = at(image, centre);
  EXPECT_GT(qRed(top), 2 * qGreen(top)) << QColor(top).name().toStdString();
  const QPointF outside = pixelOf({30, 30, 0}) * viewer.devicePixelRatioF();
  // Off the box and the bed, the picture must be dark: a brightness below 120 out of 765.
  EXPECT_LT(brightness(at(image, outside)), 120);
}

TEST(MeshBuffers, EqualKeysKeepTheirBuffers) {
  // MeshBuffers needs a current OpenGL 3.3 core context, so an offscreen surface provides one
  // without any window.
  QOffscreenSurface surface;
  surface.create();
  QOpenGLContext context;
  QSurfaceFormat format;
  format.setVersion(3, 3);
  format.setProfile(QSurfaceFormat::CoreProfile);
  context.setFormat(format);
  ASSERT_TRUE(context.create());
  ASSERT_TRUE(context.makeCurrent(&surface));
  QOpenGLFunctions_3_3_Core gl;
  ASSERT_TRUE(gl.initializeOpenGLFunctions());

  // Builds a model of unit boxes, one per key, and sets each mesh's key so the buffers can be
  // matched across models.
  auto model = [](std::vector<std::uint64_t> keys) {
    editor::PreviewModel m;
    for (std::uint64_t key : keys) {
      m.meshes.push_back(testing::entry(testing::boxMesh(0, 0, 0, 1, 1, 1), "#FFFFFF"));
      m.meshes.back().key = key;
    }
    return m;
  };
  MeshBuffers buffers(gl);
  const editor::PreviewModel first = model({1, 2, 0});
  buffers.sync(&first);
  ASSERT_EQ(buffers.meshes().size(), 3u);
  // A box has 12 triangles, so its buffer draws 36 indices.
  EXPECT_EQ(buffers.meshes()[0].count, 36);
  const GLuint kept = buffers.meshes()[1].vao;
  const editor::PreviewModel second = model({3, 2, 0});
  // Between keys {1, 2, 0} and {3, 2, 0} only key 2's buffers count as reused, and the mesh at
  // index 1 keeps its vertex array object.
  buffers.sync(&second);
  EXPECT_EQ(buffers.reused(), 1u);
  EXPECT_EQ(buffers.meshes()[1].vao, kept);
  EXPECT_TRUE(gl.glIsVertexArray(kept));
  // release deletes the kept vertex array, which the context then no longer knows.
  buffers.release();
  EXPECT_FALSE(gl.glIsVertexArray(kept));
  context.doneCurrent();
}

}  // namespace
}  // namespace kantholz::ui::preview

int main(int argc, char** argv) {
  // The QApplication must exist before any widget or GL surface is made in the tests.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
