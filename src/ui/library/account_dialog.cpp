/*
 * Builds the account dialog as a view of a library::AccountFlow, plus the sidebar's account
 * button. The dialog starts with a loading label; open places it on the dialog stack and draws
 * once, and the flow's changed signal redraws it. draw looks at the flow's load state: until it is
 * Ready only the loading label changes. Then build creates the four sections once, and every later
 * draw refreshes the messages, the enabled buttons and the device rows. Buttons call the flow's
 * requests, and two flow signals clear password fields. AccountButton paints an avatar, a name and
 * a second line, and toggles a two-entry popup menu.
 */
#include "ui/library/account_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/common/dialog_stack.h"
#include "ui/common/icons.h"
#include "ui/common/plain_text.h"
#include "ui/common/theme.h"
#include "ui/panels/form_controls.h"
#include "ui/library/home_cards.h"
#include "ui/library/library_dialogs.h"

namespace kantholz::ui {
namespace {
using library::AccountForm;

// Set as the name entry's maximum length, so the line edit cuts typed names after 80 characters.
constexpr int kNameMaxLength = 80;

// Gives a line edit without prediction or auto-capitals. For passwords the second
// setInputMethodHints replaces the first set: the hidden and sensitive hints apply, and the
// no-auto-uppercase hint is dropped.
QLineEdit* entry(QWidget* parent, bool password = false) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QStringLiteral("accountEntry"));
  e->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
  if (password) {
    e->setEchoMode(QLineEdit::Password);
    e->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
  }
  return e;
}

// A section of the dialog: its symbol and heading, then its rows.
QVBoxLayout* section(QVBoxLayout* body, const QString& icon, const QString& heading, bool danger = false) {
  // Created without a parent; adding it to body reparents it to the widget that owns body. Callers
  // reach this frame through the returned layout's parentWidget.
  auto* frame = new QFrame;
  frame->setObjectName(QStringLiteral("accountSection"));
  // The danger property and the icon colour role, "danger" instead of "text2", set this section
  // apart for the style sheet.
  frame->setProperty("danger", danger);
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(16, 14, 16, 16);
  layout->setSpacing(8);
  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  auto* symbol = new QLabel(frame);
  symbol->setPixmap(themedIcon(icon, danger ? QStringLiteral("danger") : QStringLiteral("text2")).pixmap(18, 18));
  head->addWidget(symbol);
  auto* title = plainLabel(heading, "accountSectionTitle", frame);
  title->setProperty("danger", danger);
  head->addWidget(title, 1);
  layout->addLayout(head);
  body->addWidget(frame);
  return layout;
}

QLabel* fieldLabel(const QString& text, QWidget* parent) { return plainLabel(text, "dialogFieldLabel", parent); }

// Hidden until showMessage gives it text.
QLabel* messageLine(QWidget* parent) {
  auto* l = plainLabel(QString(), "accountMessage", parent);
  l->setWordWrap(true);
  l->hide();
  return l;
}

// Hides the line when the status text is empty. The ok property is set again and the label
// repolished, so style rules keyed on it take effect.
void showMessage(QLabel* line, const library::StatusLine& status) {
  if (!line) return;
  line->setText(status.text);
  line->setVisible(!status.text.isEmpty());
  line->setProperty("ok", status.ok);
  Theme::repolish(line);
}

}  // namespace

// Before the flow is ready the body holds only the loading label; build adds the sections to body_
// later.
AccountDialog::AccountDialog(library::AccountFlow& flow, QWidget* parent) : QWidget(parent), flow_(&flow) {
  setObjectName(QStringLiteral("accountDialog"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(14);
  auto* header = new QHBoxLayout;
  header->addWidget(DialogStack::titleLabel(QStringLiteral("Konto"), this), 1);
  auto* closeButton = new QToolButton(this);
  closeButton->setObjectName(QStringLiteral("accountClose"));
  closeButton->setIcon(themedIcon(QStringLiteral("close")));
  closeButton->setToolTip(QStringLiteral("Schließen"));
  closeButton->setProperty("cancel", true);
  closeButton->setCursor(Qt::PointingHandCursor);
  header->addWidget(closeButton);
  layout->addLayout(header);
  body_ = new QVBoxLayout;
  body_->setSpacing(12);
  loading_ = plainLabel(QStringLiteral("Wird geladen …"), "accountLoading", this);
  loading_->setWordWrap(true);
  body_->addWidget(loading_);
  layout->addLayout(body_);

  // Every change in the flow redraws the whole dialog state.
  connect(&flow, &library::AccountFlow::changed, this, &AccountDialog::draw);
  // The field pointers stay null until build runs, hence the checks. This signal clears all three
  // password entries; the next one clears only the two of the password form.
  connect(&flow, &library::AccountFlow::passwordsCleared, this, [this] {
    for (QLineEdit* e : {current_, new_, deletePassword_})
      if (e) e->clear();
  });
  connect(&flow, &library::AccountFlow::passwordFormCleared, this, [this] {
    for (QLineEdit* e : {current_, new_})
      if (e) e->clear();
  });
}

AccountDialog* AccountDialog::open(DialogStack& dialogs, library::AccountFlow& flow) {
  // Created without a parent and handed to the stack. The close callback the stack returns is kept
  // for close(), and the first draw shows the current load state without waiting for changed.
  auto* dialog = new AccountDialog(flow);
  const DialogStack::Dialog opened = dialogs.openDialog(dialog, true);
  dialog->close_ = opened.close;
  dialog->draw();
  return dialog;
}

// Does nothing when called before open has stored the callback.
void AccountDialog::close() {
  if (close_) close_();
}

void AccountDialog::build() {
  // Set first so that draw never builds twice.
  built_ = true;
  loading_->hide();

  QVBoxLayout* profile = section(body_, QStringLiteral("person"), QStringLiteral("Profil"));
  QWidget* p = profile->parentWidget();
  profile->addWidget(fieldLabel(QStringLiteral("Name"), p));
  name_ = entry(p);
  name_->setMaxLength(kNameMaxLength);
  profile->addWidget(name_);
  profile->addWidget(fieldLabel(QStringLiteral("E-Mail"), p));
  email_ = entry(p);
  email_->setReadOnly(true);
  profile->addWidget(email_);
  saveName_ = new QPushButton(QStringLiteral("Speichern"), p);
  saveName_->setProperty("class", QStringLiteral("accent"));
  profile->addWidget(saveName_, 0, Qt::AlignLeft);
  profileMessage_ = messageLine(p);
  profile->addWidget(profileMessage_);
  // Filled only here; later draws do not overwrite what the user typed.
  name_->setText(QString::fromStdString(flow_->user().name));
  email_->setText(QString::fromStdString(flow_->user().email));
  connect(saveName_, &QPushButton::clicked, this, [this] {
    // Results come back through the flow's changed signal, which draw turns into the profile
    // message and the button's enabled state.
    if (flow_) auto saving = flow_->saveName(name_->text());
  });
  // Enter in the name field acts as a click on Speichern.
  connect(name_, &QLineEdit::returnPressed, saveName_, &QPushButton::click);

  QVBoxLayout* password = section(body_, QStringLiteral("lock"), QStringLiteral("Passwort ändern"));
  QWidget* w = password->parentWidget();
  password->addWidget(fieldLabel(QStringLiteral("Aktuelles Passwort"), w));
  current_ = entry(w, true);
  password->addWidget(current_);
  password->addWidget(fieldLabel(QStringLiteral("Neues Passwort"), w));
  new_ = entry(w, true);
  new_->setPlaceholderText(QStringLiteral("Mindestens 10 Zeichen"));
  password->addWidget(new_);
  changePassword_ = new QPushButton(QStringLiteral("Passwort ändern"), w);
  password->addWidget(changePassword_, 0, Qt::AlignLeft);
  passwordMessage_ = messageLine(w);
  password->addWidget(passwordMessage_);
  connect(changePassword_, &QPushButton::clicked, this, [this] {
    if (flow_) auto changing = flow_->changePassword(current_->text(), new_->text());
  });
  // Only Enter in the new-password field submits; Enter in the current-password field does
  // nothing.
  connect(new_, &QLineEdit::returnPressed, changePassword_, &QPushButton::click);

  QVBoxLayout* devices = section(body_, QStringLiteral("devices"), QStringLiteral("Angemeldete Geräte"));
  QWidget* d = devices->parentWidget();
  // Holds one row per session; drawDevices empties and refills its layout on each Ready draw.
  devices_ = new QWidget(d);
  devices_->setObjectName(QStringLiteral("accountDevices"));
  auto* rows = new QVBoxLayout(devices_);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  devices->addWidget(devices_);
  logoutAll_ = new QPushButton(QStringLiteral("Überall abmelden"), d);
  devices->addWidget(logoutAll_, 0, Qt::AlignLeft);
  connect(logoutAll_, &QPushButton::clicked, this, [this] {
    if (flow_) auto ending = flow_->logoutEverywhere();
  });

  // The deletion section is the only one built with danger set.
  QVBoxLayout* remove = section(body_, QStringLiteral("delete"), QStringLiteral("Konto löschen"), true);
  QWidget* r = remove->parentWidget();
  auto* note =
      plainLabel(QStringLiteral("Löscht dein Konto und alle Projekte endgültig, auf allen Geräten."), "accountNote", r);
  note->setWordWrap(true);
  remove->addWidget(note);
  remove->addWidget(fieldLabel(QStringLiteral("Passwort zur Bestätigung"), r));
  deletePassword_ = entry(r, true);
  remove->addWidget(deletePassword_);
  delete_ = new QPushButton(QStringLiteral("Konto endgültig löschen"), r);
  delete_->setProperty("class", QStringLiteral("danger"));
  remove->addWidget(delete_, 0, Qt::AlignLeft);
  deleteMessage_ = messageLine(r);
  remove->addWidget(deleteMessage_);
  connect(delete_, &QPushButton::clicked, this, [this] {
    if (flow_) auto deleting = flow_->deleteAccount(deletePassword_->text());
  });
  for (QPushButton* b : {saveName_, changePassword_, logoutAll_, delete_}) b->setCursor(Qt::PointingHandCursor);
}

void AccountDialog::drawDevices() {
  // The static_cast relies on build having given devices_ a QVBoxLayout.
  auto* rows = static_cast<QVBoxLayout*>(devices_->layout());
  // Each draw removes every row. The widgets go through deleteLater, so they are destroyed from
  // the event loop rather than here, and endButtons_ is cleared because its pointers belong to
  // those rows.
  while (QLayoutItem* item = rows->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  endButtons_.clear();
  for (const library::DeviceSession& s : flow_->sessions()) {
    auto* row = new QFrame(devices_);
    row->setObjectName(QStringLiteral("accountDevice"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 8, 0, 8);
    line->setSpacing(10);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    // Server texts are plain text.
    first->addWidget(
        plainLabel(s.device.empty() ? QStringLiteral("Unbekanntes Gerät") : QString::fromStdString(s.device),
                   "accountDeviceName", row));
    // Only the current session gets the tag, and it gets no Abmelden button, so endSessionButton
    // returns null for its id.
    if (s.current) first->addWidget(plainLabel(QStringLiteral("Dieses Gerät"), "accountDeviceTag", row));
    first->addStretch(1);
    text->addLayout(first);
    // The last-used line appears only when the session carries a time.
    if (s.lastUsedAt)
      text->addWidget(plainLabel(QStringLiteral("Zuletzt aktiv %1").arg(library::formatLastUsed(*s.lastUsedAt)),
                                 "accountDeviceUsed", row));
    line->addLayout(text, 1);
    if (!s.current) {
      auto* end = new QPushButton(QStringLiteral("Abmelden"), row);
      end->setObjectName(QStringLiteral("accountDeviceEnd"));
      end->setCursor(Qt::PointingHandCursor);
      // Disabled while the flow is still ending this session, so a redraw during the request keeps
      // it greyed.
      end->setEnabled(!flow_->ending(s.id));
      // The id is captured by value, so the click still names its session after the rows are
      // rebuilt.
      connect(end, &QPushButton::clicked, this, [this, id = s.id] {
        if (flow_) auto ending = flow_->endSession(id);
      });
      line->addWidget(end, 0, Qt::AlignVCenter);
      // Keyed by session id; if two rows shared an id, only the last row's button would stay in
      // the map.
      endButtons_[s.id] = end;
    }
    rows->addWidget(row);
  }
}

void AccountDialog::draw() {
  if (!flow_) return;
  // Loading and Failed only touch the loading label, and only before build. Once the sections
  // exist, a later Loading or Failed leaves them as they are.
  switch (flow_->loadState()) {
    case library::AccountFlow::Load::Loading:
      if (!built_) loading_->setText(QStringLiteral("Wird geladen …"));
      return;
    case library::AccountFlow::Load::Failed:
      if (!built_) {
        // The load error replaces the loading text, and the error property is applied via repolish
        // so the style sheet can mark it.
        loading_->setText(flow_->loadError());
        loading_->setProperty("error", true);
        Theme::repolish(loading_);
      }
      return;
    case library::AccountFlow::Load::Ready:
      break;
  }
  // From here on, every Ready draw refreshes messages, button states and the device rows.
  if (!built_) build();
  showMessage(profileMessage_, flow_->message(AccountForm::Profile));
  showMessage(passwordMessage_, flow_->message(AccountForm::Password));
  showMessage(deleteMessage_, flow_->message(AccountForm::Delete));
  // A form's button stays disabled while the flow reports that form busy.
  saveName_->setEnabled(!flow_->busy(AccountForm::Profile));
  changePassword_->setEnabled(!flow_->busy(AccountForm::Password));
  delete_->setEnabled(!flow_->busy(AccountForm::Delete));
  logoutAll_->setEnabled(!flow_->endingEverywhere());
  drawDevices();
}

QLabel* AccountDialog::message(AccountForm form) const {
  switch (form) {
    case AccountForm::Profile:
      return profileMessage_;
    case AccountForm::Password:
      return passwordMessage_;
    // Delete and any other form value end up here.
    default:
      return deleteMessage_;
  }
}

// Sees only the rows of the last drawDevices; returns null for the own device or an unknown id.
QPushButton* AccountDialog::endSessionButton(const std::string& sessionId) const {
  auto it = endButtons_.find(sessionId);
  return it == endButtons_.end() ? nullptr : it->second;
}

// --- the account button ------------------------------------------------------------------

AccountButton::AccountButton(QWidget* parent) : QPushButton(parent) {
  setObjectName(QStringLiteral("accountButton"));
  setCursor(Qt::PointingHandCursor);
  // Every click goes to toggleMenu, so a second click closes the open menu.
  connect(this, &QPushButton::clicked, this, &AccountButton::toggleMenu);
}

void AccountButton::setAccount(const library::AccountUser& user, bool offline) {
  name_ = library::displayName(user);
  letter_ = library::avatarLetter(user);
  offline_ = offline;
  const QString email = QString::fromStdString(user.email);
  // "Offline" replaces the e-mail on the second line, while the tooltip keeps the e-mail in both
  // cases.
  second_ = offline ? QStringLiteral("Offline") : email;
  setToolTip(plainToolTip(email));
  setAccessibleName(name_);
  // Repaints with the new name, letter and second line.
  update();
}

void AccountButton::toggleMenu() {
  // menu_ is a QPointer, so it reads null once the menu widget is destroyed, and the next click
  // opens a fresh menu.
  if (menu_) {
    menu_->close();
    return;
  }
  // Each entry closes the menu before it runs.
  menu_ =
      popMenu(this, rect(),
              {{QStringLiteral("Konto verwalten"), QStringLiteral("person"), false, [this] { emit manageRequested(); }},
               {QStringLiteral("Abmelden"), QStringLiteral("logout"), false, [this] { emit logoutRequested(); }}});
}

// Leaves room for the 32-pixel avatar and the two text lines that paintEvent draws.
QSize AccountButton::sizeHint() const { return {220, 56}; }

void AccountButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The raised background shows while the button is hovered, focused or has its menu open. The
  // half-pixel inset keeps the antialiased edge inside the widget.
  if (underMouse() || hasFocus() || menu_) {
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::color(QStringLiteral("raised")));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  }
  // A 32-pixel circle 10 pixels from the left, centred vertically: at height 56 its top is (56 -
  // 32) / 2 = 12.
  const QRectF avatar(10, (height() - 32) / 2.0, 32, 32);
  p.setPen(Qt::NoPen);
  p.setBrush(Theme::color(QStringLiteral("accent")));
  p.drawEllipse(avatar);
  QFont f = font();
  f.setPixelSize(14);
  f.setWeight(QFont::DemiBold);
  p.setFont(f);
  p.setPen(Theme::color(QStringLiteral("onAccent")));
  p.drawText(avatar, Qt::AlignCenter, letter_);

  // The text column starts after the avatar and a 10-pixel gap (10 + 32 + 10 = 52) and keeps 10
  // pixels on the right. At width 220 it is 220 - 52 - 10 = 158 pixels wide.
  const int x = 52;
  const int w = width() - x - 10;
  f.setPixelSize(13);
  f.setWeight(QFont::Medium);
  p.setFont(f);
  p.setPen(Theme::color(QStringLiteral("text")));
  // The name fills the 18 pixels above the middle, elided to the column: at height 56 that is y 10
  // to 28.
  p.drawText(QRect(x, height() / 2 - 18, w, 18), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(f).elidedText(name_, Qt::ElideRight, w));
  f.setPixelSize(12);
  f.setWeight(QFont::Normal);
  p.setFont(f);
  // The second line starts one pixel below the middle and is 16 pixels high.
  QRect second(x, height() / 2 + 1, w, 16);
  if (offline_) {
    // Offline draws a 13-pixel icon at the line's start and shifts the text 17 pixels right,
    // leaving a 4-pixel gap. The elision below then uses the narrower width.
    themedIcon(QStringLiteral("cloud_off"), QStringLiteral("warning"))
        .paint(&p, QRect(x, second.center().y() - 6, 13, 13));
    second.setLeft(x + 17);
    p.setPen(Theme::color(QStringLiteral("warning")));
  } else {
    p.setPen(Theme::color(QStringLiteral("muted")));
  }
  p.drawText(second, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(f).elidedText(second_, Qt::ElideRight, second.width()));
}

}  // namespace kantholz::ui
