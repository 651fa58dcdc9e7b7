// Which results get a slicer's layout, and where the colour change goes.
#include <gtest/gtest.h>

#include "editor/slicer_export.h"

namespace kantholz {
namespace {

// Only parts and colorChangeAt are set; slicerOptions is expected to look at nothing else of the
// result.
BuildResult resultOf(std::vector<ModelPart> parts, std::optional<double> colorChangeAt) {
  BuildResult r;
  r.parts = std::move(parts);
  r.colorChangeAt = colorChangeAt;
  return r;
}

TEST(SlicerOptions, FollowThePrintSettingsForResultsWithSeveralGroupsOrAColourChange) {
  const BuildResult plate = resultOf({{"Platte", "#F2F1EC", "Schild", {}}, {"Inhalt", "#1E1F22", "Schild", {}}}, 2.0);
  const BuildResult boxAndLid =
      resultOf({{"Box", "#8D9096", std::nullopt, {}}, {"Deckel", "#8D9096", std::nullopt, {}}}, std::nullopt);
  const BuildResult onePart = resultOf({{"Teil", "#8D9096", std::nullopt, {}}}, std::nullopt);
  const ParamValues raised{{"relief", std::string("raised")}};
  const ParamValues flush{{"relief", std::string("flush")}};
  struct Case {
    const char* what;
    editor::PrintSettings settings;
    const BuildResult& result;
    const ParamValues& values;
    SlicerOptions expected;
  };
  // With colorChangeAt 2.0, a last setting of 0 gives 2.0 + 0.2 = 2.2, and 0.28 gives 2.28. A
  // multi-colour printer or flush relief gets no height. Cura still carries the height in the
  // Plain layout. Two ungrouped parts still get a slicer layout, and a single part gets the
  // default options.
  const std::vector<Case> cases{
      {"plate, pause", {"single", "prusa", 0.2, 0}, plate, raised, {SlicerLayout::Prusa, false, 2.2}},
      {"plate, thick first layer", {"single", "orca", 0.2, 0.28}, plate, raised, {SlicerLayout::Bambu, false, 2.28}},
      {"plate, multi-colour printer", {"multi", "bambu", 0.2, 0}, plate, raised, {SlicerLayout::Bambu, true, {}}},
      {"flush plate, pause", {"single", "prusa", 0.2, 0}, plate, flush, {SlicerLayout::Prusa, false, {}}},
      {"plate for Cura", {"single", "cura", 0.2, 0}, plate, raised, {SlicerLayout::Plain, false, 2.2}},
      {"box and lid", {"single", "creality", 0.2, 0}, boxAndLid, raised, {SlicerLayout::Bambu, false, {}}},
      {"one part", {"multi", "prusa", 0.2, 0}, onePart, raised, {}},
  };
  for (const Case& c : cases) {
    const SlicerOptions o = editor::slicerOptions(c.settings, c.result, c.values);
    EXPECT_EQ(o.layout, c.expected.layout) << c.what;
    EXPECT_EQ(o.multi, c.expected.multi) << c.what;
    // Presence is compared first so the value is only read when both sides have one; the sums are
    // compared within a tolerance.
    ASSERT_EQ(o.colorChangeTop.has_value(), c.expected.colorChangeTop.has_value()) << c.what;
    if (o.colorChangeTop) {
      EXPECT_NEAR(*o.colorChangeTop, *c.expected.colorChangeTop, 1e-9) << c.what;
    }
  }
}

}  // namespace
}  // namespace kantholz
