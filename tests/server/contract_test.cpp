// The server's contract, over real HTTP on loopback, against the database
// named by KANTHOLZ_TEST_DB: "sqlite" (default) or "postgres" (the URL is
// read from the file KANTHOLZ_TEST_PG_STATE that the PostgreSQL fixture writes).
#include <gtest/gtest.h>
#include <signal.h>

#include <pqxx/pqxx>

#include <barrier>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "server_harness.h"

using namespace kantholz::test;

namespace {

// Where the tests run. name is "sqlite" or "postgres", tempDir holds all files and logs, db is the
// connection string of the shared server, and server is that shared process.
struct Backend {
  std::string name;
  std::string tempDir;
  std::string db;  // for the shared server
  std::unique_ptr<ServerProcess> server;

  // A database for a server of its own: a new SQLite file, or a new database
  // in the PostgreSQL cluster (there the attempt counts live in the database).
  std::string separateDb(const std::string& tag) const {
    // Each tag gets its own SQLite file, so a server with special options or attempt counts shares
    // no state with the shared server. For PostgreSQL the helper provides a new database in the
    // same cluster.
    if (name == "sqlite") return "sqlite:" + tempDir + "/" + tag + ".sqlite";
    return freshPostgresDatabase(db, tag);
  }
};

// Created in BackendEnvironment::SetUp and deleted in TearDown; null outside that span.
Backend* gBackend = nullptr;

class BackendEnvironment : public ::testing::Environment {
 public:
  // Runs once before all tests. Any value of KANTHOLZ_TEST_DB other than "postgres", or none at
  // all, selects SQLite.
  void SetUp() override {
    gBackend = new Backend;
    const char* kind = std::getenv("KANTHOLZ_TEST_DB");
    gBackend->name = kind && std::string(kind) == "postgres" ? "postgres" : "sqlite";
    gBackend->tempDir = makeTempDir("kantholz-contract");
    if (gBackend->name == "postgres") {
      const char* state = std::getenv("KANTHOLZ_TEST_PG_STATE");
      ASSERT_TRUE(state) << "KANTHOLZ_TEST_PG_STATE is not set";
      // The URL file may end in a line break; trailing CR and LF are stripped so the URL passes as
      // one argument, and an empty result stops the setup.
      std::string url = readFile(state);
      while (!url.empty() && (url.back() == '\n' || url.back() == '\r')) url.pop_back();
      ASSERT_FALSE(url.empty()) << "no PostgreSQL URL in " << state;
      gBackend->db = url;
    } else {
      gBackend->db = "sqlite:" + gBackend->tempDir + "/shared.sqlite";
    }
    // The release and page directories must exist before the server starts. The impressum file
    // replaces the built-in page, which LegalPagesAndHealth checks.
    std::filesystem::create_directories(gBackend->tempDir + "/releases");
    std::filesystem::create_directories(gBackend->tempDir + "/pages");
    writeFile(gBackend->tempDir + "/pages/impressum.html", "<h1>Impressum</h1><p>Werkstatt Beispiel, Musterweg 1</p>");
    // A client limit of 100000 keeps the many requests that all tests send from one loopback
    // client from being limited. RepeatedAttemptsAreLimitedPerClient uses a server of its own with
    // a limit of 3.
    gBackend->server = std::make_unique<ServerProcess>(
        std::vector<std::string>{"--db", gBackend->db, "--limit-client", "100000", "--releases",
                                 gBackend->tempDir + "/releases", "--pages", gBackend->tempDir + "/pages"},
        gBackend->tempDir + "/shared");
  }
  // Stops the shared server before removing its files, and resets the pointer so a second call
  // does nothing.
  void TearDown() override {
    if (!gBackend) return;
    gBackend->server.reset();
    std::filesystem::remove_all(gBackend->tempDir);
    delete gBackend;
    gBackend = nullptr;
  }
};

// Registering during static initialization makes gtest run SetUp before the first test; gtest
// takes ownership of the environment object.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new BackendEnvironment);

class Contract : public ::testing::Test {
 protected:
  // If the environment setup failed, the test stops here. Otherwise it gets its own client on the
  // shared server.
  void SetUp() override {
    ASSERT_TRUE(gBackend && gBackend->server) << "no server";
    api = std::make_unique<Api>(server().port());
  }
  ServerProcess& server() { return *gBackend->server; }
  // Returns a confirmed, signed-in account made through the harness; device becomes the name of
  // its session.
  Account account(const std::string& who, const std::string& device = "Testgerät") {
    return createAccount(*api, server(), who, device);
  }
  // data lists format, version, template and values in that order. UploadUpdateAndDownload relies
  // on this to check that member order survives the round trip.
  json fileUpload(const std::string& name, std::int64_t base, json parent = nullptr, const std::string& tmpl = "box") {
    return json{{"kind", "file"},
                {"parent", parent},
                {"name", name},
                {"baseRevision", base},
                {"data", json{{"format", "kantholz"}, {"version", 1}, {"template", tmpl}, {"values", {{"w", 40.5}}}}}};
  }
  // Folders carry no data member and always have no parent.
  json folderUpload(const std::string& name, std::int64_t base) {
    return json{{"kind", "folder"}, {"parent", nullptr}, {"name", name}, {"baseRevision", base}};
  }
  // Random ids keep items from colliding across tests on the shared database. The generator and
  // mutex are static, so all writer threads draw from one sequence, one at a time.
  static std::string newId() {
    static std::mutex mutex;
    static std::mt19937_64 rng{std::random_device{}()};
    std::lock_guard lock(mutex);
    char buf[40];
    std::uint64_t a = rng(), b = rng();
    // Two 64-bit numbers fill the fields: 32, 16 and 12 bits of a, the 12 top bits of b, and its
    // low 48 bits. With the fixed 4 and 8 this makes 8-4-4-4-12 hex digits, 36 characters.
    std::snprintf(buf, sizeof buf, "%08llx-%04llx-4%03llx-8%03llx-%012llx", (unsigned long long)(a >> 32),
                  (unsigned long long)((a >> 16) & 0xffff), (unsigned long long)(a & 0xfff),
                  (unsigned long long)(b >> 52), (unsigned long long)(b & 0xffffffffffffULL));
    return buf;
  }
  std::unique_ptr<Api> api;
};

// ---------------------------------------------------------------- accounts

TEST_F(Contract, RegistrationNeedsTheMailedLinkBeforeSignIn) {
  // uniqueEmail gives this test its own address, so no earlier registration on the shared database
  // interferes.
  const std::string email = uniqueEmail("anna");
  auto reg = api->request("POST", "/api/auth/register",
                          json{{"name", "Anna"}, {"email", email}, {"password", "Hobelbank-2026"}});
  EXPECT_EQ(reg.status, 202);
  auto before = api->request("POST", "/api/auth/login",
                             json{{"email", email}, {"password", "Hobelbank-2026"}, {"device", "Werkstatt-PC"}});
  // Before confirmation, login fails with not_verified and a message, and returns no token.
  EXPECT_EQ(before.body.value("error", ""), "not_verified");
  EXPECT_FALSE(before.body.value("message", "").empty());
  EXPECT_FALSE(before.body.contains("token"));

  auto mails = mailsTo(server(), email);
  ASSERT_EQ(mails.size(), 1u);
  const std::string link = linkIn(mails[0].body, "/confirm?token=");
  ASSERT_FALSE(link.empty()) << mails[0].body;
  EXPECT_EQ(api->get(link).status, 200);
  // A second visit to the same link is refused with 400.
  EXPECT_EQ(api->get(link).status, 400) << "a confirmation link works once";

  // The address is matched without regard to case and surrounding blanks.
  std::string upper = email;
  // The address is upper-cased here and padded with spaces below; login must still find the
  // account and report the address in its stored form.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto login =
      api->request("POST", "/api/auth/login",
                   json{{"email", " " + upper + " "}, {"password", "Hobelbank-2026"}, {"device", "Werkstatt-PC"}});
  ASSERT_EQ(login.status, 200) << login.raw;
  const std::string token = login.body["token"];
  EXPECT_GE(token.size(), 43u);
  // The user object from login must equal the one /api/me returns below.
  EXPECT_EQ(login.body["user"]["email"], email);
  EXPECT_EQ(login.body["user"]["name"], "Anna");
  EXPECT_TRUE(login.body["user"]["id"].is_string());
  EXPECT_TRUE(login.body["user"]["createdAt"].is_number());

  auto me = api->get("/api/me", token);
  ASSERT_EQ(me.status, 200);
  EXPECT_EQ(me.body["user"], login.body["user"]);
  // A fresh session list holds exactly this login: marked current, with its device name and a
  // numeric last-use time.
  ASSERT_EQ(me.body["sessions"].size(), 1u);
  EXPECT_EQ(me.body["sessions"][0]["device"], "Werkstatt-PC");
  EXPECT_EQ(me.body["sessions"][0]["current"], true);
  EXPECT_TRUE(me.body["sessions"][0]["lastUsedAt"].is_number());
}

TEST_F(Contract, RegistrationRefusals) {
  // account() already sent one confirmation mail to this address, so the note for the second
  // registration is mail number two.
  const std::string taken = account("bernd").email;
  // "neun-zeic" has nine characters and is refused. The ten umlaut characters are twenty bytes in
  // UTF-8 and are accepted, so the minimum counts characters.
  struct Case {
    json body;
    int status;
    std::string error;
  } cases[] = {
      {json{{"name", ""}, {"email", "kein-at-zeichen.de"}, {"password", "lang-genug-123"}}, 400, "invalid_email"},
      {json{{"name", ""}, {"email", uniqueEmail("c")}, {"password", "neun-zeic"}}, 400, "weak_password"},
      {json{{"name", std::string(81, 'x')}, {"email", uniqueEmail("c")}, {"password", "lang-genug-123"}}, 400, ""},
      // Ten characters, counted as characters and not as bytes.
      {json{{"name", ""}, {"email", uniqueEmail("c")}, {"password", "äöüäöüäöüß"}}, 202, ""},
  };
  // Every case, accepted or refused, must carry a non-empty message. The error code is checked
  // only where a case names one, so the long-name case checks only its status.
  for (const auto& c : cases) {
    auto r = api->request("POST", "/api/auth/register", c.body);
    EXPECT_EQ(r.status, c.status) << c.body.dump();
    if (!c.error.empty()) {
      EXPECT_EQ(r.body.value("error", ""), c.error) << c.body.dump();
    }
    EXPECT_FALSE(r.body.value("message", "").empty()) << c.body.dump();
  }
  // A body that is not JSON, despite the JSON content type, is 400.
  EXPECT_EQ(api->rawRequest("POST", "/api/auth/register", "kein json", "application/json").status, 400);

  // A registered address answers like a new one, and its owner gets a note
  // instead of a confirmation link; the account stays as it was.
  auto again = api->request("POST", "/api/auth/register",
                            json{{"name", "Fremd"}, {"email", taken}, {"password", "ein-anderes-Passwort"}});
  // The reply is the same 202 as for a new address, so it does not reveal that the address is
  // taken.
  EXPECT_EQ(again.status, 202);
  auto mails = mailsTo(server(), taken);
  ASSERT_EQ(mails.size(), 2u);
  // The second mail links to /forgot rather than to /confirm.
  EXPECT_TRUE(linkIn(mails[1].body, "/confirm").empty());
  EXPECT_FALSE(linkIn(mails[1].body, "/forgot").empty());
  // The stranger's password never becomes valid for the account.
  EXPECT_EQ(api->request("POST", "/api/auth/login",
                         json{{"email", taken}, {"password", "ein-anderes-Passwort"}, {"device", ""}})
                .body.value("error", ""),
            "wrong_credentials");
}

TEST_F(Contract, WrongCredentialsLookTheSameForUnknownAddresses) {
  auto a = account("carla");
  auto wrong =
      api->request("POST", "/api/auth/login", json{{"email", a.email}, {"password", "falsch-falsch"}, {"device", ""}});
  auto unknown = api->request("POST", "/api/auth/login",
                              json{{"email", uniqueEmail("niemand")}, {"password", "falsch-falsch"}, {"device", ""}});
  EXPECT_EQ(wrong.body.value("error", ""), "wrong_credentials");
  // A wrong password for a known address and any password for an unknown one must give the same
  // status and an identical body.
  EXPECT_EQ(wrong.status, unknown.status);
  EXPECT_EQ(wrong.body, unknown.body);
  EXPECT_FALSE(wrong.body.value("message", "").empty());
}

TEST_F(Contract, ResendSendsAFreshLinkOnlyToUnconfirmedAccounts) {
  const std::string email = uniqueEmail("dora");
  api->request("POST", "/api/auth/register", json{{"name", ""}, {"email", email}, {"password", "Dora-Passwort-1"}});
  auto r = api->request("POST", "/api/auth/resend", json{{"email", email}});
  EXPECT_EQ(r.status, 200);
  // Two mails are awaited: the registration's and the resend's.
  auto mails = awaitMails(server(), email, 2);
  ASSERT_EQ(mails.size(), 2u);
  std::string second = linkIn(mails[1].body, "/confirm?token=");
  // The resend carries a new link, different from the first, and that link confirms.
  EXPECT_NE(second, linkIn(mails[0].body, "/confirm?token="));
  EXPECT_EQ(api->get(second).status, 200);

  // Confirmed or unknown: the same answer, no mail. The mails go out one
  // after the other: once a later one has arrived, these were handled.
  const auto resend = [&](const std::string& address) {
    return api->request("POST", "/api/auth/resend", json{{"email", address}});
  };
  const std::string nobody = uniqueEmail("niemand"), later = uniqueEmail("spaeter");
  // Resends for the confirmed address and for an unknown one must produce byte-identical replies.
  auto confirmed = resend(email), unknown = resend(nobody);
  EXPECT_EQ(confirmed.status, 200);
  EXPECT_EQ(confirmed.raw, unknown.raw);
  // Registration and resend for `later` produce two mails. Once both have arrived, the resends
  // above have been handled, so the counts below are final: two for email and none for nobody.
  api->request("POST", "/api/auth/register", json{{"name", ""}, {"email", later}, {"password", "Spaeter-Passwort"}});
  resend(later);
  ASSERT_EQ(awaitMails(server(), later, 2).size(), 2u);
  EXPECT_EQ(mailsTo(server(), email).size(), 2u);
  EXPECT_TRUE(mailsTo(server(), nobody).empty());
  // A value that is not an address is refused with 400.
  EXPECT_EQ(resend("kaputt").status, 400);
}

TEST_F(Contract, APendingRegistrationCannotBeTakenOver) {
  // Someone else registers the owner's address too, before or after the
  // owner. Every link lands in the owner's mailbox, and whichever the owner
  // follows (also a resent one), only the owner's password is confirmed.
  const std::string intruder = "Eindringling-1", owner = "Eigentuemer-1";
  struct Case {
    const char* what;
    std::vector<std::string> registrations;  // passwords, in order
    bool resend;
  } cases[] = {
      {"intruder first", {intruder, owner}, false},
      {"intruder last", {owner, intruder}, false},
      {"intruder last, owner asks for the mail again", {owner, intruder}, true},
  };
  auto login = [&](const std::string& email, const std::string& password) {
    return api->request("POST", "/api/auth/login", json{{"email", email}, {"password", password}, {"device", ""}});
  };
  // Each case uses a fresh address. The mail count is the number of registrations, plus one when a
  // resend is asked for.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string email = uniqueEmail("opfer");
    for (const auto& password : c.registrations)
      api->request("POST", "/api/auth/register", json{{"name", ""}, {"email", email}, {"password", password}});
    if (c.resend) {
      EXPECT_EQ(api->request("POST", "/api/auth/resend", json{{"email", email}}).status, 200);
    }
    auto mails = awaitMails(server(), email, c.registrations.size() + (c.resend ? 1 : 0));
    ASSERT_EQ(mails.size(), c.registrations.size() + (c.resend ? 1 : 0));
    // The newest link is used. In the intruder-last cases that is the link from the intruder's
    // registration or from the resend.
    const std::string newest = linkIn(mails.back().body, "/confirm?token=");
    const std::string token = newest.substr(newest.find('=') + 1);

    // Opening the newest link confirms nothing yet: it asks for the password.
    auto page = api->get(newest);
    // Opening the link shows a form with a password field and leaves the account unconfirmed.
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.raw.find("name=\"password\""), std::string::npos) << page.raw;
    EXPECT_EQ(login(email, owner).body.value("error", ""), "not_verified");
    // Posting the token with a wrong password is refused with 400. The link remains usable, since
    // the owner's post right after it succeeds.
    auto wrong = api->rawRequest("POST", "/confirm", "token=" + token + "&password=geraten-123",
                                 "application/x-www-form-urlencoded");
    EXPECT_EQ(wrong.status, 400);

    auto confirmed = api->rawRequest("POST", "/confirm", "token=" + token + "&password=" + owner,
                                     "application/x-www-form-urlencoded");
    EXPECT_EQ(confirmed.status, 200) << confirmed.raw;
    EXPECT_EQ(login(email, owner).status, 200);
    EXPECT_EQ(login(email, intruder).body.value("error", ""), "wrong_credentials");
    // After confirmation, every link mailed to this address is refused, older ones included.
    for (const auto& m : mails) EXPECT_EQ(api->get(linkIn(m.body, "/confirm?token=")).status, 400);
  }

  // The same password twice is one registration: its link confirms at once.
  const std::string email = uniqueEmail("zweimal");
  // When both registrations used the owner's password, a plain GET on the first of the two links
  // confirms the account, with no form needed.
  for (int i = 0; i < 2; ++i)
    api->request("POST", "/api/auth/register", json{{"name", ""}, {"email", email}, {"password", owner}});
  auto mails = mailsTo(server(), email);
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_EQ(api->get(linkIn(mails[0].body, "/confirm?token=")).status, 200);
  EXPECT_EQ(login(email, owner).status, 200);
}

TEST_F(Contract, EveryAccountEndpointNeedsAValidToken) {
  auto a = account("emil");
  auto ended = account("ended");
  // Logging out turns this token into the third kind of invalid token, next to none and an
  // invented one.
  EXPECT_EQ(api->request("POST", "/api/auth/logout", json::object(), ended.token).status, 200);
  const std::vector<std::pair<std::string, std::string>> endpoints = {
      {"GET", "/api/me"},
      {"PATCH", "/api/me"},
      {"DELETE", "/api/me"},
      {"POST", "/api/me/password"},
      {"DELETE", "/api/me/sessions/x"},
      {"POST", "/api/me/logout-all"},
      {"POST", "/api/auth/logout"},
      {"GET", "/api/projects?since=0"},
      {"GET", "/api/projects/" + newId()},
      {"PUT", "/api/projects/" + newId()},
      {"DELETE", "/api/projects/" + newId() + "?baseRevision=0"},
  };
  for (const std::string& token :
       {std::string(), std::string("erfunden-abcdefghijklmnopqrstuvwxyz0123456789"), ended.token}) {
    for (const auto& [method, path] : endpoints) {
      std::optional<json> body;
      // Non-GET requests carry a correct password and a name, so a refusal must come from the
      // token, not from body validation.
      if (method != "GET") body = json{{"password", a.password}, {"name", "x"}};
      auto r = api->request(method, path, body, token);
      // Each of the 3 tokens on each of the 11 endpoints must give 401 with a message. The failure
      // output shows only the token's length.
      EXPECT_EQ(r.status, 401) << method << " " << path << " token=" << token.size();
      EXPECT_FALSE(r.body.value("message", "").empty());
    }
  }
  EXPECT_EQ(api->get("/api/me", a.token).status, 200) << "the other account's session is untouched";
}

TEST_F(Contract, ProfileNameAndSessions) {
  auto a = account("frieda", "Laptop");
  auto second = api->request("POST", "/api/auth/login",
                             json{{"email", a.email}, {"password", a.password}, {"device", "Werkstatt"}});
  ASSERT_EQ(second.status, 200);
  const std::string otherToken = second.body["token"];

  // Surrounding blanks are trimmed from the name, and the new name shows through the other session
  // as well.
  auto renamed = api->request("PATCH", "/api/me", json{{"name", "  Frieda K.  "}}, a.token);
  ASSERT_EQ(renamed.status, 200);
  EXPECT_EQ(renamed.body["user"]["name"], "Frieda K.");
  EXPECT_EQ(api->get("/api/me", otherToken).body["user"]["name"], "Frieda K.");
  // An 81-character name is refused here, as it is at registration.
  auto tooLong = api->request("PATCH", "/api/me", json{{"name", std::string(81, 'n')}}, a.token);
  EXPECT_EQ(tooLong.status, 400);
  EXPECT_FALSE(tooLong.body.value("message", "").empty());

  auto me = api->get("/api/me", a.token);
  ASSERT_EQ(me.body["sessions"].size(), 2u);
  // The session of the requesting token comes first, then the other one.
  EXPECT_EQ(me.body["sessions"][0]["current"], true) << "this device comes first";
  EXPECT_EQ(me.body["sessions"][0]["device"], "Laptop");
  EXPECT_EQ(me.body["sessions"][1]["current"], false);
  EXPECT_EQ(me.body["sessions"][1]["device"], "Werkstatt");
  const std::string otherId = me.body["sessions"][1]["id"];

  // Another account cannot end this account's sessions.
  auto stranger = account("fremd");
  // Another account gets 404 for this session id, the same answer as for a missing session, and
  // the session keeps working.
  EXPECT_EQ(api->request("DELETE", "/api/me/sessions/" + otherId, std::nullopt, stranger.token).status, 404);
  EXPECT_EQ(api->get("/api/me", otherToken).status, 200);

  EXPECT_EQ(api->request("DELETE", "/api/me/sessions/" + otherId, std::nullopt, a.token).status, 200);
  EXPECT_EQ(api->get("/api/me", otherToken).status, 401);
  // Ending the same session a second time gives 404.
  EXPECT_EQ(api->request("DELETE", "/api/me/sessions/" + otherId, std::nullopt, a.token).status, 404);
  EXPECT_EQ(api->get("/api/me", a.token).body["sessions"].size(), 1u);
}

TEST_F(Contract, PasswordChangeEndsTheOtherSessions) {
  auto a = account("gustav");
  const std::string other =
      api->request("POST", "/api/auth/login", json{{"email", a.email}, {"password", a.password}, {"device", "B"}})
          .body["token"];
  auto wrong = api->request("POST", "/api/me/password",
                            json{{"current", "nicht-richtig"}, {"password", "Neues-Passwort-1"}}, a.token);
  // A wrong current password and a too-short new one both fail and change nothing, as the other
  // session still working shows.
  EXPECT_NE(wrong.status, 200);
  EXPECT_FALSE(wrong.body.value("message", "").empty());
  auto weak = api->request("POST", "/api/me/password", json{{"current", a.password}, {"password", "kurz"}}, a.token);
  EXPECT_EQ(weak.body.value("error", ""), "weak_password");
  EXPECT_EQ(api->get("/api/me", other).status, 200) << "failed attempts change nothing";

  auto ok = api->request("POST", "/api/me/password", json{{"current", a.password}, {"password", "Neues-Passwort-1"}},
                         a.token);
  EXPECT_EQ(ok.status, 200);
  // The session that changed the password stays valid while the other ends; only the new password
  // signs in afterwards.
  EXPECT_EQ(api->get("/api/me", a.token).status, 200);
  EXPECT_EQ(api->get("/api/me", other).status, 401);
  EXPECT_EQ(api->request("POST", "/api/auth/login", json{{"email", a.email}, {"password", a.password}, {"device", ""}})
                .body.value("error", ""),
            "wrong_credentials");
  EXPECT_EQ(api->request("POST", "/api/auth/login",
                         json{{"email", a.email}, {"password", "Neues-Passwort-1"}, {"device", ""}})
                .status,
            200);
}

TEST_F(Contract, LogoutEverywhere) {
  auto a = account("hanna");
  const std::string other =
      api->request("POST", "/api/auth/login", json{{"email", a.email}, {"password", a.password}, {"device", "B"}})
          .body["token"];
  // logout-all also ends the token that sent the request.
  EXPECT_EQ(api->request("POST", "/api/me/logout-all", json::object(), a.token).status, 200);
  EXPECT_EQ(api->get("/api/me", a.token).status, 401);
  EXPECT_EQ(api->get("/api/me", other).status, 401);
}

TEST_F(Contract, DeletingTheAccountRemovesEverything) {
  auto a = account("ida");
  const std::string folder = newId(), file = newId();
  ASSERT_EQ(api->request("PUT", "/api/projects/" + folder, folderUpload("Werkstatt", 0), a.token).status, 201);
  ASSERT_EQ(api->request("PUT", "/api/projects/" + file, fileUpload("Kiste", 0, folder), a.token).status, 201);

  // With a wrong password the deletion is refused and the file item is still readable.
  auto wrong = api->request("DELETE", "/api/me", json{{"password", "falsch-falsch"}}, a.token);
  EXPECT_NE(wrong.status, 200);
  EXPECT_FALSE(wrong.body.value("message", "").empty());
  EXPECT_EQ(api->get("/api/projects/" + file, a.token).status, 200);

  EXPECT_EQ(api->request("DELETE", "/api/me", json{{"password", a.password}}, a.token).status, 200);
  EXPECT_EQ(api->get("/api/me", a.token).status, 401);
  EXPECT_EQ(api->request("POST", "/api/auth/login", json{{"email", a.email}, {"password", a.password}, {"device", ""}})
                .body.value("error", ""),
            "wrong_credentials");
  // The items are gone, not just hidden: another account may use their ids.
  auto b = account("ida-nachfolger");
  EXPECT_EQ(api->request("PUT", "/api/projects/" + file, fileUpload("Neu", 0), b.token).status, 201);
  // And the address can be registered again.
  EXPECT_EQ(
      api->request("POST", "/api/auth/register", json{{"name", ""}, {"email", a.email}, {"password", "Wieder-da-123"}})
          .status,
      202);
  // Registering the address again sends a confirmation link, not the note meant for a taken
  // address.
  EXPECT_FALSE(linkIn(mailsTo(server(), a.email).back().body, "/confirm?token=").empty());
}

// ---------------------------------------------------------------- projects

TEST_F(Contract, UploadUpdateAndDownload) {
  auto a = account("jakob");
  const std::string folder = newId(), file = newId();
  // A new item is answered with 201 at revision 1.
  auto f = api->request("PUT", "/api/projects/" + folder, folderUpload("Keller", 0), a.token);
  EXPECT_EQ(f.status, 201);
  EXPECT_EQ(f.body["revision"], 1);

  json up = fileUpload("Schraubenkiste", 0, folder, "box");
  // The thumb is a data URL holding a WebP picture.
  up["thumb"] = "data:image/webp;base64,UklGRg==";
  auto created = api->request("PUT", "/api/projects/" + file, up, a.token);
  EXPECT_EQ(created.status, 201);
  EXPECT_EQ(created.body["revision"], 1);

  auto got = api->get("/api/projects/" + file, a.token);
  ASSERT_EQ(got.status, 200);
  EXPECT_EQ(got.body["id"], file);
  EXPECT_EQ(got.body["kind"], "file");
  EXPECT_EQ(got.body["parent"], folder);
  EXPECT_EQ(got.body["name"], "Schraubenkiste");
  EXPECT_EQ(got.body["template"], "box") << "taken from data.template";
  EXPECT_EQ(got.body["data"], up["data"]);
  // Comparing the dumps also checks member order and the number form, so 40.5 must come back
  // exactly as 40.5.
  EXPECT_EQ(got.body["data"].dump(), up["data"].dump()) << "member order and numbers come back as sent";
  EXPECT_EQ(got.body["thumb"], up["thumb"]);
  EXPECT_EQ(got.body["revision"], 1);
  EXPECT_TRUE(got.body["updatedAt"].is_number_integer());
  EXPECT_GT(got.body["updatedAt"].get<std::int64_t>(), 1700000000000);

  // An upload without thumb keeps the picture; the name is trimmed; the
  // parent may go back to none.
  json edit = fileUpload("  Schraubenkiste groß ", 1, nullptr, "gridfinity-bin");
  // Base 1 matches the current revision, so the update gets 200 and revision 2.
  auto updated = api->request("PUT", "/api/projects/" + file, edit, a.token);
  EXPECT_EQ(updated.status, 200);
  EXPECT_EQ(updated.body["revision"], 2);
  got = api->get("/api/projects/" + file, a.token);
  EXPECT_EQ(got.body["name"], "Schraubenkiste groß");
  EXPECT_EQ(got.body["parent"], nullptr);
  EXPECT_EQ(got.body["template"], "gridfinity-bin");
  EXPECT_EQ(got.body["thumb"], up["thumb"]);

  edit = fileUpload("Schraubenkiste groß", 2);
  // An explicit null thumb removes the picture, unlike an upload that leaves thumb out.
  edit["thumb"] = nullptr;
  EXPECT_EQ(api->request("PUT", "/api/projects/" + file, edit, a.token).body["revision"], 3);
  EXPECT_EQ(api->get("/api/projects/" + file, a.token).body["thumb"], nullptr);

  auto folderGot = api->get("/api/projects/" + folder, a.token);
  // A folder reports an empty template and null data.
  EXPECT_EQ(folderGot.body["template"], "");
  EXPECT_EQ(folderGot.body["data"], nullptr);
  EXPECT_EQ(api->get("/api/projects/" + newId(), a.token).status, 404);
}

TEST_F(Contract, StaleUploadsAreConflicts) {
  auto a = account("karl");
  const std::string id = newId();
  ASSERT_EQ(api->request("PUT", "/api/projects/" + id, fileUpload("A", 0), a.token).status, 201);
  ASSERT_EQ(api->request("PUT", "/api/projects/" + id, fileUpload("B", 1), a.token).status, 200);
  // After two uploads the item is at revision 2: bases 0 and 1 are behind, 3 is ahead. Every
  // mismatch gets 409 with the stored item's current summary.
  for (std::int64_t base : {0, 1, 3}) {
    auto r = api->request("PUT", "/api/projects/" + id, fileUpload("C", base), a.token);
    EXPECT_EQ(r.status, 409) << base;
    EXPECT_EQ(r.body["id"], id);
    EXPECT_EQ(r.body["kind"], "file");
    EXPECT_EQ(r.body["revision"], 2);
    EXPECT_EQ(r.body["deleted"], false);
    EXPECT_FALSE(r.body.value("message", "").empty());
  }
  // Conflicts leave the stored item unchanged.
  EXPECT_EQ(api->get("/api/projects/" + id, a.token).body["name"], "B");

  // An item the server has never seen, uploaded with an old base: reported
  // as deleted at revision 0 so the device uploads it again as new.
  const std::string unknown = newId();
  auto r = api->request("PUT", "/api/projects/" + unknown, fileUpload("X", 4), a.token);
  EXPECT_EQ(r.status, 409);
  EXPECT_EQ(r.body["revision"], 0);
  EXPECT_EQ(r.body["deleted"], true);
  // After that 409, uploading the same item with base 0 creates it.
  EXPECT_EQ(api->request("PUT", "/api/projects/" + unknown, fileUpload("X", 0), a.token).status, 201);
}

TEST_F(Contract, DeletionLeavesATombstoneForOtherDevices) {
  auto a = account("lena");
  const std::string id = newId();
  ASSERT_EQ(api->request("PUT", "/api/projects/" + id, fileUpload("Regal", 0), a.token).status, 201);
  // The cursor is taken after the upload, so the change list below holds only the deletion.
  const std::int64_t cursor = api->get("/api/projects?since=0", a.token).body["now"];

  // Base 0 against revision 1 is a conflict; the repeated request shows that the reply carries the
  // current revision, 1.
  EXPECT_EQ(api->request("DELETE", "/api/projects/" + id + "?baseRevision=0", std::nullopt, a.token).status, 409);
  auto stale = api->request("DELETE", "/api/projects/" + id + "?baseRevision=0", std::nullopt, a.token);
  EXPECT_EQ(stale.body["revision"], 1);
  // Without baseRevision the request is malformed (400), not a conflict.
  EXPECT_EQ(api->request("DELETE", "/api/projects/" + id, std::nullopt, a.token).status, 400) << "baseRevision missing";
  EXPECT_EQ(api->request("DELETE", "/api/projects/" + id + "?baseRevision=1", std::nullopt, a.token).status, 200);
  // Deleting an item already deleted, or one never created, gives 404.
  EXPECT_EQ(api->request("DELETE", "/api/projects/" + id + "?baseRevision=1", std::nullopt, a.token).status, 404);
  EXPECT_EQ(api->request("DELETE", "/api/projects/" + newId() + "?baseRevision=0", std::nullopt, a.token).status, 404);
  EXPECT_EQ(api->get("/api/projects/" + id, a.token).status, 404);

  auto changes = api->get("/api/projects?since=" + std::to_string(cursor), a.token);
  ASSERT_EQ(changes.body["projects"].size(), 1u);
  const json tomb = changes.body["projects"][0];
  EXPECT_EQ(tomb["id"], id);
  EXPECT_EQ(tomb["deleted"], true);
  EXPECT_GT(tomb["revision"].get<int>(), 1) << "a deletion is a new revision";

  // A device that still had changes uploads the item again on top of the
  // tombstone's revision; an upload based on an older one is a conflict.
  auto stale2 = api->request("PUT", "/api/projects/" + id, fileUpload("Regal", 1), a.token);
  // Base 1 is older than the tombstone's revision, so the upload gets 409 with deleted true.
  EXPECT_EQ(stale2.status, 409);
  EXPECT_EQ(stale2.body["deleted"], true);
  // Using the tombstone's revision as base brings the item back, at a still higher revision.
  auto back = api->request("PUT", "/api/projects/" + id, fileUpload("Regal", tomb["revision"]), a.token);
  EXPECT_EQ(back.status, 200);
  EXPECT_GT(back.body["revision"].get<int>(), tomb["revision"].get<int>());
  EXPECT_EQ(api->get("/api/projects/" + id, a.token).status, 200);
}

TEST_F(Contract, ChangeListFollowsTheCursor) {
  auto a = account("mara");
  auto first = api->get("/api/projects?since=0", a.token);
  ASSERT_EQ(first.status, 200);
  EXPECT_TRUE(first.body["projects"].empty());
  // now is the cursor for the next request; a new account's first list is empty.
  const std::int64_t c0 = first.body["now"];

  const std::string folder = newId(), f1 = newId(), f2 = newId();
  api->request("PUT", "/api/projects/" + folder, folderUpload("Ordner", 0), a.token);
  api->request("PUT", "/api/projects/" + f1, fileUpload("Eins", 0, folder), a.token);
  api->request("PUT", "/api/projects/" + f2, fileUpload("Zwei", 0), a.token);
  auto all = api->get("/api/projects?since=" + std::to_string(c0), a.token);
  ASSERT_EQ(all.body["projects"].size(), 3u);
  std::set<std::string> ids;
  for (const auto& p : all.body["projects"]) {
    ids.insert(p["id"]);
    EXPECT_EQ(p["revision"], 1);
    EXPECT_EQ(p["deleted"], false);
    EXPECT_TRUE(p["kind"] == "folder" || p["kind"] == "file");
    EXPECT_FALSE(p.contains("data")) << "the list carries summaries only";
  }
  EXPECT_EQ(ids, (std::set<std::string>{folder, f1, f2}));
  const std::int64_t c1 = all.body["now"];
  // Every list returns a later cursor. Since c1 nothing has changed, while since 0 still returns
  // all three items.
  EXPECT_GT(c1, c0);
  EXPECT_TRUE(api->get("/api/projects?since=" + std::to_string(c1), a.token).body["projects"].empty());
  EXPECT_EQ(api->get("/api/projects?since=0", a.token).body["projects"].size(), 3u);

  // After editing f1, only f1 appears after c1, now at revision 2.
  api->request("PUT", "/api/projects/" + f1, fileUpload("Eins neu", 1, folder), a.token);
  auto next = api->get("/api/projects?since=" + std::to_string(c1), a.token);
  ASSERT_EQ(next.body["projects"].size(), 1u);
  EXPECT_EQ(next.body["projects"][0]["id"], f1);
  EXPECT_EQ(next.body["projects"][0]["revision"], 2);

  // since must be a non-negative integer; text, a negative number, a fraction and an empty value
  // all give 400.
  for (const char* bad : {"abc", "-1", "1.5", ""}) {
    auto r = api->get(std::string("/api/projects?since=") + bad, a.token);
    EXPECT_EQ(r.status, 400) << bad;
    EXPECT_FALSE(r.body.value("message", "").empty());
  }
}

TEST_F(Contract, AChangeListComesInPages) {
  // A server of its own that puts two items on each page.
  ServerProcess paged({"--db", gBackend->separateDb("paged"), "--page-items", "2"}, gBackend->tempDir + "/paged");
  Api client(paged.port());
  auto a = createAccount(client, paged, "seiten");
  std::set<std::string> uploaded;
  for (int i = 0; i < 5; ++i) {
    const std::string id = newId();
    ASSERT_EQ(client.request("PUT", "/api/projects/" + id, fileUpload("Datei " + std::to_string(i), 0), a.token).status,
              201);
    uploaded.insert(id);
  }
  // Followed page by page, every change comes once; a client that does not
  // know `more` gets the same pages one pull after the other.
  std::set<std::string> seen;
  std::int64_t cursor = 0;
  std::vector<std::size_t> pages;
  // At most ten pages, so a `more` that never turns false still ends the loop. Five items in pages
  // of two give sizes 2, 2 and 1, and the last page has no `more`.
  for (int page = 0; page < 10; ++page) {
    auto r = client.get("/api/projects?since=" + std::to_string(cursor), a.token);
    ASSERT_EQ(r.status, 200);
    pages.push_back(r.body["projects"].size());
    // insert().second is false for an id already seen, so a change delivered twice fails here.
    for (const auto& p : r.body["projects"]) EXPECT_TRUE(seen.insert(p["id"].get<std::string>()).second);
    EXPECT_GT(r.body["now"].get<std::int64_t>(), cursor);
    cursor = r.body["now"];
    if (!r.body.value("more", false)) break;
  }
  EXPECT_EQ(pages, (std::vector<std::size_t>{2, 2, 1}));
  EXPECT_EQ(seen, uploaded);
  EXPECT_TRUE(client.get("/api/projects?since=" + std::to_string(cursor), a.token).body["projects"].empty());
}

TEST_F(Contract, AFullAccountIsRefusedWithAMessage) {
  ServerProcess small({"--db", gBackend->separateDb("quota"), "--quota-bytes", "4096", "--quota-items", "3"},
                      gBackend->tempDir + "/quota");
  Api client(small.port());
  auto a = createAccount(client, small, "voll");
  // The notes string makes up most of the item size: 3000 characters fit under 4096 bytes, and
  // 1500 more for a second item go over.
  auto upload = [&](const std::string& id, std::int64_t base, std::size_t bytes) {
    json body = fileUpload("Datei", base);
    body["data"]["notes"] = std::string(bytes, 'x');
    return client.request("PUT", "/api/projects/" + id, body, a.token);
  };
  const std::string big = newId(), small1 = newId(), small2 = newId(), more = newId();
  ASSERT_EQ(upload(big, 0, 3000).status, 201);
  auto full = upload(small1, 0, 1500);
  EXPECT_EQ(full.status, 413);
  EXPECT_EQ(full.body.value("error", ""), "quota_exceeded");
  EXPECT_NE(full.body.value("message", "").find("Speicher"), std::string::npos) << full.raw;
  // The message must state the limit as "4 KiB", which is 4096 bytes.
  EXPECT_NE(full.body.value("message", "").find("4 KiB"), std::string::npos) << full.raw;

  // Replacing the 3000-character item with a 100-character version lowers the total, so it passes
  // although the account is near the limit.
  EXPECT_EQ(upload(big, 1, 100).status, 200) << "a smaller version always fits";
  ASSERT_EQ(upload(small1, 0, 100).status, 201);
  ASSERT_EQ(upload(small2, 0, 100).status, 201);
  // big, small1 and small2 are three items, the count limit, so a fourth is refused whatever its
  // size.
  EXPECT_EQ(upload(more, 0, 10).status, 413) << "three items at most";
  ASSERT_EQ(client.request("DELETE", "/api/projects/" + small2 + "?baseRevision=1", std::nullopt, a.token).status, 200);
  // After small2 is deleted, the fourth id fits.
  EXPECT_EQ(upload(more, 0, 10).status, 201) << "a deletion frees its place";
}

TEST_F(Contract, RefusedUploads) {
  auto a = account("nils");
  auto b = account("nils-nachbar");
  const std::string folder = newId(), file = newId(), foreignFolder = newId();
  // Setup: a's folder and file, and b's folder. Their statuses are not checked here, but the count
  // at the end expects a's two items.
  api->request("PUT", "/api/projects/" + folder, folderUpload("Ordner", 0), a.token);
  api->request("PUT", "/api/projects/" + file, fileUpload("Datei", 0), a.token);
  api->request("PUT", "/api/projects/" + foreignFolder, folderUpload("Fremd", 0), b.token);

  json noData = fileUpload("X", 0);
  noData.erase("data");
  json arrayData = fileUpload("X", 0);
  arrayData["data"] = json::array({1, 2});
  json badThumb = fileUpload("X", 0);
  badThumb["thumb"] = "javascript:alert(1)";
  json nested = folderUpload("Unterordner", 0);
  nested["parent"] = folder;
  json noBase = fileUpload("X", 0);
  noBase.erase("baseRevision");
  json negativeBase = fileUpload("X", -1);
  json badKind = fileUpload("X", 0);
  badKind["kind"] = "link";
  // Each case must get 400 with a message. "folder becomes a file" sends a file at base 1, the
  // folder's current revision, to the folder's id.
  const std::vector<std::pair<std::string, json>> cases = {
      {"kind", badKind},
      {"empty name", fileUpload("   ", 0)},
      {"long name", fileUpload(std::string(201, 'n'), 0)},
      {"no data", noData},
      {"data not an object", arrayData},
      {"thumb not a picture", badThumb},
      {"folder in a folder", nested},
      {"parent unknown", fileUpload("X", 0, newId())},
      {"parent is a file", fileUpload("X", 0, file)},
      {"parent of another account", fileUpload("X", 0, foreignFolder)},
      {"no baseRevision", noBase},
      {"negative baseRevision", negativeBase},
      {"folder becomes a file", fileUpload("X", 1)},
  };
  for (const auto& [what, body] : cases) {
    // Only that case reuses an existing id; all others use new ids, so their refusal cannot be a
    // revision conflict.
    const std::string id = what == "folder becomes a file" ? folder : newId();
    auto r = api->request("PUT", "/api/projects/" + id, body, a.token);
    EXPECT_EQ(r.status, 400) << what << ": " << r.raw;
    EXPECT_FALSE(r.body.value("message", "").empty()) << what;
  }
  // Nested a million levels deep (2 MB): refused, and the server keeps answering.
  const std::string deep = R"({"kind":"file","name":"Tief","baseRevision":0,"data":{"deep":)" +
                           std::string(1000000, '[') + std::string(1000000, ']') + "}}";
  // Text that is not JSON, an array, and a string as the top-level value are refused like the deep
  // body: a million brackets nested inside data, about two megabytes, after which the server must
  // still answer.
  for (const std::string& raw : {std::string("kein json"), std::string("[1,2]"), std::string("\"text\""), deep}) {
    auto r = api->rawRequest("PUT", "/api/projects/" + newId(), raw, "application/json", a.token);
    EXPECT_EQ(r.status, 400) << raw.substr(0, 80);
    EXPECT_FALSE(r.body.value("message", "").empty());
  }
  // "%2e%2e" is ".." in percent-encoding, and it is refused as an item id.
  EXPECT_EQ(api->request("PUT", "/api/projects/%2e%2e", fileUpload("X", 0), a.token).status, 400);
  // None of it left anything behind.
  EXPECT_EQ(api->get("/api/projects?since=0", a.token).body["projects"].size(), 2u);
  // Nothing refused was stored: a still has exactly its folder and file, and the folder is still a
  // folder.
  EXPECT_EQ(api->get("/api/projects/" + folder, a.token).body["kind"], "folder");
}

TEST_F(Contract, OversizedItemsAre413) {
  auto a = account("olga");
  // The test takes the item limit as 2 MiB, counted over the serialized data plus the thumb
  // string.
  const std::size_t limit = 2 * 1024 * 1024;
  json up = fileUpload("Groß", 0);
  // data and thumb together just within the limit pass ...
  const std::size_t dataSize = up["data"].dump().size();
  // The prefix is 23 characters, so the thumb is limit - dataSize characters long and data plus
  // thumb come to exactly the limit. With 22 below, the total is one character over.
  up["thumb"] = "data:image/webp;base64," + std::string(limit - dataSize - 23, 'A');
  EXPECT_EQ(api->request("PUT", "/api/projects/" + newId(), up, a.token).status, 201);
  // ... one byte more does not.
  up["thumb"] = "data:image/webp;base64," + std::string(limit - dataSize - 22, 'A');
  auto r = api->request("PUT", "/api/projects/" + newId(), up, a.token);
  EXPECT_EQ(r.status, 413);
  EXPECT_FALSE(r.body.value("message", "").empty());
  // A body far beyond any project is refused before it is read, in the same form.
  json huge = fileUpload("Riesig", 0);
  // One member four times the size of the limit must be refused with 413 and a message, like the
  // slightly oversized item.
  huge["data"]["blob"] = std::string(4 * limit, 'x');
  auto h = api->request("PUT", "/api/projects/" + newId(), huge, a.token);
  EXPECT_EQ(h.status, 413);
  EXPECT_FALSE(h.body.value("message", "").empty());
  // Only the first upload was stored.
  EXPECT_EQ(api->get("/api/projects?since=0", a.token).body["projects"].size(), 1u);
}

TEST_F(Contract, AccountsNeverSeeEachOthersItems) {
  auto a = account("paul");
  auto b = account("paula");
  const std::string id = newId();
  // b's cursor taken before a's changes; it must be unchanged afterwards.
  const std::int64_t bNow = api->get("/api/projects?since=0", b.token).body["now"];
  ASSERT_EQ(api->request("PUT", "/api/projects/" + id, fileUpload("Privat", 0), a.token).status, 201);
  ASSERT_EQ(api->request("PUT", "/api/projects/" + id, fileUpload("Privat 2", 1), a.token).status, 200);

  // Another account's id answers exactly like one nobody uses.
  const std::string unknown = newId();
  // The id member is removed before comparing, because each reply may echo the id that was asked
  // for.
  auto without = [](json body) {
    body.erase("id");
    return body;
  };
  // GET, PUT at bases 1 and 2 (a's item is at 2), and DELETE at base 1. b's request on a's id must
  // match the same request on an unknown id in status and body, and none may succeed.
  for (const auto& [method, base] : {std::pair<std::string, int>{"GET", 0}, {"PUT", 1}, {"PUT", 2}, {"DELETE", 1}}) {
    auto ask = [&](const std::string& which) {
      if (method == "GET") return api->get("/api/projects/" + which, b.token);
      if (method == "PUT") return api->request("PUT", "/api/projects/" + which, fileUpload("Fremd", base), b.token);
      return api->request("DELETE", "/api/projects/" + which + "?baseRevision=" + std::to_string(base), std::nullopt,
                          b.token);
    };
    auto foreign = ask(id), nobodys = ask(unknown);
    EXPECT_EQ(foreign.status, nobodys.status) << method << " " << base;
    EXPECT_EQ(without(foreign.body), without(nobodys.body)) << method << " " << base;
    EXPECT_NE(foreign.status / 100, 2) << method << " " << base;
  }
  auto list = api->get("/api/projects?since=0", b.token);
  EXPECT_TRUE(list.body["projects"].empty());
  EXPECT_EQ(list.body["now"], bNow) << "the cursor does not move with another account's changes";

  // An id is the account's own: the same one in another account is another item.
  ASSERT_EQ(api->request("PUT", "/api/projects/" + id, fileUpload("Meins", 0), b.token).status, 201);
  // b's PUT above created b's own item at revision 1, and a's item keeps its name and revision 2.
  EXPECT_EQ(api->get("/api/projects/" + id, b.token).body["name"], "Meins");
  auto mine = api->get("/api/projects/" + id, a.token);
  EXPECT_EQ(mine.body["name"], "Privat 2");
  EXPECT_EQ(mine.body["revision"], 2);
}

// Two devices upload the same item with the same base revision at the same
// moment; returns the two statuses.
std::pair<int, int> race(const int ports[2], const std::string& path, const json bodies[2], const std::string& token) {
  // The barrier releases both threads together. Each thread writes only its own status slot, and
  // the values are read after both joins.
  std::barrier start(2);
  int status[2] = {0, 0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&, t] {
      Api client(ports[t]);
      client.get("/healthz");  // the connection is open before the race starts
      start.arrive_and_wait();
      status[t] = client.request("PUT", path, bodies[t], token).status;
    });
  }
  for (auto& th : threads) th.join();
  return {status[0], status[1]};
}

TEST_F(Contract, SimultaneousUploadsOfOneItemExactlyOneWins) {
  auto a = account("quirin");
  // Two server processes on one database, as behind a load balancer (on
  // SQLite both open the same file).
  ServerProcess second({"--db", gBackend->db, "--limit-client", "100000"}, gBackend->tempDir + "/second");
  // The second server opens the shared database, so the two uploads race in the database rather
  // than inside one process.
  const int ports[2] = {server().port(), second.port()};
  // Thirty rounds, each with a fresh id: a create race at base 0, then an edit race at base 1.
  // Each race must give exactly one success and one 409.
  for (int round = 0; round < 30; ++round) {
    const std::string id = newId();
    const std::string path = "/api/projects/" + id;
    // A new item: both start from revision 0.
    const json created[2] = {fileUpload("Gerät A", 0), fileUpload("Gerät B", 0)};
    auto [c0, c1] = race(ports, path, created, a.token);
    EXPECT_TRUE((c0 == 201 && c1 == 409) || (c0 == 409 && c1 == 201)) << "round " << round << ": " << c0 << ", " << c1;
    // An edit: both start from revision 1.
    const json edited[2] = {fileUpload("Gerät A2", 1), fileUpload("Gerät B2", 1)};
    auto [u0, u1] = race(ports, path, edited, a.token);
    EXPECT_TRUE((u0 == 200 && u1 == 409) || (u0 == 409 && u1 == 200)) << "round " << round << ": " << u0 << ", " << u1;
    auto now = api->get(path, a.token);
    EXPECT_EQ(now.body["revision"], 2);
    // The stored item is at revision 2 and carries the winner's name.
    EXPECT_EQ(now.body["name"], u0 == 200 ? "Gerät A2" : "Gerät B2") << "the winner's content is stored";
  }
}

TEST_F(Contract, ACursorNeverSkipsAChangeMadeWhileListing) {
  // Writers on two server processes change items while a reader follows the
  // cursor; afterwards the reader must have seen every item's last revision.
  auto a = account("rosa");
  ServerProcess second({"--db", gBackend->db, "--limit-client", "100000"}, gBackend->tempDir + "/second");
  const int ports[2] = {server().port(), second.port()};
  // 4 writers times 6 items make 24 ids, each edited 4 times from its last acknowledged revision.
  // Without conflicts each item ends at revision 4, which the check at the end expects.
  constexpr int kWriters = 4, kItems = 6, kEdits = 4;
  std::atomic<bool> done{false};
  std::map<std::string, std::int64_t> finalRevision;
  std::mutex finalMutex;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      // Writers alternate between the two servers by index; the reader polls the second server.
      Api client(ports[w % 2]);
      for (int i = 0; i < kItems; ++i) {
        const std::string id = newId();
        std::int64_t rev = 0;
        for (int e = 0; e < kEdits; ++e) {
          auto r = client.request("PUT", "/api/projects/" + id, fileUpload("W" + std::to_string(e), rev), a.token);
          // A failed upload leaves rev as it was, so the next edit tries again on the same base.
          if (r.status == 200 || r.status == 201) rev = r.body["revision"];
        }
        std::lock_guard lock(finalMutex);
        finalRevision[id] = rev;
      }
    });
  }
  std::map<std::string, std::int64_t> seen;
  std::int64_t cursor = 0;
  Api reader(ports[1]);
  auto poll = [&] {
    auto r = reader.get("/api/projects?since=" + std::to_string(cursor), a.token);
    ASSERT_EQ(r.status, 200);
    // seen keeps the highest revision per id, because an item can appear in several polls.
    for (const auto& p : r.body["projects"]) seen[p["id"]] = std::max(seen[p["id"]], p["revision"].get<std::int64_t>());
    std::int64_t now = r.body["now"];
    EXPECT_GE(now, cursor) << "the cursor never goes back";
    cursor = now;
  };
  std::thread readerThread([&] {
    while (!done) poll();
  });
  for (auto& t : writers) t.join();
  done = true;
  readerThread.join();
  // One more poll after all writers have finished catches changes made after the reader's last
  // request.
  poll();
  ASSERT_EQ(finalRevision.size(), static_cast<std::size_t>(kWriters * kItems));
  for (const auto& [id, rev] : finalRevision) {
    EXPECT_EQ(rev, kEdits) << id;
    EXPECT_EQ(seen[id], rev) << id;
  }
}

TEST_F(Contract, AKilledServerLosesNothingItAcknowledged) {
  const std::string db = gBackend->separateDb("crash");
  const std::string logDir = gBackend->tempDir + "/crash";
  auto first =
      std::make_unique<ServerProcess>(std::vector<std::string>{"--db", db, "--limit-client", "100000"}, logDir);
  Api api1(first->port());
  auto a = createAccount(api1, *first, "sigurd");
  std::map<std::string, std::int64_t> acknowledged;
  std::string deleted;
  // Twenty items. i % 3 == 0 holds for seven of them (0, 3, …, 18), which get a second upload and
  // end at revision 2; the rest stay at revision 1.
  for (int i = 0; i < 20; ++i) {
    const std::string id = newId();
    auto r = api1.request("PUT", "/api/projects/" + id, fileUpload("Teil " + std::to_string(i), 0), a.token);
    ASSERT_EQ(r.status, 201);
    if (i % 3 == 0) {
      r = api1.request("PUT", "/api/projects/" + id, fileUpload("Teil " + std::to_string(i) + "b", 1), a.token);
      ASSERT_EQ(r.status, 200);
    }
    acknowledged[id] = r.body["revision"];
  }
  // The deleted item is the map's first key, the lowest id, deleted at its acknowledged revision.
  deleted = acknowledged.begin()->first;
  ASSERT_EQ(
      api1.request("DELETE", "/api/projects/" + deleted + "?baseRevision=" + std::to_string(acknowledged[deleted]),
                   std::nullopt, a.token)
          .status,
      200);
  const std::int64_t cursor = api1.get("/api/projects?since=0", a.token).body["now"];

  // SIGKILL gives the server no chance to shut down; the wait status must show that it died from
  // that signal.
  int status = first->kill(SIGKILL);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  first.reset();

  // The restart uses the same database and log directory.
  ServerProcess restarted({"--db", db, "--limit-client", "100000"}, logDir);
  Api api2(restarted.port());
  EXPECT_EQ(api2.get("/api/me", a.token).status, 200) << "the session survives";
  for (const auto& [id, rev] : acknowledged) {
    auto r = api2.get("/api/projects/" + id, a.token);
    if (id == deleted) {
      EXPECT_EQ(r.status, 404);
      continue;
    }
    ASSERT_EQ(r.status, 200) << id;
    EXPECT_EQ(r.body["revision"], rev) << id;
  }
  auto list = api2.get("/api/projects?since=0", a.token);
  // The list since 0 still has twenty entries, because the deleted item appears as a tombstone.
  EXPECT_EQ(list.body["projects"].size(), acknowledged.size());
  EXPECT_GE(list.body["now"].get<std::int64_t>(), cursor);
  // New changes after the restart get cursors beyond the old ones.
  ASSERT_EQ(api2.request("PUT", "/api/projects/" + newId(), fileUpload("Nach dem Neustart", 0), a.token).status, 201);
  // Since the cursor from before the crash, only the one item created after the restart is listed.
  EXPECT_EQ(api2.get("/api/projects?since=" + std::to_string(cursor), a.token).body["projects"].size(), 1u);
}

// ---------------------------------------------------------------- limits

TEST_F(Contract, GuessesAtAnAddressSlowDownButCannotLockTheOwnerOut) {
  // Behind a proxy that names the client: one guesser, the owner elsewhere.
  ServerProcess proxied({"--db", gBackend->separateDb("guesses"), "--trust-proxy"}, gBackend->tempDir + "/guesses");
  // With --trust-proxy the client is told apart by X-Forwarded-For, so the two Api objects count
  // as separate clients although both connect over loopback.
  Api guesser(proxied.port()), owner(proxied.port());
  guesser.setHeaders({{"X-Forwarded-For", "203.0.113.7"}});
  owner.setHeaders({{"X-Forwarded-For", "198.51.100.2"}});
  auto a = createAccount(owner, proxied, "theo");
  auto login = [&](Api& from, const std::string& password) {
    return from.request("POST", "/api/auth/login", json{{"email", a.email}, {"password", password}, {"device", ""}});
  };
  Reply last;
  int limited = 0;
  // Twelve wrong passwords from the guessing client; at least two of the answers, including the
  // last, must be 429.
  for (int i = 0; i < 12; ++i) {
    last = login(guesser, "falsch-" + std::to_string(i));
    if (last.status == 429) ++limited;
  }
  EXPECT_GE(limited, 2);
  EXPECT_EQ(last.status, 429);
  EXPECT_EQ(last.body.value("message", ""), "Zu viele Versuche. Bitte warte einen Moment.");
  // Even the right password from the guessing client is still refused.
  EXPECT_EQ(login(guesser, a.password).status, 429) << "the guesser stays walled off, right password or not";

  // The owner waits at most the slow-down's step, not the quarter of an hour.
  auto mine = login(owner, a.password);
  // The owner may meet the per-address slow-down. Retry-After must then be at most two seconds,
  // and after waiting that long the login succeeds.
  if (mine.status == 429) {
    const int wait = std::stoi(mine.header("Retry-After"));
    EXPECT_LE(wait, 2);
    std::this_thread::sleep_for(std::chrono::seconds(wait));
    mine = login(owner, a.password);
  }
  EXPECT_EQ(mine.status, 200) << mine.raw;
}

TEST_F(Contract, RepeatedAttemptsAreLimitedPerClient) {
  ServerProcess strict({"--db", gBackend->separateDb("strict"), "--limit-client", "3"}, gBackend->tempDir + "/strict");
  Api client(strict.port());
  std::vector<int> statuses;
  for (int i = 0; i < 5; ++i)
    statuses.push_back(client
                           .request("POST", "/api/auth/register",
                                    json{{"name", ""}, {"email", uniqueEmail("viele")}, {"password", "Passwort-123"}})
                           .status);
  // With a limit of 3, the first three registrations pass and the fourth and fifth get 429.
  EXPECT_EQ(statuses, (std::vector<int>{202, 202, 202, 429, 429}));
  EXPECT_EQ(client.request("POST", "/api/auth/resend", json{{"email", uniqueEmail("x")}}).status, 200)
      << "each kind of attempt has its own count";
}

// ---------------------------------------------------------------- pages

TEST_F(Contract, PasswordResetByMail) {
  auto a = account("ulla");
  auto form = api->get("/forgot");
  EXPECT_EQ(form.status, 200);
  EXPECT_NE(form.raw.find("Passwort vergessen"), std::string::npos);
  auto sent = api->rawRequest("POST", "/forgot", "email=" + httplib::detail::encode_query_param(a.email),
                              "application/x-www-form-urlencoded");
  EXPECT_EQ(sent.status, 200);
  // The account's confirmation mail came first, so the reset mail is the second one.
  const std::string link = linkIn(awaitMails(server(), a.email, 2).back().body, "/reset?token=");
  ASSERT_FALSE(link.empty());
  // The token is the link minus its "/reset?token=" prefix.
  const std::string token = link.substr(std::string("/reset?token=").size());
  // Showing the form twice does not use the link up.
  EXPECT_EQ(api->get(link).status, 200);
  auto page = api->get(link);
  EXPECT_EQ(page.status, 200);
  // The reset page is sent with Referrer-Policy no-referrer.
  EXPECT_EQ(page.header("Referrer-Policy"), "no-referrer");

  auto post = [&](const std::string& pw, const std::string& pw2) {
    return api->rawRequest("POST", "/reset",
                           "token=" + token + "&password=" + httplib::detail::encode_query_param(pw) +
                               "&password2=" + httplib::detail::encode_query_param(pw2),
                           "application/x-www-form-urlencoded");
  };
  // In order: mismatched passwords get 400 with a message, a short one gets 400, a matching pair
  // gets 200, and the same token used again gets 400.
  auto mismatch = post("Ganz-neues-Passwort", "Ganz-anderes-Passwort");
  EXPECT_EQ(mismatch.status, 400);
  EXPECT_NE(mismatch.raw.find("Die Passwörter stimmen nicht überein."), std::string::npos);
  EXPECT_EQ(post("kurz", "kurz").status, 400);
  EXPECT_EQ(post("Ganz-neues-Passwort", "Ganz-neues-Passwort").status, 200);
  EXPECT_EQ(post("Noch-ein-Passwort", "Noch-ein-Passwort").status, 400) << "the link works once";

  // After the reset, the old session and the old password both get 401, while the new password
  // signs in.
  EXPECT_EQ(api->get("/api/me", a.token).status, 401) << "a reset ends every session";
  EXPECT_EQ(api->request("POST", "/api/auth/login", json{{"email", a.email}, {"password", a.password}, {"device", ""}})
                .status,
            401);
  EXPECT_EQ(api->request("POST", "/api/auth/login",
                         json{{"email", a.email}, {"password", "Ganz-neues-Passwort"}, {"device", ""}})
                .status,
            200);

  // An unknown address gets the same page and no mail (the mail asked for
  // after it is handled after it).
  const std::string nobody = uniqueEmail("niemand");
  auto unknown = api->rawRequest("POST", "/forgot", "email=" + httplib::detail::encode_query_param(nobody),
                                 "application/x-www-form-urlencoded");
  EXPECT_EQ(unknown.status, 200);
  // The request for the unknown address goes first. Mails go out in order, so once the third mail
  // for a has arrived, that earlier request has been handled.
  api->rawRequest("POST", "/forgot", "email=" + httplib::detail::encode_query_param(a.email),
                  "application/x-www-form-urlencoded");
  ASSERT_EQ(awaitMails(server(), a.email, 3).size(), 3u);
  EXPECT_TRUE(mailsTo(server(), nobody).empty());
  // An invented token gets 400.
  EXPECT_EQ(api->get("/reset?token=erfunden").status, 400);
}

TEST_F(Contract, LegalPagesAndHealth) {
  // Each legal page is HTML with lang="de".
  for (const std::string page : {"/datenschutz", "/impressum", "/nutzungsbedingungen"}) {
    auto r = api->get(page);
    EXPECT_EQ(r.status, 200) << page;
    EXPECT_NE(r.header("Content-Type").find("text/html"), std::string::npos);
    EXPECT_NE(r.raw.find("lang=\"de\""), std::string::npos);
  }
  // The impressum shows the text of the file written in the environment setup.
  EXPECT_NE(api->get("/impressum").raw.find("Werkstatt Beispiel, Musterweg 1"), std::string::npos)
      << "the operator's file replaces the built-in text";
  EXPECT_NE(api->get("/datenschutz").raw.find("Datenschutzerklärung"), std::string::npos);
  auto health = api->get("/healthz");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body["status"], "ok");
  // An unknown API path gets 404 with a JSON message.
  auto missing = api->get("/api/gibtsnicht");
  EXPECT_EQ(missing.status, 404);
  EXPECT_FALSE(missing.body.value("message", "").empty());
}

TEST_F(Contract, HealthSaysUnavailableWhileTheDatabaseIsDown) {
  // Runs only on PostgreSQL.
  if (gBackend->name != "postgres") GTEST_SKIP() << "a PostgreSQL database is taken away from a running server";
  const std::string url = gBackend->separateDb("health");
  // The database name is the path of the URI.
  const std::size_t slash = url.find('/', url.find("://") + 3);
  const std::string name = url.substr(slash + 1, url.find('?', slash) - slash - 1);
  ServerProcess own({"--db", url}, gBackend->tempDir + "/health");
  Api client(own.port());
  ASSERT_EQ(client.get("/healthz").status, 200);

  // Connects through the shared server's URL. ALLOW_CONNECTIONS false blocks new connections to
  // the database, and pg_terminate_backend ends the existing ones, the server's pooled connection
  // among them.
  auto setConnections = [&](bool allowed) {
    pqxx::connection admin(gBackend->db);
    pqxx::nontransaction tx(admin);
    tx.exec0("ALTER DATABASE " + admin.quote_name(name) + " ALLOW_CONNECTIONS " + (allowed ? "true" : "false"));
    if (!allowed)
      tx.exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = " + tx.quote(name));
  };
  setConnections(false);
  for (int i = 0; i < 2; ++i) {  // the pooled connection found broken, then no new one
    auto down = client.get("/healthz");
    EXPECT_EQ(down.status, 503) << down.raw;
    EXPECT_FALSE(down.body.value("message", "").empty());
  }
  setConnections(true);
  EXPECT_EQ(client.get("/healthz").status, 200) << "the server connects again once the database is back";
}

// ---------------------------------------------------------------- updates

TEST_F(Contract, UpdateFeedOffersOnlyNewerSignedReleases) {
  const std::string dir = gBackend->tempDir + "/release-work";
  std::filesystem::create_directories(dir);
  const std::string releases = gBackend->tempDir + "/releases";
  // A real minisign key pair and signature, made by the minisign tool.
  ASSERT_EQ(std::system(("cd " + dir + " && minisign -G -W -p key.pub -s key.sec >/dev/null 2>&1").c_str()), 0);
  // The installer bytes include three non-text bytes; passing the length 22 keeps all of them in
  // the string.
  writeFile(dir + "/Kantholz_0.13.0_x64-setup.exe", std::string("MZ installer bytes \x01\x02\x03", 22));
  ASSERT_EQ(std::system(
                ("cd " + dir + " && minisign -S -s key.sec -m Kantholz_0.13.0_x64-setup.exe >/dev/null 2>&1").c_str()),
            0);
  // release add registers the installer under a version with notes. 0.12.0 is registered too, and
  // adding 0.13.0 a second time fails with status 2.
  auto added = runServer({"release", "add", "--releases", releases, "--version", "0.13.0", "--file",
                          dir + "/Kantholz_0.13.0_x64-setup.exe", "--notes", "- Schneller\n- Neue Haken"},
                         dir + "/cli");
  ASSERT_EQ(added.exitCode, 0) << added.err;
  writeFile(dir + "/old.exe", "alt");
  ASSERT_EQ(std::system(("cd " + dir + " && minisign -S -s key.sec -m old.exe >/dev/null 2>&1").c_str()), 0);
  ASSERT_EQ(runServer({"release", "add", "--releases", releases, "--version", "0.12.0", "--file", dir + "/old.exe"},
                      dir + "/cli")
                .exitCode,
            0);
  EXPECT_EQ(runServer({"release", "add", "--releases", releases, "--version", "0.13.0", "--file", dir + "/old.exe"},
                      dir + "/cli")
                .exitCode,
            2)
      << "a version is registered once";

  // A client at 0.12.1 is offered 0.13.0, the highest registered version, not the older 0.12.0.
  auto offer = api->get("/api/updates/windows-x86_64/0.12.1");
  ASSERT_EQ(offer.status, 200) << offer.raw;
  EXPECT_EQ(offer.body["version"], "0.13.0");
  EXPECT_EQ(offer.body["notes"], "- Schneller\n- Neue Haken");
  EXPECT_TRUE(offer.body["pub_date"].is_string());
  const json pkg = offer.body["platforms"]["windows-x86_64"];
  ASSERT_TRUE(pkg.is_object()) << offer.raw;
  const std::string url = pkg["url"];
  // The path starts at the first '/' after the scheme and host, so the download goes through the
  // test's own client.
  const std::string path = url.substr(url.find('/', std::string("http://").size()));
  auto download = api->get(path);
  ASSERT_EQ(download.status, 200);
  EXPECT_EQ(download.raw, readFile(dir + "/Kantholz_0.13.0_x64-setup.exe"));

  // The signature is the Base64 of the minisign file; minisign accepts it
  // for the downloaded bytes.
  writeFile(dir + "/downloaded.exe", download.raw);
  writeFile(dir + "/signature.b64", pkg["signature"].get<std::string>());
  // The decoded signature is written to the .minisig file that minisign -V looks for beside the
  // downloaded file.
  ASSERT_EQ(std::system(("cd " + dir + " && base64 -d signature.b64 > downloaded.exe.minisig").c_str()), 0);
  EXPECT_EQ(std::system(("cd " + dir + " && minisign -V -p key.pub -m downloaded.exe >/dev/null 2>&1").c_str()), 0);

  // 204 means no update: the same version or a newer one.
  for (const std::string current : {"0.13.0", "0.13.1", "1.0.0"})
    EXPECT_EQ(api->get("/api/updates/windows-x86_64/" + current).status, 204) << current;
  EXPECT_EQ(api->get("/api/updates/windows-x86_64/0.13.0-rc.1").status, 200) << "a pre-release is older";
  // An unregistered platform gets 204, and a version that does not parse gets 400.
  EXPECT_EQ(api->get("/api/updates/linux-aarch64/0.1.0").status, 204);
  EXPECT_EQ(api->get("/api/updates/windows-x86_64/banane").status, 400);
  // Only the registered installer is served, nothing else of the folder.
  EXPECT_EQ(api->get("/downloads/windows-x86_64/0.13.0/release.json").status, 404);
  // An encoded path that leaves the release folder gets 404.
  EXPECT_EQ(api->get("/downloads/windows-x86_64/0.13.0/..%2f..%2fshared.sqlite").status, 404);
}

// ---------------------------------------------------------------- logs

TEST_F(Contract, TheLogHoldsNoTokenOrPassword) {
  auto a = account("vera");
  // A failed login with a known wrong password, then a request that carries the token.
  api->request("POST", "/api/auth/login",
               json{{"email", a.email}, {"password", "falsches-Passwort-vera"}, {"device", ""}});
  api->get("/api/projects/" + newId(), a.token);
  const std::string out = server().stdoutText();
  const std::string err = server().stderrText();
  // Mails are printed on purpose (--mail log); everything else must be clean.
  std::string outsideMails;
  std::size_t pos = 0;
  // Collects stdout outside the mail blocks: text up to the next mail start, then a jump to that
  // mail's end marker. The loop stops when either marker is missing.
  while (true) {
    std::size_t start = out.find("--- Mail an ", pos);
    outsideMails += out.substr(pos, start == std::string::npos ? std::string::npos : start - pos);
    if (start == std::string::npos) break;
    pos = out.find("--- Ende der Mail ---", start);
    if (pos == std::string::npos) break;
  }
  for (const std::string& secret : {a.token, a.password, std::string("falsches-Passwort-vera")}) {
    EXPECT_EQ(outsideMails.find(secret), std::string::npos);
    EXPECT_EQ(err.find(secret), std::string::npos);
  }
  // The token must not appear anywhere in stdout, mails included, and stderr must not contain
  // "token=" at all.
  EXPECT_EQ(out.find(a.token), std::string::npos) << "session tokens never appear, not even in mails";
  EXPECT_EQ(err.find("token="), std::string::npos);
}

}  // namespace
