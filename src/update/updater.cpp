/*
 * Checks an https update server for a newer release and installs it. The constructor parses the
 * public key and fills the endpoint template. check fetches and reads the JSON release
 * description. install downloads the package to a temporary file, verifies its minisign signature
 * on a worker thread and hands it to the PackageInstaller. Both downloads go through fetch, which
 * refuses non-https addresses and redirects, enforces a byte limit and passes received bytes to a
 * Fetch sink.
 */
#include "update/updater.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorosignal.h>
#include <QCoro/QCoroFuture>

#include <functional>
#include <memory>

#include "protocol/api.h"
#include "protocol/semantic_version.h"

namespace kantholz::update {
namespace {

// A 1 MiB cap on the release description.
constexpr qint64 kMaxDescriptionBytes = 1 << 20;
constexpr int kMaxRedirects = 5;

// Replies are released with deleteLater, so an object still busy delivering a signal is not
// destroyed at once.
struct DeleteLater {
  void operator()(QObject* o) const { o->deleteLater(); }
};

UpdateError notHttps(const QUrl& url) {
  return UpdateError(QStringLiteral("Updates werden nur über https geladen; %1 ist keine https-Adresse.")
                         .arg(url.toDisplayString())
                         .toStdString());
}

std::string invalidRelease(const char* why) {
  return std::string("Die Antwort des Update-Servers ist keine gültige Update-Beschreibung: ") + why;
}

std::optional<QString> textMember(const QJsonObject& o, const char* name) {
  const QJsonValue v = o.value(QLatin1String(name));
  // A missing member and one that is not a string both give none.
  if (!v.isString()) return std::nullopt;
  return v.toString();
}

}  // namespace

QString updateEndpoint(const QString& apiBase, const QString& endpointOverride) {
  // A non-blank override is used, trimmed, as the whole address; otherwise the placeholders stay
  // for the constructor to fill.
  if (!endpointOverride.trimmed().isEmpty()) return endpointOverride.trimmed();
  return apiBase + QString::fromLatin1(protocol::path::kUpdates) +
         QStringLiteral("/{{target}}-{{arch}}/{{current_version}}");
}

Release readRelease(const QByteArray& body, const QString& platform) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject())
    throw UpdateError(invalidRelease("kein JSON-Objekt."));
  const QJsonObject o = doc.object();
  Release r;
  const auto version = textMember(o, "version");
  // The version must parse as a semantic version; it is compared with the running one in check.
  if (!version || !protocol::parseSemanticVersion(version->toStdString()))
    throw UpdateError(invalidRelease("Die Version fehlt oder ist keine semantische Version."));
  r.version = *version;
  r.notes = textMember(o, "notes");

  // Without platforms the top-level object describes the package itself. With platforms, a missing
  // platform gives an empty object and so the no-package error below. Example: linux-x86_64 reads
  // platforms.linux-x86_64.url.
  QJsonObject package = o;
  if (o.contains(QLatin1String("platforms")))
    package = o.value(QLatin1String("platforms")).toObject().value(platform).toObject();
  const auto url = textMember(package, "url");
  const auto signature = textMember(package, "signature");
  if (!url || !signature || url->isEmpty() || signature->isEmpty())
    throw UpdateError(QStringLiteral("Die Update-Beschreibung enthält kein Paket für %1.").arg(platform).toStdString());
  // StrictMode rejects malformed addresses, and a relative URL has no server of its own, so both
  // are refused.
  r.url = QUrl(*url, QUrl::StrictMode);
  if (!r.url.isValid() || r.url.isRelative()) throw UpdateError(invalidRelease("Die Adresse des Pakets ist ungültig."));
  r.signature = *signature;
  return r;
}

// What a fetch does with the bytes it receives.
struct Updater::Fetch {
  // Called once per received chunk, in order.
  std::function<bool(const QByteArray&)> keep;  // false: the bytes cannot be kept
  // Cap on the counted body bytes of the final response; crossing it stops the transfer with
  // tooLarge as the reason.
  qint64 maxBytes;
  QString tooLarge;
};

Updater::Updater(UpdaterSettings settings, PackageInstaller* installer, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), installer_(installer), network_(this) {
  // Replies are owned by fetch's unique_ptr; the manager must not delete them on finish.
  network_.setAutoDeleteReplies(false);
  try {
    // A bad key fails construction, and the SignatureError is rethrown as UpdateError so callers
    // catch one type.
    key_ = parseMinisignPublicKey(settings_.publicKey.toStdString());
  } catch (const SignatureError& e) {
    throw UpdateError(e.what());
  }
  QString address = settings_.endpoint;
  // Example: …/{{target}}-{{arch}}/{{current_version}} with target linux, arch x86_64 and version
  // 0.12.0 becomes …/linux-x86_64/0.12.0.
  address.replace(QLatin1String("{{target}}"), settings_.target)
      .replace(QLatin1String("{{arch}}"), settings_.arch)
      .replace(QLatin1String("{{current_version}}"), settings_.currentVersion);
  endpoint_ = QUrl(address, QUrl::StrictMode);
  // A valid URL without a host, such as a bare path, is refused too.
  if (!endpoint_.isValid() || endpoint_.host().isEmpty())
    throw UpdateError(QStringLiteral("Die Update-Adresse „%1“ ist ungültig.").arg(address).toStdString());
  // Refused before any request is made. A server reached over plain http
  // (a household's own, say) has no updates: "not_configured" lets the
  // interface say so instead of suggesting a later try.
  if (endpoint_.scheme() != QLatin1String("https"))
    throw UpdateError(std::string(notHttps(endpoint_).what()) + " (not_configured)");
}

QNetworkRequest Updater::request(const QUrl& url, const QByteArray& accept) const {
  QNetworkRequest req(url);
  req.setRawHeader("Accept", accept);
  // Each redirect is looked at: only https addresses are followed.
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
  req.setMaximumRedirectsAllowed(kMaxRedirects);
  // The limit from timeLimit applies to a transfer that moves no bytes for that long.
  req.setTransferTimeout(static_cast<int>(settings_.timeLimit.count()));
  if (settings_.ssl) req.setSslConfiguration(*settings_.ssl);
  return req;
}

QCoro::Task<int> Updater::fetch(QUrl url, QByteArray accept, Fetch& sink) {
  // Checked per call, because release URLs come from the server's answer and not from the checked
  // endpoint.
  if (url.scheme() != QLatin1String("https")) throw notHttps(url);
  std::unique_ptr<QNetworkReply, DeleteLater> reply(network_.get(request(url, accept)));
  QNetworkReply* r = reply.get();
  // Why the transfer was stopped on this side; shared with the handlers,
  // which run only while the reply lives.
  auto refusal = std::make_shared<QString>();
  // Only the first reason is kept; later calls, such as readyRead after the abort has been queued,
  // change nothing.
  const auto stop = [r, refusal](const QString& why) {
    if (!refusal->isEmpty()) return;
    *refusal = why;
    // Not from inside the reply's own signal: Qt reports that as misuse.
    QMetaObject::invokeMethod(r, &QNetworkReply::abort, Qt::QueuedConnection);
  };
  // Handlers use the reply as context, so they stop with it. The raw pointer s to the caller's
  // sink is only used while fetch is waiting.
  connect(r, &QNetworkReply::redirected, r, [r, stop](const QUrl& to) {
    if (to.scheme() == QLatin1String("https"))
      emit r->redirectAllowed();
    else
      stop(QStringLiteral("Der Update-Server leitet auf eine Adresse ohne https um (%1); abgelehnt.")
               .arg(to.toDisplayString()));
  });
  auto received = std::make_shared<qint64>(0);
  Fetch* s = &sink;
  connect(r, &QNetworkReply::readyRead, r, [r, s, stop, refusal, received] {
    // Data is read even after a refusal, so the buffer does not grow.
    const QByteArray bytes = r->readAll();
    if (!refusal->isEmpty()) return;
    // Redirect answers carry bodies of their own; only the final one counts.
    if (r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() / 100 == 3) return;
    *received += bytes.size();
    // Counts bytes of the final response only. With a 1 MiB limit, the chunk that brings the total
    // past 1,048,576 bytes stops the transfer.
    if (*received > s->maxBytes)
      stop(s->tooLarge);
    else if (!s->keep(bytes))
      stop(QStringLiteral("Das Update-Paket lässt sich nicht speichern."));
  });

  // The check avoids waiting for a finished signal that has already been emitted.
  if (!r->isFinished()) co_await qCoro(r, &QNetworkReply::finished);
  // A stop from this side is reported with its own reason before the abort's error code is looked
  // at.
  if (!refusal->isEmpty()) throw UpdateError(refusal->toStdString());
  const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const QNetworkReply::NetworkError error = r->error();
  // A reply with an HTTP status and a 4xx-class or 5xx-class error counts as an answer, not a
  // failure. The ranges are content errors from ContentAccessDenied up to ProtocolUnknownError,
  // and server errors from InternalServerError on.
  const bool httpRefusal =
      status.isValid() &&
      ((error >= QNetworkReply::ContentAccessDenied && error < QNetworkReply::ProtocolUnknownError) ||
       error >= QNetworkReply::InternalServerError);
  if (error == QNetworkReply::NoError || httpRefusal) {
    // An HTTP refusal: the caller judges the status.
    const QByteArray rest = r->readAll();
    // Bytes still unread at finish go to the sink as well, unless the final status is a redirect.
    if (!rest.isEmpty() && status.toInt() / 100 != 3 && !sink.keep(rest))
      throw UpdateError("Das Update-Paket lässt sich nicht speichern.");
    // The caller decides what the status means; a 404 returns 404 here.
    co_return status.toInt();
  }
  // Cancellation and timeout both give the same message.
  if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
    throw UpdateError("Der Update-Server antwortet nicht (Zeitlimit überschritten).");
  if (error == QNetworkReply::TooManyRedirectsError) throw UpdateError("Der Update-Server leitet zu oft um.");
  // No status means no HTTP answer arrived at all; otherwise the transfer broke after an answer
  // had begun.
  if (!status.isValid())
    throw UpdateError(QStringLiteral("Der Update-Server ist nicht erreichbar: %1").arg(r->errorString()).toStdString());
  throw UpdateError(
      QStringLiteral("Die Übertragung vom Update-Server ist abgebrochen: %1").arg(r->errorString()).toStdString());
}

QCoro::Task<std::optional<Release>> Updater::check() {
  QByteArray body;
  Fetch sink{[&body](const QByteArray& bytes) {
               body += bytes;
               return true;
             },
             kMaxDescriptionBytes, QStringLiteral("Die Antwort des Update-Servers ist zu groß.")};
  const int status = co_await fetch(endpoint_, "application/json", sink);
  // 204 means the server has no update for this version.
  if (status == 204) co_return std::nullopt;
  if (status < 200 || status > 299)
    throw UpdateError(QStringLiteral("Die Update-Prüfung ist fehlgeschlagen: Der Server antwortet mit Status %1.")
                          .arg(status)
                          .toStdString());
  Release release = readRelease(body, settings_.target + QLatin1Char('-') + settings_.arch);
  // A release that is not newer than the running version gives none as well.
  if (!protocol::isNewerVersion(release.version.toStdString(), settings_.currentVersion.toStdString()))
    co_return std::nullopt;
  co_return release;
}

QCoro::Task<std::optional<QString>> Updater::install() {
  // Fails before any request when this system has no installer.
  if (!installer_) throw UpdateError("Updates lassen sich auf diesem System nicht installieren.");
  const std::optional<Release> release = co_await check();
  if (!release) co_return std::nullopt;
  // Checked only once a release exists, so an installation that cannot update itself still reports
  // no update when there is none.
  installer_->checkReady();
  if (release->url.scheme() != QLatin1String("https")) throw notHttps(release->url);
  // The description carries the .minisig text as Base64; a bad one is refused before any bytes are
  // downloaded.
  const auto signature = decodeBase64(release->signature.toStdString());
  if (!signature) throw UpdateError("Die Signatur des Update-Pakets ist unlesbar.");

  // The folder and the package inside it are removed when install returns, so the installer's work
  // must finish first, which the final co_await ensures.
  QTemporaryDir folder;
  if (!folder.isValid()) throw UpdateError("Für den Download ist kein temporärer Ordner anlegbar.");
  const QString package = folder.filePath(QStringLiteral("paket"));
  QFile file(package);
  if (!file.open(QIODevice::WriteOnly)) throw UpdateError("Für den Download ist keine temporäre Datei anlegbar.");
  // A short write makes keep return false, which stops the transfer.
  Fetch sink{[&file](const QByteArray& bytes) { return file.write(bytes) == bytes.size(); }, settings_.maxPackageBytes,
             QStringLiteral("Das Update-Paket ist zu groß.")};
  const int status = co_await fetch(release->url, "application/octet-stream", sink);
  if (status < 200 || status > 299)
    throw UpdateError(QStringLiteral("Download request failed with status: %1").arg(status).toStdString());
  // Flushed before the worker reads the file back by path.
  if (!file.flush()) throw UpdateError("Das Update-Paket lässt sich nicht speichern.");
  file.close();

  // Hashing a large package takes a moment: away from the interface thread.
  const MinisignPublicKey key = key_;
  // Named, not a temporary of the co_await: GCC 12 destroys a lambda's
  // captures twice there.
  QFuture<QString> verification = QtConcurrent::run([key, package, text = *signature] {
    try {
      // encodeName gives the path in the file system's byte encoding for std::filesystem.
      verifyMinisignFile(key, QFile::encodeName(package).toStdString(), text);
      return QString();
    } catch (const SignatureError& e) {
      return QString::fromUtf8(e.what());
    }
  });
  const QString refusal = co_await verification;
  // A failed check fails the install before the installer sees the package.
  if (!refusal.isEmpty()) throw UpdateError(refusal.toStdString());
  QCoro::Task<QString> installing = installer_->install(package, release->version);
  // The result is the program path the installer returns.
  co_return co_await installing;
}

}  // namespace kantholz::update
