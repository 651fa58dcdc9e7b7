// The package as a person gets it: made by cpack from the programs already
// built, installed with its install.sh into a temporary home, and updated
// from the running installation by a real kantholz-server over https with a
// release signed by a throw-away minisign key.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <filesystem>

#include "kantholz_version.h"
#include "server_harness.h"
#include "support.h"
#include "update/linux_installation.h"
#include "update/updater.h"

namespace kantholz::test {
namespace {

const QString kVersion = QLatin1String(kantholz::kVersion);

QString linkText(const QString& link) {
  return QString::fromStdString(std::filesystem::read_symlink(QFile::encodeName(link).toStdString()).string());
}

class PackageTest : public ::testing::Test {
 protected:
  // One package for all tests of the process: cpack over the build folder
  // (it builds nothing, it takes the installed programs as they are).
  static void SetUpTestSuite() {
    folder_ = new QTemporaryDir;
    const ProgramRun r =
        runProgram(QStringLiteral(KANTHOLZ_CPACK),
                   {QStringLiteral("--config"), QStringLiteral(KANTHOLZ_BINARY_DIR "/CPackConfig.cmake"),
                    QStringLiteral("-B"), folder_->path()});
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    package_ = folder_->filePath(QStringLiteral("kantholz-%1-linux-x86_64.tar.gz").arg(kVersion));
    ASSERT_TRUE(QFileInfo::exists(package_)) << r.output.toStdString();
  }
  static void TearDownTestSuite() { delete folder_; }

  // The package unpacked as a person would, with tar.
  QString unpacked() {
    const QString into = work_.filePath(QStringLiteral("entpackt"));
    QDir().mkpath(into);
    const ProgramRun r =
        runProgram(QStringLiteral("tar"), {QStringLiteral("-xzf"), package_, QStringLiteral("-C"), into});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    return into + QStringLiteral("/kantholz-%1-linux-x86_64").arg(kVersion);
  }

  QTemporaryDir work_;
  static inline QTemporaryDir* folder_ = nullptr;
  static inline QString package_;
};

// The program an Exec line starts: the line read back as a desktop entry's
// string value (backslash escapes), its first argument unquoted (inside the
// quotes \ " ` $ are escaped with a backslash) and %% turned into %.
QString execProgram(const QString& entry) {
  QString line;
  for (const QString& l : entry.split(QLatin1Char('\n'))) {
    if (l.startsWith(QStringLiteral("Exec="))) line = l.mid(5);
  }
  QString value;
  for (qsizetype i = 0; i < line.size(); ++i) {
    if (line[i] == QLatin1Char('\\') && i + 1 < line.size()) {
      const QChar c = line[++i];
      value += c == QLatin1Char('s')   ? QChar(' ')
               : c == QLatin1Char('n') ? QChar('\n')
               : c == QLatin1Char('t') ? QChar('\t')
                                       : c;
    } else {
      value += line[i];
    }
  }
  if (!value.startsWith(QLatin1Char('"'))) return value.section(QLatin1Char(' '), 0, 0);
  QString program;
  for (qsizetype i = 1; i < value.size() && value[i] != QLatin1Char('"'); ++i) {
    if (value[i] == QLatin1Char('\\') && i + 1 < value.size())
      ++i;
    else if (value[i] == QLatin1Char('%') && i + 1 < value.size() && value[i + 1] == QLatin1Char('%'))
      ++i;
    program += value[i];
  }
  return program;
}

TEST_F(PackageTest, InstallScriptSetsUpProgramDesktopEntryAndFileType) {
  // A home whose name has what a desktop entry must escape.
  const QString home = work_.filePath(QStringLiteral("Heim \"A\" $B `C` D\\E"));
  const QString data = home + QStringLiteral("/.local/share");
  const QStringList env{QStringLiteral("HOME=") + home, QStringLiteral("XDG_DATA_HOME=") + data,
                        QStringLiteral("XDG_CONFIG_HOME=") + home + QStringLiteral("/.config"),
                        QStringLiteral("KANTHOLZ_INSTALL_DIR=")};
  // The user's own file associations from before.
  const QString associations = home + QStringLiteral("/.config/mimeapps.list");
  QDir().mkpath(home + QStringLiteral("/.config"));
  writeAll(associations, "[Default Applications]\ntext/plain=vim.desktop\n");
  const QString script = unpacked() + QStringLiteral("/install.sh");
  ProgramRun r = runProgram(script, {}, env);
  ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();

  const QString root = home + QStringLiteral("/.local/opt/kantholz");
  EXPECT_EQ(linkText(root + QStringLiteral("/current")), kVersion);
  const QString program = root + QStringLiteral("/current/bin/kantholz");
  EXPECT_EQ(runProgram(program, {QStringLiteral("--version")}).output.trimmed(),
            QStringLiteral("Kantholz ") + kVersion);
  EXPECT_TRUE(QFileInfo(root + QStringLiteral("/current/resources/fonts/Inter-Bold.woff2")).size() > 100000);
  // The command line program of the package builds a plate with lettering.
  const QString stl = work_.filePath(QStringLiteral("schild.stl"));
  r = runProgram(root + QStringLiteral("/current/bin/kantholz-cli"),
                 {QStringLiteral("build"), QStringLiteral("plate"), QStringLiteral("--out"), stl});
  EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
  EXPECT_GT(QFileInfo(stl).size(), 10000);

  const QString desktop = QString::fromUtf8(readAll(data + QStringLiteral("/applications/kantholz.desktop")));
  EXPECT_EQ(execProgram(desktop), program) << desktop.toStdString();
  EXPECT_TRUE(desktop.contains(QStringLiteral("\" %f\n"))) << desktop.toStdString();
  EXPECT_TRUE(desktop.contains(QStringLiteral("MimeType=application/x-kantholz;")));
  if (!QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty()) {
    r = runProgram(QStringLiteral("desktop-file-validate"), {data + QStringLiteral("/applications/kantholz.desktop")});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
  }
  EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("/mime/packages/kantholz.xml")));
  EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("/icons/hicolor/scalable/apps/kantholz.svg")));
  EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("/icons/hicolor/scalable/mimetypes/application-x-kantholz.svg")));
  // The desktop's own file type database knows .kantholz in any letter case.
  if (!QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty()) {
    const QString project = work_.filePath(QStringLiteral("Schild.KANTHOLZ"));
    writeAll(project, "{}");
    r = runProgram(QStringLiteral("gio"),
                   {QStringLiteral("info"), QStringLiteral("-a"), QStringLiteral("standard::content-type"), project},
                   env);
    EXPECT_TRUE(r.output.contains(QStringLiteral("application/x-kantholz"))) << r.output.toStdString();
    r = runProgram(QStringLiteral("gio"), {QStringLiteral("mime"), QStringLiteral("application/x-kantholz")}, env);
    EXPECT_TRUE(r.output.contains(QStringLiteral("Default application for “application/x-kantholz”: kantholz.desktop")))
        << r.output.toStdString();
  }

  // Removing it leaves nothing of the program and nothing else touched.
  writeAll(home + QStringLiteral("/.local/opt/anderes.txt"), "bleibt");
  r = runProgram(script, {QStringLiteral("--uninstall")}, env);
  ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
  EXPECT_FALSE(QFileInfo::exists(root));
  EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/applications/kantholz.desktop")));
  EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("/.local/opt/anderes.txt")));
  const QString left = QString::fromUtf8(readAll(associations));
  EXPECT_FALSE(left.contains(QStringLiteral("kantholz"))) << left.toStdString();
  EXPECT_TRUE(left.contains(QStringLiteral("text/plain=vim.desktop"))) << left.toStdString();
}

TEST_F(PackageTest, TheRunningInstallationUpdatesFromItsServer) {
  // The installation as it stands before the update: version 0.12.0 (a
  // program that only tells its version) behind the link.
  const QString root = work_.filePath(QStringLiteral("kantholz"));
  QDir().mkpath(root + QStringLiteral("/0.12.0/bin"));
  writeAll(root + QStringLiteral("/0.12.0/bin/kantholz"), "#!/bin/sh\necho Kantholz 0.12.0\n");
  QFile::setPermissions(root + QStringLiteral("/0.12.0/bin/kantholz"),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QFile::link(QStringLiteral("0.12.0"), root + QStringLiteral("/current"));

  // The release: signed with a throw-away key and registered as the
  // household would do it.
  const MinisignKey key = makeMinisignKey(work_.path(), QStringLiteral("haushalt"));
  minisignSign(key, package_);
  const std::string releases = work_.filePath(QStringLiteral("releases")).toStdString();
  const std::string logs = work_.filePath(QStringLiteral("logs")).toStdString();
  const RunResult added =
      runServer({"release", "add", "--releases", releases, "--target", "linux", "--arch", "x86_64", "--version",
                 kVersion.toStdString(), "--file", package_.toStdString(), "--notes", "- Selbst aktualisiert"},
                logs);
  ASSERT_EQ(added.exitCode, 0) << added.err;
  const TestCertificate& cert = testCertificate();
  ServerProcess server({"--db", "sqlite:" + work_.filePath(QStringLiteral("server.sqlite")).toStdString(), "--releases",
                        releases, "--tls-cert", cert.certFile.toStdString(), "--tls-key", cert.keyFile.toStdString()},
                       logs);

  update::UpdaterSettings settings;
  settings.endpoint = update::updateEndpoint(QStringLiteral("https://127.0.0.1:%1/").arg(server.port()).chopped(1));
  settings.target = QStringLiteral("linux");
  settings.arch = QStringLiteral("x86_64");
  settings.currentVersion = QStringLiteral("0.12.0");
  settings.publicKey = key.publicText();
  settings.ssl = cert.trusting();
  update::LinuxInstallation installation(update::LinuxInstallation::rootOf(root + QStringLiteral("/0.12.0/bin")),
                                         QStringLiteral("0.12.0"));
  update::Updater updater(settings, &installation);

  const auto offer = run(updater.check());
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->version, kVersion);
  EXPECT_EQ(offer->notes, QStringLiteral("- Selbst aktualisiert"));

  const std::optional<QString> program = run(updater.install());
  ASSERT_TRUE(program);
  EXPECT_EQ(linkText(root + QStringLiteral("/current")), kVersion);
  EXPECT_EQ(runProgram(*program, {QStringLiteral("--version")}).output.trimmed(),
            QStringLiteral("Kantholz ") + kVersion);
  EXPECT_TRUE(QFileInfo(root + QStringLiteral("/current/resources/fonts/Inter-Bold.woff2")).isFile());
  // The new version asks the same server and finds nothing newer.
  settings.currentVersion = kVersion;
  update::Updater updated(settings, &installation);
  EXPECT_FALSE(run(updated.install()));
}

}  // namespace
}  // namespace kantholz::test
