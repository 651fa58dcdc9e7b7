/*
 * Reads and checks the JSON request bodies of the account and project routes. parseBodyObject
 * turns the raw body into a depth-bounded JSON object, and stringMember pulls text members from
 * it. Each read* function builds a normalised value, and the matching check* function turns that
 * value into a Refusal or nothing. readNewName and readProjectUpload instead return the value or
 * the Refusal at once. Every route relies on the same helpers (trim, lowerAscii, codePoints,
 * hasControlCharacter, isValidEmail), so a rule changed there changes it everywhere.
 */
#include "request_bodies.h"

#include "protocol/api.h"
#include "protocol/bounded_json.h"

namespace kantholz::server {

namespace error = protocol::error;

namespace {

// Each message is written out by hand: the numbers in them (10, 80) repeat kMinPassword and
// kMaxUserName, so changing a limit means changing its text too.
const char* const kInvalidEmail = "Bitte eine gültige E-Mail-Adresse eingeben.";
const char* const kWeakPassword = "Das Passwort muss mindestens 10 Zeichen lang sein.";
const char* const kLongPassword = "Das Passwort ist zu lang.";
const char* const kWrongCredentials = "E-Mail oder Passwort ist falsch.";
const char* const kLongName = "Der Name darf höchstens 80 Zeichen lang sein.";
const char* const kControlInName = "Der Name darf keine Steuerzeichen oder Zeilenumbrüche enthalten.";
const char* const kControlInPassword = "Das Passwort darf keine Steuerzeichen enthalten.";

}  // namespace

// A discarded value means the parse failed or went too deep; arrays and scalars are refused too,
// so callers can always use find on the result.
std::optional<json> parseBodyObject(std::string_view body) {
  json j = protocol::parseBoundedJson<json>(body, kMaxBodyDepth);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

// A member that is present but is a number, null or object yields nothing, just as a missing one
// does; the readers then turn it into empty text.
std::optional<std::string> stringMember(const json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// ---------------------------------------------------------------- accounts

Registration readRegistration(const json& body) {
  // A missing password becomes empty text, which checkRegistration refuses through the minimum
  // length rather than a separate message.
  return {readEmail(body), stringMember(body, "password").value_or(""), trim(stringMember(body, "name").value_or(""))};
}

// The first failing rule decides the answer. The minimum counts code points but the maximum counts
// bytes: ten "ä" (20 bytes) pass the minimum, and 1025 bytes are refused whatever they spell. An
// empty name passes.
std::optional<Refusal> checkRegistration(const Registration& r) {
  if (auto refusal = checkEmail(r.email)) return refusal;
  if (codePoints(r.password) < kMinPassword) return Refusal{400, kWeakPassword, error::kWeakPassword};
  if (r.password.size() > kMaxPasswordBytes) return Refusal{400, kLongPassword, error::kWeakPassword};
  if (hasControlCharacter(r.password)) return Refusal{400, kControlInPassword, error::kWeakPassword};
  if (codePoints(r.name) > kMaxUserName) return Refusal{400, kLongName, error::kInvalidName};
  if (hasControlCharacter(r.name)) return Refusal{400, kControlInName, error::kInvalidName};
  return std::nullopt;
}

// The text is trimmed before it is lowered, and only A–Z are folded, so "Ä" stays as it is.
std::string readEmail(const json& body) { return lowerAscii(trim(stringMember(body, "email").value_or(""))); }

std::optional<Refusal> checkEmail(const std::string& email) {
  if (!isValidEmail(email)) return Refusal{400, kInvalidEmail, error::kInvalidEmail};
  return std::nullopt;
}

// The device name is trimmed first and then cut, so the cut counts only visible text.
Login readLogin(const json& body) {
  return {readEmail(body), stringMember(body, "password").value_or(""),
          firstCodePoints(trim(stringMember(body, "device").value_or("")), kMaxDevice)};
}

// The empty check comes first, so a body without an address gets the generic message rather than
// the invalid-address one.
std::optional<Refusal> checkLogin(const Login& login) {
  if (login.email.empty() || login.password.empty())
    return Refusal{400, "Bitte E-Mail-Adresse und Passwort angeben.", error::kBadRequest};
  // Checked before anything is looked up or counted: an address with a NUL
  // appended must not reach the database, which may cut it there.
  if (auto refusal = checkEmail(login.email)) return refusal;
  // A bad device name gives 400, while an oversized or control-laden password gives 401 with the
  // same text as a wrong password.
  if (hasControlCharacter(login.device))
    return Refusal{400, "Der Gerätename darf keine Steuerzeichen enthalten.", error::kBadRequest};
  // No password is that long, so it cannot be the right one.
  if (login.password.size() > kMaxPasswordBytes || hasControlCharacter(login.password))
    return Refusal{401, kWrongCredentials, error::kWrongCredentials};
  return std::nullopt;
}

// Unlike registration, a missing or non-text name is refused here; a name that is empty after
// trimming is accepted.
std::variant<std::string, Refusal> readNewName(const json& body) {
  auto name = stringMember(body, "name");
  if (!name) return Refusal{400, "Bitte einen Namen als Text angeben.", error::kBadRequest};
  std::string trimmed = trim(*name);
  if (codePoints(trimmed) > kMaxUserName) return Refusal{400, kLongName, error::kInvalidName};
  if (hasControlCharacter(trimmed)) return Refusal{400, kControlInName, error::kInvalidName};
  return trimmed;
}

PasswordChange readPasswordChange(const json& body) {
  return {stringMember(body, "current").value_or(""), stringMember(body, "password").value_or("")};
}

// Only the presence of the current password is checked here; whether it is right is decided later.
std::optional<Refusal> checkPasswordChange(const PasswordChange& change) {
  if (change.current.empty()) return Refusal{400, "Bitte dein aktuelles Passwort eingeben.", error::kBadRequest};
  if (codePoints(change.password) < kMinPassword)
    return Refusal{400, "Das neue Passwort muss mindestens 10 Zeichen lang sein.", error::kWeakPassword};
  if (change.password.size() > kMaxPasswordBytes) return Refusal{400, kLongPassword, error::kWeakPassword};
  if (hasControlCharacter(change.password)) return Refusal{400, kControlInPassword, error::kWeakPassword};
  return std::nullopt;
}

std::string readPassword(const json& body) { return stringMember(body, "password").value_or(""); }

std::optional<Refusal> checkPassword(const std::string& password) {
  if (password.empty()) return Refusal{400, "Bitte dein Passwort eingeben.", error::kBadRequest};
  return std::nullopt;
}

// ---------------------------------------------------------------- projects

std::variant<ProjectUpload, Refusal> readProjectUpload(const json& b, std::size_t maxItemBytes) {
  ProjectUpload up;
  up.kind = stringMember(b, "kind").value_or("");
  if (up.kind != "folder" && up.kind != "file")
    return Refusal{400, "Unbekannte Art (kind muss \"folder\" oder \"file\" sein).", error::kInvalidItem};
  auto name = stringMember(b, "name");
  up.name = name ? trim(*name) : std::string();
  if (up.name.empty()) return Refusal{400, "Der Name darf nicht leer sein.", error::kInvalidItem};
  if (codePoints(up.name) > kMaxItemName)
    return Refusal{400, "Der Name ist zu lang (höchstens 200 Zeichen).", error::kInvalidItem};
  if (hasControlCharacter(up.name)) return Refusal{400, kControlInName, error::kInvalidItem};
  auto base = b.find("baseRevision");
  // baseRevision 0 is accepted; negative and fractional values are refused.
  if (base == b.end() || !base->is_number_integer() || base->get<std::int64_t>() < 0)
    return Refusal{400, "Die Basisrevision (baseRevision) fehlt oder ist ungültig.", error::kInvalidItem};
  up.baseRevision = base->get<std::int64_t>();
  // An absent or null parent means the top level. Only files may name a parent, so folders always
  // stay at the top; whether the parent is really one of the account's folders is left to the
  // repository.
  auto parent = b.find("parent");
  if (parent != b.end() && !parent->is_null()) {
    if (!parent->is_string() || !isItemId(parent->get<std::string>()))
      return Refusal{400, "Das übergeordnete Projekt ist ungültig.", error::kInvalidParent};
    if (up.kind == "folder")
      return Refusal{400, "Projekte lassen sich nicht ineinander verschachteln.", error::kInvalidParent};
    up.parent = parent->get<std::string>();
  }
  // A folder contributes nothing to the size, so it can never get the 413 answer.
  std::size_t size = 0;
  if (up.kind == "file") {
    auto data = b.find("data");
    if (data == b.end() || !data->is_object())
      return Refusal{400, "Die Datei enthält kein gültiges Projekt (data).", error::kInvalidItem};
    // The size counts the compact re-serialised record, not the bytes as sent, so whitespace in
    // the request does not count against the limit.
    up.data = data->dump();
    size += up.data->size();
    auto tmpl = data->find("template");
    // The template id is taken only from a text data.template and otherwise stays empty.
    if (tmpl != data->end() && tmpl->is_string()) up.templateId = tmpl->get<std::string>();
    if (hasControlCharacter(up.templateId))
      return Refusal{400, "Die Vorlage des Projekts ist ungültig.", error::kInvalidItem};
    // A thumb member that is present sets hasThumb even when it is null. That leaves hasThumb true
    // with no thumb, which differs from an absent member.
    auto thumb = b.find("thumb");
    if (thumb != b.end()) {
      up.hasThumb = true;
      if (thumb->is_string()) {
        up.thumb = thumb->get<std::string>();
        // rfind with position 0 is a prefix test: the text must start with "data:image/".
        if (up.thumb->rfind("data:image/", 0) != 0 || hasControlCharacter(*up.thumb))
          return Refusal{400, "Das Vorschaubild ist keine Bild-Data-URL.", error::kInvalidItem};
        size += up.thumb->size();
      } else if (!thumb->is_null()) {
        return Refusal{400, "Das Vorschaubild ist keine Bild-Data-URL.", error::kInvalidItem};
      }
    }
  }
  // Example: data of 900 KiB plus a thumb of 200 KiB is 1126400 bytes; against a maxItemBytes of
  // 1048576 that is refused with 413 and the text "1 MiB".
  if (size > maxItemBytes)
    return Refusal{413,
                   "Das Projekt ist zu groß für den Server (höchstens " + sizeText(maxItemBytes) +
                       " für Projekt und Vorschaubild).",
                   error::kTooLarge};
  return up;
}

// ---------------------------------------------------------------- shared checks

std::string trim(std::string_view text) {
  // Only ASCII whitespace is removed, so a no-break space survives. Text made only of whitespace
  // becomes empty.
  const char* ws = " \t\r\n\f\v";
  auto b = text.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  auto e = text.find_last_not_of(ws);
  return std::string(text.substr(b, e - b + 1));
}

// This counts every byte that is not a continuation byte (10xxxxxx): "äb" is 3 bytes and 2 code
// points.
std::size_t codePoints(std::string_view utf8) {
  std::size_t n = 0;
  for (char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// This returns the bytes before the (n+1)-th lead byte, so a multi-byte character is never split:
// n=2 on "äbc" gives "äb", and n=0 gives "".
std::string firstCodePoints(const std::string& s, std::size_t n) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (count == n) return s.substr(0, i);
      ++count;
    }
  }
  return s;
}

std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool isValidEmail(std::string_view text) {
  std::string t = trim(text);
  if (t.empty() || t.size() > 254) return false;
  auto at = t.find('@');
  if (at == std::string::npos || at == 0 || t.find('@', at + 1) != std::string::npos) return false;
  if (t.find(' ') != std::string::npos || hasControlCharacter(t)) return false;
  std::string domain = t.substr(at + 1);
  auto dot = domain.rfind('.');
  // One or more characters before the last full stop, two or more after it.
  return dot != std::string::npos && dot >= 1 && domain.size() - dot - 1 >= 2;
}

std::string nameForMail(std::string_view name) {
  std::string line;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c == 0xc2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) < 0xa0) {
      ++i;
      line += ' ';
    } else {
      line += c < 0x20 || c == 0x7f ? ' ' : static_cast<char>(c);
    }
  }
  line = trim(line);
  if (line.find("://") != std::string::npos || lowerAscii(line).find("www.") != std::string::npos) return {};
  return line;
}

// For example, "\xc2\x85" (NEL) counts as a control character, while "\xc2\xa0" (no-break space)
// does not.
bool hasControlCharacter(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x20 || c == 0x7f) return true;
    // U+0080..U+009F, the C1 controls, as UTF-8.
    if (c == 0xc2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) < 0xa0) return true;
  }
  return false;
}

// The largest unit that divides evenly wins: 2097152 gives "2 MiB", 1536 gives "1536 Bytes", and 0
// gives "0 GiB".
std::string sizeText(std::size_t bytes) {
  if (bytes % (1024 * 1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024 * 1024)) + " GiB";
  if (bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MiB";
  if (bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
  return std::to_string(bytes) + " Bytes";
}

}  // namespace kantholz::server
