// The editor with its build thread, over the real catalogue and lettering
// font:
//  - BM_SliderStall: the Gridfinity base's width slider moves 50 steps, one
//    every 16 ms (a drag) or every 120 ms (slower than the rebuild delay, so
//    builds run while the slider moves); a 1 ms probe timer measures the
//    longest time the event loop did not run (max_stall_ms, wall clock), and
//    the most CPU time the interface thread spent within one such gap
//    (max_busy_ms: its own work, without the waits of a machine shared with
//    other programs), until the last result is applied. Run once on the
//    build thread and once with builds on the interface thread, as they
//    were before.
//  - BM_ChangeToResult: the time from a change to its applied result (the
//    90 ms rebuild delay included) for the default plate and the sorter;
//    cpu_ms is the process's CPU time over the same span (mostly the build).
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

#include "catalogue/catalogue.h"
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
  void setModel(std::shared_ptr<const PreviewModel> model) override { size = model->size; }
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
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    double lastCpu = 0;
    double stall = 0;
    double busy = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
      const qint64 now = clock.nsecsElapsed();
      const double cpu = threadCpuMs();
      stall = std::max(stall, (now - last) / 1e6);
      busy = std::max(busy, cpu - lastCpu);
      last = now;
      lastCpu = cpu;
    });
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
    last = clock.nsecsElapsed();
    lastCpu = threadCpuMs();
    probe.start();
    slider.start();
    loop.exec();
    state.counters["max_stall_ms"] = stall;
    state.counters["max_busy_ms"] = busy;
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
