// The 3D preview: the build result as shaded solids standing on the print
// bed, orbit controls, camera presets, picking, dragging and wheel-scaling
// of plate elements, and thumbnails for library files.
//
// The scene is drawn with OpenGL into a framebuffer of its own and the
// picture is painted like any other widget's. So the window stays a plain
// raster window: a blinking text cursor, the busy ring or a card repaints
// only its own few pixels (with an OpenGL widget in it, every repaint of the
// window composes the whole window through OpenGL, which costs a frame of
// the software rasteriser each time), and a repaint that only crosses the
// view paints the kept picture instead of drawing the scene again.
#pragma once

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions_3_3_Core>
#include <QPointF>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "editor/ports.h"
#include "ui/preview/camera.h"
#include "ui/preview/picking.h"
#include "ui/preview/plate_interaction.h"

namespace kantholz::ui::preview {
class SceneRenderer;
struct Frame;
}  // namespace kantholz::ui::preview

namespace kantholz::ui {

class PreviewViewer : public QWidget, public editor::PreviewPort, protected QOpenGLFunctions_3_3_Core {
  Q_OBJECT

 public:
  explicit PreviewViewer(QWidget* parent = nullptr);
  ~PreviewViewer() override;

  // Whether this platform makes an OpenGL 3.3 core context at all (the
  // offscreen platform does not). Without one the viewer must stay out of
  // the window: it still keeps the model's size and the selection.
  static bool openGLAvailable();

  // --- the editor's port ---
  void setModel(std::shared_ptr<const editor::PreviewModel> model) override;
  void view(const std::string& name) override;  // "iso", "top", "front"
  void setSelected(const std::optional<std::string>& id) override;
  geo::Vec3 modelSize() const override;

  void setBedVisible(bool on);
  bool bedVisible() const { return bedVisible_; }

  // The thumbnail as a data URI, or empty when the surface has no size
  // (or no OpenGL context could be made for it).
  QString snapshot(int width = 480, int height = 360);
  // The view's picture as the screen shows it (device pixels), drawn now
  // when something changed.
  QImage grabFramebuffer();

  // The camera as it stands now (for tests and the window's checks).
  preview::CameraPose cameraPose() const { return controls_.pose(); }
  const std::optional<std::string>& selected() const { return interaction_.selected(); }
  // Set when the OpenGL context or a shader could not be made.
  const QString& renderError() const { return renderError_; }

 signals:
  // The preview's events for the editor: a pick, a finished drag (mm in the
  // plate plane) and one wheel notch over the selected element.
  void elementSelected(const std::optional<std::string>& id);
  void elementMoved(const std::string& id, double dx, double dy);
  void elementScaled(const std::string& id, double factor);
  // The scene was drawn into a new picture.
  void frameRendered();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool event(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void requestRender();
  void startFrames();
  void onFrame();
  preview::Ray rayAt(QPointF pos) const;
  void finishDrag(QPointF pos);
  void updateCursor(QPointF pos);
  // Makes the context (once) and makes it current; false when OpenGL or a
  // shader failed (renderError says why).
  bool makeCurrent();
  void doneCurrent();
  void releaseGL();
  bool glReady() const;
  void syncBuffers();
  void renderPicture();
  preview::Frame frame(const preview::CameraPose& camera, QSize pixels, bool overlays) const;
  QSize surfacePixels() const;

  std::shared_ptr<const editor::PreviewModel> model_;
  std::shared_ptr<const editor::PreviewModel> heldModel_;  // came during a drag
  QVector3D size_{50, 50, 5};
  bool bedVisible_ = true;

  preview::OrbitControls controls_;
  preview::PickScene pickScene_;
  preview::PlateInteraction interaction_{pickScene_};

  enum class Gesture { None, Orbit, Dolly, Pan, Element };
  Gesture gesture_ = Gesture::None;
  QPointF lastPos_;

  QTimer frameTimer_;  // runs while the controls' damping settles
  std::unique_ptr<QOpenGLContext> context_;
  QOffscreenSurface surface_;
  bool contextTried_ = false;
  std::unique_ptr<preview::SceneRenderer> renderer_;
  bool modelDirty_ = true;  // the GPU buffers lag behind model_
  // The scene is drawn multisampled, resolved and read back into picture_,
  // which paintEvent shows. Screens denser than pixel ratio 2 get a picture
  // drawn at ratio 2 and scaled up.
  std::unique_ptr<QOpenGLFramebufferObject> target_;
  std::unique_ptr<QOpenGLFramebufferObject> resolved_;
  QImage picture_;
  bool needsRender_ = true;
  QString renderError_;
};

}  // namespace kantholz::ui
