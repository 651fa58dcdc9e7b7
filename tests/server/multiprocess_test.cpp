// Several kantholz-server processes on one PostgreSQL database, as behind a
// load balancer: attempt limits, revisions and change cursors hold whichever
// process answers, and a process killed in the middle of uploads loses
// nothing it acknowledged. The database is a new one in the cluster whose URL
// the PostgreSQL fixture writes to KANTHOLZ_TEST_PG_STATE.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <pqxx/pqxx>

#include <atomic>
#include <barrier>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "rate_limiter.h"
#include "repository.h"
#include "server_harness.h"

using namespace kantholz::test;
namespace srv = kantholz::server;

namespace {

constexpr int kProcesses = 3;

struct Deployment {
  std::string db;
  std::string tempDir;
  std::vector<std::unique_ptr<ServerProcess>> servers;
};

Deployment* gDeployment = nullptr;

std::vector<std::string> serverArgs(const std::string& db) {
  // The per-client limit is high so that only the per-address one speaks.
  return {"--db", db, "--limit-client", "100000"};
}

class DeploymentEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* state = std::getenv("KANTHOLZ_TEST_PG_STATE");
    ASSERT_TRUE(state) << "KANTHOLZ_TEST_PG_STATE is not set";
    std::string url = readFile(state);
    while (!url.empty() && (url.back() == '\n' || url.back() == '\r')) url.pop_back();
    ASSERT_FALSE(url.empty()) << "no PostgreSQL URL in " << state;
    gDeployment = new Deployment;
    gDeployment->db = freshPostgresDatabase(url, "multi");
    gDeployment->tempDir = makeTempDir("kantholz-multi");
    for (int i = 0; i < kProcesses; ++i)
      gDeployment->servers.push_back(std::make_unique<ServerProcess>(serverArgs(gDeployment->db),
                                                                     gDeployment->tempDir + "/p" + std::to_string(i)));
  }
  void TearDown() override {
    if (!gDeployment) return;
    gDeployment->servers.clear();
    std::filesystem::remove_all(gDeployment->tempDir);
    delete gDeployment;
    gDeployment = nullptr;
  }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new DeploymentEnvironment);

std::string newId() {
  static std::mutex mutex;
  static std::mt19937_64 rng{std::random_device{}()};
  std::lock_guard lock(mutex);
  char buf[40];
  std::uint64_t a = rng(), b = rng();
  std::snprintf(buf, sizeof buf, "%08llx-%04llx-4%03llx-8%03llx-%012llx", (unsigned long long)(a >> 32),
                (unsigned long long)((a >> 16) & 0xffff), (unsigned long long)(a & 0xfff),
                (unsigned long long)(b >> 52), (unsigned long long)(b & 0xffffffffffffULL));
  return buf;
}

json fileUpload(const std::string& name, std::int64_t base) {
  return json{{"kind", "file"},
              {"parent", nullptr},
              {"name", name},
              {"baseRevision", base},
              {"data", json{{"format", "kantholz"}, {"version", 1}, {"template", "box"}, {"values", {{"w", 40.5}}}}}};
}

json login(const Account& a, const std::string& password, const std::string& device = "") {
  return json{{"email", a.email}, {"password", password}, {"device", device}};
}

class MultiProcess : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(gDeployment && gDeployment->servers.size() == kProcesses) << "no deployment"; }
  ServerProcess& server(int i) { return *gDeployment->servers.at(i); }
  int port(int i) { return server(i).port(); }
  Account account(const std::string& who, int via = 0, const std::string& device = "Testgerät") {
    Api api(port(via));
    return createAccount(api, server(via), who, device);
  }
};

// ---------------------------------------------------------------- limits

TEST_F(MultiProcess, SignInAttemptsForOneAddressAreCountedOnceForAllProcesses) {
  auto a = account("ida");  // its own sign-in was the address's first attempt
  std::vector<Api> apis;
  for (int i = 0; i < kProcesses; ++i) apis.emplace_back(port(i));
  // Attempts 2 to 11, round-robin: no process sees more than four of them.
  std::vector<int> statuses;
  for (int attempt = 2; attempt <= 11; ++attempt)
    statuses.push_back(apis[attempt % kProcesses]
                           .request("POST", "/api/auth/login", login(a, "falsch-" + std::to_string(attempt)))
                           .status);
  EXPECT_EQ(statuses, (std::vector<int>{401, 401, 401, 401, 401, 401, 401, 401, 401, 429}));
  // Now every process refuses this client the address, even with the right
  // password, until the first attempt leaves the quarter of an hour.
  for (int i = 0; i < kProcesses; ++i) {
    auto r = apis[i].request("POST", "/api/auth/login", login(a, a.password));
    EXPECT_EQ(r.status, 429) << "process " << i;
    EXPECT_EQ(r.body.value("error", ""), "rate_limited");
    EXPECT_EQ(r.body.value("message", ""), "Zu viele Versuche. Bitte warte einen Moment.");
    const int wait = std::atoi(r.header("Retry-After").c_str());
    EXPECT_GT(wait, 60);
    EXPECT_LE(wait, 15 * 60);
  }
  // Other addresses go on.
  auto b = account("jonas", 2);
  EXPECT_EQ(apis[1].request("POST", "/api/auth/login", login(b, b.password)).status, 200);

  // The count keeps no address in the clear.
  pqxx::connection conn(gDeployment->db);
  pqxx::work tx(conn);
  EXPECT_GT(tx.exec1("SELECT count(*) FROM attempts")[0].as<long>(), 0);
  const std::string local = a.email.substr(0, a.email.find('@'));
  EXPECT_EQ(tx.exec1("SELECT count(*) FROM attempts WHERE key LIKE " + tx.quote("%" + local + "%"))[0].as<long>(), 0);
}

TEST_F(MultiProcess, TheSharedCountIsAtomicAndKeepsItsWindow) {
  // Two repositories with their own connection pools stand for two processes.
  auto one = srv::openRepository(gDeployment->db, 8);
  auto two = srv::openRepository(gDeployment->db, 8);
  ASSERT_TRUE(one->sharesAttemptLimits());
  const std::string key = "test|" + newId();
  const std::int64_t t0 = 1'900'000'000'000, window = 60'000;
  // Counted under a wall of `limit` attempts per window.
  auto countAttempt = [&](srv::Repository& repo, const std::string& key, int limit, std::int64_t at) {
    const srv::AttemptRule rule{limit, std::chrono::seconds(window / 1000)};
    return repo.countAttempt(key, window, at,
                             [&](const srv::AttemptHistory& h) { return srv::waitBefore(rule, h, at); }) == 0;
  };

  // 16 threads, 5 attempts each, all at once: exactly the limit is counted.
  std::atomic<int> counted{0};
  std::barrier start(16);
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&, t] {
      auto& repo = t % 2 ? *one : *two;
      start.arrive_and_wait();
      for (int i = 0; i < 5; ++i)
        if (countAttempt(repo, key, 25, t0 + t)) ++counted;
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(counted.load(), 25);

  // The sliding window; refused attempts do not extend the wait.
  const std::string k = "test|" + newId();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(countAttempt(*one, k, 3, t0 + i * 1000));
  EXPECT_FALSE(countAttempt(*two, k, 3, t0 + 10'000));
  EXPECT_TRUE(countAttempt(*two, k + "x", 3, t0 + 10'000)) << "keys are independent";
  EXPECT_FALSE(countAttempt(*one, k, 3, t0 + 59'999));
  EXPECT_TRUE(countAttempt(*two, k, 3, t0 + 60'000)) << "the first attempt has left the window";
  EXPECT_FALSE(countAttempt(*one, k, 3, t0 + 60'000));
  // Cleaning up as of the window's start keeps what the window counts.
  one->deleteAttemptsBefore(t0 + 60'500 - window);
  EXPECT_FALSE(countAttempt(*two, k, 3, t0 + 60'500)) << "attempts at 1, 2 and 60 s are still counted";
  EXPECT_TRUE(countAttempt(*two, k, 3, t0 + 61'000));

  // A slow-down reads the newest counted attempt from the database.
  const std::string slow = "test|" + newId();
  const srv::AttemptRule rule{3, std::chrono::seconds(window / 1000), true};
  auto slowWait = [&](srv::Repository& repo, std::int64_t at) {
    return repo.countAttempt(slow, window, at, [&](const srv::AttemptHistory& h) { return srv::waitBefore(rule, h, at); });
  };
  for (int i = 0; i < 3; ++i) EXPECT_EQ(slowWait(*one, t0 + i), 0);
  EXPECT_EQ(slowWait(*two, t0 + 402), 600) << "a second after the newest";
  EXPECT_EQ(slowWait(*two, t0 + 1002), 0);
  EXPECT_EQ(slowWait(*one, t0 + 1003), 1999) << "then two";
}

// ---------------------------------------------------------------- projects

TEST_F(MultiProcess, TwoDevicesRacingThroughDifferentProcesses) {
  // One account, two devices, each talking to its own process.
  auto deviceA = account("karl", 0, "Gerät A");
  Api signIn(port(1));
  auto b = signIn.request("POST", "/api/auth/login", login(deviceA, deviceA.password, "Gerät B"));
  ASSERT_EQ(b.status, 200);
  const std::string tokens[2] = {deviceA.token, b.body["token"].get<std::string>()};
  const std::string id = newId(), path = "/api/projects/" + id;

  Api lists[2] = {Api(port(0)), Api(port(1))};
  std::int64_t cursors[2] = {lists[0].get("/api/projects?since=0", tokens[0]).body["now"],
                             lists[1].get("/api/projects?since=0", tokens[1]).body["now"]};
  EXPECT_EQ(cursors[0], cursors[1]) << "both processes hand out the same cursor";

  std::vector<std::int64_t> won;
  std::int64_t revision = 0;
  for (int round = 0; round < 12; ++round) {
    std::barrier start(2);
    Reply replies[2];
    std::vector<std::thread> threads;
    for (int d = 0; d < 2; ++d) {
      threads.emplace_back([&, d] {
        Api client(port(d));
        client.get("/healthz");  // the connection is open before the race
        start.arrive_and_wait();
        replies[d] = client.request(
            "PUT", path, fileUpload(std::string("Gerät ") + "AB"[d] + std::to_string(round), revision), tokens[d]);
      });
    }
    for (auto& th : threads) th.join();
    const int success = revision == 0 ? 201 : 200;
    const int winner = replies[0].status == success ? 0 : 1;
    ASSERT_EQ(replies[winner].status, success)
        << "round " << round << ": " << replies[0].raw << " / " << replies[1].raw;
    ASSERT_EQ(replies[1 - winner].status, 409) << "round " << round << ": " << replies[1 - winner].raw;
    const std::int64_t now = replies[winner].body["revision"];
    won.push_back(now);
    // The loser learns the winner's revision.
    EXPECT_EQ(replies[1 - winner].body["revision"], now);
    EXPECT_EQ(replies[1 - winner].body["name"], std::string("Gerät ") + "AB"[winner] + std::to_string(round));
    revision = now;

    // Each device follows its cursor through its own process: the same
    // change under the same cursor.
    Reply seen[2];
    for (int d = 0; d < 2; ++d) seen[d] = lists[d].get("/api/projects?since=" + std::to_string(cursors[d]), tokens[d]);
    for (int d = 0; d < 2; ++d) {
      ASSERT_EQ(seen[d].body["projects"].size(), 1u) << "round " << round << " device " << d;
      EXPECT_EQ(seen[d].body["projects"][0]["revision"], now);
      EXPECT_GT(seen[d].body["now"].get<std::int64_t>(), cursors[d]);
      cursors[d] = seen[d].body["now"];
    }
    EXPECT_EQ(cursors[0], cursors[1]) << "round " << round;
  }
  // No revision skipped or repeated.
  std::vector<std::int64_t> expected(won.size());
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<std::int64_t>(i) + 1;
  EXPECT_EQ(won, expected);
  // A cursor from one process means the same to the third.
  Api third(port(2));
  EXPECT_TRUE(third.get("/api/projects?since=" + std::to_string(cursors[0]), tokens[1]).body["projects"].empty());
  EXPECT_EQ(third.get(path, tokens[0]).body["revision"], won.back());
}

TEST_F(MultiProcess, ACursorNeverPassesAChangeStillInFlight) {
  // Change numbers come from one sequence, but a change that drew its number
  // may commit after a later one has. A cursor handed out in between must not
  // let the device pass over it. To hold one upload in flight, this test
  // locks the row that an upload writes last; meanwhile another account's
  // change commits with a higher number, and a device asks for changes.
  auto a = account("lotte");
  auto other = account("moritz", 1);
  Api p0(port(0)), p1(port(1)), p2(port(2));
  const std::string id = newId();
  ASSERT_EQ(p0.request("PUT", "/api/projects/" + id, fileUpload("Regal", 0), a.token).status, 201);
  const std::int64_t cursor = p2.get("/api/projects?since=0", a.token).body["now"];

  pqxx::connection holder(gDeployment->db), watcher(gDeployment->db);
  auto hold = std::make_unique<pqxx::work>(holder);
  hold->exec("SELECT 1 FROM project_content WHERE id = " + hold->quote(id) + " FOR UPDATE");
  auto waiting = [&] {
    pqxx::nontransaction w(watcher);
    return w
        .exec1(
            "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
            "AND wait_event_type = 'Lock'")[0]
        .as<int>();
  };
  auto waitFor = [&](auto done) {
    for (int i = 0; i < 500 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };

  auto upload = std::async(std::launch::async, [&] {
    Api client(port(0));
    return client.request("PUT", "/api/projects/" + id, fileUpload("Regal neu", 1), a.token);
  });
  waitFor([&] { return waiting() >= 1; });
  ASSERT_GE(waiting(), 1) << "the upload does not wait for the held row";
  EXPECT_EQ(p1.request("PUT", "/api/projects/" + newId(), fileUpload("Anderes", 0), other.token).status, 201);

  auto list = std::async(std::launch::async, [&] {
    Api client(port(2));
    return client.get("/api/projects?since=" + std::to_string(cursor), a.token);
  });
  waitFor([&] { return list.wait_for(std::chrono::seconds(0)) == std::future_status::ready || waiting() >= 2; });
  hold->abort();
  hold.reset();

  const Reply uploaded = upload.get();
  ASSERT_EQ(uploaded.status, 200) << uploaded.raw;
  const Reply first = list.get();
  ASSERT_EQ(first.status, 200);
  const Reply next = p2.get("/api/projects?since=" + std::to_string(first.body["now"].get<std::int64_t>()), a.token);
  std::int64_t seen = 0;
  for (const Reply* r : {&first, &next})
    for (const auto& p : r->body["projects"])
      if (p["id"] == id) seen = std::max(seen, p["revision"].get<std::int64_t>());
  EXPECT_EQ(seen, 2) << "the device passed over the upload: " << first.raw << " then " << next.raw;
}

TEST_F(MultiProcess, AProcessKilledAmidUploadsLosesNothingItAcknowledged) {
  // A fourth process joins and is killed with SIGKILL while three devices
  // upload round-robin through all four.
  auto victim = std::make_unique<ServerProcess>(serverArgs(gDeployment->db), gDeployment->tempDir + "/victim");
  const int ports[4] = {victim->port(), port(0), port(1), port(2)};
  auto a = account("nora");

  struct Item {
    std::int64_t acked = 0;  // last acknowledged revision
    std::string name;        // and the name it carried
    bool unsure = false;     // an upload got no answer: it may or may not be stored
  };
  std::map<std::string, Item> items;
  std::mutex itemsMutex;
  std::atomic<int> acknowledged{0}, unanswered{0}, failed{0};
  constexpr int kDevices = 3, kUploads = 40;
  std::vector<std::thread> devices;
  for (int d = 0; d < kDevices; ++d) {
    devices.emplace_back([&, d] {
      std::vector<std::unique_ptr<Api>> apis;
      for (int p : ports) apis.push_back(std::make_unique<Api>(p));
      std::string last;  // the device's newest item, edited every other upload
      for (int i = 0; i < kUploads; ++i) {
        std::string id;
        std::int64_t base = 0;
        {
          std::lock_guard lock(itemsMutex);
          if (i % 2 == 1 && !last.empty() && !items[last].unsure) {
            id = last;
            base = items[last].acked;
          }
        }
        if (id.empty()) id = newId();
        const std::string name = "Teil " + std::to_string(d) + "." + std::to_string(i);
        const int target = (d + i) % 4;
        auto r = apis[target]->request("PUT", "/api/projects/" + id, fileUpload(name, base), a.token);
        std::lock_guard lock(itemsMutex);
        Item& item = items[id];
        if (r.status == 200 || r.status == 201) {
          item.acked = r.body["revision"];
          item.name = name;
          last = id;
          ++acknowledged;
        } else if (r.status == 0 && target == 0) {
          item.unsure = true;  // the killed process may have stored it or not
          ++unanswered;
        } else {
          ++failed;
          ADD_FAILURE() << "device " << d << " upload " << i << ": " << r.status << " " << r.raw;
        }
      }
    });
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (acknowledged < kDevices * kUploads / 3 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const int status = victim->kill(SIGKILL);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  for (auto& t : devices) t.join();
  EXPECT_GT(unanswered.load(), 0) << "uploads went to the killed process";
  EXPECT_EQ(failed.load(), 0);

  // Through the survivors: every acknowledged upload, exactly as answered
  // unless a later upload of the item went unanswered.
  Api check(port(1));
  auto list = Api(port(2)).get("/api/projects?since=0", a.token);
  ASSERT_EQ(list.status, 200);
  std::map<std::string, std::int64_t> listed;
  for (const auto& p : list.body["projects"]) listed[p["id"]] = p["revision"];
  std::size_t acked = 0, possible = 0;
  for (const auto& [id, item] : items) {
    if (item.acked > 0 || item.unsure) ++possible;
    if (item.acked == 0) continue;  // never acknowledged
    ++acked;
    auto r = check.get("/api/projects/" + id, a.token);
    ASSERT_EQ(r.status, 200) << id;
    EXPECT_EQ(listed[id], r.body["revision"]) << id;
    if (item.unsure) {
      EXPECT_GE(r.body["revision"].get<std::int64_t>(), item.acked) << id;
    } else {
      EXPECT_EQ(r.body["revision"], item.acked) << id;
      EXPECT_EQ(r.body["name"], item.name) << id;
    }
  }
  // The change list holds those and at most the unanswered new ones.
  EXPECT_GE(listed.size(), acked);
  EXPECT_LE(listed.size(), possible);
  // The survivors go on taking uploads of the account.
  EXPECT_EQ(check.request("PUT", "/api/projects/" + newId(), fileUpload("Danach", 0), a.token).status, 201);
}

}  // namespace
