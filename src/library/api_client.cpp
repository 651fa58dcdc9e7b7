/*
 * Sends one request to the service and folds whatever comes back into an ApiResponse. request()
 * adds the bearer token and JSON body, then waits for the reply's finished signal. Meanwhile a
 * readyRead handler collects the body under a size cap, and a single-shot timer aborts at the time
 * limit; both share the `cut` flag with the coroutine. A status of 0 becomes the no-connection
 * message, a cut or broken transfer leaves the body empty, and 429 and 5xx answers without their
 * own message get a fixed one.
 */
#include "library/api_client.h"

#include <memory>

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcorosignal.h>

namespace kantholz::library {

const char* const kNoConnectionMessage = "Keine Verbindung zum Kantholz-Server. Bitte prüfe deine Internetverbindung.";
const char* const kTooManyMessage = "Zu viele Versuche. Bitte warte einen Moment.";
const char* const kServerErrorMessage =
    "Auf dem Server ist ein Fehler aufgetreten. Bitte versuche es später noch einmal.";

QString ApiResponse::message() const {
  if (auto m = textMember(data, "message")) return QString::fromStdString(*m);
  return {};
}

// "" when the body has no text `error` member.
std::string ApiResponse::error() const { return textMember(data, "error").value_or(""); }

namespace {

struct DeleteLater {
  // Replies are released through the event loop rather than deleted directly.
  void operator()(QObject* o) const { o->deleteLater(); }
};

// Failures below HTTP: the answer, if one began, did not arrive in full.
bool isTransportFailure(QNetworkReply::NetworkError e) {
  // Codes below ContentAccessDenied are failures before any HTTP content error; protocol and proxy
  // failures are treated the same way.
  return (e > QNetworkReply::NoError && e < QNetworkReply::ContentAccessDenied) ||
         e == QNetworkReply::ProtocolFailure || e == QNetworkReply::UnknownProxyError ||
         (e >= QNetworkReply::ProxyConnectionRefusedError && e <= QNetworkReply::ProxyAuthenticationRequiredError);
}

}  // namespace

ApiClient::ApiClient(QString base, std::optional<QString> token, QObject* parent)
    : QObject(parent), base_(std::move(base)), token_(std::move(token)), network_(this) {
  // Replies are owned by request() through its unique_ptr, not by the manager.
  network_.setAutoDeleteReplies(false);
}

QCoro::Task<ApiResponse> ApiClient::request(QString method, QString path, std::optional<Json> body) {
  QNetworkRequest req(QUrl(base_ + path));
  // Every request goes to the service address and nowhere else.
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  if (token_) req.setRawHeader("authorization", "Bearer " + token_->toUtf8());
  QByteArray payload;
  if (body) {
    req.setRawHeader("content-type", "application/json");
    payload = QByteArray::fromStdString(body->dump());
  }

  emit requestStarted(method, path);
  std::unique_ptr<QNetworkReply, DeleteLater> reply(body ? network_.sendCustomRequest(req, method.toLatin1(), payload)
                                                         : network_.sendCustomRequest(req, method.toLatin1()));
  QNetworkReply* r = reply.get();
  // The state the handlers below share with this coroutine; they run only
  // while the reply lives.
  auto received = std::make_shared<QByteArray>();
  auto cut = std::make_shared<bool>(false);
  // Copied so the handler keeps the cap that was in force when the request started.
  const qint64 maxBytes = maxAnswerBytes_;
  connect(r, &QNetworkReply::readyRead, r, [r, received, cut, maxBytes] {
    if (*cut) return;
    received->append(r->readAll());
    // Once over the cap, the buffer is emptied and all further data is ignored; with the default
    // cap, a 33 MiB answer ends up cut and read as an empty object.
    if (received->size() > maxBytes) {
      *cut = true;
      received->clear();
      // Not from inside the reply's own signal: Qt reports that as misuse.
      QMetaObject::invokeMethod(r, &QNetworkReply::abort, Qt::QueuedConnection);
    }
  });
  auto timer = new QTimer(r);
  timer->setSingleShot(true);
  connect(timer, &QTimer::timeout, r, [r, cut] {
    *cut = true;
    r->abort();
  });
  // The timer is a child of the reply, so it is destroyed along with it.
  timer->start(timeLimit_);

  // A reply that has already finished never emits finished again, hence the check.
  if (!r->isFinished()) co_await qCoro(r, &QNetworkReply::finished);
  timer->stop();
  // Picks up data that arrived after the last readyRead; skipped when cut, because that buffer was
  // emptied on purpose.
  if (!*cut) received->append(r->readAll());

  ApiResponse res;
  const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // Without an HTTP status there was no answer at all, and the body becomes the client's own
  // message.
  res.status = status.isValid() ? status.toInt() : 0;
  if (res.status == 0) {
    res.data = Json{{"message", kNoConnectionMessage}};
    co_return res;
  }
  // An answer that did not arrive in full within the limits counts as empty.
  if (!*cut && !isTransportFailure(r->error()))
    res.data = parseJsonObject(std::string_view(received->constData(), static_cast<std::size_t>(received->size())));
  const auto message = textMember(res.data, "message");
  if (!message || message->empty()) {
    if (res.status == 429)
      res.data["message"] = kTooManyMessage;
    else if (res.status >= 500)
      res.data["message"] = kServerErrorMessage;
  }
  co_return res;
}

}  // namespace kantholz::library
