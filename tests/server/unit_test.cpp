// Pieces of kantholz-server that need no running server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include "atomic_file.h"
#include "crypto.h"
#include "http_guard.h"
#include "mailer.h"
#include "options.h"
#include "rate_limiter.h"
#include "releases.h"
#include "repository.h"
#include "server_app.h"
#include "sql.h"

using namespace kantholz::server;

TEST(Email, SameRuleAsTheProgram) {
  for (const char* ok : {"a@b.de", " anna@example.com ", "x.y+z@sub.domain.org", "ä@ö.üü"})
    EXPECT_TRUE(isValidEmail(ok)) << ok;
  for (const char* bad : {"", "anna", "anna@", "@b.de", "a@b", "a@b.c", "a@@b.de", "a b@c.de", "a@b .de", "a@.de"})
    EXPECT_FALSE(isValidEmail(bad)) << bad;
}

TEST(Text, CodePointsAndTrim) {
  EXPECT_EQ(codePoints("äöüäöüäöüß"), 10u);
  EXPECT_EQ(codePoints("abc"), 3u);
  EXPECT_EQ(trim("  a b \n"), "a b");
  EXPECT_EQ(trim(" \t "), "");
}

TEST(RequestBody, DeepNestingIsRefusedBeforeItIsStored) {
  auto nested = [](std::size_t depth) {
    return R"({"kind":"file","name":"Tief","baseRevision":0,"data":{"deep":)" + std::string(depth, '[') +
           std::string(depth, ']') + "}}";
  };
  // A record as deep as the program itself reads is taken and stored whole.
  auto body = parseBodyObject(nested(300));
  ASSERT_TRUE(body);
  auto upload = readProjectUpload(*body, 2 * 1024 * 1024);
  ASSERT_TRUE(std::holds_alternative<ProjectUpload>(upload));
  EXPECT_EQ(std::get<ProjectUpload>(upload).data, R"({"deep":)" + std::string(300, '[') + std::string(300, ']') + "}");
  // Writing out a million levels would overflow the stack: refused as no JSON.
  EXPECT_FALSE(parseBodyObject(nested(1000000)));
  for (const char* notAnObject : {"", "kein json", "[1,2]", "\"text\"", "{\"a\":1} x"})
    EXPECT_FALSE(parseBodyObject(notAnObject)) << notAnObject;
}

TEST(Options, DefaultsAndValues) {
  auto o = parseServerOptions({});
  EXPECT_EQ(o.host, "127.0.0.1");
  EXPECT_EQ(o.port, 8787);
  EXPECT_EQ(o.db, "sqlite:kantholz-server.db");
  EXPECT_EQ(o.mail, "log");
  EXPECT_EQ(o.maxItemBytes, 2u * 1024 * 1024);
  o = parseServerOptions({"--listen", "0.0.0.0:443", "--db=postgresql://k@db/k", "--mail", "smtp", "--tls-cert",
                          "c.pem", "--tls-key", "k.pem", "--public-url", "https://kantholz.example/"});
  EXPECT_EQ(o.host, "0.0.0.0");
  EXPECT_EQ(o.port, 443);
  EXPECT_EQ(o.db, "postgresql://k@db/k");
  EXPECT_EQ(o.publicUrl, "https://kantholz.example");
  EXPECT_EQ(o.threads, 256);
  EXPECT_EQ(o.dbConnections, 16);
  EXPECT_EQ(parseServerOptions({"--threads", "8"}).dbConnections, 8);
  EXPECT_EQ(parseServerOptions({"--listen", "[::1]:8080"}).host, "::1");
}

TEST(Options, BadValuesAreRefused) {
  const std::vector<std::vector<std::string>> bad = {
      {"--gibtsnicht"},
      {"--listen", "8787"},
      {"--listen", "h:99999"},
      {"--db", "mysql://x"},
      {"--mail", "pigeon"},
      {"--tls-cert", "c.pem"},
      {"--threads", "0"},
      {"--listen"},
      {"--public-url", "ftp://x"},
      {"--max-item-bytes", "zwei"},
      {"--help=yes"},
  };
  for (const auto& args : bad) EXPECT_THROW(parseServerOptions(args), std::invalid_argument) << args[0];
}

TEST(RateLimiter, CountsPerKeyWithinTheWindow) {
  RateLimiter limiter;
  const AttemptRule rule{3, std::chrono::seconds(60)};
  const std::int64_t t0 = 1'000'000, s = 1000;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(limiter.attempt("a", rule, t0 + i * s), 0);
  EXPECT_EQ(limiter.attempt("a", rule, t0 + 10 * s), 50 * s) << "until the first attempt leaves the window";
  EXPECT_EQ(limiter.attempt("b", rule, t0 + 10 * s), 0) << "keys are independent";
  // Refused attempts do not extend the wait: the first one leaves the window at 60 s.
  EXPECT_GT(limiter.attempt("a", rule, t0 + 59 * s), 0);
  EXPECT_EQ(limiter.attempt("a", rule, t0 + 60 * s), 0);
  EXPECT_GT(limiter.attempt("a", rule, t0 + 60 * s), 0);
}

TEST(RateLimiter, ASlowDownGrowsButNeverWalls) {
  const AttemptRule slow{10, std::chrono::minutes(15), true, std::chrono::seconds(60)};
  const std::int64_t now = 10'000'000;
  struct Case {
    int count;
    std::int64_t newestAgo;
    std::int64_t wait;
  } cases[] = {
      {9, 0, 0},           // within the limit: at once
      {10, 0, 1000},       // the first beyond it waits a second after the one before
      {10, 400, 600},      //
      {10, 1000, 0},       //
      {13, 0, 8000},       // 2^3 s
      {13, 9000, 0},       //
      {40, 0, 60000},      // never longer than the longest wait
      {4000, 60000, 0},    // however many came before
  };
  for (const auto& c : cases) {
    AttemptHistory h{c.count, now - 600'000, now - c.newestAgo};
    EXPECT_EQ(waitBefore(slow, h, now), c.wait) << c.count << " counted, newest " << c.newestAgo << " ms ago";
  }
  AttemptRule wall = slow;
  wall.slowDown = false;
  EXPECT_EQ(waitBefore(wall, AttemptHistory{10, now - 600'000, now - 60'000}, now), 300'000)
      << "a wall waits for the oldest to leave the window";
}

TEST(Crypto, TokensPasswordsAndIds) {
  initCrypto();
  std::set<std::string> tokens;
  for (int i = 0; i < 100; ++i) tokens.insert(newToken());
  EXPECT_EQ(tokens.size(), 100u);
  EXPECT_EQ(tokens.begin()->size(), 43u) << "256 bits in URL-safe Base64";
  EXPECT_EQ(tokenHash("abc"), tokenHash("abc"));
  EXPECT_NE(tokenHash("abc"), tokenHash("abd"));
  EXPECT_EQ(tokenHash("abc").size(), 64u);

  const std::string hash = hashPassword("Hobelbank-2026");
  EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u);
  EXPECT_NE(hash.find("Hobelbank"), 0u);
  EXPECT_TRUE(verifyPassword(hash, "Hobelbank-2026"));
  EXPECT_FALSE(verifyPassword(hash, "Hobelbank-2027"));
  EXPECT_NE(hashPassword("Hobelbank-2026"), hash) << "salted";

  const std::string id = newUuid();
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(id[14], '4');
  EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
  EXPECT_TRUE(constantTimeEqual("abc", "abc"));
  EXPECT_FALSE(constantTimeEqual("abc", "abd"));
  EXPECT_FALSE(constantTimeEqual("abc", "abcd"));
}

TEST(Crypto, TheServersKeyIsMadeOnceAndKeptPrivate) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("kantholz-secret-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "server.secret";
  const std::string key = loadOrCreateSecret(file);
  EXPECT_EQ(key.size(), 32u);
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(loadOrCreateSecret(file), key) << "the next start reads the same key";
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "nothing left beside it";

  // The keyed hash depends on the key: without it an address cannot be
  // found by hashing likely ones.
  const std::string other = loadOrCreateSecret(dir / "other.secret");
  EXPECT_NE(keyedHash(key, "anna@beispiel.de"), keyedHash(other, "anna@beispiel.de"));
  EXPECT_NE(keyedHash(key, "anna@beispiel.de"), tokenHash("anna@beispiel.de"));
  EXPECT_EQ(keyedHash(key, "anna@beispiel.de"), keyedHash(key, "anna@beispiel.de"));
  EXPECT_EQ(keyedHash(key, "x").size(), 64u);

  std::ofstream(file, std::ios::trunc) << "kurz";
  EXPECT_THROW(loadOrCreateSecret(file), std::runtime_error) << "a damaged key stops the start";
  fs::remove_all(dir);
}

TEST(Mail, HeadersCannotBeInjected) {
  Mail m{"anna@example.de\r\nBcc: alle@example.de", "Grüße\nBcc: x@y.de", "Zeile 1\nZeile 2"};
  std::string text = formatMessage(m, "kantholz@example.de", "id@example.de");
  auto headerEnd = text.find("\r\n\r\n");
  ASSERT_NE(headerEnd, std::string::npos);
  std::string headers = text.substr(0, headerEnd);
  EXPECT_EQ(headers.find("\nBcc:"), std::string::npos);
  EXPECT_NE(headers.find("Subject: =?UTF-8?B?"), std::string::npos) << "non-ASCII subjects are encoded";
  EXPECT_EQ(text.substr(headerEnd + 4), "Zeile 1\r\nZeile 2\r\n");
}

TEST(Releases, NewestValidReleaseWins) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("kantholz-releases-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  auto write = [](const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
  };
  const std::string sig = "untrusted comment: x\nRWQ...\ntrusted comment: y\nabc\n";
  for (const char* v : {"0.9.0", "0.13.0-rc.1", "0.12.5"}) {
    fs::path f = dir / "work" / (std::string(v) + ".exe");
    write(f, v);
    write(fs::path(f.string() + ".minisig"), sig);
    ReleaseAddOptions o;
    o.releases = (dir / "releases").string();
    o.version = v;
    o.file = f.string();
    o.signature = f.string() + ".minisig";
    addRelease(o);
  }
  // A folder without a valid description and one whose installer is missing are skipped.
  write(dir / "releases/windows-x86_64/9.0.0/release.json", "{kaputt");
  write(dir / "releases/windows-x86_64/8.0.0/release.json",
        R"({"version":"8.0.0","file":"fehlt.exe","signature":"x"})");
  auto newest = newestRelease((dir / "releases").string(), "windows", "x86_64");
  ASSERT_TRUE(newest);
  EXPECT_EQ(newest->version, "0.13.0-rc.1");
  EXPECT_FALSE(newestRelease((dir / "releases").string(), "../windows", "x86_64"));
  EXPECT_FALSE(findRelease((dir / "releases").string(), "windows", "x86_64", "../../etc"));

  ReleaseAddOptions unsigned_;
  unsigned_.releases = (dir / "releases").string();
  unsigned_.version = "1.0.0";
  unsigned_.file = (dir / "work/0.9.0.exe").string();
  unsigned_.signature = (dir / "work/0.9.0.exe").string();  // not a minisign file
  EXPECT_THROW(addRelease(unsigned_), std::runtime_error);
  fs::remove_all(dir);
}

TEST(RequestBody, ControlCharactersAreRefusedInEveryTextField) {
  const std::string nul("\0", 1);
  // An address with a NUL appended would match the victim's in a database that cuts there.
  auto login = readLogin(json{{"email", "victim@example.com" + nul + "x"}, {"password", "Passwort-1234"}});
  ASSERT_TRUE(checkLogin(login));
  EXPECT_EQ(checkLogin(login)->error, "invalid_email");
  for (const std::string& name : {"a" + nul + "b", std::string("Zeile\nZwei"), std::string("Tab\tulator"),
                                  std::string("C1 \xc2\x85 Zeichen"), std::string("DEL \x7f")}) {
    auto reg = readRegistration(json{{"email", "a@b.de"}, {"password", "Passwort-1234"}, {"name", name}});
    ASSERT_TRUE(checkRegistration(reg)) << name;
    EXPECT_EQ(checkRegistration(reg)->error, "invalid_name");
    EXPECT_TRUE(std::holds_alternative<Refusal>(readNewName(json{{"name", name}})));
    auto up = readProjectUpload(json{{"kind", "folder"}, {"name", name}, {"baseRevision", 0}}, 1 << 20);
    EXPECT_TRUE(std::holds_alternative<Refusal>(up)) << name;
  }
  auto reg = readRegistration(json{{"email", "a@b.de"}, {"password", "Passwort-1234" + nul}, {"name", "A"}});
  EXPECT_TRUE(checkRegistration(reg));
  // Umlauts, ß and other letters beyond ASCII stay welcome.
  reg = readRegistration(json{{"email", "a@b.de"}, {"password", "Passwort-1234"}, {"name", "Jürgen Groß ÿ €"}});
  EXPECT_FALSE(checkRegistration(reg));
  EXPECT_FALSE(checkRegistration(readRegistration(json{{"email", "a@b.de"}, {"password", "Passwort-1234"}})));
}

TEST(Mail, NamesAreOneLineOfPlainText) {
  EXPECT_EQ(nameForMail("Anna"), "Anna");
  EXPECT_EQ(nameForMail("Anna\n--- Mail an admin@example.com ---\nKlick"),
            "Anna --- Mail an admin@example.com --- Klick");
  EXPECT_EQ(nameForMail("Jürgen\r\n"), "Jürgen");
  EXPECT_EQ(nameForMail("https://böse.example/login"), "");
  EXPECT_EQ(nameForMail("Gehe zu WWW.boese.example"), "");
}

TEST(HttpGuard, RefusedFromTheHeadAlone) {
  HeadLimits limits;
  limits.maxBodyBytes = 1000;
  auto refusal = [&](std::initializer_list<std::pair<const char*, std::string>> headers) {
    httplib::Request req;
    for (const auto& [k, v] : headers) req.headers.emplace(k, v);
    auto r = checkRequestHead(req, limits);
    return r ? r->status : 0;
  };
  EXPECT_EQ(refusal({{"Content-Length", "1000"}}), 0);
  limits.maxDrainedBytes = 500;
  EXPECT_EQ(refusal({{"Content-Length", "1500"}}), 0) << "read and dropped, then 413";
  EXPECT_EQ(refusal({{"Content-Length", "1501"}}), 413);
  EXPECT_EQ(refusal({{"Content-Length", "10737418240"}}), 413);
  EXPECT_EQ(refusal({{"Content-Length", "99999999999999999999999"}}), 400);
  EXPECT_EQ(refusal({{"Content-Length", "-1"}}), 400);
  EXPECT_EQ(refusal({{"Content-Encoding", "gzip"}}), 415);
  EXPECT_EQ(refusal({{"Content-Encoding", "identity"}}), 0);
  EXPECT_EQ(refusal({{"Transfer-Encoding", "gzip, chunked"}}), 415);
  EXPECT_EQ(refusal({{"Transfer-Encoding", "chunked"}}), 0);
  EXPECT_EQ(refusal({{"Range", "bytes=0-1,2-3,4-5,6-7"}}), 0);
  EXPECT_EQ(refusal({{"Range", "bytes=0-1,2-3,4-5,6-7,8-9"}}), 416);
  EXPECT_EQ(refusal({{"X-Big", std::string(40000, 'x')}}), 431);
  httplib::Request many;
  for (int i = 0; i < 65; ++i) many.headers.emplace("X-" + std::to_string(i), "1");
  EXPECT_EQ(checkRequestHead(many, limits)->status, 431);
}

TEST(HttpGuard, ByteRanges) {
  using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;
  EXPECT_EQ(parseByteRanges("bytes=0-9", 100), (Ranges{{0, 9}}));
  EXPECT_EQ(parseByteRanges("bytes=90-", 100), (Ranges{{90, 99}}));
  EXPECT_EQ(parseByteRanges("bytes=-10", 100), (Ranges{{90, 99}}));
  EXPECT_EQ(parseByteRanges("bytes=-500", 100), (Ranges{{0, 99}}));
  EXPECT_EQ(parseByteRanges("bytes=95-500", 100), (Ranges{{95, 99}}));
  EXPECT_EQ(parseByteRanges("bytes=0-0, 5-5", 100), (Ranges{{0, 0}, {5, 5}}));
  for (const char* bad : {"bytes=100-", "bytes=200-300", "bytes=5-2", "bytes=-0", "items=0-1", "bytes=", "bytes=a-b",
                          "bytes=0-1,,", "bytes=1"})
    EXPECT_FALSE(parseByteRanges(bad, 100)) << bad;
  EXPECT_FALSE(parseByteRanges("bytes=0-", 0)) << "nothing to serve of an empty file";
}

TEST(AtomicFile, ReplacesWholeAndLeavesNothingBehind) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("kantholz-atomic-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path target = dir / "release.json";
  writeFileAtomically(target, "alt");
  writeFileAtomically(target, std::string(100000, 'n'));
  std::ifstream in(target, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string(100000, 'n'));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "no temporary file left";
  // A target that cannot be replaced (a folder in its place): an error, and
  // neither the folder nor a temporary file changes anything.
  fs::create_directories(dir / "besetzt");
  EXPECT_THROW(writeFileAtomically(dir / "besetzt", "x"), std::runtime_error);
  EXPECT_TRUE(fs::is_directory(dir / "besetzt"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
  EXPECT_THROW(writeFileAtomically(dir / "fehlt" / "x.json", "x"), std::runtime_error);
  fs::remove_all(dir);
}

TEST(Repository, TheSqliteFilesAreTheServersAlone) {
  namespace fs = std::filesystem;
  const fs::path file = fs::temp_directory_path() / ("kantholz-mode-" + std::to_string(::getpid()) + ".sqlite");
  fs::remove(file);
  {
    std::ofstream(file.string() + "-old") << "";  // as an older server left a database: readable by all
    fs::permissions(file.string() + "-old", fs::perms(0644));
    auto repo = openRepository("sqlite:" + file.string(), 1);
    (void)repo->userById("");
    auto old = openRepository("sqlite:" + file.string() + "-old", 1);
    for (const std::string& f : {file.string(), file.string() + "-wal", file.string() + "-old"}) {
      ASSERT_TRUE(fs::exists(f)) << f;
      EXPECT_EQ(fs::status(f).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write) << f;
    }
  }
  for (const char* suffix : {"", "-wal", "-shm", "-old", "-old-wal", "-old-shm"}) fs::remove(file.string() + suffix);
}

TEST(Repository, AnOlderSqliteFileIsMigratedWithoutLosingProjects) {
  // A database as the first released schema left it: records and pictures
  // inside the project rows.
  namespace fs = std::filesystem;
  fs::path file = fs::temp_directory_path() / ("kantholz-migrate-" + std::to_string(::getpid()) + ".sqlite");
  fs::remove(file);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  const char* v1 = R"(
    CREATE TABLE schema_version (version INTEGER NOT NULL); INSERT INTO schema_version VALUES (1);
    CREATE TABLE users (id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE, name TEXT NOT NULL,
      password_hash TEXT NOT NULL, verified INTEGER NOT NULL, created_at BIGINT NOT NULL);
    CREATE TABLE sessions (id TEXT PRIMARY KEY, user_id TEXT NOT NULL, token_hash TEXT NOT NULL UNIQUE,
      device TEXT NOT NULL, created_at BIGINT NOT NULL, last_used_at BIGINT NOT NULL);
    CREATE TABLE one_time_tokens (token_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL, purpose TEXT NOT NULL,
      payload TEXT, expires_at BIGINT NOT NULL);
    CREATE TABLE projects (id TEXT PRIMARY KEY, user_id TEXT NOT NULL, kind TEXT NOT NULL, parent TEXT,
      name TEXT NOT NULL, template TEXT NOT NULL, data TEXT, thumb TEXT, revision BIGINT NOT NULL,
      updated_at BIGINT NOT NULL, deleted INTEGER NOT NULL, seq BIGINT NOT NULL);
    CREATE INDEX projects_changes ON projects (user_id, seq);
    CREATE TABLE counters (name TEXT PRIMARY KEY, value BIGINT NOT NULL);
    INSERT INTO counters VALUES ('changes', 7);
    INSERT INTO users VALUES ('u1', 'a@b.de', 'A', 'x', 1, 1);
    INSERT INTO projects VALUES ('p1', 'u1', 'file', NULL, 'Kiste', 'box', '{"template":"box","w":3}',
      'data:image/webp;base64,AA', 4, 1000, 0, 6);
    INSERT INTO projects VALUES ('p2', 'u1', 'file', NULL, 'Weg', 'box', NULL, NULL, 2, 1000, 1, 7);)";
  ASSERT_EQ(sqlite3_exec(db, v1, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);

  auto repo = openRepository("sqlite:" + file.string(), 1);
  auto p = repo->item("u1", "p1");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->data.value_or(""), R"({"template":"box","w":3})");
  EXPECT_EQ(p->thumb.value_or(""), "data:image/webp;base64,AA");
  EXPECT_EQ(p->revision, 4);
  EXPECT_TRUE(repo->item("u1", "p2")->deleted);
  auto list = repo->changes("u1", 0, 100);
  EXPECT_EQ(list.projects.size(), 2u);
  EXPECT_EQ(list.now, 7);
  EXPECT_FALSE(list.more);
  // In pages, each ending at its last change.
  auto first = repo->changes("u1", 0, 1);
  ASSERT_EQ(first.projects.size(), 1u);
  EXPECT_TRUE(first.more);
  EXPECT_EQ(first.now, 6);
  auto second = repo->changes("u1", first.now, 1);
  ASSERT_EQ(second.projects.size(), 1u);
  EXPECT_EQ(second.projects[0].id, "p2");
  EXPECT_FALSE(second.more);
  EXPECT_EQ(second.now, 7);

  // Changes go on from the old counter, and an update without a picture keeps it.
  const StorageQuota roomy;
  ProjectUpload up{"file", std::nullopt, "Kiste 2", "box", R"({"template":"box"})", false, std::nullopt, 4};
  auto r = repo->putItem("u1", "p1", up, 2000, roomy);
  EXPECT_EQ(r.outcome, WriteOutcome::Updated);
  EXPECT_EQ(repo->item("u1", "p1")->thumb.value_or(""), "data:image/webp;base64,AA");
  EXPECT_EQ(repo->changes("u1", 7, 100).projects.size(), 1u);
  EXPECT_EQ(repo->changes("u1", 7, 100).now, 8);

  // Ids are the account's own; another account knows nothing of them.
  ASSERT_TRUE(repo->createUser(User{"u2", "c@d.de", "C", "x", true, 1}));
  EXPECT_FALSE(repo->item("u2", "p1"));
  EXPECT_EQ(repo->changes("u2", 0, 100).now, 0);
  ProjectUpload mine{"file", std::nullopt, "Meine", "box", R"({"template":"hook"})", false, std::nullopt, 0};
  EXPECT_EQ(repo->putItem("u2", "p1", mine, 3000, roomy).outcome, WriteOutcome::Created);
  EXPECT_EQ(repo->item("u1", "p1")->name, "Kiste 2");
  EXPECT_EQ(repo->changes("u1", 8, 100).now, 8) << "another account's change is not counted here";

  // The quota counts the stored bytes, the picture kept from before included
  // (25 bytes of it), and refuses only growth.
  const std::int64_t stored = 25 + static_cast<std::int64_t>(std::string(R"({"template":"box"})").size());
  const StorageQuota tight{stored + 5, 10};
  ProjectUpload bigger = up;
  bigger.baseRevision = 5;
  bigger.data = R"({"template":"box","w":12345})";
  EXPECT_EQ(repo->putItem("u1", "p1", bigger, 4000, tight).outcome, WriteOutcome::OverQuota);
  bigger.data = R"({"template":"b","w":1})";
  EXPECT_EQ(repo->putItem("u1", "p1", bigger, 4000, tight).outcome, WriteOutcome::Updated);
  ProjectUpload another{"folder", std::nullopt, "Neu", "", std::nullopt, false, std::nullopt, 0};
  EXPECT_EQ(repo->putItem("u1", "p3", another, 5000, StorageQuota{roomy.bytes, 1}).outcome, WriteOutcome::OverQuota)
      << "one live item already";
  EXPECT_EQ(repo->deleteItem("u1", "p1", 6, 6000).outcome, WriteOutcome::Updated);
  EXPECT_EQ(repo->putItem("u1", "p3", another, 7000, StorageQuota{8, 1}).outcome, WriteOutcome::Created)
      << "a deletion frees its bytes and its place";
  repo.reset();
  fs::remove(file);
  fs::remove(file.string() + "-wal");
  fs::remove(file.string() + "-shm");
}

// The options libpq reads from a connection string.
std::map<std::string, std::string> connectionOptions(const std::string& conninfo) {
  char* error = nullptr;
  PQconninfoOption* parsed = PQconninfoParse(conninfo.c_str(), &error);
  std::map<std::string, std::string> out;
  if (!parsed) {
    out["error"] = error ? error : "?";
    PQfreemem(error);
    return out;
  }
  for (PQconninfoOption* o = parsed; o->keyword; ++o)
    if (o->val) out[o->keyword] = o->val;
  PQconninfoFree(parsed);
  return out;
}

TEST(PostgresConnection, KeepalivesAreAddedAndTheGivenOptionsKept) {
  using Options = std::map<std::string, std::string>;
  const Options ours{
      {"keepalives", "1"}, {"keepalives_idle", "30"}, {"keepalives_interval", "10"}, {"keepalives_count", "3"}};
  const auto with = [&](Options given) {
    for (const auto& [k, v] : ours) given.emplace(k, v);  // the given value wins
    return given;
  };
  const struct {
    std::string url;
    Options expected;
  } cases[] = {
      {"postgresql://k:geh%27eim%5C@db.internal:5433/kantholz?sslmode=require", with({{"user", "k"},
                                                                                      {"password", "geh'eim\\"},
                                                                                      {"host", "db.internal"},
                                                                                      {"port", "5433"},
                                                                                      {"dbname", "kantholz"},
                                                                                      {"sslmode", "require"}})},
      {"postgresql:///kantholz?host=/tmp/pg%20dir&port=54329&user=kantholz",
       with({{"dbname", "kantholz"}, {"host", "/tmp/pg dir"}, {"port", "54329"}, {"user", "kantholz"}})},
      {"host=db dbname=k keepalives_idle=5 application_name='Kantholz Server'",
       with({{"host", "db"}, {"dbname", "k"}, {"keepalives_idle", "5"}, {"application_name", "Kantholz Server"}})},
      {"postgresql://db/k?keepalives=0", with({{"host", "db"}, {"dbname", "k"}, {"keepalives", "0"}})},
  };
  for (const auto& c : cases) EXPECT_EQ(connectionOptions(postgresConnectionString(c.url)), c.expected) << c.url;
  // What libpq cannot read is left for libpq to report on connecting.
  EXPECT_EQ(postgresConnectionString("host='db"), "host='db");
  EXPECT_EQ(postgresConnectionString("postgresql://db/k?bogus=1"), "postgresql://db/k?bogus=1");
}

// Against the test PostgreSQL (the fixture's KANTHOLZ_TEST_PG_STATE); skipped without it.
TEST(PostgresConnection, EverySessionEndsTransactionsLeftIdle) {
  const char* state = std::getenv("KANTHOLZ_TEST_PG_STATE");
  if (!state) GTEST_SKIP() << "KANTHOLZ_TEST_PG_STATE is not set";
  std::ifstream in(state);
  std::string url;
  std::getline(in, url);
  ASSERT_FALSE(url.empty());
  auto db = openPostgres(url, 2);
  // Both connections of the pool, the second one made on demand.
  auto first = db->begin(TxKind::Read);
  auto second = db->begin(TxKind::Write);
  for (auto* tx : {first.get(), second.get()}) {
    const SqlRows rows = tx->exec("SHOW idle_in_transaction_session_timeout");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].cells.at(0).value_or(""), "1min");
  }
}
