// The editor with its build thread, over the real catalogue and lettering
// font:
//  - BM_SliderStall: the Gridfinity base's width slider moves 50 steps, one
//    every 16 ms (a drag) or every 120 ms (a slow hand); a 1 ms probe
//    timer (LoopProbe) measures the
//    longest time the event loop did not run (max_stall_ms, wall clock), and
//    the most CPU time the interface thread spent within one such gap
//    (max_busy_ms: its own work, without the waits of a machine shared with
//    other programs), until the last result is applied. Run once on the
//    build thread and once with builds on the interface thread, as they
//    were before.
//  - BM_ChangeToResult: the time from a change to its applied result for
//    the default plate and the sorter; cpu_ms is the process's CPU time over
//    the same span (mostly the build).
//  - BM_Drag/<template>: every template at its defaults, its first number
//    slider dragged for 2 s with a step every 16 ms: the preview's updates
//    per second during the drag, the time from the last step to its result
//    (final_ms), the build alone on the build thread's terms (build_ms: the
//    median of three builds with the preview's meshes), and the interface
//    thread's longest stall and busiest gap as in BM_SliderStall. Run
//    with --benchmark_filter=BM_Drag (the 30 templates take about 2 min).
//  - BM_LayoutDefault, BM_LayoutLongText: the plate's automatic layout, which
//    now runs on the build thread.
// Run with --benchmark_repetitions=5 --benchmark_report_aggregates_only=true.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "editor/build_job.h"
#include "editor/editor_app.h"
#include "lettering/font.h"

namespace kantholz::editor {
namespace {

void ensureApplication() {
  static int argc = 1;
  static char name[] = "bench_editor";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

const BuildContext& context() {
  static const std::unique_ptr<lettering::Font> font = lettering::loadLetteringFont();
  static const BuildContext ctx{font.get()};
  return ctx;
}

const TemplateDef& catalogueTemplate(const char* id) {
  const TemplateDef* def = findTemplate(id);
  if (!def) std::abort();
  return *def;
}

// Substitutes for the widgets that do as little as possible.
struct QuietPreview : PreviewPort {
  Size2 size;
  int models = 0;
  void setModel(std::shared_ptr<const PreviewModel> model) override {
    size = model->size;
    ++models;
  }
  void view(const std::string&) override {}
  void setSelected(const std::optional<std::string>&) override {}
  geo::Vec3 modelSize() const override { return {size.w, size.h, 10}; }
};

struct QuietView : EditorView {
  void showTemplate(const TemplateDef&) override {}
  void renderForm(const TemplateDef&, const ParamValues&) override {}
  void renderElements(const ElementList&, const std::optional<std::string>&) override {}
  void renderPrint(const std::optional<PrintPanel>&) override {}
  void renderNotes(const std::vector<std::string>&) override {}
  void renderSummary(const Summary&) override {}
  void setBusy(bool) override {}
  void markPreset(const std::string&) override {}
  void setHistoryButtons(bool, bool) override {}
  void setTitles(const ProjectLine&, const std::string&) override {}
};

struct QuietToast : Toast {
  void show(const std::string&, bool) override {}
};

struct Editor {
  explicit Editor(bool threaded)
      : app(context(), settings, preview, view, toast, EditorTiming(),
            threaded ? std::unique_ptr<BuildRunner>(std::make_unique<BuildThread>())
                     : std::unique_ptr<BuildRunner>(std::make_unique<SynchronousRunner>())) {}
  void settle() {
    QEventLoop loop;
    QObject::connect(&app, &EditorApp::buildsFinished, &loop, &QEventLoop::quit);
    if (app.building()) loop.exec();
  }
  MemorySettingsStore settings;
  QuietPreview preview;
  QuietView view;
  QuietToast toast;
  EditorApp app;
};

double cpuMs() { return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// CPU time of the calling thread.
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return 1000.0 * static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e6;
}

// Watches the event loop with a 1 ms timer: the longest time it did not
// run (wall clock) and the most CPU time this thread spent within one such
// gap (its own work, without the waits of a shared machine).
class LoopProbe {
 public:
  LoopProbe() {
    clock_.start();
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
  }
  void start() {
    last_ = clock_.nsecsElapsed();
    lastCpu_ = threadCpuMs();
    timer_.start();
  }
  double stallMs() const { return stall_; }
  double busyMs() const { return busy_; }

 private:
  void tick() {
    const qint64 now = clock_.nsecsElapsed();
    const double cpu = threadCpuMs();
    stall_ = std::max(stall_, (now - last_) / 1e6);
    busy_ = std::max(busy_, cpu - lastCpu_);
    last_ = now;
    lastCpu_ = cpu;
  }
  QElapsedTimer clock_;
  QTimer timer_;
  qint64 last_ = 0;
  double lastCpu_ = 0;
  double stall_ = 0;
  double busy_ = 0;
};

void BM_SliderStall(benchmark::State& state) {
  ensureApplication();
  geo::setCircularSegments(64);
  const int stepMs = static_cast<int>(state.range(0));
  const bool threaded = state.range(1) != 0;
  for (auto _ : state) {
    Editor editor(threaded);
    editor.app.select(catalogueTemplate("gridfinity-base"));
    editor.settle();

    QEventLoop loop;
    LoopProbe probe;
    int step = 0;
    QTimer slider;
    slider.setTimerType(Qt::PreciseTimer);
    slider.setInterval(stepMs);
    QObject::connect(&slider, &QTimer::timeout, [&] {
      // Back and forth between 4 and 8 fields.
      const int phase = step % 8;
      editor.app.setValue("gx", static_cast<double>(phase <= 4 ? 4 + phase : 12 - phase));
      editor.app.onParams();
      if (++step == 50) slider.stop();
    });
    QObject::connect(&editor.app, &EditorApp::buildsFinished, &loop, [&] {
      // A little later, so the probe also measures the gap that ends now.
      if (step == 50) QTimer::singleShot(20, &loop, &QEventLoop::quit);
    });
    probe.start();
    slider.start();
    loop.exec();
    state.counters["max_stall_ms"] = probe.stallMs();
    state.counters["max_busy_ms"] = probe.busyMs();
  }
}
BENCHMARK(BM_SliderStall)
    ->ArgNames({"step_ms", "threaded"})
    ->Args({16, 1})
    ->Args({16, 0})
    ->Args({120, 1})
    ->Args({120, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_ChangeToResult(benchmark::State& state, const char* id, const char* key, double a, double b) {
  ensureApplication();
  geo::setCircularSegments(64);
  Editor editor(true);
  editor.app.select(catalogueTemplate(id));
  editor.settle();
  bool flip = false;
  double cpu = 0;  // summed over the iterations
  for (auto _ : state) {
    flip = !flip;
    const double cpuStart = cpuMs();
    QElapsedTimer clock;
    clock.start();
    editor.app.setValue(key, flip ? b : a);
    editor.app.onParams();
    editor.settle();
    state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    cpu += cpuMs() - cpuStart;
  }
  state.counters["cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(BM_ChangeToResult, plate_default, "plate", "width", 86, 90)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ChangeToResult, sorter_default, "sorter", "w", 120, 124)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);


// The slider a person would reach for first: the first number the form
// shows at the template's defaults.
const ParamDef* firstSlider(const TemplateDef& def, const ParamValues& values) {
  for (const ParamDef& p : def.params)
    if (p.type == ParamType::Number && p.max > p.min && p.isVisible(values)) return &p;
  return nullptr;
}

// The value of drag step `i`: up to ten slider steps away from the default
// and back, towards whichever end has room.
double dragValue(const ParamDef& p, double start, int i) {
  const double step = p.step > 0 ? p.step : (p.max - p.min) / 200;
  const int phase = i % 20;
  const int away = phase <= 10 ? phase : 20 - phase;
  const double up = start + away * step;
  return up <= p.max ? up : std::max(p.min, start - away * step);
}

double medianBuildMs(const TemplateDef& def, const ParamValues& values, const ElementList& elements) {
  std::vector<double> times;
  for (int i = 0; i < 3; ++i) {
    QElapsedTimer clock;
    clock.start();
    BuildOutcome outcome = runBuild({&def, context(), values, elements, false});
    times.push_back(clock.nsecsElapsed() / 1e6);
    benchmark::DoNotOptimize(outcome);
  }
  std::sort(times.begin(), times.end());
  return times[1];
}

}  // namespace

void BM_Drag(benchmark::State& state, const TemplateDef* def) {
  ensureApplication();
  geo::setCircularSegments(64);
  constexpr int kStepMs = 16;
  constexpr int kSteps = 125;  // 2 s
  for (auto _ : state) {
    Editor editor(true);
    editor.app.select(*def);
    editor.settle();
    const ParamDef* slider = firstSlider(*def, editor.app.values());
    if (!slider) {
      state.SkipWithError("no slider");
      return;
    }
    state.SetLabel(slider->key);
    const double start = numberValue(editor.app.values(), slider->key);
    const double buildMs = medianBuildMs(*def, editor.app.values(), editor.app.elements());
    const int modelsBefore = editor.preview.models;

    QEventLoop loop;
    QElapsedTimer clock;
    LoopProbe probe;
    int step = 0;
    int modelsDuring = 0;
    qint64 dragEnd = 0;
    qint64 finalAt = 0;
    QTimer hand;
    hand.setTimerType(Qt::PreciseTimer);
    hand.setInterval(kStepMs);
    QObject::connect(&hand, &QTimer::timeout, [&] {
      editor.app.setValue(slider->key, dragValue(*slider, start, ++step));
      editor.app.onParams();
      if (step < kSteps) return;
      hand.stop();
      dragEnd = clock.nsecsElapsed();
      modelsDuring = editor.preview.models - modelsBefore;
    });
    QObject::connect(&editor.app, &EditorApp::buildsFinished, &loop, [&] {
      if (step < kSteps || finalAt) return;
      finalAt = clock.nsecsElapsed();
      QTimer::singleShot(20, &loop, &QEventLoop::quit);  // the probe also measures the gap that ends now
    });
    clock.start();
    probe.start();
    hand.start();
    loop.exec();
    state.SetIterationTime(finalAt / 1e9);
    state.counters["updates_per_s"] = modelsDuring / (dragEnd / 1e9);
    state.counters["final_ms"] = (finalAt - dragEnd) / 1e6;
    state.counters["build_ms"] = buildMs;
    state.counters["max_stall_ms"] = probe.stallMs();
    state.counters["max_busy_ms"] = probe.busyMs();
  }
}

namespace {

void BM_LayoutDefault(benchmark::State& state) {
  const TemplateDef& def = catalogueTemplate("plate");
  const ParamValues values = defaultValues(def);
  const ElementList els = def.elements->defaults();
  for (auto _ : state) benchmark::DoNotOptimize(def.elements->layout(context(), values, els));
}
BENCHMARK(BM_LayoutDefault)->Unit(benchmark::kMillisecond);

void BM_LayoutLongText(benchmark::State& state) {
  const TemplateDef& def = catalogueTemplate("plate");
  ParamValues values = defaultValues(def);
  values.set("width", 200.0);
  values.set("height", 200.0);
  ElementList els = def.elements->defaults();
  std::string text;
  for (int i = 1; i <= 20; ++i) text += "Zeile " + std::to_string(i) + " mit etwas Text\n";
  els[2].set("text", text);
  for (auto _ : state) benchmark::DoNotOptimize(def.elements->layout(context(), values, els));
}
BENCHMARK(BM_LayoutLongText)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kantholz::editor

// The catalogue is complete only once main runs: the drags are registered there.
int main(int argc, char** argv) {
  for (const kantholz::TemplateDef& def : kantholz::catalogue())
    benchmark::RegisterBenchmark(("BM_Drag/" + def.id).c_str(), kantholz::editor::BM_Drag, &def)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
