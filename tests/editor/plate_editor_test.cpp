// The editor over the real plate template and lettering font: the default
// card as it first opens, the coupled size and format, the print figures and
// a project file written from the editor and opened again.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editor/editor_app.h"
#include "editor/fakes.h"
#include "editor/project_file.h"
#include "lettering/font.h"
#include "lettering/qr.h"
#include "plate/plate.h"

namespace kantholz::editor {
namespace {

class PlateEditorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    font = lettering::loadLetteringFont().release();
    plate = new TemplateDef(plateTemplate());
  }
  void SetUp() override {
    app = std::make_unique<EditorApp>(BuildContext{font}, settings, preview, view, toast, EditorTiming{60000, 60000},
                                      std::make_unique<SynchronousRunner>());
    app->select(*plate);
  }
  double number(const std::string& key) const { return numberValue(app->values(), key); }
  void change(const std::string& key, ParamValue value) {
    app->setValue(key, std::move(value));
    app->onParams();
  }

  static inline lettering::Font* font = nullptr;
  static inline TemplateDef* plate = nullptr;
  MemorySettingsStore settings;
  testing::FakePreview preview;
  testing::FakeView view;
  testing::FakeToast toast;
  std::unique_ptr<EditorApp> app;
};

TEST_F(PlateEditorTest, TheDefaultCardOpensLaidOutWithItsColourChange) {
  const ElementList& els = app->elements();
  ASSERT_EQ(els.size(), 3u);
  EXPECT_EQ(els[0].kind(), "qr");
  // The code keeps four of its 29 modules free to the left edge and to the
  // symbol and text, which stand centred in the strip up to 81 mm.
  const double quiet = 4 * 41.0 / 29;
  EXPECT_EQ(els[0].size(), 41);
  EXPECT_DOUBLE_EQ(els[0].x(), quiet + 20.5 - 43);
  EXPECT_DOUBLE_EQ(els[1].x(), (2 * quiet + 41 + 81) / 2 - 43);
  EXPECT_DOUBLE_EQ(els[2].x(), (2 * quiet + 41 + 81) / 2 - 43);
  ASSERT_TRUE(app->result());
  ASSERT_TRUE(app->result()->colorChangeAt);
  EXPECT_EQ(preview.models, 1);
  ASSERT_TRUE(view.print);
  EXPECT_EQ(view.summary->stats.back().label, "Farbwechsel");
  EXPECT_EQ(view.summary->stats.back().value.rfind("Pause vor Schicht ", 0), 0u) << view.summary->stats.back().value;
  EXPECT_EQ(view.summary->sizeText.rfind("86 × 54 × ", 0), 0u) << view.summary->sizeText;
}

TEST_F(PlateEditorTest, TheCardAsksForItsWifiPassword) {
  // The default network is WPA without a password: its code would let nobody in.
  const std::string none(lettering::kQrWpaNoPasswordNote);
  const std::string length(lettering::kQrWpaPasswordNote);
  ASSERT_EQ(std::count(view.notes.begin(), view.notes.end(), none), 1);
  for (const auto& [password, note] : std::vector<std::pair<std::string, std::string>>{
           {"kurz", length}, {"lang-genug", ""}, {"", none}}) {
    PlateElement qr = app->elements()[0];
    qr.set("password", password);
    app->elementChanged(qr);
    app->rebuild();
    for (const std::string& n : {none, length})
      EXPECT_EQ(std::count(view.notes.begin(), view.notes.end(), n), n == note ? 1 : 0) << password << ": " << n;
  }
}

TEST_F(PlateEditorTest, FormatAndSizeAreCoupled) {
  change("width", 100.0);
  change("height", 50.0);
  const double qrY = app->elements()[0].y();
  change("format", std::string("portrait"));
  EXPECT_EQ(number("width"), 50);
  EXPECT_EQ(number("height"), 100);
  EXPECT_GT(app->elements()[0].y(), qrY);  // laid out again: the code moves to the top

  const ElementList before = app->elements();
  change("height", 200.0);
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_DOUBLE_EQ(app->elements()[i].y(), before[i].y() * 2);
    EXPECT_DOUBLE_EQ(app->elements()[i].x(), before[i].x());
  }
  app->rebuild();
  EXPECT_EQ(app->result()->size.h, 200);
}

TEST_F(PlateEditorTest, AProjectWrittenFromTheEditorOpensTheSame) {
  PlateElement qr = app->elements()[0];
  qr.set("password", "streng-geheim");
  app->elementChanged(qr);
  change("thickness", 3.0);
  app->rebuild();
  const std::string text = serializeProject(*plate, app->values(), app->elements());
  EXPECT_EQ(text.find("streng-geheim"), std::string::npos);

  const std::vector<TemplateDef> templates{*plate};
  ParsedProject project = parseProject(text, templates);
  const ElementList written = app->elements();
  app->select(*plate, ProjectContent{project.values, project.elements});
  EXPECT_EQ(app->values(), projectValues(*plate, project.values));
  EXPECT_EQ(number("thickness"), 3);
  ASSERT_EQ(app->elements().size(), written.size());
  EXPECT_EQ(app->elements()[0].password(), "");  // typed again after an import
  EXPECT_EQ(app->elements()[1], written[1]);
}

// The layout measures text with the font and the kernel on the build thread;
// it must arrange the card exactly as it does when everything runs at once.
TEST_F(PlateEditorTest, OnTheBuildThreadTheCardIsLaidOutTheSame) {
  MemorySettingsStore threadSettings;  // no remembered draft: the defaults are laid out here
  testing::FakePreview threadPreview;
  testing::FakeView threadView;
  EditorApp threaded(BuildContext{font}, threadSettings, threadPreview, threadView, toast, EditorTiming{60000, 60000},
                     std::make_unique<BuildThread>());
  auto sameLayout = [&] {
    if (!testing::waitFor([&] { return !threaded.building(); }, 20000)) return ::testing::AssertionFailure();
    const ElementList& a = app->elements();
    const ElementList& b = threaded.elements();
    if (a.size() != b.size()) return ::testing::AssertionFailure() << a.size() << " and " << b.size() << " elements";
    for (std::size_t i = 0; i < a.size(); ++i)
      for (const char* key : {"x", "y", "size", "rot", "wrapW"})
        if (a[i].number(key, -1) != b[i].number(key, -1))
          return ::testing::AssertionFailure() << key << " of element " << i;
    return ::testing::AssertionSuccess();
  };
  threaded.select(*plate);
  EXPECT_TRUE(sameLayout());
  for (EditorApp* editor : {app.get(), &threaded}) {
    editor->setValue("format", std::string("portrait"));
    editor->onParams();
  }
  EXPECT_TRUE(sameLayout());
  EXPECT_EQ(threadPreview.lastSize.h, preview.lastSize.h);
}

}  // namespace
}  // namespace kantholz::editor
