// Every template of the catalogue, built at its defaults, exported the way
// the program exports it: each part group as STL must be closed, consistently
// oriented and free of degenerate facets for admesh, and as 3MF must read
// back through lib3mf with one object per part.
#include <gtest/gtest.h>

#include <memory>

#include "catalogue/catalogue.h"
#include "export/export_files.h"
#include "lettering/font.h"
#include "lib3mf_reader.h"
#include "plate/element.h"
#include "test_support.h"

namespace kantholz {
namespace {

const BuildContext& context() {
  static const std::unique_ptr<lettering::Font> font = lettering::loadLetteringFont();
  static const BuildContext ctx{font.get()};
  return ctx;
}

std::vector<std::string> templateIds() {
  std::vector<std::string> ids;
  for (const TemplateDef& def : catalogue()) ids.push_back(def.id);
  return ids;
}

class CatalogueExport : public ::testing::TestWithParam<std::string> {};

TEST_P(CatalogueExport, DefaultsExportAsClosedStlAndReadableThreeMf) {
  const TemplateDef* def = findTemplate(GetParam());
  ASSERT_NE(def, nullptr);
  const ParamValues values = defaultValues(*def);
  ElementList elements;
  if (def->elements) elements = def->elements->layout(context(), values, def->elements->defaults());
  const BuildResult result = def->build(context(), values, elements);
  ASSERT_FALSE(result.parts.empty());

  testing::TempDir dir;
  for (const std::string& group : groupKeys(result.parts)) {
    SCOPED_TRACE(group);
    const std::vector<ModelPart> parts = partsOfGroups(result.parts, {group});

    const Bytes stl = exportBytes(parts, ExportFormat::Stl, def->name);
    const testing::AdmeshReport report = testing::admesh(dir.write("teil.stl", stl));
    // Closed, consistently oriented and without triangles that lose their
    // area in 32-bit floats.
    ASSERT_TRUE(report.ran) << report.output;
    EXPECT_TRUE(report.closedAndClean()) << report.output;

    const testing::Read3mf model = testing::read3mf(exportBytes(parts, ExportFormat::ThreeMf, def->name));
    ASSERT_EQ(model.objects.size(), parts.size());
    for (std::size_t k = 0; k < parts.size(); ++k) {
      EXPECT_EQ(model.objects[k].triangles, parts[k].solid.getMesh().numTri());
      EXPECT_GT(model.objects[k].triangles, 0u);
    }
    EXPECT_EQ(model.warnings, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(AllTemplates, CatalogueExport, ::testing::ValuesIn(templateIds()), [](const auto& info) {
  std::string name = info.param;
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
});

}  // namespace
}  // namespace kantholz
