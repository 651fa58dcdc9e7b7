// The JSON request bodies of kantholz-server, through the functions its routes
// call, in the routes' order. The first byte picks the route, the rest is
// the body.
//
// Checked for every route: a body is either refused as no JSON object or
// read; what a reader returns is normalised as documented (trimmed, lower
// case, cut to its limit) and can be written into an answer; a check either
// passes values within the limits or refuses with the route's status, a
// German message and a known error code. An accepted upload is stored as
// JSON text that reads back as the project record it came from.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "request_bodies.h"

namespace {

using namespace kantholz::server;

// Small, so that the 413 answer is within reach of short inputs.
constexpr std::size_t kMaxItemBytes = 600;

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "check failed: %s\n", what);
  std::abort();
}

void checkRefusal(const Refusal& r, std::set<int> statuses, std::set<std::string> errors) {
  check(statuses.count(r.status) == 1, "refusal status of the route");
  check(!r.message.empty(), "refusal has a message");
  check(errors.count(r.error) == 1, "refusal error code of the route");
  // The route writes it as the answer.
  (void)json{{"error", r.error}, {"message", r.message}}.dump();
}

void checkOptional(const std::optional<Refusal>& r, std::set<int> statuses, std::set<std::string> errors) {
  if (r) checkRefusal(*r, std::move(statuses), std::move(errors));
}

bool isTrimmed(const std::string& s) { return trim(s) == s; }

// Addresses are kept trimmed and in lower case: reading one again changes
// nothing.
void checkEmailForm(const std::string& email) {
  check(isTrimmed(email) && lowerAscii(email) == email, "address trimmed and lower case");
  check(readEmail(json{{"email", email}}) == email, "address normalised once and for all");
}

void registration(const json& body) {
  const Registration r = readRegistration(body);
  checkEmailForm(r.email);
  check(isTrimmed(r.name), "name trimmed");
  const auto refusal = checkRegistration(r);
  checkOptional(refusal, {400}, {"invalid_email", "weak_password", "invalid_name"});
  if (!refusal) {
    check(isValidEmail(r.email), "registered address valid");
    check(codePoints(r.password) >= kMinPassword && r.password.size() <= kMaxPasswordBytes, "password length");
    check(codePoints(r.name) <= kMaxUserName, "name length");
    (void)json{{"email", r.email}, {"name", r.name}}.dump();
  }
}

void resend(const json& body) {
  const std::string email = readEmail(body);
  checkEmailForm(email);
  const auto refusal = checkEmail(email);
  checkOptional(refusal, {400}, {"invalid_email"});
  check(refusal.has_value() != isValidEmail(email), "refused exactly the invalid addresses");
}

void login(const json& body) {
  const Login l = readLogin(body);
  checkEmailForm(l.email);
  check(codePoints(l.device) <= kMaxDevice, "device name cut to its limit");
  check(l.device.find_first_of(" \t\r\n\f\v") != 0, "device name trimmed in front");
  (void)json{{"device", l.device}}.dump();  // the session list shows it
  const auto refusal = checkLogin(l);
  checkOptional(refusal, {400, 401}, {"bad_request", "invalid_email", "wrong_credentials"});
  if (!refusal) check(!l.email.empty() && !l.password.empty() && l.password.size() <= kMaxPasswordBytes, "login");
}

void newName(const json& body) {
  const auto name = readNewName(body);
  if (const auto* r = std::get_if<Refusal>(&name)) return checkRefusal(*r, {400}, {"bad_request", "invalid_name"});
  const std::string& n = std::get<std::string>(name);
  check(isTrimmed(n) && codePoints(n) <= kMaxUserName, "new name trimmed and within its limit");
  (void)json{{"name", n}}.dump();
}

void passwordChange(const json& body) {
  const PasswordChange c = readPasswordChange(body);
  const auto refusal = checkPasswordChange(c);
  checkOptional(refusal, {400}, {"bad_request", "weak_password"});
  if (!refusal)
    check(!c.current.empty() && codePoints(c.password) >= kMinPassword && c.password.size() <= kMaxPasswordBytes,
          "new password within its limits");
}

void deletion(const json& body) {
  const std::string password = readPassword(body);
  const auto refusal = checkPassword(password);
  checkOptional(refusal, {400}, {"bad_request"});
  check(refusal.has_value() == password.empty(), "refused exactly without a password");
}

void upload(const json& body) {
  const auto read = readProjectUpload(body, kMaxItemBytes);
  if (const auto* r = std::get_if<Refusal>(&read))
    return checkRefusal(*r, {400, 413}, {"invalid_item", "invalid_parent", "too_large"});
  const ProjectUpload& up = std::get<ProjectUpload>(read);
  check(up.kind == "folder" || up.kind == "file", "kind");
  check(!up.name.empty() && isTrimmed(up.name) && codePoints(up.name) <= kMaxItemName, "item name");
  check(up.baseRevision >= 0, "base revision");
  check(!up.parent || (isItemId(*up.parent) && up.kind == "file"), "parent");
  if (up.kind == "folder") {
    check(!up.data && !up.hasThumb && up.templateId.empty(), "a folder carries no project");
    return;
  }
  check(up.data.has_value(), "a file carries its project");
  check(up.data->size() + (up.thumb ? up.thumb->size() : 0) <= kMaxItemBytes, "size limit");
  check(!up.thumb || up.thumb->rfind("data:image/", 0) == 0, "picture is a data URL");
  check(up.hasThumb || !up.thumb, "picture flag");
  // Reading the item back parses the stored text as it is (throws otherwise).
  const json stored = json::parse(*up.data);
  check(stored.is_object(), "stored project is a record");
  const auto tmpl = stored.find("template");
  check(up.templateId == (tmpl != stored.end() && tmpl->is_string() ? tmpl->get<std::string>() : ""),
        "template id of the record");
  // The change list and the item answer write these as they are.
  (void)json{{"name", up.name}, {"template", up.templateId}, {"data", stored}}.dump();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto body = parseBodyObject(text);
  if (!body) return 0;
  check(body->is_object(), "a body is a record");
  switch (data[0] % 7) {
    case 0:
      registration(*body);
      break;
    case 1:
      resend(*body);
      break;
    case 2:
      login(*body);
      break;
    case 3:
      newName(*body);
      break;
    case 4:
      passwordChange(*body);
      break;
    case 5:
      deletion(*body);
      break;
    default:
      upload(*body);
      break;
  }
  return 0;
}
