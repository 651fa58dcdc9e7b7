// The session flow, the sign-in screen's model and the account dialog's
// model against the real server, with the window and the editor as small
// recording fakes.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "editor/settings_store.h"
#include "library/account_flow.h"
#include "library/credentials.h"
#include "library/session_flow.h"
#include "library/sign_in_flow.h"
#include "raw_peer.h"
#include "support.h"
#include "tcp_proxy.h"

using namespace kantholz::library;
using namespace kantholz::test;
using namespace std::chrono_literals;

namespace {

// In-memory settings: read answers nullopt only for a key never written, so a key written as ""
// stays distinct from an absent one, which the sign-out check on kUserKey relies on.
class Settings : public kantholz::editor::SettingsStore {
 public:
  std::optional<std::string> read(const std::string& key) override {
    auto it = entries.find(key);
    if (it == entries.end()) return std::nullopt;
    return it->second;
  }
  void write(const std::string& key, const std::string& text) override { entries[key] = text; }
  std::map<std::string, std::string> entries;
};

// Credential store fake: saves and clears count every call, including those that then throw
// because broken is set; authInfo hands back the configured api and token.
class Credentials : public CredentialStore {
 public:
  QString api;
  std::optional<QString> token;
  bool broken = false;  // no Secret Service
  int saves = 0, clears = 0;

  QCoro::Task<AuthInfo> authInfo() override { co_return AuthInfo{api, QStringLiteral("Kantholz auf testhost"), token}; }
  QCoro::Task<> authSave(QString t) override {
    ++saves;
    // Throws after counting and before storing, so a broken store leaves token unchanged.
    if (broken) throw CredentialError("Der Schlüsselbund ist nicht erreichbar.");
    token = t;
    co_return;
  }
  QCoro::Task<> authClear() override {
    ++clears;
    if (broken) throw CredentialError("Der Schlüsselbund ist nicht erreichbar.");
    token.reset();
    co_return;
  }
};

// Records what the session flow shows: signIn and account point at the live flows until hide or
// close resets them, and the counters let tests check how often each call came.
class View : public SessionView {
 public:
  SignInFlow* signIn = nullptr;
  AccountFlow* account = nullptr;
  std::optional<AccountUser> user;
  bool offline = false;
  int hidden = 0, closedAccount = 0, toldRunOnly = 0;

  void showSignIn(SignInFlow& flow) override { signIn = &flow; }
  void hideSignIn() override {
    signIn = nullptr;
    ++hidden;
  }
  void setAccount(const std::optional<AccountUser>& u, bool off) override {
    user = u;
    offline = off;
  }
  void showAccount(AccountFlow& flow) override { account = &flow; }
  void closeAccount() override {
    account = nullptr;
    ++closedAccount;
  }
  void tellSessionForThisRunOnly() override { ++toldRunOnly; }
};

// Host fake that keeps the store the session hands over (null after teardown) and counts autosave
// flushes and home-screen requests.
class Host : public LibraryHost {
 public:
  LibraryStore* store = nullptr;
  int flushes = 0, homes = 0;
  QCoro::Task<> flushAutosave() override {
    ++flushes;
    co_return;
  }
  void setStore(LibraryStore* s) override { store = s; }
  void showHome() override { ++homes; }
};

// Builds one SessionFlow over the fakes and runs prepare before any test step; each rig gets its
// own temporary folder for the item database.
struct Rig {
  Settings settings;
  Credentials credentials;
  View view;
  Host host;
  std::unique_ptr<SessionFlow> flow;

  Rig(QString api, std::optional<QString> token, std::chrono::milliseconds offlineCheck = 60s) {
    credentials.api = std::move(api);
    credentials.token = std::move(token);
    SessionOptions options;
    options.offlineCheck = offlineCheck;
    // The short close limit keeps the window-close test quick; the hour-long sync delay and period
    // put timed synchronisation far beyond a test's run.
    options.closeLimit = 500ms;
    options.store.folder = tempFolder("kantholz-session");
    options.store.syncDelay = 1h;
    options.store.syncPeriod = 1h;
    flow = std::make_unique<SessionFlow>(credentials, settings, view, host, options);
    run(flow->prepare());
  }
  ~Rig() {
    // The store can be null here, e.g. after a sign-out with no new sign-in, so it is closed only
    // when present.
    if (flow->store()) run(flow->store()->close());
  }
};

}  // namespace

// Each test gets a fresh account on the shared server; server is declared first because newAccount
// needs it during member initialisation.
class Session : public ::testing::Test {
 protected:
  TestServer& server = sharedServer();
  TestAccount account = newAccount(server, "sitzung");
};

TEST_F(Session, StoredTokenStartsTheSessionWithoutSignIn) {
  Rig rig(server.base(), QString::fromStdString(account.token));
  // With a valid stored token, checkSession returns an online state and leaves the user cached in
  // settings under kUserKey.
  auto state = run(rig.flow->checkSession());
  ASSERT_TRUE(state);
  EXPECT_FALSE(state->offline);
  EXPECT_EQ(state->user.email, account.email);
  EXPECT_EQ(userFromJson(rig.settings.entries.at(kUserKey))->id, account.userId);
  int ready = 0, started = 0;
  QObject::connect(rig.flow.get(), &SessionFlow::readyToShow, [&] { ++ready; });
  QObject::connect(rig.flow.get(), &SessionFlow::sessionStarted, [&] { ++started; });
  // The signals are connected before begin so each emission is counted.
  run(rig.flow->begin(state));
  EXPECT_EQ(ready, 1);
  EXPECT_EQ(started, 1);
  EXPECT_EQ(rig.view.signIn, nullptr);
  ASSERT_TRUE(rig.view.user);
  EXPECT_FALSE(rig.view.offline);
  ASSERT_NE(rig.host.store, nullptr);
  EXPECT_EQ(rig.host.homes, 1);
  // The database file name carries the user id, so each user gets a separate library file.
  EXPECT_TRUE(rig.host.store->databasePath().endsWith(
      QStringLiteral("kantholz-projekte-%1.sqlite").arg(QString::fromStdString(account.userId))));
}

TEST_F(Session, SignInFromTheScreenStoresTheTokenAndOpensTheLibrary) {
  Rig rig(server.base(), std::nullopt);
  // No stored token means no state and, unlike a refused token, no expiry.
  auto state = run(rig.flow->checkSession());
  EXPECT_FALSE(state);
  EXPECT_FALSE(rig.flow->expired());
  bool screenUpWhenReady = false;
  QObject::connect(rig.flow.get(), &SessionFlow::readyToShow, [&] { screenUpWhenReady = rig.view.signIn != nullptr; });
  // begin is kept as an unfinished task rather than run to completion; the sign-in screen is
  // already up once it has started.
  auto beginning = rig.flow->begin(state);
  ASSERT_NE(rig.view.signIn, nullptr);
  EXPECT_TRUE(screenUpWhenReady);
  EXPECT_EQ(rig.view.signIn->notice(), "");
  int cleared = 0;
  QObject::connect(rig.view.signIn, &SignInFlow::passwordsCleared, [&] { ++cleared; });
  // The spaces around the e-mail are trimmed before it is stored as the last e-mail.
  run(rig.view.signIn->submitLogin(QString::fromStdString("  " + account.email + " "),
                                   QString::fromStdString(account.password)));
  EXPECT_EQ(cleared, 1);
  ASSERT_TRUE(waitUntil([&] { return rig.host.store != nullptr; }));
  EXPECT_EQ(rig.view.hidden, 1);
  EXPECT_EQ(rig.credentials.saves, 1);
  ASSERT_TRUE(rig.credentials.token);
  EXPECT_EQ(rig.flow->api().token(), rig.credentials.token);
  EXPECT_EQ(rig.settings.entries.at(kLastEmailKey), account.email);
  EXPECT_EQ(rig.view.user->id, account.userId);
  EXPECT_EQ(rig.view.toldRunOnly, 0);
  // The token lives in the credential store and in memory only: not in the
  // settings, not in the item database.
  const std::string token = rig.credentials.token->toStdString();
  for (const auto& [key, text] : rig.settings.entries) EXPECT_EQ(text.find(token), std::string::npos) << key;
  // Syncing first puts data on disk; then both the database and its write-ahead log are scanned
  // for the token text.
  run(rig.host.store->sync());
  const QString db = rig.host.store->databasePath();
  for (const QString& file : {db, db + "-wal"}) {
    const std::string bytes = readFile(file.toStdString());
    EXPECT_EQ(bytes.find(token), std::string::npos) << file.toStdString();
  }
}

TEST_F(Session, RefusedStoredTokenIsRemovedAndTheNoticeSaysSo) {
  // The server refuses this made-up token, so checkSession clears it from the store and from
  // memory and flags expiry.
  Rig rig(server.base(), QStringLiteral("abgelaufen"));
  auto state = run(rig.flow->checkSession());
  EXPECT_FALSE(state);
  EXPECT_TRUE(rig.flow->expired());
  EXPECT_EQ(rig.credentials.clears, 1);
  EXPECT_FALSE(rig.credentials.token);
  EXPECT_FALSE(rig.flow->api().token());
  auto beginning = rig.flow->begin(state);
  ASSERT_NE(rig.view.signIn, nullptr);
  EXPECT_EQ(rig.view.signIn->notice(), kSessionExpiredNotice);
}

TEST_F(Session, StartWithoutServerWorksOfflineAndGoesOnlineWhenItReturns) {
  TcpProxy proxy(0);  // the server is out of reach at start
  // A 200 ms offline check brings the return to online within the test's waits.
  Rig rig(QStringLiteral("http://127.0.0.1:%1").arg(proxy.port()), QString::fromStdString(account.token), 200ms);
  const AccountUser cached{account.userId, account.email, "Zwischengespeichert", 1};
  // The cached user goes into settings before checkSession so the offline start has a user to
  // show.
  rig.settings.entries[kUserKey] = userToJson(cached);
  auto state = run(rig.flow->checkSession());
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->offline);
  EXPECT_EQ(state->user, cached);
  run(rig.flow->begin(state));
  EXPECT_TRUE(rig.view.offline);
  ASSERT_NE(rig.host.store, nullptr);
  EXPECT_TRUE(waitUntil([&] { return rig.host.store->state() == SyncState::Offline; }));
  // The next check after the server is back turns the session online and syncs.
  proxy.setUpstream(server.port());
  ASSERT_TRUE(waitUntil([&] { return !rig.view.offline; }, 5s));
  EXPECT_FALSE(rig.flow->offline());
  EXPECT_EQ(rig.view.user->name, "sitzung");  // the server's user replaces the cached one
  EXPECT_TRUE(waitUntil([&] { return rig.host.store->synced() && rig.host.store->state() == SyncState::Idle; }));
}

TEST_F(Session, OfflineStartWithoutCachedUserShowsAnEmptyUser) {
  TcpProxy proxy(0);
  Rig rig(QStringLiteral("http://127.0.0.1:%1").arg(proxy.port()), QString::fromStdString(account.token));
  auto state = run(rig.flow->checkSession());
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->offline);
  // With no cached user and no server the state carries a default AccountUser, and the library
  // opens under an offline database name.
  EXPECT_EQ(state->user, AccountUser{});
  run(rig.flow->begin(state));
  EXPECT_TRUE(rig.host.store->databasePath().endsWith("kantholz-projekte-offline.sqlite"));
}

TEST_F(Session, OfflineSessionWhoseTokenIsRefusedLaterSignsOut) {
  TcpProxy proxy(0);
  // The server cannot judge this token at start, since the proxy has no upstream yet.
  Rig rig(QStringLiteral("http://127.0.0.1:%1").arg(proxy.port()), QStringLiteral("längst-ungültig"), 200ms);
  auto state = run(rig.flow->checkSession());
  run(rig.flow->begin(state));
  proxy.setUpstream(server.port());
  ASSERT_TRUE(waitUntil([&] { return rig.view.signIn != nullptr; }, 5s));
  EXPECT_EQ(rig.view.signIn->notice(), kSessionExpiredNotice);
  EXPECT_EQ(rig.host.store, nullptr);
  EXPECT_FALSE(rig.view.user);
  // Sign-out writes an empty string rather than removing the key, so at() still finds it.
  EXPECT_EQ(rig.settings.entries.at(kUserKey), "");
}

TEST_F(Session, SignOutEndsTheSessionAndAnotherUserGetsTheirOwnLibrary) {
  Rig rig(server.base(), QString::fromStdString(account.token));
  run(rig.flow->begin(run(rig.flow->checkSession())));
  LibraryStore* first = rig.host.store;
  ASSERT_NE(first, nullptr);
  const QString firstPath = first->databasePath();
  const std::string oldToken = rig.flow->api().token()->toStdString();
  // logout is kept as a task while the test waits for the sign-in screen to return.
  auto out = rig.flow->logout();
  ASSERT_TRUE(waitUntil([&] { return rig.view.signIn != nullptr; }));
  EXPECT_EQ(rig.view.signIn->notice(), "");
  EXPECT_EQ(rig.host.store, nullptr);
  EXPECT_GE(rig.host.flushes, 1);
  EXPECT_FALSE(rig.view.user);
  EXPECT_FALSE(rig.credentials.token);
  EXPECT_FALSE(rig.flow->api().token());
  // 401 for the old token shows the session ended on the server as well, not only locally.
  EXPECT_EQ(server.api().get("/api/me", oldToken).status, 401);  // the server was told

  TestAccount other = newAccount(server, "andere");
  run(rig.view.signIn->submitLogin(QString::fromStdString(other.email), QString::fromStdString(other.password)));
  ASSERT_TRUE(waitUntil([&] { return rig.host.store != nullptr; }));
  EXPECT_EQ(rig.view.user->id, other.userId);
  // A second user signing in on the same rig gets a different database path.
  EXPECT_NE(rig.host.store->databasePath(), firstPath);
}

TEST_F(Session, RefusedSessionDuringSyncSignsOutOnce) {
  Rig rig(server.base(), QString::fromStdString(account.token));
  run(rig.flow->begin(run(rig.flow->checkSession())));
  // Another device ends every session; the next synchronisation is refused.
  server.api().request("POST", "/api/me/logout-all", json::object(), signInAgain(server, account, "anderes Gerät"));
  auto syncing = rig.host.store->sync();
  ASSERT_TRUE(waitUntil([&] { return rig.view.signIn != nullptr; }));
  EXPECT_EQ(rig.view.signIn->notice(), kSessionExpiredNotice);
  // Exactly one clear: the refused sync leads to a single sign-out.
  EXPECT_EQ(rig.credentials.clears, 1);
}

TEST_F(Session, WithoutACredentialStoreTheSessionLastsThisRunAndIsToldOnce) {
  Rig rig(server.base(), std::nullopt);
  // Set after the rig is built, so only calls from here on throw.
  rig.credentials.broken = true;
  auto beginning = rig.flow->begin(std::nullopt);
  run(rig.view.signIn->submitLogin(QString::fromStdString(account.email), QString::fromStdString(account.password)));
  ASSERT_TRUE(waitUntil([&] { return rig.host.store != nullptr; }));
  EXPECT_TRUE(rig.flow->sessionForThisRunOnly());
  EXPECT_EQ(rig.view.toldRunOnly, 1);
  // The failed save does not stop the sign-in; the token stays in memory.
  EXPECT_TRUE(rig.flow->api().token());  // the session works all the same
  auto out = rig.flow->logout();
  ASSERT_TRUE(waitUntil([&] { return rig.view.signIn != nullptr; }));
  run(rig.view.signIn->submitLogin(QString::fromStdString(account.email), QString::fromStdString(account.password)));
  ASSERT_TRUE(waitUntil([&] { return rig.host.store != nullptr; }));
  // The second sign-in in the same run also fails to save, yet the notice count stays at one.
  EXPECT_EQ(rig.view.toldRunOnly, 1);
}

TEST_F(Session, WindowCloseWaitsAtMostTheLimit) {
  RawPeer silent;
  // The peer holds its answer 5000 ms, well past the 500 ms close limit set in Rig.
  silent.answer(httpAnswer(200, R"({"projects":[],"now":1})"), 5000);  // answers far too late
  Rig rig(QString::fromStdString(silent.base()), QStringLiteral("t"));
  rig.flow->api().setTimeLimit(1s);  // so that closing the store afterwards is quick
  // startSession gets a made-up user directly, skipping checkSession against the silent peer.
  run(rig.flow->startSession(SessionState{AccountUser{"u1", "a@b.de", "", 0}, false}));
  QElapsedTimer t;
  t.start();
  run(rig.flow->beforeClose());
  // 1500 ms leaves margin over the 500 ms limit while staying far below the 5000 ms delay.
  EXPECT_LT(t.elapsed(), 1500);  // the limit is 500 ms here
  EXPECT_EQ(rig.host.flushes, 1);
}

// ------------------------------------------------------------ the sign-in screen

class SignIn : public Session {
 protected:
  // Tests the sign-in model without SessionFlow; flow is built from api, credentials and settings,
  // so they are declared before it and thus initialised first.
  Settings settings;
  Credentials credentials;
  ApiClient api{server.base()};
  SignInFlow flow{api, credentials, settings, QStringLiteral("Kantholz auf testhost"), QString()};
  int requests = 0;

  void SetUp() override {
    // Counting started requests proves that local checks stop a submission before it reaches the
    // network.
    QObject::connect(&api, &ApiClient::requestStarted, [this](const QString&, const QString&) { ++requests; });
  }
};

TEST_F(SignIn, EmptyPasswordSendsNothing) {
  run(flow.submitLogin(QString::fromStdString(account.email), QString()));
  EXPECT_EQ(requests, 0);
  EXPECT_EQ(flow.fieldError(SignInField::LoginPassword), "Bitte dein Passwort eingeben.");
  EXPECT_EQ(flow.fieldError(SignInField::LoginEmail), "");
  // The second submission clears the first one's password error before checking again.
  run(flow.submitLogin(QStringLiteral("keine-adresse"), QStringLiteral("x")));
  EXPECT_EQ(flow.fieldError(SignInField::LoginEmail), "Bitte eine gültige E-Mail-Adresse eingeben.");
  EXPECT_EQ(flow.fieldError(SignInField::LoginPassword), "");  // cleared at the start of the submission
  EXPECT_EQ(requests, 0);
}

TEST_F(SignIn, RegistrationShowsEveryFailingRuleAtOnce) {
  // "max@beispiel" has no dot in the domain, "123456789" has nine characters and the repeat
  // differs, so all three fields fail in one pass.
  run(flow.submitRegister(QStringLiteral("Max"), QStringLiteral("max@beispiel"), QStringLiteral("123456789"),
                          QStringLiteral("12345678X")));
  EXPECT_EQ(requests, 0);
  EXPECT_EQ(flow.fieldError(SignInField::RegisterEmail), "Bitte eine gültige E-Mail-Adresse eingeben.");
  EXPECT_EQ(flow.fieldError(SignInField::RegisterPassword), "Mindestens 10 Zeichen.");
  EXPECT_EQ(flow.fieldError(SignInField::RegisterRepeat), "Die Passwörter stimmen nicht überein.");
}

TEST_F(SignIn, RegistrationLeadsToVerifyAndNotVerifiedSignInToo) {
  const std::string email = uniqueEmail("neu");
  QString loginField;
  int registrationCleared = 0;
  QObject::connect(&flow, &SignInFlow::loginEmailSet, [&](const QString& e) { loginField = e; });
  QObject::connect(&flow, &SignInFlow::registrationCleared, [&] { ++registrationCleared; });
  // The leading space in the e-mail is trimmed, as the verify and login values show.
  run(flow.submitRegister(QStringLiteral("Neu"), QString::fromStdString(" " + email), QStringLiteral("lang-genug-123"),
                          QStringLiteral("lang-genug-123")));
  EXPECT_EQ(flow.view(), SignInView::Verify);
  EXPECT_EQ(flow.verifyEmail().toStdString(), email);
  EXPECT_EQ(loginField.toStdString(), email);
  EXPECT_EQ(registrationCleared, 1);
  EXPECT_EQ(settings.entries.at(kLastEmailKey), email);

  flow.showView(SignInView::Login);
  // Signing in to the unverified account also leads to the verify view rather than to an error.
  run(flow.submitLogin(QString::fromStdString(email), QStringLiteral("lang-genug-123")));
  EXPECT_EQ(flow.view(), SignInView::Verify);
  EXPECT_EQ(flow.verifyEmail().toStdString(), email);
  const auto before = mailsTo(server.process(), email).size();
  run(flow.resend());
  EXPECT_EQ(flow.status(SignInView::Verify), (StatusLine{QStringLiteral("Neue Mail ist unterwegs."), true}));
  // The count is taken before resend so exactly one new mail is expected.
  EXPECT_TRUE(waitUntil([&] { return mailsTo(server.process(), email).size() == before + 1; }))
      << "the mail goes out after the answer";
}

TEST_F(SignIn, RefusalsGoToTheirFieldOrTheStatusLine) {
  run(flow.submitLogin(QString::fromStdString(account.email), QStringLiteral("falsches-passwort")));
  EXPECT_EQ(flow.fieldError(SignInField::LoginPassword), "E-Mail oder Passwort ist falsch.");
  EXPECT_FALSE(flow.busy(SignInView::Login));

  const QString tooLong(1100, QLatin1Char('x'));
  // 1100 characters pass the local minimum, so the server's refusal is mapped onto the password
  // field; the status text is printed on failure.
  run(flow.submitRegister(QString(), QString::fromStdString(uniqueEmail("lang")), tooLong, tooLong));
  EXPECT_EQ(flow.fieldError(SignInField::RegisterPassword), "Das Passwort ist zu lang.")
      << flow.status(SignInView::Register).text.toStdString();
  // The sign-in form's error stays where it was.
  EXPECT_EQ(flow.fieldError(SignInField::LoginPassword), "E-Mail oder Passwort ist falsch.");

  // Port 1 on loopback normally has no listener, so the connection fails and the status line shows
  // the no-connection message.
  ApiClient nowhere(QStringLiteral("http://127.0.0.1:1"));
  SignInFlow offline(nowhere, credentials, settings, QStringLiteral("x"), QString());
  run(offline.submitLogin(QString::fromStdString(account.email), QStringLiteral("egal-egal")));
  EXPECT_EQ(offline.status(SignInView::Login).text, kNoConnectionMessage);
  EXPECT_FALSE(offline.status(SignInView::Login).ok);
}

TEST_F(SignIn, BusyWhileTheRequestRuns) {
  bool busyDuring = false;
  // The check runs from requestStarted, that is while the request is in flight.
  QObject::connect(&api, &ApiClient::requestStarted,
                   [&](const QString&, const QString&) { busyDuring = flow.busy(SignInView::Login); });
  run(flow.submitLogin(QString::fromStdString(account.email), QString::fromStdString(account.password)));
  EXPECT_TRUE(busyDuring);
  EXPECT_FALSE(flow.busy(SignInView::Login));
}

// ------------------------------------------------------------ the account dialog

class AccountDialog : public Session {
 protected:
  // The client starts with the fixture account's token, so the dialog acts as that signed-in
  // session.
  ApiClient api{server.base(), QString::fromStdString(account.token)};
  AccountFlow flow{api};
  std::vector<QString> signedOut;
  void SetUp() override {
    QObject::connect(&flow, &AccountFlow::signedOut, [this](const QString& m) { signedOut.push_back(m); });
  }
};

TEST_F(AccountDialog, LoadsProfileAndDevicesAndSavesTheName) {
  // A second session for the same account, so the device list has two entries.
  const std::string other = signInAgain(server, account, "Werkstatt-PC");
  run(flow.load());
  ASSERT_EQ(flow.loadState(), AccountFlow::Load::Ready);
  EXPECT_EQ(flow.user().email, account.email);
  ASSERT_EQ(flow.sessions().size(), 2u);
  EXPECT_TRUE(flow.sessions()[0].current);
  EXPECT_EQ(flow.sessions()[1].device, "Werkstatt-PC");
  EXPECT_TRUE(flow.sessions()[1].lastUsedAt);

  std::optional<AccountUser> updated;
  QObject::connect(&flow, &AccountFlow::updated, [&](const AccountUser& u) { updated = u; });
  run(flow.saveName(QStringLiteral("Erika")));
  EXPECT_EQ(flow.message(AccountForm::Profile), (StatusLine{QStringLiteral("Gespeichert."), true}));
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->name, "Erika");

  // The own device has no "Abmelden"; another one disappears after it.
  run(flow.endSession(flow.sessions()[0].id));
  EXPECT_EQ(flow.sessions().size(), 2u);
  run(flow.endSession(flow.sessions()[1].id));
  EXPECT_EQ(flow.sessions().size(), 1u);
  // The ended device's token is refused by the server afterwards.
  EXPECT_EQ(server.api().get("/api/me", other).status, 401);
}

TEST_F(AccountDialog, PasswordChangeChecksFirstAndShowsTheServersText) {
  run(flow.load());
  // Empty and too-short inputs are rejected before any request; the wrong current password is
  // refused by the server.
  run(flow.changePassword(QString(), QStringLiteral("neues-passwort-1")));
  EXPECT_EQ(flow.message(AccountForm::Password).text, "Bitte dein aktuelles Passwort eingeben.");
  run(flow.changePassword(QStringLiteral("x"), QStringLiteral("kurz")));
  EXPECT_EQ(flow.message(AccountForm::Password).text, "Das neue Passwort muss mindestens 10 Zeichen lang sein.");
  run(flow.changePassword(QStringLiteral("nicht-das-richtige"), QStringLiteral("neues-passwort-1")));
  EXPECT_EQ(flow.message(AccountForm::Password),
            (StatusLine{QStringLiteral("Das aktuelle Passwort ist falsch."), false}));

  signInAgain(server, account, "Laptop");
  run(flow.load());
  EXPECT_EQ(flow.sessions().size(), 2u);
  int formCleared = 0;
  QObject::connect(&flow, &AccountFlow::passwordFormCleared, [&] { ++formCleared; });
  // With the right password the change succeeds, the form is cleared once and the session list is
  // reloaded.
  run(flow.changePassword(QString::fromStdString(account.password), QStringLiteral("neues-passwort-1")));
  EXPECT_TRUE(flow.message(AccountForm::Password).ok);
  EXPECT_EQ(formCleared, 1);
  EXPECT_EQ(flow.sessions().size(), 1u);  // the list is loaded again: the others are gone
}

TEST_F(AccountDialog, DeletionAndSignOutEverywhereEndTheSession) {
  run(flow.load());
  // Empty and wrong passwords leave the session alone; only the successful deletion emits
  // signedOut.
  run(flow.deleteAccount(QString()));
  EXPECT_EQ(flow.message(AccountForm::Delete).text, "Bitte dein Passwort eingeben.");
  run(flow.deleteAccount(QStringLiteral("falsch-falsch")));
  EXPECT_EQ(flow.message(AccountForm::Delete).text, "Das Passwort ist falsch.");
  EXPECT_TRUE(signedOut.empty());
  run(flow.deleteAccount(QString::fromStdString(account.password)));
  ASSERT_EQ(signedOut.size(), 1u);
  EXPECT_EQ(signedOut[0], "Dein Konto wurde gelöscht.");

  // A separate account, because the first one is deleted by now.
  TestAccount second = newAccount(server, "zweite");
  ApiClient api2(server.base(), QString::fromStdString(second.token));
  AccountFlow flow2(api2);
  std::vector<QString> out;
  QObject::connect(&flow2, &AccountFlow::signedOut, [&](const QString& m) { out.push_back(m); });
  run(flow2.logoutEverywhere());
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], "Du wurdest auf allen Geräten abgemeldet.");
  EXPECT_EQ(server.api().get("/api/me", second.token).status, 401);
  // The next load finds the session gone.
  run(flow2.load());
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1], kSessionExpiredNotice);
}

TEST_F(AccountDialog, UnreadableAccountShowsTheErrorText) {
  RawPeer peer;
  // The body is valid JSON but sessions is a string, so the account cannot be read and the generic
  // error text is shown.
  peer.answer(httpAnswer(200, R"({"user":{"id":1},"sessions":"viele"})"));
  ApiClient bad(QString::fromStdString(peer.base()), QStringLiteral("t"));
  AccountFlow f(bad);
  run(f.load());
  EXPECT_EQ(f.loadState(), AccountFlow::Load::Failed);
  EXPECT_EQ(f.loadError(), "Das Konto konnte nicht geladen werden.");
  // answer replaces the reply for following requests; a 503 with a message field shows that
  // message.
  peer.answer(httpAnswer(503, R"({"message":"Wartung"})"));
  run(f.load());
  EXPECT_EQ(f.loadError(), "Wartung");
}

// ------------------------------------------------------------ small rules

TEST(AccountRules, EmailAddresses) {
  // Surrounding spaces and non-ASCII letters are accepted.
  for (const char* good : {"a@b.de", " max.muster@beispiel.co.uk ", "ö@ü.info"})
    EXPECT_TRUE(isValidEmail(QString::fromUtf8(good))) << good;
  // Rejected: empty text, no dot in the domain, a one-letter last label, an empty local part or
  // domain label, spaces, and doubled or repeated @.
  for (const char* bad : {"", "a@b", "a@b.d", "@b.de", "a@.de", "a b@c.de", "a@@b.de", "a@b@c.de", "a@b.d e"})
    EXPECT_FALSE(isValidEmail(QString::fromUtf8(bad))) << bad;
}

TEST(AccountRules, DisplayNameAndAvatar) {
  EXPECT_EQ(displayName({"1", "erika@beispiel.de", "Erika M.", 0}), "Erika M.");
  // Without a name, the part of the e-mail before @ stands in; the avatar letter is its first
  // character in upper case, non-ASCII letters included.
  EXPECT_EQ(displayName({"1", "erika@beispiel.de", "", 0}), "erika");
  EXPECT_EQ(avatarLetter({"1", "erika@beispiel.de", "", 0}), "E");
  EXPECT_EQ(avatarLetter({"1", "x@y.de", "ülrich", 0}), "Ü");
  // With neither name nor e-mail the fallback is "Konto".
  EXPECT_EQ(displayName({"", "", "", 0}), "Konto");
  // Formats as day.month.year, hour:minute with leading zeros, from a local date and time.
  EXPECT_EQ(formatLastUsed(QDateTime(QDate(2026, 12, 13), QTime(14, 5)).toMSecsSinceEpoch()), "13.12.2026, 14:05");
}

TEST(AccountRules, UserCacheReadsOnlyUsers) {
  const AccountUser u{"id-1", "a@b.de", "A", 17};
  // A user survives a round trip through JSON unchanged.
  EXPECT_EQ(userFromJson(userToJson(u)), u);
  // Empty text, broken JSON and an object with only a numeric id all read as no user.
  EXPECT_FALSE(userFromJson(""));
  EXPECT_FALSE(userFromJson("{kaputt"));
  EXPECT_FALSE(userFromJson(R"({"id":3})"));
}
