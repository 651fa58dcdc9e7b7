// What the "Konto" dialog shows and does, without widgets: loading the
// account, the profile name, the password change, the signed-in devices with
// a sign-out per device, signing out everywhere and deleting the account.
// The dialog draws the state, passes the typed text and redraws on changed().
#pragma once

#include <map>
#include <set>
#include <vector>

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include "library/account.h"

namespace kantholz::library {

class ApiClient;

enum class AccountForm { Profile, Password, Delete };

class AccountFlow : public QObject {
  Q_OBJECT
 public:
  enum class Load { Loading, Failed, Ready };

  explicit AccountFlow(ApiClient& api, QObject* parent = nullptr);

  Load loadState() const { return load_; }
  const QString& loadError() const { return loadError_; }  // the body's error text when Failed
  const AccountUser& user() const { return user_; }
  // In the server's order; "Abmelden" only for rows that are not `current`.
  const std::vector<DeviceSession>& sessions() const { return sessions_; }
  bool ending(const std::string& sessionId) const { return ending_.count(sessionId) > 0; }
  StatusLine message(AccountForm form) const;
  bool busy(AccountForm form) const;
  bool endingEverywhere() const { return endingAll_; }

  // GET /api/me; a 401 ends the session ("Deine Anmeldung ist abgelaufen …").
  QCoro::Task<> load();
  QCoro::Task<> saveName(QString name);
  QCoro::Task<> changePassword(QString current, QString password);
  QCoro::Task<> endSession(std::string sessionId);
  QCoro::Task<> logoutEverywhere();
  QCoro::Task<> deleteAccount(QString password);

 signals:
  void changed();
  void updated(const kantholz::library::AccountUser& user);  // the name was saved
  // The session ended inside the dialog: close it, then sign out with the message.
  void signedOut(const QString& message);
  void passwordFormCleared();  // empty both password fields (after a change)
  void passwordsCleared();     // empty every password field (after each request)

 private:
  void setMessage(AccountForm form, QString text, bool ok);
  QCoro::Task<> reloadSessions();

  ApiClient& api_;
  Load load_ = Load::Loading;
  QString loadError_;
  AccountUser user_;
  std::vector<DeviceSession> sessions_;
  std::set<std::string> ending_;
  std::map<AccountForm, StatusLine> messages_;
  std::map<AccountForm, bool> busy_;
  bool endingAll_ = false;
  bool ended_ = false;
};

}  // namespace kantholz::library
