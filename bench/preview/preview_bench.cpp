// The preview's costs on this machine's OpenGL (Mesa's software rasteriser
// under Xvfb, so run it with xvfb-run): uploading a large model, one redraw
// at 1360 × 860 with and without the shadow pass, a pick on a large plate,
// a drag step on the default plate and a thumbnail.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" nice -n 10 build/bench/preview/bench_preview
//       --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// GPU work is waited for (glFinish) inside the timed region, so real time
// is the time a frame takes. CPU time is the calling thread's (llvmpipe
// rasterises on threads of its own, so it is roughly our share of a frame)
// except for the redraws, which count the whole process.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions_3_3_Core>

#include <memory>
#include <string>

#include "editor/preview_model.h"
#include "lettering/font.h"
#include "lettering/qr.h"
#include "plate/plate.h"
#include "ui/preview/mesh_buffers.h"
#include "ui/preview/picking.h"
#include "ui/preview/plate_interaction.h"
#include "ui/preview/preview_viewer.h"
#include "ui/preview/scene_renderer.h"

namespace kantholz::ui::preview {
namespace {

const BuildContext& context() {
  static const std::unique_ptr<lettering::Font> font = lettering::loadLetteringFont();
  static const BuildContext ctx{font.get()};
  return ctx;
}

std::shared_ptr<const editor::PreviewModel> modelOf(const BuildResult& r) {
  return editor::previewModelOf(r.display, r.size, r.bounds, r.surfaceZ);
}

std::size_t triangles(const editor::PreviewModel& model) {
  std::size_t n = 0;
  for (const auto& m : model.meshes) n += m.mesh.numTri();
  return n;
}

// The default card: its three elements laid out.
const std::shared_ptr<const editor::PreviewModel>& defaultPlate() {
  static const std::shared_ptr<const editor::PreviewModel> model = [] {
    const TemplateDef def = plateTemplate();
    const ParamValues values = defaultValues(def);
    return modelOf(def.build(context(), values, def.elements->layout(context(), values, def.elements->defaults())));
  }();
  return model;
}

// A 200 × 100 mm plate with two QR codes of version 40 (the largest):
// about 200,000 triangles, nearly all of them in the codes' element meshes.
const std::shared_ptr<const editor::PreviewModel>& largePlate() {
  static const std::shared_ptr<const editor::PreviewModel> model = [] {
    std::string text = "https://www.example.org/";
    while (text.size() < 2331) text.push_back(static_cast<char>('a' + text.size() % 26));
    ElementList codes;
    for (double x : {-50.0, 50.0}) {
      PlateElement qr = newElement("qr");
      qr.set("qrText", text);
      qr.set("size", 92.0);
      qr.set("x", x);
      codes.push_back(qr);
    }
    const TemplateDef def = plateTemplate();
    ParamValues values = defaultValues(def);
    values.overlay({{"width", 200.0}, {"height", 100.0}});
    return modelOf(def.build(context(), values, codes));
  }();
  return model;
}

// An offscreen OpenGL 3.3 core context for the GPU benchmarks.
struct Gl {
  Gl() {
    surface.create();
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    context.setFormat(format);
    ok = context.create() && context.makeCurrent(&surface) && functions.initializeOpenGLFunctions();
  }
  QOffscreenSurface surface;
  QOpenGLContext context;
  QOpenGLFunctions_3_3_Core functions;
  bool ok = false;
};

Gl& gl() {
  static Gl* instance = new Gl;  // never destroyed: it must not outlive the application object
  return *instance;
}

void BM_UploadLargeModel(benchmark::State& state) {
  if (!gl().ok) return state.SkipWithError("no OpenGL 3.3 core context");
  const auto& model = largePlate();
  MeshBuffers buffers(gl().functions);
  for (auto _ : state) {
    buffers.sync(model.get());  // keys are 0: every entry is made anew
    gl().functions.glFinish();
    state.PauseTiming();
    buffers.release();
    gl().functions.glFinish();
    state.ResumeTiming();
  }
  state.counters["triangles"] = double(triangles(*model));
}
BENCHMARK(BM_UploadLargeModel)->Unit(benchmark::kMillisecond);

// Flat vertices alone: the CPU part of the upload.
void BM_FlatVerticesLargeModel(benchmark::State& state) {
  const auto& model = largePlate();
  for (auto _ : state)
    for (const auto& mesh : model->meshes) benchmark::DoNotOptimize(flatVertices(mesh.mesh));
  state.counters["triangles"] = double(triangles(*model));
}
BENCHMARK(BM_FlatVerticesLargeModel)->Unit(benchmark::kMillisecond);

// One redraw at 1360 × 860 with four samples, as the window draws it.
enum class Redraw { WithShadowPass, ShadowMapKept, EmptyScene };

void redraw(benchmark::State& state, const std::shared_ptr<const editor::PreviewModel>& model, Redraw kind) {
  if (!gl().ok) return state.SkipWithError("no OpenGL 3.3 core context");
  const QSize pixels(1360, 860);
  QOpenGLFramebufferObjectFormat format;
  format.setAttachment(QOpenGLFramebufferObject::Depth);
  format.setSamples(4);
  QOpenGLFramebufferObject target(pixels, format);
  SceneRenderer renderer(gl().functions);
  QString error;
  if (!renderer.initialize(&error)) return state.SkipWithError(error.toStdString().c_str());
  const editor::PreviewModel empty;
  const editor::PreviewModel& shown = kind == Redraw::EmptyScene ? empty : *model;
  renderer.setModel(&shown);
  const QVector3D size = modelExtent(shown, {50, 50, 5});
  Frame frame;
  frame.camera = presetPose("iso", size);
  frame.pixels = pixels;
  frame.aspect = 1360.f / 860.f;
  frame.modelOrigin = {float(-shown.size.w / 2), float(-shown.size.h / 2), 0};
  frame.shadows = kind != Redraw::EmptyScene;
  renderer.render(frame, target.handle());  // the first shadow pass
  gl().functions.glFinish();
  for (auto _ : state) {
    if (kind == Redraw::WithShadowPass) renderer.invalidateShadows();
    renderer.render(frame, target.handle());
    gl().functions.glFinish();
  }
  renderer.release();
  state.counters["triangles"] = double(triangles(shown));
}

void BM_RedrawDefaultPlateWithShadowPass(benchmark::State& s) { redraw(s, defaultPlate(), Redraw::WithShadowPass); }
void BM_RedrawDefaultPlateShadowMapKept(benchmark::State& s) { redraw(s, defaultPlate(), Redraw::ShadowMapKept); }
void BM_RedrawLargePlateWithShadowPass(benchmark::State& s) { redraw(s, largePlate(), Redraw::WithShadowPass); }
// The reference: background, bed and grid only, without shadows.
void BM_RedrawEmptySceneWithoutShadows(benchmark::State& s) { redraw(s, defaultPlate(), Redraw::EmptyScene); }
// CPU time here is the whole process's: the rasteriser's threads included.
BENCHMARK(BM_RedrawDefaultPlateWithShadowPass)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_RedrawDefaultPlateShadowMapKept)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_RedrawLargePlateWithShadowPass)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_RedrawEmptySceneWithoutShadows)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Rays over the large code as the pointer moves across it (the cursor
// check picks on every move).
void BM_PickLargePlate(benchmark::State& state) {
  const auto& model = largePlate();
  PickScene scene;
  scene.setModel(model);
  const CameraPose camera = presetPose("iso", modelExtent(*model, {50, 50, 5}));
  const QSizeF widget(1360, 860);
  int i = 0;
  int hits = 0;
  scene.pick(rayThrough(camera, 1360.f / 860.f, {0, 0}), std::nullopt);  // the hierarchies are made here
  for (auto _ : state) {
    const QPointF pixel(480 + (i * 37) % 400, 230 + (i * 53) % 400);
    ++i;
    hits += scene.pick(rayThrough(camera, 1360.f / 860.f, toNdc(pixel, widget)), std::nullopt).has_value();
  }
  state.counters["triangles"] = double(triangles(*model));
  state.counters["hit share"] = double(hits) / double(i);
}
BENCHMARK(BM_PickLargePlate)->Unit(benchmark::kMicrosecond);

// The first pick after a new model also makes the code's hierarchy.
void BM_FirstPickLargePlate(benchmark::State& state) {
  const auto& model = largePlate();
  const ElementBounds& code = model->bounds.begin()->second;
  const Ray ray{{float(code.cx) + 0.3f, float(code.cy) + 0.2f, 100}, {0, 0, -1}};
  for (auto _ : state) {
    PickScene scene;
    scene.setModel(model);
    if (!scene.pick(ray, std::nullopt)) return state.SkipWithError("the ray missed the code");
  }
}
BENCHMARK(BM_FirstPickLargePlate)->Unit(benchmark::kMillisecond);

// One pointer move of a QR code drag on the default card, drawn: the ray,
// the drag and its snapping, the overlay, the shadow pass (the code moved)
// and the redraw at 1360 × 860.
void BM_DragStepDefaultPlate(benchmark::State& state) {
  if (!gl().ok) return state.SkipWithError("no OpenGL 3.3 core context");
  const auto& model = defaultPlate();
  PickScene scene;
  scene.setModel(model);
  PlateInteraction interaction(scene);
  std::string qr;
  for (const auto& [id, b] : model->bounds)
    if (!qr.size() || b.w * b.h > scene.bounds(qr)->w * scene.bounds(qr)->h) qr = id;
  const ElementBounds start = *scene.bounds(qr);
  const CameraPose camera = presetPose("iso", modelExtent(*model, {50, 50, 5}));
  const QSizeF widget(1360, 860);
  const QPointF from = project(camera, widget, {float(start.cx), float(start.cy), float(model->surfaceZ)});
  if (!interaction.press(from, rayThrough(camera, 1360.f / 860.f, toNdc(from, widget))))
    return state.SkipWithError("the QR code was not hit");

  QOpenGLFramebufferObjectFormat format;
  format.setAttachment(QOpenGLFramebufferObject::Depth);
  format.setSamples(4);
  QOpenGLFramebufferObject target(widget.toSize(), format);
  SceneRenderer renderer(gl().functions);
  if (!renderer.initialize()) return state.SkipWithError("shaders");
  renderer.setModel(model.get());
  int i = 0;
  for (auto _ : state) {
    const QPointF pos = from + QPointF(i % 200, (i % 50) * 0.5);
    ++i;
    interaction.dragTo(rayThrough(camera, 1360.f / 860.f, toNdc(pos, widget)), true);
    Frame frame;
    frame.camera = camera;
    frame.pixels = widget.toSize();
    frame.aspect = 1360.f / 860.f;
    frame.modelOrigin = scene.modelOrigin();
    frame.shift = [&](std::size_t e) { return scene.shiftOfEntry(e); };
    frame.overlay = outlineLines(*interaction.outline());
    const auto guides = guideLines(interaction.guides(), scene.surfaceZ(), modelExtent(*model, {}));
    frame.overlay.insert(frame.overlay.end(), guides.begin(), guides.end());
    renderer.invalidateShadows();
    renderer.render(frame, target.handle());
    gl().functions.glFinish();
  }
  renderer.release();
  state.counters["triangles"] = double(triangles(*model));
}
BENCHMARK(BM_DragStepDefaultPlate)->Unit(benchmark::kMillisecond);

// The thumbnail of the default card from a 1360 × 860 window: offscreen
// render, read-back, crop and WebP.
void BM_SnapshotDefaultPlate(benchmark::State& state) {
  PreviewViewer viewer;
  viewer.resize(1360, 860);
  viewer.show();
  viewer.setModel(defaultPlate());
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  viewer.grabFramebuffer();
  if (!viewer.renderError().isEmpty()) return state.SkipWithError(viewer.renderError().toStdString().c_str());
  std::size_t bytes = 0;
  for (auto _ : state) bytes = std::size_t(viewer.snapshot().size());
  state.counters["uri bytes"] = double(bytes);
}
BENCHMARK(BM_SnapshotDefaultPlate)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kantholz::ui::preview

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
