/*
 * Handles the printing side of the editor: print settings read from and written to a small JSON
 * object, the pause layer a single-colour printer needs for the second colour, decimal-comma
 * formatting, and the step guide for each printer mode and slicer key. colorChangePlan turns the
 * height where the second colour starts into a layer number, that layer's top and, for a height
 * inside a layer, an aligned suggestion. colorChangeSummary and printGuide build on it; printGuide
 * fills placeholder texts with the plan's numbers and the two colours' palette labels.
 */
#include "editor/print_plan.h"

#include <cmath>
#include <cstdio>

#include "editor/json_util.h"

namespace kantholz::editor {
namespace {

// Tolerance in millimetres for height comparisons, so float noise just above a boundary does not
// push a height into the next layer.
constexpr double kEps = 0.000001;

// Decimal comma for display. A value that rounds to zero from below, such as -0.001 printed as
// "-0.00", loses its sign.
std::string withComma(std::string s) {
  for (char& c : s)
    if (c == '.') c = ',';
  if (s == "-0,00" || s == "-0,000") s.erase(0, 1);
  return s;
}

// The palette label whose value equals the stored colour; any other value gives the generic "die
// zweite Farbe".
std::string colorName(const ParamValues& values, std::string_view key) {
  const std::string value = textValue(values, key);
  for (const PaletteColor& c : colorPalette())
    if (c.value == value) return c.label;
  return "die zweite Farbe";
}

// The search resumes after the inserted text, so a replacement that contains the placeholder is
// not expanded again.
void replaceAll(std::string& s, std::string_view from, std::string_view to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

}  // namespace

const std::vector<Choice>& printerModes() {
  static const std::vector<Choice> modes{{"single", "Eine Farbe, Wechsel per Pause"},
                                         {"multi", "Mehrfarbig (AMS, CFS, MMU …)"}};
  return modes;
}

const std::vector<Choice>& slicers() {
  static const std::vector<Choice> list{{"creality", "Creality Print"},
                                        {"bambu", "Bambu Studio"},
                                        {"orca", "OrcaSlicer"},
                                        {"prusa", "PrusaSlicer"},
                                        {"cura", "UltiMaker Cura"}};
  return list;
}

const std::vector<double>& layerHeights() {
  static const std::vector<double> heights{0.08, 0.12, 0.16, 0.2, 0.24, 0.28, 0.32};
  return heights;
}

std::string layerHeightLabel(double h) { return formatTwoDecimals(h) + " mm"; }

// Starts from PrintSettings' defaults and overwrites a field only with a valid value. Text that is
// not a JSON object leaves all defaults; mode and slicer must match a listed value.
PrintSettings parsePrintSettings(std::string_view text) {
  PrintSettings s;
  const Json j = parseJsonLimited(text);
  if (j.is_discarded() || !j.is_object()) return s;
  auto knownChoice = [](const std::vector<Choice>& list, const Json& v) {
    if (!v.is_string()) return false;
    for (const Choice& c : list)
      if (c.value == v.get_ref<const std::string&>()) return true;
    return false;
  };
  if (auto it = j.find("mode"); it != j.end() && knownChoice(printerModes(), *it)) s.mode = it->get<std::string>();
  if (auto it = j.find("slicer"); it != j.end() && knownChoice(slicers(), *it)) s.slicer = it->get<std::string>();
  // A layer height of zero or less would make every layer number infinite.
  if (auto it = j.find("layer"); it != j.end() && it->is_number()) {
    const double v = it->get<double>();
    if (std::isfinite(v) && v > 0) s.layer = v;
  }
  // A first layer of 0 is accepted; colorChangePlan then uses the normal layer height for it.
  if (auto it = j.find("firstLayer"); it != j.end() && it->is_number()) {
    const double v = it->get<double>();
    if (std::isfinite(v) && v >= 0) s.firstLayer = v;
  }
  return s;
}

// A whole first-layer height is written as an integer, so 0 appears as 0 and not 0.0.
std::string serializePrintSettings(const PrintSettings& s) {
  Json j = Json::object();
  j["mode"] = s.mode;
  j["slicer"] = s.slicer;
  j["layer"] = s.layer;
  if (s.firstLayer == std::floor(s.firstLayer))
    j["firstLayer"] = static_cast<long long>(s.firstLayer);
  else
    j["firstLayer"] = s.firstLayer;
  return j.dump();
}

// Rounds halves upward: 0.125 at two digits gives floor(12.5 + 0.5) / 100 = 0.13, and -0.125 gives
// -0.12.
double roundDecimals(double x, int digits) {
  const double scale = std::pow(10.0, digits);
  return std::floor(x * scale + 0.5) / scale;
}

// h is where the second colour begins, f the first layer's height, and layer k's top lies at f +
// (k - 1) · layer. Example: h 1.0, layer 0.2, f 0.2 gives (0.8 / 0.2) = 4, so the pause comes
// before layer 6, top 1.2, aligned. With h 0.9 the quotient is 3.5: still layer 6, but 1.0 is
// suggested.
ColorChangePlan colorChangePlan(double h, double layer, double firstLayer) {
  const double f = firstLayer != 0 ? firstLayer : layer;
  ColorChangePlan plan;
  // Any h up to f gives layer 2. kEps keeps a height exactly on a boundary from rounding up one
  // more layer.
  plan.layer = h <= f + kEps ? 2 : 2 + static_cast<int>(std::ceil((h - f) / layer - kEps));
  plan.top = roundDecimals(f + (plan.layer - 1) * layer, 3);
  const double s = (h - f) / layer;
  const double nearest = std::floor(s + 0.5);
  // Aligned when h lies within 0.0001 layers of a boundary, or at f itself.
  const bool aligned = std::fabs(s - nearest) < 0.0001 || std::fabs(h - f) < kEps;
  // Below f, nearest can be negative; max(0, …) then suggests f, e.g. h 0.1 with f 0.2 suggests
  // 0.2.
  if (!aligned) plan.suggest = roundDecimals(f + std::max(0.0, nearest) * layer, 2);
  return plan;
}

std::string formatTwoDecimals(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", roundDecimals(x, 2));
  return withComma(buf);
}

// Three decimals with one trailing zero dropped: 0.2 gives "0,20", 0.125 stays "0,125", 1.0 gives
// "1,00".
std::string formatAtLeastTwoDecimals(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", roundDecimals(x, 3));
  std::string s = buf;
  if (s.size() > 1 && s.back() == '0') s.pop_back();
  return withComma(s);
}

// Example: layer 0.2, first layer 0.2, change at 1.0 gives "Pause vor Schicht 6 · 1,20 mm (0,20 mm
// Schichten)".
std::string colorChangeSummary(const PrintSettings& settings, double colorChangeAt) {
  if (settings.mode == "multi") return "automatisch (Mehrfarbdrucker, 3MF)";
  const ColorChangePlan plan = colorChangePlan(colorChangeAt, settings.layer, settings.firstLayer);
  return "Pause vor Schicht " + std::to_string(plan.layer) + " · " + formatAtLeastTwoDecimals(plan.top) + " mm (" +
         formatAtLeastTwoDecimals(settings.layer) + " mm Schichten)";
}

// There are three outcomes. A single-colour pause with a flush relief is refused with a fix and no
// plan. "multi" gets 3MF part-assignment steps per slicer key. Single gets figures, an optional
// thickness fix and pause steps. Any mode other than "multi" counts as single.
PrintGuide printGuide(const PrintSettings& settings, const ParamValues& values, double colorChangeAt,
                      std::optional<double> thickness) {
  PrintGuide guide;
  const bool single = settings.mode != "multi";
  const std::string base = colorName(values, "colorBase");
  const std::string second = colorName(values, "colorRelief");
  const std::string& slicer = settings.slicer;

  // Returns before the plan is computed, so guide.plan stays unset in this case.
  if (single && textValue(values, "relief") == "flush") {
    guide.flushBlocked = true;
    guide.warning =
        "„Bündig eingelegt“ lässt sich mit einer Pause nicht drucken: Platte und Inhalt liegen in denselben "
        "Schichten. Dafür braucht es einen Mehrfarbdrucker.";
    guide.fix = ValueFix{"Auf „Erhaben“ umstellen", "relief", std::string("raised")};
    return guide;
  }

  const ColorChangePlan plan = colorChangePlan(colorChangeAt, settings.layer, settings.firstLayer);
  // Set for multi as well, although its steps use none of the numbers.
  guide.plan = plan;

  if (!single) {
    const std::string open =
        "Die 3MF-Datei öffnen. Fragt der Slicer, ob die Datei als ein Objekt mit mehreren Teilen geladen "
        "werden soll, mit „Ja“ antworten. So bleiben die Teile genau übereinander.";
    auto assign = [&](const std::string& lead) {
      return lead + " dem Teil „Platte“ " + base + " und dem Teil „Inhalt“ " + second + " zuweisen.";
    };
    // Matched on the slicer key: one key loads the parts as two models, one uses an object list on
    // the right, and every other key uses the list on the left.
    if (slicer == "cura") {
      guide.steps = {"Die 3MF-Datei öffnen. Cura lädt „Platte“ und „Inhalt“ als zwei Modelle.",
                     "„Inhalt“ anklicken und links Extruder 2 wählen, „Platte“ bleibt auf Extruder 1.",
                     "Beide Modelle markieren und mit Rechtsklick „Modelle zusammenführen“ wählen, damit sie "
                     "genau übereinander bleiben.",
                     "Slicen und drucken."};
    } else if (slicer == "prusa") {
      guide.steps = {open, assign("In der Objektliste rechts beim jeweiligen Teil den Extruder wählen und"),
                     "Slicen und drucken."};
    } else {
      guide.steps = {open, assign("In der Objektliste links beim jeweiligen Teil in der Filament-Spalte"),
                     "Slicen und drucken. Der Drucker wechselt die Farbe automatisch."};
    }
    guide.tips = {"Wichtig: als 3MF speichern, nur dort sind Platte und Inhalt getrennte Teile."};
    return guide;
  }

  const std::string topText = formatTwoDecimals(plan.top) + " mm";
  guide.figures = {{"Pause vor Schicht", std::to_string(plan.layer)}, {"Höhe dieser Schicht", topText}};
  // Only for a change height inside a layer and a known plate thickness. With h 0.9 and 1.0
  // suggested, the offered thickness is the current one plus 0.1 mm.
  if (plan.suggest && thickness) {
    const double t = *thickness + (*plan.suggest - colorChangeAt);
    const std::string tText = formatTwoDecimals(t);
    guide.warning = "Der Farbwechsel liegt mitten in einer Schicht. Mit " + tText + " mm Plattenstärke passt er genau.";
    guide.fix = ValueFix{"Stärke auf " + tText + " mm setzen", "thickness", roundDecimals(t, 2)};
  }

  // These texts hold placeholders {layer}, {n}, {n-1}, {top}, {base} and {second}, replaced by
  // fill after the branch is chosen.
  const std::string prepare =
      "Datei öffnen, Drucker und Filament wählen, Schichthöhe auf {layer} mm stellen und slicen.";
  const std::string start = "Mit {base} starten.";
  const std::string during =
      "Beim Druck: Wenn der Drucker anhält, {second} einlegen, so lange extrudieren, bis die Farbe sauber "
      "kommt, dann fortsetzen.";
  const std::string slider =
      "Im Reiter „Vorschau“ den senkrechten Regler rechts auf Schicht {n} stellen (dort steht {top}).";
  const std::string addPause = "Mit Rechtsklick auf das „+“ am Regler „Pause hinzufügen“ wählen.";

  std::vector<std::string> steps;
  std::vector<std::string> tips;
  if (slicer == "bambu") {
    steps = {
        prepare,  slider,
        addPause, "Den Pause-G-Code (M400 U1) bringt das Bambu-Druckerprofil schon mit, hier ist nichts einzustellen.",
        start,    during + " Den Druck setzt du am Drucker oder in der App fort."};
    tips = {"Mit AMS geht es ohne Pause: Stelle oben „Mehrfarbdrucker“ ein."};
  } else if (slicer == "orca") {
    steps = {prepare,
             slider,
             addPause,
             "Einmalig prüfen: Druckereinstellungen → Maschinen-G-Code → „Pause-G-Code“. Für Marlin M600 (oder "
             "M25), für Klipper PAUSE.",
             "Neu slicen und exportieren.",
             start,
             during};
  } else if (slicer == "prusa") {
    steps = {prepare,
             "In der Vorschau den senkrechten Regler rechts auf {top} stellen (Schicht {n}).",
             "Rechtsklick auf das orangefarbene „+“ und „Pause einfügen“ wählen (engl. „Add pause print“). Die "
             "Pause wird vor dieser Schicht eingefügt.",
             "Einmalig prüfen: Druckereinstellungen → Benutzerdefinierter G-Code → „Pause Print G-Code“. "
             "Prusa-Drucker: M601. Andere Marlin-Drucker: M600 oder M25.",
             "Neu slicen und exportieren.",
             start,
             during};
    tips = {
        "Kann deine Firmware M600, geht es noch einfacher: Ein Linksklick auf das „+“ fügt direkt einen "
        "Farbwechsel ein."};
  } else if (slicer == "cura") {
    // The only branch using {n-1}: with n = 6 it asks for a pause at the end of layer 5, before
    // layer 6.
    steps = {prepare,
             "Erweiterungen → Nachbearbeitung → G-Code ändern → „Skript hinzufügen“ → „Pause at height“.",
             "„Pause at“ auf „By Layer“ stellen und bei „Pause at End of layer(s)“ die Zahl {n-1} eintragen. Cura "
             "druckt diese Schicht noch fertig und hält vor Schicht {n} an.",
             "„Pause Command“: für Marlin „M0 (Marlin)“, für Klipper „PAUSE (Klipper)“. Hält dein Drucker damit "
             "nicht an, probiere „M25 (BQ)“.",
             "Fenster schließen, neu slicen und speichern. Das Skript bleibt aktiv, bis du es wieder entfernst.",
             start,
             during};
    tips = {
        "Schichtnummern aus der Cura-Vorschau: Schicht {n} muss die erste mit der neuen Farbe sein. Viele "
        "Cura-Profile haben eine dickere erste Schicht. Dann oben „Erste Schicht“ passend einstellen."};
  } else {  // creality
    // Any slicer key not matched by an earlier branch ends here.
    steps = {prepare,
             "In die „Vorschau“ wechseln und den senkrechten Regler rechts auf Schicht {n} stellen (dort steht "
             "{top}). Mit ↑ / ↓ springst du schichtweise.",
             addPause,
             "Einmalig prüfen: Druckereinstellungen → Maschinen-G-Code → „Pause-G-Code“. Bei Marlin-Druckern wie "
             "dem Ender 3 M600 eintragen; reagiert dein Drucker darauf nicht, M25. Ist das Feld leer, hält der "
             "Drucker nicht an.",
             "Neu slicen und den G-Code exportieren oder an den Drucker senden.",
             start,
             during};
    tips = {"Hält der Drucker eine Schicht zu früh an, setze die Pause eine Schicht höher."};
  }
  auto fill = [&](std::string s) {
    replaceAll(s, "{layer}", formatTwoDecimals(settings.layer));
    replaceAll(s, "{n-1}", std::to_string(plan.layer - 1));
    replaceAll(s, "{n}", std::to_string(plan.layer));
    replaceAll(s, "{top}", topText);
    replaceAll(s, "{base}", base);
    replaceAll(s, "{second}", second);
    return s;
  };
  // A branch without tips leaves guide.tips empty.
  for (std::string& s : steps) guide.steps.push_back(fill(std::move(s)));
  for (std::string& s : tips) guide.tips.push_back(fill(std::move(s)));
  return guide;
}

}  // namespace kantholz::editor
