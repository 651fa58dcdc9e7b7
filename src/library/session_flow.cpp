/*
 * Runs the session over one ApiClient made by prepare(), which must come first because every other
 * method dereferences api_. checkSession() sorts the stored token into online, offline or gone.
 * begin() and signOut() both end in signIn() followed by startSession(), which opens the user's
 * store and hands it to the host. While offline, the timer repeats the me request until the server
 * answers. A refusal found there, a store reporting unauthorized, or a sign-out from the account
 * dialog all lead into signOut(). The checking_ and signingOut_ flags keep these coroutines from
 * overlapping.
 */
#include "library/session_flow.h"

#include <QDebug>

#include <qcoro/qcorosignal.h>

#include "library/account_flow.h"
#include "library/answers.h"
#include "library/api_client.h"
#include "library/credentials.h"
#include "library/settings.h"
#include "library/sign_in_flow.h"
#include "library/time_limit.h"
#include "protocol/api.h"

namespace kantholz::library {

namespace path = protocol::path;

const char* const kSessionExpiredNotice = "Deine Anmeldung ist abgelaufen. Bitte melde dich erneut an.";

namespace {

// Status 0 (no answer) or any 5xx means the server cannot be used, so the session goes offline;
// anything else, e.g. 401, counts as a real answer.
bool unreachable(int status) { return status == 0 || status >= 500; }

// Drops an object at the next turn of the event loop, after the coroutines
// that may still be resuming into it have seen it go.
template <typename T>
void dropLater(std::unique_ptr<T>& p) {
  // release() empties the pointer at once, so later code sees no flow, while the object itself
  // lives until the event loop deletes it.
  if (p) p.release()->deleteLater();
}

}  // namespace

SessionFlow::SessionFlow(CredentialStore& credentials, editor::SettingsStore& settings, SessionView& view,
                         LibraryHost& host, SessionOptions options, QObject* parent)
    : QObject(parent),
      credentials_(credentials),
      settings_(settings),
      view_(view),
      host_(host),
      options_(std::move(options)) {
  offlineTimer_.setInterval(options_.offlineCheck);
  // Each tick starts a check; checkOffline returns at once when the session is online or a check
  // is still pending.
  connect(&offlineTimer_, &QTimer::timeout, this, [this] { auto check = checkOffline(); });
}

SessionFlow::~SessionFlow() {
  dropLater(signInFlow_);
  dropLater(accountFlow_);
}

QCoro::Task<> SessionFlow::prepare() {
  AuthInfo info = co_await credentials_.authInfo();
  device_ = info.device;
  // The client every later request goes through; the sign-in flow keeps a reference to it.
  api_ = std::make_unique<ApiClient>(info.api, info.token);
  expired_ = false;
}

void SessionFlow::cacheUser(const AccountUser& user) { writeSetting(settings_, kUserKey, userToJson(user)); }

QCoro::Task<std::optional<SessionState>> SessionFlow::checkSession() {
  // With no stored token, no request is made and expired_ stays false, so begin() shows no expiry
  // notice.
  if (!api_->token()) co_return std::nullopt;
  ApiResponse res = co_await api_->request(QStringLiteral("GET"), QString::fromLatin1(path::kMe));
  if (res.status == 200) {
    try {
      AccountUser user = readUser(res.data.value("user", Json()));
      cacheUser(user);
      co_return SessionState{user, false};
    } catch (const BadAnswer&) {
      // A server that answers nonsense is as good as none: work offline.
      res.status = 500;
    }
  }
  if (unreachable(res.status)) {
    // With no cached user, the offline state carries a default AccountUser.
    const auto cached = userFromJson(readSetting(settings_, kUserKey));
    co_return SessionState{cached.value_or(AccountUser{}), true};
  }
  // Any other answer, e.g. 401, means the token was refused: it is dropped from the client and the
  // credential store, and expired_ makes begin() show the expiry notice. A failing authClear is
  // ignored.
  expired_ = true;
  api_->setToken(std::nullopt);
  try {
    co_await credentials_.authClear();
  } catch (const std::exception&) {
  }
  co_return std::nullopt;
}

QCoro::Task<> SessionFlow::begin(std::optional<SessionState> checked) {
  if (!checked) {
    // The screen is up before the window is shown.
    auto signingIn = signIn(expired_ ? QString::fromUtf8(kSessionExpiredNotice) : QString());
    emit readyToShow();
    checked = co_await signingIn;
  } else {
    emit readyToShow();
  }
  // Both branches leave checked filled, so the dereference holds.
  co_await startSession(*checked);
  emit sessionStarted();
}

QCoro::Task<SessionState> SessionFlow::signIn(QString notice) {
  // A previous sign-in flow is deleted later rather than now, as its coroutines may still resume.
  dropLater(signInFlow_);
  signInFlow_ = std::make_unique<SignInFlow>(*api_, credentials_, settings_, device_, notice);
  SignInFlow* flow = signInFlow_.get();
  view_.showSignIn(*flow);
  // Waits without limit for the flow's first signedIn().
  const AccountUser user = co_await qCoro(flow, &SignInFlow::signedIn);
  if (flow->sessionForThisRunOnly()) {
    runOnly_ = true;
    // toldRunOnly_ is never reset, so the run-only hint appears at most once per SessionFlow, even
    // across several sign-ins.
    if (!toldRunOnly_) {
      toldRunOnly_ = true;
      view_.tellSessionForThisRunOnly();
    }
  } else {
    runOnly_ = false;
  }
  cacheUser(user);
  view_.hideSignIn();
  co_return SessionState{user, false};
}

QCoro::Task<> SessionFlow::startSession(SessionState state) {
  session_ = state;
  view_.setAccount(state.user, state.offline);
  try {
    // On failure, session_ and the account button stay set, but no store reaches the host, home is
    // not shown and the offline timer does not start.
    store_ = co_await LibraryStore::open(*api_, QString::fromStdString(state.user.id), options_.store);
  } catch (const std::exception& e) {
    emit storeFailed(QString::fromUtf8(e.what()));
    co_return;
  }
  // Queued: the sign-out closes the store, which waits for the run that reported it.
  connect(
      store_.get(), &LibraryStore::unauthorized, this,
      [this] { auto out = signOut(QString::fromUtf8(kSessionExpiredNotice), false); }, Qt::QueuedConnection);
  host_.setStore(store_.get());
  host_.showHome();
  // Only an offline session starts the timer; checkOffline stops it once the server answers.
  if (state.offline) offlineTimer_.start();
}

QCoro::Task<> SessionFlow::checkOffline() {
  if (checking_ || !offline()) co_return;
  checking_ = true;
  ApiResponse res = co_await api_->request(QStringLiteral("GET"), QString::fromLatin1(path::kMe));
  checking_ = false;
  // While the request ran, the session may have come online or a sign-out may have begun.
  if (!offline() || signingOut_) co_return;
  std::optional<AccountUser> user;
  if (res.status == 200) {
    try {
      user = readUser(res.data.value("user", Json()));
    } catch (const BadAnswer&) {
      co_return;  // a nonsense answer: keep waiting
    }
  }
  // A 200 passes here, since unreachable(200) is false.
  if (unreachable(res.status)) co_return;
  offlineTimer_.stop();
  // A status that is neither 200 nor unreachable, e.g. 401, leaves user empty: the token was
  // refused, so the session ends with the expiry notice.
  if (!user) {
    co_await signOut(QString::fromUtf8(kSessionExpiredNotice), false);
    co_return;
  }
  cacheUser(*user);
  session_ = SessionState{*user, false};
  view_.setAccount(*user, false);
  // Back online: one synchronisation is started without waiting for it.
  if (store_) auto run = store_->sync();
}

QCoro::Task<> SessionFlow::signOut(std::optional<QString> message, bool tellServer) {
  // A second call while one runs returns at once, e.g. the store's unauthorized signal during a
  // manual logout.
  if (signingOut_) co_return;
  signingOut_ = true;
  offlineTimer_.stop();
  // Autosave is flushed and a last sync is given closeLimit before the host lets go of the store,
  // so the editor never holds a closed store.
  if (store_) {
    try {
      co_await host_.flushAutosave();
    } catch (const std::exception&) {
    }
    co_await finishesWithin(store_->sync(), options_.closeLimit);
    host_.setStore(nullptr);
    co_await store_->close();
    store_.reset();
  }
  // The logout answer is not checked; the token is dropped locally either way.
  if (tellServer) co_await api_->request(QStringLiteral("POST"), QString::fromLatin1(path::kLogout), Json::object());
  api_->setToken(std::nullopt);
  try {
    co_await credentials_.authClear();
  } catch (const std::exception&) {
  }
  // The cached user is emptied, so a later offline start has no user to show.
  writeSetting(settings_, kUserKey, "");
  view_.setAccount(std::nullopt, false);
  session_.reset();
  // Cleared before the sign-in wait, so the guard covers only the teardown and a later sign-out is
  // accepted again.
  signingOut_ = false;
  SessionState next = co_await signIn(message.value_or(QString()));
  co_await startSession(next);
}

void SessionFlow::manageAccount() {
  dropLater(accountFlow_);
  accountFlow_ = std::make_unique<AccountFlow>(*api_);
  AccountFlow* flow = accountFlow_.get();
  connect(flow, &AccountFlow::updated, this, [this](const AccountUser& user) {
    cacheUser(user);
    if (session_) session_->user = user;
    view_.setAccount(user, offline());
  });
  // A sign-out from inside the dialog closes it first and does not tell the server.
  connect(flow, &AccountFlow::signedOut, this, [this](const QString& message) {
    view_.closeAccount();
    auto out = signOut(message, false);
  });
  view_.showAccount(*flow);
  auto loading = flow->load();
}

QCoro::Task<> SessionFlow::closeSteps() {
  try {
    // Autosave failures are ignored so the synchronisation still runs.
    co_await host_.flushAutosave();
  } catch (const std::exception&) {
  }
  if (store_) co_await store_->sync();
}

// The whole sequence, not each step, is bounded by closeLimit (4000 ms by default).
QCoro::Task<> SessionFlow::beforeClose() { co_await finishesWithin(closeSteps(), options_.closeLimit); }

}  // namespace kantholz::library
