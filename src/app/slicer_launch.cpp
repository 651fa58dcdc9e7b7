/*
 * Finds slicers through desktop entry files and starts one on a model file. findInstalledSlicers
 * walks the applications folders. For each entry, readSlicerEntry parses its [Desktop Entry] group
 * and undoes the value escapes. It keeps applications that slicerOfEntry recognises.
 * writeSlicerFile prunes old files from its folder before storing the model. startSlicer turns the
 * entry's Exec line into a program and arguments, using splitExec and execArguments, and starts it
 * detached without a shell.
 */
#include "app/slicer_launch.h"

#include <algorithm>
#include <stdexcept>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

namespace kantholz::app {
namespace {

// Lowercases the text and drops spaces, hyphens and underscores, so "Foo-Slicer" and "foo slicer"
// both become "fooslicer".
QString squeezed(const QString& text) {
  QString out;
  for (const QChar c : text.toLower())
    if (c != u' ' && c != u'-' && c != u'_') out += c;
  return out;
}

// A value with the escapes of desktop entry files undone: \s \n \t \r \\.
// (The quoting inside Exec is a second level, undone by splitExec.)
QString unescapedValue(const QString& raw) {
  QString out;
  for (qsizetype i = 0; i < raw.size(); ++i) {
    // A backslash as the last character has nothing to escape and is kept as it is.
    if (raw[i] != u'\\' || i + 1 >= raw.size()) {
      out += raw[i];
      continue;
    }
    switch (const QChar c = raw[++i]; c.unicode()) {
      case 's':
        out += u' ';
        break;
      case 'n':
        out += u'\n';
        break;
      case 't':
        out += u'\t';
        break;
      case 'r':
        out += u'\r';
        break;
      case '\\':
        out += u'\\';
        break;
      default:
        // For example, \" stays \" here, so splitExec can still read it as a quote escape inside
        // Exec.
        out += QString{u'\\', c};  // not an escape of this level: kept for the next
    }
  }
  return out;
}

// The lines of the [Desktop Entry] group, key -> value (no localised keys).
QHash<QString, QString> desktopEntryGroup(const QString& path) {
  QHash<QString, QString> values;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return values;
  QTextStream in(&file);
  bool inGroup = false;
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    if (line.startsWith(u'[')) {
      // Any other group header ends the entry group, so keys in later groups such as desktop
      // actions are ignored.
      inGroup = line == QStringLiteral("[Desktop Entry]");
      continue;
    }
    const qsizetype eq = line.indexOf(u'=');
    // eq <= 0 rejects lines without "=" and lines starting with "=", which have no key.
    if (!inGroup || eq <= 0) continue;
    const QString key = line.left(eq).trimmed();
    // The first occurrence of a key wins. Localised keys such as Name[de] are distinct keys, so
    // they never replace Name.
    if (!values.contains(key)) values.insert(key, unescapedValue(line.mid(eq + 1).trimmed()));
  }
  return values;
}

// The arguments of an Exec line before the field codes are replaced:
// unquoted words split at spaces, "…" with \" \` \$ \\ escapes inside.
std::optional<QStringList> splitExec(const QString& exec) {
  QStringList words;
  QString word;
  bool inWord = false, quoted = false;
  for (qsizetype i = 0; i < exec.size(); ++i) {
    const QChar c = exec[i];
    if (quoted) {
      // Inside quotes a backslash takes the next character literally, so "a\"b" gives a"b.
      if (c == u'\\' && i + 1 < exec.size()) {
        word += exec[++i];
      } else if (c == u'"') {
        quoted = false;
      } else {
        word += c;
      }
    } else if (c == u'"') {
      // A quote also starts a word, so a bare "" yields one empty argument.
      quoted = inWord = true;
    } else if (c == u' ' || c == u'\t') {
      // Only a started word is pushed, so runs of spaces or tabs yield no empty words.
      if (inWord) words << word;
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  // An unclosed quote makes the whole line invalid.
  if (quoted) return std::nullopt;
  if (inWord) words << word;
  return words;
}

}  // namespace

QString slicerOfEntry(const QString& fileName, const QString& name) {
  // Keys are tried in this order against the squeezed texts. The first key contained in either the
  // Name or the file's base name decides.
  static const std::pair<const char*, const char*> kKeys[] = {{"prusaslicer", "prusa"},
                                                              {"orcaslicer", "orca"},
                                                              {"bambustudio", "bambu"},
                                                              {"crealityprint", "creality"},
                                                              {"cura", "cura"}};
  const QString n = squeezed(name);
  // completeBaseName strips only the last suffix, so "org.example.cura.desktop" gives
  // "org.example.cura".
  const QString f = squeezed(QFileInfo(fileName).completeBaseName());
  for (const auto& [key, value] : kKeys) {
    const QString k = QString::fromLatin1(key);
    if (n.contains(k) || f.contains(k)) return QString::fromLatin1(value);
  }
  return {};
}

QStringList execArguments(const QString& exec, const QString& file, const QString& name, const QString& entryPath) {
  const std::optional<QStringList> words = splitExec(exec);
  if (!words || words->isEmpty()) return {};
  QStringList args;
  bool fileGiven = false;
  for (const QString& w : *words) {
    // Only a word that is exactly one of these codes becomes the file path. In "--x=%f" the %f is
    // dropped below.
    if (w == QStringLiteral("%f") || w == QStringLiteral("%F") || w == QStringLiteral("%u") ||
        w == QStringLiteral("%U")) {
      args << file;
      fileGiven = true;
      continue;
    }
    if (w == QStringLiteral("%i")) continue;
    QString out;
    for (qsizetype i = 0; i < w.size(); ++i) {
      // A "%" at the end of a word has no code and is kept literally.
      if (w[i] != u'%' || i + 1 >= w.size()) {
        out += w[i];
        continue;
      }
      const QChar code = w[++i];
      if (code == u'%') {
        out += u'%';
      } else if (code == u'c') {
        out += name;
      } else if (code == u'k') {
        out += entryPath;
      }  // every other field code is dropped
    }
    // A word emptied by dropped codes is skipped, so a lone "%d" adds nothing.
    if (!out.isEmpty()) args << out;
  }
  if (args.isEmpty()) return {};
  // For example, "tool --gui" becomes tool, --gui and then the file.
  if (!fileGiven) args << file;
  return args;
}

std::optional<InstalledSlicer> readSlicerEntry(const QString& path) {
  const QHash<QString, QString> entry = desktopEntryGroup(path);
  // Type must be exactly Application, so links and directory entries are skipped.
  if (entry.value(QStringLiteral("Type")) != QStringLiteral("Application")) return std::nullopt;
  if (entry.value(QStringLiteral("Hidden")) == QStringLiteral("true")) return std::nullopt;
  const QString name = entry.value(QStringLiteral("Name"));
  const QString exec = entry.value(QStringLiteral("Exec"));
  const QString slicer = slicerOfEntry(path, name);
  if (slicer.isEmpty() || exec.isEmpty()) return std::nullopt;
  const QString tryExec = entry.value(QStringLiteral("TryExec"));
  if (!tryExec.isEmpty()) {
    const QFileInfo direct(tryExec);
    // A relative TryExec is looked up on PATH; an absolute one must be executable.
    const bool found = direct.isAbsolute() ? direct.isExecutable() : !QStandardPaths::findExecutable(tryExec).isEmpty();
    if (!found) return std::nullopt;
  }
  return InstalledSlicer{slicer, name, path, exec};
}

QStringList desktopDataFolders() {
  QStringList folders;
  const QString home = qEnvironmentVariable("XDG_DATA_HOME");
  // The user's folder comes first, so its entries shadow the system ones in findInstalledSlicers.
  folders << (home.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : home);
  QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
  if (dirs.isEmpty()) dirs = QStringLiteral("/usr/local/share:/usr/share");
  // SkipEmptyParts ignores "::" and a trailing colon.
  for (const QString& d : dirs.split(u':', Qt::SkipEmptyParts)) folders << d;
  return folders;
}

std::vector<InstalledSlicer> findInstalledSlicers(const QStringList& dataFolders, const QStringList& slicerOrder) {
  QStringList seenFiles;
  std::vector<InstalledSlicer> found;
  for (const QString& folder : dataFolders) {
    const QDir apps(folder + QStringLiteral("/applications"));
    for (const QString& fileName : apps.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name)) {
      // File names are recorded before the entry is read, so an earlier folder's entry hides a
      // later one even when the earlier entry is rejected.
      if (seenFiles.contains(fileName)) continue;
      seenFiles << fileName;
      const std::optional<InstalledSlicer> s = readSlicerEntry(apps.filePath(fileName));
      if (!s) continue;
      // Only the first entry found for each slicer value is kept.
      const bool known = std::any_of(found.begin(), found.end(), [&](const auto& f) { return f.slicer == s->slicer; });
      if (!known) found.push_back(*s);
    }
  }
  std::vector<InstalledSlicer> ordered;
  // slicerOrder both selects and orders the results. Slicers it does not list are dropped, and a
  // value listed twice appears twice.
  for (const QString& value : slicerOrder)
    for (const InstalledSlicer& s : found)
      if (s.slicer == value) ordered.push_back(s);
  return ordered;
}

QString writeSlicerFile(const QString& folder, const QString& fileName, const QByteArray& bytes, const QDateTime& now) {
  QDir dir(folder);
  if (!dir.mkpath(QStringLiteral("."))) throw std::runtime_error("Ordner nicht anlegbar: " + folder.toStdString());
  // Files last modified before now minus 24 hours are deleted, and removal failures are ignored.
  // This runs before the name is validated.
  const QDateTime oldest = now.addSecs(-std::chrono::duration_cast<std::chrono::seconds>(kSlicerFileAge).count());
  for (const QFileInfo& f : dir.entryInfoList(QDir::Files))
    if (f.lastModified() < oldest) QFile::remove(f.filePath());
  // fileName() keeps only the last path part, so "../x/model.3mf" becomes "model.3mf" and stays
  // inside the folder.
  const QString name = QFileInfo(fileName).fileName();
  if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
    throw std::runtime_error("Ungültiger Dateiname: " + fileName.toStdString());
  const QString path = dir.filePath(name);
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
  // leaves no partial file. An existing file of the same name is replaced.
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
    throw std::runtime_error(out.errorString().toStdString());
  return path;
}

bool startSlicer(const InstalledSlicer& slicer, const QString& file) {
  const QStringList args = execArguments(slicer.exec, file, slicer.name, slicer.entryPath);
  if (args.isEmpty()) return false;
  // The first argument is the program. startDetached runs it without a shell and does not wait for
  // it.
  return QProcess::startDetached(args.front(), args.mid(1));
}

}  // namespace kantholz::app
