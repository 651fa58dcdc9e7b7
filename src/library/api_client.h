// The one client of the Kantholz server: one JSON request, one plain result.
// HTTP error statuses, unreadable bodies and a missing connection are all
// ordinary results; the client never throws for them and never retries.
#pragma once

#include <chrono>
#include <optional>

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include "library/json.h"

namespace kantholz::library {

struct ApiResponse {
  int status = 0;              // 0: no answer (no network, refused, time limit)
  Json data = Json::object();  // the body as an object; empty when it was none

  // The server's `message`, or the client's own for 0, 429 and 5xx.
  QString message() const;
  // The machine-readable `error` code of a refusal, or "".
  std::string error() const;
};

inline constexpr std::chrono::milliseconds kRequestTimeLimit{15000};
// Larger answers are cut off and read as an empty object; the biggest real
// answer is the change list of a large library (a few MiB).
inline constexpr qint64 kMaxAnswerBytes = 32 * 1024 * 1024;

extern const char* const kNoConnectionMessage;
extern const char* const kTooManyMessage;
extern const char* const kServerErrorMessage;

class ApiClient : public QObject {
  Q_OBJECT
 public:
  // `base`: scheme and host, without a trailing "/".
  explicit ApiClient(QString base, std::optional<QString> token = std::nullopt, QObject* parent = nullptr);

  const QString& base() const { return base_; }
  // The bearer token of the signed-in session; none while nobody is signed
  // in. A change affects the requests started after it.
  const std::optional<QString>& token() const { return token_; }
  void setToken(std::optional<QString> token) { token_ = std::move(token); }

  // method: GET, POST, PUT, PATCH or DELETE; path with its query, from "/".
  // A body (also {}) is sent as JSON text with content-type application/json.
  QCoro::Task<ApiResponse> request(QString method, QString path, std::optional<Json> body = std::nullopt);

  // Tests shorten the time limit and the answer size.
  void setTimeLimit(std::chrono::milliseconds limit) { timeLimit_ = limit; }
  void setMaxAnswerBytes(qint64 bytes) { maxAnswerBytes_ = bytes; }

 signals:
  // A request is about to go out (for busy indicators and tests).
  void requestStarted(const QString& method, const QString& path);

 private:
  QString base_;
  std::optional<QString> token_;
  QNetworkAccessManager network_;
  std::chrono::milliseconds timeLimit_ = kRequestTimeLimit;
  qint64 maxAnswerBytes_ = kMaxAnswerBytes;
};

}  // namespace kantholz::library
