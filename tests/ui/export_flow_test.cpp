// Export as a user does it: the editor's export asks through the real parts
// dialog and Qt's file dialogs, and the files land on disk.
#include <gtest/gtest.h>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

#include "export/export_files.h"
#include "ui/common/dialog_stack.h"
#include "ui/dialogs/export_dialogs.h"
#include "ui/form_fixture.h"
#include "ui/panels/form_controls.h"

namespace kantholz::ui {
namespace {

using testing::BuildCount;
using testing::FormHarness;

// Fixture for exporting the two-colour plate as a user would. Exports go through the real parts
// dialog and Qt's widget file dialogs, and the files are written into a temporary folder that each
// test inspects afterwards.
class ExportFlowTest : public ::testing::Test {
 protected:
  // The order of these steps matters. The window must be exposed before dialogs stack on it.
  // Native dialogs are switched off so the file dialog is a QFileDialog whose children can be
  // found and clicked. The port is set on the editor before any export starts. The connection
  // stores each file dialog the port opens, for waitForFileDialog. Selecting the plate starts a
  // build, and the wait makes sure an export sees a finished model.
  void SetUp() override {
    h.window.resize(700, 700);
    h.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&h.window));
    port.setNativeDialogs(false);
    h.app->setExportPort(&port);
    QObject::connect(&port, &ExportDialogs::fileDialogOpened, [this](QFileDialog* d) { fileDialog = d; });
    h.app->select(plate);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !h.app->building(); }));
  }
  // The returned task is kept in the fixture so it outlives this call while the test answers the
  // dialogs it opens.
  void start(ExportFormat format) { task = h.app->exportModel(format); }
  // Returns the top box of the stack, or null if no dialog opened within QTest's default wait; the
  // EXPECT records that failure.
  QWidget* partsDialog() {
    EXPECT_TRUE(QTest::qWaitFor([this] { return dialogs.hasOpenDialog(); }));
    return dialogs.topBox();
  }
  // Clicks the row-th group card in findChildren order. Clicking toggles the tick, so on the plate
  // row 0 leaves only the stand selected.
  void untick(QWidget* box, int row) {
    QTest::mouseClick(box->findChildren<QFrame*>("exportGroup")[row], Qt::LeftButton);
  }
  // Clicks only the card whose "option" property names the separate-files mode. If no card
  // matches, the selection is left unchanged.
  void chooseSeparate(QWidget* box) {
    for (QFrame* card : box->findChildren<QFrame*>("exportOption"))
      if (card->property("option").toString() == "Jedes Teil einzeln") QTest::mouseClick(card, Qt::LeftButton);
  }
  void save(QWidget* box) { QTest::mouseClick(box->findChild<QPushButton*>("exportSave"), Qt::LeftButton); }
  // Reads the pointer set by the signal connected in SetUp. It stays null if no file dialog opened
  // within the wait.
  QFileDialog* waitForFileDialog() {
    EXPECT_TRUE(QTest::qWaitFor([this] { return fileDialog != nullptr; }));
    return fileDialog;
  }
  // Accepts the save dialog in `folder` with the name it suggests.
  QString acceptSuggestedName() {
    // Returns an empty name when no dialog appeared. The suggested name is read before the move to
    // the temporary folder and set again afterwards, so the accepted name is the suggestion
    // itself. Return then accepts the dialog.
    QFileDialog* d = waitForFileDialog();
    if (!d) return {};
    auto* name = d->findChild<QLineEdit*>("fileNameEdit");
    const QString suggested = name->text();
    d->setDirectory(folder.path());
    name->setText(suggested);
    QTest::keyClick(name, Qt::Key_Return);
    return suggested;
  }
  bool toasted() {
    // True once the recording toast has received at least one message within QTest's default wait.
    return QTest::qWaitFor([this] { return !h.toast.shown.empty(); });
  }
  static QByteArray read(const QString& path) {
    QFile f(path);
    // A file that cannot be opened yields an empty array, so the size and content checks fail
    // instead of the test crashing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  static std::uint32_t stlTriangles(const QByteArray& stl) {
    std::uint32_t n = 0;
    // A binary STL has an 80-byte header and then a 32-bit triangle count at offset 80. Anything
    // shorter than 84 bytes yields 0. Each triangle then takes 50 bytes.
    if (stl.size() >= 84) std::memcpy(&n, stl.constData() + 80, 4);
    return n;
  }

  BuildCount count;
  TemplateDef plate = testing::twoColourPlate(count);
  FormHarness h;
  // Members initialise in declaration order. Both build lambdas keep a reference to count, so
  // count comes first. dialogs needs h.window, and port needs dialogs.
  DialogStack dialogs{&h.window};
  ExportDialogs port{dialogs, &h.window};
  QFileDialog* fileDialog = nullptr;
  QCoro::Task<> task;
  QTemporaryDir folder;
  // The stem every suggested name is expected to start with, built from the current UTC date in
  // ISO year-month-day form.
  const QString base = "kantholz-plate-" + QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate);
};

TEST_F(ExportFlowTest, OneGroupGoesIntoAFileNamedAfterIt) {
  start(ExportFormat::Stl);
  QWidget* box = partsDialog();
  ASSERT_NE(box, nullptr);
  untick(box, 0);  // "Schild"
  save(box);
  // Only the stand's group is still ticked, so the suggested name carries that group's suffix
  // after the base stem.
  EXPECT_EQ(acceptSuggestedName(), base + "-standfuss.stl");
  ASSERT_TRUE(toasted());
  EXPECT_EQ(h.toast.shown.back(), std::make_pair(std::string("STL gespeichert"), true));
  const QByteArray stl = read(folder.filePath(base + "-standfuss.stl"));
  // One box has 12 triangles, two per face, so the file is 84 + 50 × 12 = 684 bytes long.
  EXPECT_EQ(stlTriangles(stl), 12u) << "the stand alone: one box";
  EXPECT_EQ(stl.size(), 84 + 50 * 12);
}

TEST_F(ExportFlowTest, AllGroupsGoIntoOneFileWithTheBaseName) {
  start(ExportFormat::Stl);
  QWidget* box = partsDialog();
  ASSERT_NE(box, nullptr);
  save(box);
  EXPECT_EQ(acceptSuggestedName(), base + ".stl");
  ASSERT_TRUE(toasted());
  const QByteArray stl = read(folder.filePath(base + ".stl"));
  EXPECT_GT(stlTriangles(stl), 12u) << "plate, content and stand merged";
  // Ties the header's triangle count to the file's real length, whatever count the merged parts
  // produce.
  EXPECT_EQ(stl.size(), 84 + 50 * static_cast<qsizetype>(stlTriangles(stl)));
}

TEST_F(ExportFlowTest, SeparateFilesGoIntoTheChosenFolderOnePerGroup) {
  start(ExportFormat::ThreeMf);
  QWidget* box = partsDialog();
  ASSERT_NE(box, nullptr);
  chooseSeparate(box);
  save(box);
  QFileDialog* d = waitForFileDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->windowTitle(), "Ordner für die Dateien wählen");
  d->setDirectory(folder.path());
  // The folder dialog is accepted through its Open button.
  QTest::mouseClick(d->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Open), Qt::LeftButton);
  ASSERT_TRUE(toasted());
  EXPECT_EQ(h.toast.shown.back(), std::make_pair(std::string("2 3MF-Dateien gespeichert"), true));
  for (const QString& name : {base + "-schild.3mf", base + "-standfuss.3mf"})
    EXPECT_TRUE(read(folder.filePath(name)).startsWith("PK")) << name.toStdString();
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 2);
}

TEST_F(ExportFlowTest, CancellingTheSaveDialogWritesNothingAndSaysNothing) {
  start(ExportFormat::ThreeMf);
  QWidget* box = partsDialog();
  ASSERT_NE(box, nullptr);
  save(box);
  QFileDialog* d = waitForFileDialog();
  ASSERT_NE(d, nullptr);
  d->setDirectory(folder.path());
  QTest::mouseClick(d->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel), Qt::LeftButton);
  // A cancel produces no event to wait for, so a short fixed wait gives any late toast or file a
  // chance to appear before the checks.
  QTest::qWait(50);
  EXPECT_TRUE(h.toast.shown.empty());
  EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
}

}  // namespace
}  // namespace kantholz::ui
