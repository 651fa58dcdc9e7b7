// Slicers installed on this computer and opening a model in one of them:
// the slicers are found by their desktop entries (XDG data folders), the
// file goes into a folder of the program's own whose old files are removed,
// and the slicer is started with it directly, without a shell.
#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kantholz::app {

struct InstalledSlicer {
  QString slicer;     // the print settings' value: "prusa", "orca", "bambu", "cura", "creality"
  QString name;       // the entry's Name
  QString entryPath;  // the desktop entry file
  QString exec;       // its Exec line
};

// The slicer value of a desktop entry from its file name and Name (case,
// spaces, "-" and "_" ignored): PrusaSlicer, OrcaSlicer, Bambu Studio,
// UltiMaker Cura, Creality Print; empty for every other program.
QString slicerOfEntry(const QString& fileName, const QString& name);

// The program and arguments of an Exec line for one file: the line split as
// desktop entries quote it, %f %F %u %U replaced by the file (appended when
// the line has none of them), %c by the name, %k by the entry's path, %%
// by %, other field codes dropped. Empty when the line is empty or its
// quotes are not closed.
QStringList execArguments(const QString& exec, const QString& file, const QString& name, const QString& entryPath);

// The desktop entry at `path` when it is an application entry of a slicer
// that is shown (not Hidden) and whose TryExec, if any, is found.
std::optional<InstalledSlicer> readSlicerEntry(const QString& path);

// The data folders of desktop entries: $XDG_DATA_HOME (or ~/.local/share),
// then $XDG_DATA_DIRS (or /usr/local/share:/usr/share).
QStringList desktopDataFolders();

// The slicers whose entries lie in "applications" below the folders (an
// entry of the same file name in an earlier folder hides later ones), one
// per slicer value, in the order of `slicerOrder`.
std::vector<InstalledSlicer> findInstalledSlicers(const QStringList& dataFolders, const QStringList& slicerOrder);

// How long a file handed to a slicer is kept.
inline constexpr std::chrono::hours kSlicerFileAge{24};

// Writes `bytes` as `fileName` (its folder part ignored) into `folder`,
// after removing the files there older than kSlicerFileAge at `now`.
// Returns the file's path; throws std::runtime_error when it cannot write.
QString writeSlicerFile(const QString& folder, const QString& fileName, const QByteArray& bytes,
                        const QDateTime& now = QDateTime::currentDateTimeUtc());

// Starts the slicer with the file, detached; false when it did not start.
bool startSlicer(const InstalledSlicer& slicer, const QString& file);

}  // namespace kantholz::app
