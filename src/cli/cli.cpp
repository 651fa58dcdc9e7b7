/*
 * Command-line front end without a window. run dispatches on the first argument to list, params,
 * build or check; each writes its results to `out` and its problems to `err`, and returns kExitOk,
 * kExitUsage or kExitFailed. build parses its arguments into a BuildRequest, then takes the
 * template and values either from a project file or from a template id plus key=value assignments.
 * It then reads the optional element list, the target format, the print settings and the font,
 * builds the model, exports and writes the file, and prints a summary. Each step returns either
 * its value or an exit status in a variant, so the first failure ends the command with that
 * status.
 */
#include "cli/cli.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <ostream>
#include <sstream>
#include <tuple>
#include <variant>

#include "catalogue/catalogue.h"
#include "editor/project_file.h"
#include "editor/save_files.h"
#include "editor/settings_store.h"
#include "editor/slicer_export.h"
#include "export/export_files.h"
#include "geometry/kernel.h"
#include "lettering/font.h"
#include "plate/element.h"
#include "plate/element_json.h"

namespace kantholz::cli {
namespace {

// Printed to `out` with exit 0 for help, and to `err` with the usage status when no arguments are
// given.
constexpr std::string_view kUsage =
    "Kantholz – 3D-Modelle nach Maß, ohne Fenster.\n"
    "\n"
    "Aufruf:\n"
    "  kantholz-cli list\n"
    "      Alle Vorlagen: Kennung, Name und Kategorie, durch Tabulatoren getrennt.\n"
    "  kantholz-cli params <vorlage>\n"
    "      Die Parameter einer Vorlage mit Typ, Vorgabe und Grenzen oder Auswahl.\n"
    "  kantholz-cli build <vorlage> [schlüssel=wert ...] --out DATEI.stl|DATEI.3mf\n"
    "      Baut die Vorlage mit ihren Vorgabewerten, überschrieben durch die\n"
    "      angegebenen Werte, und schreibt binäres STL (ein Körper) oder 3MF\n"
    "      (ein Objekt und eine Farbe je Teil). Zahlen mit Dezimalpunkt (2.5),\n"
    "      Schalter als true oder false, Auswahlwerte wie bei params gezeigt.\n"
    "      Gibt Hinweise, Größe, Volumen, Dreiecke und Bauzeit aus.\n"
    "      Die Platte baut ihre Vorgabe-Elemente, automatisch angeordnet.\n"
    "  kantholz-cli build --project DATEI.kantholz --out DATEI.stl|DATEI.3mf\n"
    "      Baut eine Projektdatei so, wie der Editor sie öffnet.\n"
    "  kantholz-cli check DATEI.kantholz\n"
    "      Prüft eine Projektdatei und nennt Vorlage, Werte und Elemente.\n"
    "\n"
    "Optionen:\n"
    "  -o, --out DATEI   Zieldatei; die Endung .stl oder .3mf wählt das Format\n"
    "      --project DATEI  Projektdatei (.kantholz) statt Vorlage und Werten\n"
    "      --font DATEI  Schriftdatei für Beschriftungen (sonst die mitgelieferte)\n"
    "      --elements DATEI.json\n"
    "                    Elemente der Platte als JSON-Liste (wie in einer Projektdatei\n"
    "                    gespeichert) oder ein ganzes Kantholz-Projekt; werden so\n"
    "                    gebaut, wie sie stehen\n"
    "      --slicer NAME  Slicer, für den die 3MF-Datei angelegt wird: prusa,\n"
    "                    bambu, orca, creality oder cura (Teile als ein Objekt,\n"
    "                    Farbwechsel schon gesetzt; cura: ein Objekt je Teil)\n"
    "      --mode single|multi\n"
    "                    single: eine Düse, Farbwechsel per Pause (M600);\n"
    "                    multi: Mehrfarbdrucker, ein Extruder je Farbe\n"
    "      --layer MM    Schichthöhe, z. B. 0.2\n"
    "      --first-layer MM\n"
    "                    Höhe der ersten Schicht; 0 heißt wie Schichthöhe\n"
    "                    (ohne diese vier Optionen gelten die Druckeinstellungen\n"
    "                    des Programms)\n"
    "  -h, --help        Diese Hilfe\n"
    "\n"
    "Rückgabewert: 0 geschrieben, 1 Bau oder Schreiben fehlgeschlagen,\n"
    "2 falscher Aufruf (unbekannte Vorlage, unbekannter Schlüssel, falscher Wert)\n"
    "oder eine Projektdatei, die sich nicht lesen lässt.\n";

// Lowers only ASCII A–Z; every other byte, including UTF-8 sequences, is kept, which is enough for
// comparing file endings.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool endsWith(std::string_view s, std::string_view suffix) {
  // The size check comes first, so substr is never given a start beyond the string.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// std::to_chars without a format gives the shortest text that reads back to the same double,
// always with a '.' whatever the locale; 2.5 -> "2.5".
std::string numberText(double x) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, end);
}

// Numbers and bools are printed bare and text in quotes, so the columns of `params` show which
// kind a default is.
std::string valueText(const ParamValue& v) {
  if (const double* d = std::get_if<double>(&v)) return numberText(*d);
  if (const bool* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
  return "\"" + std::get<std::string>(v) + "\"";
}

// "?" is returned only for a value outside the four listed types.
std::string_view typeName(ParamType t) {
  switch (t) {
    case ParamType::Number:
      return "number";
    case ParamType::Select:
      return "select";
    case ParamType::Bool:
      return "bool";
    case ParamType::Text:
      return "text";
  }
  return "?";
}

// Takes the last parameter with this key, so when a key is defined twice the later definition
// decides for both applyAssignment and rangeWarning.
const ParamDef* lastDefinition(const TemplateDef& def, std::string_view key) {
  const ParamDef* found = nullptr;
  for (const ParamDef& p : def.params)
    if (p.key == key) found = &p;
  return found;
}

// Finds the first template with this id; when there is none, it prints the hint to `err` and
// returns null, and the caller turns that into kExitUsage.
const TemplateDef* templateOrComplain(const std::vector<TemplateDef>& templates, std::string_view id,
                                      std::ostream& err) {
  const TemplateDef* def = nullptr;
  for (const TemplateDef& t : templates)
    if (t.id == id) {
      def = &t;
      break;
    }
  if (!def) err << "Unbekannte Vorlage \"" << id << "\". Alle Vorlagen zeigt: kantholz-cli list\n";
  return def;
}

// The whole file as text; none when it cannot be read.
std::optional<std::string> readTextFile(const std::string& path) {
  // Binary mode keeps the bytes as they are, without newline translation.
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  // bad() after the copy separates a real read error from the ordinary end of file.
  if (file.bad()) return std::nullopt;
  return text.str();
}

// Reads and checks a project file; reports the problem and gives the exit
// status when it cannot be used.
std::variant<editor::ParsedProject, int> loadProject(const std::vector<TemplateDef>& templates, const std::string& path,
                                                     std::ostream& err) {
  const auto text = readTextFile(path);
  if (!text) {
    err << "Die Datei kann nicht gelesen werden: " << path << '\n';
    // A file that cannot be opened gives kExitFailed; a file whose content parseProject rejects
    // gives kExitUsage below.
    return kExitFailed;
  }
  try {
    return editor::parseProject(*text, templates);
  } catch (const editor::ProjectFileError& e) {
    err << e.what() << '\n';
    return kExitUsage;
  }
}

int checkCommand(const std::vector<TemplateDef>& templates, const std::vector<std::string>& args, std::ostream& out,
                 std::ostream& err) {
  // The command takes exactly one argument after "check".
  if (args.size() != 2) {
    err << "Aufruf: kantholz-cli check DATEI.kantholz\n";
    return kExitUsage;
  }
  auto loaded = loadProject(templates, args[1], err);
  if (const int* status = std::get_if<int>(&loaded)) return *status;
  const editor::ParsedProject& project = std::get<editor::ParsedProject>(loaded);
  out << "Projekt: " << editor::projectNameFromPath(args[1]) << '\n';
  out << "Vorlage: " << project.def->name << " (" << project.def->id << ")\n";
  out << "Werte: " << project.values.size() << '\n';
  out << "Elemente: " << project.elements.size() << '\n';
  // The program version line is printed only when the file recorded one.
  if (!project.app.empty()) out << "Gespeichert mit: Kantholz " << project.app << '\n';
  return kExitOk;
}

int listTemplates(const std::vector<TemplateDef>& templates, std::ostream& out) {
  // One template per line: id, name and category, separated by tabs.
  for (const TemplateDef& t : templates) out << t.id << '\t' << t.name << '\t' << t.category << '\n';
  return kExitOk;
}

int listParams(const std::vector<TemplateDef>& templates, const std::vector<std::string>& args, std::ostream& out,
               std::ostream& err) {
  if (args.size() != 2) {
    err << "Aufruf: kantholz-cli params <vorlage>\n";
    return kExitUsage;
  }
  const TemplateDef* def = templateOrComplain(templates, args[1], err);
  if (!def) return kExitUsage;
  out << def->name << " (" << def->id << ")\n";
  for (const ParamDef& p : def->params) {
    // Columns: key, type, default, then range or choices, then "group: label"; text parameters
    // leave the fourth column empty.
    out << p.key << '\t' << typeName(p.type) << '\t' << valueText(p.defaultValue) << '\t';
    if (p.type == ParamType::Number) {
      // For example "2 … 40 (Schritt 0.5) mm".
      out << numberText(p.min) << " … " << numberText(p.max) << " (Schritt " << numberText(p.step) << ")";
      if (!p.unit.empty()) out << ' ' << p.unit;
    } else if (p.type == ParamType::Select) {
      for (std::size_t i = 0; i < p.options.size(); ++i) out << (i ? " | " : "") << p.options[i].value;
    } else if (p.type == ParamType::Bool) {
      out << "true | false";
    }
    out << '\t' << p.group << ": " << p.label << '\n';
  }
  return kExitOk;
}

std::string countText(std::size_t n) {
  // Thousands grouped with dots, as German texts do.
  std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // Puts a dot before each full group of three digits counted from the right; for 1234567 the
    // dots come before index 1 and index 4, giving "1.234.567". Numbers below 1000 stay as they
    // are.
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back('.');
    out.push_back(digits[i]);
  }
  return out;
}

// What "build" was asked for on the command line.
struct BuildRequest {
  // The first positional argument without '='.
  std::string templateId;
  // All other positional arguments; applyAssignment later rejects those without '='.
  std::vector<std::string> assignments;
  std::optional<std::string> outFile;
  std::optional<std::string> fontFile;
  std::optional<std::string> elementsFile;
  std::optional<std::string> projectFile;
  // "slicer", "mode", "layer", "first-layer": laid over the stored print settings.
  std::map<std::string, std::string> printOptions;
  // Set by -h or --help, which ends parsing at once.
  bool help = false;
};

// The print option an argument names ("--layer" or "--layer=0.2" -> "layer"), or empty.
std::string printOption(std::string_view argument) {
  // Matches "--layer" exactly, or "--layer=" as a prefix; "--layers" matches nothing.
  for (const char* name : {"slicer", "mode", "layer", "first-layer"}) {
    const std::string option = std::string("--") + name;
    if (argument == option || argument.rfind(option + "=", 0) == 0) return name;
  }
  return {};
}

// A value, or the exit status after the problem was reported.
template <typename T>
using OrExit = std::variant<T, int>;

OrExit<BuildRequest> parseBuildArguments(const std::vector<std::string>& args, std::ostream& err) {
  BuildRequest request;
  // The options that take a file name, as "--name FILE" or "--name=FILE".
  const std::pair<std::string_view, std::optional<std::string>*> fileOptions[] = {
      {"--out", &request.outFile},
      {"--project", &request.projectFile},
      {"--font", &request.fontFile},
      {"--elements", &request.elementsFile}};
  // The file option `a` names with "=FILE" attached, or (value false) alone.
  auto fileOption = [&](const std::string& a) -> std::pair<std::optional<std::string>*, bool> {
    for (const auto& [name, field] : fileOptions) {
      // "-o" is an alias only for --out, and only in the separate form "-o FILE".
      if (a == name || (name == "--out" && a == "-o")) return {field, false};
      // "--out=a.stl" yields the --out field with the name attached after the first '='.
      if (a.size() > name.size() && a.compare(0, name.size(), name) == 0 && a[name.size()] == '=') return {field, true};
    }
    return {nullptr, false};
  };
  // Starts at 1 because args[0] is the word "build".
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (const auto [field, attached] = fileOption(a); field) {
      if (attached) {
        *field = a.substr(a.find('=') + 1);
      } else if (i + 1 < args.size()) {
        *field = args[++i];
      } else {
        // A file option at the end of the line, with no name following it, is a usage error.
        err << "Nach " << a << " fehlt der Dateiname.\n";
        return kExitUsage;
      }
      continue;
    }
    if (const std::string option = printOption(a); !option.empty()) {
      const std::size_t eq = a.find('=');
      // Without "=value" the next argument is consumed as the value, whatever it looks like.
      if (eq == std::string::npos && i + 1 >= args.size()) {
        err << "Nach " << a << " fehlt der Wert.\n";
        return kExitUsage;
      }
      // A repeated option overwrites the earlier value in the map.
      request.printOptions[option] = eq == std::string::npos ? args[++i] : a.substr(eq + 1);
      continue;
    }
    if (a == "-h" || a == "--help") {
      // Returns at once, so arguments after the help flag are not checked.
      request.help = true;
      return request;
    }
    // Dash words that contain '=' are not rejected here; they fall through and become assignments.
    if (!a.empty() && a[0] == '-' && a.find('=') == std::string::npos) {
      err << "Unbekannte Option \"" << a << "\". Hilfe: kantholz-cli --help\n";
      return kExitUsage;
    }
    // The first bare word without '=' becomes the template id; every later word goes to the
    // assignments.
    if (request.templateId.empty() && a.find('=') == std::string::npos)
      request.templateId = a;
    else
      request.assignments.push_back(a);
  }
  return request;
}

// The template instance to build: the project file's, or the named template
// with its defaults overridden by the assignments.
struct Instance {
  // Points into the template list passed to run, which must outlive the instance.
  const TemplateDef* def = nullptr;
  ParamValues values;
  // Set only when the instance came from a project file, and possibly empty.
  std::optional<ElementList> projectElements;
};

OrExit<Instance> loadInstance(const std::vector<TemplateDef>& templates, const BuildRequest& request,
                              std::ostream& err) {
  Instance instance;
  if (request.projectFile) {
    // With --project, a template id or an assignment on the command line is a usage error rather
    // than being ignored.
    if (!request.templateId.empty() || !request.assignments.empty()) {
      err << "Mit --project werden Vorlage und Werte aus der Projektdatei genommen; bitte keine angeben.\n";
      return kExitUsage;
    }
    auto loaded = loadProject(templates, *request.projectFile, err);
    if (const int* status = std::get_if<int>(&loaded)) return *status;
    editor::ParsedProject& project = std::get<editor::ParsedProject>(loaded);
    instance.def = project.def;
    // As the editor opens a document: the defaults overlaid with the file's values.
    instance.values = editor::projectValues(*project.def, project.values);
    // Moved out of the parsed project, which is not used after this.
    instance.projectElements = std::move(project.elements);
    return instance;
  }
  if (request.templateId.empty()) {
    err << "Welche Vorlage? Aufruf: kantholz-cli build <vorlage> [schlüssel=wert ...] --out DATEI\n";
    return kExitUsage;
  }
  instance.def = templateOrComplain(templates, request.templateId, err);
  if (!instance.def) return kExitUsage;
  // Starts from the defaults and applies the assignments in command-line order, so a repeated key
  // keeps its last value; the first bad assignment stops with a usage error.
  instance.values = defaultValues(*instance.def);
  for (const std::string& a : request.assignments) {
    if (auto problem = applyAssignment(*instance.def, a, instance.values)) {
      err << *problem << '\n';
      return kExitUsage;
    }
  }
  return instance;
}

// The plate's elements from a JSON list or a whole project record.
OrExit<ElementList> readElementsFile(const TemplateDef& def, const std::string& path, std::ostream& err) {
  // Only templates with an element description accept --elements.
  if (!def.elements) {
    err << "Die Vorlage \"" << def.id << "\" hat keine Elemente; --elements gilt nur für die Platte.\n";
    return kExitUsage;
  }
  const std::optional<std::string> text = readTextFile(path);
  if (!text) {
    err << "Die Elementdatei kann nicht gelesen werden: " << path << '\n';
    return kExitUsage;
  }
  // Parsing with exceptions turned off yields a discarded value for invalid JSON instead of
  // throwing.
  const auto json = nlohmann::ordered_json::parse(*text, nullptr, false);
  const nlohmann::ordered_json* list = &json;
  // Accepts a whole project object as well as a bare list, by using its "elements" member.
  if (json.is_object() && json.contains("elements")) list = &json["elements"];
  if (json.is_discarded() || !list->is_array()) {
    err << "Die Elementdatei enthält keine Elementliste (JSON-Liste): " << path << '\n';
    return kExitUsage;
  }
  ElementList elements = elementsFromJson(*list);
  // elementsFromJson leaves out entries it cannot read; the difference is reported as a hint, for
  // example 5 entries and 3 elements give "2 Einträge", and the build goes on.
  if (elements.size() != list->size())
    err << "Hinweis: " << list->size() - elements.size()
        << " Einträge ohne id, kind, x, y, rot oder size übergangen.\n";
  return elements;
}

// The format the target file's ending names.
OrExit<ExportFormat> outputFormat(const std::optional<std::string>& outFile, std::ostream& err) {
  // A missing or empty --out is a usage error.
  if (!outFile || outFile->empty()) {
    err << "Die Zieldatei fehlt: --out DATEI.stl oder --out DATEI.3mf\n";
    return kExitUsage;
  }
  // The ending is compared in lower case, so "Teil.STL" selects STL.
  const std::string ext = lower(*outFile);
  if (endsWith(ext, ".stl")) return ExportFormat::Stl;
  if (endsWith(ext, ".3mf")) return ExportFormat::ThreeMf;
  err << "Die Zieldatei muss auf .stl oder .3mf enden: " << *outFile << '\n';
  return kExitUsage;
}

// The lettering font: only text needs it, so a missing default font is
// reported and the build goes on (none); a given font that cannot be read
// is wrong usage.
OrExit<std::unique_ptr<lettering::Font>> loadFont(const std::optional<std::string>& fontFile, std::ostream& err) {
  try {
    // An empty path is passed when no --font was given.
    return lettering::loadLetteringFont(fontFile ? std::filesystem::path(*fontFile) : std::filesystem::path{});
  } catch (const std::exception& e) {
    if (fontFile) {
      err << e.what() << '\n';
      return kExitUsage;
    }
    err << "Hinweis: Schrift nicht geladen, Beschriftungen fehlen. " << e.what() << '\n';
    // A null font: context.font will be null for the build.
    return std::unique_ptr<lettering::Font>{};
  }
}

// The plate builds the given element list, else the project's elements,
// else (none in the file, as the editor does) its default elements
// arranged as the editor shows them first.
ElementList elementsToBuild(const BuildContext& context, const Instance& instance,
                            const std::optional<ElementList>& givenElements) {
  const TemplateDef& def = *instance.def;
  // An element list from the command line wins over everything else.
  if (givenElements) return *givenElements;
  // An empty element list from the project falls through to the template's defaults.
  if (def.elements && instance.projectElements && !instance.projectElements->empty()) return *instance.projectElements;
  ElementList elements;
  if (def.elements && def.elements->defaults) {
    elements = def.elements->defaults();
    // The defaults are arranged by the template's layout with the current context and values, when
    // the template has a layout.
    if (def.elements->layout) elements = def.elements->layout(context, instance.values, elements);
  }
  return elements;
}

void reportBuild(std::ostream& out, const TemplateDef& def, const BuildResult& result, double buildMs,
                 const std::string& outFile, ExportFormat format, std::size_t bytesWritten) {
  std::size_t triangles = 0;
  // Triangle count summed over all parts.
  for (const ModelPart& p : result.parts) triangles += p.solid.numTri();
  out << "Vorlage: " << def.name << " (" << def.id << ")\n";
  for (const std::string& note : result.notes) out << "Hinweis: " << note << '\n';
  out << "Größe: " << sizeText(result) << '\n';
  out << "Volumen: " << formatGermanOneDecimal(volumeCm3(result)) << " cm³\n";
  out << "Dreiecke: " << countText(triangles) << '\n';
  out << "Bauzeit: " << formatGermanOneDecimal(buildMs) << " ms\n";
  // Reports the number of bytes actually written, grouped by countText.
  out << "Geschrieben: " << outFile << " (" << formatLabel(format) << ", " << countText(bytesWritten) << " Bytes)\n";
}

// "build": parse, load, check the target, build, write, report.
int buildCommand(const std::vector<TemplateDef>& templates, const std::vector<std::string>& args, std::ostream& out,
                 std::ostream& err) {
  auto parsed = parseBuildArguments(args, err);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  const BuildRequest& request = std::get<BuildRequest>(parsed);
  if (request.help) {
    out << kUsage;
    return kExitOk;
  }

  // Loads the instance after the help check, so help works without a template.
  auto loaded = loadInstance(templates, request, err);
  if (const int* status = std::get_if<int>(&loaded)) return *status;
  const Instance& instance = std::get<Instance>(loaded);

  // A given element list replaces the arranged default elements.
  std::optional<ElementList> givenElements;
  if (request.elementsFile) {
    auto read = readElementsFile(*instance.def, *request.elementsFile, err);
    if (const int* status = std::get_if<int>(&read)) return *status;
    givenElements = std::move(std::get<ElementList>(read));
  }

  // The target format is checked before building, so a wrong ending fails without the cost of a
  // build.
  const auto format = outputFormat(request.outFile, err);
  if (const int* status = std::get_if<int>(&format)) return *status;

  editor::QSettingsStore settingsStore;
  // Print settings stored by the program, with the command-line print options laid over them; a
  // bad option is a usage error.
  const auto print = printSettingsFor(settingsStore.readOr(editor::kPrintSettingsKey, ""), request.printOptions);
  if (const std::string* problem = std::get_if<std::string>(&print)) {
    err << *problem << '\n';
    return kExitUsage;
  }

  // Values outside a parameter's range only produce warnings; the build goes on with them.
  for (const auto& [key, value] : instance.values)
    if (const double* d = std::get_if<double>(&value))
      if (auto warning = rangeWarning(*instance.def, key, *d)) err << *warning << '\n';

  auto font = loadFont(request.fontFile, err);
  if (const int* status = std::get_if<int>(&font)) return *status;

  // The circle resolution is set before any geometry of this build is made.
  geo::setCircularSegments(64);
  BuildContext context;
  // The font object stays owned by `font`, which lives until the function returns, so the context
  // only borrows it.
  context.font = std::get<std::unique_ptr<lettering::Font>>(font).get();

  try {
    const ElementList elements = elementsToBuild(context, instance, givenElements);
    // The timer covers only the template's build, not the element layout, the export or the
    // writing.
    const auto start = std::chrono::steady_clock::now();
    const BuildResult result = instance.def->build(context, instance.values, elements);
    const auto built = std::chrono::steady_clock::now();
    // A build without parts throws, which ends in the generic failure message and kExitFailed.
    if (result.parts.empty()) throw std::runtime_error("Das Modell hat keine Teile.");

    // Slicer options come from the merged print settings, the build result and the values.
    const SlicerOptions slicer = editor::slicerOptions(std::get<editor::PrintSettings>(print), result, instance.values);
    const Bytes data = exportBytes(result.parts, std::get<ExportFormat>(format), instance.def->name, slicer);
    // replaceFile reports failure by returning false; this is turned into an exception so it takes
    // the same failure path.
    if (!editor::replaceFile(*request.outFile, data))
      throw std::runtime_error("Die Datei kann nicht geschrieben werden: " + *request.outFile);
    reportBuild(out, *instance.def, result, std::chrono::duration<double, std::milli>(built - start).count(),
                *request.outFile, std::get<ExportFormat>(format), data.size());
    return kExitOk;
  } catch (const geo::KernelError& e) {
    err << "Das Modell konnte nicht berechnet werden: " << e.what() << '\n';
  } catch (const std::exception& e) {
    err << "Fehlgeschlagen: " << e.what() << '\n';
  }
  return kExitFailed;
}

}  // namespace

// Starts from the stored settings and overrides each print option given on the command line,
// returning the message for the first bad one instead of settings.
std::variant<editor::PrintSettings, std::string> printSettingsFor(std::string_view stored,
                                                                  const std::map<std::string, std::string>& options) {
  editor::PrintSettings settings = editor::parsePrintSettings(stored);
  // True when the option is absent or equals a choice's value exactly; false when it matches none,
  // so the caller reports it.
  auto choose = [&](const char* key, const std::vector<editor::Choice>& choices, std::string& target) {
    const auto it = options.find(key);
    if (it == options.end()) return true;
    for (const editor::Choice& c : choices)
      if (c.value == it->second) {
        target = c.value;
        return true;
      }
    return false;
  };
  if (!choose("slicer", editor::slicers(), settings.slicer))
    return "Unbekannter Slicer \"" + options.at("slicer") + "\": prusa, bambu, orca, creality oder cura.";
  if (!choose("mode", editor::printerModes(), settings.mode))
    return "Unbekannte Druckart \"" + options.at("mode") + "\": single oder multi.";
  // The two height options, each with whether 0 is accepted.
  for (const auto& [key, target, zeroAllowed] :
       {std::tuple{"layer", &settings.layer, false}, std::tuple{"first-layer", &settings.firstLayer, true}}) {
    const auto it = options.find(key);
    if (it == options.end()) continue;
    const std::optional<double> mm = parseNumber(it->second);
    // "--layer 0" and "--layer 12" are rejected, "--layer 0.2" is accepted, and "--first-layer 0"
    // is accepted.
    if (!mm || *mm < 0 || (*mm == 0 && !zeroAllowed) || *mm > 10)
      return std::string("--") + key + " braucht eine Höhe in mm wie 0.2, nicht \"" + it->second + "\".";
    *target = *mm;
  }
  return settings;
}

// The whole text must be a finite number in C syntax: "12.5" and "+3" pass, "12,5" stops at the
// comma and fails, " 2" fails because from_chars skips no white space, and "inf" parses but is
// rejected by isfinite.
std::optional<double> parseNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string_view body = text;
  // std::from_chars accepts no leading '+', so one is removed first.
  if (body.front() == '+') body.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec != std::errc() || end != body.data() + body.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Returns null after storing the value, or a message; it splits at the first '=', so
// "labelText=a=b" sets labelText to "a=b", and "=5" is rejected for its empty key.
std::optional<std::string> applyAssignment(const TemplateDef& def, std::string_view argument, ParamValues& values) {
  const auto eq = argument.find('=');
  if (eq == std::string_view::npos || eq == 0)
    return "Erwartet schlüssel=wert, gefunden: \"" + std::string(argument) + "\"";
  const std::string key(argument.substr(0, eq));
  const std::string_view text = argument.substr(eq + 1);
  const ParamDef* p = lastDefinition(def, key);
  if (!p) {
    // The hint lists each parameter key once, in definition order.
    std::string known;
    std::vector<std::string> seen;
    for (const ParamDef& q : def.params) {
      if (std::find(seen.begin(), seen.end(), q.key) != seen.end()) continue;
      seen.push_back(q.key);
      known += (known.empty() ? "" : ", ") + q.key;
    }
    return "Die Vorlage \"" + def.id + "\" hat keinen Parameter \"" + key + "\". Parameter: " + known;
  }
  switch (p->type) {
    case ParamType::Number: {
      const auto number = parseNumber(text);
      if (!number)
        return "\"" + key + "\" braucht eine Zahl mit Dezimalpunkt (z. B. 12.5), nicht \"" + std::string(text) + "\".";
      // The number is stored even when it lies outside the range; rangeWarning reports that
      // separately.
      values.set(key, *number);
      return std::nullopt;
    }
    case ParamType::Select: {
      // Option values must match exactly, including case.
      for (const SelectOption& o : p->options)
        if (o.value == text) {
          values.set(key, std::string(text));
          return std::nullopt;
        }
      std::string allowed;
      for (const SelectOption& o : p->options) allowed += (allowed.empty() ? "" : ", ") + o.value;
      return "\"" + std::string(text) + "\" ist für \"" + key + "\" nicht wählbar. Erlaubt: " + allowed;
    }
    case ParamType::Bool:
      if (text == "true" || text == "false") {
        // Only the lower-case words "true" and "false" are accepted.
        values.set(key, text == "true");
        return std::nullopt;
      }
      return "\"" + key + "\" ist ein Schalter: true oder false, nicht \"" + std::string(text) + "\".";
    case ParamType::Text:
      // Text is taken as given, without trimming.
      values.set(key, std::string(text));
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> rangeWarning(const TemplateDef& def, std::string_view key, double value) {
  const ParamDef* p = lastDefinition(def, key);
  // Only number parameters are checked, and both bounds are inclusive.
  if (!p || p->type != ParamType::Number || (value >= p->min && value <= p->max)) return std::nullopt;
  return "Hinweis: " + std::string(key) + " = " + numberText(value) + " liegt außerhalb von " + numberText(p->min) +
         " … " + numberText(p->max) + "; die Vorlage passt den Wert an.";
}

// Width and depth come from result.size; the height is the span in z of all non-empty part boxes,
// so parts spanning 0–3 and 2–8 mm give 8 mm, and no non-empty part gives 0.
std::string sizeText(const BuildResult& result) {
  geo::Box box;
  for (const ModelPart& p : result.parts) {
    const geo::Box b = p.solid.boundingBox();
    if (b.isEmpty()) continue;
    if (box.isEmpty()) {
      box = b;
      continue;
    }
    box.min.z = std::min(box.min.z, b.min.z);
    box.max.z = std::max(box.max.z, b.max.z);
  }
  const double height = box.isEmpty() ? 0 : box.max.z - box.min.z;
  return formatGermanOneDecimal(result.size.w) + " × " + formatGermanOneDecimal(result.size.h) + " × " +
         formatGermanOneDecimal(height) + " mm";
}

double volumeCm3(const BuildResult& result) {
  double v = 0;
  for (const ModelPart& p : result.parts) v += p.solid.volume();
  // Divides by 1000 to turn the summed mm³ into cm³, so 12500 becomes 12,5 cm³ in the report.
  return v / 1000;
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Runs over the program's own catalogue; the other overload takes any template list.
  return run(args, out, err, catalogue());
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        const std::vector<TemplateDef>& templates) {
  // An empty command line prints the usage to `err` and returns the usage status.
  if (args.empty()) {
    err << kUsage;
    return kExitUsage;
  }
  const std::string& command = args[0];
  if (command == "-h" || command == "--help" || command == "help") {
    out << kUsage;
    return kExitOk;
  }
  if (command == "list") {
    // "list" takes no further argument.
    if (args.size() != 1) {
      err << "Aufruf: kantholz-cli list\n";
      return kExitUsage;
    }
    return listTemplates(templates, out);
  }
  // These commands receive the full argument list, including the command word, and check their own
  // arguments.
  if (command == "params") return listParams(templates, args, out, err);
  if (command == "build") return buildCommand(templates, args, out, err);
  if (command == "check") return checkCommand(templates, args, out, err);
  err << "Unbekannter Befehl \"" << command << "\". Hilfe: kantholz-cli --help\n";
  return kExitUsage;
}

}  // namespace kantholz::cli
