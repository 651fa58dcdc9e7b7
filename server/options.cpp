/*
 * Turns the server's argument list, and any config files it names, into a ServerOptions record,
 * and the release add arguments into a ReleaseAddOptions record. ArgReader walks the list one
 * option at a time and accepts both "--name value" and "--name=value". applyServerOptions
 * dispatches on each name, validates and stores the value, and for --config rewrites the file as
 * arguments through configFileArguments and applies them in place. Options apply in order, so a
 * later one overrides an earlier one, and the first bad option throws std::invalid_argument.
 * parseServerOptions then checks options that depend on each other and derives the default of
 * dbConnections.
 */
#include "options.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <stdexcept>

namespace kantholz::server {
namespace {

// Accepts only a whole decimal number inside the inclusive range [min, max]. std::from_chars skips
// no spaces and rejects a leading '+', and a value beyond long long reports an error rather than
// wrapping.
long long parseNumber(const std::string& option, const std::string& v, long long min, long long max) {
  long long n = 0;
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  // The end-pointer test rejects trailing text: for "80abc" n is 80 but p stops at 'a', so this
  // throws instead of quietly taking 80.
  if (ec != std::errc() || p != v.data() + v.size() || n < min || n > max)
    throw std::invalid_argument(option + " erwartet eine Zahl von " + std::to_string(min) + " bis " +
                                std::to_string(max) + ", nicht \"" + v + "\"");
  return n;
}

// Walks "--name value" and "--name=value" pairs.
class ArgReader {
 public:
  // Keeps a reference to args, so the vector must outlive the reader.
  explicit ArgReader(const std::vector<std::string>& args) : args_(args) {}
  // Moves to the next argument and splits it into name and inline value. Only arguments starting
  // with "--" split at the first '=', so "--db=sqlite:a=b" gives the value "sqlite:a=b". "-h=x" or
  // a bare word becomes a whole name, which later fails as an unknown option.
  bool next() {
    if (i_ >= args_.size()) return false;
    const std::string& a = args_[i_++];
    auto eq = a.find('=');
    if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
      name_ = a.substr(0, eq);
      inlineValue_ = a.substr(eq + 1);
    } else {
      name_ = a;
      inlineValue_.reset();
    }
    return true;
  }
  const std::string& name() const { return name_; }
  // Uses the inline value if there is one, even an empty one from "--db=". Otherwise it takes the
  // next argument, whatever it looks like: "--db --threads" gives db the value "--threads", which
  // the prefix check on --db then rejects.
  std::string value() {
    if (inlineValue_) return *inlineValue_;
    if (i_ >= args_.size()) throw std::invalid_argument(name_ + " braucht einen Wert");
    return args_[i_++];
  }
  // For switches: "--help=yes" is refused, and plain "--help" consumes nothing.
  void noValue() {
    if (inlineValue_) throw std::invalid_argument(name_ + " nimmt keinen Wert");
  }

 private:
  const std::vector<std::string>& args_;
  // Index of the next unread argument; both next() and value() advance it.
  std::size_t i_ = 0;
  std::string name_;
  std::optional<std::string> inlineValue_;
};

// Declared ahead because it and applyServerOptions call each other.
std::vector<std::string> configFileArguments(const std::string& path);

// fromFile marks arguments that come from a config file. Those may not contain --config, --help or
// --version, so the recursion is never more than one level deep.
void applyServerOptions(ServerOptions& o, const std::vector<std::string>& args, bool fromFile) {
  ArgReader r(args);
  while (r.next()) {
    const std::string& n = r.name();
    if (n == "--config" && !fromFile) {
      // In place: options before it are overridden by the file, options after it win.
      applyServerOptions(o, configFileArguments(r.value()), true);
    } else if (fromFile && (n == "--help" || n == "--version" || n == "--config")) {
      // substr(2) drops "--" so the message names the option as it is written in the file.
      throw std::invalid_argument("\"" + n.substr(2) + "\" gehört nicht in die Konfigurationsdatei");
    } else if (n == "--help" || n == "-h") {
      r.noValue();
      o.help = true;
    } else if (n == "--version") {
      r.noValue();
      o.version = true;
    } else if (n == "--listen") {
      std::string v = r.value();
      // Splitting at the last colon keeps IPv6 addresses whole: "[::1]:8787" gives host "[::1]"
      // and port "8787". A colon at index 0 (":80") means an empty host and is refused. "host:"
      // fails in parseNumber on the empty port.
      auto colon = v.rfind(':');
      if (colon == std::string::npos || colon == 0)
        throw std::invalid_argument("--listen erwartet HOST:PORT, nicht \"" + v + "\"");
      o.host = v.substr(0, colon);
      // Strips the brackets of an IPv6 literal, so "[::1]" becomes "::1". Requiring size > 2
      // leaves "[]" unchanged.
      if (o.host.size() > 2 && o.host.front() == '[' && o.host.back() == ']')
        o.host = o.host.substr(1, o.host.size() - 2);
      // Port 0 is allowed.
      o.port = static_cast<int>(parseNumber("--listen", v.substr(colon + 1), 0, 65535));
    } else if (n == "--db") {
      o.db = r.value();
      // Only the scheme prefix is checked here.
      if (o.db.rfind("sqlite:", 0) != 0 && o.db.rfind("postgresql://", 0) != 0 && o.db.rfind("postgres://", 0) != 0)
        throw std::invalid_argument("--db erwartet sqlite:PFAD oder postgresql://…");
    } else if (n == "--public-url") {
      o.publicUrl = r.value();
      while (!o.publicUrl.empty() && o.publicUrl.back() == '/') o.publicUrl.pop_back();
      if (o.publicUrl.rfind("http://", 0) != 0 && o.publicUrl.rfind("https://", 0) != 0)
        throw std::invalid_argument("--public-url erwartet eine http- oder https-Adresse");
    } else if (n == "--mail") {
      o.mail = r.value();
      if (o.mail != "log" && o.mail != "smtp") throw std::invalid_argument("--mail erwartet log oder smtp");
    } else if (n == "--tls-cert") {
      o.tlsCert = r.value();
    } else if (n == "--tls-key") {
      o.tlsKey = r.value();
    } else if (n == "--trust-proxy") {
      r.noValue();
      o.trustProxy = true;
    } else if (n == "--max-item-bytes") {
      // 1 KiB up to 256 MiB (268435456 bytes).
      o.maxItemBytes = static_cast<std::size_t>(parseNumber(n, r.value(), 1024, 256LL * 1024 * 1024));
    } else if (n == "--releases") {
      o.releases = r.value();
    } else if (n == "--pages") {
      o.pages = r.value();
    } else if (n == "--threads") {
      o.threads = static_cast<int>(parseNumber(n, r.value(), 1, 1024));
    } else if (n == "--db-connections") {
      o.dbConnections = static_cast<int>(parseNumber(n, r.value(), 1, 1024));
    } else if (n == "--limit-address") {
      o.limitAddress = static_cast<int>(parseNumber(n, r.value(), 1, 1000000));
    } else if (n == "--limit-client") {
      o.limitClient = static_cast<int>(parseNumber(n, r.value(), 1, 1000000));
    } else if (n == "--session-days") {
      o.sessionDays = static_cast<int>(parseNumber(n, r.value(), 1, 36500));
    } else if (n == "--quota-bytes") {
      // 1 KiB up to 1 << 50 bytes (1 PiB).
      o.quotaBytes = parseNumber(n, r.value(), 1024, 1LL << 50);
    } else if (n == "--quota-items") {
      o.quotaItems = parseNumber(n, r.value(), 1, 1000000000);
    } else if (n == "--secret-file") {
      o.secretFile = r.value();
    } else if (n == "--page-items") {
      o.pageItems = static_cast<int>(parseNumber(n, r.value(), 1, 100000));
    } else {
      // Reached by any name that is not matched above, including positional words that ArgReader
      // treats as names.
      throw std::invalid_argument("unbekannte Option \"" + n + "\" (--help zeigt alle)");
    }
  }
}

// Strips spaces, tabs and carriage returns at both ends. The '\r' covers files with CRLF endings,
// because getline leaves it in place. Text that is all blanks gives an empty string.
std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// "name = value" per line, the names being the long options without "--";
// empty lines and lines starting with # are skipped. A switch takes yes or no.
std::vector<std::string> configFileArguments(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::invalid_argument("Konfigurationsdatei " + path + " lässt sich nicht lesen");
  std::vector<std::string> args;
  std::string line;
  // number counts every physical line, skipped ones included, so "path:N:" in messages points at
  // the real line.
  for (int number = 1; std::getline(in, line); ++number) {
    line = trimmed(line);
    // Only a line whose first non-blank character is '#' is a comment. In "listen = x # y" the
    // value keeps "x # y".
    if (line.empty() || line.front() == '#') continue;
    const std::string where = path + ":" + std::to_string(number) + ": ";
    // Splits at the first '=', so values may hold '=' themselves, as in a PostgreSQL URL with
    // query parameters.
    const auto eq = line.find('=');
    if (eq == std::string::npos) throw std::invalid_argument(where + "erwartet NAME = WERT, nicht \"" + line + "\"");
    const std::string name = trimmed(line.substr(0, eq));
    const std::string value = trimmed(line.substr(eq + 1));
    // A name starting with '-' is refused, so a file cannot pass raw options such as "--config".
    if (name.empty() || name.front() == '-')
      throw std::invalid_argument(where + "erwartet NAME = WERT, nicht \"" + line + "\"");
    // trust-proxy is the only name turned into a bare switch. Any other name becomes
    // "--name=value", so "help = yes" ends up rejected by the probe below.
    if (name == "trust-proxy") {
      if (value == "yes") args.push_back("--trust-proxy");
      else if (value != "no") throw std::invalid_argument(where + "trust-proxy erwartet yes oder no");
      continue;
    }
    // The inline form keeps an empty value, or one starting with "--", bound to its own option
    // instead of taking the next argument.
    args.push_back("--" + name + "=" + value);
  }
  // Applies the file to a throwaway record so every bad setting is reported at load time with the
  // file path in front. The caller then applies the same arguments to the real options. Only
  // std::invalid_argument is rewrapped.
  try {
    ServerOptions probe;
    applyServerOptions(probe, args, true);
  } catch (const std::invalid_argument& e) {
    throw std::invalid_argument(path + ": " + e.what());
  }
  return args;
}

}  // namespace

ServerOptions parseServerOptions(const std::vector<std::string>& args) {
  ServerOptions o;
  applyServerOptions(o, args, false);
  // Certificate and key must come together or not at all.
  if (o.tlsCert.empty() != o.tlsKey.empty()) throw std::invalid_argument("--tls-cert und --tls-key gehören zusammen");
  // Runs after every option, from the command line or a file, is in. For example, 256 threads give
  // 16 connections and 4 threads give 4. An explicit --db-connections is at least 1, so it is
  // never replaced.
  if (o.dbConnections == 0) o.dbConnections = std::min(o.threads, 16);
  return o;
}

// Every option here takes a value. "--version" is the release's version string, not the switch of
// the server options.
ReleaseAddOptions parseReleaseAddOptions(const std::vector<std::string>& args) {
  ReleaseAddOptions o;
  ArgReader r(args);
  while (r.next()) {
    const std::string& n = r.name();
    if (n == "--releases")
      o.releases = r.value();
    else if (n == "--target")
      o.target = r.value();
    else if (n == "--arch")
      o.arch = r.value();
    else if (n == "--version")
      o.version = r.value();
    else if (n == "--file")
      o.file = r.value();
    else if (n == "--signature")
      o.signature = r.value();
    else if (n == "--notes")
      o.notes = r.value();
    else if (n == "--notes-file")
      o.notesFile = r.value();
    else if (n == "--date")
      o.date = r.value();
    else
      throw std::invalid_argument("unbekannte Option \"" + n + "\" für release add");
  }
  if (o.version.empty() || o.file.empty()) throw std::invalid_argument("release add braucht --version und --file");
  // By default the signature sits next to the installer: "setup.exe" gives "setup.exe.minisig".
  if (o.signature.empty()) o.signature = o.file + ".minisig";
  return o;
}

std::string helpText() {
  return R"(kantholz-server – Konten, Sitzungen, Projekte und Updates für Kantholz

Aufruf:
  kantholz-server [OPTIONEN]
  kantholz-server release add --version V --file INSTALLER [--signature DATEI.minisig]
                              [--target windows] [--arch x86_64] [--notes TEXT | --notes-file DATEI]
                              [--date JJJJ-MM-TTTHH:MM:SSZ] [--releases ORDNER]
  kantholz-server backup ZIELDATEI [--config DATEI | --db sqlite:PFAD]

Optionen:
  --config DATEI         Einstellungen aus DATEI: je Zeile NAME = WERT mit den Namen der Optionen ohne
                         "--" (etwa listen = 0.0.0.0:8787, trust-proxy = yes); Zeilen mit # am Anfang
                         zählen nicht. Optionen vor --config überschreibt die Datei, danach gewinnen sie.
  --listen HOST:PORT     Adresse und Port (Standard 127.0.0.1:8787; Port 0 wählt einen freien)
  --db URL               sqlite:PFAD (Standard sqlite:kantholz-server.db) oder
                         postgresql://BENUTZER@HOST:PORT/DATENBANK (Passwort am besten über PGPASSWORD
                         oder ~/.pgpass, nicht in der Befehlszeile)
  --public-url URL       Adresse, unter der Nutzer den Server erreichen (für Links in Mails und den
                         Download der Updates; Standard http(s)://HOST:PORT)
  --mail log|smtp        log (Standard): jede Mail samt Link wird auf die Standardausgabe geschrieben –
                         dafür ist dieser Modus da, für eine Installation im eigenen Haushalt.
                         smtp: Versand über KANTHOLZ_SMTP_URL (smtp://host:587 mit STARTTLS – ohne
                         nur zu einem Relay auf diesem Rechner, etwa smtp://localhost:25 – oder
                         smtps://host:465), Absender KANTHOLZ_SMTP_FROM, Zugang KANTHOLZ_SMTP_USER und
                         KANTHOLZ_SMTP_PASSWORD – nur aus der Umgebung, nie aus der Befehlszeile.
  --tls-cert DATEI       Zertifikat (PEM) für https direkt im Server
  --tls-key DATEI        zugehöriger privater Schlüssel (PEM)
  --trust-proxy          Client-Adresse aus X-Forwarded-For nehmen (nur hinter eigenem Reverse-Proxy)
  --max-item-bytes N     Höchstgröße von data und thumb eines Projekts zusammen (Standard 2097152)
  --releases ORDNER      Ordner der Update-Pakete (Standard releases)
  --pages ORDNER         Ordner mit datenschutz.html, impressum.html, nutzungsbedingungen.html
                         (HTML-Ausschnitte; ohne die Datei gilt der eingebaute Text)
  --threads N            Anzahl Arbeitsthreads (Standard 256)
  --db-connections N     PostgreSQL-Verbindungen (Standard wie --threads, höchstens 16)
  --limit-address N      Versuche je E-Mail-Adresse in 15 Minuten (Standard 10)
  --limit-client N       Versuche je Client-Adresse in 15 Minuten (Standard 60)
  --session-days N       Sitzungen enden nach N Tagen ohne Nutzung (Standard 180)
  --quota-bytes N        Speicher je Konto für Projekte samt Vorschaubildern in Byte
                         (Standard 1073741824, also 1 GiB)
  --quota-items N        Projekte und Dateien je Konto (Standard 100000)
  --page-items N         Einträge je Seite der Änderungsliste (Standard 1000)
  --secret-file DATEI    Schlüssel, unter dem die gezählten Anmeldeversuche Adressen nur als Prüfsumme
                         speichern (Standard kantholz-server.secret im Arbeitsordner; beim ersten Start
                         angelegt, Rechte 0600). Mehrere Server auf einer PostgreSQL-Datenbank brauchen
                         dieselbe Datei.
  --version              Version zeigen
  --help                 diese Hilfe

backup kopiert die SQLite-Datenbank, auch während der Server läuft, in einem Stück nach ZIELDATEI
(Rechte 0600; eine vorhandene Datei wird erst ersetzt, wenn die Kopie vollständig ist). Eine
PostgreSQL-Datenbank sichert pg_dump.

SIGHUP (systemctl reload kantholz-server) liest Zertifikat und Schlüssel neu ein; lassen sie sich
nicht lesen, bleibt das bisherige Zertifikat in Gebrauch.

Falsche Einstellungen (unbekannte Option, unlesbares Zertifikat, nicht erreichbare Datenbank) beenden
den Start mit einer Meldung und dem Status 2. Tokens, Passwörter und Links aus Mails erscheinen nie im
Protokoll (außer in den Mails selbst bei --mail log).
)";
}

}  // namespace kantholz::server
