/*
 * Turns parsed JSON answers into the library's records, checking each member's type on the way.
 * The helpers in the anonymous namespace each fetch one member and throw BadAnswer with the German
 * context label `what`. The public readers only combine those helpers, so the first failing check
 * aborts the whole record. Optional members are lenient: absence or null keeps the record's
 * default, while a present value of the wrong type still throws, except where a reader ignores it
 * outright.
 */
#include "library/answers.h"

#include <cmath>
#include <limits>

#include <QDateTime>

#include "library/thumbnail.h"

namespace kantholz::library {

namespace {

// Returns the member even when it is null, so callers that need a type check it themselves; a
// non-object `j` is refused before the lookup.
const Json& member(const Json& j, const char* key, const char* what) {
  if (!j.is_object()) throw BadAnswer(std::string("Antwort ist kein Objekt (") + what + ")");
  auto it = j.find(key);
  if (it == j.end()) throw BadAnswer(std::string("Antwort ohne ") + key + " (" + what + ")");
  return *it;
}

std::string text(const Json& j, const char* key, const char* what) {
  const Json& v = member(j, key, what);
  if (!v.is_string()) throw BadAnswer(std::string(key) + " ist kein Text (" + what + ")");
  return v.get<std::string>();
}

// Absent and null both give "". Unlike text(), no object check is made; a lookup on a non-object
// finds nothing and also yields "".
std::string optionalText(const Json& j, const char* key, const char* what) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return {};
  if (!it->is_string()) throw BadAnswer(std::string(key) + " ist kein Text (" + what + ")");
  return it->get<std::string>();
}

// A whole number from 0 to the largest 64-bit integer.
std::int64_t count(const Json& j, const char* key, const char* what) {
  // Only JSON integers pass: 42 gives 42, while a float such as 3.0, a negative such as -1 and an
  // unsigned value above the int64 maximum all throw instead of wrapping.
  const Json& v = member(j, key, what);
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return static_cast<std::int64_t>(u);
  } else if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    if (i >= 0) return i;
  }
  throw BadAnswer(std::string(key) + " ist keine gültige Zahl (" + what + ")");
}

// A point in time in milliseconds; whole or not, as long as it is finite.
std::int64_t milliseconds(const Json& v) {
  // Unlike count(), negative integers are accepted here.
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return static_cast<std::int64_t>(u);
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // The bound keeps the cast inside int64's range; the fraction is dropped toward zero, so
    // 1500.9 becomes 1500 and -2.5 becomes -2.
    if (std::isfinite(d) && std::fabs(d) < 9.0e15) return static_cast<std::int64_t>(d);
  }
  throw BadAnswer("Zeitangabe ist keine gültige Zahl");
}

ItemKind kind(const Json& j, const char* what) {
  auto k = kindFromText(text(j, "kind", what));
  if (!k) throw BadAnswer(std::string("unbekannte Art (") + what + ")");
  return *k;
}

std::string itemId(const Json& j, const char* what) {
  std::string id = text(j, "id", what);
  if (!isItemId(id)) throw BadAnswer(std::string("ungültige Projekt-ID (") + what + ")");
  return id;
}

// Also true for "", since find_first_not_of then returns npos; "  \t" is blank, " a " is not.
bool isBlank(const std::string& s) { return s.find_first_not_of(" \t\r\n\f\v") == std::string::npos; }

}  // namespace

ProjectSummary readSummary(const Json& data) {
  const char* what = "Projektübersicht";
  ProjectSummary s;
  s.id = itemId(data, what);
  s.kind = kind(data, what);
  s.revision = count(data, "revision", what);
  // A missing `deleted` leaves false; a present non-boolean throws.
  auto deleted = data.find("deleted");
  if (deleted != data.end()) {
    if (!deleted->is_boolean()) throw BadAnswer("deleted ist kein Wahrheitswert (Projektübersicht)");
    s.deleted = deleted->get<bool>();
  }
  return s;
}

ChangeList readChangeList(const Json& data) {
  const Json& projects = member(data, "projects", "Änderungsliste");
  if (!projects.is_array()) throw BadAnswer("projects ist keine Liste (Änderungsliste)");
  ChangeList list;
  list.now = count(data, "now", "Änderungsliste");
  auto more = data.find("more");
  // A missing or non-boolean `more` counts as false, so a malformed flag ends paging instead of
  // failing the list.
  list.more = more != data.end() && more->is_boolean() && more->get<bool>();
  list.projects.reserve(projects.size());
  // One bad entry throws for the whole list; no partial list is returned.
  for (const Json& entry : projects) list.projects.push_back(readSummary(entry));
  return list;
}

LibraryItem readServerProject(const Json& data, std::string_view expectedId) {
  const char* what = "Projekt";
  LibraryItem item;
  item.id = itemId(data, what);
  if (item.id != expectedId) throw BadAnswer("Antwort gehört zu einem anderen Projekt");
  item.kind = kind(data, what);
  auto parent = data.find("parent");
  // The parent is validated for every kind but kept only for files, so any other kind's parent is
  // checked and then dropped.
  if (parent != data.end() && !parent->is_null()) {
    if (!parent->is_string() || !isItemId(parent->get<std::string>()))
      throw BadAnswer("ungültiges übergeordnetes Projekt (Projekt)");
    if (item.isFile()) item.parent = parent->get<std::string>();
  }
  item.name = text(data, "name", what);
  if (isBlank(item.name)) throw BadAnswer("leerer Name (Projekt)");
  if (item.isFile()) {
    item.templateId = optionalText(data, "template", what);
    // Files must carry an object `data`; it is held through a shared pointer to const, so copies
    // of the item share one record.
    const Json& record = member(data, "data", what);
    if (!record.is_object()) throw BadAnswer("data ist kein Objekt (Projekt)");
    item.data = std::make_shared<const Json>(record);
    auto thumb = data.find("thumb");
    if (thumb != data.end() && thumb->is_string()) {
      QByteArray url = QByteArray::fromStdString(thumb->get_ref<const std::string&>());
      // A string picture that readThumbnail rejects is dropped silently and the item keeps no
      // thumb; only a non-string, non-null value fails the answer.
      if (readThumbnail(url)) item.thumb = std::move(url);
    } else if (thumb != data.end() && !thumb->is_null()) {
      throw BadAnswer("thumb ist kein Text (Projekt)");
    }
  }
  item.revision = count(data, "revision", what);
  item.updatedAt = milliseconds(member(data, "updatedAt", what));
  return item;
}

std::int64_t readRevision(const Json& data) { return count(data, "revision", "Antwort auf das Hochladen"); }

AccountUser readUser(const Json& data) {
  const char* what = "Benutzer";
  AccountUser u;
  u.id = text(data, "id", what);
  u.email = text(data, "email", what);
  u.name = optionalText(data, "name", what);
  auto created = data.find("createdAt");
  if (created != data.end() && !created->is_null()) u.createdAt = milliseconds(*created);
  return u;
}

SignInAnswer readSignIn(const Json& data) {
  SignInAnswer a;
  a.token = text(data, "token", "Anmeldung");
  // A present but empty token is refused like a missing one.
  if (a.token.empty()) throw BadAnswer("leerer Token (Anmeldung)");
  a.user = readUser(member(data, "user", "Anmeldung"));
  return a;
}

AccountAnswer readAccount(const Json& data) {
  const char* what = "Konto";
  AccountAnswer a;
  a.user = readUser(member(data, "user", what));
  auto sessions = data.find("sessions");
  // A missing or null `sessions` gives the user with an empty device list.
  if (sessions == data.end() || sessions->is_null()) return a;
  if (!sessions->is_array()) throw BadAnswer("sessions ist keine Liste (Konto)");
  for (const Json& s : *sessions) {
    DeviceSession d;
    d.id = text(s, "id", "Gerät");
    // Session ids get the same form check as project ids.
    if (!isItemId(d.id)) throw BadAnswer("ungültige Sitzungs-ID (Gerät)");
    d.device = optionalText(s, "device", "Gerät");
    auto current = s.find("current");
    // Anything but a boolean true means this is not the current device.
    d.current = current != s.end() && current->is_boolean() && current->get<bool>();
    auto used = s.find("lastUsedAt");
    // lastUsedAt is best effort: an ISO date with milliseconds or a valid number is taken, while
    // an unparsable string, a bad number or any other type leaves the default without failing the
    // answer.
    if (used != s.end()) {
      if (used->is_string()) {
        const QDateTime t = QDateTime::fromString(QString::fromStdString(used->get<std::string>()), Qt::ISODateWithMs);
        if (t.isValid()) d.lastUsedAt = t.toMSecsSinceEpoch();
      } else if (used->is_number()) {
        try {
          d.lastUsedAt = milliseconds(*used);
        } catch (const BadAnswer&) {
        }
      }
    }
    a.sessions.push_back(std::move(d));
  }
  return a;
}

}  // namespace kantholz::library
