/*
 * Drives two devices of one account against one test server through a seeded random schedule, then
 * checks that they converged. Each device talks through its own Line, a TcpProxy whose fault
 * callback injects refused, cut, dropped or delayed connections at a rate that can be switched.
 * Soak::run calls act once per step, then settle brings the server and both lines back and
 * synchronises until quiet, and check compares the devices, the server and the restarted stores.
 * Every file's content carries a history of unique tokens, and acked_, deleted_ and created_
 * collect what was acknowledged, removed and made, so check can tell lost edits and unexpected
 * items apart.
 */
#include "soak.h"

#include <signal.h>

#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>

#include "support.h"
#include "tcp_proxy.h"

namespace kantholz::test {

using library::ItemKind;
using library::LibraryItem;
using library::LibraryStore;
using library::SaveFileRequest;
using library::SyncState;
using namespace std::chrono_literals;

namespace {

// One device's way to the server: its own proxy with its own faults.
struct Line {
  TcpProxy proxy;
  // Serialises the fault callback with setFaultRate, guarding both rng and faultRate.
  std::mutex mutex;
  std::mt19937 rng;
  double faultRate = 0;
  // Atomic because the callback increments it while Soak::run reads the total only at the end.
  std::atomic<int> faults{0};
  // While set, route gives this proxy 0 instead of the server's port.
  bool cut = false;

  // Each Line gets its own seed, so the two devices see different faults that still repeat for the
  // same run seed.
  explicit Line(unsigned seed) : rng(seed) {
    proxy.setFaults([this] {
      std::lock_guard lock(mutex);
      std::uniform_real_distribution<double> u(0, 1);
      // With faultRate 0.3 about three connections in ten get a fault; the others get a default
      // ProxyFault.
      if (u(rng) >= faultRate) return ProxyFault{};
      ++faults;
      ProxyFault f;
      // The five kinds are equally likely; the two cut kinds also draw a byte count (1 to 400 for
      // a request, 1 to 300 for an answer) and a delay is 50 to 700 ms.
      switch (std::uniform_int_distribution<int>(0, 4)(rng)) {
        case 0:
          f.kind = ProxyFault::Refuse;
          break;
        case 1:
          f.kind = ProxyFault::CutRequest;
          f.bytes = std::uniform_int_distribution<std::size_t>(1, 400)(rng);
          break;
        case 2:
          f.kind = ProxyFault::DropAnswer;
          break;
        case 3:
          f.kind = ProxyFault::CutAnswer;
          f.bytes = std::uniform_int_distribution<std::size_t>(1, 300)(rng);
          break;
        default:
          f.kind = ProxyFault::DelayAnswer;
          f.delayMs = std::uniform_int_distribution<int>(50, 700)(rng);
          break;
      }
      return f;
    });
  }
  void setFaultRate(double r) {
    std::lock_guard lock(mutex);
    faultRate = r;
  }
};

// Returns the tokens under values.history in stored order; empty when the item has no data or no
// history list.
std::vector<std::string> historyOf(const LibraryItem& it) {
  std::vector<std::string> out;
  if (!it.data) return out;
  const auto& values = (*it.data)["values"];
  if (values.contains("history"))
    for (const auto& t : values["history"]) out.push_back(t.get<std::string>());
  return out;
}

// Conflict copies are known only by this marker in the name, which is why act never renames them.
bool isConflictCopy(const std::string& name) { return name.find(" (Konflikt ") != std::string::npos; }

// What both devices and the server must agree on, per id.
std::map<std::string, std::string> snapshot(LibraryStore& s) {
  // One line per id with kind, name, parent or "-", data JSON or "null", thumbnail size and hash,
  // and revision; two stores agree exactly when these maps are equal, revisions included.
  std::map<std::string, std::string> out;
  for (const auto& it : s.list()) {
    std::ostringstream line;
    line << library::kindText(it.kind) << "|" << it.name << "|" << (it.parent ? *it.parent : "-") << "|"
         << (it.data ? it.data->dump() : "null") << "|" << it.thumb.size() << ":" << qHash(it.thumb) << "|"
         << it.revision;
    out[it.id] = line.str();
  }
  return out;
}

// Builds the same line format from the server's items so it compares directly with snapshot; data
// is dumped only for kind "file", and a thumb that is not a string counts as an empty picture.
std::map<std::string, std::string> serverSnapshot(TestServer& server, const std::string& token) {
  std::map<std::string, std::string> out;
  for (const auto& [id, j] : serverItems(server, token)) {
    const QByteArray thumb =
        j["thumb"].is_string() ? QByteArray::fromStdString(j["thumb"].get<std::string>()) : QByteArray();
    std::ostringstream line;
    line << j["kind"].get<std::string>() << "|" << j["name"].get<std::string>() << "|"
         << (j["parent"].is_string() ? j["parent"].get<std::string>() : "-") << "|"
         << (j["kind"] == "file" ? j["data"].dump() : "null") << "|" << thumb.size() << ":" << qHash(thumb) << "|"
         << j["revision"].get<long long>();
    out[id] = line.str();
  }
  return out;
}

class Soak {
 public:
  // The second token comes from another login of the same account, so both devices act as one
  // user.
  Soak(int seed, const SoakOptions& options) : rng_(static_cast<unsigned>(seed)), options_(options) {
    account_ = newAccount(server_, "soak");
    tokens_[0] = account_.token;
    tokens_[1] = signInAgain(server_, account_, "Zweitgerät");
    pictures_[0] = pictureUrl("webp", 32, 24);
    pictures_[1] = pictureUrl("jpeg", 40, 30);
    for (int d = 0; d < 2; ++d) {
      // For seed 3 the two lines get seeds 21 and 22.
      lines_[d] = std::make_unique<Line>(static_cast<unsigned>(seed * 7 + d));
      route(d);
      devices_[d] = std::make_unique<Device>(QStringLiteral("http://127.0.0.1:%1").arg(lines_[d]->proxy.port()),
                                             tokens_[d], account_.userId);
      Device& dev = *devices_[d];
      // Device's constructor opens the store with hour-long sync timers, and its options are
      // handed to LibraryStore::open, so the store is closed, given a 400 ms request limit, a 20
      // to 120 ms sync delay and a 200 to 600 ms period, then reopened.
      dev.close();
      dev.api().setTimeLimit(400ms);
      dev.options().syncDelay = std::chrono::milliseconds(pick(20, 120));
      dev.options().syncPeriod = std::chrono::milliseconds(pick(200, 600));
      dev.open();
    }
  }

  SoakResult run() {
    LogCapture quiet;  // failing runs log "Abgleich fehlgeschlagen"; expected here
    for (int step = 0; step < options_.steps; ++step) {
      const int d = pick(0, 1);
      step_ = step;
      act(d);
    }
    settle();
    check();
    for (int d = 0; d < 2; ++d) result_.faultyConnections += lines_[d]->faults;
    return result_;
  }

 private:
  // Both bounds are inclusive.
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }

  void log(const std::string& what) {
    if (options_.verbose) std::fprintf(stderr, "[%d] %s\n", step_, what.c_str());
  }

  // The running check must come first, because TestServer::port throws while no process runs.
  void route(int d) { lines_[d]->proxy.setUpstream(server_.running() && !lines_[d]->cut ? server_.port() : 0); }

  // One counter serves both devices and also rename and folder names, so tokens never repeat: for
  // example "A1", then "B2".
  std::string newToken(int d) { return (d == 0 ? "A" : "B") + std::to_string(++tokenCount_); }

  // Needs a non-empty history: the last token becomes the label and the whole list goes under
  // values.history, so each file's content shows every edit it has absorbed.
  Json record(const std::vector<std::string>& history) {
    Json r = projectRecord("plate", history.back());
    r["values"]["history"] = history;
    return r;
  }

  std::optional<QByteArray> maybePicture() {
    // Four equally likely outcomes: either picture, an empty array, or no value at all.
    const int p = pick(0, 3);
    if (p == 0) return pictures_[0];
    if (p == 1) return pictures_[1];
    if (p == 2) return QByteArray();
    return std::nullopt;
  }

  template <typename Pred>
  std::optional<LibraryItem> anyOf(const std::vector<LibraryItem>& items, Pred keep) {
    // Pointers into items stay valid because the chosen item is copied out before this call
    // returns.
    std::vector<const LibraryItem*> pool;
    for (const auto& it : items)
      if (keep(it)) pool.push_back(&it);
    if (pool.empty()) return std::nullopt;
    return *pool[static_cast<std::size_t>(pick(0, static_cast<int>(pool.size()) - 1))];
  }

  std::optional<std::string> anyFolder(LibraryStore& s) {
    auto f = anyOf(s.folders(), [](const LibraryItem&) { return true; });
    // No folder in 30 % of calls even when folders exist, and always when there are none.
    if (!f || chance(0.3)) return std::nullopt;
    return f->id;
  }

  void saved(const LibraryItem& it) {
    // Every token of the saved history now counts as acknowledged and must survive unless it is
    // deleted.
    for (const auto& t : historyOf(it)) acked_.insert(t);
    ++result_.operations;
  }

  void act(int d) {
    Device& dev = *devices_[d];
    LibraryStore& s = dev.store();
    // Out of 100 rolls: 16 create, 24 edit, 5 rename, 6 move, 4 duplicate, 5 remove a file, 4
    // create, 2 rename and 2 remove a folder, 8 awaited and 4 unawaited syncs, 6 waits, 3 device
    // restarts, 3 server stops or starts, 3 line cuts or restorations, 5 fault-rate toggles.
    const int roll = pick(0, 99);
    if (roll < 16) {  // a new file
      const std::string t = newToken(d);
      SaveFileRequest r{std::nullopt, anyFolder(s), "Datei " + t, record({t}), maybePicture()};
      const LibraryItem it = test::run(s.saveFile(std::move(r)));
      // Recorded so check accepts this id; otherwise only conflict copies may appear.
      created_.insert(it.id);
      saved(it);
      log("create " + it.id + " " + t);
    } else if (roll < 40) {  // an edit
      // Only files with data have a history to extend.
      auto f = anyOf(s.files(), [](const LibraryItem& it) { return it.data != nullptr; });
      if (!f) return;
      auto h = historyOf(*f);
      // The edit keeps every earlier token and appends one, so history {"A1"} becomes {"A1",
      // "B2"}.
      h.push_back(newToken(d));
      SaveFileRequest r{f->id, f->parent, f->name, record(h), maybePicture()};
      saved(test::run(s.saveFile(std::move(r))));
      log("edit " + f->id + " " + h.back());
    } else if (roll < 45) {
      // Conflict copies are never renamed, so their marker stays in the name for check to count
      // them.
      auto f = anyOf(s.files(), [](const LibraryItem& it) { return !isConflictCopy(it.name); });
      if (!f) return;
      test::run(s.rename(f->id, QStringLiteral("Umbenannt %1").arg(++tokenCount_)));
      ++result_.operations;
    } else if (roll < 51) {
      auto f = anyOf(s.files(), [](const LibraryItem&) { return true; });
      if (!f) return;
      test::run(s.move(f->id, anyFolder(s)));
      ++result_.operations;
    } else if (roll < 55) {
      auto f = anyOf(s.files(), [](const LibraryItem&) { return true; });
      if (!f) return;
      if (auto copy = test::run(s.duplicate(f->id))) {
        created_.insert(copy->id);
        saved(*copy);
        log("duplicate " + f->id + " -> " + copy->id);
      }
    } else if (roll < 60) {
      auto f = anyOf(s.files(), [](const LibraryItem&) { return true; });
      if (!f) return;
      // The file's tokens are marked deleted before removal, so check does not report them as
      // lost.
      for (const auto& t : historyOf(*f)) deleted_.insert(t);
      test::run(s.remove(f->id));
      ++result_.operations;
      log("remove " + f->id);
    } else if (roll < 64) {
      // Folders carry no history; entering them in created_ keeps check from flagging them.
      const LibraryItem folder = test::run(s.createFolder(QStringLiteral("Ordner %1").arg(++tokenCount_)));
      created_.insert(folder.id);
      ++result_.operations;
    } else if (roll < 66) {
      auto f = anyOf(s.folders(), [](const LibraryItem&) { return true; });
      if (!f) return;
      test::run(s.rename(f->id, QStringLiteral("Ordner %1").arg(++tokenCount_)));
      ++result_.operations;
    } else if (roll < 68) {
      auto f = anyOf(s.folders(), [](const LibraryItem&) { return true; });
      if (!f) return;
      // Files inside the folder go with it, so their tokens are marked deleted first.
      for (const auto& file : s.files(f->id))
        for (const auto& t : historyOf(file)) deleted_.insert(t);
      test::run(s.remove(f->id));
      ++result_.operations;
      log("remove folder " + f->id);
    } else if (roll < 76) {
      test::run(s.sync());
    } else if (roll < 80) {
      auto t = s.sync();  // not awaited: the next changes overlap it
    } else if (roll < 86) {
      spin(std::chrono::milliseconds(pick(5, 120)));
    } else if (roll < 89) {
      dev.restart();
      ++result_.deviceRestarts;
      log("restart device");
    } else if (roll < 92) {
      if (server_.running()) {
        const bool kill = chance(0.5);
        // Open keep-alive connections would hold a graceful stop for seconds.
        if (!kill) lines_[0]->proxy.cutAll(), lines_[1]->proxy.cutAll();
        server_.stop(kill ? SIGKILL : SIGTERM);
        // A kill counts in kills, a graceful stop in serverRestarts.
        kill ? ++result_.kills : ++result_.serverRestarts;
        log(kill ? "kill -9 server" : "stop server");
      } else {
        server_.start();
        log("start server");
      }
      // Both proxies are rerouted after every start or stop, since route reads the current
      // process's port.
      route(0);
      route(1);
    } else if (roll < 95) {
      Line& line = *lines_[d];
      line.cut = !line.cut;
      route(d);
      if (line.cut) {
        // Besides the route change, connections already open are closed.
        line.proxy.cutAll();
      } else {
        // On restoration the device gets its online signal.
        emit dev.network().online();
      }
    } else {
      // Toggles this line between no faults and a rate of 0.3.
      lines_[d]->setFaultRate(lines_[d]->faultRate > 0 ? 0.0 : 0.3);
    }
  }

  // Everything back up, then both devices synchronise until quiet.
  void settle() {
    if (!server_.running()) server_.start();
    for (int d = 0; d < 2; ++d) {
      lines_[d]->setFaultRate(0);
      lines_[d]->cut = false;
      route(d);
    }
    // At most 40 rounds; a run that never gets quiet returns with rounds at 40, and check then
    // reports what still differs.
    for (int round = 1; round <= 40; ++round) {
      result_.rounds = round;
      for (auto& dev : devices_) test::run(dev->store().sync());
      bool quiet = true;
      for (auto& dev : devices_)
        quiet = quiet && dev->store().pending() == 0 && dev->store().state() == SyncState::Idle;
      // Quiet means nothing pending, both stores Idle and both snapshots equal.
      if (quiet && snapshot(devices_[0]->store()) == snapshot(devices_[1]->store())) {
        // One more round must change nothing.
        const auto before = snapshot(devices_[0]->store());
        for (auto& dev : devices_) test::run(dev->store().sync());
        if (snapshot(devices_[0]->store()) == before && snapshot(devices_[1]->store()) == before) return;
      }
    }
  }

  static std::string difference(const std::map<std::string, std::string>& x,
                                const std::map<std::string, std::string>& y) {
    std::string out;
    // Lines are cut to 160 characters; ids found only in x or only in y are listed, and differing
    // lines come in pairs.
    for (const auto& [id, line] : x) {
      auto it = y.find(id);
      if (it == y.end())
        out += "\n  only A: " + id + " " + line.substr(0, 160);
      else if (it->second != line)
        out += "\n  A: " + id + " " + line.substr(0, 160) + "\n  B: " + id + " " + it->second.substr(0, 160);
    }
    for (const auto& [id, line] : y)
      if (!x.count(id)) out += "\n  only B: " + id + " " + line.substr(0, 160);
    return out;
  }

  void fail(const std::string& what) {
    // Only the first failure is kept, so the message names the earliest problem found.
    if (result_.failure.empty()) result_.failure = what;
  }

  void check() {
    LibraryStore& a = devices_[0]->store();
    LibraryStore& b = devices_[1]->store();
    for (auto* s : {&a, &b}) {
      // A run a timer started meanwhile has nothing left to do; let it end.
      waitUntil([&] { return s->state() != SyncState::Syncing; }, 5s);
      if (s->pending() != 0) fail("not quiet: " + std::to_string(s->pending()) + " changes waiting");
      if (s->state() != SyncState::Idle) fail(std::string("not quiet: state ") + library::stateText(s->state()));
    }
    const auto snapA = snapshot(a);
    const auto snapB = snapshot(b);
    if (snapA != snapB) fail("the devices differ:" + difference(snapA, snapB));
    // Revisions are part of each line, so the server must hold exactly the device's state, read
    // with the first device's token.
    if (snapA != serverSnapshot(server_, tokens_[0])) fail("device and server differ");
    // Devices restarted from their files hold the same.
    for (auto& dev : devices_) dev->restart();
    if (snapshot(devices_[0]->store()) != snapA || snapshot(devices_[1]->store()) != snapA)
      fail("the stored items differ from those in memory");

    std::set<std::string> present;
    // Tokens come from the first device only, which the checks above already compared with the
    // second.
    for (const auto& it : devices_[0]->store().list()) {
      for (const auto& t : historyOf(it)) present.insert(t);
      // Conflict copies are counted and not required in created_, as synchronisation makes them
      // rather than act.
      if (isConflictCopy(it.name))
        ++result_.conflicts;
      else if (!created_.count(it.id))
        fail("an item nobody created: " + it.id + " " + it.name);
    }
    for (const auto& t : acked_) {
      // An acknowledged token must appear in some item's history unless a remove marked it
      // deleted.
      if (present.count(t) || deleted_.count(t)) continue;
      fail("acknowledged edit lost: " + t);
    }
    result_.edits = static_cast<int>(acked_.size());
    result_.finalItems = static_cast<int>(snapA.size());
    result_.ok = result_.failure.empty();
  }

  std::mt19937 rng_;
  SoakOptions options_;
  SoakResult result_;
  TestServer server_;
  TestAccount account_;
  std::string tokens_[2];
  QByteArray pictures_[2];
  std::unique_ptr<Line> lines_[2];
  std::unique_ptr<Device> devices_[2];
  // acked_ holds tokens of acknowledged saves, deleted_ tokens of removed files, created_ ids of
  // the items act made.
  std::set<std::string> acked_, deleted_, created_;
  int tokenCount_ = 0;
  int step_ = 0;
};

}  // namespace

SoakResult runSoak(int seed, const SoakOptions& options) {
  Soak soak(seed, options);
  return soak.run();
}

}  // namespace kantholz::test
