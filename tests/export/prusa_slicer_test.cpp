// The plate's 3MF for PrusaSlicer, read and sliced by the real prusa-slicer
// (Debian package): one object with its two parts on top of each other, the
// colour change where the print panel names it, and the extruders of a
// multi-colour printer.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

#include "catalogue/catalogue.h"
#include "editor/slicer_export.h"
#include "export/export_files.h"
#include "lettering/font.h"
#include "plate/element.h"
#include "test_support.h"
#include "xml_reader.h"

namespace kantholz {
namespace {

const BuildContext& context() {
  static const std::unique_ptr<lettering::Font> font = lettering::loadLetteringFont();
  static const BuildContext ctx{font.get()};
  return ctx;
}

// The plate at its defaults with `changes`, as 3MF for the print settings.
Bytes plate3mf(const editor::PrintSettings& settings, const ParamValues& changes = {}) {
  const TemplateDef* def = findTemplate("plate");
  ParamValues values = defaultValues(*def);
  values.overlay(changes);
  const ElementList elements = def->elements->layout(context(), values, def->elements->defaults());
  const BuildResult result = def->build(context(), values, elements);
  return exportBytes(result.parts, ExportFormat::ThreeMf, def->name, editor::slicerOptions(settings, result, values));
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The G-code of slicing `file` at 0.2 mm layers; `extra` adds options.
std::string slice(const testing::TempDir& dir, const std::filesystem::path& file, const std::string& extra = "") {
  const std::filesystem::path out = dir.path() / "out.gcode";
  const testing::CommandResult r =
      testing::runCommand("prusa-slicer --layer-height 0.2 --first-layer-height 0.2 " + extra + " --export-gcode " +
                          testing::quoted(file) + " --output " + testing::quoted(out));
  EXPECT_EQ(r.status, 0) << r.output;
  std::ifstream in(out);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The extruders that print in each layer, by the ";Z:" height that starts it.
std::map<std::string, std::set<int>> extrudersPerLayer(const std::string& gcode) {
  std::map<std::string, std::set<int>> used;
  int tool = 0;
  std::string z;
  const std::regex toolChange("^T([0-9]+)$");
  const std::regex extrusion("^G1 .*[XY][-0-9.]+ .*E[0-9.]+");
  std::smatch m;
  for (const std::string& line : linesOf(gcode)) {
    if (std::regex_match(line, m, toolChange))
      tool = std::stoi(m[1]);
    else if (line.rfind(";Z:", 0) == 0)
      z = line.substr(3);
    else if (!z.empty() && std::regex_search(line, extrusion))
      used[z].insert(tool);
  }
  return used;
}

TEST(PrusaSlicer, ThePlateOpensAsOneObjectWithItsNamedPartsAndExtruders) {
  testing::TempDir dir;
  const auto file = dir.write("schild.3mf", plate3mf({"multi", "prusa", 0.2, 0}));
  const testing::CommandResult info = testing::runCommand("prusa-slicer --info " + testing::quoted(file));
  ASSERT_EQ(info.status, 0) << info.output;
  const std::regex height("size_z = ([0-9.]+)");
  std::vector<double> heights;
  for (std::sregex_iterator it(info.output.begin(), info.output.end(), height), end; it != end; ++it)
    heights.push_back(std::stod((*it)[1]));
  ASSERT_EQ(heights.size(), 1u) << info.output;  // one object
  EXPECT_NEAR(heights[0], 2.8, 1e-6);

  // What PrusaSlicer made of the file, written back in its own format.
  const auto again = dir.path() / "wieder.3mf";
  const testing::CommandResult saved =
      testing::runCommand("prusa-slicer --export-3mf " + testing::quoted(file) + " --output " + testing::quoted(again));
  ASSERT_EQ(saved.status, 0) << saved.output;
  const testing::CommandResult config =
      testing::runCommand("unzip -p " + testing::quoted(again) + " Metadata/Slic3r_PE_model.config");
  ASSERT_EQ(config.status, 0) << config.output;
  const auto root = testing::parseXml(config.output);
  ASSERT_EQ(root->all("object").size(), 1u);
  const auto volumes = root->all("object")[0]->all("volume");
  ASSERT_EQ(volumes.size(), 2u);
  EXPECT_EQ(volumes[0]->setting("name"), "Platte");
  EXPECT_EQ(volumes[1]->setting("name"), "Inhalt");
  EXPECT_EQ(volumes[0]->setting("extruder"), "1");
  EXPECT_EQ(volumes[1]->setting("extruder"), "2");
}

TEST(PrusaSlicer, TheColourChangeStartsTheFirstLayerOfTheContent) {
  testing::TempDir dir;
  const auto file = dir.write("schild.3mf", plate3mf({"single", "prusa", 0.2, 0.2}));
  const std::vector<std::string> lines = linesOf(slice(dir, file));
  std::vector<std::string> layersWithChange;
  std::string lastLayer;
  bool printedInLayer = false;
  const std::regex extrusion("^G1 .*[XY][-0-9.]+ .*E[0-9.]+");
  for (const std::string& line : lines) {
    if (line.rfind(";Z:", 0) == 0) {
      lastLayer = line;
      printedInLayer = false;
    } else if (std::regex_search(line, extrusion)) {
      printedInLayer = true;
    } else if (line.rfind("M600", 0) == 0) {
      layersWithChange.push_back(lastLayer + (printedInLayer ? " after printing" : ""));
    }
  }
  EXPECT_EQ(layersWithChange, (std::vector<std::string>{";Z:2.2"}));
  EXPECT_EQ(lastLayer, ";Z:2.8");  // the content stays on top of the plate
}

TEST(PrusaSlicer, TwoExtrudersPrintThePlateAndItsContent) {
  struct Case {
    const char* relief;
    std::set<int> plateLayers;  // extruders of the layers up to 2 mm
    std::set<int> topLayers;    // and of the layers above
  };
  // Raised content lies on the plate; flush content fills pockets in it.
  for (const Case& c : {Case{"raised", {0}, {1}}, Case{"flush", {0, 1}, {}}}) {
    SCOPED_TRACE(c.relief);
    testing::TempDir dir;
    const auto file =
        dir.write("schild.3mf", plate3mf({"multi", "prusa", 0.2, 0.2}, ParamValues{{"relief", std::string(c.relief)}}));
    const std::string gcode = slice(dir, file, "--nozzle-diameter 0.4,0.4");
    EXPECT_EQ(gcode.find("\nM600"), std::string::npos);
    std::set<int> plateLayers, topLayers;
    for (const auto& [z, tools] : extrudersPerLayer(gcode))
      (std::stod(z) <= 2.0 + 1e-9 ? plateLayers : topLayers).insert(tools.begin(), tools.end());
    EXPECT_EQ(plateLayers, c.plateLayers);
    EXPECT_EQ(topLayers, c.topLayers);
  }
}

}  // namespace
}  // namespace kantholz
