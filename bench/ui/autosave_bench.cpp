// bench_ui_autosave: the autosave of a library document in the real window,
// signed in against a kantholz-server on loopback: the default plate opened
// as a new library file, then one change of its width at a time until the
// save with the preview's thumbnail is durable in the item database. The
// preview needs OpenGL, so this runs under Xvfb:
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" nice -n 10 build/bench/ui/bench_ui_autosave
//       --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// AutosaveAfterChange runs the program's own timers (the rebuild 90 ms and
// the autosave 1,500 ms after the last change), so its real time includes
// those waits; its CPU time is the work. AutosaveNow starts the save of a
// built change at once: the thumbnail, the record and the database write;
// Thumbnail and StoreSave are its two main parts alone.
// The upload to the server is not part of either (its timers are set long).
// Process CPU time counts the build thread, the database thread and
// llvmpipe's rasteriser threads.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "editor/editor_app.h"
#include "editor/settings_store.h"
#include "library/credentials.h"
#include "library/item_database.h"
#include "library/library_store.h"
#include "support.h"
#include "window_support.h"
#include "ui/common/theme.h"
#include "ui/library/home_screen.h"
#include "ui/library/library_session.h"
#include "ui/preview/preview_viewer.h"
#include "ui/window/main_window.h"

namespace kantholz::ui {
namespace {

using namespace std::chrono_literals;

using bench::MemoryCredentials;
using bench::spin;
using bench::waitUntil;

// The window of a signed-in user with a new plate file of the library open.
struct OpenPlate {
  test::TestServer server;
  test::TestAccount account = test::newAccount(server, "autosave");
  MemoryCredentials credentials;
  editor::MemorySettingsStore settings;
  QString folder = test::tempFolder("kantholz-bench-autosave");
  std::unique_ptr<MainWindow> window;
  std::optional<QCoro::Task<>> starting;
  double width = 86;

  OpenPlate() {
    credentials.api = server.base();
    credentials.token = QString::fromStdString(account.token);
    window = std::make_unique<MainWindow>(settings);
    library::SessionOptions options;
    options.store.folder = folder;
    options.store.syncDelay = 1h;
    options.store.syncPeriod = 1h;
    window->useAccount(credentials, options);
    window->resize(1400, 900);
    window->show();
    starting.emplace(window->start());
    if (!waitUntil([&] { return home() && home()->shown() && editor() && !editor()->building(); }))
      throw std::runtime_error("the home screen did not come");
    window->session()->newFile("plate", std::nullopt);
    if (!waitUntil([&] { return editor()->doc().id && !home()->shown() && !busy(); }))
      throw std::runtime_error("the new plate did not open");
  }
  ~OpenPlate() {
    test::run(store()->close());
    window.reset();
  }

  HomeScreen* home() const { return window->session()->homeScreen(); }
  editor::EditorApp* editor() const { return window->editor(); }
  library::LibraryStore* store() const { return window->session()->flow().store(); }
  bool busy() const { return editor()->building() || editor()->autosavePending() || editor()->saving(); }

  // One change in the form: the plate's width, one millimetre either way.
  void change() {
    width = width == 86 ? 87 : 86;
    editor()->setValue("width", width);
    editor()->onParams();
  }
  bool saved() const { return !busy() && !editor()->dirty(); }

  // The width of the open file as its row in the database file reads it,
  // through a connection of its own.
  double storedWidth() const {
    double stored = -1;
    {
      QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bench-check");
      db.setDatabaseName(
          QDir(folder).filePath(library::ItemDatabase::fileName(QString::fromStdString(account.userId))));
      db.open();
      QSqlQuery q(db);
      q.prepare("SELECT data, length(thumb) FROM items WHERE id = ?");
      q.addBindValue(QString::fromStdString(*editor()->doc().id));
      if (q.exec() && q.next() && q.value(1).toLongLong() > 0) {
        const auto data = library::Json::parse(q.value(0).toString().toStdString());
        stored = data.at("values").at("width").get<double>();
      }
      db.close();
    }
    QSqlDatabase::removeDatabase("bench-check");
    return stored;
  }
};

// Made on first use and closed before the application goes.
std::unique_ptr<OpenPlate> openPlate;
OpenPlate& plate() {
  if (!openPlate) openPlate = std::make_unique<OpenPlate>();
  return *openPlate;
}

void check(benchmark::State& state, OpenPlate& p) {
  if (p.storedWidth() != p.width) state.SkipWithError("the last change is not in the database with a picture");
}

void AutosaveAfterChange(benchmark::State& state) {
  OpenPlate& p = plate();
  for (auto _ : state) {
    p.change();
    if (!waitUntil([&] { return p.saved(); })) state.SkipWithError("the autosave did not end");
  }
  check(state, p);
}
BENCHMARK(AutosaveAfterChange)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void AutosaveNow(benchmark::State& state) {
  OpenPlate& p = plate();
  for (auto _ : state) {
    state.PauseTiming();
    p.change();
    waitUntil([&] { return !p.editor()->building(); });
    spin(300ms);  // the preview has drawn the new plate, as long before the autosave
    state.ResumeTiming();
    test::run(p.editor()->autosave());
    if (!p.saved()) state.SkipWithError("the autosave did not end");
  }
  check(state, p);
}
BENCHMARK(AutosaveNow)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The store's part alone: the open file with its record and a picture
// written and durable, as the autosave hands them over.
void StoreSave(benchmark::State& state) {
  OpenPlate& p = plate();
  const library::LibraryItem item = *p.store()->get(*p.editor()->doc().id);
  for (auto _ : state) {
    library::SaveFileRequest save;
    save.id = item.id;
    save.parent = item.parent;
    save.name = item.name;
    save.data = *item.data;
    save.thumb = item.thumb;
    test::run(p.store()->saveFile(std::move(save)));
  }
}
BENCHMARK(StoreSave)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The thumbnail of the plate on the screen, as the autosave takes it (the
// view's own picture is kept, so nothing is drawn again afterwards).
void Thumbnail(benchmark::State& state) {
  OpenPlate& p = plate();
  PreviewViewer& preview = *p.window->previewViewer();
  std::size_t bytes = 0;
  for (auto _ : state) bytes = preview.snapshot(480, 360).size();
  if (bytes == 0) state.SkipWithError("no picture");
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["surface_px"] = preview.width() * preview.height();
}
BENCHMARK(Thumbnail)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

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
