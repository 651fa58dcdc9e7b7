// What the sign-in screen shows and does, without widgets: the three views
// (sign-in, registration, e-mail confirmation), field errors, status lines,
// busy buttons and the requests behind them. The screen draws the state,
// hands the typed text to the submit functions and redraws on changed().
#pragma once

#include <map>

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include "library/account.h"

namespace kantholz::editor {
class SettingsStore;
}

namespace kantholz::library {

class ApiClient;
class CredentialStore;

enum class SignInView { Login, Register, Verify };
enum class SignInField { LoginEmail, LoginPassword, RegisterName, RegisterEmail, RegisterPassword, RegisterRepeat };

inline constexpr const char* kLastEmailKey = "kantholz.lastEmail";

class SignInFlow : public QObject {
  Q_OBJECT
 public:
  SignInFlow(ApiClient& api, CredentialStore& credentials, editor::SettingsStore& settings, QString device,
             QString notice, QObject* parent = nullptr);

  SignInView view() const { return view_; }
  // The notice above the sign-in form; empty: no notice box.
  const QString& notice() const { return notice_; }
  // The sign-in form's e-mail field at the start: the last address used.
  QString lastEmail() const;
  // The field's error, or "" for its own help text.
  QString fieldError(SignInField field) const;
  StatusLine status(SignInView view) const;
  // The form's button is disabled and busy ("Mail erneut senden" for Verify).
  bool busy(SignInView view) const;
  // The address of the verify view (shown in bold).
  const QString& verifyEmail() const { return verifyEmail_; }
  // The token could not be stored: the session lasts for this run only.
  bool sessionForThisRunOnly() const { return runOnly_; }

  void showView(SignInView view);
  // "Anmelden": trimmed address, password as typed.
  QCoro::Task<> submitLogin(QString email, QString password);
  // "Konto erstellen": every failing rule is shown at once.
  QCoro::Task<> submitRegister(QString name, QString email, QString password, QString repeat);
  // "Mail erneut senden" for the verify view's address.
  QCoro::Task<> resend();

 signals:
  void changed();                                      // redraw
  void viewShown(kantholz::library::SignInView view);  // focus 30 ms later (the screen's rule)
  void passwordsCleared();                             // empty every password field (after each request)
  void registrationCleared();                          // empty the registration form
  void loginEmailSet(const QString& email);            // put into the sign-in form's e-mail field
  void signedIn(const kantholz::library::AccountUser& user);

 private:
  void setFieldError(SignInField field, QString text);
  void clearForm(SignInView view);
  void goVerify(const QString& email);

  ApiClient& api_;
  CredentialStore& credentials_;
  editor::SettingsStore& settings_;
  QString device_;
  QString notice_;
  SignInView view_ = SignInView::Login;
  std::map<SignInField, QString> errors_;
  std::map<SignInView, StatusLine> status_;
  std::map<SignInView, bool> busy_;
  QString verifyEmail_;
  bool runOnly_ = false;
};

}  // namespace kantholz::library
