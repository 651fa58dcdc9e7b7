/*
 * Defines the test templates and the inspector harness used by the widget tests. Both template
 * functions return definitions whose build lambdas increment the caller's BuildCount by reference,
 * so that counter must outlive the template. FormHarness builds the inspector column, a frameless
 * scroll area holding the parameter form and print panel. It hands both widgets to its FormView,
 * then creates an EditorApp over the harness's settings, preview, view and toast, with a
 * synchronous runner. Finally it attaches both widgets to that app. row looks up a form row by key
 * and expects exactly one.
 */
#include "ui/form_fixture.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/common/theme.h"

namespace kantholz::ui::testing {

void applyTheme(QApplication& app) { Theme::apply(app); }

TemplateDef boxTemplate(BuildCount& count) {
  TemplateDef def;
  def.id = "box";
  def.name = "Testkiste";
  // Each numberParam takes key, label, group, default, minimum, maximum, step and unit. For
  // example, width starts at 20 within 10…100 in steps of 1. The lid's two fields carry
  // whenOn("lid") and only apply while the lid switch is on.
  def.params = paramList({
      {numberParam("width", "Breite", "Maße", 20, 10, 100, 1, "mm"),
       numberParam("depth", "Tiefe", "Maße", 20, 0, 50, 0.5, "mm"),
       numberParam("height", "Höhe", "Maße", 20, 5, 50, 1, "mm"),
       numberParam("lift", "Anhub", "Maße", 10, 0, 12, 0.5, "mm"),
       numberParam("spread", "Spreizung", "Maße", 40, 20, 60, 1, "%")},
      {boolParam("lid", "Deckel", "Deckel", false),
       numberParam("lidH", "Deckelhöhe", "Deckel-Maße", 8, 2, 20, 1, "mm").when(whenOn("lid")),
       numberParam("lidGap", "Spiel", "Deckel-Maße", 0.2, 0, 0.6, 0.05, "mm")
           .when(whenOn("lid"))
           .withHint("Abstand zwischen Deckel und Kiste.")},
      {selectParam("finish", "Oberfläche", "Aussehen", "#F2F1EC", {{"#F2F1EC", "Weiß"}, {"matt", "Matt"}}),
       textParam("note", "Notiz", "Aussehen", "hallo").withPlaceholder("Ein Wort"),
       textParam("code", "Code", "Aussehen").asSecret(),
       textParam("label", "Beschriftung", "Aussehen").asMultiline().withPlaceholder("Mit Enter in die nächste Zeile")},
      {colorParam()},
  });
  def.presets = {{"Klein", {{"width", 10.0}, {"depth", 10.0}}}, {"Groß", {{"width", 80.0}, {"depth", 80.0}}}};
  // Height, lift and spread never reach the geometry, and the cube is always 5 high. Depth is
  // raised to at least 1 because its range starts at 0, so depth 0 builds a 20 × 1 × 5 cube.
  def.build = [&count](const BuildContext&, const ParamValues& v, const ElementList&) {
    ++count.builds;
    const double w = numberValue(v, "width");
    const double d = std::max(1.0, numberValue(v, "depth"));
    return singlePartResult(geo::Solid::cube({w, d, 5}), partColor(v));
  };
  return def;
}

TemplateDef twoColourPlate(BuildCount& count) {
  TemplateDef def;
  def.id = "plate";
  def.name = "Platte / Schild";
  std::vector<SelectOption> palette;
  // Both colour selects offer the whole palette, each entry mapped to a value and label option.
  for (const PaletteColor& c : colorPalette()) palette.push_back({c.value, c.label});
  def.params = {numberParam("thickness", "Stärke", "Platte", 2, 0.8, 12, 0.2, "mm"),
                selectParam("relief", "Darstellung", "Darstellung", "raised",
                            {{"raised", "Erhaben"}, {"flush", "Bündig eingelegt"}}),
                selectParam("colorBase", "Farbe Platte", "Darstellung", "#F2F1EC", palette),
                selectParam("colorRelief", "Farbe Inhalt", "Darstellung", "#1E1F22", palette)};
  def.build = [&count](const BuildContext&, const ParamValues& v, const ElementList&) {
    ++count.builds;
    const double t = numberValue(v, "thickness");
    // The plate spans y 0…54 and the stand starts at y 70, so the two never overlap. The content
    // lies on top of the plate at z = thickness.
    const geo::Solid plate = geo::Solid::cube({86, 54, t});
    const geo::Solid content = geo::Solid::cube({20, 10, 0.8}).translate({10, 10, t});
    const geo::Solid stand = geo::Solid::cube({60, 30, 3}).translate({0, 70, 0});
    // The third field is the part's group: plate and content share "Schild", and the stand has
    // none. Every part starts in the base colour.
    BuildResult r =
        multiPartResult({{"Platte", plate, "Schild"}, {"Inhalt", content, "Schild"}, {"Standfuß", stand, std::nullopt}},
                        textValue(v, "colorBase"));
    // Index 1 is the content part in the list above, and it alone takes the relief colour.
    r.parts[1].color = textValue(v, "colorRelief");
    // The colour change is put at the height where the content begins, so the default thickness of
    // 2 switches colour at 2.
    r.colorChangeAt = t;
    return r;
  };
  return def;
}

FormHarness::FormHarness(editor::EditorTiming timing) {
  // The inspector column as the window lays it out.
  window.setObjectName(QStringLiteral("inspector"));
  window.resize(352, 900);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(&window);
  scroll->setObjectName(QStringLiteral("inspectorScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // body has no parent until setWidget; form and print are reparented into body by its layout. The
  // window therefore owns the whole tree and deletes it with itself.
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("inspectorBody"));
  auto* bodyLayout = new QVBoxLayout(body);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  bodyLayout->setSpacing(0);
  form = new ParameterForm;
  bodyLayout->addWidget(form);
  print = new PrintPanel;
  bodyLayout->addWidget(print);
  bodyLayout->addStretch(1);
  scroll->setWidget(body);
  layout->addWidget(scroll);
  view.form = form;
  view.print = print;
  // settings, preview, view and toast are declared before app. Members are destroyed in reverse
  // order, so they outlive the editor that refers to them.
  app = std::make_unique<editor::EditorApp>(BuildContext{}, settings, preview, view, toast, timing,
                                            std::make_unique<editor::SynchronousRunner>());
  // Attaching needs the app, so it can only follow its construction.
  form->attach(*app);
  print->attach(*app);
}

FormHarness::~FormHarness() = default;

QWidget* FormHarness::row(const std::string& key) const {
  // When the key yields several rows, the failure is recorded and the first row is returned. When
  // it yields none, the result is null.
  const std::vector<QWidget*> rows = form->fields()->rows(key);
  EXPECT_EQ(rows.size(), 1u) << key;
  return rows.empty() ? nullptr : rows.front();
}

}  // namespace kantholz::ui::testing
