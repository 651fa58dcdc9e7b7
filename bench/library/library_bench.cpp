// bench_library: the library store over a realistic library (project records
// of about 1 KB, 480 × 360 WebP previews). Process CPU time counts the
// database thread and Qt's network thread as well as the interface thread.
//   bench/library/bench_library --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <time.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QUuid>

#include "library/library_store.h"
#include "library_fill.h"
#include "support.h"

using namespace kantholz::library;
using namespace kantholz::test;
using kantholz::bench::libraryOf;

namespace {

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
    const std::string thumb = kantholz::bench::previewPicture().toStdString();
    for (int i = 0; i < kPulled; ++i) {
      const std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
      Json body{{"kind", "file"}, {"parent", nullptr}, {"name", "Schild " + std::to_string(i)},
                {"baseRevision", 0},  {"data", kantholz::bench::plateRecord(i)},  {"thumb", thumb}};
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
