// bench_ui_window: what the real window costs while little happens, on
// Mesa's software rasteriser under Xvfb, signed in against a
// kantholz-server on loopback:
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" nice -n 10 build/bench/ui/bench_ui_window
//       --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
//  - IdleWithFocusedEntry: the default plate open, the text cursor blinking
//    in the first number entry of the form: the process's CPU share over 5 s
//    (cpu_percent) and the scene frames drawn meanwhile (none are due).
//  - PlateWidthChange: one change of the plate's width by a millimetre, until
//    its result is shown and 400 ms after (nothing more is due): the
//    process's CPU time for it (cpu_ms), the build alone on this thread
//    (build_ms, median of three) and the scene frames drawn.
//  - FirstSync: a new device signs in to an account of 1,000 files with the
//    home screen's loading cards and their animations on: the real time from
//    the home screen's first appearance to the 1,000 cards, and the
//    process's CPU time meanwhile.
//
// Process CPU time counts the build thread, the database thread and
// llvmpipe's rasteriser threads as well as the interface thread.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "editor/build_job.h"
#include "editor/editor_app.h"
#include "editor/settings_store.h"
#include "library/credentials.h"
#include "library/library_store.h"
#include "library_fill.h"
#include "lettering/font.h"
#include "support.h"
#include "window_support.h"
#include "ui/common/theme.h"
#include "ui/library/home_cards.h"
#include "ui/library/home_screen.h"
#include "ui/library/library_session.h"
#include "ui/panels/parameter_form.h"
#include "ui/preview/preview_viewer.h"
#include "ui/window/main_window.h"

namespace kantholz::ui {
namespace {

using namespace std::chrono_literals;

using bench::MemoryCredentials;
using bench::spin;
using bench::waitUntil;

double processCpuMs() { return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// The window of a signed-in user (token `token` on `base`) whose library
// lives in a new folder, started and shown.
struct SignedInWindow {
  MemoryCredentials credentials;
  editor::MemorySettingsStore settings;
  std::unique_ptr<MainWindow> window;
  std::optional<QCoro::Task<>> starting;
  int frames = 0;

  SignedInWindow(const QString& base, const std::string& token) {
    credentials.api = base;
    credentials.token = QString::fromStdString(token);
    window = std::make_unique<MainWindow>(settings);
    library::SessionOptions options;
    options.store.folder = test::tempFolder("kantholz-bench-window");
    options.store.syncDelay = 1h;
    options.store.syncPeriod = 1h;
    window->useAccount(credentials, options);
    window->resize(1400, 900);
    window->show();
    window->activateWindow();
    starting.emplace(window->start());
  }
  ~SignedInWindow() {
    if (store()) test::run(store()->close());
    window.reset();
  }
  HomeScreen* home() const { return window->session()->homeScreen(); }
  editor::EditorApp* editor() const { return window->editor(); }
  library::LibraryStore* store() const { return window->session()->flow().store(); }
  void countFrames() {
    QObject::connect(window->previewViewer(), &PreviewViewer::frameRendered, [this] { ++frames; });
  }
};

// A new plate file of the library open in the window, the focus in the
// form's first number entry.
struct OpenPlate {
  test::TestServer server;
  test::TestAccount account = test::newAccount(server, "window");
  SignedInWindow w{server.base(), account.token};
  double width = 86;

  OpenPlate() {
    if (!waitUntil([&] { return w.home() && w.home()->shown() && w.editor() && !w.editor()->building(); }))
      throw std::runtime_error("the home screen did not come");
    w.window->session()->newFile("plate", std::nullopt);
    if (!waitUntil([&] { return w.editor()->doc().id && !w.home()->shown() && !busy(); }))
      throw std::runtime_error("the new plate did not open");
    w.countFrames();
    for (QLineEdit* entry : w.window->form()->findChildren<QLineEdit*>())
      if (entry->isVisible() && entry->isEnabled()) {
        entry->setFocus();
        break;
      }
    spin(1s);  // the autosave of the new file and its frames are done
  }
  bool busy() const { return w.editor()->building() || w.editor()->autosavePending() || w.editor()->saving(); }
  void change() {
    width = width == 86 ? 87 : 86;
    w.editor()->setValue("width", width);
    w.editor()->onParams();
  }
};

std::unique_ptr<OpenPlate> openPlate;
OpenPlate& plate() {
  if (!openPlate) openPlate = std::make_unique<OpenPlate>();
  return *openPlate;
}

void IdleWithFocusedEntry(benchmark::State& state) {
  OpenPlate& p = plate();
  // The cursor blinks only in the focused entry of the active window.
  if (!p.w.window->isActiveWindow() || !qobject_cast<QLineEdit*>(QApplication::focusWidget()))
    return state.SkipWithError("no entry of the active window has the focus");
  double percent = 0;
  int frames = 0;
  for (auto _ : state) {
    const int before = p.w.frames;
    const double cpu = processCpuMs();
    QElapsedTimer clock;
    clock.start();
    spin(5s);
    percent = 100 * (processCpuMs() - cpu) / static_cast<double>(clock.elapsed());
    frames = p.w.frames - before;
  }
  state.counters["cpu_percent"] = percent;
  state.counters["frames"] = frames;
}
BENCHMARK(IdleWithFocusedEntry)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

const BuildContext& context() {
  static const std::unique_ptr<lettering::Font> font = lettering::loadLetteringFont();
  static const BuildContext ctx{font.get()};
  return ctx;
}

void PlateWidthChange(benchmark::State& state) {
  OpenPlate& p = plate();
  double cpu = 0;
  int frames = 0;
  for (auto _ : state) {
    const int before = p.w.frames;
    const double start = processCpuMs();
    p.change();
    if (!waitUntil([&] { return !p.w.editor()->building(); })) state.SkipWithError("the build did not end");
    spin(400ms);
    cpu = processCpuMs() - start;
    frames = p.w.frames - before;
    state.SetIterationTime(cpu / 1000);
    state.PauseTiming();
    spin(1600ms);  // the autosave goes by
    state.ResumeTiming();
  }
  std::vector<double> builds;
  const editor::EditorApp& e = *p.w.editor();
  for (int i = 0; i < 3; ++i) {
    QElapsedTimer clock;
    clock.start();
    editor::BuildOutcome outcome = editor::runBuild({e.currentTemplate(), context(), e.values(), e.elements(), false});
    builds.push_back(clock.nsecsElapsed() / 1e6);
  }
  std::sort(builds.begin(), builds.end());
  state.counters["cpu_ms"] = cpu;
  state.counters["build_ms"] = builds[1];
  state.counters["frames"] = frames;
}
BENCHMARK(PlateWidthChange)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void FirstSync(benchmark::State& state) {
  bench::RemoteLibrary& remote = bench::remoteLibrary();
  openPlate.reset();
  for (auto _ : state) {
    SignedInWindow w(remote.server.base(), remote.account.token);
    if (!waitUntil([&] { return w.home() && w.home()->shown(); }))
      return state.SkipWithError("the home screen did not come");
    const double cpu = processCpuMs();
    QElapsedTimer clock;
    clock.start();
    const bool shown = waitUntil(
        [&] { return !w.home()->cardModel().placeholders() && w.home()->cardModel().rowCount() == bench::kPulled; },
        120s);
    state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    state.counters["cpu_ms"] = processCpuMs() - cpu;
    if (!shown) state.SkipWithError("the 1,000 files were not shown");
  }
  state.counters["files"] = bench::kPulled;
}
BENCHMARK(FirstSync)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kantholz::ui

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  kantholz::ui::Theme::apply(app);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  kantholz::ui::openPlate.reset();
  benchmark::Shutdown();
  return 0;
}
