/*
 * Checks the print-planning helpers: where a two-colour pause falls in the layer stack, how stored
 * print settings are read and written, the decimal-comma formats, and the per-slicer guides.
 * printGuide takes print settings, plate values, the relief height and an optional plate
 * thickness. Its steps, tips, figures, warning and fix all derive from the same pause plan, so a
 * change to the plan arithmetic shows up both in the table and in the guide text.
 */
#include <gtest/gtest.h>

#include "editor/print_plan.h"

namespace kantholz::editor {
namespace {

TEST(ColorChangePlan, Table) {
  struct Case {
    double h, layer, first;
    int n;
    double top;
    std::optional<double> suggest;
  } cases[] = {
      {2.0, 0.2, 0, 11, 2.2, std::nullopt},     // aligned with the layers
      {2.0, 0.2, 0.28, 11, 2.28, 2.08},         // thicker first layer: inside layer 11
      {0.1, 0.2, 0.2, 2, 0.4, 0.2},             // below the first layer: layer 2 at least
      {0.2, 0.2, 0, 2, 0.4, std::nullopt},      // exactly the first layer
      {2.1, 0.2, 0, 12, 2.4, 2.2},              // halfway: halves go up
      {1.0, 0.12, 0.2, 9, 1.16, 1.04},          // 0.8 / 0.12 = 6.67 → boundary 7
      {2.96, 0.08, 0, 38, 3.04, std::nullopt},  // many thin layers, floating-point noise
  };
  for (const Case& c : cases) {
    const ColorChangePlan p = colorChangePlan(c.h, c.layer, c.first);
    EXPECT_EQ(p.layer, c.n) << c.h << "/" << c.layer << "/" << c.first;
    EXPECT_DOUBLE_EQ(p.top, c.top) << c.h << "/" << c.layer << "/" << c.first;
    EXPECT_EQ(p.suggest.has_value(), c.suggest.has_value()) << c.h << "/" << c.layer << "/" << c.first;
    if (p.suggest && c.suggest) {
      EXPECT_DOUBLE_EQ(*p.suggest, *c.suggest) << c.h;
    }
  }
}

// Bad text or a non-object gives the defaults. Otherwise each member of the wrong type or out of
// range falls back on its own, so the fourth row changes only the slicer.
TEST(PrintSettings, StoredMembersOverlayTheDefaults) {
  struct Case {
    std::string text;
    PrintSettings expected;
  } cases[] = {
      {"", {}},
      {"{kaputt", {}},
      {"[1,2]", {}},
      {R"({"slicer":"cura"})", {"single", "cura", 0.2, 0}},
      {R"({"mode":"multi","layer":0.12,"firstLayer":0.28})", {"multi", "creality", 0.12, 0.28}},
      {R"({"mode":"irgendwas","slicer":7,"layer":0,"firstLayer":-1})", {}},
      {R"({"layer":"0.3"})", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parsePrintSettings(c.text), c.expected) << c.text;
  const PrintSettings s{"multi", "prusa", 0.16, 0.2};
  EXPECT_EQ(parsePrintSettings(serializePrintSettings(s)), s);
  // The written form fixes the member order and writes a zero first layer as a bare 0.
  EXPECT_EQ(serializePrintSettings({}), R"({"mode":"single","slicer":"creality","layer":0.2,"firstLayer":0})");
}

// Numbers use a decimal comma; the two-decimal form pads to two places, and the at-least form
// keeps a third decimal when the value has one.
TEST(PrintSettings, LabelsAndFormats) {
  EXPECT_EQ(slicers().size(), 5u);
  EXPECT_EQ(slicers()[4].label, "UltiMaker Cura");
  EXPECT_EQ(layerHeightLabel(0.08), "0,08 mm");
  EXPECT_EQ(formatTwoDecimals(2.2), "2,20");
  EXPECT_EQ(formatTwoDecimals(0.2), "0,20");
  EXPECT_EQ(formatAtLeastTwoDecimals(2.285), "2,285");
  EXPECT_EQ(formatAtLeastTwoDecimals(0.2), "0,20");
}

TEST(ColorChangeSummary, BothModes) {
  EXPECT_EQ(colorChangeSummary({"single", "creality", 0.2, 0}, 2.0),
            "Pause vor Schicht 11 · 2,20 mm (0,20 mm Schichten)");
  // With a 0.25 mm first layer, 0.75 / 0.12 = 6.25 rounds up to 7, so the pause is before layer 9,
  // whose top is 0.25 + 8 × 0.12 = 1.21 mm.
  EXPECT_EQ(colorChangeSummary({"single", "creality", 0.12, 0.25}, 1.0),
            "Pause vor Schicht 9 · 1,21 mm (0,12 mm Schichten)");
  EXPECT_EQ(colorChangeSummary({"multi", "creality", 0.2, 0}, 2.0), "automatisch (Mehrfarbdrucker, 3MF)");
}

ParamValues plateValues(std::string relief = "raised") {
  return {
      {"relief", std::move(relief)}, {"colorBase", std::string("#F2F1EC")}, {"colorRelief", std::string("#D8322E")}};
}

// With a 0.28 mm first layer, 2.0 mm misses a boundary, so every slicer shows pause layer 11 and
// its top 2.28 mm. As a thickness is known, there is also a warning and a fix for the 2.08 mm
// boundary. No braced placeholder may remain in any step or tip.
TEST(PrintGuide, PauseGuideOfEverySlicerFillsItsPlaceholders) {
  for (const Choice& slicer : slicers()) {
    const PrintGuide g = printGuide({"single", slicer.value, 0.2, 0.28}, plateValues(), 2.0, 2.0);
    ASSERT_FALSE(g.steps.empty()) << slicer.value;
    EXPECT_EQ(g.steps.front(),
              "Datei öffnen, Drucker und Filament wählen, Schichthöhe auf 0,20 mm stellen und slicen.");
    EXPECT_EQ(g.steps[g.steps.size() - 2], "Mit Weiß starten.");
    EXPECT_EQ(g.steps.back().rfind("Beim Druck: Wenn der Drucker anhält, Rot einlegen,", 0), 0u) << slicer.value;
    for (const std::string& s : g.steps) EXPECT_EQ(s.find('{'), std::string::npos) << s;
    for (const std::string& s : g.tips) EXPECT_EQ(s.find('{'), std::string::npos) << s;
    ASSERT_EQ(g.figures.size(), 2u);
    EXPECT_EQ(g.figures[0].second, "11");
    EXPECT_EQ(g.figures[1].second, "2,28 mm");
    EXPECT_EQ(*g.warning, "Der Farbwechsel liegt mitten in einer Schicht. Mit 2,08 mm Plattenstärke passt er genau.");
    EXPECT_EQ(g.fix->label, "Stärke auf 2,08 mm setzen");
    EXPECT_EQ(g.fix->key, "thickness");
  }
  const PrintGuide creality = printGuide({"single", "creality", 0.2, 0}, plateValues(), 2.0, 2.0);
  EXPECT_EQ(creality.steps.size(), 7u);
  EXPECT_EQ(creality.steps[1],
            "In die „Vorschau“ wechseln und den senkrechten Regler rechts auf Schicht 11 stellen (dort steht 2,20 "
            "mm). Mit ↑ / ↓ springst du schichtweise.");
  EXPECT_FALSE(creality.warning);
  EXPECT_EQ(creality.tips,
            std::vector<std::string>{"Hält der Drucker eine Schicht zu früh an, setze die Pause eine Schicht höher."});

  // Here the pause is entered at the end of a layer, so the step gives 10, one less than the pause
  // layer; the steps are built even without a thickness.
  const PrintGuide cura = printGuide({"single", "cura", 0.2, 0}, plateValues(), 2.0, std::nullopt);
  EXPECT_EQ(cura.steps[2],
            "„Pause at“ auf „By Layer“ stellen und bei „Pause at End of layer(s)“ die Zahl 10 eintragen. Cura druckt "
            "diese Schicht noch fertig und hält vor Schicht 11 an.");
  EXPECT_EQ(cura.tips[0].rfind("Schichtnummern aus der Cura-Vorschau: Schicht 11 muss", 0), 0u);

  const PrintGuide prusa = printGuide({"single", "prusa", 0.2, 0}, plateValues(), 2.0, 2.0);
  EXPECT_EQ(prusa.steps[1], "In der Vorschau den senkrechten Regler rechts auf 2,20 mm stellen (Schicht 11).");

  const PrintGuide bambu = printGuide({"single", "bambu", 0.2, 0}, plateValues(), 2.0, 2.0);
  EXPECT_EQ(bambu.steps.size(), 6u);
  EXPECT_NE(bambu.steps.back().find(" Den Druck setzt du am Drucker oder in der App fort."), std::string::npos);

  // Without a known thickness there is no suggestion.
  EXPECT_FALSE(printGuide({"single", "orca", 0.2, 0.28}, plateValues(), 2.0, std::nullopt).warning);
}

// In multi-colour mode a flush relief is allowed and there are no figures or warning, since the
// parts get their own colours instead of a pause.
TEST(PrintGuide, MultiColourGuides) {
  const PrintGuide prusa = printGuide({"multi", "prusa", 0.2, 0}, plateValues("flush"), 2.0, 2.0);
  EXPECT_FALSE(prusa.flushBlocked);
  EXPECT_TRUE(prusa.figures.empty());
  EXPECT_FALSE(prusa.warning);
  ASSERT_EQ(prusa.steps.size(), 3u);
  EXPECT_EQ(prusa.steps[1],
            "In der Objektliste rechts beim jeweiligen Teil den Extruder wählen und dem Teil „Platte“ Weiß und dem "
            "Teil „Inhalt“ Rot zuweisen.");
  EXPECT_EQ(prusa.tips,
            std::vector<std::string>{"Wichtig: als 3MF speichern, nur dort sind Platte und Inhalt getrennte Teile."});
  // An unlisted relief colour falls back to a generic second colour in the assignment step.
  ParamValues unknownColour = plateValues();
  unknownColour.set("colorRelief", std::string("#010203"));
  const PrintGuide orca = printGuide({"multi", "orca", 0.2, 0}, unknownColour, 2.0, 2.0);
  EXPECT_EQ(orca.steps[1],
            "In der Objektliste links beim jeweiligen Teil in der Filament-Spalte dem Teil „Platte“ Weiß und dem Teil "
            "„Inhalt“ die zweite Farbe zuweisen.");
  EXPECT_EQ(orca.steps[2], "Slicen und drucken. Der Drucker wechselt die Farbe automatisch.");
  EXPECT_EQ(printGuide({"multi", "cura", 0.2, 0}, plateValues(), 2.0, 2.0).steps.size(), 4u);
}

// A flush relief shares layers with the plate, so a pause cannot separate them: steps and figures
// are dropped and the fix switches relief to raised.
TEST(PrintGuide, FlushPlateWithAPauseShowsOnlyTheWarning) {
  const PrintGuide g = printGuide({"single", "creality", 0.2, 0.28}, plateValues("flush"), 2.0, 2.0);
  EXPECT_TRUE(g.flushBlocked);
  EXPECT_TRUE(g.steps.empty());
  EXPECT_TRUE(g.figures.empty());
  EXPECT_EQ(*g.warning,
            "„Bündig eingelegt“ lässt sich mit einer Pause nicht drucken: Platte und Inhalt liegen in denselben "
            "Schichten. Dafür braucht es einen Mehrfarbdrucker.");
  EXPECT_EQ(g.fix->label, "Auf „Erhaben“ umstellen");
  EXPECT_EQ(std::get<std::string>(g.fix->value), "raised");
}

}  // namespace
}  // namespace kantholz::editor
