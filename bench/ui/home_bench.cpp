// bench_ui_home: the home screen over a library of 5,000 items (20 folders,
// 4,980 files with 480 × 360 WebP pictures): from opening the user's store
// to the first painted frame of the card grid, a repaint of the grid, and
// scrolling it by a wheel notch and by a page; and a new device's first
// pull of 1,000 files from a kantholz-server on loopback while the screen is
// shown, with the longest event-loop stall. Widgets only, so the offscreen
// platform does:
//
//   QT_QPA_PLATFORM=offscreen nice -n 10 build/bench/ui/bench_ui_home
//       --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// Process CPU time counts the database thread (and for the pull the
// network thread) as well as the interface thread.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QListView>
#include <QScrollBar>

#include <memory>

#include "library/library_store.h"
#include "library_fill.h"
#include "support.h"
#include "ui/common/dialog_stack.h"
#include "ui/common/theme.h"
#include "ui/library/home_cards.h"
#include "ui/library/home_screen.h"

namespace kantholz::ui {
namespace {

constexpr int kItems = 5000;

// The editor's side, with nothing open.
class NoEditor : public HomeHost {
 public:
  void openItem(const library::LibraryItem&) override {}
  void newFile(const std::string&, const std::optional<std::string>&) override {}
  void importFile(const std::optional<std::string>&) override {}
  void exportItem(const library::LibraryItem&) override {}
  std::optional<std::string> currentId() const override { return std::nullopt; }
  std::vector<QWidget*> chrome() override { return {}; }
  void restoreChrome() override {}
};

// Counts the paint events a widget receives.
class PaintCount : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// The filter sees a paint event just before the widget paints; when the
// event loop turns again the frame is drawn.
bool waitForPaint(const PaintCount& count, int before) {
  QElapsedTimer clock;
  clock.start();
  while (count.paints <= before) {
    if (clock.elapsed() > 10000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

const QString& library5000() {
  static const QString folder = bench::libraryOf(kItems);
  return folder;
}

// The signed-in user's library as the window holds it: no token, so
// showing the home screen does not synchronise.
struct Library {
  library::ApiClient api{QStringLiteral("http://127.0.0.1:1")};
  library::NetworkWatch quiet;
  library::StoreOptions options;
  Library() {
    options.folder = library5000();
    options.network = &quiet;
  }
  std::unique_ptr<library::LibraryStore> open() {
    return test::run(library::LibraryStore::open(api, QStringLiteral("bench"), options));
  }
};

// The window with the home screen over it, as the library session builds it
// once the store is open.
struct Screen {
  QWidget& window;
  NoEditor host;
  DialogStack dialogs{&window};
  HomeScreen home;
  PaintCount grid;
  Screen(QWidget& w, library::LibraryStore& store) : window(w), home(host, store, dialogs, &w) {
    home.cardView()->viewport()->installEventFilter(&grid);
  }
};

// Runs the event loop until the grid holds `count` cards.
bool waitUntilCards(const Screen& screen, int count) {
  QElapsedTimer clock;
  clock.start();
  while (screen.home.cardModel().placeholders() || screen.home.cardModel().rowCount() != count) {
    if (clock.elapsed() > 10000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

void openWindow(QWidget& window) {
  window.resize(1400, 900);
  window.show();
  PaintCount frame;
  window.installEventFilter(&frame);
  waitForPaint(frame, 0);
  window.removeEventFilter(&frame);
}

void OpenAndShowHome(benchmark::State& state) {
  Library library;
  QWidget window;
  openWindow(window);
  int cards = 0, decoded = 0;
  for (auto _ : state) {
    auto store = library.open();
    auto screen = std::make_unique<Screen>(window, *store);
    screen->home.show();
    const bool painted = waitForPaint(screen->grid, 0);
    state.PauseTiming();
    cards = screen->home.cardModel().rowCount();
    decoded = screen->home.cardDelegate().decodedPictures();
    if (!painted || cards != kItems - 20 || decoded == 0) state.SkipWithError("the home screen showed no cards");
    screen.reset();
    test::run(store->close());
    state.ResumeTiming();
  }
  state.counters["items"] = kItems;
  state.counters["cards"] = cards;
  state.counters["pictures"] = decoded;
}
BENCHMARK(OpenAndShowHome)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The home screen of the library shown and painted once.
struct ShownHome {
  Library library;
  QWidget window;
  std::unique_ptr<library::LibraryStore> store;
  std::unique_ptr<Screen> screen;
  ShownHome() {
    openWindow(window);
    store = library.open();
    screen = std::make_unique<Screen>(window, *store);
    screen->home.show();
    waitForPaint(screen->grid, 0);
  }
  ~ShownHome() {
    screen.reset();
    test::run(store->close());
  }
  QListView& grid() const { return *screen->home.cardView(); }
};

// One frame of the card grid where it stands (its pictures decoded already).
void RepaintCards(benchmark::State& state) {
  ShownHome shown;
  for (auto _ : state) shown.grid().viewport()->repaint();
  state.counters["items"] = kItems;
}
BENCHMARK(RepaintCards)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Scrolls down by `px` (0: a page) and paints the frame, from the top to
// the end of the 4,980 cards and around again: the pictures that come into
// view are decoded on the way.
void ScrollCards(benchmark::State& state) {
  ShownHome shown;
  QScrollBar& bar = *shown.grid().verticalScrollBar();
  const int step = state.range(0) > 0 ? static_cast<int>(state.range(0)) : bar.pageStep();
  const int before = shown.screen->home.cardDelegate().decodedPictures();
  for (auto _ : state) {
    bar.setValue(bar.value() >= bar.maximum() ? 0 : bar.value() + step);
    shown.grid().viewport()->repaint();
  }
  state.counters["items"] = kItems;
  state.counters["step_px"] = step;
  state.counters["pictures_per_frame"] = benchmark::Counter(
      shown.screen->home.cardDelegate().decodedPictures() - before, benchmark::Counter::kAvgIterations);
}
BENCHMARK(ScrollCards)
    ->ArgName("px")
    ->Arg(72)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// A new device's first pull of 1,000 files from a server on loopback while
// the home screen is shown (with its loading cards), until the cards are
// painted; the longest event-loop stall meanwhile, with the screen's
// rendering, as the person at the window sees it.
void PullIntoHome(benchmark::State& state) {
  bench::RemoteLibrary& remote = bench::remoteLibrary();
  QWidget window;
  openWindow(window);
  double stall = 0, stallCpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    library::ApiClient api(remote.server.base());
    library::NetworkWatch quiet;
    library::StoreOptions options;
    options.folder = test::tempFolder("kantholz-bench-pull");
    options.syncDelay = std::chrono::hours(1);
    options.syncPeriod = std::chrono::hours(1);
    options.network = &quiet;
    auto store = test::run(library::LibraryStore::open(api, QString::fromStdString(remote.account.userId), options));
    auto screen = std::make_unique<Screen>(window, *store);
    screen->home.show();
    waitForPaint(screen->grid, 0);
    api.setToken(QString::fromStdString(remote.account.token));
    bench::StallMeter meter;
    state.ResumeTiming();
    meter.start();
    test::run(store->sync());
    bool painted = waitUntilCards(*screen, bench::kPulled);
    painted = painted && waitForPaint(screen->grid, screen->grid.paints);
    meter.stop();
    state.PauseTiming();
    if (!painted || screen->home.cardDelegate().decodedPictures() == 0)
      state.SkipWithError("the pulled files were not shown");
    stall = std::max(stall, meter.longestMs());
    stallCpu = std::max(stallCpu, meter.longestCpuMs());
    screen.reset();
    test::run(store->close());
    state.ResumeTiming();
  }
  state.counters["items"] = bench::kPulled;
  state.counters["max_stall_ms"] = stall;
  state.counters["max_stall_cpu_ms"] = stallCpu;
}
BENCHMARK(PullIntoHome)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace kantholz::ui

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  kantholz::ui::Theme::apply(app);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
