/*
 * Tests the export dialogs against a plain shown window, with native dialogs turned off so every
 * widget can be found by object name and driven with QTest. Each dialog method is a QCoro
 * coroutine. The fixture starts it in a task, the dialog opens on the DialogStack at once, and the
 * answer arrives later through the event loop. The parts dialog answers a nested optional: the
 * outer one stays empty while the dialog is open, and the inner one is empty when the export is
 * abandoned. The file and folder dialogs answer an optional path through the helper
 * `answerFileDialog`.
 */
#include <gtest/gtest.h>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "ui/common/dialog_stack.h"
#include "ui/dialogs/export_dialogs.h"
#include "ui/panels/form_controls.h"

namespace kantholz::ui {
namespace {

using editor::ExportChoice;
using editor::ExportGroupRow;

class ExportDialogsTest : public ::testing::Test {
 protected:
  // Non-native dialogs are needed so that QFileDialog's inner widgets exist as children that
  // findChild can reach.
  void SetUp() override {
    window.resize(1000, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    port.setNativeDialogs(false);
  }
  // Opens the parts dialog; the answer lands in `answer` once it closes.
  void openParts(std::vector<ExportGroupRow> rows, std::string format = "3MF") {
    // The lambda has no captures and takes its inputs as parameters, so they live in the coroutine
    // frame after openParts returns. `out` refers to the fixture's member.
    task = [](ExportDialogs& p, std::vector<ExportGroupRow> r, std::string f,
              std::optional<std::optional<ExportChoice>>& out) -> QCoro::Task<> {
      out = co_await p.chooseParts(std::move(r), std::move(f));
    }(port, std::move(rows), std::move(format), answer);
    // The dialog must already be open when the task's start returns, or `box` would not be found.
    ASSERT_TRUE(dialogs.hasOpenDialog());
    box = dialogs.topBox();
  }
  // The check marks of the group rows, in order.
  QList<ChoiceMark*> ticks() const {
    QList<ChoiceMark*> out;
    // One check mark per group row, found in the order the rows were created.
    for (QFrame* row : box->findChildren<QFrame*>("exportGroup")) out << row->findChild<ChoiceMark*>();
    return out;
  }
  ChoiceMark* option(const QString& title) const {
    for (QFrame* card : box->findChildren<QFrame*>("exportOption"))
      if (card->property("option").toString() == title) return card->findChild<ChoiceMark*>();
    return nullptr;
  }
  QPushButton* save() const { return box->findChild<QPushButton*>("exportSave"); }
  // The answer comes back through the event loop.
  bool answered() {
    // Waits up to 2000 ms while the event loop runs.
    return QTest::qWaitFor([this] { return answer.has_value(); }, 2000);
  }
  QStringList labels(const QString& objectName) const {
    QStringList out;
    for (QLabel* l : box->findChildren<QLabel*>(objectName)) out << l->text();
    return out;
  }

  // Members are initialised in declaration order, so the window must be declared before the dialog
  // stack and the port that are built on it.
  QWidget window;
  DialogStack dialogs{&window};
  ExportDialogs port{dialogs, &window};
  QCoro::Task<> task;
  std::optional<std::optional<ExportChoice>> answer;
  QWidget* box = nullptr;
  const std::vector<ExportGroupRow> plateRows{{"Schild", "2 Farben: Platte und Inhalt"},
                                              {"Standfuß", "60 × 30 × 3 mm"}};
};

TEST_F(ExportDialogsTest, ThePartsDialogShowsOneTickedRowPerGroupAndOneFileChosen) {
  openParts(plateRows);
  EXPECT_EQ(box->findChild<QLabel*>("dialogTitle")->text(), "Als 3MF speichern");
  EXPECT_EQ(box->findChild<QLabel*>("dialogText")->text(),
            "Das Modell besteht aus mehreren Teilen. Welche sollen mit?");
  EXPECT_EQ(labels("exportGroupName"), QStringList({"Schild", "Standfuß"}));
  EXPECT_EQ(labels("exportGroupInfo"), QStringList({"2 Farben: Platte und Inhalt", "60 × 30 × 3 mm"}));
  ASSERT_EQ(ticks().size(), 2);
  for (ChoiceMark* t : ticks()) EXPECT_TRUE(t->isChecked());
  EXPECT_TRUE(option("Eine Datei")->isChecked());
  EXPECT_EQ(labels("exportOptionText"),
            QStringList({"Alle gewählten Teile zusammen", "Eine Datei pro Teil, alle in einen Ordner"}));
  QTest::qWait(80);
  // The focus moves to Speichern only after a delay, hence the 80 ms wait.
  EXPECT_TRUE(save()->hasFocus()) << "Speichern takes the focus shortly after opening";
}

TEST_F(ExportDialogsTest, FewerThanTwoTickedGroupsAllowOnlyOneFileAndNoneAllowsNoSaving) {
  openParts(plateRows);
  ChoiceMark* separate = option("Jedes Teil einzeln");
  QTest::mouseClick(separate->parentWidget(), Qt::LeftButton);  // anywhere on the card
  EXPECT_TRUE(separate->isChecked());

  QTest::mouseClick(ticks()[1]->parentWidget(), Qt::LeftButton);  // the row, not just the box
  EXPECT_FALSE(ticks()[1]->isChecked());
  // With fewer than two ticked groups, "Jedes Teil einzeln" is disabled and the choice falls back
  // to one file.
  EXPECT_FALSE(separate->isEnabled());
  EXPECT_TRUE(option("Eine Datei")->isChecked());
  EXPECT_TRUE(save()->isEnabled());

  QTest::mouseClick(ticks()[0], Qt::LeftButton);
  // With no group ticked, saving is disabled. Ticking again restores the one group for the answer
  // below.
  EXPECT_FALSE(save()->isEnabled());
  QTest::mouseClick(ticks()[0], Qt::LeftButton);
  QTest::mouseClick(save(), Qt::LeftButton);
  ASSERT_TRUE(answered() && *answer);
  EXPECT_EQ((*answer)->groups, std::vector<std::string>{"Schild"});
  EXPECT_FALSE((*answer)->separate);
  EXPECT_FALSE(dialogs.hasOpenDialog());
}

TEST_F(ExportDialogsTest, SavingSeparateFilesYieldsTheTickedGroupsInOrder) {
  openParts({{"A", "1"}, {"B", "2"}, {"C", "3"}}, "STL");
  EXPECT_EQ(box->findChild<QLabel*>("dialogTitle")->text(), "Als STL speichern");
  QTest::mouseClick(ticks()[1], Qt::LeftButton);
  QTest::mouseClick(option("Jedes Teil einzeln"), Qt::LeftButton);
  QTest::mouseClick(save(), Qt::LeftButton);
  ASSERT_TRUE(answered() && *answer);
  // Unticked groups are skipped and the rest keep their row order.
  EXPECT_EQ((*answer)->groups, (std::vector<std::string>{"A", "C"}));
  EXPECT_TRUE((*answer)->separate);
}

TEST_F(ExportDialogsTest, EveryOtherWayOfClosingAbandonsTheExport) {
  openParts(plateRows);
  // The first push button in the box is the cancel button.
  QTest::mouseClick(box->findChildren<QPushButton*>().front(), Qt::LeftButton);  // "Abbrechen"
  ASSERT_TRUE(answered());
  EXPECT_FALSE(*answer);

  // Resetting the answer makes answered() wait for the second dialog instead of seeing the first
  // answer.
  answer.reset();
  openParts(plateRows);
  // Escape goes to the focused widget if there is one, and otherwise to the dialog box.
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box, Qt::Key_Escape);
  ASSERT_TRUE(answered());
  EXPECT_FALSE(*answer);
}

TEST_F(ExportDialogsTest, GroupNamesAreShownAsTheyAre) {
  openParts({{"Platte & <b>Deckel</b>", "x"}, {"B", "y"}});
  EXPECT_EQ(labels("exportGroupName").front(), "Platte & <b>Deckel</b>");
  // Every label uses plain text, so markup in group names is shown literally.
  for (QLabel* l : box->findChildren<QLabel*>()) EXPECT_EQ(l->textFormat(), Qt::PlainText);
}

// Runs a file dialog of the port and answers it with `respond`.
template <typename Start>
std::optional<std::string> answerFileDialog(ExportDialogs& port, Start start,
                                            const std::function<void(QFileDialog*)>& respond) {
  // Outer optional empty: no answer yet. Inner optional empty: the dialog was rejected.
  std::optional<std::optional<std::string>> result;
  QFileDialog* shown = nullptr;
  // The connection is removed right after the task starts, so the test relies on the dialog being
  // announced before the coroutine first suspends.
  auto connection = QObject::connect(&port, &ExportDialogs::fileDialogOpened, [&](QFileDialog* d) { shown = d; });
  // The starter is passed by value into the coroutine frame, as in openParts.
  QCoro::Task<> task = [](Start s, std::optional<std::optional<std::string>>& out) -> QCoro::Task<> {
    out = co_await s();
  }(start, result);
  QObject::disconnect(connection);
  EXPECT_NE(shown, nullptr);
  if (shown) respond(shown);
  EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 2000));
  // On a timeout this returns nullopt, just like a rejected dialog, but the EXPECT above has
  // already failed.
  return result ? *result : std::nullopt;
}

TEST_F(ExportDialogsTest, TheSaveDialogSuggestsTheNameWithItsFilterAndAnswersThePath) {
  QTemporaryDir folder;
  // The save dialog is offered a suggested file name and an STL filter with one extension.
  const auto start = [this] { return port.chooseSavePath("kantholz-plate-2026-12-13.stl", {"STL-Modell", {"stl"}}); };
  const std::optional<std::string> path = answerFileDialog(port, start, [&](QFileDialog* d) {
    EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(d->nameFilters(), QStringList({"STL-Modell (*.stl)"}));
    EXPECT_EQ(d->findChild<QLineEdit*>("fileNameEdit")->text(), "kantholz-plate-2026-12-13.stl");
    d->setDirectory(folder.path());
    auto* name = d->findChild<QLineEdit*>("fileNameEdit");
    name->clear();
    QTest::keyClicks(name, "schild");  // typed without the extension
    QTest::keyClick(name, Qt::Key_Return);
  });
  ASSERT_TRUE(path);
  // The answer has the filter's extension added and uses the platform's native separators.
  EXPECT_EQ(*path, QDir::toNativeSeparators(folder.filePath("schild.stl")).toStdString());

  // A rejected dialog answers no path.
  EXPECT_FALSE(answerFileDialog(port, start, [](QFileDialog* d) { d->reject(); }));
}

TEST_F(ExportDialogsTest, TheFolderDialogCarriesTheTitleAndAnswersTheFolder) {
  QTemporaryDir folder;
  const auto start = [this] { return port.chooseFolder("Ordner für die Dateien wählen"); };
  const std::optional<std::string> chosen = answerFileDialog(port, start, [&](QFileDialog* d) {
    EXPECT_EQ(d->windowTitle(), "Ordner für die Dateien wählen");
    EXPECT_EQ(d->fileMode(), QFileDialog::Directory);
    d->setDirectory(folder.path());
    // The folder is accepted through the Open button of the dialog's own button box.
    QPushButton* choose = d->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Open);
    QTest::mouseClick(choose, Qt::LeftButton);
  });
  ASSERT_TRUE(chosen);
  // Canonical paths are compared so that differences in separators or links do not matter.
  EXPECT_EQ(QDir(QString::fromStdString(*chosen)).canonicalPath(), QDir(folder.path()).canonicalPath());
  // A rejected folder dialog answers no folder.
  EXPECT_FALSE(answerFileDialog(port, start, [](QFileDialog* d) { d->reject(); }));
}

}  // namespace
}  // namespace kantholz::ui
