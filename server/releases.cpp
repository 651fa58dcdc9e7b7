/*
 * Reads and writes update releases stored as RELEASES/TARGET-ARCH/VERSION folders. Each folder
 * holds the installer and a release.json with version, file name, base64 minisign signature, notes
 * and date. loadRelease decides whether a folder counts: its JSON must parse, its version must be
 * semantic and equal the folder name, and its file must be a bare name of an existing regular
 * file. newestRelease and findRelease read through it. addRelease validates its input, copies the
 * installer, writes the description and reloads it through loadRelease.
 */
#include "releases.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "atomic_file.h"
#include "crypto.h"
#include "protocol/semantic_version.h"

namespace fs = std::filesystem;

namespace kantholz::server {
namespace {

std::optional<std::string> readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::optional<Release> loadRelease(const fs::path& folder) {
  auto text = readFile(folder / "release.json");
  if (!text) return std::nullopt;
  // Parsing without exceptions yields a discarded value on bad JSON, which fails the object test.
  auto j = nlohmann::json::parse(*text, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  Release r;
  // at() throws on a missing key, and get() or value() throws on a wrong type. Any of these makes
  // the folder not count.
  try {
    r.version = j.at("version").get<std::string>();
    r.file = j.at("file").get<std::string>();
    r.signature = j.at("signature").get<std::string>();
    r.notes = j.value("notes", "");
    r.pubDate = j.value("pub_date", "");
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // Version and folder name must match, so findRelease's path lookup and the stored version agree.
  if (!protocol::parseSemanticVersion(r.version) || r.version != folder.filename().string()) return std::nullopt;
  // The file must be a bare name inside this folder, with no separator and not "." or "..".
  if (r.file.empty() || r.file.find('/') != std::string::npos || r.file.find('\\') != std::string::npos ||
      r.file == "." || r.file == ".." || !fs::is_regular_file(folder / r.file))
    return std::nullopt;
  r.folder = folder.string();
  return r;
}

// Checks only the shape of a minisign file: an "untrusted comment:" first line, a "trusted
// comment:" third line and at least four lines. The signature itself is not verified here.
bool looksLikeMinisign(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  int lines = 0;
  bool firstOk = false, thirdOk = false;
  while (std::getline(in, line)) {
    ++lines;
    if (lines == 1) firstOk = line.rfind("untrusted comment:", 0) == 0;
    if (lines == 3) thirdOk = line.rfind("trusted comment:", 0) == 0;
  }
  return firstOk && thirdOk && lines >= 4;
}

std::string nowRfc3339() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  // UTC, so the stamp ends in "Z".
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

}  // namespace

// One to 32 characters from a-z, 0-9 and '_'. This keeps TARGET-ARCH a single path component
// without separators or dots.
bool isPlatformWord(std::string_view s) {
  if (s.empty() || s.size() > 32) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

std::optional<Release> newestRelease(const std::string& releases, const std::string& target, const std::string& arch) {
  if (!isPlatformWord(target) || !isPlatformWord(arch)) return std::nullopt;
  fs::path dir = fs::path(releases) / (target + "-" + arch);
  std::error_code ec;
  // The error_code overloads make a missing or unreadable folder yield no release instead of
  // throwing.
  if (!fs::is_directory(dir, ec)) return std::nullopt;
  std::optional<Release> best;
  std::optional<protocol::SemanticVersion> bestVersion;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (!entry.is_directory()) continue;
    auto r = loadRelease(entry.path());
    if (!r) continue;
    auto v = protocol::parseSemanticVersion(r->version);
    // v always has a value because loadRelease accepted the version. Only a strictly greater
    // version replaces the current best.
    if (!bestVersion || protocol::compareVersions(*v, *bestVersion) > 0) {
      best = r;
      bestVersion = v;
    }
  }
  return best;
}

std::optional<Release> findRelease(const std::string& releases, const std::string& target, const std::string& arch,
                                   const std::string& version) {
  // The version is checked before it is used as a path component.
  if (!isPlatformWord(target) || !isPlatformWord(arch) || !protocol::parseSemanticVersion(version)) return std::nullopt;
  return loadRelease(fs::path(releases) / (target + "-" + arch) / version);
}

Release addRelease(const ReleaseAddOptions& o) {
  if (!isPlatformWord(o.target) || !isPlatformWord(o.arch))
    throw std::runtime_error("Ziel und Architektur dürfen nur a-z, 0-9 und _ enthalten");
  if (!protocol::parseSemanticVersion(o.version))
    throw std::runtime_error("\"" + o.version + "\" ist keine semantische Version");
  fs::path installer(o.file);
  if (!fs::is_regular_file(installer)) throw std::runtime_error("Installer " + o.file + " nicht gefunden");
  // Every input is read and checked before any folder is created, so a failed check leaves nothing
  // behind.
  auto sig = readFile(o.signature);
  if (!sig) throw std::runtime_error("Signaturdatei " + o.signature + " nicht lesbar");
  if (!looksLikeMinisign(*sig)) throw std::runtime_error(o.signature + " ist keine minisign-Signatur");
  std::string notes = o.notes;
  if (!o.notesFile.empty()) {
    auto n = readFile(o.notesFile);
    if (!n) throw std::runtime_error("Notizen " + o.notesFile + " nicht lesbar");
    notes = *n;
  }
  fs::path folder = fs::path(o.releases) / (o.target + "-" + o.arch) / o.version;
  // An existing version is refused, never overwritten.
  if (fs::exists(folder)) throw std::runtime_error("Version " + o.version + " ist schon eingetragen");
  fs::create_directories(folder);
  std::string fileName = installer.filename().string();
  fs::copy_file(installer, folder / fileName);
  nlohmann::ordered_json j;
  j["version"] = o.version;
  j["notes"] = notes;
  j["pub_date"] = o.date.empty() ? nowRfc3339() : o.date;
  j["file"] = fileName;
  // The signature file is stored base64-encoded.
  j["signature"] = base64(*sig);
  // A half-written description is never read.
  writeFileAtomically(folder / "release.json", j.dump(2) + "\n");
  // Reloading proves the new folder passes the same checks readers apply.
  auto r = loadRelease(folder);
  if (!r) throw std::runtime_error("Release in " + folder.string() + " ist unvollständig");
  return *r;
}

}  // namespace kantholz::server
