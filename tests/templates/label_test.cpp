// The label engraving: the label parameters, and the label step on the
// sorting tray's front face (engraved, raised, depth limit, shrinking) and
// on small made-up templates for the cases the tray cannot show.
#include <algorithm>
#include <cmath>
#include <memory>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "catalogue/catalogue.h"
#include "catalogue/label.h"
#include "geometry/construction.h"
#include "geometry/terrace.h"
#include "lettering/font.h"
#include "lettering/text.h"
#include "no_elements.h"
#include "templates/templates.h"

namespace kantholz {
namespace {

const lettering::Font* font() {
  static const std::unique_ptr<lettering::Font> f = lettering::loadLetteringFont();
  return f.get();
}

BuildContext context() { return BuildContext{font()}; }

bool hasNote(const BuildResult& r, const std::string& note) {
  return std::find(r.notes.begin(), r.notes.end(), note) != r.notes.end();
}

const std::string kTooLong = "Der Text passt nicht auf die Fläche. Weniger Text oder ein größeres Modell wählen.";
const std::string kNozzle = "Unter 4 mm Schrifthöhe werden Buchstaben mit einer 0,4-mm-Düse unscharf.";
const std::string kEngraveOnly = "Hier ist nur eine vertiefte Beschriftung möglich, erhabene Schrift würde stören.";
const std::string kNoFace = "Für die Beschriftung ist bei diesen Einstellungen kein Platz.";

// The sorting tray as the catalogue holds it, with the label support.
class SorterLabel : public ::testing::Test {
 protected:
  BuildResult build(const ParamValues& changes) const {
    ParamValues values = defaultValues(def);
    values.overlay(changes);
    return def.build(context(), values, ElementList{});
  }
  BuildResult plain() const { return build({}); }

  // Area of the text as the label step lays it out on the tray's front
  // face (width limit 0.9 × 114 mm) at the given size.
  static double textArea(const std::string& text, double size) {
    lettering::LayoutOptions options;
    options.wrapW = 114 * 0.9;
    return lettering::textOutline(font(), text, size, options)->shape.area();
  }

  const TemplateDef def = *findTemplate("sorter");
};

TEST_F(SorterLabel, ParametersSitBeforeTheColour) {
  std::vector<std::string> keys;
  for (const auto& p : def.params) keys.push_back(p.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"w", "d", "h", "wall", "floor", "radius", "cols", "rows", "divT", "divH",
                                            "scoop", "scoopR", "labelText", "labelStyle", "labelSize", "labelWrap",
                                            "labelAlign", "labelDepth", "color"}));
  const ParamValues defaults = defaultValues(def);
  EXPECT_EQ(textValue(defaults, "labelText"), "");
  EXPECT_EQ(textValue(defaults, "labelStyle"), "engraved");
  EXPECT_EQ(numberValue(defaults, "labelSize"), 6);
  EXPECT_TRUE(flagValue(defaults, "labelWrap"));
  EXPECT_EQ(textValue(defaults, "labelAlign"), "center");
  EXPECT_DOUBLE_EQ(numberValue(defaults, "labelDepth"), 0.6);

  // Only the text shows until it holds more than white space.
  ParamValues values = defaults;
  auto visibleLabelFields = [&] {
    int n = 0;
    for (const auto& p : def.params) n += p.group == "Beschriftung" && p.isVisible(values);
    return n;
  };
  EXPECT_EQ(visibleLabelFields(), 1);
  values.set("labelText", std::string("  \n "));
  EXPECT_EQ(visibleLabelFields(), 1);
  values.set("labelText", std::string("M4"));
  EXPECT_EQ(visibleLabelFields(), 6);

  const ParamDef& size = def.params[14];
  EXPECT_EQ(size.label, "Schrifthöhe");
  EXPECT_EQ(size.min, 2);
  EXPECT_EQ(size.max, 40);
  EXPECT_EQ(size.step, 0.5);
  EXPECT_EQ(size.unit, "mm");
  EXPECT_EQ(size.hint, "Wird automatisch kleiner, wenn der Text nicht auf die Fläche passt.");
  EXPECT_TRUE(def.params[12].multiline);
  EXPECT_EQ(def.params[12].placeholder, "z. B. Schrauben M4");
}

TEST_F(SorterLabel, EngravedIntoTheFrontFace) {
  const BuildResult before = plain();
  const BuildResult after = build({{"labelText", std::string("Schrauben M4")}});
  EXPECT_EQ(after.notes, before.notes);
  const double removed = before.parts[0].solid.volume() - after.parts[0].solid.volume();
  EXPECT_NEAR(removed, textArea("Schrauben M4", 6) * 0.6, 0.5);
  // Cut into the face, not through the wall: the box keeps its size.
  const geo::Box box = after.parts[0].solid.boundingBox();
  EXPECT_NEAR(box.min.y, 0, 1e-6);
  EXPECT_NEAR(box.size().x, 120, 1e-6);
  // The preview shows the labelled solid.
  ASSERT_EQ(after.display.size(), 1u);
  EXPECT_TRUE(after.display[0].solid.sameAs(after.parts[0].solid));
}

TEST_F(SorterLabel, RaisedStandsOutOfTheFace) {
  const BuildResult before = plain();
  const BuildResult after = build({{"labelText", std::string("Schrauben M4")}, {"labelStyle", std::string("raised")}});
  const double added = after.parts[0].solid.volume() - before.parts[0].solid.volume();
  EXPECT_NEAR(added, textArea("Schrauben M4", 6) * 0.6, 0.5);
  const geo::Box box = after.parts[0].solid.boundingBox();
  EXPECT_NEAR(box.min.y, -0.6, 1e-6);
  // Centred on the face: the ink's middle at x = 60, z = 15.
  EXPECT_TRUE(after.display[0].solid.sameAs(after.parts[0].solid));
  const geo::Solid text = after.parts[0].solid.intersect(geo::Solid::cube({200, 1, 200}).translate({-50, -1.1, -50}));
  const geo::Box ink = text.boundingBox();
  EXPECT_NEAR((ink.min.x + ink.max.x) / 2, 60, 0.05);
  EXPECT_NEAR((ink.min.z + ink.max.z) / 2, 15, 0.05);
}

TEST_F(SorterLabel, EngravingStopsShortOfBreakingThroughTheWall) {
  // The tray's wall of 1.6 mm allows 1.0 mm.
  const BuildResult before = plain();
  const BuildResult deep = build({{"labelText", std::string("M4")}, {"labelDepth", 2.0}});
  EXPECT_TRUE(hasNote(deep, "Gravur auf 1,0 mm begrenzt, damit die Wand nicht durchbricht."));
  EXPECT_NEAR(before.parts[0].solid.volume() - deep.parts[0].solid.volume(), textArea("M4", 6) * 1.0, 0.5);

  // A thin wall still gets 0.2 mm.
  const BuildResult thin = build({{"labelText", std::string("M4")}, {"labelDepth", 0.6}, {"wall", 0.8}});
  EXPECT_TRUE(hasNote(thin, "Gravur auf 0,2 mm begrenzt, damit die Wand nicht durchbricht."));

  // Raised text has no limit.
  const BuildResult raised =
      build({{"labelText", std::string("M4")}, {"labelDepth", 2.0}, {"labelStyle", std::string("raised")}});
  EXPECT_TRUE(raised.notes.empty());
  EXPECT_NEAR(raised.parts[0].solid.boundingBox().min.y, -2, 1e-6);
}

TEST_F(SorterLabel, ShrinksToFitTheFace) {
  // The default front face takes 102,6 × 24,65 mm of text.
  struct Case {
    std::string text;
    double size;
    bool wrap;
    bool labelled;
    bool nozzleNote;
  };
  const Case cases[] = {
      {"Schrauben M4", 6, true, true, false},   // fits
      {"Schrauben M4", 30, true, true, false},  // too tall: shrinks, stays >= 4
      {"Schrauben, Muttern und Unterlegscheiben M3 bis M8", 12, false, true, true},
      {std::string(120, 'W'), 6, false, false, false},  // would need less than 2 mm
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " @ " + std::to_string(c.size));
    const BuildResult before = plain();
    const BuildResult r = build({{"labelText", c.text}, {"labelSize", c.size}, {"labelWrap", c.wrap}});
    const bool changed = std::abs(r.parts[0].solid.volume() - before.parts[0].solid.volume()) > 0.1;
    EXPECT_EQ(changed, c.labelled);
    EXPECT_EQ(hasNote(r, kTooLong), !c.labelled);
    EXPECT_EQ(hasNote(r, kNozzle), c.nozzleNote);
    if (!c.labelled) continue;

    // The note names the size the text ended at (one decimal, decimal
    // comma), and at that size the layout fits the face.
    double finalSize = c.size;
    int shrinkNotes = 0;
    const std::regex shrunk(
        "Beschriftung auf (\\d+),(\\d) mm Schrifthöhe verkleinert, damit sie auf "
        "die Fläche passt\\.");
    for (const auto& n : r.notes) {
      std::smatch m;
      if (std::regex_match(n, m, shrunk)) {
        finalSize = std::stod(m[1].str() + "." + m[2].str());
        ++shrinkNotes;
      }
    }
    EXPECT_EQ(shrinkNotes, c.size == 6 ? 0 : 1);
    EXPECT_GE(finalSize, 2);
    EXPECT_EQ(finalSize < 4, c.nozzleNote);
    lettering::LayoutOptions options;
    if (c.wrap) options.wrapW = 102.6;
    const auto block = lettering::textOutline(font(), c.text, finalSize, options);
    ASSERT_TRUE(block);
    EXPECT_LE(block->width, 102.6);
    EXPECT_LE(block->height, 24.65);
  }
}

TEST_F(SorterLabel, BlankTextOrNoFontLeavesTheTrayAlone) {
  const BuildResult before = plain();
  const BuildResult blank = build({{"labelText", std::string("   \n  ")}});
  EXPECT_TRUE(blank.notes.empty());
  EXPECT_TRUE(blank.parts[0].solid.sameAs(blank.display[0].solid));
  EXPECT_NEAR(blank.parts[0].solid.volume(), before.parts[0].solid.volume(), 1e-9);

  ParamValues values = defaultValues(def);
  values.set("labelText", std::string("M4"));
  const BuildResult noFont = def.build(BuildContext{}, values, ElementList{});
  EXPECT_NEAR(noFont.parts[0].solid.volume(), before.parts[0].solid.volume(), 1e-9);
}

// A made-up template: blocks of 40 × 20 × 10 mm side by side, the label face
// on top of the first, with the face settings the test asks for.
TemplateDef blockTemplate(int blocks, std::optional<LabelFace> face) {
  TemplateDef def;
  def.id = "test-block";
  def.label = true;
  def.params = {numberParam("h", "Höhe", "Maße", 10, 1, 50, 1, "mm"), colorParam()};
  def.build = [blocks, face](const BuildContext&, const ParamValues&, const ElementList&) {
    std::vector<NamedSolid> parts;
    for (int i = 0; i < blocks; ++i) {
      parts.push_back(
          {"Block " + std::to_string(i), geo::Solid::cube({40, 20, 10}).translate({50.0 * i, 0, 0}), std::nullopt});
    }
    return multiPartResult(parts, kDefaultColor, {"Eigene Notiz"}, face);
  };
  return withLabel(def);
}

LabelFace topFace() {
  LabelFace f;
  f.origin = {20, 10, 10};
  f.normal = {0, 0, 1};
  f.up = {0, 1, 0};
  f.w = 40;
  f.h = 20;
  return f;
}

ParamValues labelValues(const TemplateDef& def, ParamValues changes) {
  ParamValues v = defaultValues(def);
  v.overlay(changes);
  return v;
}

TEST(Label, WithLabelInsertsParametersAndKeepsUnlabelledTemplates) {
  TemplateDef plainDef;
  plainDef.params = {numberParam("h", "Höhe", "Maße", 10, 1, 50, 1, "mm"), colorParam()};
  EXPECT_EQ(withLabel(plainDef).params.size(), 2u);  // no label flag: unchanged

  TemplateDef noColour;
  noColour.label = true;
  noColour.params = {numberParam("h", "Höhe", "Maße", 10, 1, 50, 1, "mm")};
  noColour.build = [](const BuildContext&, const ParamValues&, const ElementList&) { return BuildResult{}; };
  const TemplateDef labelled = withLabel(noColour);
  ASSERT_EQ(labelled.params.size(), 7u);
  EXPECT_EQ(labelled.params[1].key, "labelText");
  EXPECT_EQ(labelled.params.back().key, "labelDepth");

  // Every labelled template of the catalogue carries the parameters.
  for (const auto& def : catalogue()) {
    const bool has =
        std::any_of(def.params.begin(), def.params.end(), [](const ParamDef& p) { return p.key == "labelText"; });
    EXPECT_EQ(has, def.label) << def.id;
  }
}

TEST(Label, EngraveOnlyFaceTurnsRaisedIntoEngraved) {
  LabelFace face = topFace();
  face.engraveOnly = true;
  const TemplateDef def = blockTemplate(1, face);
  const BuildResult r =
      def.build(context(), labelValues(def, {{"labelText", std::string("AB")}, {"labelStyle", std::string("raised")}}),
                ElementList{});
  EXPECT_EQ(r.notes, (std::vector<std::string>{"Eigene Notiz", kEngraveOnly}));
  EXPECT_LT(r.parts[0].solid.volume(), 40 * 20 * 10 - 1);
  EXPECT_NEAR(r.parts[0].solid.boundingBox().max.z, 10, 1e-6);  // nothing stands out
}

TEST(Label, PartIndexBeyondTheLastLabelsTheLastPart) {
  LabelFace face = topFace();
  face.origin = {70, 10, 10};  // on top of the second block
  face.part = 5;
  const TemplateDef def = blockTemplate(2, face);
  const BuildResult r =
      def.build(context(), labelValues(def, {{"labelText", std::string("AB")}, {"labelStyle", std::string("raised")}}),
                ElementList{});
  EXPECT_NEAR(r.parts[0].solid.volume(), 8000, 1e-6);
  EXPECT_GT(r.parts[1].solid.volume(), 8000 + 1);
  EXPECT_TRUE(r.display[1].solid.sameAs(r.parts[1].solid));
  EXPECT_TRUE(r.display[0].solid.sameAs(r.parts[0].solid));
  // Raised text on top: 0.6 above the face.
  EXPECT_NEAR(r.parts[1].solid.boundingBox().max.z, 10.6, 1e-6);
}

TEST(Label, NoFaceGivesANote) {
  const TemplateDef def = blockTemplate(1, std::nullopt);
  const BuildResult r = def.build(context(), labelValues(def, {{"labelText", std::string("AB")}}), ElementList{});
  EXPECT_EQ(r.notes, (std::vector<std::string>{"Eigene Notiz", kNoFace}));
  EXPECT_NEAR(r.parts[0].solid.volume(), 8000, 1e-6);
}

// A made-up template: a 40 × 20 × 10 block with a groove 0.6 deep across
// the middle of its top, built as terraces; the label face on top, with or
// without the terraces.
TemplateDef groovedBlockTemplate(bool withTerraces) {
  TemplateDef def;
  def.id = "test-grooved-block";
  def.label = true;
  def.params = {colorParam()};
  def.build = [withTerraces](const BuildContext&, const ParamValues&, const ElementList&) {
    geo::TerraceSteps steps;
    steps.add(geo::rectXY(0, 0, 40, 20), 10);
    steps.cut(geo::rectXY(-1, 9, 41, 10.5), 9.4, 11);
    LabelFace face = topFace();
    if (withTerraces) face.terraces = steps.terraces();
    return singlePartResult(steps.solid(), kDefaultColor, {}, "Block", face);
  };
  return withLabel(def);
}

TEST(Label, EngravingIntoTerracesIsTheEngravingIntoTheMesh) {
  for (const std::string text : {"AB", "Schrauben M4"}) {
    SCOPED_TRACE(text);
    const ParamValues values = labelValues(groovedBlockTemplate(true), {{"labelText", text}});
    const geo::Solid fromTerraces = groovedBlockTemplate(true).build(context(), values, ElementList{}).parts[0].solid;
    const geo::Solid fromMesh = groovedBlockTemplate(false).build(context(), values, ElementList{}).parts[0].solid;
    EXPECT_LT(fromTerraces.volume(), 40 * 20 * 10 - 40 * 1.5 * 0.6 - 1);
    EXPECT_NEAR(fromTerraces.volume(), fromMesh.volume(), 1e-6 * fromMesh.volume());
    EXPECT_EQ(fromTerraces.decompose().size(), 1u);
    EXPECT_EQ(fromTerraces.getMesh().numVert() - fromTerraces.numTri() / 2,
              fromMesh.getMesh().numVert() - fromMesh.numTri() / 2);  // the same genus
  }
}

TEST(Label, TextReadsAlongRightOfTheFace) {
  // Face on the top, "up" along +y: right = up × normal = +x. An "L" read
  // the right way has its stem on the left and its foot at the bottom, so
  // the lower left quarter of its ink box holds the most material.
  const TemplateDef def = blockTemplate(1, topFace());
  const BuildResult r = def.build(
      context(),
      labelValues(def, {{"labelText", std::string("L")}, {"labelStyle", std::string("raised")}, {"labelSize", 10.0}}),
      ElementList{});
  const geo::Solid text = r.parts[0].solid.intersect(geo::Solid::cube({100, 100, 1}).translate({-30, -30, 10.1}));
  const geo::Box ink = text.boundingBox();
  const auto block = lettering::textOutline(font(), "L", 10, {});
  ASSERT_TRUE(block);
  EXPECT_NEAR(ink.size().x, block->width, 0.02);
  EXPECT_NEAR(ink.size().y, block->height, 0.02);
  EXPECT_NEAR((ink.min.x + ink.max.x) / 2, 20, 0.02);
  EXPECT_NEAR((ink.min.y + ink.max.y) / 2, 10, 0.02);
  auto quarter = [&](bool left, bool bottom) {
    const double x0 = left ? 0 : 20, y0 = bottom ? 0 : 10;
    return text.intersect(geo::Solid::cube({20, 10, 20}).translate({x0, y0, 5})).volume();
  };
  const double lowerLeft = quarter(true, true);
  const double lowerRight = quarter(false, true);
  EXPECT_GT(lowerLeft, lowerRight + 0.5);            // not mirrored left to right
  EXPECT_GT(lowerLeft, quarter(true, false) + 0.5);  // not upside down
  EXPECT_GT(lowerRight, quarter(false, false) + 0.5);
}

}  // namespace
}  // namespace kantholz
