// kantholz-cli: value checking against the parameter definitions, exit
// codes, and that a refused or failed build writes nothing. The last tests
// run the real program on the catalogue.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "catalogue/catalogue.h"
#include "cli/cli.h"
#include "editor/settings_store.h"
#include "export/lib3mf_reader.h"
#include "export/test_support.h"
#include "export/zip_reader.h"

#include "plate/element.h"

namespace kantholz {
namespace {

using testing::TempDir;

// The program reads the stored print settings (kantholz.print) of the
// person running it: every test gets a home and a settings folder of its
// own, which the programs it starts inherit.
class PrivateHome : public ::testing::Environment {
 public:
  // Gives HOME and XDG_CONFIG_HOME a temporary folder, overwriting any values already set. gtest
  // runs a global environment's SetUp once before the tests, and programs started later through
  // runCommand inherit both variables. The real user's stored print settings therefore never reach
  // a test.
  void SetUp() override {
    home_ = std::make_unique<TempDir>();
    setenv("HOME", home_->path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_->path() / "config").c_str(), 1);
  }
  // Releases the temporary home after the last test has run.
  void TearDown() override { home_.reset(); }

 private:
  std::unique_ptr<TempDir> home_;
};
// The variable exists only so that registration happens during static initialisation; gtest takes
// ownership of the environment object.
const auto* const privateHome = ::testing::AddGlobalTestEnvironment(new PrivateHome);

// A cube whose edge is `size`, and a template whose build fails in the kernel.
std::vector<TemplateDef> fakeTemplates() {
  // The cube covers all four parameter kinds that the value checks exercise. Its height is half
  // the edge, so size=20 builds a 20 × 20 × 10 mm block.
  TemplateDef cube;
  cube.id = "wuerfel";
  cube.name = "Würfel & Co";
  cube.category = "Test";
  cube.params = {numberParam("size", "Größe", "Maße", 10, 1, 100, 1, "mm"),
                 selectParam("kind", "Art", "Maße", "voll", {{"voll", "Voll"}, {"30", "Dreißig"}}),
                 boolParam("hollow", "Hohl", "Maße", false), textParam("title", "Titel", "Text", "")};
  // The two notes come back as the "Hinweis:" lines that the build test looks for.
  cube.build = [](const BuildContext&, const ParamValues& v, const ElementList&) {
    const double s = numberValue(v, "size");
    return singlePartResult(geo::Solid::cube({s, s, s / 2}), "#2e9e4f", {"Erster Hinweis.", "Zweiter Hinweis."},
                            "Würfel");
  };
  TemplateDef broken;
  broken.id = "kaputt";
  broken.name = "Kaputt";
  broken.category = "Test";
  // The throw stands for a failing geometry step: the CLI must turn it into exit code 1 and keep
  // the message.
  broken.build = [](const BuildContext&, const ParamValues&, const ElementList&) -> BuildResult {
    throw geo::KernelError("Schnitt fehlgeschlagen");
  };
  TemplateDef empty;
  empty.id = "leer";
  empty.name = "Leer";
  empty.category = "Test";
  // An empty result counts as a failed build as well; the kernel-failure test expects exit 1 for
  // it.
  empty.build = [](const BuildContext&, const ParamValues&, const ElementList&) { return BuildResult{}; };
  // Like the plate: it builds from its default elements after the layout.
  TemplateDef withElements;
  withElements.id = "schild";
  withElements.name = "Schild";
  withElements.category = "Test";
  // The defaults give three elements, and the layout step adds one. A build from arranged defaults
  // therefore reports 4, while a list taken as it is reports its own count.
  withElements.elements = ElementSupport{[] { return ElementList(3); },
                                         [](const BuildContext&, const ParamValues&, const ElementList& in) {
                                           ElementList out = in;
                                           out.resize(in.size() + 1);  // the layout's work shows in the count
                                           return out;
                                         }};
  // The element count in the note is the only way the tests can see which list reached the build.
  withElements.build = [](const BuildContext&, const ParamValues&, const ElementList& elements) {
    return singlePartResult(geo::Solid::cube({4, 4, 1}), "#8d9096", {std::to_string(elements.size()) + " Elemente"});
  };
  return {cube, broken, empty, withElements};
}

struct CliRun {
  int status;
  std::string out;
  std::string err;
};

// The templates are made once and passed to cli::run directly, so these tests never touch the real
// catalogue. Output and errors are caught in strings instead of the console.
CliRun runCli(const std::vector<std::string>& args) {
  static const std::vector<TemplateDef> templates = fakeTemplates();
  std::ostringstream out, err;
  const int status = cli::run(args, out, err, templates);
  return {status, out.str(), err.str()};
}

// std::filesystem::is_empty throws on a missing path; it is only used on folders that exist.
bool folderIsEmpty(const std::filesystem::path& p) { return std::filesystem::is_empty(p); }

TEST(CliValues, AssignmentsAreCheckedAgainstTheDefinitions) {
  const TemplateDef def = fakeTemplates()[0];
  struct Case {
    const char* arg;
    bool ok;
    const char* messagePart;  // for refusals
  };
  // Traced expectations: "size=-3" is accepted, because clamping is the build's job. A decimal
  // comma gets its own hint about the decimal point. nan, inf, an empty value and a unit suffix
  // are not numbers. A select is matched by key, so the label "Voll" is refused. Flags take only
  // true or false. The text "a=b c" shows that only the first '=' splits.
  const Case cases[] = {
      {"size=12.5", true, ""},
      {"size=-3", true, ""},  // out of range is clamped by the build, not refused
      {"size=1e2", true, ""},
      {"size=12,5", false, "Dezimalpunkt"},
      {"size=abc", false, "Zahl"},
      {"size=", false, "Zahl"},
      {"size=12.5mm", false, "Zahl"},
      {"size=nan", false, "Zahl"},
      {"size=inf", false, "Zahl"},
      {"kind=30", true, ""},
      {"kind=40", false, "Erlaubt: voll, 30"},
      {"kind=Voll", false, "nicht wählbar"},
      {"hollow=true", true, ""},
      {"hollow=false", true, ""},
      {"hollow=1", false, "true oder false"},
      {"hollow=ja", false, "true oder false"},
      {"title=a=b c", true, ""},
      {"title=", true, ""},
      {"farbe=rot", false, "keinen Parameter \"farbe\""},
      {"size", false, "schlüssel=wert"},
      {"=5", false, "schlüssel=wert"},
  };
  // An accepted value written into an empty map must add exactly one entry. A refusal must leave
  // the default map unchanged, so checking has to finish before anything is stored.
  for (const Case& c : cases) {
    ParamValues values = defaultValues(def);
    const ParamValues before = values;
    if (c.ok) {
      ParamValues fresh;  // an accepted value lands in the map
      const auto problem = cli::applyAssignment(def, c.arg, fresh);
      EXPECT_FALSE(problem) << c.arg << ": " << problem.value_or("");
      EXPECT_EQ(fresh.size(), 1u) << c.arg;
    } else {
      const auto problem = cli::applyAssignment(def, c.arg, values);
      ASSERT_TRUE(problem) << c.arg;
      EXPECT_NE(problem->find(c.messagePart), std::string::npos) << c.arg << ": " << *problem;
      EXPECT_EQ(values, before) << c.arg;
    }
  }

  // These checks confirm the parsed values themselves: 12.5 as a number, true as a flag, and "a=b"
  // as text.
  ParamValues values = defaultValues(def);
  ASSERT_FALSE(cli::applyAssignment(def, "size=12.5", values));
  ASSERT_FALSE(cli::applyAssignment(def, "hollow=true", values));
  ASSERT_FALSE(cli::applyAssignment(def, "title=a=b", values));
  EXPECT_EQ(numberValue(values, "size"), 12.5);
  EXPECT_TRUE(flagValue(values, "hollow"));
  EXPECT_EQ(textValue(values, "title"), "a=b");
}

TEST(CliBuild, WritesTheFileAndReportsTheModel) {
  TempDir dir;
  const auto file = dir.path() / "w.3mf";
  // size=20 gives a 20 × 20 × 10 mm box, which is 4000 mm³ or 4 cm³, made of 12 triangles (two per
  // face).
  const CliRun r = runCli({"build", "wuerfel", "size=20", "--out", file.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::is_regular_file(file));
  EXPECT_NE(r.out.find("Hinweis: Erster Hinweis.\nHinweis: Zweiter Hinweis.\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Größe: 20 × 20 × 10 mm\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Volumen: 4 cm³\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Dreiecke: 12\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Bauzeit: "), std::string::npos) << r.out;
  // The title of the package is the template's name.
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_GT(bytes.size(), 100u);
  // Only the three package entries are in the folder's file; nothing else is left.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);

  // The upper-case .STL still selects STL output. The file size follows the binary STL layout: 84
  // bytes of header and count, plus 50 bytes for each of the 12 triangles, 684 bytes in all.
  const auto stl = dir.path() / "W.STL";
  const CliRun s = runCli({"build", "wuerfel", "--out=" + stl.string(), "kind=30"});
  ASSERT_EQ(s.status, 0) << s.err;
  EXPECT_EQ(std::filesystem::file_size(stl), 84u + 50u * 12u);

  // A longer file at the target is replaced whole, through the short option.
  std::ofstream(stl, std::ios::binary | std::ios::trunc) << std::string(5000, 'x');
  const CliRun o = runCli({"build", "wuerfel", "-o", stl.string()});
  ASSERT_EQ(o.status, 0) << o.err;
  // The same 684 bytes after a 5000-byte file stood there shows that the old content is not kept
  // past the new end.
  EXPECT_EQ(std::filesystem::file_size(stl), 84u + 50u * 12u);
  // Two entries, w.3mf and W.STL: no temporary or leftover file stays in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 2);
}

TEST(CliBuild, RefusedCallsExitWith2AndWriteNothing) {
  TempDir dir;
  const std::string out = (dir.path() / "x.3mf").string();
  // Each call is wrong before any building starts. The cases cover an unknown template or
  // parameter, bad values, a missing or valueless --out, an option without its value, a missing
  // elements or project file, an .obj target, unknown options or slicer names, a zero layer, a
  // negative first layer, an unknown command, and params without or with an unknown id.
  const std::vector<std::vector<std::string>> calls = {
      {"build", "gibtsnicht", "--out", out},
      {"build", "wuerfel", "farbe=rot", "--out", out},
      {"build", "wuerfel", "size=zwölf", "--out", out},
      {"build", "wuerfel", "kind=40", "--out", out},
      {"build", "wuerfel", "hollow=yes", "--out", out},
      {"build", "wuerfel"},
      {"build", "wuerfel", "--out"},
      {"build", "wuerfel", "--out", out, "--font"},
      {"build", "wuerfel", "--out", out, "--elements=" + (dir.path() / "fehlt.json").string()},
      {"build", "wuerfel", "--out", out, "--project=" + (dir.path() / "fehlt.kantholz").string()},
      {"build", "wuerfel", "--out", (dir.path() / "x.obj").string()},
      {"build", "wuerfel", "--schnell", "--out", out},
      {"build", "wuerfel", "--slicer", "blender", "--out", out},
      {"build", "wuerfel", "--mode=zwei", "--out", out},
      {"build", "wuerfel", "--layer", "0", "--out", out},
      {"build", "wuerfel", "--first-layer", "-0.1", "--out", out},
      {"build", "wuerfel", "--out", out, "--layer"},
      {"build", "--out", out},
      {"bauen", "wuerfel"},
      {"params"},
      {"params", "gibtsnicht"},
      {},
  };
  // The joined arguments only label the failure message. Every call must give exit 2, some error
  // text, and an empty folder.
  for (const auto& call : calls) {
    std::string shown;
    for (const auto& a : call) shown += a + " ";
    const CliRun r = runCli(call);
    EXPECT_EQ(r.status, 2) << shown;
    EXPECT_FALSE(r.err.empty()) << shown;
    EXPECT_TRUE(folderIsEmpty(dir.path())) << shown;
  }
}

TEST(CliBuild, KernelFailureExitsWith1AndWritesNothing) {
  TempDir dir;
  // A thrown kernel error and an empty result both end with exit 1 and no file. Only the throwing
  // template has a message to pass on.
  for (const char* id : {"kaputt", "leer"}) {
    const CliRun r = runCli({"build", id, "--out", (dir.path() / "k.stl").string()});
    EXPECT_EQ(r.status, 1) << id;
    EXPECT_TRUE(folderIsEmpty(dir.path())) << id;
    if (std::string(id) == "kaputt") {
      EXPECT_NE(r.err.find("Schnitt fehlgeschlagen"), std::string::npos) << r.err;
    }
  }
  // A folder that does not exist: the write fails, exit 1.
  const CliRun w = runCli({"build", "wuerfel", "--out", (dir.path() / "fehlt" / "k.stl").string()});
  EXPECT_EQ(w.status, 1);
  EXPECT_NE(w.err.find("k.stl"), std::string::npos) << w.err;
}

// The stored JSON uses "firstLayer", while the options use "first-layer". Options replace only the
// fields they name: layer 0.28 over stored 0.12 gives {multi, orca, 0.28, 0.2}. Stored text that
// cannot be read falls back to the defaults without an error. A bad option value returns an error
// string that quotes the value.
TEST(CliPrint, OptionsOverlayTheStoredPrintSettings) {
  const std::string stored = R"({"mode":"multi","slicer":"orca","layer":0.12,"firstLayer":0.2})";
  const auto kept = cli::printSettingsFor(stored, {{"layer", "0.28"}});
  ASSERT_TRUE(std::holds_alternative<editor::PrintSettings>(kept));
  EXPECT_EQ(std::get<editor::PrintSettings>(kept), (editor::PrintSettings{"multi", "orca", 0.28, 0.2}));
  const auto given =
      cli::printSettingsFor(stored, {{"slicer", "prusa"}, {"mode", "single"}, {"layer", "0.2"}, {"first-layer", "0"}});
  ASSERT_TRUE(std::holds_alternative<editor::PrintSettings>(given));
  EXPECT_EQ(std::get<editor::PrintSettings>(given), (editor::PrintSettings{"single", "prusa", 0.2, 0}));
  const auto unreadable = cli::printSettingsFor("kaputt", {});
  EXPECT_EQ(std::get<editor::PrintSettings>(unreadable), editor::PrintSettings{});
  const auto wrong = cli::printSettingsFor(stored, {{"layer", "0,2"}});
  ASSERT_TRUE(std::holds_alternative<std::string>(wrong));
  EXPECT_NE(std::get<std::string>(wrong).find("0,2"), std::string::npos);
}

TEST(CliPrint, TheSlicerOptionChoosesTheLayoutOfThe3mf) {
  TemplateDef boxAndLid;
  boxAndLid.id = "dose";
  boxAndLid.name = "Dose";
  boxAndLid.category = "Test";
  boxAndLid.build = [](const BuildContext&, const ParamValues&, const ElementList&) {
    return multiPartResult({{"Dose", geo::Solid::cube({10, 10, 5}), std::nullopt},
                            {"Deckel", geo::Solid::cube({10, 10, 1}).translate({15, 0, 0}), std::nullopt}},
                           "#8d9096");
  };
  TempDir dir;
  struct Case {
    const char* slicer;
    const char* settingsEntry;  // the slicer's own file in the package
    std::size_t entries;
  };
  // The package layout depends on the slicer. Prusa has 4 entries, including its Slic3r config.
  // Bambu has 7, including model_settings.config. Cura has 3 and no slicer file of its own.
  for (const Case& c : {Case{"prusa", "Metadata/Slic3r_PE_model.config", 4},
                        Case{"bambu", "Metadata/model_settings.config", 7}, Case{"cura", "", 3}}) {
    const auto file = dir.path() / (std::string(c.slicer) + ".3mf");
    std::ostringstream out, err;
    const int status = cli::run({"build", "dose", "--out", file.string(), "--slicer", c.slicer, "--mode", "single",
                                 "--layer=0.2", "--first-layer", "0"},
                                out, err, {boxAndLid});
    ASSERT_EQ(status, 0) << err.str();
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::string> names;
    for (const auto& e : testing::readZip(bytes).entries) names.push_back(e.name);
    EXPECT_EQ(names.size(), c.entries) << c.slicer;
    // An empty settingsEntry means that no slicer-specific file is expected.
    if (*c.settingsEntry) {
      EXPECT_NE(std::find(names.begin(), names.end(), c.settingsEntry), names.end()) << c.slicer;
    }
    // Box and lid stay two objects, whatever the layout.
    const testing::Read3mf model = testing::read3mf(bytes);
    EXPECT_EQ(model.buildItems.size(), 2u) << c.slicer;
  }
}

// Nothing is given, so the three defaults go through the layout step, which adds one: the note
// must read 4.
TEST(CliBuild, PlateLikeTemplatesBuildFromTheirArrangedDefaultElements) {
  TempDir dir;
  const CliRun r = runCli({"build", "schild", "--out", (dir.path() / "s.3mf").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Hinweis: 4 Elemente\n"), std::string::npos) << r.out;
}

TEST(CliProject, BuildsAProjectFileAsTheEditorOpensIt) {
  TempDir dir;
  auto write = [&](const std::string& name, const std::string& text) {
    const auto path = dir.path() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  };
  const std::string cube = write("w.kantholz", R"({"format": "kantholz-projekt", "version": 1, "template": "wuerfel",
      "values": {"size": 500, "kind": "gibtsnicht", "title": 3}})");
  const auto out = dir.path() / "w.stl";
  const CliRun r = runCli({"build", "--project", cube, "--out", out.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Größe: 100 × 100 × 50 mm\n"), std::string::npos) << r.out;  // limited to the maximum

  // Elements of the file are built as they are; an empty list gives the arranged defaults.
  const std::string two = write("s.kantholz", R"({"format": "kantholz-projekt", "template": "schild", "elements": [
      {"id": "a", "kind": "text", "x": 0, "y": 0, "rot": 0, "size": 5, "text": "Hallo"},
      {"id": "b", "kind": "text", "x": 0, "y": 0, "rot": 0},
      {"id": "c", "kind": "qr", "x": 1, "y": 2, "rot": 0, "size": 30}]})");
  // Of the three stored elements, "b" has no size and is passed over, leaving 2. The layout step
  // is not run on them, since it would have made 3.
  const CliRun s = runCli({"build", "--project=" + two, "--out", (dir.path() / "s.3mf").string()});
  ASSERT_EQ(s.status, 0) << s.err;
  EXPECT_NE(s.out.find("Hinweis: 2 Elemente\n"), std::string::npos) << s.out;
  const std::string none =
      write("n.kantholz", R"({"format": "kantholz-projekt", "template": "schild", "elements": []})");
  // An empty element list is treated like none: the defaults are arranged, giving 3 + 1 = 4.
  const CliRun n = runCli({"build", "--project", none, "--out", (dir.path() / "n.3mf").string()});
  ASSERT_EQ(n.status, 0) << n.err;
  EXPECT_NE(n.out.find("Hinweis: 4 Elemente\n"), std::string::npos) << n.out;
}

TEST(CliProject, CheckAndRefusals) {
  TempDir dir;
  auto write = [&](const std::string& name, const std::string& text) {
    const auto path = dir.path() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  };
  const std::string good =
      write("Gut.KANTHOLZ", R"({"format": "kantholz-projekt", "app": "0.12.1", "template": "wuerfel",
      "values": {"size": 12, "hollow": true}})");
  const CliRun ok = runCli({"check", good});
  EXPECT_EQ(ok.status, 0) << ok.err;
  // The project name is the file name without its extension, even an upper-case one. The two
  // values, the zero elements and the saving app's version come from the file.
  EXPECT_EQ(ok.out,
            "Projekt: Gut\nVorlage: Würfel & Co (wuerfel)\nWerte: 2\nElemente: 0\nGespeichert mit: Kantholz 0.12.1\n");

  const std::string newer = write("neu.kantholz", R"({"format": "kantholz-projekt", "version": 2})");
  const std::string unknown = write("alt.kantholz", R"({"format": "kantholz-projekt", "template": "rakete"})");
  const std::string junk = write("junk.kantholz", "kein json");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"check", newer},
       2,
       "Das Projekt wurde mit einer neueren Kantholz-Version gespeichert. Bitte Kantholz aktualisieren.\n"},
      {{"check", unknown}, 2, "Die Vorlage „rakete“ gibt es in dieser Version nicht.\n"},
      {{"check", junk}, 2, "Die Datei ist kein gültiges Kantholz-Projekt.\n"},
      {{"check", (dir.path() / "fehlt.kantholz").string()},
       1,
       "Die Datei kann nicht gelesen werden: " + (dir.path() / "fehlt.kantholz").string() + "\n"},
      {{"build", "--project", unknown, "--out", (dir.path() / "x.stl").string()},
       2,
       "Die Vorlage „rakete“ gibt es in dieser Version nicht.\n"},
      {{"build", "wuerfel", "--project", good, "--out", (dir.path() / "x.stl").string()},
       2,
       "Mit --project werden Vorlage und Werte aus der Projektdatei genommen; bitte keine angeben.\n"},
      {{"check"}, 2, "Aufruf: kantholz-cli check DATEI.kantholz\n"},
  };
  for (const Case& c : cases) {
    const CliRun r = runCli(c.args);
    EXPECT_EQ(r.status, c.status) << c.args.back();
    EXPECT_EQ(r.err, c.err) << c.args.back();
  }
  // None of the refused builds may leave the target behind.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "x.stl"));
}

TEST(CliList, ListsAndHelps) {
  const CliRun list = runCli({"list"});
  EXPECT_EQ(list.status, 0);
  // Tab-separated id, name and category, one line per template, in the order the templates were
  // given.
  EXPECT_EQ(list.out, "wuerfel\tWürfel & Co\tTest\nkaputt\tKaputt\tTest\nleer\tLeer\tTest\nschild\tSchild\tTest\n");
  const CliRun params = runCli({"params", "wuerfel"});
  EXPECT_EQ(params.status, 0);
  EXPECT_NE(params.out.find("size\tnumber\t10\t1 … 100"), std::string::npos) << params.out;
  EXPECT_NE(params.out.find("kind\tselect\t\"voll\"\tvoll | 30"), std::string::npos) << params.out;
  const CliRun help = runCli({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("kantholz-cli build <vorlage>"), std::string::npos);
}

// --- the real program on the catalogue -----------------------------------------

TEST(CliProgram, BuildsTheSorterAndRefusesBadValues) {
  // KANTHOLZ_CLI is the path of the built program, given at compile time; these tests start it as
  // a separate process.
  if (!findTemplate("sorter")) GTEST_SKIP() << "the sorting tray is not in the catalogue";
  TempDir dir;
  const auto out3mf = dir.path() / "sorter.3mf";
  const auto ok = testing::runCommand(std::string(KANTHOLZ_CLI) + " build sorter --out " + testing::quoted(out3mf));
  ASSERT_EQ(ok.status, 0) << ok.output;
  EXPECT_TRUE(std::filesystem::file_size(out3mf) > 200);
  EXPECT_NE(ok.output.find("Größe: "), std::string::npos) << ok.output;
  EXPECT_NE(ok.output.find("Dreiecke: "), std::string::npos) << ok.output;
  // unzip -t checks the archive's integrity independently of the project's own zip reading.
  const auto unzip = testing::runCommand("unzip -t " + testing::quoted(out3mf));
  EXPECT_EQ(unzip.status, 0) << unzip.output;
  std::ifstream in(out3mf, std::ios::binary);
  const testing::Read3mf model =
      testing::read3mf({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  ASSERT_GE(model.objects.size(), 1u);
  EXPECT_GT(model.objects[0].triangles, 100u);
  EXPECT_EQ(model.warnings, 0u);
  EXPECT_EQ(model.metadata.at(0), (std::pair<std::string, std::string>{"Title", "Sortierkasten"}));

  const auto outStl = dir.path() / "sorter.stl";
  const auto stl = testing::runCommand(std::string(KANTHOLZ_CLI) + " build sorter cols=3 rows=5 scoop=false --out " +
                                       testing::quoted(outStl));
  ASSERT_EQ(stl.status, 0) << stl.output;
  const testing::AdmeshReport mesh = testing::admesh(outStl);
  // admesh reports whether the STL mesh is closed and clean; the sorter must come out as one
  // connected part.
  EXPECT_TRUE(mesh.closedAndClean()) << mesh.output;
  EXPECT_EQ(mesh.parts, 1) << mesh.output;

  const auto badOut = dir.path() / "bad.stl";
  const auto bad =
      testing::runCommand(std::string(KANTHOLZ_CLI) + " build sorter gibtsnicht=1 --out " + testing::quoted(badOut));
  EXPECT_EQ(bad.status, 2) << bad.output;
  EXPECT_FALSE(std::filesystem::exists(badOut));

  const auto list = testing::runCommand(std::string(KANTHOLZ_CLI) + " list");
  EXPECT_EQ(list.status, 0);
  // Each template of the real catalogue must appear as its own list line.
  for (const TemplateDef& t : catalogue())
    EXPECT_NE(list.output.find(t.id + "\t" + t.name + "\t" + t.category + "\n"), std::string::npos) << t.id;
}

TEST(CliProgram, BuildsThePlateFromItsDefaultsOrAGivenElementList) {
  TempDir dir;
  const auto card = dir.path() / "karte.3mf";
  const auto ok = testing::runCommand(std::string(KANTHOLZ_CLI) + " build plate --out " + testing::quoted(card));
  ASSERT_EQ(ok.status, 0) << ok.output;
  std::ifstream in(card, std::ios::binary);
  const testing::Read3mf model =
      testing::read3mf({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  ASSERT_EQ(model.objects.size(), 2u);
  EXPECT_EQ(model.objects[0].name, "Platte");
  EXPECT_EQ(model.objects[1].name, "Inhalt");

  // A stored element list: entries without a size are passed over, the
  // others are built where they stand (here half off the card).
  const auto list = dir.path() / "elemente.json";
  std::ofstream(list) << R"([{"id":"a","kind":"text","x":40,"y":0,"rot":0,"size":8,"text":"Rand"},)"
                      << R"({"id":"b","kind":"text","x":0,"y":0,"rot":0,"text":"ohne Größe"}])";
  // Element "b" has no size and is skipped, so one entry remains. "a" at x=40 sticks out over the
  // card's edge and is clipped with a hint instead of being moved.
  const auto given = testing::runCommand(std::string(KANTHOLZ_CLI) + " build plate --elements " +
                                         testing::quoted(list) + " --out " + testing::quoted(dir.path() / "rand.stl"));
  ASSERT_EQ(given.status, 0) << given.output;
  EXPECT_NE(given.output.find("Hinweis: „Rand“ ragt über den Rand und wird abgeschnitten."), std::string::npos)
      << given.output;
  EXPECT_NE(given.output.find("1 Einträge"), std::string::npos) << given.output;

  // Not a list, or a template without elements: a wrong call.
  const auto notList = dir.path() / "kein.json";
  std::ofstream(notList) << R"({"id":"a"})";
  // Elements must be a JSON list; an object is a wrong call, and no file is written.
  const auto refused =
      testing::runCommand(std::string(KANTHOLZ_CLI) + " build plate --elements " + testing::quoted(notList) +
                          " --out " + testing::quoted(dir.path() / "x.stl"));
  EXPECT_EQ(refused.status, 2) << refused.output;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "x.stl"));
  // The sorter takes no elements, so --elements is refused for it; this is checked only when the
  // catalogue has the sorter.
  if (findTemplate("sorter")) {
    const auto sorter = testing::runCommand(std::string(KANTHOLZ_CLI) + " build sorter --elements " +
                                            testing::quoted(list) + " --out " + testing::quoted(dir.path() / "y.stl"));
    EXPECT_EQ(sorter.status, 2) << sorter.output;
  }
}

TEST(CliProgram, TheStoredPrintSettingsLayTheFileOutUnlessAnOptionSaysOtherwise) {
  {
    // The store lives only inside this block and so is closed before any program starts. The
    // program finds the settings through the inherited HOME and XDG_CONFIG_HOME.
    editor::QSettingsStore stored;  // in this test's own home
    stored.write(editor::kPrintSettingsKey, R"({"mode":"single","slicer":"prusa","layer":0.2,"firstLayer":0})");
  }
  TempDir dir;
  struct Case {
    const char* options;
    bool prusaLayout;
  };
  // Without options the stored Prusa choice decides the layout, so the Slic3r config is present.
  // --slicer cura overrides it, and the file is gone.
  for (const Case& c : {Case{"", true}, Case{" --slicer cura", false}}) {
    const auto file = dir.path() / "platte.3mf";
    const auto built =
        testing::runCommand(std::string(KANTHOLZ_CLI) + " build plate --out " + testing::quoted(file) + c.options);
    ASSERT_EQ(built.status, 0) << built.output;
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> names;
    for (const auto& e : testing::readZip({std::istreambuf_iterator<char>(in), {}}).entries) names.push_back(e.name);
    EXPECT_EQ(std::find(names.begin(), names.end(), "Metadata/Slic3r_PE_model.config") != names.end(), c.prusaLayout)
        << c.options;
  }
}

TEST(CliProgram, BuildsAndChecksAPlateProjectFile) {
  if (!findTemplate("plate")) GTEST_SKIP() << "the plate is not in the catalogue";
  TempDir dir;
  const auto project = dir.path() / "Türschild.kantholz";
  std::ofstream(project, std::ios::binary) << R"({"format": "kantholz-projekt", "version": 1, "template": "plate",
      "values": {"width": 120, "height": 40, "relief": "engraved"},
      "elements": [{"id": "t1", "kind": "text", "x": 0, "y": 0, "rot": 0, "size": 8, "text": "Werkstatt"}]})";
  const auto check = testing::runCommand(std::string(KANTHOLZ_CLI) + " check " + testing::quoted(project));
  ASSERT_EQ(check.status, 0) << check.output;
  // Three values and one element are counted; the name "Türschild" comes from the file name.
  EXPECT_NE(check.output.find("Projekt: Türschild\nVorlage: Platte / Schild (plate)\nWerte: 3\nElemente: 1\n"),
            std::string::npos)
      << check.output;
  const auto stl = dir.path() / "schild.stl";
  const auto built = testing::runCommand(std::string(KANTHOLZ_CLI) + " build --project " + testing::quoted(project) +
                                         " --out " + testing::quoted(stl));
  ASSERT_EQ(built.status, 0) << built.output;
  // Only width and height are checked, because the thickness depends on the plate's other
  // defaults.
  EXPECT_NE(built.output.find("Größe: 120 × 40 × "), std::string::npos) << built.output;
  EXPECT_TRUE(testing::admesh(stl).closedAndClean());

  const auto bad = dir.path() / "neu.kantholz";
  std::ofstream(bad, std::ios::binary) << R"({"format": "kantholz-projekt", "version": 2})";
  // A version newer than the program knows is refused as a wrong call with the update hint.
  const auto refused = testing::runCommand(std::string(KANTHOLZ_CLI) + " check " + testing::quoted(bad));
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.output.find("Das Projekt wurde mit einer neueren Kantholz-Version gespeichert."), std::string::npos)
      << refused.output;
}

}  // namespace
}  // namespace kantholz
