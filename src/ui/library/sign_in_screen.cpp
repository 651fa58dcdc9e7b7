/*
 * Builds the full-window sign-in screen: a left column with the brand, a stack of three views (log
 * in, register, confirm mail) and foot links, and a right column with a picture. The screen keeps
 * no sign-in state of its own: draw reads view, field errors, status lines and busy flags from the
 * SignInFlow each time it signals a change, and submissions, view switches and resends go back to
 * the flow. The entry widgets are kept in fields_ by SignInField, so draw can set their errors and
 * the flow's clear signals can empty them. The screen follows the window's size through an event
 * filter and, in finish, fades out and deletes itself. BusyButton draws a turning ring on a push
 * button while a request runs.
 */
#include "ui/library/sign_in_screen.h"

#include <QAction>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyleOptionButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

#include "ui/common/brand_name.h"
#include "ui/common/icons.h"
#include "ui/common/plain_text.h"
#include "ui/common/theme.h"
#include "ui/pictures/pictures.h"

namespace kantholz::ui {
namespace {
using library::SignInField;
using library::SignInView;
using Field = kantholz::ui::FormField;

// The views never get wider than this, even in a wide left column.
constexpr int kFormMaxWidth = 380;
constexpr int kLeftMinWidth = 420;
// Below this window width the left column takes exactly half of the window.
constexpr int kNarrowWindow = 1100;
// Focus is set this long after a view is shown, by a single-shot timer.
constexpr int kFocusDelayMs = 30;
// Length of the fade in finish; the same delay schedules the deletion.
constexpr int kFadeMs = 260;

// A line of the program's own words with links in it (never user text).
QLabel* linkLine(const QString& html, const char* name, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setObjectName(QLatin1String(name));
  l->setTextFormat(Qt::RichText);
  l->setWordWrap(true);
  // External links are not opened by the label, so every click reaches linkActivated and the
  // screen decides what it does.
  l->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  l->setText(html);
  return l;
}

QString link(const QString& target, const QString& text) {
  // Target and text go into the HTML unescaped; only the colour comes from the theme's accent.
  return QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:none; font-weight:500\">%3</a>")
      .arg(target, Theme::color(QStringLiteral("accent")).name(), text);
}

void setStatus(QLabel* line, const library::StatusLine& status) {
  line->setText(status.text);
  // An empty status text hides the line.
  line->setVisible(!status.text.isEmpty());
  line->setProperty("ok", status.ok);
  // The "ok" property picks the status style; repolish is called after the property change so the
  // style sheet follows it.
  Theme::repolish(line);
}

// The picture of the right column, cut to fill it.
class Illustration : public QWidget {
 public:
  explicit Illustration(QWidget* parent)
      : QWidget(parent), picture_(QImage::fromData(pictures::picture("illustration"), "WEBP")) {
    setObjectName(QStringLiteral("signInIllustration"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The glow is centred at half the width and 40% of the height, with a radius of 0.8 of the
    // larger side: for 1000 by 600 that is centre (500, 240), radius 800.
    QRadialGradient glow(QPointF(width() * 0.5, height() * 0.4), std::max(width(), height()) * 0.8);
    glow.setColorAt(0, Theme::color(QStringLiteral("stageGlow")));
    glow.setColorAt(1, Theme::color(QStringLiteral("bg")));
    p.fillRect(rect(), glow);
    // Without a picture only the glow is painted.
    if (picture_.isNull()) return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Scaled to cover the widget while keeping its aspect ratio, then centred, so the overflow is
    // cut. A 1600 by 1200 picture in 700 by 800 becomes about 1067 by 800, drawn from x ≈ −183.
    const QSizeF covered = QSizeF(picture_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF(QPointF((width() - covered.width()) / 2, (height() - covered.height()) / 2), covered), picture_);
  }

 private:
  QImage picture_;
};

}  // namespace

void Field::setError(const QString& error) {
  // An empty error brings back the field's own help text; the help line shows only when it has
  // text.
  help->setText(error.isEmpty() ? ownHelp : error);
  help->setVisible(!help->text().isEmpty());
  const bool wrong = !error.isEmpty();
  // Properties are set and the widgets restyled only when the error state flips, not on every
  // draw.
  if (help->property("error").toBool() != wrong) {
    help->setProperty("error", wrong);
    edit->setProperty("error", wrong);
    Theme::repolish(help);
    Theme::repolish(edit);
  }
}

// --- the busy button ---------------------------------------------------------------------

BusyButton::BusyButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
  // Turns from 0 to 360 degrees; a loop count of −1 repeats until stop.
  spin_ = new QVariantAnimation(this);
  spin_->setStartValue(0.0);
  spin_->setEndValue(360.0);
  spin_->setLoopCount(-1);
  connect(spin_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    angle_ = v.toReal();
    update();
  });
}

void BusyButton::setBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  // While busy the button is disabled, so it cannot be clicked a second time.
  setEnabled(!busy);
  if (busy) {
    // Keeps turning when motion is reduced, at one turn in 2.4 s.
    spin_->setDuration(Theme::reducedMotion() ? 2400 : 900);
    spin_->start();
  } else {
    spin_->stop();
  }
  update();
}

void BusyButton::paintEvent(QPaintEvent* event) {
  QPushButton::paintEvent(event);
  if (!busy_) return;
  // The ring is painted after the normal button.
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int textWidth = fontMetrics().horizontalAdvance(text());
  // A 14 pixel ring whose right edge is 10 pixels before the centred text: width 200 with text 80
  // wide gives x 36, so the ring ends at 50 and the text starts at 60.
  const QRectF ring(width() / 2.0 - textWidth / 2.0 - 24, height() / 2.0 - 7, 14, 14);
  p.setPen(QPen(Theme::color(QStringLiteral("text2")), 2, Qt::SolidLine, Qt::RoundCap));
  // Qt counts angles in sixteenths of a degree, counter-clockwise; a negative start that grows
  // with angle_ turns the 270 degree arc clockwise, leaving a 90 degree gap.
  p.drawArc(ring, static_cast<int>(-angle_ * 16), 270 * 16);
}

// --- the screen --------------------------------------------------------------------------

SignInScreen::SignInScreen(library::SignInFlow& flow, QWidget* window)
    : QWidget(window), flow_(&flow), window_(window) {
  setObjectName(QStringLiteral("signInScreen"));
  setAttribute(Qt::WA_StyledBackground);
  setFocusPolicy(Qt::ClickFocus);  // holds the focus while the verify view is shown
  auto* columns = new QHBoxLayout(this);
  columns->setContentsMargins(0, 0, 0, 0);
  columns->setSpacing(0);

  // The left column; layoutColumns fixes its width.
  left_ = new QFrame(this);
  left_->setObjectName(QStringLiteral("signInForm"));
  auto* leftLayout = new QVBoxLayout(left_);
  leftLayout->setContentsMargins(40, 32, 40, 24);
  leftLayout->setSpacing(0);
  leftLayout->addWidget(brandRow(32, QMargins(0, 0, 0, 0), left_));
  // This stretch and the one after the views keep the form centred between the brand and the foot
  // links.
  leftLayout->addStretch(1);

  views_ = new QStackedWidget(left_);
  views_->setObjectName(QStringLiteral("signInViews"));
  loginView_ = buildLogin();
  registerView_ = buildRegister();
  verifyView_ = buildVerify();
  // Order in the stack: log in, register, confirm mail.
  for (QWidget* v : {loginView_, registerView_, verifyView_}) views_->addWidget(v);
  // Centred without an alignment flag: an aligned widget gets its size hint,
  // which ignores how high the wrapped lines become at the form's width.
  auto* centre = new QHBoxLayout;
  centre->addStretch(1);
  centre->addWidget(views_);
  centre->addStretch(1);
  leftLayout->addLayout(centre);
  leftLayout->addStretch(1);

  auto* links = new QWidget(left_);
  auto* linkRow = new QHBoxLayout(links);
  linkRow->setContentsMargins(0, 0, 0, 0);
  linkRow->setSpacing(18);
  // Each foot link opens its path through openWeb; with no openWeb set, a click does nothing.
  for (const auto& [text, path] : {std::pair{"Datenschutz", "/datenschutz"}, std::pair{"Impressum", "/impressum"}}) {
    auto* b = new QPushButton(QString::fromUtf8(text), links);
    b->setObjectName(QStringLiteral("signInFootLink"));
    b->setCursor(Qt::PointingHandCursor);
    connect(b, &QPushButton::clicked, this, [this, p = QString::fromUtf8(path)] {
      if (openWeb) openWeb(p);
    });
    linkRow->addWidget(b);
  }
  linkRow->addStretch(1);
  leftLayout->addWidget(links);
  columns->addWidget(left_);

  illustration_ = new Illustration(this);
  // The picture takes all width the fixed left column leaves.
  columns->addWidget(illustration_, 1);

  // Every change in the flow redraws the whole screen from the flow's state.
  connect(&flow, &library::SignInFlow::changed, this, &SignInScreen::draw);
  connect(&flow, &library::SignInFlow::viewShown, this,
          [this](SignInView v) { QTimer::singleShot(kFocusDelayMs, this, [this, v] { focusView(v); }); });
  connect(&flow, &library::SignInFlow::passwordsCleared, this, [this] {
    // Password entries of both forms are emptied when the flow asks for it; names and addresses
    // stay.
    for (auto f : {SignInField::LoginPassword, SignInField::RegisterPassword, SignInField::RegisterRepeat})
      fields_[f].edit->clear();
  });
  connect(&flow, &library::SignInFlow::registrationCleared, this, [this] {
    for (auto f : {SignInField::RegisterName, SignInField::RegisterEmail, SignInField::RegisterPassword,
                   SignInField::RegisterRepeat})
      fields_[f].edit->clear();
  });
  connect(&flow, &library::SignInFlow::loginEmailSet, this,
          [this](const QString& email) { fields_[SignInField::LoginEmail].edit->setText(email); });

  // The screen follows the window through an event filter, because it is a child laid over the
  // window and not in its layout.
  window_->installEventFilter(this);
  setGeometry(window_->rect());
  layoutColumns();
  // The first draw shows whatever view the flow is already in.
  draw();
  // The first focus is aimed at the login view; focusView ignores it if the flow shows another
  // view by then.
  QTimer::singleShot(kFocusDelayMs, this, [this] { focusView(SignInView::Login); });
}

Field SignInScreen::makeField(const QString& label, const QString& help, QWidget* parent, bool password) {
  Field f;
  f.label = plainLabel(label, "signInLabel", parent);
  f.edit = new QLineEdit(parent);
  f.edit->setObjectName(QStringLiteral("signInEntry"));
  // Turns off word prediction and automatic capitals for names and addresses.
  f.edit->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
  // The label is the entry's buddy, so clicking or the label's shortcut focuses the entry.
  f.label->setBuddy(f.edit);
  f.help = plainLabel(help, "signInHelp", parent);
  f.help->setWordWrap(true);
  f.help->setVisible(!help.isEmpty());
  // Kept so setError can put the help text back once an error is cleared.
  f.ownHelp = help;
  if (password) {
    f.edit->setEchoMode(QLineEdit::Password);
    // This replaces the hints set above: password entries hide their text and mark it as sensitive
    // data.
    f.edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
  }
  return f;
}

namespace {
void addField(QVBoxLayout* layout, const Field& f) {
  // Spacing: 12 pixels above the label, 6 between label and entry, 4 before the help line.
  layout->addSpacing(12);
  layout->addWidget(f.label);
  layout->addSpacing(6);
  layout->addWidget(f.edit);
  layout->addSpacing(4);
  layout->addWidget(f.help);
}

// The show/hide button of a password entry.
QAction* addReveal(QLineEdit* edit) {
  auto* action =
      edit->addAction(themedIcon(QStringLiteral("visibility"), QStringLiteral("muted")), QLineEdit::TrailingPosition);
  action->setText(QStringLiteral("Passwort anzeigen"));
  action->setToolTip(QStringLiteral("Passwort anzeigen"));
  QObject::connect(action, &QAction::triggered, edit, [edit, action] {
    // Each click flips the echo mode; label, tooltip and icon then name the next action. A hidden
    // password becomes plain text and the action reads "Passwort verbergen".
    const bool hidden = edit->echoMode() == QLineEdit::Password;
    edit->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
    const QString label = hidden ? QStringLiteral("Passwort verbergen") : QStringLiteral("Passwort anzeigen");
    action->setText(label);
    action->setToolTip(label);
    action->setIcon(
        themedIcon(hidden ? QStringLiteral("visibility_off") : QStringLiteral("visibility"), QStringLiteral("muted")));
  });
  return action;
}

// The views share the height of the tallest; each keeps its lines together
// in the middle of it.
QVBoxLayout* viewLayout(QWidget* view) {
  // This opening stretch and the closing one from endView keep a view's lines together, centred in
  // the stack's height.
  auto* layout = new QVBoxLayout(view);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addStretch(1);
  return layout;
}

void endView(QVBoxLayout* layout) { layout->addStretch(1); }

}  // namespace

void SignInScreen::setWaitingFile(const QString& fileName) {
  waitingFile_->setText(QStringLiteral("„%1“ wird nach der Anmeldung in deine Bibliothek übernommen.").arg(fileName));
  // An empty name hides the line; the text is set in any case.
  waitingFile_->setVisible(!fileName.isEmpty());
}

QWidget* SignInScreen::buildLogin() {
  auto* view = new QWidget;
  view->setObjectName(QStringLiteral("signInLogin"));
  auto* layout = viewLayout(view);
  layout->addWidget(plainLabel(QStringLiteral("Anmelden"), "signInHeading", view));
  layout->addSpacing(8);
  auto* intro = linkLine(QStringLiteral("Melde dich mit deinem Kantholz-Konto an. Noch keins? ") +
                             link(QStringLiteral("register"), QStringLiteral("Konto erstellen")),
                         "signInIntro", view);
  // Any link in this line switches to the register view; the link's target is not read.
  connect(intro, &QLabel::linkActivated, this, [this] { showView(SignInView::Register); });
  layout->addWidget(intro);
  // The notice is read from the flow once, when the view is built; an empty notice stays hidden.
  notice_ = plainLabel(flow_->notice(), "signInNotice", view);
  notice_->setWordWrap(true);
  notice_->setVisible(!flow_->notice().isEmpty());
  layout->addSpacing(14);
  layout->addWidget(notice_);
  waitingFile_ = plainLabel(QString(), "signInWaitingFile", view);
  waitingFile_->setWordWrap(true);
  waitingFile_->hide();
  layout->addWidget(waitingFile_);

  Field email = makeField(QStringLiteral("E-Mail"), QString(), view);
  // The last used address is filled in, so focusView puts the cursor in the password entry.
  email.edit->setText(flow_->lastEmail());
  Field password = makeField(QStringLiteral("Passwort"), QString(), view, true);
  // Only the password gets a show/hide button; revealAction returns null for the address.
  reveal_[SignInField::LoginPassword] = addReveal(password.edit);
  addField(layout, email);
  addField(layout, password);
  fields_[SignInField::LoginEmail] = email;
  fields_[SignInField::LoginPassword] = password;

  auto* forgot = new QPushButton(QStringLiteral("Passwort vergessen?"), view);
  forgot->setObjectName(QStringLiteral("signInLink"));
  forgot->setCursor(Qt::PointingHandCursor);
  connect(forgot, &QPushButton::clicked, this, [this] {
    // Opens "/forgot" through openWeb, or does nothing without it.
    if (openWeb) openWeb(QStringLiteral("/forgot"));
  });
  layout->addSpacing(2);
  layout->addWidget(forgot, 0, Qt::AlignLeft);

  login_ = new BusyButton(QStringLiteral("Anmelden"), view);
  login_->setObjectName(QStringLiteral("signInSubmit"));
  login_->setProperty("class", QStringLiteral("accent"));
  login_->setCursor(Qt::PointingHandCursor);
  layout->addSpacing(16);
  layout->addWidget(login_);
  loginStatus_ = plainLabel(QString(), "signInStatus", view);
  loginStatus_->setWordWrap(true);
  layout->addSpacing(10);
  layout->addWidget(loginStatus_);
  endView(layout);

  // The button and Return in either entry all submit the same way; submitLogin ignores repeats
  // while the flow is busy.
  connect(login_, &QPushButton::clicked, this, &SignInScreen::submitLogin);
  connect(email.edit, &QLineEdit::returnPressed, this, &SignInScreen::submitLogin);
  connect(password.edit, &QLineEdit::returnPressed, this, &SignInScreen::submitLogin);
  return view;
}

QWidget* SignInScreen::buildRegister() {
  auto* view = new QWidget;
  view->setObjectName(QStringLiteral("signInRegister"));
  auto* layout = viewLayout(view);
  layout->addWidget(plainLabel(QStringLiteral("Konto erstellen"), "signInHeading", view));
  layout->addSpacing(8);
  auto* intro =
      linkLine(QStringLiteral("Schon registriert? ") + link(QStringLiteral("login"), QStringLiteral("Anmelden")),
               "signInIntro", view);
  connect(intro, &QLabel::linkActivated, this, [this] { showView(SignInView::Login); });
  layout->addWidget(intro);
  layout->addSpacing(2);

  Field name = makeField(QStringLiteral("Name"), QStringLiteral("Optional. So begrüßt dich Kantholz."), view);
  Field email = makeField(QStringLiteral("E-Mail"), QString(), view);
  Field password = makeField(QStringLiteral("Passwort"), QStringLiteral("Mindestens 10 Zeichen."), view, true);
  Field repeat = makeField(QStringLiteral("Passwort wiederholen"), QString(), view, true);
  reveal_[SignInField::RegisterPassword] = addReveal(password.edit);
  reveal_[SignInField::RegisterRepeat] = addReveal(repeat.edit);
  // Fields are laid out in this order: name, address, password, repeat.
  for (const Field* f : {&name, &email, &password, &repeat}) addField(layout, *f);
  fields_[SignInField::RegisterName] = name;
  fields_[SignInField::RegisterEmail] = email;
  fields_[SignInField::RegisterPassword] = password;
  fields_[SignInField::RegisterRepeat] = repeat;

  auto* terms =
      linkLine(QStringLiteral("Mit der Registrierung akzeptierst du die ") +
                   link(QStringLiteral("/nutzungsbedingungen"), QStringLiteral("Nutzungsbedingungen")) +
                   QStringLiteral(". Wie wir mit deinen Daten umgehen, steht in der ") +
                   link(QStringLiteral("/datenschutz"), QStringLiteral("Datenschutzerklärung")) + QStringLiteral("."),
               "signInTerms", view);
  // Unlike the intro line, these links pass their own path to openWeb.
  connect(terms, &QLabel::linkActivated, this, [this](const QString& path) {
    if (openWeb) openWeb(path);
  });
  layout->addSpacing(14);
  layout->addWidget(terms);

  register_ = new BusyButton(QStringLiteral("Konto erstellen"), view);
  register_->setObjectName(QStringLiteral("signInSubmit"));
  register_->setProperty("class", QStringLiteral("accent"));
  register_->setCursor(Qt::PointingHandCursor);
  layout->addSpacing(16);
  layout->addWidget(register_);
  registerStatus_ = plainLabel(QString(), "signInStatus", view);
  registerStatus_->setWordWrap(true);
  layout->addSpacing(10);
  layout->addWidget(registerStatus_);
  endView(layout);

  connect(register_, &QPushButton::clicked, this, &SignInScreen::submitRegister);
  // Return in any of the four entries submits the registration.
  for (const Field* f : {&name, &email, &password, &repeat})
    connect(f->edit, &QLineEdit::returnPressed, this, &SignInScreen::submitRegister);
  return view;
}

QWidget* SignInScreen::buildVerify() {
  auto* view = new QWidget;
  view->setObjectName(QStringLiteral("signInVerify"));
  auto* layout = viewLayout(view);
  auto* mail = new QLabel(view);
  mail->setObjectName(QStringLiteral("signInMailIcon"));
  mail->setPixmap(themedIcon(QStringLiteral("mark_email_unread"), QStringLiteral("accent")).pixmap(44, 44));
  layout->addWidget(mail);
  layout->addSpacing(14);
  layout->addWidget(plainLabel(QStringLiteral("E-Mail bestätigen"), "signInHeading", view));
  layout->addSpacing(8);
  verifyText_ = new QLabel(view);
  verifyText_->setObjectName(QStringLiteral("signInIntro"));
  // Rich text, because draw puts the address in bold.
  verifyText_->setTextFormat(Qt::RichText);
  verifyText_->setWordWrap(true);
  layout->addWidget(verifyText_);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  toLogin_ = new QPushButton(QStringLiteral("Zur Anmeldung"), view);
  toLogin_->setProperty("class", QStringLiteral("accent"));
  resend_ = new QPushButton(QStringLiteral("Mail erneut senden"), view);
  resend_->setObjectName(QStringLiteral("signInResend"));
  for (QPushButton* b : {toLogin_, resend_}) {
    b->setCursor(Qt::PointingHandCursor);
    buttons->addWidget(b);
  }
  buttons->addStretch(1);
  layout->addSpacing(18);
  layout->addLayout(buttons);
  verifyStatus_ = plainLabel(QString(), "signInStatus", view);
  verifyStatus_->setWordWrap(true);
  layout->addSpacing(10);
  layout->addWidget(verifyStatus_);
  layout->addSpacing(14);
  layout->addWidget(plainLabel(QStringLiteral("Keine Mail da? Schau auch im Spam-Ordner nach."), "signInSmall", view));
  endView(layout);

  connect(toLogin_, &QPushButton::clicked, this, [this] { showView(SignInView::Login); });
  connect(resend_, &QPushButton::clicked, this, [this] {
    // The resend task is not awaited; draw disables the button while the verify view is busy.
    if (flow_) auto sending = flow_->resend();
  });
  return view;
}

void SignInScreen::showView(SignInView view) {
  if (flow_) flow_->showView(view);
}

void SignInScreen::submitLogin() {
  // Returns while a login is running, so a second Return press sends nothing.
  if (!flow_ || flow_->busy(SignInView::Login)) return;
  auto sending = flow_->submitLogin(fields_[SignInField::LoginEmail].edit->text(),
                                    fields_[SignInField::LoginPassword].edit->text());
}

void SignInScreen::submitRegister() {
  // The same busy check as login, with the register view's flag.
  if (!flow_ || flow_->busy(SignInView::Register)) return;
  auto sending = flow_->submitRegister(
      fields_[SignInField::RegisterName].edit->text(), fields_[SignInField::RegisterEmail].edit->text(),
      fields_[SignInField::RegisterPassword].edit->text(), fields_[SignInField::RegisterRepeat].edit->text());
}

void SignInScreen::draw() {
  if (!flow_) return;
  switch (flow_->view()) {
    case SignInView::Login:
      views_->setCurrentWidget(loginView_);
      break;
    case SignInView::Register:
      views_->setCurrentWidget(registerView_);
      break;
    case SignInView::Verify:
      views_->setCurrentWidget(verifyView_);
      break;
  }
  // Every stored field gets its error from the flow; an empty error restores its help text.
  for (auto& [which, f] : fields_) f.setError(flow_->fieldError(which));
  setStatus(loginStatus_, flow_->status(SignInView::Login));
  setStatus(registerStatus_, flow_->status(SignInView::Register));
  setStatus(verifyStatus_, flow_->status(SignInView::Verify));
  // Busy flags set both spinners and enable or disable their buttons, so a request can be seen
  // running from any view.
  login_->setBusy(flow_->busy(SignInView::Login));
  register_->setBusy(flow_->busy(SignInView::Register));
  // Resend only changes its enabled state; it has no spinner.
  resend_->setEnabled(!flow_->busy(SignInView::Verify));
  // The address is the user's text: escaped, only the bold is ours.
  verifyText_->setText(
      QStringLiteral("Wir haben dir eine E-Mail an <b>%1</b> geschickt. Klicke auf den Link darin und melde dich "
                     "danach hier an.")
          .arg(flow_->verifyEmail().toHtmlEscaped()));
}

void SignInScreen::focusView(SignInView view) {
  // Skipped when the view has changed since the timer was set, or while the screen fades out.
  if (!flow_ || flow_->view() != view || finishing_) return;
  if (view == SignInView::Login) {
    Field& email = fields_[SignInField::LoginEmail];
    (email.edit->text().isEmpty() ? email.edit : fields_[SignInField::LoginPassword].edit)
        ->setFocus(Qt::OtherFocusReason);
  } else if (view == SignInView::Register) {
    fields_[SignInField::RegisterName].edit->setFocus(Qt::OtherFocusReason);
  } else {
    // Nothing of the verify view: the screen keeps the focus itself (the
    // hidden submit button had passed it on to a foot link).
    setFocus(Qt::OtherFocusReason);
  }
}

FormField& SignInScreen::field(SignInField which) { return fields_[which]; }

QLabel* SignInScreen::status(SignInView view) const {
  switch (view) {
    case SignInView::Login:
      return loginStatus_;
    case SignInView::Register:
      return registerStatus_;
    default:
      // Every view other than log in and register gets the verify status line.
      return verifyStatus_;
  }
}

QPushButton* SignInScreen::submitButton(SignInView view) const {
  // Any view other than register, the verify view included, gives the login button.
  return view == SignInView::Register ? register_ : login_;
}

QAction* SignInScreen::revealAction(SignInField which) const {
  auto it = reveal_.find(which);
  // Null for fields without a show/hide button, such as the addresses and the name.
  return it == reveal_.end() ? nullptr : it->second;
}

void SignInScreen::finish() {
  // A second call does nothing, so the fade and deletion run only once.
  if (finishing_) return;
  finishing_ = true;
  // During the fade mouse clicks go through to the window below.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  if (Theme::reducedMotion()) {
    // With reduced motion the screen is deleted without a fade.
    deleteLater();
    return;
  }
  fade_ = new QGraphicsOpacityEffect(this);
  fade_->setOpacity(1);
  setGraphicsEffect(fade_);
  auto* animation = new QPropertyAnimation(fade_, "opacity", this);
  animation->setDuration(kFadeMs);
  animation->setEndValue(0.0);
  // The animation deletes itself when it stops; the opacity effect is a child of the screen and
  // goes with it.
  animation->start(QAbstractAnimation::DeleteWhenStopped);
  // Deletion is timed to the fade, not tied to the animation's end.
  QTimer::singleShot(kFadeMs, this, &QObject::deleteLater);
}

void SignInScreen::layoutColumns() {
  const int width = window_->width();
  // Narrow windows split in half; wider ones give the left column 5/12, at least 420. For 1000
  // pixels that is 500, for 1100 it is 458, for 1440 it is 600.
  int left = width < kNarrowWindow ? width / 2 : std::max(kLeftMinWidth, width * 5 / 12);
  // The column is never wider than the window.
  left_->setFixedWidth(std::min(left, width));
  const QMargins margins = left_->layout()->contentsMargins();
  // The views get the column width minus its side margins (80 pixels), at most 380 and never below
  // 0: a 458 pixel column gives 378.
  views_->setFixedWidth(std::max(0, std::min(kFormMaxWidth, left_->width() - margins.left() - margins.right())));
}

void SignInScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The columns are recalculated whenever the screen itself is resized as well.
  layoutColumns();
}

bool SignInScreen::eventFilter(QObject* watched, QEvent* event) {
  // The screen takes the window's full rectangle on each window resize; the event is not consumed,
  // so the window still gets it.
  if (watched == window_ && event->type() == QEvent::Resize) setGeometry(window_->rect());
  return QWidget::eventFilter(watched, event);
}

}  // namespace kantholz::ui
