/*
 * Hosts the 3D preview as a plain widget. It draws the scene with its own OpenGL context on an
 * offscreen surface into a multisampled framebuffer, resolves that and reads it back into
 * picture_, which paintEvent copies to the screen. The editor's port calls update the model, the
 * PickScene, the selection or the camera, then ask for a new picture through requestRender. Each
 * press chooses one gesture: a left press on a pickable element becomes an element drag with the
 * orbit controls off, other presses orbit, dolly or pan while a timer drives damping frames.
 * Models that arrive during a drag are held until it ends.
 */
#include "ui/preview/preview_viewer.h"

#include <QGestureEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QPainter>
#include <QPinchGesture>
#include <QSurfaceFormat>
#include <QWheelEvent>

#include <algorithm>

#include "ui/preview/scene.h"
#include "ui/preview/scene_renderer.h"
#include "ui/preview/thumbnail.h"

namespace kantholz::ui {

using namespace preview;

namespace {

// About sixty ticks a second while the camera's damping settles.
constexpr int kFrameIntervalMs = 16;
constexpr int kSamples = 4;
// The picture's pixel ratio is capped here; denser screens get a smaller picture scaled up.
constexpr double kMaxPixelRatio = 2;

// The probe, the offscreen surface and the render context all ask for this one format.
QSurfaceFormat surfaceFormat() {
  QSurfaceFormat surface;
  surface.setRenderableType(QSurfaceFormat::OpenGL);
  surface.setVersion(3, 3);
  surface.setProfile(QSurfaceFormat::CoreProfile);
  surface.setDepthBufferSize(24);
  surface.setSamples(kSamples);
  return surface;
}

}  // namespace

bool PreviewViewer::openGLAvailable() {
  // The probe runs once per process; the static keeps its answer.
  static const bool available = [] {
    QOpenGLContext context;
    context.setFormat(surfaceFormat());
    // A driver may hand back a context older than asked for, so the version is checked as well as
    // creation.
    return context.create() && context.format().version() >= qMakePair(3, 3);
  }();
  return available;
}

PreviewViewer::PreviewViewer(QWidget* parent) : QWidget(parent) {
  // The picture covers the whole view (the stage's glow is drawn into it).
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);  // the move cursor over pickable elements
  grabGesture(Qt::PinchGesture);

  // The interaction's callbacks are forwarded to the editor as this widget's signals.
  interaction_.onSelect = [this](const std::optional<std::string>& id) { emit elementSelected(id); };
  interaction_.onMove = [this](const std::string& id, double dx, double dy) { emit elementMoved(id, dx, dy); };
  interaction_.onScale = [this](const std::string& id, double factor) { emit elementScaled(id, factor); };

  frameTimer_.setInterval(kFrameIntervalMs);
  frameTimer_.setTimerType(Qt::PreciseTimer);
  connect(&frameTimer_, &QTimer::timeout, this, &PreviewViewer::onFrame);

  // The first pose uses the default size_ until a model gives its extent.
  controls_.setPose(presetPose("iso", size_));
}

PreviewViewer::~PreviewViewer() { releaseGL(); }

// --- the editor's port ---------------------------------------------------------

void PreviewViewer::setModel(std::shared_ptr<const editor::PreviewModel> model) {
  if (interaction_.dragging()) {
    // Shown once the drag ends (unless the drag's own move brings a newer one).
    heldModel_ = std::move(model);
    return;
  }
  // A model arriving outside a drag supersedes any held one.
  heldModel_.reset();
  // An empty model replaces null, so model_ and the pick scene always have a model to read.
  if (!model) model = std::make_shared<editor::PreviewModel>();
  model_ = std::move(model);
  size_ = modelExtent(*model_, size_);
  pickScene_.setModel(model_);
  modelDirty_ = true;
  // The replaced model's buffers go at once, not at the next frame.
  if (glReady() && makeCurrent()) {
    syncBuffers();
    doneCurrent();
  }
  requestRender();
}

void PreviewViewer::view(const std::string& name) {
  controls_.setPose(presetPose(name, size_));
  requestRender();
}

void PreviewViewer::setSelected(const std::optional<std::string>& id) {
  interaction_.setSelected(id);
  requestRender();
}

geo::Vec3 PreviewViewer::modelSize() const { return {size_.x(), size_.y(), size_.z()}; }

void PreviewViewer::setBedVisible(bool on) {
  bedVisible_ = on;
  requestRender();
}

// --- drawing -------------------------------------------------------------------

bool PreviewViewer::glReady() const { return renderer_ && renderer_->initialized() && context_; }

void PreviewViewer::syncBuffers() {
  // The renderer gets a raw pointer; model_ keeps that model alive until the next setModel.
  renderer_->setModel(model_.get());
  modelDirty_ = false;
}

void PreviewViewer::requestRender() {
  needsRender_ = true;
  update();
}

QSize PreviewViewer::surfacePixels() const {
  // With ratio 3 and a 400×300 widget the surface is 800×600 pixels. max(1, …) keeps a zero-sized
  // widget from asking for an empty framebuffer.
  const double ratio = std::min(devicePixelRatioF(), kMaxPixelRatio);
  return {std::max(1, qRound(width() * ratio)), std::max(1, qRound(height() * ratio))};
}

Frame PreviewViewer::frame(const CameraPose& camera, QSize pixels, bool overlays) const {
  Frame f;
  f.camera = camera;
  f.pixels = pixels;
  f.aspect = float(width()) / float(std::max(1, height()));
  f.background = overlays;
  f.bed = bedVisible_;
  f.modelOrigin = pickScene_.modelOrigin();
  // Entries of a dragged element are drawn at their shifted place before any rebuilt model exists.
  f.shift = [this](std::size_t entry) { return pickScene_.shiftOfEntry(entry); };
  if (overlays) {
    // The outline goes first, then the snap guides are appended.
    if (const std::optional<Outline> outline = interaction_.outline()) f.overlay = outlineLines(*outline);
    const std::vector<LineVertex> guides = guideLines(interaction_.guides(), pickScene_.surfaceZ(), size_);
    f.overlay.insert(f.overlay.end(), guides.begin(), guides.end());
  }
  return f;
}

bool PreviewViewer::makeCurrent() {
  // The context is attempted once only. After a failure every later call returns false at once,
  // and renderError_ keeps the reason.
  if (!contextTried_) {
    contextTried_ = true;
    surface_.setFormat(surfaceFormat());
    surface_.create();
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(surfaceFormat());
    if (!context->create() || !context->makeCurrent(&surface_) || !initializeOpenGLFunctions()) {
      renderError_ = QStringLiteral("OpenGL 3.3 Core ist nicht verfügbar.");
      return false;
    }
    context_ = std::move(context);
    // The renderer issues its calls through this widget's GL functions, initialised above while
    // the context was current.
    renderer_ = std::make_unique<SceneRenderer>(*static_cast<QOpenGLFunctions_3_3_Core*>(this));
    QString error;
    if (!renderer_->initialize(&error)) {
      renderError_ = error;
      renderer_.reset();
      context_->doneCurrent();
      return false;
    }
    // A fresh renderer holds no model buffers, so the next render uploads them.
    modelDirty_ = true;
    return true;
  }
  return context_ && renderer_ && context_->makeCurrent(&surface_);
}

void PreviewViewer::doneCurrent() {
  if (context_) context_->doneCurrent();
}

void PreviewViewer::releaseGL() {
  if (!context_) return;
  // Framebuffers and renderer buffers are released while their context is current.
  if (context_->makeCurrent(&surface_)) {
    target_.reset();
    resolved_.reset();
    if (renderer_) renderer_->release();
    context_->doneCurrent();
  }
  renderer_.reset();
  context_.reset();
  modelDirty_ = true;
}

void PreviewViewer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  requestRender();
}

void PreviewViewer::renderPicture() {
  // Cleared first, so a failed attempt is not repeated at every paint until something asks again.
  needsRender_ = false;
  if (!makeCurrent()) {
    // A null picture makes paintEvent fill with the window colour instead.
    picture_ = QImage();
    return;
  }
  if (modelDirty_) syncBuffers();
  const QSize pixels = surfacePixels();
  // Framebuffers are remade only when the size changes. The single-sample resolved one receives
  // the multisampled picture by blit before reading back.
  if (!target_ || target_->size() != pixels) {
    QOpenGLFramebufferObjectFormat multisampled;
    multisampled.setAttachment(QOpenGLFramebufferObject::Depth);
    multisampled.setSamples(kSamples);
    target_ = std::make_unique<QOpenGLFramebufferObject>(pixels, multisampled);
    resolved_ = std::make_unique<QOpenGLFramebufferObject>(pixels);
  }
  renderer_->render(frame(controls_.pose(), pixels, true), target_->handle());
  QOpenGLFramebufferObject::blitFramebuffer(resolved_.get(), target_.get());
  picture_ = resolved_->toImage();
  doneCurrent();
  // Raised only after a picture was actually drawn, not on failure.
  emit frameRendered();
}

QImage PreviewViewer::grabFramebuffer() {
  // The picture may be at the capped ratio: with ratio 3 and a 400×300 view it is 800×600 and is
  // scaled to 1200×900 here.
  if (needsRender_ || picture_.isNull()) renderPicture();
  const QSize screen(qRound(width() * devicePixelRatioF()), qRound(height() * devicePixelRatioF()));
  if (picture_.isNull() || picture_.size() == screen) return picture_;
  return picture_.scaled(screen, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void PreviewViewer::paintEvent(QPaintEvent*) {
  if (needsRender_) renderPicture();
  QPainter p(this);
  if (picture_.isNull()) {
    p.fillRect(rect(), palette().window());
    return;
  }
  // Only the repainted region is copied (the picture is opaque); the scene
  // is drawn again only when it changed.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(rect(), picture_);
}

QString PreviewViewer::snapshot(int width, int height) {
  // Any zero size gives the empty string, as the header promises.
  if (this->width() <= 0 || this->height() <= 0 || width <= 0 || height <= 0) return {};
  if (!makeCurrent()) return {};
  if (modelDirty_) syncBuffers();
  const QSize pixels = surfacePixels();
  QOpenGLFramebufferObjectFormat format;
  format.setAttachment(QOpenGLFramebufferObject::Depth);
  format.setSamples(kSamples);
  // A framebuffer local to this call, so target_, resolved_ and picture_ stay as they were.
  QOpenGLFramebufferObject target(pixels, format);
  const CameraPose camera = snapshotPose(size_, {width, height}, QSizeF(size()));
  // Without overlays the thumbnail has no background, outline or guides.
  renderer_->render(frame(camera, pixels, false), target.handle());
  const QImage rendered = target.toImage();
  doneCurrent();  // the view's own picture is untouched: nothing to draw again
  if (rendered.isNull()) return {};
  // The rendered image is composed at the requested size and returned as a data URI.
  return encodeDataUri(composeThumbnail(rendered, {width, height}));
}

// --- pointer -----------------------------------------------------------------------

Ray PreviewViewer::rayAt(QPointF pos) const {
  // Clamping keeps the aspect ratio finite for a widget of zero size.
  const QSizeF area(std::max(1, width()), std::max(1, height()));
  return rayThrough(controls_.pose(), float(area.width() / area.height()), toNdc(pos, area));
}

void PreviewViewer::startFrames() {
  if (!frameTimer_.isActive()) frameTimer_.start();
}

// Each tick steps the damping. A picture is drawn while the camera moves, and the timer stops once
// the controls report settled.
void PreviewViewer::onFrame() {
  if (controls_.update())
    requestRender();
  else if (controls_.settled())
    frameTimer_.stop();
}

void PreviewViewer::updateCursor(QPointF pos) {
  if (interaction_.pickable(rayAt(pos)))
    setCursor(Qt::SizeAllCursor);
  else
    unsetCursor();
}

void PreviewViewer::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (gesture_ != Gesture::None) return;  // one gesture at a time
  const QPointF pos = event->position();
  // lastPos_ is the base for the deltas of the move events that follow.
  lastPos_ = pos;
  switch (event->button()) {
    case Qt::LeftButton:
      // press is true only for a picked element with bounds. Controls are switched off, so wheel
      // and pinch leave the camera alone during the drag.
      if (interaction_.press(pos, rayAt(pos))) {
        gesture_ = Gesture::Element;
        controls_.setEnabled(false);
        requestRender();
      } else {
        // An orbit press still reaches interaction_.release at the end, which lets a click on
        // empty space deselect.
        gesture_ = Gesture::Orbit;
      }
      break;
    case Qt::MiddleButton:
      gesture_ = Gesture::Dolly;
      break;
    case Qt::RightButton:
      gesture_ = Gesture::Pan;
      break;
    default:
      break;
  }
}

void PreviewViewer::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  const QPointF pos = event->position();
  const QPointF delta = pos - lastPos_;
  lastPos_ = pos;
  switch (gesture_) {
    case Gesture::Element:
      // Alt switches snapping off. Moved meshes change the shadows, so those are recomputed.
      if (interaction_.dragTo(rayAt(pos), !(event->modifiers() & Qt::AltModifier))) {
        if (renderer_) renderer_->invalidateShadows();
        requestRender();
      }
      break;
    case Gesture::Orbit:
      controls_.rotate(delta, float(height()));
      startFrames();
      break;
    case Gesture::Dolly:
      controls_.dollyDrag(float(delta.y()));
      startFrames();
      break;
    case Gesture::Pan:
      controls_.pan(delta, float(height()));
      startFrames();
      break;
    case Gesture::None:
      // With no gesture running, moving only updates the hover cursor.
      updateCursor(pos);
      break;
  }
}

void PreviewViewer::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  const Qt::MouseButton button = event->button();
  // Only the button that started the gesture ends it; releasing any other button is ignored.
  const bool ends = (button == Qt::LeftButton && (gesture_ == Gesture::Element || gesture_ == Gesture::Orbit)) ||
                    (button == Qt::MiddleButton && gesture_ == Gesture::Dolly) ||
                    (button == Qt::RightButton && gesture_ == Gesture::Pan);
  if (!ends) return;
  finishDrag(event->position());
  updateCursor(event->position());
}

void PreviewViewer::finishDrag(QPointF pos) {
  // The gesture is cleared and the controls are enabled before anything else; dolly and pan end
  // here.
  const Gesture gesture = std::exchange(gesture_, Gesture::None);
  controls_.setEnabled(true);
  if (gesture != Gesture::Element && gesture != Gesture::Orbit) return;
  // Read before release, which clears the drag.
  const bool moved = interaction_.dragging() && interaction_.drag()->moved;
  interaction_.release(pos);  // may raise move or select; the editor may set a model meanwhile
  // A held model is shown only when the drag did not move. After a move, release ends the drag
  // before onMove, so the editor's newer model is set directly and the held one is older and
  // dropped.
  if (heldModel_ && !moved) setModel(std::exchange(heldModel_, nullptr));
  heldModel_.reset();
  // Shadows are recomputed once more for the element's final place.
  if (gesture == Gesture::Element && renderer_) renderer_->invalidateShadows();
  requestRender();
}

void PreviewViewer::wheelEvent(QWheelEvent* event) {
  event->accept();
  if (!controls_.enabled()) return;  // an element drag runs
  const int delta = event->angleDelta().y();
  // A wheel over the selected element scales it; otherwise it zooms the camera.
  if (interaction_.wheel(rayAt(event->position()), delta)) return;
  controls_.zoomWheel(delta);
  startFrames();
}

bool PreviewViewer::event(QEvent* event) {
  if (event->type() == QEvent::Gesture) {
    // Two fingers: spreading comes closer, moving together pans.
    auto* gestures = static_cast<QGestureEvent*>(event);
    // Pinching steers the camera only while no element drag has switched the controls off.
    if (auto* pinch = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture)); pinch && controls_.enabled()) {
      // A zero or negative factor is skipped, so the division cannot blow up.
      if (pinch->scaleFactor() > 0) controls_.dolly(float(1 / pinch->scaleFactor()));
      controls_.pan(pinch->centerPoint() - pinch->lastCenterPoint(), float(height()));
      startFrames();
    }
    // Gesture events are accepted even when ignored, so they do not travel further.
    event->accept();
    return true;
  }
  return QWidget::event(event);
}

void PreviewViewer::hideEvent(QHideEvent* event) {
  // Hiding cancels a running gesture the way a release would end it.
  if (gesture_ != Gesture::None) finishDrag(lastPos_);
  QWidget::hideEvent(event);
}

}  // namespace kantholz::ui
