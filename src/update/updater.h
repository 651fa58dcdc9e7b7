// The update check and install: asks the update endpoint below the service
// address whether a newer release exists, downloads its package over https
// only, checks the package's minisign signature against the public key
// built into the program, and hands the verified package to the platform's
// installer. Nothing of a package is unpacked or run before its signature
// holds.
#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>

#include <QNetworkAccessManager>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include "update/minisign.h"

namespace kantholz::update {

// Every refusal of the updater; the text is German and meant for the user.
class UpdateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A release as the endpoint describes it, with the package for this
// platform.
struct Release {
  QString version;
  std::optional<QString> notes;
  QUrl url;
  QString signature;  // Base64 of the .minisig file
};

// Reads the endpoint's answer: `version`, optional `notes`, and `url` with
// `signature`, or `platforms` with an entry for `platform`
// ("{target}-{arch}"). Throws UpdateError.
Release readRelease(const QByteArray& body, const QString& platform);

struct UpdaterSettings {
  QString endpoint;  // may hold {{target}}, {{arch}} and {{current_version}}
  QString target;
  QString arch;
  QString currentVersion;
  QString publicKey;                           // minisign public key: the key file as Base64, or its key line
  std::chrono::milliseconds timeLimit{15000};  // without progress
  qint64 maxPackageBytes = qint64(1) << 30;
  // Tests trust their own certificate here; the program uses the system's.
  std::optional<QSslConfiguration> ssl;
};

// The update endpoint: the override when it is not blank, else the service
// address followed by /api/updates/{{target}}-{{arch}}/{{current_version}}.
QString updateEndpoint(const QString& apiBase, const QString& endpointOverride = {});

// Installs a verified package for the platform.
class PackageInstaller {
 public:
  virtual ~PackageInstaller() = default;
  // Throws UpdateError when this installation cannot take an update (asked
  // before anything is downloaded).
  virtual void checkReady() = 0;
  // Installs the package whose signature has been checked and returns the
  // program to start; throws UpdateError and then leaves the running
  // installation as it was.
  virtual QCoro::Task<QString> install(QString package, QString version) = 0;
};

class Updater : public QObject {
  Q_OBJECT
 public:
  // Throws UpdateError for a public key that cannot be read or an endpoint
  // that is not a valid https address.
  Updater(UpdaterSettings settings, PackageInstaller* installer = nullptr, QObject* parent = nullptr);

  // None when the endpoint offers nothing newer; throws UpdateError.
  QCoro::Task<std::optional<Release>> check();
  // Checks, downloads, verifies and installs; none when there is nothing to
  // install, else the program to start. Throws UpdateError.
  QCoro::Task<std::optional<QString>> install();

  const QUrl& endpoint() const { return endpoint_; }

 private:
  struct Fetch;
  QCoro::Task<int> fetch(QUrl url, QByteArray accept, Fetch& sink);
  QNetworkRequest request(const QUrl& url, const QByteArray& accept) const;

  UpdaterSettings settings_;
  MinisignPublicKey key_;
  PackageInstaller* installer_;
  QUrl endpoint_;
  QNetworkAccessManager network_;
};

}  // namespace kantholz::update
