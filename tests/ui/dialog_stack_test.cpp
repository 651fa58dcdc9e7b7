/*
 * Exercises DialogStack inside the shell fixture's window. It covers stacking and close order,
 * Escape, backdrop and cancel handling, box widths and centring, the awaitable promptText and
 * confirmAction helpers, tab focus staying in the top box, and the about dialog. collect captures
 * each coroutine result into an Outcome, which the tests poll with waitFor because the answer only
 * arrives after key presses and clicks are processed. Focus likewise settles only after event
 * processing, so every check that depends on it waits before asserting.
 */
#include <QCoro/QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

#include "ui/common/dialog_stack.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/shell_fixture.h"

namespace kantholz::ui::testing {
namespace {

using DialogTest = ShellTest;

// A dialog content with one entry and an "Abbrechen" button.
QWidget* entryContent(const QString& name) {
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  auto* edit = new QLineEdit(content);
  // The object name lets a test tell which dialog's entry holds the focus.
  edit->setObjectName(name);
  layout->addWidget(edit);
  // This button carries the label Abbrechen that the cancel tests search for.
  layout->addWidget(DialogStack::cancelButton(content));
  return content;
}

// Holds a coroutine's result. done separates a finished task from one still waiting, since value
// alone cannot tell an empty answer from no answer yet when T is itself optional.
template <typename T>
struct Outcome {
  std::optional<T> value;
  bool done = false;
};

// Callers discard the returned task, so out must outlive the dialog; it is written only when the
// awaited task finishes.
template <typename T>
QCoro::Task<> collect(QCoro::Task<T> task, Outcome<T>* out) {
  out->value = co_await std::move(task);
  out->done = true;
}

// Returns the first push button under box whose text matches exactly, or null when none does.
QPushButton* buttonLabelled(QWidget* box, const QString& text) {
  for (auto* b : box->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

TEST_F(DialogTest, EscapeClosesOnlyTheTopOfTwoStackedDialogs) {
  DialogStack& dialogs = window->dialogs();
  int closedLower = 0;
  int closedUpper = 0;
  // The second argument selects the box width, and the callback counts how often each dialog
  // reports closing.
  const DialogStack::Dialog lower = dialogs.openDialog(entryContent("lower"), false, [&] { ++closedLower; });
  const DialogStack::Dialog upper = dialogs.openDialog(entryContent("upper"), true, [&] { ++closedUpper; });
  // Waits until the upper entry holds the focus, so the Escape below reaches the top dialog.
  ASSERT_TRUE(
      waitFor([&] { return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == "upper"; }));

  press(Qt::Key_Escape);
  EXPECT_EQ(closedUpper, 1);
  EXPECT_EQ(closedLower, 0);
  EXPECT_EQ(dialogs.openCount(), 1);
  // topBox now returns the lower dialog's box, which shows that the stack unwound by exactly one.
  EXPECT_EQ(dialogs.topBox(), lower.box);
  // The focus goes back where it was before the upper dialog opened.
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "lower");

  // Calling close on a dialog already closed by Escape does not run its callback again.
  upper.close();  // closing happens at most once
  EXPECT_EQ(closedUpper, 1);

  press(Qt::Key_Escape);
  EXPECT_EQ(closedLower, 1);
  EXPECT_FALSE(dialogs.hasOpenDialog());
}

TEST_F(DialogTest, ABackdropPressOutsideTheBoxAndACancelButtonClose) {
  DialogStack& dialogs = window->dialogs();
  int closed = 0;
  const DialogStack::Dialog d = dialogs.openDialog(entryContent("entry"), false, [&] { ++closed; });
  // The box's parent serves as the backdrop: a press at the box's centre lands on the box, and one
  // at (4, 4) lies outside it.
  QWidget* backdrop = d.box->parentWidget();
  QTest::mousePress(backdrop, Qt::LeftButton, {}, d.box->geometry().center());
  EXPECT_EQ(closed, 0) << "a press inside the box";
  QTest::mousePress(backdrop, Qt::LeftButton, {}, QPoint(4, 4));
  EXPECT_EQ(closed, 1);

  const DialogStack::Dialog e = dialogs.openDialog(entryContent("entry"), false, [&] { ++closed; });
  // Clicking the cancel button closes the dialog just as a backdrop press does.
  QTest::mouseClick(buttonLabelled(e.box, QStringLiteral("Abbrechen")), Qt::LeftButton);
  EXPECT_EQ(closed, 2);
  EXPECT_FALSE(dialogs.hasOpenDialog());
}

// The second openDialog argument picks the width: 420 by default, 680 when true. A wide box is at
// most 88% of the window's height. Both boxes keep their width and stay centred after the window
// shrinks.
TEST_F(DialogTest, BoxesAreFourHundredTwentyOrSixHundredEightyWideAndCentred) {
  window->resize(1360, 860);
  QApplication::processEvents();
  DialogStack& dialogs = window->dialogs();
  const DialogStack::Dialog narrow = dialogs.openDialog(entryContent("a"));
  EXPECT_EQ(narrow.box->width(), 420);
  EXPECT_NEAR(narrow.box->geometry().center().x(), window->width() / 2, 1);
  EXPECT_NEAR(narrow.box->geometry().center().y(), window->height() / 2, 1);
  const DialogStack::Dialog wide = dialogs.openDialog(entryContent("b"), true);
  EXPECT_EQ(wide.box->width(), 680);
  EXPECT_LE(wide.box->height(), static_cast<int>(window->height() * 0.88));
  window->resize(1024, 640);
  QApplication::processEvents();
  EXPECT_EQ(wide.box->width(), 680);
  EXPECT_EQ(narrow.box->width(), 420);
  // 512 is half of the new window width of 1024.
  EXPECT_NEAR(wide.box->geometry().center().x(), 512, 1);
}

// promptText yields the trimmed text only when confirmed by Return or the Speichern button. Escape
// yields no text, and an all-blank entry is refused while the focus stays in the entry.
TEST_F(DialogTest, PromptTextYieldsTheTrimmedTextOnlyThroughConfirming) {
  DialogStack& dialogs = window->dialogs();
  Outcome<std::optional<QString>> out;
  collect(dialogs.promptText(QStringLiteral("Neues Projekt"), QStringLiteral("Name"), QStringLiteral("Entwurf")), &out);
  QWidget* box = dialogs.topBox();
  auto* entry = box->findChild<QLineEdit*>();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->maxLength(), 120);
  // Focus after 30 ms, the whole initial text selected after 40 ms.
  ASSERT_TRUE(waitFor([&] { return entry->hasFocus() && entry->selectedText() == "Entwurf"; }));

  // Three spaces trim to nothing, so neither Return nor the Speichern button closes the dialog.
  entry->setText(QStringLiteral("   "));
  press(Qt::Key_Return);
  EXPECT_FALSE(out.done) << "an empty text keeps the dialog open";
  EXPECT_TRUE(entry->hasFocus());
  QTest::mouseClick(buttonLabelled(box, QStringLiteral("Speichern")), Qt::LeftButton);
  EXPECT_FALSE(out.done);

  entry->setText(QStringLiteral("  Türschild  "));
  press(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return out.done; }));
  // out.value wraps the coroutine's own optional result, so both layers must be set.
  ASSERT_TRUE(out.value && *out.value);
  EXPECT_EQ(**out.value, QStringLiteral("Türschild"));
  EXPECT_FALSE(dialogs.hasOpenDialog());

  Outcome<std::optional<QString>> escaped;
  collect(dialogs.promptText(QStringLiteral("Umbenennen"), QStringLiteral("Name"), QStringLiteral("x")), &escaped);
  ASSERT_TRUE(
      waitFor([&] { return QApplication::focusWidget() && qobject_cast<QLineEdit*>(QApplication::focusWidget()); }));
  press(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return escaped.done; }));
  // Escape ends the task without a text.
  EXPECT_FALSE(escaped.value && *escaped.value);
}

TEST_F(DialogTest, ConfirmActionIsTrueOnlyThroughItsButton) {
  DialogStack& dialogs = window->dialogs();
  struct Case {
    const char* how;
    bool expected;
  };
  // Each case opens a fresh confirm dialog and closes it one way. Only the confirming button
  // yields true; the cancel button, a backdrop press and Escape all yield false.
  for (const Case c : {Case{"confirm", true}, Case{"cancel", false}, Case{"backdrop", false}, Case{"escape", false}}) {
    Outcome<bool> out;
    collect(dialogs.confirmAction(QStringLiteral("Löschen?"), QStringLiteral("Weg ist weg."), QStringLiteral("Löschen"),
                                  true),
            &out);
    QWidget* box = dialogs.topBox();
    QPushButton* confirm = buttonLabelled(box, QStringLiteral("Löschen"));
    ASSERT_NE(confirm, nullptr);
    // With the fourth argument set to true, the confirming button carries the class property
    // danger.
    EXPECT_EQ(confirm->property("class").toString(), QStringLiteral("danger"));
    ASSERT_TRUE(waitFor([&] { return confirm->hasFocus(); })) << "the confirming button gets the focus";
    const std::string how = c.how;
    if (how == "confirm")
      QTest::mouseClick(confirm, Qt::LeftButton);
    else if (how == "cancel")
      QTest::mouseClick(buttonLabelled(box, QStringLiteral("Abbrechen")), Qt::LeftButton);
    else if (how == "backdrop")
      QTest::mousePress(box->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
    else
      press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return out.done; })) << c.how;
    EXPECT_EQ(out.value, std::optional<bool>(c.expected)) << c.how;
  }
}

// Tab cycles from the entry to Abbrechen, then Speichern, then back to the entry, without leaving
// the box; Backtab then steps back from Abbrechen to the entry.
TEST_F(DialogTest, TabStaysInsideTheTopBox) {
  Outcome<std::optional<QString>> out;
  collect(window->dialogs().promptText(QStringLiteral("Neuer Ordner"), QStringLiteral("Name")), &out);
  QWidget* box = window->dialogs().topBox();
  auto* entry = box->findChild<QLineEdit*>();
  ASSERT_TRUE(waitFor([&] { return entry->hasFocus(); }));
  std::vector<QString> seen;
  for (int i = 0; i < 4; ++i) {
    press(Qt::Key_Tab);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(box->isAncestorOf(focus)) << i;
    auto* button = qobject_cast<QPushButton*>(focus);
    // Buttons are recorded by their text and other widgets by class name, so the expected sequence
    // can mix both.
    seen.push_back(button ? button->text() : focus->metaObject()->className());
  }
  EXPECT_EQ(seen, (std::vector<QString>{"Abbrechen", "Speichern", "QLineEdit", "Abbrechen"}));
  press(Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), entry);
}

// The about dialog must show a label with its version text and close through its Schließen button.
TEST_F(DialogTest, TheAboutDialogNamesTheVersionAndCloses) {
  const DialogStack::Dialog d = AboutDialog::open(window->dialogs());
  bool versionShown = false;
  for (auto* label : d.box->findChildren<QLabel*>()) versionShown |= label->text() == QStringLiteral("Version 0.12.1");
  EXPECT_TRUE(versionShown);
  QTest::mouseClick(buttonLabelled(d.box, QStringLiteral("Schließen")), Qt::LeftButton);
  EXPECT_FALSE(window->dialogs().hasOpenDialog());
}

}  // namespace
}  // namespace kantholz::ui::testing
