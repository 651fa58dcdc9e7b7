// "Konto": the account dialog (profile name, password change, signed-in
// devices with a sign-out per device, signing out everywhere, deleting the
// account) and the sidebar's account button with its menu. Both draw the
// library's flows; the requests are theirs.
#pragma once

#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>

#include "library/account.h"
#include "library/account_flow.h"

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace kantholz::ui {

class DialogStack;

class AccountDialog : public QWidget {
  Q_OBJECT
 public:
  // Opens the dialog (wide) on the stack; it draws `flow` until it closes.
  static AccountDialog* open(DialogStack& dialogs, library::AccountFlow& flow);
  // Closes it (the session ended inside it).
  void close();

  QLabel* loading() const { return loading_; }
  QLineEdit* nameEdit() const { return name_; }
  QLineEdit* emailEdit() const { return email_; }
  QLineEdit* currentPassword() const { return current_; }
  QLineEdit* newPassword() const { return new_; }
  QLineEdit* deletePassword() const { return deletePassword_; }
  QPushButton* saveNameButton() const { return saveName_; }
  QPushButton* changePasswordButton() const { return changePassword_; }
  QPushButton* logoutAllButton() const { return logoutAll_; }
  QPushButton* deleteButton() const { return delete_; }
  QLabel* message(library::AccountForm form) const;
  QWidget* deviceList() const { return devices_; }
  // The "Abmelden" button of a device row, or none (the own device).
  QPushButton* endSessionButton(const std::string& sessionId) const;

 private:
  AccountDialog(library::AccountFlow& flow, QWidget* parent = nullptr);
  void draw();
  void build();
  void drawDevices();

  QPointer<library::AccountFlow> flow_;
  std::function<void()> close_;
  bool built_ = false;
  QVBoxLayout* body_;
  QLabel* loading_;
  QLineEdit* name_ = nullptr;
  QLineEdit* email_ = nullptr;
  QLineEdit* current_ = nullptr;
  QLineEdit* new_ = nullptr;
  QLineEdit* deletePassword_ = nullptr;
  QPushButton* saveName_ = nullptr;
  QPushButton* changePassword_ = nullptr;
  QPushButton* logoutAll_ = nullptr;
  QPushButton* delete_ = nullptr;
  QLabel* profileMessage_ = nullptr;
  QLabel* passwordMessage_ = nullptr;
  QLabel* deleteMessage_ = nullptr;
  QWidget* devices_ = nullptr;
  std::map<std::string, QPushButton*> endButtons_;
};

// The account button above the sidebar's foot: avatar, name and e-mail (or
// "Offline"); a click opens or closes its menu "Konto verwalten" / "Abmelden".
class AccountButton : public QPushButton {
  Q_OBJECT
 public:
  explicit AccountButton(QWidget* parent = nullptr);
  void setAccount(const library::AccountUser& user, bool offline);
  const QString& displayName() const { return name_; }
  const QString& avatar() const { return letter_; }
  const QString& secondLine() const { return second_; }
  bool offline() const { return offline_; }
  // Opens or closes the menu (as a click does).
  void toggleMenu();
  QWidget* menu() const { return menu_; }

 signals:
  void manageRequested();
  void logoutRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  QSize sizeHint() const override;

 private:
  QString name_;
  QString letter_;
  QString second_;
  bool offline_ = false;
  QPointer<QWidget> menu_;
  qint64 menuClosedAt_ = 0;
};

}  // namespace kantholz::ui
