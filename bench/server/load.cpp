// Load generator for kantholz-server on loopback. Not part of the test suite.
//
//   server_load [--db sqlite|URL] [--processes N] [--seconds N] [--connections N] [--accounts N] [--items N]
//               [--server-threads N]
//
// Starts its own server on 127.0.0.1 (with its default worker threads unless
// --server-threads is given) (SQLite in a temporary folder, or a new
// database in the PostgreSQL cluster named by URL); with --processes N (on
// PostgreSQL) N server processes share that database and the connections
// take turns among them, as behind a load balancer. It creates the accounts, fills each with
// `items` projects (folders, and files of about 2 KB with a 16 KB preview
// picture), and then runs, for a
// bounded time each, the requests a synchronising program makes:
//   list-full   GET /api/projects?since=0 (all 1,000 summaries)
//   list-delta  GET /api/projects?since={cursor} (nothing new)
//   put         PUT /api/projects/{id} with the right baseRevision
//   mixed       four delta lists to one upload
// and prints requests per second, the 50th and 99th percentile latency, the
// share of requests that took over a second and the slowest.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "server_harness.h"

using namespace kantholz::test;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
  std::string db = "sqlite";
  int processes = 1;
  int seconds = 10;
  int connections = 8;
  int accounts = 4;
  int items = 1000;
  int serverThreads = 0;  // 0: the server's own default
};

struct Item {
  std::string id;
  std::int64_t revision = 0;
  bool folder = false;
};

struct AccountState {
  Account account;
  std::vector<Item> items;
  std::int64_t cursor = 0;
};

json projectData(int i, int edit) {
  json values;
  for (int k = 0; k < 40; ++k) values["p" + std::to_string(k)] = 10.5 + k + edit;
  return json{{"format", "kantholz"},
              {"version", 1},
              {"app", "0.12.1"},
              {"template", "box"},
              {"values", values},
              {"elements", json::array()},
              {"saved", 1797000000000 + i},
              {"note", std::string(1200, 'x')}};
}

json upload(const Item& item, const std::string& parent, int i, int edit) {
  if (item.folder)
    return json{{"kind", "folder"},
                {"parent", nullptr},
                {"name", "Ordner " + std::to_string(i)},
                {"baseRevision", item.revision}};
  return json{{"kind", "file"},
              {"parent", parent.empty() ? json(nullptr) : json(parent)},
              {"name", "Datei " + std::to_string(i)},
              {"baseRevision", item.revision},
              {"data", projectData(i, edit)}};
}

std::string uuid(std::mt19937_64& rng) {
  char buf[40];
  std::uint64_t a = rng(), b = rng();
  std::snprintf(buf, sizeof buf, "%08llx-%04llx-4%03llx-8%03llx-%012llx", (unsigned long long)(a >> 32),
                (unsigned long long)((a >> 16) & 0xffff), (unsigned long long)(a & 0xfff),
                (unsigned long long)(b >> 52), (unsigned long long)(b & 0xffffffffffffULL));
  return buf;
}

struct Result {
  std::vector<double> latenciesMs;
  long errors = 0;
  double seconds = 0;
};

void report(const char* name, Result r) {
  std::sort(r.latenciesMs.begin(), r.latenciesMs.end());
  auto pct = [&](double p) {
    if (r.latenciesMs.empty()) return 0.0;
    std::size_t i = static_cast<std::size_t>(p * (r.latenciesMs.size() - 1));
    return r.latenciesMs[i];
  };
  const auto slow = r.latenciesMs.end() - std::upper_bound(r.latenciesMs.begin(), r.latenciesMs.end(), 1000.0);
  const double slowShare = r.latenciesMs.empty() ? 0.0 : 100.0 * slow / r.latenciesMs.size();
  std::printf("%-11s %8zu req %9.1f req/s   p50 %7.2f ms   p99 %7.2f ms   >1 s %5.2f %%   max %8.1f ms   errors %ld\n",
              name, r.latenciesMs.size(), r.latenciesMs.size() / r.seconds, pct(0.50), pct(0.99), slowShare,
              r.latenciesMs.empty() ? 0.0 : r.latenciesMs.back(), r.errors);
  std::fflush(stdout);
}

// Runs `step` on `connections` threads until the time is up; a step returns
// whether its answer was the expected one.
template <class Step>
Result run(const Options& o, const std::vector<int>& ports, Step step) {
  std::vector<std::vector<double>> lat(o.connections);
  std::atomic<long> errors{0};
  const auto start = Clock::now();
  const auto end = start + std::chrono::seconds(o.seconds);
  std::vector<std::thread> threads;
  for (int c = 0; c < o.connections; ++c) {
    threads.emplace_back([&, c] {
      Api api(ports[c % ports.size()]);
      std::mt19937_64 rng(static_cast<std::uint64_t>(c) * 7919 + 1);
      std::size_t n = 0;
      while (Clock::now() < end && n < 2'000'000) {
        auto t0 = Clock::now();
        bool ok = step(api, c, rng);
        auto t1 = Clock::now();
        lat[c].push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        if (!ok) ++errors;
        ++n;
      }
    });
  }
  for (auto& t : threads) t.join();
  Result r;
  r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  for (auto& l : lat) r.latenciesMs.insert(r.latenciesMs.end(), l.begin(), l.end());
  r.errors = errors;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i], v = argv[i + 1];
    if (k == "--db")
      o.db = v;
    else if (k == "--processes")
      o.processes = std::clamp(std::stoi(v), 1, 8);
    else if (k == "--seconds")
      o.seconds = std::clamp(std::stoi(v), 1, 120);
    else if (k == "--connections")
      o.connections = std::clamp(std::stoi(v), 1, 512);
    else if (k == "--accounts")
      o.accounts = std::clamp(std::stoi(v), 1, 64);
    else if (k == "--server-threads")
      o.serverThreads = std::clamp(std::stoi(v), 0, 4096);
    else if (k == "--items")
      o.items = std::clamp(std::stoi(v), 10, 100000);
    else {
      std::fprintf(stderr, "unknown option %s\n", k.c_str());
      return 2;
    }
  }
  if (o.db == "sqlite" && o.processes > 1) {
    std::fprintf(stderr, "several processes only on PostgreSQL (SQLite serves one process)\n");
    return 2;
  }
  const std::string dir = makeTempDir("kantholz-load");
  // A database of its own, so that runs one after the other start alike.
  const std::string db = o.db == "sqlite" ? "sqlite:" + dir + "/load.sqlite" : freshPostgresDatabase(o.db, "load");
  std::vector<std::unique_ptr<ServerProcess>> servers;
  std::vector<int> ports;
  for (int p = 0; p < o.processes; ++p) {
    std::vector<std::string> args{"--db", db, "--limit-client", "1000000"};
    if (o.serverThreads > 0) args.insert(args.end(), {"--threads", std::to_string(o.serverThreads)});
    servers.push_back(std::make_unique<ServerProcess>(args, dir + "/log" + std::to_string(p)));
    ports.push_back(servers.back()->port());
  }
  ServerProcess& server = *servers.front();
  std::printf("kantholz-server: %d process%s, database %s, %d connections, %d accounts x %d items, %d s per phase\n",
              o.processes, o.processes == 1 ? "" : "es", o.db == "sqlite" ? "SQLite" : "PostgreSQL", o.connections,
              o.accounts, o.items, o.seconds);

  // Accounts and their items (uploads measured as "create").
  std::vector<AccountState> accounts(o.accounts);
  {
    Api api(server.port());
    for (int a = 0; a < o.accounts; ++a) accounts[a].account = createAccount(api, server, "last" + std::to_string(a));
  }
  std::atomic<long> createErrors{0};
  std::vector<std::vector<double>> createLat(o.accounts);
  auto t0 = Clock::now();
  std::vector<std::thread> fillers;
  for (int a = 0; a < o.accounts; ++a) {
    fillers.emplace_back([&, a] {
      Api api(ports[a % ports.size()]);
      std::mt19937_64 rng(std::random_device{}() + a);
      auto& acc = accounts[a];
      std::string folder;
      for (int i = 0; i < o.items; ++i) {
        Item item{uuid(rng), 0, i % 20 == 0};
        auto s = Clock::now();
        json body = upload(item, folder, i, 0);
        // A preview picture of the usual size travels with the first upload.
        if (!item.folder) body["thumb"] = "data:image/webp;base64," + std::string(16 * 1024, 'Q');
        auto r = api.request("PUT", "/api/projects/" + item.id, body, acc.account.token);
        createLat[a].push_back(std::chrono::duration<double, std::milli>(Clock::now() - s).count());
        if (r.status != 201) {
          if (createErrors++ == 0) std::fprintf(stderr, "create: %d %s\n", r.status, r.raw.c_str());
          continue;
        }
        item.revision = r.body["revision"];
        if (item.folder) folder = item.id;
        acc.items.push_back(item);
      }
      acc.cursor = api.get("/api/projects?since=0", acc.account.token).body["now"];
    });
  }
  for (auto& t : fillers) t.join();
  {
    Result r;
    r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    for (auto& l : createLat) r.latenciesMs.insert(r.latenciesMs.end(), l.begin(), l.end());
    r.errors = createErrors;
    report("create", r);
  }

  // The full list is checked by its size only: parsing 1,000 summaries on
  // the client would be measured as server time.
  report("list-full", run(o, ports, [&](Api& api, int c, std::mt19937_64&) {
           auto& acc = accounts[c % o.accounts];
           api.setParseBodies(false);
           auto r = api.get("/api/projects?since=0", acc.account.token);
           std::size_t ids = 0;
           for (std::size_t p = r.raw.find("{\"id\":"); p != std::string::npos; p = r.raw.find("{\"id\":", p + 1))
             ++ids;
           return r.status == 200 && ids == acc.items.size();
         }));
  // Like a synchronising device: each connection follows its own cursor.
  std::vector<std::int64_t> cursors(o.connections);
  auto delta = [&](Api& api, int c) {
    auto& acc = accounts[c % o.accounts];
    api.setParseBodies(true);
    if (cursors[c] == 0) cursors[c] = acc.cursor;
    auto r = api.get("/api/projects?since=" + std::to_string(cursors[c]), acc.account.token);
    if (r.status != 200) return false;
    cursors[c] = r.body["now"];
    return true;
  };
  report("list-delta", run(o, ports, [&](Api& api, int c, std::mt19937_64&) { return delta(api, c); }));

  // Each connection edits its own slice of one account's files, so every
  // upload carries the right base revision.
  std::vector<std::vector<Item*>> slices(o.connections);
  for (int a = 0; a < o.accounts; ++a) {
    int k = 0;
    for (auto& item : accounts[a].items) {
      if (item.folder) continue;
      // Connections c with c % accounts == a share account a.
      int owners = 0;
      for (int c = a; c < o.connections; c += o.accounts) ++owners;
      if (owners == 0) break;
      int c = a + (k++ % owners) * o.accounts;
      slices[c].push_back(&item);
    }
  }
  std::vector<std::size_t> next(o.connections, 0);
  std::vector<int> edit(o.connections, 1);
  auto put = [&](Api& api, int c, std::mt19937_64&) {
    api.setParseBodies(true);
    auto& slice = slices[c];
    if (slice.empty()) return false;
    Item& item = *slice[next[c]++ % slice.size()];
    auto r = api.request("PUT", "/api/projects/" + item.id, upload(item, "", 0, edit[c]++),
                         accounts[c % o.accounts].account.token);
    if (r.status != 200) return false;
    item.revision = r.body["revision"];
    return true;
  };
  report("put", run(o, ports, put));
  std::vector<int> turn(o.connections, 0);
  report("mixed", run(o, ports, [&](Api& api, int c, std::mt19937_64& rng) {
           if (turn[c]++ % 5 == 4) return put(api, c, rng);
           return delta(api, c);
         }));
  for (auto& s : servers) s->kill(SIGTERM);
  std::filesystem::remove_all(dir);
  return 0;
}
