// Export from the editor: the parts dialog, file names, the save and folder
// dialogs, the files written and the toasts; and how a folder and a file
// name make a path.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "editor/editor_app.h"
#include "editor/fakes.h"
#include "editor/save_files.h"
#include "export/zip_reader.h"

namespace kantholz::editor {
namespace {

using testing::waitFor;

// Answers every dialog at once with what the test set, and remembers what it
// was asked. (The answers go out as copies: QCoro moves from an lvalue given
// to co_return.)
struct FakeExportPort : ExportPort {
  // Left empty, each answer works as a cancelled dialog, which
  // ACancelledDialogWritesNothingAndSaysNothing relies on for the save path and the folder.
  std::optional<ExportChoice> choice;
  std::optional<std::string> savePath;
  std::optional<std::string> folder;

  std::vector<std::string> asked;  // "parts", "save", "folder", in order
  std::vector<ExportGroupRow> rows;
  std::string formatLabel;
  std::string defaultName;
  SaveFilter filter;
  std::string folderTitle;

  // Keeps the rows and the format label, so tests can check what the parts dialog was offered.
  QCoro::Task<std::optional<ExportChoice>> chooseParts(std::vector<ExportGroupRow> r, std::string label) override {
    asked.push_back("parts");
    rows = std::move(r);
    formatLabel = std::move(label);
    co_return std::optional<ExportChoice>(choice);
  }
  QCoro::Task<std::optional<std::string>> chooseSavePath(std::string name, SaveFilter f) override {
    asked.push_back("save");
    defaultName = std::move(name);
    filter = std::move(f);
    co_return std::optional<std::string>(savePath);
  }
  QCoro::Task<std::optional<std::string>> chooseFolder(std::string title) override {
    asked.push_back("folder");
    folderTitle = std::move(title);
    co_return std::optional<std::string>(folder);
  }
};

// A sign with a stand: the group "Schild" of two colours and the stand.
TemplateDef signTemplate() {
  // Three parts: the plate and the content share the group "Schild", and the stand has no group.
  // It is offered on its own under its part name, "Standfuß". Each part also gets a display entry,
  // and the size is width × 60.
  TemplateDef def;
  def.id = "sign";
  def.name = "Schild & Fuß";
  def.params = {numberParam("width", "Breite", "Maße", 40, 10, 100, 1, "mm")};
  def.build = [](const BuildContext&, const ParamValues& v, const ElementList&) {
    const double w = numberValue(v, "width");
    BuildResult r;
    r.parts.push_back({"Platte", "#F2F1EC", "Schild", geo::Solid::cube({w, 30, 2})});
    r.parts.push_back({"Inhalt", "#1E1F22", "Schild", geo::Solid::cube({10, 10, 1}).translate({5, 5, 2})});
    // A height of 2.75 appears in the stand's row as 2,8: one decimal with a comma.
    r.parts.push_back({"Standfuß", "#F2F1EC", std::nullopt, geo::Solid::cube({w, 20, 2.75}).translate({0, 40, 0})});
    for (const ModelPart& p : r.parts) r.display.push_back({p.color, p.solid, std::nullopt, false});
    r.size = {w, 60};
    return r;
  };
  return def;
}

// Reads the whole file as bytes. A missing file gives an empty string, so a check on it fails
// instead of throwing.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The largest x of any vertex of a binary STL.
float stlMaxX(const std::string& bytes) {
  // A binary STL holds an 80-byte header and a uint32 triangle count, followed by 50 bytes per
  // triangle: a 12-byte normal, three 12-byte vertices whose x comes first, and 2 spare bytes.
  std::uint32_t n = 0;
  std::memcpy(&n, bytes.data() + 80, 4);
  // Starts far below any real coordinate, so the first vertex replaces it. A file with no
  // triangles gives back this value.
  float maxX = -1e30f;
  for (std::uint32_t t = 0; t < n; ++t)
    for (int corner = 0; corner < 3; ++corner) {
      float x = 0;
      // memcpy reads each float from any offset without an aligned access.
      std::memcpy(&x, bytes.data() + 84 + 50 * t + 12 + 12 * corner, 4);
      maxX = std::max(maxX, x);
    }
  return maxX;
}

// The same ownership order as the editor tests applies: the probe comes before the templates, and
// app is destroyed first.
class ExportTest : public ::testing::Test {
 protected:
  // The export port is set before select, so any export after opening reaches the fake dialogs.
  void open(const TemplateDef& def, std::unique_ptr<BuildRunner> runner = std::make_unique<SynchronousRunner>()) {
    app = std::make_unique<EditorApp>(BuildContext{}, settings, preview, view, toast, EditorTiming{60000, 60000},
                                      std::move(runner));
    app->setExportPort(&port);
    app->select(def);
  }
  // Opens the gate first, because a build held there must finish before the editor can be
  // destroyed.
  void TearDown() override {
    probe.gate.open();
    app.reset();
  }
  std::string inDir(const std::string& name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }
  std::vector<std::string> filesInDir() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path().toStdString()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The fake port answers without waiting, so QCoro::waitFor returns once the export, and any
  // build it waits for, is done.
  void exportAs(ExportFormat format) { QCoro::waitFor(app->exportModel(format)); }

  // Expected file names hold today's UTC date, read once per test.
  const std::string date = utcDateToday();
  QTemporaryDir dir;
  testing::TemplateProbe probe;
  TemplateDef box = testing::boxTemplate(probe);
  TemplateDef sign = signTemplate();
  MemorySettingsStore settings;
  testing::FakePreview preview;
  testing::FakeView view;
  testing::FakeToast toast;
  FakeExportPort port;
  std::unique_ptr<EditorApp> app;
};

// A single part skips the parts dialog. The name is built as kantholz-<template id>-<date>.stl,
// and one cube makes 12 triangles: 84 + 50 × 12 bytes.
TEST_F(ExportTest, AModelOfOnePartGoesStraightToTheSaveDialog) {
  open(box);
  port.savePath = inDir("kiste.stl");
  exportAs(ExportFormat::Stl);
  EXPECT_EQ(port.asked, std::vector<std::string>{"save"});
  EXPECT_EQ(port.defaultName, "kantholz-box-" + date + ".stl");
  EXPECT_EQ(port.filter.name, "STL-Modell");
  EXPECT_EQ(port.filter.extensions, std::vector<std::string>{"stl"});
  const std::string stl = readFile(*port.savePath);
  EXPECT_EQ(stl.size(), 84u + 50u * 12u);  // one cube
  EXPECT_EQ(toast.shown, std::vector<std::string>{"STL gespeichert"});
  EXPECT_EQ(toast.ok, std::vector<bool>{true});
}

TEST_F(ExportTest, GroupsAreOfferedAndTheChoiceNamesTheFiles) {
  struct Case {
    const char* name;
    ExportFormat format;
    std::vector<std::string> groups;
    bool separate;
    std::vector<std::string> files;  // written, sorted
    std::string toast;
  } cases[] = {
      {"both in one",
       ExportFormat::ThreeMf,
       {"Schild", "Standfuß"},
       false,
       {"kantholz-sign-" + date + ".3mf"},
       "3MF gespeichert"},
      {"only the stand",
       ExportFormat::Stl,
       {"Standfuß"},
       false,
       {"kantholz-sign-" + date + "-standfuss.stl"},
       "STL gespeichert"},
      {"each apart",
       ExportFormat::Stl,
       {"Schild", "Standfuß"},
       true,
       {"kantholz-sign-" + date + "-schild.stl", "kantholz-sign-" + date + "-standfuss.stl"},
       "2 STL-Dateien gespeichert"},
  };
  for (const Case& c : cases) {
    // A fresh folder for each case, so the listing shows only that case's files.
    QTemporaryDir caseDir;
    // Clears the previous case's answers and records before a new editor opens.
    port = FakeExportPort{};
    toast = testing::FakeToast{};
    open(sign);
    port.choice = ExportChoice{c.groups, c.separate};
    // Pickers sometimes give the folder with a trailing separator.
    port.folder = caseDir.path().toStdString() + "/";
    // The save path is the expected file name, so the written list can be compared as it is.
    port.savePath = caseDir.filePath(QString::fromStdString(c.files.front())).toStdString();
    exportAs(c.format);

    ASSERT_EQ(port.rows.size(), 2u) << c.name;
    EXPECT_EQ(port.rows[0].key, "Schild");
    // A group of several parts lists its colour count and part names. A single part shows its size
    // instead.
    EXPECT_EQ(port.rows[0].info, "2 Farben: Platte und Inhalt");
    EXPECT_EQ(port.rows[1].key, "Standfuß");
    EXPECT_EQ(port.rows[1].info, "40 × 20 × 2,8 mm");
    EXPECT_EQ(port.formatLabel, c.format == ExportFormat::Stl ? "STL" : "3MF");
    // Exporting each group apart asks for a folder instead of a save path and writes one file per
    // group. A group name becomes a suffix in lower case with ß as ss, and the toast counts the
    // files.
    if (c.separate) {
      EXPECT_EQ(port.asked, (std::vector<std::string>{"parts", "folder"})) << c.name;
      EXPECT_EQ(port.folderTitle, "Ordner für die Dateien wählen");
    } else {
      EXPECT_EQ(port.asked, (std::vector<std::string>{"parts", "save"})) << c.name;
      EXPECT_EQ(port.defaultName, c.files.front()) << c.name;
    }
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(caseDir.path().toStdString()))
      written.push_back(entry.path().filename().string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, c.files) << c.name;
    EXPECT_EQ(toast.shown, std::vector<std::string>{c.toast}) << c.name;
    const std::string first = readFile(caseDir.filePath(QString::fromStdString(c.files.front())).toStdString());
    // A 3MF is a zip and starts with "PK". An STL here starts with a header beginning "Kantholz".
    if (c.format == ExportFormat::ThreeMf) {
      EXPECT_EQ(first.substr(0, 2), "PK") << c.name;
    } else {
      EXPECT_EQ(first.substr(0, 8), "Kantholz") << c.name;
    }
  }
}

TEST_F(ExportTest, The3mfIsLaidOutForTheSlicerOfThePrintSettings) {
  struct Case {
    const char* slicer;
    const char* slicerEntry;  // the slicer's own file in the package, or none
  };
  // The slicer named in the print settings decides whether the package gets that slicer's own
  // entry. Where one is expected, the package holds more than three entries.
  for (const Case& c : {Case{"prusa", "Metadata/Slic3r_PE_model.config"},
                        Case{"orca", "Metadata/model_settings.config"}, Case{"cura", nullptr}}) {
    port = FakeExportPort{};
    open(sign);
    app->setPrintSettings(PrintSettings{"multi", c.slicer, 0.2, 0});
    port.choice = ExportChoice{{"Schild", "Standfuß"}, false};
    port.savePath = inDir(std::string(c.slicer) + ".3mf");
    exportAs(ExportFormat::ThreeMf);
    const std::string bytes = readFile(*port.savePath);
    std::vector<std::string> names;
    for (const auto& e : kantholz::testing::readZip(std::vector<std::uint8_t>(bytes.begin(), bytes.end())).entries)
      names.push_back(e.name);
    EXPECT_EQ(names.size() > 3, c.slicerEntry != nullptr) << c.slicer;
    if (c.slicerEntry) {
      EXPECT_NE(std::find(names.begin(), names.end(), c.slicerEntry), names.end()) << c.slicer;
    }
  }
}

// The same editor runs every case. A cancelled parts dialog stops before any other dialog, and the
// save path and folder stay unset, so those dialogs cancel too.
TEST_F(ExportTest, ACancelledDialogWritesNothingAndSaysNothing) {
  struct Case {
    const char* name;
    std::optional<ExportChoice> choice;
    std::vector<std::string> asked;
  } cases[] = {
      {"parts dialog", std::nullopt, {"parts"}},
      {"save dialog", ExportChoice{{"Schild"}, false}, {"parts", "save"}},
      {"folder picker", ExportChoice{{"Schild", "Standfuß"}, true}, {"parts", "folder"}},
  };
  open(sign);
  for (const Case& c : cases) {
    port.asked.clear();
    port.choice = c.choice;
    exportAs(ExportFormat::ThreeMf);
    EXPECT_EQ(port.asked, c.asked) << c.name;
  }
  EXPECT_TRUE(toast.shown.empty());
  EXPECT_TRUE(filesInDir().empty());
}

// Writing into a folder that does not exist fails, and the toast names the path and is marked not
// ok.
TEST_F(ExportTest, AFailedWriteShowsTheErrorToast) {
  open(box);
  port.savePath = inDir("fehlt/kiste.stl");  // a folder that does not exist
  exportAs(ExportFormat::Stl);
  ASSERT_EQ(toast.shown.size(), 1u);
  EXPECT_EQ(toast.shown[0], "Speichern fehlgeschlagen: „" + *port.savePath + "“ ließ sich nicht schreiben");
  EXPECT_EQ(toast.ok, std::vector<bool>{false});
}

// No template is selected at first, so no dialog opens. A first build that fails leaves no result
// either.
TEST_F(ExportTest, WithoutAResultNothingHappensAndAfterAFailureTheLastGoodModelIsWritten) {
  app = std::make_unique<EditorApp>(BuildContext{}, settings, preview, view, toast, EditorTiming{60000, 60000},
                                    std::make_unique<SynchronousRunner>());
  app->setExportPort(&port);
  exportAs(ExportFormat::Stl);
  EXPECT_TRUE(port.asked.empty());

  probe.fail = true;
  app->select(box);
  exportAs(ExportFormat::Stl);
  EXPECT_TRUE(port.asked.empty());

  // A good build at width 20 followed by a failed build at 66 leaves the width-20 model as the
  // result, and that model is what gets written.
  probe.fail = false;
  app->rebuild();
  probe.fail = true;
  app->setValue("width", 66.0);
  app->onParams();
  app->rebuild();
  port.savePath = inDir("kiste.stl");
  exportAs(ExportFormat::Stl);
  EXPECT_FLOAT_EQ(stlMaxX(readFile(*port.savePath)), 20);
}

// On the real build thread, the export submits the change still held by the 60 s typing wait and
// waits for its build without blocking the event loop. The file then has width 57.
TEST_F(ExportTest, ExportWaitsForTheNewestBuildWithoutBlocking) {
  open(box, std::make_unique<BuildThread>());
  ASSERT_TRUE(waitFor([&] { return !app->building(); }));
  app->setValue("width", 57.0);
  app->onParams();  // waits for a delay that would not end by itself
  port.savePath = inDir("kiste.stl");
  exportAs(ExportFormat::Stl);
  EXPECT_EQ(toast.shown, std::vector<std::string>{"STL gespeichert"});
  EXPECT_FLOAT_EQ(stlMaxX(readFile(*port.savePath)), 57);
}

// The separator comes from the folder: a backslash anywhere in it selects backslashes. A trailing
// separator is not doubled.
TEST(PathInFolder, SeparatorsAndNamesThatWouldLeaveTheFolder) {
  struct Case {
    const char* folder;
    const char* path;
  } cases[] = {
      {"/home/anna/Modelle", "/home/anna/Modelle/a.stl"},
      {"/home/anna/Modelle/", "/home/anna/Modelle/a.stl"},
      {"/", "/a.stl"},
      {"C:\\Users\\Anna\\Modelle", "C:\\Users\\Anna\\Modelle\\a.stl"},
      {"C:\\Users\\Anna\\Modelle\\", "C:\\Users\\Anna\\Modelle\\a.stl"},
      {"C:\\", "C:\\a.stl"},
      {"\\\\server/freigabe/", "\\\\server/freigabe\\a.stl"},  // a backslash anywhere decides
  };
  for (const Case& c : cases) EXPECT_EQ(pathInFolder(c.folder, "a.stl"), c.path) << c.folder;

  // Names that are empty, dot names, names with a separator, a drive prefix or a NUL all throw.
  // The three-character string keeps its NUL, which a plain literal would end at.
  for (const std::string& name :
       std::vector<std::string>{"", ".", "..", "../a.stl", "a/b.stl", "a\\b.stl", "C:a.stl", std::string("a\0b", 3)})
    EXPECT_THROW(pathInFolder("/tmp", name), std::runtime_error) << name;
}

}  // namespace
}  // namespace kantholz::editor
