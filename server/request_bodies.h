// The JSON bodies of the API's requests, read and checked apart from the
// routes that answer them: the routes and the fuzz target call the same
// functions. A reader takes the parsed body and returns the members the route
// uses, normalised as the route uses them; a check returns the refusal the
// route answers with, or nothing.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "protocol/item_id.h"
#include "repository.h"

namespace kantholz::server {

using json = nlohmann::ordered_json;

// A request turned down: the HTTP status, the German message and the
// machine-readable code of the answer.
struct Refusal {
  int status = 400;
  std::string message;
  std::string error;
};

inline constexpr std::size_t kMinPassword = 10;  // code points
inline constexpr std::size_t kMaxPasswordBytes = 1024;
inline constexpr std::size_t kMaxUserName = 80;   // code points
inline constexpr std::size_t kMaxItemName = 200;  // code points
inline constexpr std::size_t kMaxDevice = 100;    // code points
// Project records nest a few levels (the program itself reads no record
// deeper than 256); a deeper body is refused before its depth can exhaust
// the stack of the recursive JSON writer that stores it.
inline constexpr int kMaxBodyDepth = 512;

// The body as a JSON object; nothing when it is not JSON, not an object, or
// nests deeper than kMaxBodyDepth.
std::optional<json> parseBodyObject(std::string_view body);

// A text member; nothing when it is missing or not a text.
std::optional<std::string> stringMember(const json& body, const char* key);

// POST /api/auth/register: address (trimmed, lower case), password, name
// (trimmed).
struct Registration {
  std::string email;
  std::string password;
  std::string name;
};
Registration readRegistration(const json& body);
std::optional<Refusal> checkRegistration(const Registration& registration);

// POST /api/auth/resend, and the address of every other body: trimmed,
// lower case.
std::string readEmail(const json& body);
std::optional<Refusal> checkEmail(const std::string& email);

// POST /api/auth/login: address, password, device name (trimmed, cut after
// kMaxDevice code points).
struct Login {
  std::string email;
  std::string password;
  std::string device;
};
Login readLogin(const json& body);
std::optional<Refusal> checkLogin(const Login& login);

// PATCH /api/me: the new name, trimmed.
std::variant<std::string, Refusal> readNewName(const json& body);

// POST /api/me/password. The check covers what is refused before the
// attempt limit counts the request.
struct PasswordChange {
  std::string current;
  std::string password;
};
PasswordChange readPasswordChange(const json& body);
std::optional<Refusal> checkPasswordChange(const PasswordChange& change);

// DELETE /api/me: the password that confirms it.
std::string readPassword(const json& body);
std::optional<Refusal> checkPassword(const std::string& password);

// PUT /api/projects/{id}: the upload, or why it is refused (400, or 413 when
// project and picture together exceed maxItemBytes).
std::variant<ProjectUpload, Refusal> readProjectUpload(const json& body, std::size_t maxItemBytes);

// Shared checks and texts, also used by the routes and the tests.
bool isValidEmail(std::string_view text);
using protocol::isItemId;
// Control characters (C0, DEL, C1), line breaks and tabs included: no text
// field of the API takes them.
bool hasControlCharacter(std::string_view utf8);
// An account name as a mail may show it: one line of plain text, control
// characters turned into spaces; nothing when it holds a link, which a mail
// program would make clickable inside a genuine mail.
std::string nameForMail(std::string_view name);
std::size_t codePoints(std::string_view utf8);
// The text up to after its n-th code point.
std::string firstCodePoints(const std::string& text, std::size_t n);
std::string trim(std::string_view text);
std::string lowerAscii(std::string text);
// "2 MiB", "512 KiB" or "1000 Bytes".
std::string sizeText(std::size_t bytes);

}  // namespace kantholz::server
