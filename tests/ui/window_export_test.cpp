// The summary's export buttons in the real window: the editor's export asks
// through the window's parts dialog and file dialogs.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>

#include "ui/common/dialog_stack.h"
#include "ui/common/toast.h"
#include "ui/dialogs/export_dialogs.h"
#include "ui/panels/print_panel.h"
#include "ui/panels/summary_panel.h"
#include "ui/shell_fixture.h"
#include "ui/window/host_bridge.h"

namespace kantholz::ui::testing {
namespace {

class WindowExportTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // Qt's own file dialogs are used so that the tests can find and fill their fileNameEdit field.
    window->exportDialogs()->setNativeDialogs(false);
    // The file dialog is created inside the export flow, so it is caught through this signal;
    // tests wait for fileDialog to become non-null.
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
  // The folder is switched to the temporary one and the suggested name entered again, so Return
  // saves the file there under that name.
  fileDialog->setDirectory(folder.path());
  name->setText(suggested);
  QTest::keyClick(name, Qt::Key_Return);
  // The toast is how the window reports the finished save; its text and isSuccess tell success
  // from failure.
  ASSERT_TRUE(waitFor([&] { return window->toast().isShowing(); }));
  EXPECT_TRUE(window->toast().text().contains("STL gespeichert")) << window->toast().text().toStdString();
  EXPECT_TRUE(window->toast().isSuccess());
  QFile file(folder.filePath(suggested));
  EXPECT_GT(file.size(), 84);
}

TEST_F(WindowExportTest, TwoGroupsAskThroughThePartsDialogOverTheWindow) {
  // The "foot" stand gives the plate a second group, so the 3MF export must first ask through the
  // parts dialog.
  editor().setValue("stand", std::string("foot"));
  editor().onParams();
  ASSERT_TRUE(waitFor([&] { return !editor().building(); }));
  QTest::mouseClick(window->summary()->export3mfButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return window->dialogs().hasOpenDialog(); }));
  QWidget* box = window->dialogs().topBox();
  EXPECT_EQ(box->findChildren<QFrame*>("exportGroup").size(), 2);
  // The trailing comment names the box's first button as cancel; cancelling must end the export
  // with no file dialog and no toast.
  QTest::mouseClick(box->findChildren<QPushButton*>().front(), Qt::LeftButton);  // "Abbrechen"
  ASSERT_TRUE(waitFor([&] { return !window->dialogs().hasOpenDialog(); }));
  // The short wait gives a queued file dialog or toast the chance to appear before the checks that
  // none did.
  QTest::qWait(50);
  EXPECT_EQ(fileDialog, nullptr);
  EXPECT_FALSE(window->toast().isShowing());
}

// A host with slicers "installed" that records what it is asked to open.
struct SlicerHost : HostBridge {
  // The slicer ids that installedSlicers reports, in this order unless the preferred one is among
  // them.
  QStringList installed;
  QString failure;  // set: opening fails with this text
  QString slicer, fileName;
  QByteArray bytes;
  void appReady() override {}
  std::optional<LaunchFile> takeOpenFile() override { return std::nullopt; }
  QCoro::Task<std::optional<UpdateOffer>> checkUpdate() override { co_return std::nullopt; }
  QCoro::Task<bool> installUpdate() override { co_return false; }
  void openWeb(const QString&) override {}
  QStringList installedSlicers(const QString& preferred) override {
    QStringList ordered = installed;
    // removeAll returns how many entries it removed, so the preferred slicer moves to the front
    // only when it is installed. With {orca, prusa} and preferred prusa the result is {prusa,
    // orca}; with preferred cura it stays {orca, prusa}.
    if (ordered.removeAll(preferred)) ordered.prepend(preferred);
    return ordered;
  }
  void openInSlicer(const QString& s, const QString& name, const QByteArray& data) override {
    // A set failure text is thrown as HostError before anything is recorded, so slicer, fileName
    // and bytes stay empty.
    if (!failure.isEmpty()) throw HostError(failure.toStdString());
    slicer = s, fileName = name, bytes = data;
  }
};

class OpenInSlicerTest : public WindowExportTest {
 protected:
  void SetUp() override {
    WindowExportTest::SetUp();
    window->setHost(&host);
  }
  void TearDown() override {
    // The host is a fixture member, so the window is pointed away from it before the fixture and
    // the host are destroyed.
    window->setHost(nullptr);
    WindowExportTest::TearDown();
  }
  void clickOpen() { QTest::mouseClick(window->summary()->openInSlicerButton(), Qt::LeftButton); }
  SlicerHost host;
};

TEST_F(OpenInSlicerTest, SeveralSlicersAreOfferedInAMenuThePrintPanelsFirst) {
  host.installed = {"orca", "prusa"};
  editor::PrintSettings print = editor().printSettings();
  // The panel's slicer is prusa while installed lists orca first, so the menu must put prusa
  // first.
  print.slicer = "prusa";
  editor().setPrintSettings(print);
  clickOpen();
  QMenu* menu = nullptr;
  ASSERT_TRUE(waitFor([&] { return (menu = window->findChild<QMenu*>("slicerMenu")) && menu->isVisible(); }));
  const QList<QAction*> actions = menu->actions();
  ASSERT_EQ(actions.size(), 2);
  EXPECT_EQ(actions[0]->text(), "In PrusaSlicer öffnen");
  EXPECT_EQ(actions[1]->text(), "In OrcaSlicer öffnen");
  // The panel's list now says which are here.
  QComboBox* list = window->printPanel()->slicerList();
  EXPECT_EQ(list->itemText(list->findData("prusa")), "PrusaSlicer · installiert");
  // cura is not in host.installed, so its entry has no "installiert" suffix.
  EXPECT_EQ(list->itemText(list->findData("cura")), "UltiMaker Cura");

  actions[1]->trigger();
  // The menu is closed by hand after the action is triggered.
  menu->close();
  ASSERT_TRUE(waitFor([&] { return window->toast().isShowing(); }));
  EXPECT_EQ(window->toast().text(), "In OrcaSlicer geöffnet");
  EXPECT_EQ(host.slicer, "orca");
  EXPECT_TRUE(host.fileName.startsWith("kantholz-plate-") && host.fileName.endsWith(".3mf"))
      << host.fileName.toStdString();
  // The plate laid out for the slicer chosen in the menu, not the panel's.
  EXPECT_TRUE(host.bytes.startsWith("PK"));
  EXPECT_TRUE(host.bytes.contains("Metadata/model_settings.config"));
  EXPECT_FALSE(host.bytes.contains("Metadata/Slic3r_PE_model.config"));
}

TEST_F(OpenInSlicerTest, OneSlicerOpensAtOnceAndAFailureIsSaid) {
  host.installed = {"prusa"};
  host.failure = "PrusaSlicer ließ sich nicht starten.";
  // With a single installed slicer no menu appears; opening is tried at once, and the thrown text
  // shows in a failure toast after a fixed prefix.
  clickOpen();
  ASSERT_TRUE(waitFor([&] { return window->toast().isShowing(); }));
  EXPECT_EQ(window->toast().text(), "Öffnen im Slicer fehlgeschlagen: PrusaSlicer ließ sich nicht starten.");
  EXPECT_FALSE(window->toast().isSuccess());
  // A null findChild shows that no slicerMenu was ever created.
  EXPECT_EQ(window->findChild<QMenu*>("slicerMenu"), nullptr);
}

TEST_F(OpenInSlicerTest, WithoutASlicerTheDialogOffersThe3mfExport) {
  // host.installed is left empty, so the button leads to a dialog instead of a slicer.
  clickOpen();
  ASSERT_TRUE(waitFor([&] { return window->dialogs().hasOpenDialog(); }));
  QPushButton* save = nullptr;
  for (QPushButton* b : window->dialogs().topBox()->findChildren<QPushButton*>())
    if (b->text() == "Als 3MF speichern") save = b;
  // The button is picked by its text from among the box's buttons.
  ASSERT_NE(save, nullptr);
  QTest::mouseClick(save, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return fileDialog != nullptr; }));
  EXPECT_TRUE(fileDialog->findChild<QLineEdit*>("fileNameEdit")->text().endsWith(".3mf"));
  // Rejecting the file dialog ends the export; the host was never asked to open anything.
  fileDialog->reject();
  EXPECT_TRUE(host.slicer.isEmpty());
}

}  // namespace
}  // namespace kantholz::ui::testing
