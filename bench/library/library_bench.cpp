// bench_library: the library store over a realistic library (project records
// of about 1 KB, 480 × 360 WebP previews). Process CPU time counts the
// database thread and Qt's network thread as well as the interface thread.
//   bench/library/bench_library --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <time.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QBuffer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <QUuid>

#include "library/item_database.h"
#include "library/library_store.h"
#include "support.h"

using namespace kantholz::library;
using namespace kantholz::test;

namespace {

// A plate with a few elements, as the editor saves it.
Json record(int n) {
  Json values = Json::object();
  for (const char* key : {"format", "width", "height", "thickness", "corner", "hole", "frame", "relief"})
    values[key] = 10 + n % 7;
  Json elements = Json::array();
  for (int i = 0; i < 3; ++i)
    elements.push_back(Json{{"id", "e" + std::to_string(i)}, {"kind", "text"}, {"x", 1.5 * i}, {"y", -2.25 * i},
                            {"rot", 0}, {"size", 8}, {"text", "Werkstatt " + std::to_string(n)},
                            {"weight", "bold"}, {"align", "center"}});
  return Json{{"format", "kantholz-projekt"}, {"version", 1},      {"app", "0.12.1"},
              {"template", "plate"},          {"values", values},  {"elements", elements},
              {"saved", "2026-03-01T14:05:09.123Z"}};
}

// A 480 × 360 preview with some structure, as the renderer makes it.
QByteArray preview() {
  QImage image(480, 360, QImage::Format_RGB32);
  image.fill(QColor(21, 23, 28));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 480, 360);
  g.setColorAt(0, QColor(255, 122, 26));
  g.setColorAt(1, QColor(90, 60, 40));
  p.setBrush(g);
  p.drawRoundedRect(80, 70, 320, 220, 24, 24);
  p.setBrush(QColor(240, 240, 235));
  for (int i = 0; i < 6; ++i) p.drawEllipse(110 + 45 * i, 160, 30, 30);
  p.end();
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "WEBP", 80);
  return "data:image/webp;base64," + buffer.data().toBase64();
}

// A database file with `count` synchronised files in 20 folders, written
// in one transaction (the store writes one item per transaction).
QString libraryOf(int count) {
  const QString folder = tempFolder("kantholz-bench");
  const QString path = QDir(folder).filePath(ItemDatabase::fileName("bench"));
  run(run(ItemDatabase::open(path))->close());
  {
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bench-fill");
    db.setDatabaseName(path);
    db.open();
    db.transaction();
    QSqlQuery q(db);
    q.prepare("INSERT INTO items (id, kind, parent, name, template, data, thumb, thumb_dirty, revision, updated_at, "
              "dirty, deleted) VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, ?, 0, 0)");
    const QByteArray thumb = preview();
    std::vector<QString> folders;
    for (int i = 0; i < 20; ++i) {
      folders.push_back(QUuid::createUuid().toString(QUuid::WithoutBraces));
      q.addBindValue(folders.back());
      q.addBindValue("folder");
      q.addBindValue(QVariant(QMetaType::fromType<QString>()));
      q.addBindValue(QStringLiteral("Projekt %1").arg(i));
      q.addBindValue("");
      q.addBindValue(QVariant(QMetaType::fromType<QString>()));
      q.addBindValue(QVariant(QMetaType::fromType<QByteArray>()));
      q.addBindValue(1);
      q.addBindValue(1767225600000LL + i);
      q.exec();
    }
    for (int i = 0; i < count - 20; ++i) {
      q.addBindValue(QUuid::createUuid().toString(QUuid::WithoutBraces));
      q.addBindValue("file");
      q.addBindValue(folders[static_cast<std::size_t>(i % 21 == 20 ? 0 : i % 20)]);
      q.addBindValue(QStringLiteral("Schild %1").arg(i));
      q.addBindValue("plate");
      q.addBindValue(QString::fromStdString(record(i).dump()));
      q.addBindValue(thumb);
      q.addBindValue(3);
      q.addBindValue(1767225600000LL + 1000 * i);
      q.exec();
    }
    db.commit();
    db.close();
  }
  QSqlDatabase::removeDatabase("bench-fill");
  return folder;
}

void OpenStore(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const QString folder = libraryOf(count);
  ApiClient api(QStringLiteral("http://127.0.0.1:1"));  // no token: opening does not synchronise
  StoreOptions options;
  options.folder = folder;
  NetworkWatch quiet;
  options.network = &quiet;
  for (auto _ : state) {
    auto store = run(LibraryStore::open(api, QStringLiteral("bench"), options));
    benchmark::DoNotOptimize(store->files().size());
    state.PauseTiming();
    run(store->close());
    state.ResumeTiming();
  }
  state.counters["items"] = count;
}
BENCHMARK(OpenStore)->Arg(5000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void ListFiles(benchmark::State& state) {
  const QString folder = libraryOf(5000);
  ApiClient api(QStringLiteral("http://127.0.0.1:1"));
  StoreOptions options;
  options.folder = folder;
  NetworkWatch quiet;
  options.network = &quiet;
  auto store = run(LibraryStore::open(api, QStringLiteral("bench"), options));
  for (auto _ : state) {
    benchmark::DoNotOptimize(store->files().size());
    benchmark::DoNotOptimize(store->folders().size());
  }
  run(store->close());
}
BENCHMARK(ListFiles)->Unit(benchmark::kMillisecond);

// One server and one account holding `kPulled` files for all pulls.
constexpr int kPulled = 1000;
struct Remote {
  TestServer server;
  TestAccount account = newAccount(server, "bench");
  Remote() {
    const std::string thumb = preview().toStdString();
    for (int i = 0; i < kPulled; ++i) {
      const std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
      Json body{{"kind", "file"}, {"parent", nullptr}, {"name", "Schild " + std::to_string(i)},
                {"baseRevision", 0},  {"data", record(i)},  {"thumb", thumb}};
      auto r = server.api().request("PUT", "/api/projects/" + id, body, account.token);
      if (r.status != 201) throw std::runtime_error("upload failed: " + r.raw);
    }
  }
};

Remote& remote() {
  static Remote r;
  return r;
}

qint64 threadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<qint64>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// A new device's first pull of the whole library; `stall` gets the longest
// time the interface thread's event loop did not turn.
void pullOnce(benchmark::State& state, double* stall) {
  state.PauseTiming();
  ApiClient api(remote().server.base());
  StoreOptions options;
  options.folder = tempFolder("kantholz-bench-pull");
  options.syncDelay = std::chrono::hours(1);
  options.syncPeriod = std::chrono::hours(1);
  NetworkWatch quiet;
  options.network = &quiet;
  auto store = run(LibraryStore::open(api, QString::fromStdString(remote().account.userId), options));
  api.setToken(QString::fromStdString(remote().account.token));
  // A zero timer runs once per turn of the event loop: the gaps between its
  // runs are the stalls. The wall-clock gap includes the time the shared
  // machine gave the thread to others; the thread's own CPU time within a
  // gap is what the library itself held the loop for.
  QElapsedTimer gap;
  qint64 longest = 0, longestCpu = 0, cpuBefore = threadCpuNs();
  QTimer tick;
  tick.setInterval(0);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 cpu = threadCpuNs();
    longest = std::max(longest, gap.nsecsElapsed());
    longestCpu = std::max(longestCpu, cpu - cpuBefore);
    gap.restart();
    cpuBefore = threadCpuNs();
  });
  state.ResumeTiming();
  gap.start();
  tick.start();
  run(store->sync());
  tick.stop();
  state.PauseTiming();
  if (store->files().size() != static_cast<std::size_t>(kPulled) || store->state() != SyncState::Idle)
    state.SkipWithError("the pull did not bring every item");
  if (stall) {
    stall[0] = std::max(stall[0], longest / 1e6);
    stall[1] = std::max(stall[1], longestCpu / 1e6);
  }
  run(store->close());
  state.ResumeTiming();
}

void Pull(benchmark::State& state) {
  remote();
  double stall[2] = {0, 0};
  for (auto _ : state) pullOnce(state, stall);
  state.counters["items"] = kPulled;
  state.counters["max_stall_ms"] = stall[0];
  state.counters["max_stall_cpu_ms"] = stall[1];
}
BENCHMARK(Pull)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
