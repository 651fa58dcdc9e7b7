/*
 * Holds the sign-in screen's state and runs its three requests. Each submit validates locally and
 * shows every failing rule at once. It then marks its view busy, posts to the server, and maps the
 * answer to a field error, a status line or a change of view. Every change ends in changed() so
 * the screen redraws. A login that succeeds stores the token in the client and the credential
 * store before emitting signedIn(). A registration that succeeds moves to the verify view, whose
 * resend() reuses the registered address. Each coroutine holds a QPointer to itself, because the
 * owner may delete the flow while a request is pending.
 */
#include "library/sign_in_flow.h"

#include <QPointer>

#include "library/answers.h"
#include "library/api_client.h"
#include "library/credentials.h"
#include "library/settings.h"
#include "protocol/api.h"

namespace kantholz::library {

namespace path = protocol::path;

namespace {

// Shared by the sign-in and registration forms.
const QString kInvalidEmail = QStringLiteral("Bitte eine gültige E-Mail-Adresse eingeben.");

// Counts code points, not UTF-16 units: five emoji are ten UTF-16 units but five characters, so
// they fail the 10-character rule.
qsizetype characters(const QString& text) { return text.toUcs4().size(); }

// The server's message wins; an empty one falls back to the local text.
QString orFallback(const QString& message, const char* fallback) {
  return message.isEmpty() ? QString::fromUtf8(fallback) : message;
}

}  // namespace

SignInFlow::SignInFlow(ApiClient& api, CredentialStore& credentials, editor::SettingsStore& settings, QString device,
                       QString notice, QObject* parent)
    : QObject(parent),
      api_(api),
      credentials_(credentials),
      settings_(settings),
      device_(std::move(device)),
      notice_(std::move(notice)) {}

QString SignInFlow::lastEmail() const { return QString::fromStdString(readSetting(settings_, kLastEmailKey)); }

// A field without an entry has no error and shows its help text.
QString SignInFlow::fieldError(SignInField field) const {
  auto it = errors_.find(field);
  return it == errors_.end() ? QString() : it->second;
}

StatusLine SignInFlow::status(SignInView view) const {
  auto it = status_.find(view);
  return it == status_.end() ? StatusLine{} : it->second;
}

bool SignInFlow::busy(SignInView view) const {
  auto it = busy_.find(view);
  return it != busy_.end() && it->second;
}

// An empty text erases the entry, so fieldError() returns "" again.
void SignInFlow::setFieldError(SignInField field, QString text) {
  if (text.isEmpty())
    errors_.erase(field);
  else
    errors_[field] = std::move(text);
}

// Only the given form's errors and status go; the other form keeps its own.
void SignInFlow::clearForm(SignInView view) {
  if (view == SignInView::Login) {
    errors_.erase(SignInField::LoginEmail);
    errors_.erase(SignInField::LoginPassword);
  } else {
    for (auto f : {SignInField::RegisterName, SignInField::RegisterEmail, SignInField::RegisterPassword,
                   SignInField::RegisterRepeat})
      errors_.erase(f);
  }
  status_.erase(view);
}

void SignInFlow::showView(SignInView view) {
  view_ = view;
  // changed() comes first, so the new view is drawn before viewShown() asks for focus.
  emit changed();
  emit viewShown(view);
}

void SignInFlow::goVerify(const QString& email) {
  verifyEmail_ = email;
  // Drops an earlier resend result so it does not linger on a new address.
  status_.erase(SignInView::Verify);
  showView(SignInView::Verify);
}

QCoro::Task<> SignInFlow::submitLogin(QString emailTyped, QString password) {
  QPointer<SignInFlow> alive(this);
  // A second press while a request is pending is ignored.
  if (busy(SignInView::Login)) co_return;
  clearForm(SignInView::Login);
  const QString email = emailTyped.trimmed();
  bool failed = false;
  if (!isValidEmail(email)) {
    setFieldError(SignInField::LoginEmail, kInvalidEmail);
    failed = true;
  }
  if (password.isEmpty()) {
    setFieldError(SignInField::LoginPassword, QStringLiteral("Bitte dein Passwort eingeben."));
    failed = true;
  }
  if (failed) {
    emit changed();
    co_return;
  }
  busy_[SignInView::Login] = true;
  emit changed();
  const Json body{
      {"email", email.toStdString()}, {"password", password.toStdString()}, {"device", device_.toStdString()}};
  ApiResponse res = co_await api_.request(QStringLiteral("POST"), QString::fromLatin1(path::kLogin), body);
  if (!alive) co_return;  // the screen was closed meanwhile
  // Sent after every answered request, whether it succeeded or not.
  emit passwordsCleared();
  busy_[SignInView::Login] = false;
  // A 200 whose body cannot be read becomes a plain failure status line, and no token is set.
  if (res.status == 200) {
    try {
      SignInAnswer answer = readSignIn(res.data);
      // The address is remembered only once the answer is readable.
      writeSetting(settings_, kLastEmailKey, email.toStdString());
      // The client gets the token before the credential store is tried, so the session works even
      // when storing fails.
      api_.setToken(QString::fromStdString(answer.token));
      bool kept = true;
      try {
        co_await credentials_.authSave(QString::fromStdString(answer.token));
      } catch (const std::exception&) {
        kept = false;  // the session then lasts for this run only
      }
      if (!alive) co_return;  // the screen was closed meanwhile
      runOnly_ = !kept;
      emit changed();
      emit signedIn(answer.user);
      co_return;
    } catch (const BadAnswer&) {
      status_[SignInView::Login] = {QStringLiteral("Anmeldung fehlgeschlagen."), false};
    }
  } else if (res.error() == protocol::error::kNotVerified) {
    // An unconfirmed account goes to the verify view with the trimmed address.
    goVerify(email);
  } else if (res.error() == protocol::error::kWrongCredentials) {
    setFieldError(SignInField::LoginPassword, orFallback(res.message(), "E-Mail oder Passwort ist falsch."));
  } else {
    // Every other outcome, including status 0, ends as a status line under the form.
    status_[SignInView::Login] = {orFallback(res.message(), "Anmeldung fehlgeschlagen."), false};
  }
  emit changed();
}

QCoro::Task<> SignInFlow::submitRegister(QString name, QString emailTyped, QString password, QString repeat) {
  QPointer<SignInFlow> alive(this);
  if (busy(SignInView::Register)) co_return;
  clearForm(SignInView::Register);
  const QString email = emailTyped.trimmed();
  bool failed = false;
  if (!isValidEmail(email)) {
    setFieldError(SignInField::RegisterEmail, kInvalidEmail);
    failed = true;
  }
  // The name is not checked locally, and the repeat is compared as typed, without trimming.
  if (characters(password) < 10) {
    setFieldError(SignInField::RegisterPassword, QStringLiteral("Mindestens 10 Zeichen."));
    failed = true;
  }
  if (repeat != password) {
    setFieldError(SignInField::RegisterRepeat, QStringLiteral("Die Passwörter stimmen nicht überein."));
    failed = true;
  }
  if (failed) {
    emit changed();
    co_return;
  }
  busy_[SignInView::Register] = true;
  emit changed();
  const Json body{{"name", name.toStdString()}, {"email", email.toStdString()}, {"password", password.toStdString()}};
  ApiResponse res = co_await api_.request(QStringLiteral("POST"), QString::fromLatin1(path::kRegister), body);
  if (!alive) co_return;  // the screen was closed meanwhile
  emit passwordsCleared();
  busy_[SignInView::Register] = false;
  // On 202 the address is remembered and put into the sign-in form, the registration form is
  // emptied, and the verify view opens.
  if (res.status == 202) {
    writeSetting(settings_, kLastEmailKey, email.toStdString());
    emit loginEmailSet(email);
    emit registrationCleared();
    goVerify(email);
    co_return;
  }
  if (res.error() == protocol::error::kWeakPassword)
    setFieldError(SignInField::RegisterPassword, res.message());
  else
    status_[SignInView::Register] = {orFallback(res.message(), "Registrierung fehlgeschlagen."), false};
  emit changed();
}

QCoro::Task<> SignInFlow::resend() {
  QPointer<SignInFlow> alive(this);
  if (busy(SignInView::Verify)) co_return;
  busy_[SignInView::Verify] = true;
  emit changed();
  // No local check: the address is whatever goVerify() last stored.
  const Json body{{"email", verifyEmail_.toStdString()}};
  ApiResponse res = co_await api_.request(QStringLiteral("POST"), QString::fromLatin1(path::kResend), body);
  if (!alive) co_return;  // the screen was closed meanwhile
  busy_[SignInView::Verify] = false;
  // Success sets the status flag to true, unlike every failure line in this flow.
  if (res.status == 200)
    status_[SignInView::Verify] = {QStringLiteral("Neue Mail ist unterwegs."), true};
  else
    status_[SignInView::Verify] = {orFallback(res.message(), "Senden fehlgeschlagen."), false};
  emit changed();
}

}  // namespace kantholz::library
