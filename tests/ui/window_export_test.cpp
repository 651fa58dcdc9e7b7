// The summary's export buttons in the real window: the editor's export asks
// through the window's parts dialog and file dialogs.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "ui/common/dialog_stack.h"
#include "ui/common/toast.h"
#include "ui/dialogs/export_dialogs.h"
#include "ui/panels/summary_panel.h"
#include "ui/shell_fixture.h"

namespace kantholz::ui::testing {
namespace {

class WindowExportTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    window->exportDialogs()->setNativeDialogs(false);
    QObject::connect(window->exportDialogs(), &ExportDialogs::fileDialogOpened,
                     [this](QFileDialog* d) { fileDialog = d; });
  }
  QFileDialog* fileDialog = nullptr;
  QTemporaryDir folder;
};

TEST_F(WindowExportTest, StlSavesTheOneGroupOfThePlateStraightThroughTheSaveDialog) {
  QTest::mouseClick(window->summary()->exportStlButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return fileDialog != nullptr; }));
  EXPECT_FALSE(window->dialogs().hasOpenDialog()) << "one group: no parts dialog";
  auto* name = fileDialog->findChild<QLineEdit*>("fileNameEdit");
  const QString suggested = name->text();
  EXPECT_TRUE(suggested.startsWith("kantholz-plate-") && suggested.endsWith(".stl")) << suggested.toStdString();
  fileDialog->setDirectory(folder.path());
  name->setText(suggested);
  QTest::keyClick(name, Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return window->toast().isShowing(); }));
  EXPECT_TRUE(window->toast().text().contains("STL gespeichert")) << window->toast().text().toStdString();
  EXPECT_TRUE(window->toast().isSuccess());
  QFile file(folder.filePath(suggested));
  EXPECT_GT(file.size(), 84);
}

TEST_F(WindowExportTest, TwoGroupsAskThroughThePartsDialogOverTheWindow) {
  editor().setValue("stand", std::string("foot"));
  editor().onParams();
  ASSERT_TRUE(waitFor([&] { return !editor().building(); }));
  QTest::mouseClick(window->summary()->export3mfButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return window->dialogs().hasOpenDialog(); }));
  QWidget* box = window->dialogs().topBox();
  EXPECT_EQ(box->findChildren<QFrame*>("exportGroup").size(), 2);
  QTest::mouseClick(box->findChildren<QPushButton*>().front(), Qt::LeftButton);  // "Abbrechen"
  ASSERT_TRUE(waitFor([&] { return !window->dialogs().hasOpenDialog(); }));
  QTest::qWait(50);
  EXPECT_EQ(fileDialog, nullptr);
  EXPECT_FALSE(window->toast().isShowing());
}

}  // namespace
}  // namespace kantholz::ui::testing
