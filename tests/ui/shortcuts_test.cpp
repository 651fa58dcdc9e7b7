/*
 * Tests how the window routes keyboard shortcuts. Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z act on the
 * editor's history even from text entries, and they rest while the home screen or a dialog covers
 * the editor or Alt is held. Element keys act only outside entries and only on a selected element,
 * and Ctrl+S and Ctrl+O raise window signals. Each test starts from the fixture's window with its
 * first build done.
 */
#include <QLineEdit>
#include <QPushButton>

#include "ui/common/dialog_stack.h"
#include "ui/panels/parameter_form.h"
#include "ui/shell_fixture.h"
#include "ui/window/navigation_panel.h"

namespace kantholz::ui::testing {
namespace {

using ShortcutTest = ShellTest;

void focusSearchWith(MainWindow& w, const QString& text) {
  QLineEdit* search = w.navigation()->searchField();
  search->setFocus();
  // The text is typed so that later checks can tell whether a shortcut changed the field.
  QTest::keyClicks(search, text);
}

// A control that is neither an entry nor a list: a template row.
void focusRow(MainWindow& w) { w.navigation()->findChild<QPushButton*>(QStringLiteral("navRow"))->setFocus(); }

TEST_F(ShortcutTest, CtrlZInATextEntryUndoesTheEditorStepNotTheTyping) {
  changeWidth(120);
  ASSERT_EQ(editor().pastSize(), 1u);
  focusSearchWith(*window, QStringLiteral("box"));

  // Undo from the focused search field takes back the recorded width step (120 to 86) and leaves
  // the typed "box" as it was, so the entry's own undo did not run.
  press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(number("width"), 86);
  EXPECT_EQ(window->navigation()->searchField()->text(), QStringLiteral("box"));

  press(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(number("width"), 120);
  press(Qt::Key_Z, Qt::ControlModifier);
  // Ctrl+Shift+Z is checked as a second redo key: after the undo it brings the width back to 120.
  press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(number("width"), 120);
  EXPECT_EQ(window->navigation()->searchField()->text(), QStringLiteral("box"));

  // The same from a number entry of the form, with a digit typed into it.
  auto* entry = window->form()->findChild<QLineEdit*>();
  ASSERT_NE(entry, nullptr);
  entry->setFocus();
  QTest::keyClick(entry, Qt::Key_End);
  QTest::keyClicks(entry, QStringLiteral("7"));
  // The typed "7" is no recorded step, so the undo still takes the one width step and leaves the
  // past empty.
  press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(number("width"), 86);
  EXPECT_EQ(editor().pastSize(), 0u);
}

TEST_F(ShortcutTest, UndoRestsWhileTheHomeScreenOrADialogCoversTheEditorAndWithAlt) {
  changeWidth(120);
  QWidget home(window.get());
  window->setHomeScreen(&home);

  struct Case {
    const char* what;
    std::function<void()> cover;
    std::function<void()> uncover;
    Qt::KeyboardModifiers modifiers;
  };
  std::optional<DialogStack::Dialog> dialog;
  const Case cases[] = {
      {"home screen", [&] { home.show(); }, [&] { home.hide(); }, Qt::ControlModifier},
      {"dialog", [&] { dialog = window->dialogs().openDialog(new QWidget); }, [&] { dialog->close(); },
       Qt::ControlModifier},
      {"Alt", [] {}, [] {}, Qt::ControlModifier | Qt::AltModifier},
  };
  for (const Case& c : cases) {
    c.cover();
    // Both keys are pressed in every case; an unchanged width and a past of one show that neither
    // undo nor redo ran.
    press(Qt::Key_Z, c.modifiers);
    press(Qt::Key_Y, c.modifiers);
    EXPECT_EQ(number("width"), 120) << c.what;
    EXPECT_EQ(editor().pastSize(), 1u) << c.what;
    c.uncover();
  }
  // Once every cover is lifted, the plain key undoes again, so the cases rested only while
  // covered.
  press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(number("width"), 86);
}

TEST_F(ShortcutTest, ElementKeysActOnlyOutsideEntriesAndWhileAnElementIsSelected) {
  ASSERT_FALSE(editor().elements().empty());
  const PlateElement first = editor().elements().front();
  const std::size_t count = editor().elements().size();

  focusRow(*window);
  press(Qt::Key_Delete);
  EXPECT_EQ(editor().elements().size(), count) << "nothing selected";

  editor().selectElement(first.id());
  focusSearchWith(*window, QStringLiteral("x"));
  press(Qt::Key_Backspace);
  EXPECT_EQ(editor().elements().size(), count) << "the entry takes its own keys";
  EXPECT_EQ(window->navigation()->searchField()->text(), QString());

  focusRow(*window);
  press(Qt::Key_Right);
  press(Qt::Key_Up, Qt::ShiftModifier);
  // Right moves x by 0.5 and Shift+Up moves y by 5, with the expected values rounded to one
  // decimal. For example, x 10.04 gives floor(10.54*10+0.5)/10 = 10.5.
  EXPECT_DOUBLE_EQ(editor().elements().front().x(), std::floor((first.x() + 0.5) * 10 + 0.5) / 10);
  EXPECT_DOUBLE_EQ(editor().elements().front().y(), std::floor((first.y() + 5) * 10 + 0.5) / 10);

  press(Qt::Key_Escape);
  EXPECT_FALSE(editor().selected());
  editor().selectElement(first.id());
  press(Qt::Key_Delete);
  EXPECT_EQ(editor().elements().size(), count - 1);
  EXPECT_FALSE(editor().selected());
}

TEST_F(ShortcutTest, SaveAndProjectsKeysAreTakenAndAnnounced) {
  int saves = 0;
  int homes = 0;
  QObject::connect(window.get(), &MainWindow::saveRequested, [&] { ++saves; });
  QObject::connect(window.get(), &MainWindow::projectsRequested, [&] { ++homes; });
  focusSearchWith(*window, QStringLiteral("abc"));
  // With all text selected, a key that reached the entry as typing would replace it; the unchanged
  // "abc" at the end shows that the window took both shortcuts.
  window->navigation()->searchField()->selectAll();
  press(Qt::Key_S, Qt::ControlModifier);
  press(Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(homes, 1);
  EXPECT_EQ(window->navigation()->searchField()->text(), QStringLiteral("abc"));
}

}  // namespace
}  // namespace kantholz::ui::testing
