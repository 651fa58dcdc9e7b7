/*
 * Checks the template navigation panel of the main window through its widgets: group headers and
 * rows are found by object name and label text, then driven by mouse clicks, key presses and typed
 * searches. Each test starts from the ShellTest fixture's window and settings store. Several tests
 * reopen the window over the same settings to see what the stored list of closed groups under
 * kNavClosedKey restores. Search, Enter, Escape and Tab order are checked against what
 * shownCategories and shownTemplates report.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "catalogue/catalogue.h"
#include "ui/shell_fixture.h"
#include "ui/window/navigation_panel.h"
#include "ui/window/stage.h"

namespace kantholz::ui::testing {
namespace {

using NavigationTest = ShellTest;

// Category names as the catalogue spells them; groupHeader compares them upper-cased because the
// header labels show categories in capitals.
const QString kHolders = QStringLiteral("Halterungen");
const QString kBoxes = QStringLiteral("Boxen & Deckel");

// Finds a group's header button by comparing its navGroupName label with the upper-cased category;
// returns null when no header carries that text.
QPushButton* groupHeader(NavigationPanel* nav, const QString& category) {
  for (auto* header : nav->findChildren<QPushButton*>(QStringLiteral("navGroupHeader")))
    if (auto* name = header->findChild<QLabel*>(QStringLiteral("navGroupName"));
        name && name->text() == category.toUpper())
      return header;
  return nullptr;
}

// Finds a template's row by the exact text of its navRowName label, or null; if two rows share a
// name the first one found is returned.
QPushButton* row(NavigationPanel* nav, const QString& name) {
  for (auto* button : nav->findChildren<QPushButton*>(QStringLiteral("navRow")))
    if (auto* label = button->findChild<QLabel*>(QStringLiteral("navRowName")); label && label->text() == name)
      return button;
  return nullptr;
}

// ASSERT_NE in a void helper only returns from the helper, not from the calling test, so a missing
// header is reported as a failure and the click is skipped.
void clickGroup(NavigationPanel* nav, const QString& category) {
  QPushButton* header = groupHeader(nav, category);
  ASSERT_NE(header, nullptr) << category.toStdString();
  QTest::mouseClick(header, Qt::LeftButton);
}

// Closing a group outside a search is stored at once as a bracketed list of quoted names. A
// restart shows that only that closure survived, and opening the group again empties the list.
TEST_F(NavigationTest, AGroupClosedWithoutSearchStaysClosedAfterARestartOneClosedWhileSearchingDoesNot) {
  NavigationPanel* nav = window->navigation();
  ASSERT_TRUE(nav->isGroupOpen(kHolders));
  clickGroup(nav, kHolders);
  EXPECT_FALSE(nav->isGroupOpen(kHolders));
  EXPECT_EQ(settings.readOr(kNavClosedKey, ""), "[\"Halterungen\"]");

  // While searching every matching group is open, and closing one is not remembered.
  QTest::keyClicks(nav->searchField(), QStringLiteral("e"));
  ASSERT_TRUE(nav->isGroupOpen(kHolders));
  ASSERT_TRUE(nav->isGroupOpen(kBoxes));
  clickGroup(nav, kBoxes);
  EXPECT_FALSE(nav->isGroupOpen(kBoxes));
  // Still only Halterungen: closing Boxen during the search changed the panel but not the stored
  // list.
  EXPECT_EQ(settings.readOr(kNavClosedKey, ""), "[\"Halterungen\"]");

  window = openWindow();  // a restart over the same settings
  nav = window->navigation();
  EXPECT_FALSE(nav->isGroupOpen(kHolders));
  EXPECT_TRUE(nav->isGroupOpen(kBoxes));
  // A row of a closed group stays hidden within the panel; this check relies on Rohrschelle being
  // listed under Halterungen.
  EXPECT_EQ(row(nav, QStringLiteral("Rohrschelle"))->isVisibleTo(nav), false);

  clickGroup(nav, kHolders);
  EXPECT_TRUE(nav->isGroupOpen(kHolders));
  EXPECT_EQ(settings.readOr(kNavClosedKey, ""), "[]");
}

TEST_F(NavigationTest, OpeningATemplateOpensItsClosedGroupAndThatIsRemembered) {
  // Two groups are stored as closed before the window opens; the plate's group must open and leave
  // the list, while Mechanik stays closed and stays stored.
  settings.write(kNavClosedKey, "[\"Platten & Schilder\",\"Mechanik\"]");
  window = openWindow();  // opens the plate, whose group was closed
  NavigationPanel* nav = window->navigation();
  EXPECT_TRUE(nav->isGroupOpen(QStringLiteral("Platten & Schilder")));
  EXPECT_FALSE(nav->isGroupOpen(QStringLiteral("Mechanik")));
  EXPECT_EQ(settings.readOr(kNavClosedKey, ""), "[\"Mechanik\"]");
}

TEST_F(NavigationTest, UnreadableClosedGroupsCountAsNone) {
  // A stored value that cannot be read is treated as an empty list, so every category's group
  // opens.
  settings.write(kNavClosedKey, "{kaputt");
  window = openWindow();
  for (const std::string& category : categories())
    EXPECT_TRUE(window->navigation()->isGroupOpen(QString::fromStdString(category))) << category;
}

TEST_F(NavigationTest, ASearchWithoutMatchShowsOnlyTheEmptyTextAndEnterDoesNothing) {
  NavigationPanel* nav = window->navigation();
  // The typed text contains markup characters and quotes; the expected empty text keeps only Zqbx
  // of it, and the label must use plain text so nothing is rendered as markup.
  QTest::keyClicks(nav->searchField(), QStringLiteral("Zq<b>&\"x\""));
  EXPECT_TRUE(nav->shownCategories().empty());
  EXPECT_EQ(nav->emptyText(), QStringLiteral("Keine Vorlage für „Zqbx“."));
  auto* empty = nav->findChild<QLabel*>(QStringLiteral("navEmpty"));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->textFormat(), Qt::PlainText);

  // With nothing shown, Enter must leave the current template (plate) and the editor's whole state
  // untouched, compared by snapshot.
  const std::string before = editor().snapshot();
  QTest::keyClick(nav->searchField(), Qt::Key_Return);
  EXPECT_EQ(currentId(), "plate");
  EXPECT_EQ(editor().snapshot(), before);
}

TEST_F(NavigationTest, EnterOpensTheFirstTemplateShownAndEscapeClearsTheSearch) {
  NavigationPanel* nav = window->navigation();
  nav->searchField()->setFocus();
  QTest::keyClicks(nav->searchField(), QStringLiteral("haken"));
  // Captured before Enter so the check uses the order shown at the moment of the key press; at
  // least two matches make picking the first one meaningful.
  const std::vector<const TemplateDef*> shown = nav->shownTemplates();
  ASSERT_GE(shown.size(), 2u);
  press(Qt::Key_Return);
  EXPECT_EQ(currentId(), shown.front()->id);
  EXPECT_EQ(window->stage()->head()->title(), QString::fromStdString(shown.front()->name));

  press(Qt::Key_Escape);
  EXPECT_TRUE(nav->searchField()->text().isEmpty());
  // After Escape the full list is back: one shown group per category.
  EXPECT_EQ(nav->shownCategories().size(), categories().size());
}

// A click opens the template as an untitled draft and marks its row through the dynamic "current"
// property, which the previously current plate row loses.
TEST_F(NavigationTest, ClickingARowOpensThatTemplateAsADraftAndMarksItsRow) {
  NavigationPanel* nav = window->navigation();
  QPushButton* pipeClamp = row(nav, QStringLiteral("Rohrschelle"));
  ASSERT_NE(pipeClamp, nullptr);
  QTest::mouseClick(pipeClamp, Qt::LeftButton);
  EXPECT_EQ(currentId(), "pipe-clamp");
  EXPECT_TRUE(pipeClamp->property("current").toBool());
  EXPECT_FALSE(row(nav, QStringLiteral("Platte / Schild"))->property("current").toBool());
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Unbenannt · Kantholz"));
  EXPECT_EQ(window->stage()->head()->title(), QStringLiteral("Rohrschelle"));

  // The same by keyboard: Enter on a row, Space on a group's head.
  row(nav, QStringLiteral("Winkel"))->setFocus();
  press(Qt::Key_Return);
  EXPECT_EQ(currentId(), "angle-bracket");
  groupHeader(nav, kBoxes)->setFocus();
  press(Qt::Key_Space);
  // Space on a focused group header toggles it as a click does, closing Boxen here.
  EXPECT_FALSE(nav->isGroupOpen(kBoxes));
}

TEST_F(NavigationTest, TabRunsFromTheSearchThroughTheShownListToTheFootLink) {
  NavigationPanel* nav = window->navigation();
  nav->searchField()->setFocus();
  QTest::keyClicks(nav->searchField(), QStringLiteral("haken"));  // a fresh list
  std::vector<QString> visited;
  // Presses Tab once per shown header and row plus once for the foot link, recording the object
  // name of each widget that gets focus.
  for (std::size_t i = 0; i < nav->shownCategories().size() + nav->shownTemplates().size() + 1; ++i) {
    press(Qt::Key_Tab);
    visited.push_back(QApplication::focusWidget()->objectName());
  }
  // Expected order: each shown category's header followed by that category's shown rows in
  // shownTemplates order, then the foot link; this holds because every matching group is open
  // during a search.
  std::vector<QString> expected;
  for (const QString& category : nav->shownCategories()) {
    expected.push_back(QStringLiteral("navGroupHeader"));
    for (const TemplateDef* def : nav->shownTemplates())
      if (QString::fromStdString(def->category) == category) expected.push_back(QStringLiteral("navRow"));
  }
  expected.push_back(QStringLiteral("footLink"));
  EXPECT_EQ(visited, expected);
}

}  // namespace
}  // namespace kantholz::ui::testing
