/*
 * Builds the server's HTML pages. escapeHtml escapes text for use in HTML, and pageHtml wraps a
 * body fragment in a complete German page with inline styles and the brand header. legalPageTitle
 * and legalPageBody give the title and body of the three legal pages. The body comes from the
 * operator's file in the pages folder when that file can be read, and from built-in text
 * otherwise. pageHtml inserts bodyHtml unchanged, so callers escape any plain text in it with
 * escapeHtml first.
 */
#include "pages.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kantholz::server {

// Replaces the five characters that are special in HTML text and in quoted attributes of either
// quote style. For example, "a<b & 'c'" becomes "a&lt;b &amp; &#39;c&#39;". Because of the
// replacements the result is never shorter than the input, so the reserve is only a lower bound.
std::string escapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string pageHtml(std::string_view title, std::string_view bodyHtml) {
  std::string out;
  out += "<!doctype html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  // The title is escaped here. The body added below is not.
  out += "<title>" + escapeHtml(title) + " · Kantholz</title>\n";
  out += R"(<style>
body{margin:0;background:#0d0e12;color:#f4f1ea;font:16px/1.55 "Segoe UI",system-ui,sans-serif}
main{max-width:640px;margin:0 auto;padding:48px 24px}
.brand{font-weight:700;font-size:22px;letter-spacing:-.02em;margin-bottom:32px}
.brand span{color:#ff7a1a}
h1{font-size:26px;margin:0 0 16px}
a{color:#ff9a4d}
label{display:block;margin:16px 0 6px;color:#c9c5bb}
input{box-sizing:border-box;width:100%;padding:10px 12px;border-radius:8px;border:1px solid #343945;background:#171a20;color:#f4f1ea;font:inherit}
button{margin-top:20px;padding:10px 18px;border:0;border-radius:8px;background:#ff7a1a;color:#111;font:inherit;font-weight:600;cursor:pointer}
.note{color:#8a8f9c;font-size:14px}
.error{color:#ff6b5b}
.ok{color:#7bd88f}
</style>
</head>
<body><main><div class="brand">Kant<span>holz</span></div>
)";
  out += bodyHtml;
  out += "\n</main></body>\n</html>\n";
  return out;
}

// Any name other than the first two gets the title of the terms of use, matching the fallback in
// legalPageBody.
std::string legalPageTitle(const std::string& name) {
  if (name == "datenschutz") return "Datenschutzerklärung";
  if (name == "impressum") return "Impressum";
  return "Nutzungsbedingungen";
}

// Without a pages folder, or when PAGES/name.html cannot be opened, the built-in text is used. The
// file is read in binary mode and returned as it stands, without escaping. name is used unchanged
// as the file stem.
std::string legalPageBody(const std::string& pagesDir, const std::string& name) {
  if (!pagesDir.empty()) {
    std::ifstream in(std::filesystem::path(pagesDir) / (name + ".html"), std::ios::binary);
    if (in) {
      std::ostringstream s;
      s << in.rdbuf();
      return s.str();
    }
  }
  if (name == "datenschutz")
    return R"(<h1>Datenschutzerklärung</h1>
<p>Dieser Kantholz-Server speichert nur, was für dein Konto und deine Projekte nötig ist:</p>
<ul>
<li>deine E-Mail-Adresse, deinen Namen (freiwillig) und dein Passwort – nur als Hash, nie im Klartext;</li>
<li>deine angemeldeten Geräte mit dem Gerätenamen, den das Programm bei der Anmeldung sendet, und dem Zeitpunkt der letzten Nutzung;</li>
<li>deine Ordner und Dateien mit ihren Vorschaubildern, damit sie auf allen deinen Geräten gleich sind.</li>
</ul>
<p>Die Daten werden an niemanden weitergegeben. Mails verschickt der Server nur zur Bestätigung deiner Adresse und zum Zurücksetzen des Passworts.</p>
<p>Du kannst dein Konto jederzeit im Programm unter „Konto verwalten“ löschen; dabei werden das Konto, alle Projekte und alle Sitzungen endgültig entfernt.</p>
<p class="note">Dies ist der eingebaute Text. Wer den Server betreibt, ersetzt ihn durch eine eigene Datei <code>datenschutz.html</code>.</p>)";
  if (name == "impressum")
    return R"(<h1>Impressum</h1>
<p>Dieser Kantholz-Server wird privat betrieben. Angaben zum Betreiber trägt dieser in der Datei <code>impressum.html</code> ein.</p>)";
  // Default for any other name, in line with legalPageTitle.
  return R"(<h1>Nutzungsbedingungen</h1>
<p>Mit einem Konto auf diesem Kantholz-Server kannst du deine Projekte speichern und zwischen deinen Geräten abgleichen.</p>
<ul>
<li>Halte dein Passwort geheim; du bist für alles verantwortlich, was mit deinem Konto geschieht.</li>
<li>Lade nur Inhalte hoch, an denen du die nötigen Rechte hast.</li>
<li>Der Dienst wird ohne Gewähr angeboten; sichere wichtige Projekte zusätzlich als .kantholz-Datei.</li>
<li>Du kannst dein Konto jederzeit löschen.</li>
</ul>
<p class="note">Dies ist der eingebaute Text. Wer den Server betreibt, ersetzt ihn durch eine eigene Datei <code>nutzungsbedingungen.html</code>.</p>)";
}

}  // namespace kantholz::server
