/*
 * Drives the account screen's server actions as coroutines. Each action ignores a repeat while one
 * of its kind runs, marks itself busy and emits changed, awaits one ApiClient request, returns at
 * once if the object was destroyed meanwhile, then updates user, sessions, per-form messages and
 * flags and emits changed again. Actions that end the session set ended_ and emit signedOut with
 * the text to show.
 */
#include "library/account_flow.h"

#include <algorithm>

#include <QPointer>

#include "library/answers.h"
#include "library/api_client.h"
#include "protocol/api.h"

namespace kantholz::library {

namespace path = protocol::path;

namespace {

const char* const kExpired = "Deine Anmeldung ist abgelaufen. Bitte melde dich erneut an.";

// A non-empty server message always wins over the fallback text.
QString orFallback(const QString& message, const char* fallback) {
  return message.isEmpty() ? QString::fromUtf8(fallback) : message;
}

}  // namespace

AccountFlow::AccountFlow(ApiClient& api, QObject* parent) : QObject(parent), api_(api) {}

// A form without an entry gets an empty line, which shows nothing.
StatusLine AccountFlow::message(AccountForm form) const {
  auto it = messages_.find(form);
  return it == messages_.end() ? StatusLine{} : it->second;
}

bool AccountFlow::busy(AccountForm form) const {
  auto it = busy_.find(form);
  return it != busy_.end() && it->second;
}

void AccountFlow::setMessage(AccountForm form, QString text, bool ok) { messages_[form] = {std::move(text), ok}; }

QCoro::Task<> AccountFlow::load() {
  // The QPointer becomes null when this QObject is deleted, so it is checked after each resumption
  // before any member is touched.
  QPointer<AccountFlow> alive(this);
  load_ = Load::Loading;
  emit changed();
  ApiResponse res = co_await api_.request(QStringLiteral("GET"), QString::fromLatin1(path::kMe));
  if (!alive) co_return;  // the screen was closed meanwhile
  // An expired session ends the flow instead of showing an error.
  if (res.status == 401) {
    ended_ = true;
    emit signedOut(QString::fromUtf8(kExpired));
    co_return;
  }
  // Starts pessimistic: only a 200 answer that reads as an account switches to Ready and clears
  // the error; a 200 with an unreadable body gets the fixed text, not the server's message.
  load_ = Load::Failed;
  loadError_ = orFallback(res.message(), "Das Konto konnte nicht geladen werden.");
  if (res.status == 200) {
    try {
      AccountAnswer a = readAccount(res.data);
      user_ = std::move(a.user);
      sessions_ = std::move(a.sessions);
      load_ = Load::Ready;
      loadError_.clear();
    } catch (const BadAnswer&) {
      loadError_ = QStringLiteral("Das Konto konnte nicht geladen werden.");
    }
  }
  emit changed();
}

QCoro::Task<> AccountFlow::saveName(QString name) {
  QPointer<AccountFlow> alive(this);
  // Checked and set before the first await, so a second press while the request runs does nothing.
  if (busy(AccountForm::Profile)) co_return;
  busy_[AccountForm::Profile] = true;
  messages_.erase(AccountForm::Profile);
  emit changed();
  // Bodies are built before the co_await: GCC 12 cannot keep an initializer
  // list's array across a suspension.
  const Json body{{"name", name.toStdString()}};
  ApiResponse res = co_await api_.request(QStringLiteral("PATCH"), QString::fromLatin1(path::kMe), body);
  if (!alive) co_return;  // the screen was closed meanwhile
  busy_[AccountForm::Profile] = false;
  bool saved = false;
  if (res.status == 200) {
    try {
      // A missing "user" key reaches readUser as a null value; any BadAnswer leaves saved false.
      user_ = readUser(res.data.value("user", Json()));
      saved = true;
    } catch (const BadAnswer&) {
    }
  }
  if (saved) {
    setMessage(AccountForm::Profile, QStringLiteral("Gespeichert."), true);
    emit changed();
    emit updated(user_);
  } else {
    setMessage(AccountForm::Profile,
               orFallback(res.status == 200 ? QString() : res.message(), "Speichern fehlgeschlagen."), false);
    emit changed();
  }
}

QCoro::Task<> AccountFlow::changePassword(QString current, QString password) {
  QPointer<AccountFlow> alive(this);
  if (busy(AccountForm::Password)) co_return;
  messages_.erase(AccountForm::Password);
  // Input is checked before the busy flag is set, so these errors need no request.
  if (current.isEmpty()) {
    setMessage(AccountForm::Password, QStringLiteral("Bitte dein aktuelles Passwort eingeben."), false);
    emit changed();
    co_return;
  }
  // Counted in code points: nine letters and one emoji make 10 characters and pass, although the
  // QString holds 11 units.
  if (password.toUcs4().size() < 10) {
    setMessage(AccountForm::Password, QStringLiteral("Das neue Passwort muss mindestens 10 Zeichen lang sein."), false);
    emit changed();
    co_return;
  }
  busy_[AccountForm::Password] = true;
  emit changed();
  const Json body{{"current", current.toStdString()}, {"password", password.toStdString()}};
  ApiResponse res = co_await api_.request(QStringLiteral("POST"), QString::fromLatin1(path::kPassword), body);
  if (!alive) co_return;  // the screen was closed meanwhile
  // The password fields are cleared whatever the outcome; passwordFormCleared below follows only
  // on success.
  emit passwordsCleared();
  busy_[AccountForm::Password] = false;
  const bool ok = res.status == 200;
  setMessage(AccountForm::Password, orFallback(res.message(), ok ? "Passwort geändert." : "Ändern fehlgeschlagen."),
             ok);
  emit changed();
  if (ok) {
    emit passwordFormCleared();
    // Refreshes the device list after a successful change.
    co_await reloadSessions();
    if (!alive) co_return;  // the screen was closed meanwhile
  }
}

QCoro::Task<> AccountFlow::reloadSessions() {
  QPointer<AccountFlow> alive(this);
  // Same request as load(), but only the device list is replaced; failures leave it as it was and
  // show nothing.
  ApiResponse res = co_await api_.request(QStringLiteral("GET"), QString::fromLatin1(path::kMe));
  if (!alive) co_return;  // the screen was closed meanwhile
  if (res.status != 200) co_return;
  try {
    sessions_ = readAccount(res.data).sessions;
    emit changed();
  } catch (const BadAnswer&) {
  }
}

QCoro::Task<> AccountFlow::endSession(std::string sessionId) {
  QPointer<AccountFlow> alive(this);
  auto row =
      std::find_if(sessions_.begin(), sessions_.end(), [&](const DeviceSession& s) { return s.id == sessionId; });
  // Unknown ids, the current device's own session and ids already in flight are ignored.
  if (row == sessions_.end() || row->current || ending(sessionId)) co_return;
  // ending_ holds the ids whose request is running; each is removed again once the answer arrives,
  // whatever it is.
  ending_.insert(sessionId);
  emit changed();
  ApiResponse res = co_await api_.request(QStringLiteral("DELETE"),
                                          QString::fromStdString(protocol::below(path::kSessions, sessionId)));
  if (!alive) co_return;  // the screen was closed meanwhile
  ending_.erase(sessionId);
  // A 404 counts as ended too. Removal goes by id rather than through row, since sessions_ may
  // have been replaced during the await, which would leave that iterator invalid.
  if (res.status == 200 || res.status == 404)
    std::erase_if(sessions_, [&](const DeviceSession& s) { return s.id == sessionId; });
  emit changed();
}

QCoro::Task<> AccountFlow::logoutEverywhere() {
  QPointer<AccountFlow> alive(this);
  // ended_ is also set by the other sign-out paths, so no second sign-out can start.
  if (endingAll_ || ended_) co_return;
  endingAll_ = true;
  emit changed();
  // The answer is not inspected: once it arrives the user is signed out in any case.
  co_await api_.request(QStringLiteral("POST"), QString::fromLatin1(path::kLogoutAll), Json::object());
  if (!alive) co_return;  // the screen was closed meanwhile
  ended_ = true;
  emit signedOut(QStringLiteral("Du wurdest auf allen Geräten abgemeldet."));
}

QCoro::Task<> AccountFlow::deleteAccount(QString password) {
  QPointer<AccountFlow> alive(this);
  // Same pattern as changePassword: busy guard, validation without a request, fields cleared after
  // the answer.
  if (busy(AccountForm::Delete)) co_return;
  messages_.erase(AccountForm::Delete);
  if (password.isEmpty()) {
    setMessage(AccountForm::Delete, QStringLiteral("Bitte dein Passwort eingeben."), false);
    emit changed();
    co_return;
  }
  busy_[AccountForm::Delete] = true;
  emit changed();
  const Json body{{"password", password.toStdString()}};
  ApiResponse res = co_await api_.request(QStringLiteral("DELETE"), QString::fromLatin1(path::kMe), body);
  if (!alive) co_return;  // the screen was closed meanwhile
  emit passwordsCleared();
  busy_[AccountForm::Delete] = false;
  // Only a 200 signs out; any other answer shows its message on the delete form.
  if (res.status == 200) {
    ended_ = true;
    emit signedOut(QStringLiteral("Dein Konto wurde gelöscht."));
    co_return;
  }
  setMessage(AccountForm::Delete, orFallback(res.message(), "Löschen fehlgeschlagen."), false);
  emit changed();
}

}  // namespace kantholz::library
