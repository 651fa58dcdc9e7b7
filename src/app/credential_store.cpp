/*
 * Works out the service address and the device name from the environment and the settings, and
 * keeps the session token in the system credential store through QtKeychain jobs. Each of the
 * three store methods builds one job for the same service and account, passes it through
 * `finished`, which starts it and suspends until the job's finished signal, and then reads the
 * job's error. Each job is owned by a unique_ptr whose deleter calls deleteLater, so the job is
 * destroyed later from the event loop. Reading treats every failure as "no token". Saving throws
 * CredentialError on any error. Clearing also accepts a missing entry.
 */
#include "app/credential_store.h"

#include <memory>

#include <qt6keychain/keychain.h>

#include <qcoro/qcorosignal.h>

#include "library/settings.h"

#ifndef KANTHOLZ_API_BASE_DEFAULT
#define KANTHOLZ_API_BASE_DEFAULT "http://127.0.0.1:8787"
#endif

namespace kantholz::app {

namespace {

struct DeleteLater {
  void operator()(QObject* o) const { o->deleteLater(); }
};

// Runs a keychain job to its end. Plain text storage as a fallback is never
// allowed: without a credential store the job fails.
template <typename JobType>
QCoro::Task<std::unique_ptr<JobType, DeleteLater>> finished(std::unique_ptr<JobType, DeleteLater> job) {
  // Without this the job would delete itself after finishing, yet the caller still reads error()
  // and textData() after the await, and the unique_ptr owns it.
  job->setAutoDelete(false);
  job->setInsecureFallback(false);
  job->start();
  co_await qCoro(static_cast<QKeychain::Job*>(job.get()), &QKeychain::Job::finished);
  co_return job;
}

// U+FFFD in the value is what decoding leaves for bytes that are not valid text; such a value, or
// one of only whitespace, returns an empty QString, so the caller moves on to the next source.
QString usable(const QString& value) {
  // A value that is not valid text counts as unset.
  if (value.trimmed().isEmpty() || value.contains(QChar::ReplacementCharacter)) return {};
  return value;
}

}  // namespace

QString builtInApiBase() { return QString::fromUtf8(KANTHOLZ_API_BASE_DEFAULT); }

QString resolveApiBase(const QString& builtIn, const std::optional<QString>& override) {
  // Only the override is trimmed, not the built-in address. Example: override "  x/// " becomes
  // "x"; an override of "///" ends up as an empty string.
  QString base = override && !override->trimmed().isEmpty() ? override->trimmed() : builtIn;
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  return base;
}

QString apiBase(const QProcessEnvironment& environment, editor::SettingsStore& settings) {
  std::optional<QString> override;
  const QString fromEnvironment = environment.value(QString::fromLatin1(kApiBaseVariable));
  // A value of only spaces in the environment counts as absent and falls through to the settings.
  // A non-empty but blank settings value is still passed on, and resolveApiBase then picks the
  // built-in address.
  if (!fromEnvironment.trimmed().isEmpty()) {
    override = fromEnvironment;
  } else {
    const std::string fromSettings = library::readSetting(settings, kApiBaseSetting);
    if (!fromSettings.empty()) override = QString::fromStdString(fromSettings);
  }
  return resolveApiBase(builtInApiBase(), override);
}

QString deviceName(const QProcessEnvironment& environment) {
  // Example: COMPUTERNAME unset and HOSTNAME "werkbank" give "Kantholz auf werkbank".
  QString host = usable(environment.value(QStringLiteral("COMPUTERNAME")));
  if (host.isEmpty()) host = usable(environment.value(QStringLiteral("HOSTNAME")));
  if (host.isEmpty()) host = QStringLiteral("PC");
  return QStringLiteral("Kantholz auf ") + host;
}

KeychainCredentialStore::KeychainCredentialStore(QString apiBase, QString device, QString service, QString account)
    : api_(std::move(apiBase)),
      device_(std::move(device)),
      service_(std::move(service)),
      account_(std::move(account)) {}

QCoro::Task<library::AuthInfo> KeychainCredentialStore::authInfo() {
  std::unique_ptr<QKeychain::ReadPasswordJob, DeleteLater> job(new QKeychain::ReadPasswordJob(service_));
  job->setKey(account_);
  job = co_await finished(std::move(job));
  std::optional<QString> token;
  // Any failure (no entry, no credential store) means: nobody is signed in.
  if (job->error() == QKeychain::NoError && !job->textData().isEmpty()) token = job->textData();
  co_return library::AuthInfo{api_, device_, token};
}

QCoro::Task<> KeychainCredentialStore::authSave(QString token) {
  std::unique_ptr<QKeychain::WritePasswordJob, DeleteLater> job(new QKeychain::WritePasswordJob(service_));
  job->setKey(account_);
  job->setTextData(token);
  job = co_await finished(std::move(job));
  if (job->error() != QKeychain::NoError) throw library::CredentialError(job->errorString().toStdString());
}

QCoro::Task<> KeychainCredentialStore::authClear() {
  std::unique_ptr<QKeychain::DeletePasswordJob, DeleteLater> job(new QKeychain::DeletePasswordJob(service_));
  job->setKey(account_);
  job = co_await finished(std::move(job));
  // EntryNotFound is accepted, so signing out while no token is stored succeeds.
  if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
    throw library::CredentialError(job->errorString().toStdString());
}

}  // namespace kantholz::app
