// The session from start-up to sign-out, without widgets: the stored token
// is checked against the server (offline with the cached user when the server
// cannot be reached), the sign-in screen is put up when there is no usable
// session, the user's library store is opened and handed to the editor, an
// offline session is checked again every 60 s, and every way of signing out
// ends in the sign-in screen again. The window implements the two ports.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <QObject>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include "library/account.h"
#include "library/library_store.h"

namespace kantholz::editor {
class SettingsStore;
}

namespace kantholz::library {

class AccountFlow;
class ApiClient;
class CredentialStore;
class SignInFlow;

inline constexpr const char* kUserKey = "kantholz.user";
extern const char* const kSessionExpiredNotice;  // "Deine Anmeldung ist abgelaufen. …"

// What the window shows for the session.
class SessionView {
 public:
  virtual ~SessionView() = default;
  // Puts the sign-in screen up over everything; it draws `flow` (also its
  // notice) until hideSignIn().
  virtual void showSignIn(SignInFlow& flow) = 0;
  // Fades the sign-in screen out and removes it after 260 ms; it no longer
  // uses the flow.
  virtual void hideSignIn() = 0;
  // The account button: the user, or none to hide it; offline shows "Offline".
  virtual void setAccount(const std::optional<AccountUser>& user, bool offline) = 0;
  // Opens the "Konto" dialog drawing `flow`, which loads itself.
  virtual void showAccount(AccountFlow& flow) = 0;
  // Closes the "Konto" dialog (the session ended inside it).
  virtual void closeAccount() = 0;
  // Says once per run that the sign-in cannot be kept (no credential store):
  // the session lasts for this run only.
  virtual void tellSessionForThisRunOnly() = 0;
};

// The editor's side of the library.
class LibraryHost {
 public:
  virtual ~LibraryHost() = default;
  virtual QCoro::Task<> flushAutosave() = 0;
  virtual void setStore(LibraryStore* store) = 0;  // none detaches
  virtual void showHome() = 0;
};

struct SessionOptions {
  std::chrono::milliseconds offlineCheck{60000};
  std::chrono::milliseconds closeLimit{4000};  // window close and sign-out
  StoreOptions store;
};

class SessionFlow : public QObject {
  Q_OBJECT
 public:
  SessionFlow(CredentialStore& credentials, editor::SettingsStore& settings, SessionView& view, LibraryHost& host,
              SessionOptions options = {}, QObject* parent = nullptr);
  ~SessionFlow() override;

  // Start-up, first: asks the host for the address, the device name and the
  // stored token, and creates the one client.
  QCoro::Task<> prepare();
  ApiClient& api() { return *api_; }
  const QString& device() const { return device_; }

  // Start-up, beside the kernel and the font: a valid session, an offline
  // one with the cached user, or none (a refused token is removed and
  // remembered as expired).
  QCoro::Task<std::optional<SessionState>> checkSession();
  bool expired() const { return expired_; }

  // Start-up, once the editor exists: signs in when `checked` is none (the
  // sign-in screen is up before readyToShow()), then starts the session and
  // emits sessionStarted().
  QCoro::Task<> begin(std::optional<SessionState> checked);

  // The sign-in screen until a sign-in succeeds.
  QCoro::Task<SessionState> signIn(QString notice);
  // Shows the account, opens the user's library and hands it to the editor.
  QCoro::Task<> startSession(SessionState state);
  // Ends the session and shows the sign-in screen again (one at a time;
  // calls while one runs are ignored).
  QCoro::Task<> signOut(std::optional<QString> message, bool tellServer);

  // The account menu: "Konto verwalten" and "Abmelden".
  void manageAccount();
  QCoro::Task<> logout() { return signOut(std::nullopt, true); }

  // The window is closing: autosave and one synchronisation, at most 4 s.
  QCoro::Task<> beforeClose();

  const std::optional<SessionState>& session() const { return session_; }
  bool offline() const { return session_ && session_->offline; }
  LibraryStore* store() const { return store_.get(); }
  bool sessionForThisRunOnly() const { return runOnly_; }

 signals:
  void readyToShow();     // the host may show the window (app_ready)
  void sessionStarted();  // the first session of this run has started
  // The local library could not be opened (the session has no library).
  void storeFailed(const QString& message);

 private:
  QCoro::Task<> checkOffline();
  QCoro::Task<> closeSteps();
  void cacheUser(const AccountUser& user);

  CredentialStore& credentials_;
  editor::SettingsStore& settings_;
  SessionView& view_;
  LibraryHost& host_;
  SessionOptions options_;
  std::unique_ptr<ApiClient> api_;
  QString device_;
  bool expired_ = false;
  bool signingOut_ = false;
  bool checking_ = false;
  bool runOnly_ = false;
  bool toldRunOnly_ = false;
  std::optional<SessionState> session_;
  std::unique_ptr<LibraryStore> store_;
  std::unique_ptr<SignInFlow> signInFlow_;
  std::unique_ptr<AccountFlow> accountFlow_;
  QTimer offlineTimer_;
};

}  // namespace kantholz::library
