// The update check and install against https servers on loopback, keys and
// signatures of the real minisign tool, and an installation in a temporary
// folder: a good update switches the installation over; every refusal
// leaves it as it was.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <filesystem>
#include <functional>
#include <map>

#include "support.h"
#include "update/linux_installation.h"
#include "update/updater.h"

namespace kantholz::test {
namespace {

using update::LinuxInstallation;
using update::Updater;
using update::UpdaterSettings;

const char* const kRunning = "0.12.0";
const char* const kOffered = "0.12.1";

// An installation of the running version 0.12.0 whose program is a script,
// with an older version left from before and a folder of somebody else's.
struct Installation {
  QTemporaryDir folder;
  QString root = folder.filePath(QStringLiteral("kantholz"));

  Installation() {
    for (const char* version : {"0.11.0", "0.12.0"}) {
      const QString program = root + QStringLiteral("/%1/bin/kantholz").arg(QLatin1String(version));
      QDir().mkpath(QFileInfo(program).path());
      writeAll(program, QByteArray("#!/bin/sh\necho Kantholz ") + version + "\n");
      QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
    }
    QDir().mkpath(root + QStringLiteral("/notizen"));
    QFile::link(QStringLiteral("0.12.0"), root + QStringLiteral("/current"));
  }
  // The link's own text (the installation links by a relative name).
  QString current() const {
    return QString::fromStdString(
        std::filesystem::read_symlink(QFile::encodeName(root + QStringLiteral("/current")).toStdString()).string());
  }
  QStringList entries() const {
    return QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
  }
  QString startCurrent() const {
    return runProgram(root + QStringLiteral("/current/bin/kantholz"), {QStringLiteral("--version")}).output.trimmed();
  }
};

class UpdateTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    keys_ = new QTemporaryDir;
    release_ = new MinisignKey(makeMinisignKey(keys_->path(), QStringLiteral("release")));
    other_ = new MinisignKey(makeMinisignKey(keys_->path(), QStringLiteral("other")));
    testCertificate();
  }
  static void TearDownTestSuite() {
    delete release_;
    delete other_;
    delete keys_;
  }

  // A package in the test's folder, signed; returns the signature as the
  // release description carries it (Base64 of the .minisig file).
  struct Package {
    QByteArray bytes;
    QString signature;
  };
  Package package(const std::vector<PackageEntry>& entries, const MinisignKey& key, bool legacy = false) {
    static int n = 0;
    const QString file = files_.filePath(QStringLiteral("paket%1.tar.gz").arg(++n));
    writePackage(file, entries);
    const QByteArray sig = minisignSign(key, file, legacy);
    return {readAll(file), QString::fromLatin1(sig.toBase64())};
  }

  UpdaterSettings settings(const QString& base) const {
    UpdaterSettings s;
    s.endpoint = base + QStringLiteral("/api/updates/{{target}}-{{arch}}/{{current_version}}");
    s.target = QStringLiteral("linux");
    s.arch = QStringLiteral("x86_64");
    s.currentVersion = QLatin1String(kRunning);
    s.publicKey = release_->publicText();
    s.ssl = testCertificate().trusting();
    s.timeLimit = std::chrono::seconds(5);
    return s;
  }

  static QByteArray description(const QString& version, const QString& url, const QString& signature,
                                const QString& platform = QStringLiteral("linux-x86_64")) {
    QJsonObject entry{{QStringLiteral("url"), url}, {QStringLiteral("signature"), signature}};
    QJsonObject o{{QStringLiteral("version"), version},
                  {QStringLiteral("notes"), QStringLiteral("- Neu: Updates")},
                  {QStringLiteral("pub_date"), QStringLiteral("2026-01-01T00:00:00Z")},
                  {QStringLiteral("platforms"), QJsonObject{{platform, entry}}}};
    return QJsonDocument(o).toJson();
  }

  QTemporaryDir files_;
  static inline QTemporaryDir* keys_ = nullptr;
  static inline MinisignKey* release_ = nullptr;
  static inline MinisignKey* other_ = nullptr;
};

void serve(httplib::Response& res, const QByteArray& bytes, const char* type) {
  res.set_content(bytes.toStdString(), type);
}

TEST_F(UpdateTest, EachCaseInstallsOrLeavesTheInstallationAsItWas) {
  const Package good = package(scriptPackage(kOffered), *release_);
  const Package legacy = package(scriptPackage(kOffered), *release_, true);
  const Package otherKey = package(scriptPackage(kOffered), *other_);
  const Package wrongVersion = package(scriptPackage(kOffered, "0.11.0"), *release_);
  auto evilEntries = scriptPackage(kOffered);
  evilEntries.push_back(PackageEntry::file("kantholz-0.12.1-linux-x86_64/../../escaped", "x"));
  const Package evil = package(evilEntries, *release_);
  QByteArray tampered = good.bytes;
  tampered[tampered.size() / 2] = static_cast<char>(tampered[tampered.size() / 2] ^ 1);

  enum Outcome { Installed, Nothing, Refused };
  // What the https server answers: the endpoint's JSON and the package.
  struct Server {
    int status = 200;
    std::function<QByteArray(const QString& https, const QString& http)> json;
    QByteArray packageBytes;
    bool truncate = false;
    bool redirectToHttp = false;
  };
  struct Case {
    const char* name;
    Server server;
    Outcome outcome;
    std::string message;  // a part of the refusal
    bool httpEndpoint = false;
  };
  const auto offer = [](const QString& version, const Package& p, const QString& path = QStringLiteral("/paket")) {
    return [version, p, path](const QString& https, const QString&) {
      return description(version, https + path, p.signature);
    };
  };
  const Case cases[] = {
      {"gutes Update", {200, offer(kOffered, good), good.bytes}, Installed, ""},
      {"alte Signaturform", {200, offer(kOffered, legacy), legacy.bytes}, Installed, ""},
      {"Paket ohne platforms",
       {200,
        [&](const QString& https, const QString&) {
          return QJsonDocument(QJsonObject{{QStringLiteral("version"), QLatin1String(kOffered)},
                                           {QStringLiteral("url"), https + QStringLiteral("/paket")},
                                           {QStringLiteral("signature"), good.signature}})
              .toJson();
        },
        good.bytes},
       Installed,
       ""},
      {"Umleitung auf https",
       {200, offer(kOffered, good, QStringLiteral("/umleitung-https")), good.bytes},
       Installed,
       ""},
      {"ein Byte verändert", {200, offer(kOffered, good), tampered}, Refused, "stimmt nicht"},
      {"anderer Schlüssel", {200, offer(kOffered, otherKey), otherKey.bytes}, Refused, "anderen Schlüssel"},
      {"Download abgebrochen", {200, offer(kOffered, good), good.bytes, true}, Refused, "abgebrochen"},
      {"http-Adresse", {200, offer(kOffered, good), good.bytes}, Refused, "not_configured", true},
      {"Umleitung auf http", {200, offer(kOffered, good), good.bytes, false, true}, Refused, "ohne https"},
      {"Download-Umleitung auf http",
       {200, offer(kOffered, good, QStringLiteral("/umleitung-http")), good.bytes},
       Refused,
       "ohne https"},
      {"Paketadresse mit http",
       {200,
        [&](const QString&, const QString& http) {
          return description(kOffered, http + QStringLiteral("/paket"), good.signature);
        },
        good.bytes},
       Refused,
       "nur über https"},
      {"gleiche Version", {200, offer(kRunning, good), good.bytes}, Nothing, ""},
      {"ältere Version", {200, offer(QStringLiteral("0.11.9"), good), good.bytes}, Nothing, ""},
      {"204", {204, nullptr, good.bytes}, Nothing, ""},
      {"kein Paket für diese Plattform",
       {200,
        [&](const QString& https, const QString&) {
          return description(kOffered, https + QStringLiteral("/paket"), good.signature,
                             QStringLiteral("windows-x86_64"));
        },
        good.bytes},
       Refused,
       "kein Paket für linux-x86_64"},
      {"kein JSON",
       {200, [](const QString&, const QString&) { return QByteArray("<html>"); }, good.bytes},
       Refused,
       "keine gültige Update-Beschreibung"},
      {"Serverfehler",
       {500, [](const QString&, const QString&) { return QByteArray("{}"); }, good.bytes},
       Refused,
       "Status 500"},
      {"Download 404",
       {200, offer(kOffered, good, QStringLiteral("/fehlt")), good.bytes},
       Refused,
       "Download request failed with status: 404"},
      {"Paket meldet andere Version",
       {200, offer(kOffered, wrongVersion), wrongVersion.bytes},
       Refused,
       "nicht die angebotene Version 0.12.1"},
      {"Eintrag außerhalb", {200, offer(kOffered, evil), evil.bytes}, Refused, "unzulässigen Eintrag"},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installation installation;
    LoopbackServer https(true), http(false);
    std::atomic<int> packageRequests{0};
    const Server& s = c.server;
    https.routes().Get(R"(/api/updates/linux-x86_64/0\.12\.0)", [&](const httplib::Request&, httplib::Response& res) {
      if (s.redirectToHttp) return res.set_redirect(http.base().toStdString() + "/api/updates/linux-x86_64/0.12.0");
      res.status = s.status;
      if (s.json) serve(res, s.json(https.base(), http.base()), "application/json");
    });
    https.routes().Get("/paket", [&](const httplib::Request&, httplib::Response& res) {
      ++packageRequests;
      if (!s.truncate) return serve(res, s.packageBytes, "application/octet-stream");
      const std::string bytes = s.packageBytes.toStdString();
      res.set_content_provider(bytes.size(), "application/octet-stream",
                               [bytes](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset > 0) return false;  // the connection drops half-way
                                 return sink.write(bytes.data(), bytes.size() / 2);
                               });
    });
    https.routes().Get("/umleitung-https", [&](const httplib::Request&, httplib::Response& res) {
      res.set_redirect(https.base().toStdString() + "/paket");
    });
    https.routes().Get("/umleitung-http", [&](const httplib::Request&, httplib::Response& res) {
      res.set_redirect(http.base().toStdString() + "/paket");
    });
    https.start();
    http.start();

    LinuxInstallation target(installation.root, QLatin1String(kRunning));
    std::optional<QString> program;
    const std::string error = errorOf([&] {
      Updater updater(settings(c.httpEndpoint ? http.base() : https.base()), &target);
      program = run(updater.install());
    });

    // Nothing ever reaches a plain http address.
    EXPECT_EQ(http.requests(), 0);
    switch (c.outcome) {
      case Installed:
        EXPECT_EQ(error, "");
        ASSERT_TRUE(program);
        EXPECT_EQ(*program, installation.root + QStringLiteral("/current/bin/kantholz"));
        EXPECT_EQ(installation.current(), QStringLiteral("0.12.1"));
        EXPECT_EQ(runProgram(*program, {QStringLiteral("--version")}).output.trimmed(),
                  QStringLiteral("Kantholz 0.12.1"));
        // The running version stays until the next update; older ones go,
        // folders that are no versions stay.
        EXPECT_EQ(installation.entries(), QStringList({"0.12.0", "0.12.1", "current", "notizen"}));
        break;
      case Nothing:
        EXPECT_EQ(error, "");
        EXPECT_FALSE(program);
        EXPECT_EQ(packageRequests, 0);
        break;
      case Refused:
        EXPECT_FALSE(program);
        EXPECT_FALSE(error.empty());
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        break;
    }
    if (c.outcome != Installed) {
      EXPECT_EQ(installation.current(), QStringLiteral("0.12.0"));
      EXPECT_EQ(installation.entries(), QStringList({"0.11.0", "0.12.0", "current", "notizen"}));
      EXPECT_EQ(installation.startCurrent(), QStringLiteral("Kantholz 0.12.0"));
    }
  }
}

TEST_F(UpdateTest, TheCheckReportsVersionAndNotes) {
  LoopbackServer https(true);
  QByteArray answer;
  https.routes().Get(R"(/api/updates/linux-x86_64/0\.12\.0)", [&](const httplib::Request& req, httplib::Response& res) {
    EXPECT_EQ(req.get_header_value("Accept"), "application/json");
    serve(res, answer, "application/json");
  });
  https.start();
  Updater updater(settings(https.base()));
  EXPECT_EQ(updater.endpoint().toString(), https.base() + QStringLiteral("/api/updates/linux-x86_64/0.12.0"));

  answer = description(QStringLiteral("0.13.0-rc.1"), https.base() + QStringLiteral("/p"), QStringLiteral("c2ln"));
  auto release = run(updater.check());
  ASSERT_TRUE(release);
  EXPECT_EQ(release->version, QStringLiteral("0.13.0-rc.1"));
  EXPECT_EQ(release->notes, QStringLiteral("- Neu: Updates"));

  answer = QJsonDocument(QJsonObject{{QStringLiteral("version"), QStringLiteral("0.13.0")},
                                     {QStringLiteral("url"), https.base() + QStringLiteral("/p")},
                                     {QStringLiteral("signature"), QStringLiteral("c2ln")}})
               .toJson();
  release = run(updater.check());
  ASSERT_TRUE(release);
  EXPECT_FALSE(release->notes);
}

TEST_F(UpdateTest, AProgramOutsideAnInstallationRefusesBeforeDownloading) {
  const Package good = package(scriptPackage(kOffered), *release_);
  LoopbackServer https(true);
  int packageRequests = 0;
  https.routes().Get(R"(/api/updates/linux-x86_64/0\.12\.0)", [&](const httplib::Request&, httplib::Response& res) {
    serve(res, description(kOffered, https.base() + QStringLiteral("/paket"), good.signature), "application/json");
  });
  https.routes().Get("/paket", [&](const httplib::Request&, httplib::Response& res) {
    ++packageRequests;
    serve(res, good.bytes, "application/octet-stream");
  });
  https.start();
  // The build tree: bin/ has no installation around it.
  QTemporaryDir tree;
  QDir().mkpath(tree.filePath(QStringLiteral("src/app")));
  EXPECT_FALSE(LinuxInstallation::rootOf(tree.filePath(QStringLiteral("src/app"))));
  LinuxInstallation nowhere(std::nullopt, QString());
  Updater updater(settings(https.base()), &nowhere);
  EXPECT_NE(errorOf([&] { run(updater.install()); }).find("lässt sich nicht selbst aktualisieren"), std::string::npos);
  EXPECT_EQ(packageRequests, 0);

  Installation installation;
  EXPECT_EQ(LinuxInstallation::rootOf(installation.root + QStringLiteral("/0.12.0/bin")), installation.root);
  EXPECT_EQ(LinuxInstallation::rootOf(installation.root + QStringLiteral("/current/bin")), installation.root);
  // The running version is kept when older ones are cleared away.
  EXPECT_EQ(LinuxInstallation::versionFolderOf(installation.root + QStringLiteral("/0.12.0/bin")),
            QStringLiteral("0.12.0"));
  EXPECT_EQ(LinuxInstallation::versionFolderOf(installation.root + QStringLiteral("/current/bin")),
            QStringLiteral("0.12.0"));
}

TEST(UpdateSettings, EndpointAndKeyAreCheckedWhenTheUpdaterIsMade) {
  EXPECT_EQ(update::updateEndpoint(QStringLiteral("https://k.example"), QStringLiteral("  ")),
            QStringLiteral("https://k.example/api/updates/{{target}}-{{arch}}/{{current_version}}"));
  EXPECT_EQ(update::updateEndpoint(QStringLiteral("https://k.example"), QStringLiteral(" https://u.example/{{arch}} ")),
            QStringLiteral("https://u.example/{{arch}}"));
  UpdaterSettings s;
  s.endpoint = QStringLiteral("https://k.example/api/updates/{{target}}-{{arch}}/{{current_version}}");
  s.target = QStringLiteral("linux");
  s.arch = QStringLiteral("x86_64");
  s.currentVersion = QStringLiteral("0.12.1");
  s.publicKey = QStringLiteral("kein Schlüssel");
  EXPECT_EQ(errorOf([&] { Updater u(s); }), "Der öffentliche Schlüssel für Updates ist unlesbar.");
  s.publicKey = QStringLiteral("RWR4uD9Tdx12y5hVdAN2OLADko+Jl6KxJ//8Io0DXv3mBVnPT3SScSB9");
  EXPECT_EQ(errorOf([&] { Updater u(s); }), "");
  for (const char* bad : {"http://k.example/u", "ftp://k.example/u", "k.example/u", "https:///u", ""}) {
    s.endpoint = QLatin1String(bad);
    EXPECT_FALSE(errorOf([&] { Updater u(s); }).empty()) << bad;
  }
}

}  // namespace
}  // namespace kantholz::test
