// The account and the library in the window: the session flow from the
// stored sign-in to sign-out with its sign-in screen, account button and
// "Konto" dialog, the user's library store attached to the editor, and the
// home screen over it. The window creates one when it runs with a
// credential store; it implements the ports of the library's session flow,
// the editor's library documents and the home screen.
#pragma once

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

#include "editor/document_store.h"
#include "library/credentials.h"
#include "library/session_flow.h"
#include "ui/library/home_screen.h"

class QFileDialog;

namespace kantholz::ui {

class AccountButton;
class AccountDialog;
class MainWindow;
class SignInScreen;
class StoreDocuments;

class LibrarySession : public QObject, public library::SessionView, public library::LibraryHost, public HomeHost {
  Q_OBJECT
 public:
  LibrarySession(MainWindow& window, library::CredentialStore& credentials, editor::SettingsStore& settings,
                 library::SessionOptions options = {});
  ~LibrarySession() override;

  library::SessionFlow& flow() { return *flow_; }
  // Opens a page below the service address in the browser; the host may
  // replace it (its `open_web`).
  std::function<void(const QString& path)> openWeb;

  SignInScreen* signInScreen() const;
  HomeScreen* homeScreen() const { return home_.get(); }
  AccountButton* accountButton() const { return accountButton_; }
  AccountDialog* accountDialog() const;
  // The open and save dialogs of project files: the system's own unless a
  // test asks for Qt's, which it can answer (fileDialogOpened).
  void setNativeDialogs(bool native);

  // --- SessionView ---
  void showSignIn(library::SignInFlow& flow) override;
  void hideSignIn() override;
  void setAccount(const std::optional<library::AccountUser>& user, bool offline) override;
  void showAccount(library::AccountFlow& flow) override;
  void closeAccount() override;
  void tellSessionForThisRunOnly() override;

  // --- LibraryHost ---
  QCoro::Task<> flushAutosave() override;
  void setStore(library::LibraryStore* store) override;
  void showHome() override;

  // --- HomeHost ---
  void openItem(const library::LibraryItem& item) override;
  void newFile(const std::string& templateId, const std::optional<std::string>& folder) override;
  void importFile(const std::optional<std::string>& folder) override;
  void exportItem(const library::LibraryItem& item) override;
  std::optional<std::string> currentId() const override;
  std::vector<QWidget*> chrome() override;
  void restoreChrome() override;

 signals:
  // An open dialog for a project file has opened; answer it with accept() or reject().
  void fileDialogOpened(QFileDialog* dialog);

 private:
  // The window's side of library documents.
  class Documents : public editor::DocumentView {
   public:
    explicit Documents(LibrarySession& session) : session_(session) {}
    void showHome() override;
    void hideHome() override;
    std::string thumbnail() override;
    QCoro::Task<std::optional<editor::SaveAsChoice>> saveAsDialog(std::string name,
                                                                  std::optional<std::string> folder) override;
    QCoro::Task<std::optional<editor::ProjectFileText>> openProjectFile() override;
    QCoro::Task<std::optional<std::string>> saveProjectFile(std::string text, std::string suggestedName) override;

   private:
    LibrarySession& session_;
  };

  void openWebPage(const QString& path);

  MainWindow& window_;
  std::unique_ptr<library::SessionFlow> flow_;
  Documents documents_{*this};
  library::LibraryStore* store_ = nullptr;
  std::unique_ptr<StoreDocuments> storeDocuments_;
  std::unique_ptr<HomeScreen> home_;
  QPointer<SignInScreen> signIn_;
  QPointer<AccountDialog> accountDialog_;
  AccountButton* accountButton_ = nullptr;
  bool nativeDialogs_ = true;
};

}  // namespace kantholz::ui
