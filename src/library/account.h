// The account records the session flow and the screens share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <QString>

namespace kantholz::library {

// A user as the server sends it.
struct AccountUser {
  std::string id;
  std::string email;
  std::string name;  // may be empty
  std::int64_t createdAt = 0;

  bool operator==(const AccountUser&) const = default;
};

// One signed-in device in the account's device list.
struct DeviceSession {
  std::string id;
  std::string device;  // the name sent at sign-in; may be empty
  bool current = false;
  std::optional<std::int64_t> lastUsedAt;  // milliseconds since 1970 (UTC); none when unreadable
};

struct SessionState {
  AccountUser user;
  bool offline = false;  // started without reaching the server: the cached user
};

// One or more characters that are neither white space nor "@", the "@", one
// or more such characters, a full stop and two or more such characters.
bool isValidEmail(const QString& text);

// The user's name, else the part of the address before "@", else "Konto".
QString displayName(const AccountUser& user);
// The first character of the display name in upper case (the avatar).
QString avatarLetter(const AccountUser& user);

// "13.12.2026, 14:05" in local time (the device list's "Zuletzt aktiv").
QString formatLastUsed(std::int64_t milliseconds);

// The user as the settings entry "kantholz.user" keeps it, and back; none
// for text that is missing or not such a record.
std::string userToJson(const AccountUser& user);
std::optional<AccountUser> userFromJson(const std::string& text);

// A form's message line: empty text shows nothing; `ok` is the success colour.
struct StatusLine {
  QString text;
  bool ok = false;
  bool operator==(const StatusLine&) const = default;
};

}  // namespace kantholz::library
