// The sign-in screen over the whole window: signing in, registering and the
// e-mail confirmation, beside the illustration made from the program's own
// templates. It draws the state of the library's SignInFlow and hands it
// what was typed; the requests and rules are the flow's.
#pragma once

#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <map>

#include "library/sign_in_flow.h"

class QGraphicsOpacityEffect;
class QLabel;
class QLineEdit;
class QVariantAnimation;
class QStackedWidget;

namespace kantholz::ui {

class BusyButton;

// One labelled entry with its help line, which shows an error instead of
// the help text while there is one.
struct FormField {
  QLabel* label = nullptr;
  QLineEdit* edit = nullptr;
  QLabel* help = nullptr;
  QString ownHelp;
  void setError(const QString& error);
};

class SignInScreen : public QWidget {
  Q_OBJECT
 public:
  SignInScreen(library::SignInFlow& flow, QWidget* window);

  // Opens a page below the service address in the browser ("/forgot", …).
  std::function<void(const QString& path)> openWeb;

  // Fades out and removes itself after 260 ms.
  void finish();
  bool finishing() const { return finishing_; }

  library::SignInView view() const { return flow_->view(); }
  FormField& field(library::SignInField which);
  QLabel* notice() const { return notice_; }
  // The file given at launch waits for the sign-in: a line says so.
  void setWaitingFile(const QString& fileName);
  QLabel* waitingFile() const { return waitingFile_; }
  QLabel* status(library::SignInView view) const;
  QPushButton* submitButton(library::SignInView view) const;
  QPushButton* resendButton() const { return resend_; }
  QPushButton* toLoginButton() const { return toLogin_; }
  QLabel* verifyText() const { return verifyText_; }
  // The password field's show/hide action ("Passwort anzeigen" / "… verbergen").
  QAction* revealAction(library::SignInField which) const;
  QWidget* illustration() const { return illustration_; }
  QWidget* form() const { return left_; }

  void submitLogin();
  void submitRegister();
  void showView(library::SignInView view);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* buildLogin();
  QWidget* buildRegister();
  QWidget* buildVerify();
  FormField makeField(const QString& label, const QString& help, QWidget* parent, bool password = false);
  void draw();
  void focusView(library::SignInView view);
  void layoutColumns();

  QPointer<library::SignInFlow> flow_;
  QWidget* window_;
  QWidget* left_;
  QWidget* illustration_;
  QStackedWidget* views_;
  QWidget* loginView_;
  QWidget* registerView_;
  QWidget* verifyView_;
  QLabel* notice_;
  QLabel* waitingFile_;
  std::map<library::SignInField, FormField> fields_;
  std::map<library::SignInField, QAction*> reveal_;
  QLabel* loginStatus_;
  QLabel* registerStatus_;
  QLabel* verifyStatus_;
  BusyButton* login_;
  BusyButton* register_;
  QPushButton* resend_;
  QPushButton* toLogin_;
  QLabel* verifyText_;
  QGraphicsOpacityEffect* fade_ = nullptr;
  bool finishing_ = false;
};

// A push button that shows a turning ring instead of its text while busy.
class BusyButton : public QPushButton {
  Q_OBJECT
 public:
  BusyButton(const QString& text, QWidget* parent);
  void setBusy(bool busy);
  bool busy() const { return busy_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool busy_ = false;
  qreal angle_ = 0;
  QVariantAnimation* spin_;
};

}  // namespace kantholz::ui
