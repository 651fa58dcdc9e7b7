// bench_library: the library store over a realistic library (project records
// of about 1 KB, 480 × 360 WebP previews). Process CPU time counts the
// database thread and Qt's network thread as well as the interface thread.
//   bench/library/bench_library --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "library/library_store.h"
#include "library_fill.h"
#include "support.h"

using namespace kantholz::library;
using namespace kantholz::test;
using kantholz::bench::libraryOf;

namespace {

// Times opening a library of state.range(0) items; the folder is filled once before the loop, and
// each round opens and then closes a fresh store.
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
    // Closing runs with timing paused, so only the open is measured.
    state.PauseTiming();
    run(store->close());
    state.ResumeTiming();
  }
  state.counters["items"] = count;
}
// UseRealTime makes wall time the reported time, while MeasureProcessCPUTime sums CPU time over
// all threads of the process.
BENCHMARK(OpenStore)->Arg(5000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The store is opened once, outside the loop, so only listing its files and folders over 5000
// items is timed.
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

// A new device's first pull of the whole library; `stall` gets the longest
// time the interface thread's event loop did not turn.
void pullOnce(benchmark::State& state, double* stall) {
  // Everything but the sync itself runs paused: fetching the remote library, a fresh temporary
  // folder and opening the store.
  state.PauseTiming();
  kantholz::bench::RemoteLibrary& remote = kantholz::bench::remoteLibrary();
  ApiClient api(remote.server.base());
  StoreOptions options;
  options.folder = tempFolder("kantholz-bench-pull");
  options.syncDelay = std::chrono::hours(1);
  options.syncPeriod = std::chrono::hours(1);
  NetworkWatch quiet;
  options.network = &quiet;
  auto store = run(LibraryStore::open(api, QString::fromStdString(remote.account.userId), options));
  // The token is set only after opening, so the open runs without one, as in OpenStore, and the
  // sync that follows has it.
  api.setToken(QString::fromStdString(remote.account.token));
  kantholz::bench::StallMeter meter;
  state.ResumeTiming();
  meter.start();
  run(store->sync());
  meter.stop();
  state.PauseTiming();
  // The pull must leave exactly kPulled files and the store back in SyncState::Idle; otherwise the
  // run is reported as an error.
  if (store->files().size() != static_cast<std::size_t>(kantholz::bench::kPulled) || store->state() != SyncState::Idle)
    state.SkipWithError("the pull did not bring every item");
  // stall holds two running maxima over all iterations: [0] the longest gap in wall time, [1] the
  // most thread CPU time within one gap.
  if (stall) {
    stall[0] = std::max(stall[0], meter.longestMs());
    stall[1] = std::max(stall[1], meter.longestCpuMs());
  }
  run(store->close());
  state.ResumeTiming();
}

void Pull(benchmark::State& state) {
  // Called first so that the server and its kPulled uploads are set up before the benchmark loop
  // begins.
  kantholz::bench::remoteLibrary();
  double stall[2] = {0, 0};
  for (auto _ : state) pullOnce(state, stall);
  state.counters["items"] = kantholz::bench::kPulled;
  state.counters["max_stall_ms"] = stall[0];
  state.counters["max_stall_cpu_ms"] = stall[1];
}
// A single pull, so both stall counters come from that one run.
BENCHMARK(Pull)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // Created before any benchmark runs, so the stores and StallMeter's timer have a Qt application
  // to live in.
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
