/*
 * Serves the HTTP API and the HTML pages of an account and project sync server: registration with
 * mailed confirmation links, login with bearer sessions, password change and reset, paged project
 * sync with revision conflicts, update checks and installer downloads. `install` hooks a head
 * check, the routes and the error and exception handlers into an `httplib::Server`; each route is
 * a `ServerApp` member reached through `bind`. Authenticated routes start with `authenticate`, and
 * attempts by client and address pass through `withinLimits` and a limiter chosen once in the
 * constructor. Storage goes through the shared `Repository` and mail through `Mailer`; lookups
 * that would reveal which addresses exist run later on `background_`. `cleanUp` is meant to be
 * called from outside to drop expired tokens, stale sessions and old attempt counts.
 */
#include "server_app.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <chrono>
#include <fstream>
#include <iostream>

#include "crypto.h"
#include "http_guard.h"
#include "pages.h"
#include "protocol/api.h"
#include "protocol/semantic_version.h"
#include "releases.h"
#include "sql.h"

namespace kantholz::server {

using json = nlohmann::ordered_json;
namespace path = protocol::path;
namespace error = protocol::error;
using protocol::below;

namespace {

// All times are milliseconds since the epoch, as `nowMs` returns them: one minute is 60,000.
constexpr std::int64_t kMinute = 60 * 1000;
constexpr std::int64_t kHour = 60 * kMinute;
// A confirmation link lives 48 × 3,600,000 = 172,800,000 ms, a reset link 3,600,000 ms.
constexpr std::int64_t kConfirmLifetime = 48 * kHour;
constexpr std::int64_t kResetLifetime = 1 * kHour;
// One window for every attempt rule; `cleanUp` also drops stored attempts older than this window.
constexpr std::chrono::seconds kLimitWindow = std::chrono::minutes(15);

// Texts of the answers.
const char* const kBadJson = "Die Anfrage ist kein gültiges JSON.";
// Answered to any bearer token that matches no session, is too long, or belongs to a session idle
// past `sessionDays`.
const char* const kSessionExpired = "Deine Anmeldung ist abgelaufen. Bitte melde dich erneut an.";
const char* const kNotSignedIn = "Bitte melde dich an.";
const char* const kTooMany = "Zu viele Versuche. Bitte warte einen Moment.";
const char* const kInvalidEmail = "Bitte eine gültige E-Mail-Adresse eingeben.";
const char* const kLongPassword = "Das Passwort ist zu lang.";
// Used both for an unknown address and for a wrong password, so the answer does not tell which one
// failed.
const char* const kWrongCredentials = "E-Mail oder Passwort ist falsch.";
const char* const kNotVerified =
    "Bitte bestätige zuerst deine E-Mail-Adresse. Den Link dafür haben wir dir per Mail geschickt.";
const char* const kProjectGone = "Dieses Projekt gibt es auf dem Server nicht mehr.";
const char* const kProjectConflict = "Das Projekt wurde inzwischen auf einem anderen Gerät geändert.";
const char* const kDatabaseDown =
    "Der Server erreicht seine Datenbank gerade nicht. Bitte versuche es später noch einmal.";
const char* const kServerError = "Auf dem Server ist ein Fehler aufgetreten. Bitte versuche es später noch einmal.";

// Wall-clock time, so it can be compared with timestamps the repository stored, also those written
// by another server process.
std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Every JSON answer goes out with `no-store`, since most of them carry account data or tokens.
void sendJson(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(body.dump(), "application/json; charset=utf-8");
}

// `ordered_json` keeps insertion order, so `error` (left out when empty) comes before `message` in
// the body.
void refuse(httplib::Response& res, int status, const std::string& message, const std::string& error = {}) {
  json body;
  if (!error.empty()) body["error"] = error;
  body["message"] = message;
  sendJson(res, status, body);
}

void refuse(httplib::Response& res, const Refusal& r) { refuse(res, r.status, r.message, r.error); }

// The library cuts every answer to the ranges a request asked for, a refusal
// too (and adds its own Content-Range); a refused range request is answered
// whole. The request object is the library's own, only handed out as const.
void keepRangesOff(const httplib::Request& req) { const_cast<httplib::Request&>(req).ranges.clear(); }

// Shared by the HTML routes; the headers allow no scripts or outside resources, only inline styles
// and forms posting back to this server.
void sendPage(httplib::Response& res, int status, std::string_view title, const std::string& body) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  // Links in mails carry tokens: they must not leak through a referrer.
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_header("Content-Security-Policy",
                 "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_content(pageHtml(title, body), "text/html; charset=utf-8");
}

// The request body as a JSON object, or a 400 answer.
std::optional<json> bodyObject(const httplib::Request& req, httplib::Response& res) {
  // Anything that is not a JSON object ends here with a 400 already written; callers just return
  // on an empty result.
  auto j = parseBodyObject(req.body);
  if (!j) refuse(res, 400, kBadJson, error::kBadRequest);
  return j;
}

// Accepts only a whole non-negative decimal: "" , "12a" and "-5" give nullopt, as does a value
// past int64, for which `from_chars` reports out of range.
std::optional<std::int64_t> parseCount(const std::string& text) {
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || p != text.data() + text.size() || v < 0) return std::nullopt;
  return v;
}

// The public view of an account: the password hash and the verified flag are not included.
json userJson(const User& u) {
  return json{{"id", u.id}, {"email", u.email}, {"name", u.name}, {"createdAt", u.createdAt}};
}

// Same keys in the same order as `appendSummary`; the two have to change together so conflict
// answers and the change list match.
json summaryJson(const LibraryItem& p) {
  json j;
  j["id"] = p.id;
  j["kind"] = p.kind;
  j["parent"] = p.parent ? json(*p.parent) : json(nullptr);
  j["name"] = p.name;
  j["template"] = p.templateId;
  j["revision"] = p.revision;
  j["updatedAt"] = p.updatedAt;
  j["deleted"] = p.deleted;
  return j;
}

// The change list is the one answer that grows with the library: written
// straight into one string instead of through a JSON tree.
void appendJsonString(std::string& out, const std::string& text) { out += json(text).dump(); }

// Each string field goes through `appendJsonString`, so quotes and control characters are escaped
// by the JSON library; the numbers need no escaping.
void appendSummary(std::string& out, const LibraryItem& p) {
  out += "{\"id\":";
  appendJsonString(out, p.id);
  out += ",\"kind\":";
  appendJsonString(out, p.kind);
  out += ",\"parent\":";
  if (p.parent)
    appendJsonString(out, *p.parent);
  else
    out += "null";
  out += ",\"name\":";
  appendJsonString(out, p.name);
  out += ",\"template\":";
  appendJsonString(out, p.templateId);
  out += ",\"revision\":" + std::to_string(p.revision);
  out += ",\"updatedAt\":" + std::to_string(p.updatedAt);
  out += p.deleted ? ",\"deleted\":true}" : ",\"deleted\":false}";
}

// Decodes %XX and "+" of a form or query value (httplib does it for
// queries; the same rule for bodies we read ourselves).
std::string formValue(const httplib::Request& req, const char* key) {
  // A missing key gives an empty string, which each caller then rejects as an empty token, address
  // or password.
  return req.has_param(key) ? req.get_param_value(key) : std::string();
}

// Keeps the unreserved characters of RFC 3986 and writes every other byte as %XX: "a b" gives
// "a%20b", and each byte of a multi-byte UTF-8 character is encoded on its own.
std::string percentEncode(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

namespace {

// Attempts counted in the database, so that every server process on it
// shares one count per key. Keys hold addresses: only their keyed hash is
// stored, which nobody without the server's key can match to an address.
class DatabaseLimiter final : public AttemptLimiter {
 public:
  // Holds a reference to the secret; `ServerApp` passes its own `secret_` member, which lives as
  // long as the limiter it owns.
  DatabaseLimiter(Repository& repo, const std::string& secret) : repo_(repo), secret_(secret) {}
  // The repository counts this attempt for the hashed key over the window in milliseconds and asks
  // `waitBefore` how long to wait from the counted history; the result is milliseconds, 0 meaning
  // go ahead.
  std::int64_t attempt(const std::string& key, const AttemptRule& rule, std::int64_t now) override {
    return repo_.countAttempt(keyedHash(secret_, key), std::chrono::milliseconds(rule.window).count(), now,
                              [&](const AttemptHistory& counted) { return waitBefore(rule, counted, now); });
  }

 private:
  Repository& repo_;
  const std::string& secret_;
};

}  // namespace

// The limiter is picked once here: counts kept in the database when the repository can share them
// between processes, otherwise counts kept in this process only.
ServerApp::ServerApp(ServerOptions options, std::string publicUrl, Repository& repo, Mailer& mailer,
                     std::string secret)
    : options_(std::move(options)),
      publicUrl_(std::move(publicUrl)),
      repo_(repo),
      mailer_(mailer),
      secret_(std::move(secret)) {
  if (repo_.sharesAttemptLimits())
    limiter_ = std::make_unique<DatabaseLimiter>(repo_, secret_);
  else
    limiter_ = std::make_unique<RateLimiter>();
}

// Must run before the server starts listening; the handlers capture `this`, so the app has to
// outlive the server.
void ServerApp::install(httplib::Server& s) {
  // Room for the largest project plus its JSON wrapping; anything bigger is
  // refused before it is read.
  HeadLimits limits;
  // For example, 10 MiB per project gives a limit of 10,485,760 + 524,288 = 11,010,048 bytes.
  limits.maxBodyBytes = options_.maxItemBytes + 512 * 1024;
  s.set_payload_max_length(limits.maxBodyBytes);
  // What the head alone shows to be refused is answered before any body is
  // read, and the connection closed: its body is never read.
  s.set_pre_routing_handler([this, limits](const httplib::Request& req, httplib::Response& res) {
    // The media type is checked only for /api/ paths; HTML forms post other types.
    auto refusal = checkRequestHead(req, limits);
    if (!refusal && req.path.rfind("/api/", 0) == 0) refusal = checkApiMediaType(req);
    if (!refusal) return httplib::Server::HandlerResponse::Unhandled;
    // The head check's own 413 text is replaced, so every "too large" answer names the per-project
    // limit.
    if (refusal->status == 413) refusal->message = tooLargeMessage();
    // Without this the 416 refusal itself would be cut to the asked range.
    if (refusal->status == 416) keepRangesOff(req);
    refuse(res, *refusal);
    // Closing keeps the library from reading a body that may follow on the same connection.
    res.set_header("Connection", "close");
    return httplib::Server::HandlerResponse::Handled;
  });

  // One path segment; the route checks it is an item id.
  constexpr const char* kIdPattern = "([^/]+)";
  // Turns a member function pointer into a handler that calls it on this app.
  auto bind = [this](void (ServerApp::*fn)(const httplib::Request&, httplib::Response&)) {
    return [this, fn](const httplib::Request& req, httplib::Response& res) { (this->*fn)(req, res); };
  };
  s.Post(path::kRegister, bind(&ServerApp::registerAccount));
  s.Post(path::kResend, bind(&ServerApp::resend));
  s.Post(path::kLogin, bind(&ServerApp::login));
  s.Post(path::kLogout, bind(&ServerApp::logout));
  s.Get(path::kMe, bind(&ServerApp::me));
  s.Patch(path::kMe, bind(&ServerApp::patchMe));
  s.Delete(path::kMe, bind(&ServerApp::deleteMe));
  s.Post(path::kPassword, bind(&ServerApp::changePassword));
  s.Delete(below(path::kSessions, kIdPattern), bind(&ServerApp::endSession));
  s.Post(path::kLogoutAll, bind(&ServerApp::logoutAll));
  s.Get(path::kItems, bind(&ServerApp::listItems));
  s.Get(below(path::kItems, kIdPattern), bind(&ServerApp::getItem));
  s.Put(below(path::kItems, kIdPattern), bind(&ServerApp::putItem));
  s.Delete(below(path::kItems, kIdPattern), bind(&ServerApp::deleteItem));
  // Captures target, architecture and the client's current version, in that order, for `updates`.
  s.Get(below(path::kUpdates, R"(([a-z0-9_]+)-([a-z0-9_]+)/([^/]+))"), bind(&ServerApp::updates));
  // Captures target, architecture, version and file name; `download` checks the last one against
  // the release.
  s.Get(R"(/downloads/([a-z0-9_]+)-([a-z0-9_]+)/([^/]+)/([^/]+))", bind(&ServerApp::download));
  s.Get("/confirm", bind(&ServerApp::confirmPage));
  s.Post("/confirm", bind(&ServerApp::confirmSubmit));
  s.Get("/forgot", bind(&ServerApp::forgotForm));
  s.Post("/forgot", bind(&ServerApp::forgotSubmit));
  s.Get("/reset", bind(&ServerApp::resetForm));
  s.Post("/reset", bind(&ServerApp::resetSubmit));
  s.Get(path::kHealth, bind(&ServerApp::healthz));
  // Each legal page gets its own route; the name is copied into the lambda as a std::string, since
  // the loop pointer only lives for one pass.
  for (const char* name : {"datenschutz", "impressum", "nutzungsbedingungen"}) {
    std::string page = name;
    s.Get("/" + page, [this, page](const httplib::Request&, httplib::Response& res) {
      sendPage(res, 200, legalPageTitle(page), legalPageBody(options_.pages, page));
    });
  }

  // Every refusal carries a German message, also those the HTTP layer makes
  // itself (unknown path, body too large).
  s.set_error_handler(httplib::Server::HandlerWithResponse([this](const httplib::Request& req, httplib::Response& res) {
    // A body already set means a handler wrote its own refusal; that answer is left as it is.
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    std::string message;
    switch (res.status) {
      case 404:
        message = "Diese Adresse gibt es auf dem Server nicht.";
        break;
      case 413:
        message = tooLargeMessage();
        break;
      case 400:
        message = "Ungültige Anfrage.";
        break;
      case 405:
        message = "Diese Methode ist hier nicht erlaubt.";
        break;
      default:
        message = res.status >= 500 ? kServerError : "Die Anfrage wurde abgelehnt.";
        break;
    }
    // A 413 is answered as JSON even off /api/, since a too-large body is refused the same way
    // wherever it is sent.
    if (req.path.rfind("/api/", 0) == 0 || res.status == 413) {
      refuse(res, res.status, message);
    } else {
      sendPage(res, res.status, "Fehler", "<h1>Fehler</h1><p>" + escapeHtml(message) + "</p>");
    }
    return httplib::Server::HandlerResponse::Handled;
  }));
  // A `DatabaseUnavailable` becomes a 503 so clients can try again later; every other exception
  // becomes a 500 with the general text.
  s.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
    try {
      std::rethrow_exception(ep);
    } catch (const DatabaseUnavailable& e) {
      std::cerr << "kantholz-server: Datenbank nicht erreichbar bei " << req.method << " " << req.path << ": "
                << e.what() << "\n";
      refuse(res, 503, kDatabaseDown);
    } catch (const std::exception& e) {
      // Only method and path: the query and the body may hold tokens.
      std::cerr << "kantholz-server: Fehler bei " << req.method << " " << req.path << ": " << e.what() << "\n";
      refuse(res, 500, kServerError);
    } catch (...) {
      std::cerr << "kantholz-server: unbekannter Fehler bei " << req.method << " " << req.path << "\n";
      refuse(res, 500, kServerError);
    }
  });
}

// Each step deletes by a cutoff: tokens past their expiry, sessions idle longer than
// `sessionDays`, and attempt rows older than one limit window, the last only when attempts live in
// the database.
void ServerApp::cleanUp() {
  const std::int64_t now = nowMs();
  repo_.deleteExpiredTokens(now);
  repo_.deleteSessionsUnusedSince(now - static_cast<std::int64_t>(options_.sessionDays) * 24 * kHour);
  if (repo_.sharesAttemptLimits())
    repo_.deleteAttemptsBefore(now - std::chrono::duration_cast<std::chrono::milliseconds>(kLimitWindow).count());
}

std::string ServerApp::clientAddress(const httplib::Request& req) const {
  if (options_.trustProxy) {
    // The proxy appends the address it saw; the last entry is the one we trust.
    std::string fwd = req.get_header_value("X-Forwarded-For");
    if (!fwd.empty()) {
      auto comma = fwd.rfind(',');
      std::string last = trim(comma == std::string::npos ? fwd : fwd.substr(comma + 1));
      if (!last.empty()) return last;
    }
  }
  return req.remote_addr;
}

// Keys are "<what>|client|<address>", then, for a valid address, the keyed hash of it; a client
// already over its limit is not counted against the address.
bool ServerApp::withinLimits(const std::string& what, const httplib::Request& req, const std::string& email,
                             httplib::Response& res) {
  const std::string client = clientAddress(req);
  const std::int64_t now = nowMs();
  const AttemptRule perClient{options_.limitClient, kLimitWindow};
  // The per-client count comes first and is always taken, whatever the body holds.
  std::int64_t wait = limiter_->attempt(what + "|client|" + client, perClient, now);
  // Only a valid address is counted, as a hash: what the limiter keeps per
  // key stays small whatever a client sends.
  if (wait == 0 && isValidEmail(email)) {
    const std::string address = keyedHash(secret_, email);
    AttemptRule perAddress{options_.limitAddress, kLimitWindow};
    // For login there are two counts per address: one for this client and address together, then
    // one for the address alone that only slows down.
    if (what == "login") {
      // Guesses at one account: a wall for the client that guesses, a
      // slow-down for the address, so a stranger's guesses cannot lock the
      // owner out.
      wait = limiter_->attempt(what + "|pair|" + address + "|" + client, perAddress, now);
      perAddress.slowDown = true;
    }
    // The address-only count is skipped once an earlier count already asks for a wait.
    if (wait == 0) wait = limiter_->attempt(what + "|address|" + address, perAddress, now);
  }
  if (wait > 0) {
    // Milliseconds rounded up to whole seconds: a wait of 1,500 ms gives "Retry-After: 2", 1 ms
    // gives 1.
    res.set_header("Retry-After", std::to_string((wait + 999) / 1000));
    refuse(res, 429, kTooMany, error::kRateLimited);
  }
  return wait == 0;
}

// On success the session is returned with its user; on failure a 401 is already written and
// nullopt comes back.
std::optional<ServerApp::Auth> ServerApp::authenticate(const httplib::Request& req, httplib::Response& res) {
  std::string header = req.get_header_value("Authorization");
  const std::string prefix = "bearer ";
  // The scheme is compared case-insensitively; a header of only "Bearer " or shorter is treated as
  // not signed in.
  if (header.size() <= prefix.size() || lowerAscii(header.substr(0, prefix.size())) != prefix) {
    refuse(res, 401, kNotSignedIn, error::kUnauthorized);
    return std::nullopt;
  }
  std::string token = trim(header.substr(prefix.size()));
  // Only the hash of the token is looked up; an empty token or one over 128 bytes is not looked up
  // at all.
  auto found = token.empty() || token.size() > 128 ? std::nullopt : repo_.sessionByTokenHash(tokenHash(token));
  const std::int64_t now = nowMs();
  if (!found) {
    refuse(res, 401, kSessionExpired, error::kUnauthorized);
    return std::nullopt;
  }
  auto& [session, user] = *found;
  // An idle session is deleted when it is met here, not only by `cleanUp`.
  if (session.lastUsedAt < now - static_cast<std::int64_t>(options_.sessionDays) * 24 * kHour) {
    repo_.deleteSession(user.id, session.id);
    refuse(res, 401, kSessionExpired, error::kUnauthorized);
    return std::nullopt;
  }
  // One write a minute at most, not one per request.
  if (now - session.lastUsedAt > kMinute) {
    // The copy is updated too, so the `me` answer shows the new time.
    repo_.touchSession(session.id, now);
    session.lastUsedAt = now;
  }
  return Auth{session, user};
}

// The hash stored with the token is the password the link will set when it is used; this is how
// competing registrations of one address are told apart.
void ServerApp::sendConfirmation(const User& user, const std::optional<std::string>& passwordHash) {
  // The mail carries the token itself, the repository only its hash.
  const std::string token = newToken();
  repo_.addOneTimeToken(tokenHash(token), user.id, TokenPurpose::Confirm, passwordHash, nowMs() + kConfirmLifetime);
  const std::string name = nameForMail(user.name);
  std::string greeting = name.empty() ? "Hallo," : "Hallo " + name + ",";
  mailer_.send({user.email, "Bitte bestätige deine E-Mail-Adresse für Kantholz",
                greeting + "\n\nbitte bestätige die E-Mail-Adresse deines Kantholz-Kontos mit diesem Link:\n\n" +
                    publicUrl_ + "/confirm?token=" + token +
                    "\n\nDer Link gilt 48 Stunden und lässt sich einmal verwenden. Danach kannst du dich "
                    "im Programm anmelden.\n\nWenn du kein Konto angelegt hast, kannst du diese Mail "
                    "einfach ignorieren.\n\nDein Kantholz\n"});
}

// ---------------------------------------------------------------- accounts

void ServerApp::registerAccount(const httplib::Request& req, httplib::Response& res) {
  // Steps run in this order: parse the body, count the attempt, check the fields, hash the
  // password, then create or look up the account.
  auto body = bodyObject(req, res);
  if (!body) return;
  const Registration registration = readRegistration(*body);
  const auto& [email, password, name] = registration;
  if (!withinLimits("register", req, email, res)) return;
  if (auto refusal = checkRegistration(registration)) return refuse(res, *refusal);

  // Hashed in every case, so the answer time tells nothing about the address.
  const std::string hash = hashPassword(password);
  const std::int64_t now = nowMs();
  User fresh{newUuid(), email, name, hash, false, now};
  // `createUser` failing is taken as the address being in use; the answer below is the same 202
  // either way.
  if (repo_.createUser(fresh)) {
    sendConfirmation(fresh, hash);
  } else if (auto existing = repo_.userByEmail(email)) {
    // A confirmed owner gets a notice with the reset page instead of a new link, and the account
    // is not changed.
    if (existing->verified) {
      mailer_.send({email, "Dein Kantholz-Konto",
                    "Hallo,\n\njemand wollte mit dieser E-Mail-Adresse ein neues Kantholz-Konto anlegen. "
                    "Für diese Adresse gibt es aber schon ein Konto.\n\nWarst du das? Dann melde dich im "
                    "Programm einfach an. Hast du dein Passwort vergessen, kannst du hier ein neues "
                    "festlegen:\n\n" +
                        publicUrl_ +
                        "/forgot\n\nWarst du es nicht, musst du nichts tun: Dein Konto bleibt, wie es ist.\n\n"
                        "Dein Kantholz\n"});
    } else {
      // Still unconfirmed: a new link for this registration. The same
      // password again is the same registration; a different one competes
      // with the first, and its link then asks which password it confirms.
      std::optional<std::string> same;
      // Looks for a pending registration with this same password; if one is found its stored hash
      // is reused, so a repeat does not add a competing password.
      for (const auto& pending : repo_.pendingPasswords(existing->id, now))
        if (!same && verifyPassword(pending, password)) same = pending;
      sendConfirmation(*existing, same ? *same : hash);
    }
  }
  sendJson(res, 202,
           json{{"message",
                 "Fast geschafft: Wir haben dir eine E-Mail geschickt. Bitte bestätige deine Adresse über den Link "
                 "darin."}});
}

namespace {

// Shown for a token that is missing, too long, unknown, expired or already used.
const char* const kConfirmLinkInvalid =
    "<h1>Link ungültig</h1><p>Dieser Bestätigungslink ist abgelaufen oder wurde schon verwendet.</p>"
    "<p>Melde dich im Programm an; ist die Adresse noch nicht bestätigt, kannst du dort eine neue Mail "
    "anfordern.</p>";

// Asked when the address was registered more than once with different
// passwords: every link reaches the same mailbox, so only the password tells
// the owner's registration from someone else's.
std::string confirmFormHtml(const std::string& token, const std::string& note) {
  // The token goes back in a hidden field so the submit can peek at it again; it is escaped like
  // every value put into HTML.
  return "<h1>E-Mail bestätigen</h1><p>Mit dieser Adresse wurde mehr als einmal ein Kantholz-Konto angelegt. "
         "Gib das Passwort ein, das du bei der Registrierung gewählt hast: Nur diese Registrierung wird "
         "bestätigt, die anderen verfallen.</p>" +
         note +
         "<form method=\"post\" action=\"/confirm\"><input type=\"hidden\" name=\"token\" value=\"" +
         escapeHtml(token) +
         "\"><label for=\"password\">Passwort</label>"
         "<input id=\"password\" name=\"password\" type=\"password\" autocomplete=\"current-password\" "
         "required><button type=\"submit\">Bestätigen</button></form>";
}

void sendConfirmed(httplib::Response& res, const User& user) {
  sendPage(res, 200, "E-Mail bestätigt",
           "<h1>E-Mail bestätigt</h1><p>Danke! Die Adresse <b>" + escapeHtml(user.email) +
               "</b> ist bestätigt. Du kannst dich jetzt in Kantholz anmelden.</p>");
}

// Only a length test against the 128-byte cap used in `authenticate`; whether the token exists is
// up to the repository.
bool plausibleToken(const std::string& token) { return !token.empty() && token.size() <= 128; }

}  // namespace

// `peekOneTimeToken` only looks; `consumeConfirmation` uses the token up and marks the address
// confirmed.
void ServerApp::confirmPage(const httplib::Request& req, httplib::Response& res) {
  const std::string token = formValue(req, "token");
  const std::int64_t now = nowMs();
  auto userId = plausibleToken(token) ? repo_.peekOneTimeToken(tokenHash(token), TokenPurpose::Confirm, now)
                                      : std::nullopt;
  // Any failure of the lookup gets the same "link invalid" page, so the page tells nothing about
  // why.
  if (!userId) return sendPage(res, 400, "Link ungültig", kConfirmLinkInvalid);
  // Competing registrations: opening a link decides nothing (mail scanners
  // open links too); the form does.
  if (repo_.pendingPasswords(*userId, now).size() > 1)
    return sendPage(res, 200, "E-Mail bestätigen", confirmFormHtml(token, ""));
  // With one pending password or none, the link confirms at once.
  auto user = repo_.consumeConfirmation(tokenHash(token), now);
  if (!user) return sendPage(res, 400, "Link ungültig", kConfirmLinkInvalid);
  sendConfirmed(res, *user);
}

// Answers with HTML even when refused, since a browser form posts here.
void ServerApp::confirmSubmit(const httplib::Request& req, httplib::Response& res) {
  const std::string token = formValue(req, "token");
  const std::string password = formValue(req, "password");
  // No address is passed, so only the per-client count applies.
  if (!withinLimits("confirm", req, "", res))
    return sendPage(res, 429, "E-Mail bestätigen", "<p class=\"error\">" + std::string(kTooMany) + "</p>");
  const std::int64_t now = nowMs();
  auto userId = plausibleToken(token) ? repo_.peekOneTimeToken(tokenHash(token), TokenPurpose::Confirm, now)
                                      : std::nullopt;
  if (!userId) return sendPage(res, 400, "Link ungültig", kConfirmLinkInvalid);
  std::optional<std::string> chosen;
  // A password over the maximum is not verified at all; it then matches no registration and gets
  // the form again with the error.
  if (password.size() <= kMaxPasswordBytes)
    for (const auto& pending : repo_.pendingPasswords(*userId, now))
      if (!chosen && verifyPassword(pending, password)) chosen = pending;
  if (!chosen) {
    return sendPage(res, 400, "E-Mail bestätigen",
                    confirmFormHtml(token, "<p class=\"error\">Dieses Passwort gehört zu keiner Registrierung "
                                           "dieser Adresse.</p>"));
  }
  // The chosen hash is passed along so only that registration is confirmed; the others lapse.
  auto user = repo_.consumeConfirmation(tokenHash(token), now, chosen);
  if (!user) return sendPage(res, 400, "Link ungültig", kConfirmLinkInvalid);
  sendConfirmed(res, *user);
}

void ServerApp::resend(const httplib::Request& req, httplib::Response& res) {
  auto body = bodyObject(req, res);
  if (!body) return;
  const std::string email = readEmail(*body);
  if (!withinLimits("resend", req, email, res)) return;
  // Checked after the count, so malformed addresses still use up the client's attempts.
  if (auto refusal = checkEmail(email)) return refuse(res, *refusal);
  // Looked up and sent after the answer: the same answer at the same time
  // for every address, so nobody learns which ones exist.
  background_.post([this, email] {
    if (auto user = repo_.userByEmail(email); user && !user->verified) {
      // The new link sets the password of the newest registration, like the
      // link it replaces; competing registrations are told apart by the
      // confirmation form.
      sendConfirmation(*user, repo_.newestConfirmationPayload(user->id, nowMs()));
    }
  });
  // Sent at once, whether or not a mail will follow.
  sendJson(res, 200, json{{"message", "Neue Mail ist unterwegs."}});
}

// Answers 401 for an unknown address or a wrong password, 403 for a right password on an
// unconfirmed address, and on success a new token with the user.
void ServerApp::login(const httplib::Request& req, httplib::Response& res) {
  auto body = bodyObject(req, res);
  if (!body) return;
  const Login credentials = readLogin(*body);
  const auto& [email, password, device] = credentials;
  if (!withinLimits("login", req, email, res)) return;
  if (auto refusal = checkLogin(credentials)) return refuse(res, *refusal);
  auto user = repo_.userByEmail(email);
  if (!user) {
    // Spends the time of a password check on an unknown address too, so timing does not reveal it.
    verifyDummyPassword(password);
    return refuse(res, 401, kWrongCredentials, error::kWrongCredentials);
  }
  if (!user->verified) {
    // Whoever registered the address, before or after someone else, is told
    // to confirm it first.
    bool registered = verifyPassword(user->passwordHash, password);
    for (const auto& pending : repo_.pendingPasswords(user->id, nowMs()))
      if (!registered && pending != user->passwordHash) registered = verifyPassword(pending, password);
    if (!registered) return refuse(res, 401, kWrongCredentials, error::kWrongCredentials);
    return refuse(res, 403, kNotVerified, error::kNotVerified);
  }
  if (!verifyPassword(user->passwordHash, password))
    return refuse(res, 401, kWrongCredentials, error::kWrongCredentials);
  const std::string token = newToken();
  const std::int64_t now = nowMs();
  // The session is stored with the hash of the token; the plain token is only in this answer.
  repo_.createSession(Session{newUuid(), user->id, device, now, now}, tokenHash(token));
  sendJson(res, 200, json{{"token", token}, {"user", userJson(*user)}});
}

// Ends only the session whose token came with the request.
void ServerApp::logout(const httplib::Request& req, httplib::Response& res) {
  auto auth = authenticate(req, res);
  if (!auth) return;
  repo_.deleteSession(auth->user.id, auth->session.id);
  sendJson(res, 200, json::object());
}

void ServerApp::me(const httplib::Request& req, httplib::Response& res) {
  auto auth = authenticate(req, res);
  if (!auth) return;
  json list = json::array();
  auto sessions = repo_.sessions(auth->user.id);
  // This device first, then by last use.
  std::stable_partition(sessions.begin(), sessions.end(), [&](const Session& s) { return s.id == auth->session.id; });
  for (const auto& s : sessions) {
    list.push_back(
        json{{"id", s.id}, {"device", s.device}, {"current", s.id == auth->session.id}, {"lastUsedAt", s.lastUsedAt}});
  }
  sendJson(res, 200, json{{"user", userJson(auth->user)}, {"sessions", list}});
}

// `readNewName` gives either a refusal or the name to store; the user copy is updated so the
// answer shows the new name without reading it again.
void ServerApp::patchMe(const httplib::Request& req, httplib::Response& res) {
  auto auth = authenticate(req, res);
  if (!auth) return;
  auto body = bodyObject(req, res);
  if (!body) return;
  auto name = readNewName(*body);
  if (auto* refusal = std::get_if<Refusal>(&name)) return refuse(res, *refusal);
  const std::string& trimmed = std::get<std::string>(name);
  repo_.setUserName(auth->user.id, trimmed);
  auth->user.name = trimmed;
  sendJson(res, 200, json{{"user", userJson(auth->user)}});
}

void ServerApp::changePassword(const httplib::Request& req, httplib::Response& res) {
  auto auth = authenticate(req, res);
  if (!auth) return;
  auto body = bodyObject(req, res);
  if (!body) return;
  const PasswordChange change = readPasswordChange(*body);
  const auto& [current, password] = change;
  if (auto refusal = checkPasswordChange(change)) return refuse(res, *refusal);
  // The fields are checked before the count, and the count uses the account id, which is only
  // counted per address if `isValidEmail` accepts it.
  if (!withinLimits("password", req, auth->user.id, res)) return;
  // A current password over the maximum is refused without hashing it.
  if (current.size() > kMaxPasswordBytes || !verifyPassword(auth->user.passwordHash, current))
    return refuse(res, 403, "Das aktuelle Passwort ist falsch.", error::kWrongCredentials);
  // The current session id is passed so this device stays signed in while the others end, as the
  // answer says.
  repo_.changePassword(auth->user.id, hashPassword(password), auth->session.id);
  sendJson(res, 200, json{{"message", "Passwort geändert. Deine anderen Geräte wurden abgemeldet."}});
}

// Needs both a valid session and the password, so a stolen token alone cannot delete the account.
void ServerApp::deleteMe(const httplib::Request& req, httplib::Response& res) {
  auto auth = authenticate(req, res);
  if (!auth) return;
  auto body = bodyObject(req, res);
  if (!body) return;
  const std::string password = readPassword(*body);
  if (auto refusal = checkPassword(password)) return refuse(res, *refusal);
  if (!withinLimits("password", req, auth->user.id, res)) return;
  if (password.size() > kMaxPasswordBytes || !verifyPassword(auth->user.passwordHash, password))
    return refuse(res, 403, "Das Passwort ist falsch.", error::kWrongCredentials);
  repo_.deleteUser(auth->user.id);
  sendJson(res, 200, json{{"message", "Dein Konto wurde gelöscht."}});
}

void ServerApp::endSession(const httplib::Request& req, httplib::Response& res) {
  auto auth = authenticate(req, res);
  if (!auth) return;
  // The user id limits the deletion to this account's own sessions; a false result gives 404.
  if (!repo_.deleteSession(auth->user.id, req.matches[1].str()))
    return refuse(res, 404, "Diese Sitzung gibt es nicht mehr.", error::kNotFound);
  sendJson(res, 200, json::object());
}

// Ends every session of the account, the current one too.
void ServerApp::logoutAll(const httplib::Request& req, httplib::Response& res) {
  auto auth = authenticate(req, res);
  if (!auth) return;
  repo_.deleteSessions(auth->user.id);
  sendJson(res, 200, json::object());
}

// ---------------------------------------------------------------- projects

void ServerApp::listItems(const httplib::Request& req, httplib::Response& res) {
  auto auth = authenticate(req, res);
  if (!auth) return;
  // Without `since` the whole library is listed from the start.
  std::int64_t since = 0;
  if (req.has_param("since")) {
    auto v = parseCount(req.get_param_value("since"));
    // A bad `since` is refused rather than read as 0, which would quietly send the whole library.
    if (!v) return refuse(res, 400, "Ungültiger Änderungsstand (since).", error::kBadRequest);
    since = *v;
  }
  // In pages, so one large library does not hold a worker and a database
  // connection for seconds. A client that does not know `more` fetches the
  // rest on its next pull, from the cursor of the page.
  ChangeList list = repo_.changes(auth->user.id, since, static_cast<std::size_t>(options_.pageItems));
  std::string body = "{\"projects\":[";
  // A guess of 160 bytes per item: 500 items reserve 64 + 80,000 = 80,064 bytes.
  body.reserve(64 + list.projects.size() * 160);
  for (std::size_t i = 0; i < list.projects.size(); ++i) {
    if (i) body += ',';
    appendSummary(body, list.projects[i]);
  }
  // `now` comes from the repository with the page and is the value the client sends as `since` on
  // its next pull.
  body += "],\"now\":" + std::to_string(list.now);
  // `more` appears only when true, so older clients see the same shape as before.
  if (list.more) body += ",\"more\":true";
  body += "}";
  res.status = 200;
  res.set_header("Cache-Control", "no-store");
  res.set_content(std::move(body), "application/json; charset=utf-8");
}

void ServerApp::getItem(const httplib::Request& req, httplib::Response& res) {
  auto auth = authenticate(req, res);
  if (!auth) return;
  const std::string id = req.matches[1].str();
  // The route pattern takes any segment; this is where ids of the wrong form are refused.
  if (!isItemId(id)) return refuse(res, 400, "Ungültige Projekt-ID.", error::kBadRequest);
  auto p = repo_.item(auth->user.id, id);
  // A deleted item answers like one that never existed.
  if (!p || p->deleted) return refuse(res, 404, kProjectGone, error::kNotFound);
  json j;
  j["id"] = p->id;
  j["kind"] = p->kind;
  j["parent"] = p->parent ? json(*p->parent) : json(nullptr);
  j["name"] = p->name;
  j["template"] = p->templateId;
  // `data` is kept as JSON text and parsed back here, so it goes out as nested JSON, not as a
  // string.
  j["data"] = p->data ? json::parse(*p->data) : json(nullptr);
  j["thumb"] = p->thumb ? json(*p->thumb) : json(nullptr);
  j["revision"] = p->revision;
  j["updatedAt"] = p->updatedAt;
  sendJson(res, 200, j);
}

void ServerApp::putItem(const httplib::Request& req, httplib::Response& res) {
  auto auth = authenticate(req, res);
  if (!auth) return;
  const std::string id = req.matches[1].str();
  if (!isItemId(id)) return refuse(res, 400, "Ungültige Projekt-ID.", error::kBadRequest);
  auto body = bodyObject(req, res);
  if (!body) return;
  // The upload is read and checked against the per-item size; a refusal carries its own status and
  // message.
  auto read = readProjectUpload(*body, options_.maxItemBytes);
  if (auto* refusal = std::get_if<Refusal>(&read)) return refuse(res, *refusal);
  const ProjectUpload& up = std::get<ProjectUpload>(read);

  WriteResult r =
      repo_.putItem(auth->user.id, id, up, nowMs(), StorageQuota{options_.quotaBytes, options_.quotaItems});
  switch (r.outcome) {
    case WriteOutcome::Created:
      return sendJson(res, 201, json{{"revision", r.revision}});
    case WriteOutcome::Updated:
      return sendJson(res, 200, json{{"revision", r.revision}});
    // A conflict sends the server's current summary, so the client can see which revision won.
    case WriteOutcome::Conflict: {
      json j = summaryJson(r.current);
      j["message"] = kProjectConflict;
      return sendJson(res, 409, j);
    }
    case WriteOutcome::Forbidden:
      // The repository found the account gone while the session was still valid; the client is
      // told to sign in again.
      return refuse(res, 401, kSessionExpired, error::kUnauthorized);
    case WriteOutcome::OverQuota:
      return refuse(res, 413,
                    "Dein Speicher auf dem Kantholz-Server ist voll (höchstens " +
                        sizeText(static_cast<std::size_t>(options_.quotaBytes)) + " oder " +
                        std::to_string(options_.quotaItems) +
                        " Einträge). Das Projekt bleibt auf diesem Gerät; lösche, was du nicht mehr brauchst, "
                        "und speichere es dann erneut.",
                    error::kQuotaExceeded);
    case WriteOutcome::BadParent:
      return refuse(res, 400, "Das Projekt, in dem die Datei liegen soll, gibt es in deinem Konto nicht.",
                    error::kInvalidParent);
    case WriteOutcome::KindChange:
      return refuse(res, 400, "Ein Projekt kann nicht zur Datei werden und umgekehrt.", error::kInvalidItem);
    // Not expected for a write; it falls through to the general 500 below.
    case WriteOutcome::NotFound:
      break;
  }
  refuse(res, 500, kServerError);
}

void ServerApp::deleteItem(const httplib::Request& req, httplib::Response& res) {
  auto auth = authenticate(req, res);
  if (!auth) return;
  const std::string id = req.matches[1].str();
  if (!isItemId(id)) return refuse(res, 400, "Ungültige Projekt-ID.", error::kBadRequest);
  // A missing or invalid `baseRevision` is refused; without it the repository could not detect a
  // conflict.
  auto base = req.has_param("baseRevision") ? parseCount(req.get_param_value("baseRevision")) : std::nullopt;
  if (!base) return refuse(res, 400, "Die Basisrevision (baseRevision) fehlt oder ist ungültig.", error::kBadRequest);
  WriteResult r = repo_.deleteItem(auth->user.id, id, *base, nowMs());
  // Only these three outcomes are expected from a deletion; any other gives a 500.
  switch (r.outcome) {
    case WriteOutcome::Updated:
      return sendJson(res, 200, json{{"revision", r.revision}, {"deleted", true}});
    case WriteOutcome::NotFound:
      return refuse(res, 404, kProjectGone, error::kNotFound);
    case WriteOutcome::Conflict: {
      json j = summaryJson(r.current);
      j["message"] = kProjectConflict;
      return sendJson(res, 409, j);
    }
    default:
      break;
  }
  refuse(res, 500, kServerError);
}

// ---------------------------------------------------------------- updates

void ServerApp::updates(const httplib::Request& req, httplib::Response& res) {
  const std::string target = req.matches[1].str();
  const std::string arch = req.matches[2].str();
  auto current = protocol::parseSemanticVersion(req.matches[3].str());
  // The client's version is checked before any release is looked up.
  if (!current) return refuse(res, 400, "Ungültige Versionsangabe.", error::kBadRequest);
  auto release = newestRelease(options_.releases, target, arch);
  // 204 with no body means no update: no release for this target and architecture, or the newest
  // is not newer than the client's.
  if (!release || protocol::compareVersions(*protocol::parseSemanticVersion(release->version), *current) <= 0) {
    res.status = 204;
    return;
  }
  // For example target "windows" and arch "x86_64" give the key "windows-x86_64", used both as the
  // platform name and in the download path.
  const std::string platform = target + "-" + arch;
  json j;
  j["version"] = release->version;
  j["notes"] = release->notes;
  j["pub_date"] = release->pubDate;
  j["platforms"] = json{
      {platform,
       {{"url", publicUrl_ + "/downloads/" + platform + "/" + release->version + "/" + percentEncode(release->file)},
        {"signature", release->signature}}}};
  sendJson(res, 200, j);
}

// Used wherever a 413 is answered, so every one names the same per-project limit.
std::string ServerApp::tooLargeMessage() const {
  return "Die Anfrage ist zu groß (höchstens " + sizeText(options_.maxItemBytes) + " je Projekt).";
}

void ServerApp::download(const httplib::Request& req, httplib::Response& res) {
  // Target, architecture and version choose the release; the fourth capture must equal its file
  // name exactly.
  auto release = findRelease(options_.releases, req.matches[1].str(), req.matches[2].str(), req.matches[3].str());
  // Only the installer a release names is served; nothing else of the folder.
  if (!release || release->file != req.matches[4].str())
    return refuse(res, 404, "Dieses Update-Paket gibt es nicht.", error::kNotFound);
  auto path = std::filesystem::path(release->folder) / release->file;
  std::error_code ec;
  // Size and stream are both checked before any header is set, and either failure answers the same
  // 404.
  auto size = std::filesystem::file_size(path, ec);
  auto in = std::make_shared<std::ifstream>(path, std::ios::binary);
  if (ec || !*in) return refuse(res, 404, "Dieses Update-Paket gibt es nicht.", error::kNotFound);
  // A range wholly past the end is refused; the library serves the others.
  if (req.has_header("Range") && !parseByteRanges(req.get_header_value("Range"), static_cast<std::size_t>(size))) {
    keepRangesOff(req);
    refuse(res, 416, "Dieser Bereich liegt außerhalb des Update-Pakets.", error::kBadRequest);
    res.set_header("Content-Range", "bytes */" + std::to_string(size));
    return;
  }
  // `filename*=UTF-8''` carries names outside ASCII, which is why it uses the same
  // percent-encoding.
  res.set_header("Content-Disposition", "attachment; filename*=UTF-8''" + percentEncode(release->file));
  // The stream is shared with the provider, which the library calls with an offset and length for
  // each chunk, ranges included.
  res.set_content_provider(static_cast<std::size_t>(size), "application/octet-stream",
                           [in](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                             // At most 64 KiB is read per call; the library calls again for the
                             // rest.
                             std::vector<char> buf(std::min<std::size_t>(length, 64 * 1024));
                             in->seekg(static_cast<std::streamoff>(offset));
                             in->read(buf.data(), static_cast<std::streamsize>(buf.size()));
                             auto got = in->gcount();
                             // Nothing read, for example when the file became shorter, ends the
                             // answer.
                             if (got <= 0) return false;
                             return sink.write(buf.data(), static_cast<std::size_t>(got));
                           });
}

// ---------------------------------------------------------------- pages

namespace {

// The entered address is put back into the form, escaped, so a refused request keeps what was
// typed.
std::string forgotFormHtml(const std::string& note, const std::string& email) {
  return "<h1>Passwort vergessen?</h1><p>Gib die E-Mail-Adresse deines Kantholz-Kontos ein. Wir schicken dir "
         "einen Link, mit dem du ein neues Passwort festlegen kannst.</p>" +
         note +
         "<form method=\"post\" action=\"/forgot\"><label for=\"email\">E-Mail</label>"
         "<input id=\"email\" name=\"email\" type=\"email\" autocomplete=\"email\" required value=\"" +
         escapeHtml(email) + "\"><button type=\"submit\">Link schicken</button></form>";
}

// The `minlength` only helps the browser; `resetSubmit` checks the length again on the server.
std::string resetFormHtml(const std::string& token, const std::string& note) {
  return "<h1>Neues Passwort festlegen</h1>" + note +
         "<form method=\"post\" action=\"/reset\"><input type=\"hidden\" name=\"token\" value=\"" + escapeHtml(token) +
         "\"><label for=\"password\">Neues Passwort</label>"
         "<input id=\"password\" name=\"password\" type=\"password\" autocomplete=\"new-password\" minlength=\"10\" "
         "required><p class=\"note\">Mindestens 10 Zeichen.</p>"
         "<label for=\"password2\">Passwort wiederholen</label>"
         "<input id=\"password2\" name=\"password2\" type=\"password\" autocomplete=\"new-password\" required>"
         "<button type=\"submit\">Passwort speichern</button></form>";
}

// Links to `/forgot` so an expired reset link leads straight to a new one.
const char* const kResetLinkInvalid =
    "<h1>Link ungültig</h1><p>Dieser Link zum Zurücksetzen ist abgelaufen oder wurde schon verwendet.</p>"
    "<p><a href=\"/forgot\">Neuen Link anfordern</a></p>";

}  // namespace

void ServerApp::forgotForm(const httplib::Request&, httplib::Response& res) {
  sendPage(res, 200, "Passwort vergessen", forgotFormHtml("", ""));
}

void ServerApp::forgotSubmit(const httplib::Request& req, httplib::Response& res) {
  const std::string email = lowerAscii(trim(formValue(req, "email")));
  if (!withinLimits("reset", req, email, res)) {
    return sendPage(res, 429, "Passwort vergessen",
                    forgotFormHtml("<p class=\"error\">" + std::string(kTooMany) + "</p>", email));
  }
  // Counted before the check, so invalid addresses still use up the client's attempts.
  if (!isValidEmail(email)) {
    return sendPage(res, 400, "Passwort vergessen",
                    forgotFormHtml("<p class=\"error\">" + std::string(kInvalidEmail) + "</p>", email));
  }
  // Looked up and sent after the answer, as for the confirmation mail.
  background_.post([this, email] {
    if (auto user = repo_.userByEmail(email)) {
      const std::string token = newToken();
      // A reset token carries no payload; the new password comes with the form.
      repo_.addOneTimeToken(tokenHash(token), user->id, TokenPurpose::Reset, std::nullopt, nowMs() + kResetLifetime);
      mailer_.send({user->email, "Neues Passwort für Kantholz",
                    "Hallo,\n\nfür dein Kantholz-Konto wurde ein neues Passwort angefordert. Mit diesem Link legst "
                    "du es fest:\n\n" +
                        publicUrl_ + "/reset?token=" + token +
                        "\n\nDer Link gilt eine Stunde und lässt sich einmal verwenden. Danach bist du auf allen "
                        "Geräten abgemeldet und meldest dich mit dem neuen Passwort wieder an.\n\nHast du nichts "
                        "angefordert, ignoriere diese Mail einfach; dein Passwort bleibt dann, wie es ist.\n\n"
                        "Dein Kantholz\n"});
    }
  });
  // Same page for every address.
  sendPage(res, 200, "Passwort vergessen",
           "<h1>Schau in dein Postfach</h1><p>Wenn es zu <b>" + escapeHtml(email) +
               "</b> ein Kantholz-Konto gibt, ist eine Mail mit einem Link unterwegs. Der Link gilt eine "
               "Stunde.</p><p class=\"note\">Keine Mail da? Schau auch im Spam-Ordner nach.</p>");
}

// The same checks as in `resetSubmit`: empty, over 128 bytes, or no live reset token.
void ServerApp::resetForm(const httplib::Request& req, httplib::Response& res) {
  // Showing the form does not use the link up: mail scanners open links too.
  const std::string token = formValue(req, "token");
  if (token.empty() || token.size() > 128 || !repo_.peekOneTimeToken(tokenHash(token), TokenPurpose::Reset, nowMs()))
    return sendPage(res, 400, "Link ungültig", kResetLinkInvalid);
  sendPage(res, 200, "Neues Passwort", resetFormHtml(token, ""));
}

// Answers with HTML in every case, the refusals too, since a browser form posts here.
void ServerApp::resetSubmit(const httplib::Request& req, httplib::Response& res) {
  const std::string token = formValue(req, "token");
  const std::string password = formValue(req, "password");
  const std::string password2 = formValue(req, "password2");
  // No address is passed, so only the per-client count applies.
  if (!withinLimits("reset-submit", req, "", res))
    return sendPage(res, 429, "Neues Passwort", "<p class=\"error\">" + std::string(kTooMany) + "</p>");
  // The token is checked again before the password, so an expired link does not ask for the
  // password twice.
  if (token.empty() || token.size() > 128 || !repo_.peekOneTimeToken(tokenHash(token), TokenPurpose::Reset, nowMs()))
    return sendPage(res, 400, "Link ungültig", kResetLinkInvalid);
  std::string problem;
  // Length is counted in code points, so "ä" counts once though it is two bytes; the limit above
  // is in bytes.
  if (codePoints(password) < kMinPassword)
    problem = "Mindestens 10 Zeichen.";
  else if (password.size() > kMaxPasswordBytes)
    problem = kLongPassword;
  else if (password != password2)
    problem = "Die Passwörter stimmen nicht überein.";
  if (!problem.empty())
    return sendPage(res, 400, "Neues Passwort",
                    resetFormHtml(token, "<p class=\"error\">" + escapeHtml(problem) + "</p>"));
  // The new hash is made before `consumeReset`, which uses the token up and sets the password; a
  // token taken in between gives the invalid page.
  auto user = repo_.consumeReset(tokenHash(token), hashPassword(password), nowMs());
  if (!user) return sendPage(res, 400, "Link ungültig", kResetLinkInvalid);
  sendPage(res, 200, "Passwort gespeichert",
           "<h1>Passwort gespeichert</h1><p class=\"ok\">Dein neues Passwort gilt ab sofort. Melde dich in "
           "Kantholz damit an; alle Geräte wurden abgemeldet.</p>");
}

// Any database query that throws makes this 503, whatever the kind of exception; a query that
// returns, whatever it found, gives 200.
void ServerApp::healthz(const httplib::Request& req, httplib::Response& res) {
  // Whatever keeps the database from answering, the server is not ready: a
  // load balancer or monitor reads 503 as "try elsewhere, try later".
  try {
    (void)repo_.userById("");
  } catch (const std::exception& e) {
    std::cerr << "kantholz-server: Datenbank nicht erreichbar bei " << req.method << " " << req.path << ": "
              << e.what() << "\n";
    return refuse(res, 503, kDatabaseDown);
  }
  sendJson(res, 200, json{{"status", "ok"}});
}

}  // namespace kantholz::server
