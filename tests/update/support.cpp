#include "support.h"

#include <archive.h>
#include <archive_entry.h>
#include <httplib.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <chrono>
#include <stdexcept>

namespace kantholz::test {

std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
  return f.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
    throw std::runtime_error("cannot write " + path.toStdString());
}

ProgramRun runProgram(const QString& program, const QStringList& arguments, const QStringList& environment) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  if (!environment.isEmpty()) {
    QStringList env = QProcess::systemEnvironment();
    env += environment;
    p.setEnvironment(env);
  }
  p.start(program, arguments);
  if (!p.waitForStarted(10000)) return {-1, QStringLiteral("not started: ") + p.errorString()};
  if (!p.waitForFinished(120000)) {
    p.kill();
    p.waitForFinished();
    return {-1, QStringLiteral("timed out")};
  }
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

namespace {

void mustRun(const QString& program, const QStringList& arguments) {
  const ProgramRun r = runProgram(program, arguments);
  if (r.exitCode != 0)
    throw std::runtime_error(
        (program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ") + r.output)
            .toStdString());
}

}  // namespace

QString MinisignKey::publicText() const { return QString::fromUtf8(readAll(publicFile)); }

MinisignKey makeMinisignKey(const QString& folder, const QString& name) {
  MinisignKey key{folder + QLatin1Char('/') + name + QStringLiteral(".pub"),
                  folder + QLatin1Char('/') + name + QStringLiteral(".key")};
  mustRun(QStringLiteral("minisign"), {QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-f"),
                                       QStringLiteral("-p"), key.publicFile, QStringLiteral("-s"), key.secretFile});
  return key;
}

QByteArray minisignSign(const MinisignKey& key, const QString& file, bool legacy) {
  const QString sig = file + QStringLiteral(".minisig");
  QStringList args{QStringLiteral("-S"),
                   QStringLiteral("-s"),
                   key.secretFile,
                   QStringLiteral("-m"),
                   file,
                   QStringLiteral("-x"),
                   sig,
                   QStringLiteral("-t"),
                   QStringLiteral("Kantholz-Test")};
  if (legacy) args.prepend(QStringLiteral("-l"));
  mustRun(QStringLiteral("minisign"), args);
  return readAll(sig);
}

QSslConfiguration TestCertificate::trusting() const {
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  config.addCaCertificates(QSslCertificate::fromPath(certFile));
  return config;
}

const TestCertificate& testCertificate() {
  static QTemporaryDir folder;
  static const TestCertificate cert = [] {
    TestCertificate c{folder.filePath(QStringLiteral("cert.pem")), folder.filePath(QStringLiteral("key.pem"))};
    mustRun(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
             QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
             QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
             QStringLiteral("-addext"), QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1"),
             QStringLiteral("-keyout"), c.keyFile, QStringLiteral("-out"), c.certFile});
    return c;
  }();
  return cert;
}

LoopbackServer::LoopbackServer(bool https) : https_(https) {
  if (https) {
    const TestCertificate& cert = testCertificate();
    server_ =
        std::make_unique<httplib::SSLServer>(cert.certFile.toStdString().c_str(), cert.keyFile.toStdString().c_str());
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  server_->set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
    ++requests_;
    return httplib::Server::HandlerResponse::Unhandled;
  });
}

LoopbackServer::~LoopbackServer() {
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

void LoopbackServer::start() {
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("no loopback port");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

QString LoopbackServer::base() const {
  return QStringLiteral("%1://127.0.0.1:%2").arg(https_ ? QStringLiteral("https") : QStringLiteral("http")).arg(port_);
}

void writePackage(const QString& path, const std::vector<PackageEntry>& entries) {
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  if (archive_write_open_filename(a, QFile::encodeName(path).constData()) != ARCHIVE_OK)
    throw std::runtime_error("cannot write package");
  for (const PackageEntry& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_perm(entry, e.mode);
    switch (e.kind) {
      case PackageEntry::File:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
        break;
      case PackageEntry::Folder:
        archive_entry_set_filetype(entry, AE_IFDIR);
        break;
      case PackageEntry::Link:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.target.c_str());
        break;
      case PackageEntry::HardLink:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, e.target.c_str());
        break;
    }
    archive_write_header(a, entry);
    if (e.kind == PackageEntry::File) archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
}

std::vector<PackageEntry> scriptPackage(const std::string& version, const std::string& reported) {
  const std::string top = "kantholz-" + version + "-linux-x86_64/";
  return {
      PackageEntry::folder(top),
      PackageEntry::folder(top + "bin/"),
      PackageEntry::file(top + "bin/kantholz",
                         "#!/bin/sh\nif [ \"$1\" = --version ]; then echo \"Kantholz " +
                             (reported.empty() ? version : reported) + "\"; fi\n",
                         0755),
      PackageEntry::folder(top + "resources/"),
      PackageEntry::file(top + "resources/readme.txt", "Kantholz " + version + "\n"),
  };
}

}  // namespace kantholz::test
