/*
 * Builds the library's pop-up menus and its two dialogs, "Datei speichern" and "Verschieben".
 * popMenu closes any menu still open, places a new PopMenu next to its anchor and remembers it in
 * currentMenu, which openPopMenu reports. Both dialogs build their content, open it through
 * DialogStack and wait for a DialogDone signal that the stack's close callback emits. Their
 * confirm button starts a coroutine that resolves the folder choice, possibly asking for and
 * creating a new folder, then writes the shared result and closes the dialog. Closing any other
 * way leaves that result empty.
 */
#include "ui/library/library_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QCoro/QCoroSignal>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "library/library_store.h"
#include "ui/common/dialog_stack.h"
#include "ui/common/icons.h"
#include "ui/panels/form_controls.h"

namespace kantholz::ui {
namespace {

// Floor for the menu's width, used both by PopMenu itself and by the size popMenu places.
constexpr int kMenuMinWidth = 200;
// Vertical distance between the anchor and the menu, below or above it.
constexpr int kMenuGap = 6;
// Space the menu keeps from the window's left, right and bottom edges.
constexpr int kMenuMargin = 8;
constexpr int kNameMaxLength = 120;
// The name field's text is selected this long after the dialog opens, not at once.
constexpr int kSelectDelayMs = 40;

// The folder choice's last entry.
const QString kNewFolder = QStringLiteral("\x01neu");

// A Qt::Popup frame that deletes itself on close, with one button per MenuItem and keyboard
// navigation over those buttons.
class PopMenu : public QFrame {
 public:
  PopMenu(QWidget* window, std::vector<MenuItem> items) : QFrame(window, Qt::Popup) {
    setObjectName(QStringLiteral("popMenu"));
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumWidth(kMenuMinWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(1);
    for (MenuItem& item : items) {
      auto* b = new QPushButton(themedIcon(item.icon, item.danger ? QStringLiteral("danger") : QStringLiteral("text2")),
                                item.label, this);
      b->setObjectName(QStringLiteral("popItem"));
      b->setProperty("danger", item.danger);
      b->setIconSize(QSize(16, 16));
      b->setCursor(Qt::PointingHandCursor);
      // The item's action is moved into the slot. The menu closes first and, through
      // WA_DeleteOnClose, is only deleted later, so the captured action still lives while it runs.
      connect(b, &QPushButton::clicked, this, [this, run = std::move(item.run)] {
        close();
        if (run) run();
      });
      layout->addWidget(b);
      buttons_.push_back(b);
    }
  }

  void focusFirst() {
    if (!buttons_.empty()) buttons_.front()->setFocus(Qt::PopupFocusReason);
  }

 protected:
  // Focus moves cyclically. With three buttons and the first focused, Up gives (0 + 3 - 1) % 3 =
  // 2, the last, and Down from the last gives 3 % 3 = 0. With no button focused, i is -1, so Down
  // reaches the first.
  void keyPressEvent(QKeyEvent* event) override {
    const auto focused = std::find(buttons_.begin(), buttons_.end(), focusWidget());
    const int i = focused == buttons_.end() ? -1 : static_cast<int>(focused - buttons_.begin());
    const int n = static_cast<int>(buttons_.size());
    switch (event->key()) {
      case Qt::Key_Escape:
        close();
        return;
      case Qt::Key_Down:
      case Qt::Key_Tab:
        if (n) buttons_[static_cast<std::size_t>((i + 1) % n)]->setFocus(Qt::TabFocusReason);
        return;
      case Qt::Key_Up:
      case Qt::Key_Backtab:
        if (n) buttons_[static_cast<std::size_t>((i + n - 1) % n)]->setFocus(Qt::BacktabFocusReason);
        return;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        // Return does nothing unless one of the menu's buttons has focus.
        if (i >= 0) buttons_[static_cast<std::size_t>(i)]->click();
        return;
      default:
        event->accept();  // other keys leave the menu open
    }
  }

 private:
  std::vector<QPushButton*> buttons_;
};

// A QPointer turns null once the menu is deleted, so openPopMenu returns nullptr after a menu has
// closed and gone.
QPointer<PopMenu> currentMenu;

QLabel* fieldLabel(const QString& text, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setObjectName(QStringLiteral("dialogFieldLabel"));
  // Plain text, so folder or field names are never read as rich text.
  l->setTextFormat(Qt::PlainText);
  l->setText(text);
  return l;
}

// "Ohne Projekt", every folder by name, "Neues Projekt …", preset with `folder`.
QComboBox* folderChoice(library::LibraryStore& store, const std::optional<std::string>& folder, QWidget* parent) {
  auto* combo = new FormComboBox(parent);  // draws its arrow like the form's lists
  combo->setObjectName(QStringLiteral("folderChoice"));
  combo->addItem(QStringLiteral("Ohne Projekt"), QString());
  for (const library::LibraryItem& f : store.folders())
    combo->addItem(QString::fromStdString(f.name), QString::fromStdString(f.id));
  combo->addItem(QStringLiteral("Neues Projekt …"), kNewFolder);
  // findData gives -1 for a folder id not among the entries, and std::max turns that into 0, "Ohne
  // Projekt". No folder presets 0 as well.
  const int preset = folder ? combo->findData(QString::fromStdString(*folder)) : 0;
  combo->setCurrentIndex(std::max(0, preset));
  return combo;
}

// The chosen folder (none: "Ohne Projekt"), or no answer when the name of a
// new one was not given.
QCoro::Task<std::optional<std::optional<std::string>>> resolveChoice(DialogStack& dialogs, library::LibraryStore& store,
                                                                     QString choice) {
  // An empty entry is "Ohne Projekt": an answer whose inner value is empty. The outer value is
  // empty only when the new folder's name prompt is cancelled.
  if (choice.isEmpty()) co_return std::optional<std::string>();
  if (choice != kNewFolder) co_return std::optional<std::string>(choice.toStdString());
  auto asking = dialogs.promptText(QStringLiteral("Neues Projekt"), QStringLiteral("Name des Projekts"), QString(),
                                   QStringLiteral("Anlegen"));
  const std::optional<QString> name = co_await asking;
  if (!name) co_return std::nullopt;
  // Only the new folder's id goes back to the caller.
  auto creating = store.createFolder(*name);
  const library::LibraryItem folder = co_await creating;
  co_return std::optional<std::string>(folder.id);
}

QHBoxLayout* buttonRow() {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 8, 0, 0);
  row->setSpacing(8);
  // The leading stretch pushes the buttons to the row's right end.
  row->addStretch(1);
  return row;
}

QPushButton* accentButton(const QString& label, QWidget* parent) {
  auto* b = new QPushButton(label, parent);
  b->setProperty("class", QStringLiteral("accent"));
  b->setProperty("confirm", true);
  // autoDefault lets Return in the dialog press this button while it has focus.
  b->setAutoDefault(true);
  return b;
}

// One confirmation at a time: the folder choice may ask a question of its own.
struct Confirming {
  // Set while a folder choice is being resolved, so a second click or Return during the name
  // prompt starts nothing.
  bool busy = false;
};

QCoro::Task<> confirmSaveAs(DialogStack& dialogs, library::LibraryStore& store, QPointer<QLineEdit> edit,
                            QPointer<QComboBox> combo, int preset, std::shared_ptr<Confirming> state,
                            std::shared_ptr<std::optional<editor::SaveAsChoice>> result, std::function<void()> close) {
  if (state->busy || !edit || !combo) co_return;
  // The trimmed name is both the check for emptiness and the name returned; a blank name only puts
  // focus back into the field.
  const QString name = edit->text().trimmed();
  if (name.isEmpty()) {
    edit->setFocus(Qt::OtherFocusReason);
    co_return;
  }
  state->busy = true;
  auto resolving = resolveChoice(dialogs, store, combo->currentData().toString());
  const std::optional<std::optional<std::string>> folder = co_await resolving;
  state->busy = false;
  // The QPointers turn null if the dialog's widgets were deleted while the prompt was waiting.
  if (!edit || !combo) co_return;  // closed meanwhile
  if (!folder) {
    // The new folder's name was not given: the choice goes back to the entry preset when the
    // dialog opened, so it no longer shows "Neues Projekt …".
    combo->setCurrentIndex(preset);
    co_return;
  }
  *result = editor::SaveAsChoice{name.toStdString(), *folder};
  close();
}

QCoro::Task<> confirmMove(DialogStack& dialogs, library::LibraryStore& store, QPointer<QComboBox> combo,
                          std::shared_ptr<Confirming> state,
                          std::shared_ptr<std::optional<std::optional<std::string>>> result,
                          std::function<void()> close) {
  if (state->busy || !combo) co_return;
  state->busy = true;
  auto resolving = resolveChoice(dialogs, store, combo->currentData().toString());
  const std::optional<std::optional<std::string>> folder = co_await resolving;
  state->busy = false;
  // Unlike Save As, a cancelled name prompt leaves the choice on "Neues Projekt …".
  if (!combo || !folder) co_return;  // closed meanwhile, or no answer: the dialog stays as it is
  *result = *folder;
  close();
}

}  // namespace

QWidget* openPopMenu() { return currentMenu.data(); }

// x right-aligns the menu with the anchor; QRect::right() is left + width - 1, hence the + 1. In
// an 800-wide window at global x 0 with a 200-wide menu, an anchor ending at 790 gives x = 591,
// within the bound 800 - 8 - 200 = 592. An anchor ending at 799 gives 600, clamped to 592. The
// std::max keeps the upper bound at least the lower one when the menu is wider than the window.
// The menu opens below the anchor, or above it when it would pass the bottom margin.
QWidget* popMenu(QWidget* anchorWidget, const QRect& anchor, std::vector<MenuItem> items) {
  if (currentMenu) currentMenu->close();
  QWidget* window = anchorWidget->window();
  auto* menu = new PopMenu(window, std::move(items));
  currentMenu = menu;
  menu->adjustSize();
  // adjustSize may give less than the minimum width, so placement uses at least kMenuMinWidth.
  const QSize size = menu->size().expandedTo(QSize(kMenuMinWidth, 0));
  const QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
  const QRect at(anchorWidget->mapToGlobal(anchor.topLeft()), anchor.size());
  int x = at.right() + 1 - size.width();
  x = std::clamp(x, area.left() + kMenuMargin,
                 std::max(area.left() + kMenuMargin, area.right() + 1 - kMenuMargin - size.width()));
  int y = at.bottom() + 1 + kMenuGap;
  if (y + size.height() > area.bottom() + 1 - kMenuMargin) y = at.top() - kMenuGap - size.height();
  menu->setGeometry(QRect(QPoint(x, y), size));
  menu->show();
  menu->focusFirst();
  return menu;
}

// Answers with the trimmed name and chosen folder, or nothing when the dialog was closed without
// confirming.
QCoro::Task<std::optional<editor::SaveAsChoice>> saveAsDialog(DialogStack& dialogs, library::LibraryStore& store,
                                                              QString name, std::optional<std::string> folder) {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("saveAsDialog"));
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  layout->addWidget(DialogStack::titleLabel(QStringLiteral("Datei speichern"), content));
  layout->addWidget(DialogStack::textLabel(
      QStringLiteral("Die Datei wird in deinem Konto gespeichert und auf allen deinen Geräten abgeglichen."), content));
  layout->addWidget(fieldLabel(QStringLiteral("Name"), content));
  auto* edit = new QLineEdit(content);
  edit->setObjectName(QStringLiteral("saveAsName"));
  edit->setMaxLength(kNameMaxLength);
  edit->setText(name);
  edit->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
  layout->addWidget(edit);
  layout->addWidget(fieldLabel(QStringLiteral("Projekt"), content));
  QComboBox* combo = folderChoice(store, folder, content);
  // Kept so a cancelled new-folder prompt can put the choice back.
  const int preset = combo->currentIndex();
  layout->addWidget(combo);
  QHBoxLayout* row = buttonRow();
  row->addWidget(DialogStack::cancelButton(content));
  QPushButton* ok = accentButton(QStringLiteral("Speichern"), content);
  row->addWidget(ok);
  layout->addLayout(row);

  // Parented to the dialog stack and deleted after the wait, which also drops the connections made
  // with it as context.
  auto* done = new DialogDone(&dialogs);
  auto result = std::make_shared<std::optional<editor::SaveAsChoice>>();
  auto state = std::make_shared<Confirming>();
  // The stack calls this callback when the dialog closes, through confirm or cancel alike, and
  // that ends the wait below.
  const DialogStack::Dialog dialog = dialogs.openDialog(content, false, [done] { emit done->finished(); });
  // Widgets are captured as QPointers, so a confirmation finishing after the dialog is gone sees
  // null instead of deleted widgets.
  auto confirm = [&dialogs, &store, edit = QPointer<QLineEdit>(edit), combo = QPointer<QComboBox>(combo), preset, state,
                  result, close = dialog.close] {
    auto confirming = confirmSaveAs(dialogs, store, edit, combo, preset, state, result, close);
  };
  QObject::connect(ok, &QPushButton::clicked, done, confirm);
  QObject::connect(edit, &QLineEdit::returnPressed, done, confirm);
  // The lambda runs with edit as context, so it is dropped if the field is deleted first.
  QTimer::singleShot(kSelectDelayMs, edit, [edit] { edit->selectAll(); });

  auto finished = qCoro(done, &DialogDone::finished);
  co_await finished;
  done->deleteLater();
  co_return *result;
}

// Answers nothing on cancel; an answer whose inner value is empty means "Ohne Projekt", otherwise
// it holds the target folder's id.
QCoro::Task<std::optional<std::optional<std::string>>> moveDialog(DialogStack& dialogs, library::LibraryStore& store,
                                                                  std::optional<std::string> current) {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("moveDialog"));
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  layout->addWidget(DialogStack::titleLabel(QStringLiteral("Verschieben"), content));
  layout->addWidget(fieldLabel(QStringLiteral("In Projekt"), content));
  QComboBox* combo = folderChoice(store, current, content);
  layout->addWidget(combo);
  QHBoxLayout* row = buttonRow();
  row->addWidget(DialogStack::cancelButton(content));
  QPushButton* ok = accentButton(QStringLiteral("Verschieben"), content);
  row->addWidget(ok);
  layout->addLayout(row);

  auto* done = new DialogDone(&dialogs);
  auto result = std::make_shared<std::optional<std::optional<std::string>>>();
  auto state = std::make_shared<Confirming>();
  const DialogStack::Dialog dialog = dialogs.openDialog(content, false, [done] { emit done->finished(); });
  // Only the button confirms here, since there is no text field whose Return could.
  QObject::connect(ok, &QPushButton::clicked, done,
                   [&dialogs, &store, combo = QPointer<QComboBox>(combo), state, result, close = dialog.close] {
                     auto confirming = confirmMove(dialogs, store, combo, state, result, close);
                   });

  auto finished = qCoro(done, &DialogDone::finished);
  co_await finished;
  done->deleteLater();
  co_return *result;
}

}  // namespace kantholz::ui
