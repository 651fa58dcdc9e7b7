/*
 * Helpers around account records: an address shape check, the name and letter shown for a user,
 * the device list's time format, and the JSON round trip of a cached user, where unreadable text
 * gives none.
 */
#include "library/account.h"

#include <QDateTime>
#include <QRegularExpression>

#include "library/answers.h"
#include "library/json.h"

namespace kantholz::library {

bool isValidEmail(const QString& text) {
  // Compiled once; the input is trimmed first, so surrounding spaces still match.
  static const QRegularExpression pattern(QStringLiteral(R"(^[^\s@]+@[^\s@]+\.[^\s@]{2,}$)"),
                                          QRegularExpression::UseUnicodePropertiesOption);
  return pattern.match(text.trimmed()).hasMatch();
}

QString displayName(const AccountUser& user) {
  if (!user.name.empty()) return QString::fromStdString(user.name);
  const QString email = QString::fromStdString(user.email);
  // The text before the first "@", or the whole address if it has none; an address starting with
  // "@" falls through to "Konto".
  const QString local = email.section(QLatin1Char('@'), 0, 0);
  if (!local.isEmpty()) return local;
  return QStringLiteral("Konto");
}

QString avatarLetter(const AccountUser& user) {
  const QString name = displayName(user);
  // A whole character, also outside the basic plane.
  const qsizetype n = name.size() > 1 && name.at(0).isHighSurrogate() ? 2 : 1;
  return name.left(n).toUpper();
}

QString formatLastUsed(std::int64_t milliseconds) {
  return QDateTime::fromMSecsSinceEpoch(milliseconds).toString(QStringLiteral("dd.MM.yyyy, HH:mm"));
}

std::string userToJson(const AccountUser& user) {
  return Json{{"id", user.id}, {"email", user.email}, {"name", user.name}, {"createdAt", user.createdAt}}.dump();
}

std::optional<AccountUser> userFromJson(const std::string& text) {
  const Json j = parseJson(text);
  if (j.is_discarded()) return std::nullopt;
  try {
    // A record of the wrong shape throws BadAnswer and gives none as well.
    return readUser(j);
  } catch (const BadAnswer&) {
    return std::nullopt;
  }
}

}  // namespace kantholz::library
