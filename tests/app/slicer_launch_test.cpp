// Finding the installed slicers by their desktop entries and starting one
// with a file: stand-in entries in temporary data folders, a stand-in
// slicer that writes down what it was given.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include "app/slicer_launch.h"

namespace kantholz::app {
namespace {

// Creates the parent folders first, because QFile::open does not create missing directories. A
// failed open stops only this helper, not the calling test: the file is then missing and the
// test's own checks fail.
void writeText(const QString& path, const QString& text) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text.toUtf8());
}

// The translated Name[de] and the second [Desktop Action New] group with its own Name and Exec
// catch code that reads the wrong key or the wrong group. The test below expects the plain Name
// and the main group's Exec. Whatever `extra` holds must end in a newline, because it is placed
// inside the main group just before the action group.
QString entry(const QString& name, const QString& exec, const QString& extra = {}) {
  return QStringLiteral(
             "[Desktop Entry]\nType=Application\nName=%1\nName[de]=Übersetzt\nExec=%2\n%3"
             "[Desktop Action New]\nName=Neues Fenster\nExec=other\n")
      .arg(name, exec, extra);
}

// A slicer is recognised either from the desktop file's name (com.ultimaker.cura) or from the
// shown name (Creality_Print). An empty result means the entry is not a slicer. The Prusa G-code
// viewer shows that a Prusa prefix alone is not enough.
TEST(SlicerLaunch, EntriesAreKnownByNameOrFileName) {
  struct Case {
    const char* file;
    const char* name;
    const char* slicer;
  };
  for (const Case& c :
       {Case{"PrusaSlicer.desktop", "PrusaSlicer", "prusa"}, Case{"PrusaGcodeviewer.desktop", "Prusa GCode viewer", ""},
        Case{"com.ultimaker.cura.desktop", "UltiMaker Cura", "cura"},
        Case{"io.github.softfever.OrcaSlicer.desktop", "OrcaSlicer", "orca"},
        Case{"bambu-studio.desktop", "Bambu Studio", "bambu"},
        Case{"appimagekit_1234-Creality_Print.desktop", "Creality_Print", "creality"},
        Case{"org.inkscape.Inkscape.desktop", "Inkscape", ""}})
    EXPECT_EQ(slicerOfEntry(QString::fromUtf8(c.file), QString::fromUtf8(c.name)), QString::fromUtf8(c.slicer))
        << c.file;
}

TEST(SlicerLaunch, ExecLinesGiveProgramAndArgumentsWithTheFile) {
  // The space and the umlaut in the path check that the file is passed as one argument, never
  // split or re-encoded.
  const QString file = QStringLiteral("/tmp/k ü/schild.3mf");
  struct Case {
    QString exec;
    QStringList args;
  };
  // Traced cases: %F and %f become the file. An Exec without any file code gets the file appended
  // ("cura"). %i drops out. %c becomes the shown name inside "--title=Cura". %% becomes a single
  // %, and %k becomes the entry's path. Quoted parts keep their spaces and their backslash-escaped
  // quotes. An unclosed quote or an empty Exec gives an empty list, meaning there is nothing to
  // start.
  const std::vector<Case> cases{
      {QStringLiteral("prusa-slicer %F"), {QStringLiteral("prusa-slicer"), file}},
      {QStringLiteral(R"("/opt/Orca Slicer/orca-slicer" --single %u)"),
       {QStringLiteral("/opt/Orca Slicer/orca-slicer"), QStringLiteral("--single"), file}},
      {QStringLiteral("cura"), {QStringLiteral("cura"), file}},
      {QStringLiteral(R"(env "A=\"x\"" run %i --title=%c 100%% %k %f)"),
       {QStringLiteral("env"), QStringLiteral("A=\"x\""), QStringLiteral("run"), QStringLiteral("--title=Cura"),
        QStringLiteral("100%"), QStringLiteral("/e/cura.desktop"), file}},
      {QStringLiteral(R"("unclosed %f)"), {}},
      {QString(), {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(execArguments(c.exec, file, QStringLiteral("Cura"), QStringLiteral("/e/cura.desktop")), c.args)
        << c.exec.toStdString();
}

// The user's folder is passed first, so its hidden PrusaSlicer shadows the system one. Orca's
// TryExec names a path that does not exist, and the notes entry is no slicer. That leaves bambu,
// whose TryExec "sh" is found, and cura. They come back in the asked order (bambu before cura),
// not in folder order.
TEST(SlicerLaunch, FindsTheShownSlicersOfTheDataFoldersInTheAskedOrder) {
  QTemporaryDir home, system;
  // The user's own entry hides the system's PrusaSlicer.
  writeText(home.filePath("applications/PrusaSlicer.desktop"),
            entry("PrusaSlicer", "prusa-slicer %F", "Hidden=true\n"));
  writeText(system.filePath("applications/PrusaSlicer.desktop"), entry("PrusaSlicer", "prusa-slicer %F"));
  writeText(system.filePath("applications/orca.desktop"),
            entry("OrcaSlicer", "orca %U", "TryExec=/nicht/da/orca-slicer\n"));
  // Inside the quoted Exec, \s is the desktop-entry escape for a space; the found entry carries it
  // back as a real space.
  writeText(system.filePath("applications/cura.desktop"), entry("UltiMaker Cura", R"("/opt/Ulti\sMaker/cura" %F)"));
  writeText(system.filePath("applications/bambu.desktop"), entry("Bambu Studio", "sh %f", "TryExec=sh\n"));
  writeText(system.filePath("applications/notes.desktop"), entry("Notizen", "notes %F"));
  const std::vector<InstalledSlicer> found =
      findInstalledSlicers({home.path(), system.path()}, {"creality", "bambu", "orca", "prusa", "cura"});
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].slicer, QStringLiteral("bambu"));
  EXPECT_EQ(found[1].slicer, QStringLiteral("cura"));
  EXPECT_EQ(found[1].name, QStringLiteral("UltiMaker Cura"));
  EXPECT_EQ(found[1].exec, QStringLiteral(R"("/opt/Ulti Maker/cura" %F)"));  // the file's \s undone
}

// The old file is dated 25 hours before `now`, and the same `now` is handed to writeSlicerFile.
// Its age is therefore measured against one clock value: the old file is removed and the fresh one
// kept.
TEST(SlicerLaunch, OldFilesLeaveTheFolderAndTheNewOneIsWritten) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("slicer");
  const QDateTime now = QDateTime::currentDateTimeUtc();
  writeText(folder + "/alt.3mf", "alt");
  writeText(folder + "/frisch.3mf", "frisch");
  QFile old(folder + "/alt.3mf");
  ASSERT_TRUE(old.open(QIODevice::ReadWrite));
  ASSERT_TRUE(old.setFileTime(now.addSecs(-25 * 3600), QFileDevice::FileModificationTime));
  old.close();

  // The asked name "../kantholz-plate.3mf" is cut down to its last part, so the file lands
  // directly in the folder.
  const QString path = writeSlicerFile(folder, QStringLiteral("../kantholz-plate.3mf"), QByteArray("PK\x03\x04"), now);
  EXPECT_EQ(path, folder + "/kantholz-plate.3mf");  // never outside the folder
  QFile written(path);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), QByteArray("PK\x03\x04"));
  EXPECT_FALSE(QFile::exists(folder + "/alt.3mf"));
  EXPECT_TRUE(QFile::exists(folder + "/frisch.3mf"));
  // Names that leave no usable file name after that reduction are refused with an exception
  // instead of being written.
  for (const char* name : {"..", "/", "a/."})
    EXPECT_THROW(writeSlicerFile(folder, QString::fromUtf8(name), "x", now), std::runtime_error) << name;
}

TEST(SlicerLaunch, StartsTheStandInSlicerWithTheFile) {
  QTemporaryDir data;
  const QString record = data.filePath("aufruf.txt");
  const QString script = data.filePath("bin/stand-in slicer");
  writeText(script,
            QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"%1.tmp\" && mv \"%1.tmp\" \"%1\"\n").arg(record));
  // Owner read, write and execute only. Without the execute bit the slicer could not be started.
  QFile(script).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  // The script path contains a space, so Exec quotes it; %F must expand to the single exported
  // file.
  writeText(data.filePath("applications/PrusaSlicer.desktop"),
            entry("PrusaSlicer", QStringLiteral("\"%1\" --single-instance %F").arg(script)));

  const std::vector<InstalledSlicer> found = findInstalledSlicers({data.path()}, {"prusa"});
  ASSERT_EQ(found.size(), 1u);
  const QString file = writeSlicerFile(data.filePath("export"), QStringLiteral("schild.3mf"), "3mf");
  ASSERT_TRUE(startSlicer(found[0], file));

  QElapsedTimer waited;
  waited.start();
  while (!QFile::exists(record) && waited.elapsed() < 10000) QThread::msleep(20);
  QFile r(record);
  ASSERT_TRUE(r.open(QIODevice::ReadOnly)) << "the stand-in slicer did not run";
  // The record must hold exactly two lines: the fixed option, then the file in place of %F.
  EXPECT_EQ(QString::fromUtf8(r.readAll()), QStringLiteral("--single-instance\n%1\n").arg(file));
}

}  // namespace
}  // namespace kantholz::app
