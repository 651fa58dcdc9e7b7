// The plate build: outlines, printable areas, frame and hole, relief modes,
// the stand foot, notes, and the default card exported and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "catalogue/catalogue.h"
#include "export/export_files.h"
#include "export/lib3mf_reader.h"
#include "geometry/mesh_checks.h"
#include "lettering/font.h"
#include "lettering/qr.h"
#include "lettering/zbar_scan.h"
#include "plate/plate.h"

namespace kantholz {
namespace {

using geo::CrossSection;
using geo::Solid;

const BuildContext& ctx() {
  static const std::unique_ptr<lettering::Font> font = lettering::loadLetteringFont();
  static const BuildContext context{font.get()};
  return context;
}

ParamValues plateValues(ParamValues changes = {}) {
  ParamValues v = defaultValues(plateTemplate());
  v.overlay(changes);
  return v;
}

ElementList arrangedDefaults(const ParamValues& v) { return layoutElements(ctx(), v, defaultElements()); }

const ModelPart* part(const BuildResult& r, const std::string& name) {
  for (const auto& p : r.parts)
    if (p.name == name) return &p;
  return nullptr;
}

std::vector<std::string> partNames(const BuildResult& r) {
  std::vector<std::string> names;
  for (const auto& p : r.parts) names.push_back(p.name);
  return names;
}

bool hasNote(const BuildResult& r, const std::string& text) {
  return std::find(r.notes.begin(), r.notes.end(), text) != r.notes.end();
}

PlateElement textAt(std::string text, double x, double y, double size = 5) {
  PlateElement e = newElement("text");
  e.set("text", std::move(text));
  e.set("x", x);
  e.set("y", y);
  e.set("size", size);
  return e;
}

TEST(PlateTemplate, FirstInTheCatalogueWithElementSupport) {
  ASSERT_FALSE(catalogue().empty());
  const TemplateDef& def = catalogue().front();
  EXPECT_EQ(def.id, "plate");
  EXPECT_EQ(def.name, "Platte / Schild");
  ASSERT_TRUE(def.elements);
  EXPECT_EQ(def.elements->defaults().size(), 3u);

  // `width` twice: "Breite" for all shapes but the circle, "Durchmesser" for it.
  const ParamValues circle = plateValues({{"shape", std::string("circle")}});
  const ParamValues rect = plateValues();
  int widthRows = 0;
  for (const ParamDef& p : def.params) {
    if (p.key != "width") continue;
    ++widthRows;
    EXPECT_EQ(p.isVisible(circle), p.label == "Durchmesser") << p.label;
    EXPECT_EQ(p.isVisible(rect), p.label == "Breite") << p.label;
  }
  EXPECT_EQ(widthRows, 2);
  EXPECT_EQ(def.presets.size(), 5u);
  EXPECT_EQ(std::get<double>(*defaultValues(def).find("width")), 86);
}

TEST(PlateBuild, DefaultCardIsTwoColoured) {
  const ParamValues v = plateValues();
  const ElementList elements = arrangedDefaults(v);
  const BuildResult r = buildPlate(ctx(), v, elements);
  EXPECT_EQ(partNames(r), (std::vector<std::string>{"Platte", "Inhalt"}));
  EXPECT_EQ(r.parts[0].color, "#F2F1EC");
  EXPECT_EQ(r.parts[1].color, "#1E1F22");
  EXPECT_EQ(r.parts[0].groupKey(), "Schild");
  EXPECT_EQ(r.parts[1].groupKey(), "Schild");
  ASSERT_TRUE(r.colorChangeAt);
  EXPECT_EQ(*r.colorChangeAt, 2);
  EXPECT_EQ(r.surfaceZ, 2);
  EXPECT_EQ(r.size.w, 86);
  EXPECT_EQ(r.size.h, 54);
  // The card's network has no password yet: its code would say "P:;".
  EXPECT_EQ(r.notes, std::vector<std::string>{std::string(lettering::kQrWpaNoPasswordNote)});

  // The content stands 0.8 on the plate; one display entry per element.
  const geo::Box content = r.parts[1].solid.boundingBox();
  EXPECT_NEAR(content.min.z, 2, 1e-6);
  EXPECT_NEAR(content.max.z, 2.8, 1e-6);
  ASSERT_EQ(r.display.size(), 4u);
  EXPECT_FALSE(r.display[0].id);
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(r.display[i + 1].id);
    EXPECT_EQ(*r.display[i + 1].id, elements[i].id());
    EXPECT_FALSE(r.display[i + 1].ghost);
  }
  // The code's bounds: 41 mm square (plus the run overlap), its quiet zone
  // of four 41/29 mm modules reaching the plate's left edge.
  const ElementBounds qr = r.bounds.at(elements[0].id());
  EXPECT_NEAR(qr.cx, -43 + 4 * 41.0 / 29 + 20.5, 1e-6);
  EXPECT_NEAR(qr.cy, 0, 1e-6);
  EXPECT_NEAR(qr.w, 41.02, 1e-3);
  EXPECT_EQ(r.bounds.size(), 3u);
}

TEST(PlateBuild, EveryOutlineBuildsAClosedPlateInsideItsBox) {
  struct Size {
    double w, h, t, radius;
  };
  const Size sizes[] = {{86, 54, 2, 4}, {15, 15, 0.8, 40}, {300, 120, 12, 0}, {40, 300, 3, 40}};
  for (const auto& shape : plateShapes()) {
    for (const Size& s : sizes) {
      for (bool extras : {false, true}) {
        const ParamValues v = plateValues({{"shape", shape.value},
                                           {"width", s.w},
                                           {"height", s.h},
                                           {"thickness", s.t},
                                           {"radius", s.radius},
                                           {"hole", extras},
                                           {"border", extras}});
        const BuildResult r = buildPlate(ctx(), v, arrangedDefaults(v));
        const std::string what = shape.value + " " + std::to_string(s.w) + " × " + std::to_string(s.h) +
                                 (extras ? " with hole and frame" : "");
        const double H = shape.value == "circle" ? s.w : s.h;
        EXPECT_EQ(r.size.w, s.w) << what;
        EXPECT_EQ(r.size.h, H) << what;
        ASSERT_FALSE(r.parts.empty()) << what;
        for (const ModelPart& p : r.parts) {
          ASSERT_FALSE(p.solid.isEmpty()) << what << " " << p.name;
          EXPECT_EQ(geo::test::manifoldProblem(p.solid), "") << what << " " << p.name;
          const geo::Box b = p.solid.boundingBox();
          EXPECT_GE(b.min.x, -1e-6) << what;
          EXPECT_GE(b.min.y, -1e-6) << what;
          EXPECT_LE(b.max.x, s.w + 1e-6) << what;
          EXPECT_LE(b.max.y, H + 1e-6) << what;
        }
        const geo::Box plate = r.parts[0].solid.boundingBox();
        EXPECT_NEAR(plate.min.z, 0, 1e-9) << what;
        EXPECT_NEAR(plate.max.z, s.t, 1e-6) << what;
        // The plate fills most of its box (the shield and the tag least);
        // a corner radius as large as half the short side may round a
        // long narrow polygon down to little more than a disc.
        const double fill = s.radius < std::min(s.w, H) / 4 ? 0.5 : 0.1;
        EXPECT_GT(r.parts[0].solid.volume(), fill * s.w * H * s.t) << what;
      }
    }
  }
}

TEST(PlateBody, PrintableAreasOfTheOutlines) {
  struct Case {
    std::string shape;
    PrintableArea area;
  };
  // 100 × 60, margin 5.
  const Case cases[] = {
      {"rect", {5, 5, 95, 55}},
      {"circle", {17.5, 17.5, 82.5, 82.5}},
      {"oval", {16.5, 10.9, 83.5, 49.1}},
      {"hexagon", {24.5, 7.4, 75.5, 52.6}},
      {"octagon", {9.8, 9.8, 90.2, 50.2}},
      {"shield", {11, 18, 89, 55}},
      {"tag", {30, 5, 95, 55}},
  };
  for (const Case& c : cases) {
    const PlateBody b = plateBody(plateValues({{"shape", c.shape}, {"width", 100.0}, {"height", 60.0}}));
    EXPECT_NEAR(b.area.x0, c.area.x0, 1e-9) << c.shape;
    EXPECT_NEAR(b.area.y0, c.area.y0, 1e-9) << c.shape;
    EXPECT_NEAR(b.area.x1, c.area.x1, 1e-9) << c.shape;
    EXPECT_NEAR(b.area.y1, c.area.y1, 1e-9) << c.shape;
    EXPECT_FALSE(b.hole);
    EXPECT_FALSE(b.border);
  }
}

TEST(PlateBody, HoleAndFrame) {
  // A tag's area starts right of its hole; other shapes end below it.
  const PlateBody tag = plateBody(plateValues(
      {{"shape", std::string("tag")}, {"width", 50.0}, {"height", 24.0}, {"hole", true}, {"holeDia", 10.0}}));
  ASSERT_TRUE(tag.hole);
  const double t = std::min(0.45 * 24, 0.3 * 50);
  EXPECT_DOUBLE_EQ(tag.hole->x, 0.55 * t + 1);
  EXPECT_DOUBLE_EQ(tag.hole->y, 12);
  EXPECT_DOUBLE_EQ(tag.area.x0, tag.hole->x + 5 + 3);
  EXPECT_DOUBLE_EQ(tag.area.y1, 24 - 5);
  EXPECT_NEAR(tag.body.area() - tag.shape.area(), std::acos(-1.0) * 5 * 5, 0.2);
  // A small hole leaves the area where the tag's point ends.
  EXPECT_DOUBLE_EQ(
      plateBody(plateValues({{"shape", std::string("tag")}, {"width", 50.0}, {"height", 24.0}, {"hole", true}}))
          .area.x0,
      t + 3);

  const PlateBody rect = plateBody(plateValues({{"hole", true}}));
  ASSERT_TRUE(rect.hole);
  EXPECT_DOUBLE_EQ(rect.hole->y, 54 - 3 - 2.5);
  EXPECT_DOUBLE_EQ(rect.area.y1, rect.hole->y - 2.5 - 3);

  // A frame shrinks the area by its width on every side.
  const PlateBody framed = plateBody(plateValues({{"border", true}, {"borderWidth", 2.0}}));
  ASSERT_TRUE(framed.border);
  EXPECT_DOUBLE_EQ(framed.area.x0, 7);
  EXPECT_DOUBLE_EQ(framed.area.y1, 47);
  // Its outer edge lies 2 mm inside the plate edge.
  EXPECT_NEAR(framed.border->bounds().min.x, 2, 1e-6);

  // A wide frame on a small plate: the hole walks down in 0.5 mm steps until
  // it keeps 1 mm clear of the frame.
  const PlateBody walked = plateBody(
      plateValues({{"width", 30.0}, {"height", 40.0}, {"hole", true}, {"border", true}, {"borderWidth", 6.0}}));
  ASSERT_TRUE(walked.hole);
  const double start = 40 - 3 - 2.5;
  const double moved = start - walked.hole->y;
  EXPECT_EQ(walked.hole->x, 15);
  EXPECT_GT(moved, 0);
  EXPECT_LE(moved, 30);
  EXPECT_DOUBLE_EQ(std::fmod(moved, 0.5), 0);
  const auto probe = [&](double y) { return CrossSection::circle(2.5 + 1).translate({15, y}) ^ *walked.border; };
  EXPECT_TRUE(probe(walked.hole->y).isEmpty());
  EXPECT_FALSE(probe(walked.hole->y + 0.5).isEmpty());
}

TEST(PlateBuild, ReliefModes) {
  struct Case {
    std::string mode;
    std::vector<std::string> parts;
    std::optional<double> colorChangeAt;
    bool ghosts;
  };
  const Case cases[] = {
      {"raised", {"Platte", "Inhalt"}, 2.0, false},
      {"flush", {"Platte", "Inhalt"}, 1.2, false},
      {"engraved", {"Platte"}, std::nullopt, true},
  };
  const ParamValues base = plateValues();
  const ElementList elements = arrangedDefaults(base);
  const double plain = Solid::extrude(plateBody(base).shape, 2).volume();
  for (const Case& c : cases) {
    const BuildResult r = buildPlate(ctx(), plateValues({{"relief", c.mode}, {"border", true}}), elements);
    EXPECT_EQ(partNames(r), c.parts) << c.mode;
    EXPECT_EQ(r.colorChangeAt, c.colorChangeAt) << c.mode;
    EXPECT_EQ(r.surfaceZ, 2) << c.mode;
    for (const ModelPart& p : r.parts) EXPECT_EQ(geo::test::manifoldProblem(p.solid), "") << c.mode;
    // The frame overlay, then one entry per element.
    ASSERT_EQ(r.display.size(), 5u) << c.mode;
    EXPECT_FALSE(r.display[1].id);
    EXPECT_EQ(r.display[1].ghost, c.ghosts) << c.mode;
    for (std::size_t i = 2; i < 5; ++i) {
      EXPECT_EQ(r.display[i].ghost, c.ghosts) << c.mode;
      EXPECT_EQ(*r.display[i].id, elements[i - 2].id()) << c.mode;
    }
    const double plate = r.parts[0].solid.volume();
    if (c.mode == "raised") {
      EXPECT_NEAR(plate, plain, 1e-3);
    } else {
      // The pockets take exactly what the inlay fills.
      EXPECT_LT(plate, plain - 1);
      EXPECT_NEAR(r.parts[0].solid.boundingBox().max.z, 2, 1e-6);
    }
    if (c.mode == "flush") {
      const Solid& inlay = r.parts[1].solid;
      EXPECT_NEAR(plate + inlay.volume(), plain, 0.05 * (plain - plate));
      EXPECT_NEAR(inlay.boundingBox().min.z, 1.2, 1e-6);
      EXPECT_NEAR(inlay.boundingBox().max.z, 2, 1e-6);
    }
  }
}

TEST(PlateBuild, PocketDepthIsLimitedOnThinPlates) {
  const ParamValues v = plateValues({{"relief", std::string("engraved")}, {"thickness", 0.8}, {"reliefHeight", 0.8}});
  const BuildResult r = buildPlate(ctx(), v, arrangedDefaults(v));
  EXPECT_TRUE(hasNote(r, "Vertiefung auf 0,2 mm begrenzt, damit die Platte stabil bleibt."))
      << (r.notes.empty() ? "" : r.notes.front());
  // The plate keeps its full height and the pockets are 0.2 deep: the
  // pocket floor is the lowest horizontal face above the underside.
  const Solid& plate = r.parts[0].solid;
  EXPECT_NEAR(plate.boundingBox().max.z, 0.8, 1e-6);
  const Solid::Mesh m = plate.getMesh();
  double floor = 0.8;
  for (std::size_t i = 0; i < m.numVert(); ++i) {
    const double z = m.vertProperties[i * m.numProp + 2];
    if (z > 1e-6) floor = std::min(floor, z);
  }
  EXPECT_NEAR(floor, 0.6, 1e-5);

  // A raised relief is never limited.
  const BuildResult raised =
      buildPlate(ctx(), plateValues({{"thickness", 0.8}, {"reliefHeight", 5.0}}), arrangedDefaults(v));
  EXPECT_FALSE(hasNote(raised, "Vertiefung auf 0,2 mm begrenzt, damit die Platte stabil bleibt."));
  EXPECT_NEAR(raised.parts[1].solid.boundingBox().max.z, 5.8, 1e-6);
}

TEST(PlateBuild, FrameAloneIsContent) {
  const BuildResult r = buildPlate(ctx(), plateValues({{"border", true}}), {});
  EXPECT_EQ(partNames(r), (std::vector<std::string>{"Platte", "Inhalt"}));
  EXPECT_EQ(r.colorChangeAt, 2.0);
  EXPECT_TRUE(r.bounds.empty());

  const BuildResult bare = buildPlate(ctx(), plateValues(), {});
  EXPECT_EQ(partNames(bare), (std::vector<std::string>{"Platte"}));
  EXPECT_FALSE(bare.colorChangeAt);
  EXPECT_EQ(bare.display.size(), 1u);
}

TEST(PlateBuild, ElementsOverTheEdgeAreClippedAndNamed) {
  const PlateElement half = textAt("Gast-WLAN", 43, 0, 8);
  const PlateElement outside = textAt("Weg", 200, 0);
  const BuildResult r = buildPlate(ctx(), plateValues(), {half, outside});
  EXPECT_TRUE(hasNote(r, "„Gast-WLAN“ ragt über den Rand und wird abgeschnitten.")) << r.notes.size();
  EXPECT_TRUE(hasNote(r, "„Weg“ ragt über den Rand und wird abgeschnitten."));
  // Bounds describe the whole element, clipped or gone.
  const Size2 size = elementSize(ctx(), half);
  EXPECT_NEAR(r.bounds.at(half.id()).w, size.w, 1e-6);
  EXPECT_NEAR(r.bounds.at(half.id()).cx, 43, 0.5);
  EXPECT_TRUE(r.bounds.count(outside.id()));
  // Only the clipped element is drawn, and the content stays on the plate.
  ASSERT_EQ(r.display.size(), 2u);
  EXPECT_EQ(*r.display[1].id, half.id());
  EXPECT_LE(r.parts[1].solid.boundingBox().max.x, 86);
}

TEST(PlateBuild, ACodeNeedsFourFreeModulesAllRound) {
  // "https://" is 21 modules: at 21 mm the quiet zone is 4 mm.
  PlateElement code = newElement("qr");
  code.set("size", 21.0);
  const std::string note(kQrQuietZoneNote);
  struct Case {
    const char* what;
    double codeX;
    std::optional<double> textX;  // "Hallo" at 5 mm, centred on the plate's centre line
    bool noted;
  };
  const Case cases[] = {
      {"alone in the middle", 0, std::nullopt, false},
      {"3.5 mm from the left edge", -43 + 3.5 + 10.5, std::nullopt, true},
      {"4 mm from the left edge", -43 + 4 + 10.5, std::nullopt, false},
      {"a text 2 mm beside it", 0, 10.5 + 2 + 8, true},
      {"a text 6 mm beside it", 0, 10.5 + 6 + 8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    code.set("x", c.codeX);
    ElementList elements{code};
    if (c.textX) {
      const PlateElement text = textAt("Hallo", *c.textX, 0);
      ASSERT_NEAR(elementSize(ctx(), text).w, 16, 1.5);  // so its left edge is about 8 from its centre
      elements.push_back(text);
    }
    const BuildResult r = buildPlate(ctx(), plateValues(), elements);
    EXPECT_EQ(hasNote(r, note), c.noted);
  }
  // The hanging hole and the frame count as content too.
  code.set("x", 0.0);
  code.set("y", 27 - 5 - 10.5);
  EXPECT_FALSE(hasNote(buildPlate(ctx(), plateValues(), {code}), note));
  EXPECT_TRUE(hasNote(buildPlate(ctx(), plateValues({{"hole", true}}), {code}), note));
  // 36 mm leaves 9 mm above and below, 2.6 mm more than the zone; the
  // frame runs 2 to 3.2 mm inside the edge.
  code.set("y", 0.0);
  code.set("size", 36.0);
  EXPECT_FALSE(hasNote(buildPlate(ctx(), plateValues(), {code}), note));
  EXPECT_TRUE(hasNote(buildPlate(ctx(), plateValues({{"border", true}}), {code}), note));
}

TEST(PlateBuild, NotesAppearOnce) {
  PlateElement a = newElement("qr");
  a.set("qrMode", "wifi");
  PlateElement b = a;
  b.set("id", newElementId());
  b.set("y", 10.0);
  const BuildResult r = buildPlate(ctx(), plateValues(), {a, b});
  EXPECT_EQ(std::count(r.notes.begin(), r.notes.end(), "QR-Code: Bitte einen WLAN-Namen eingeben."), 1)
      << r.notes.size();
}

TEST(PlateBuild, StandFootOfTheDeskNameplate) {
  ParamValues v = plateValues();
  v.overlay(plateTemplate().presets[1].values);
  const BuildResult r = buildPlate(ctx(), v, arrangedDefaults(v));
  const ModelPart* foot = part(r, "Standfuß");
  ASSERT_NE(foot, nullptr);
  EXPECT_FALSE(foot->group);
  EXPECT_EQ(foot->groupKey(), "Standfuß");
  EXPECT_EQ(foot->color, "#F2F1EC");
  EXPECT_EQ(geo::test::manifoldProblem(foot->solid), "");
  const geo::Box b = foot->solid.boundingBox();
  EXPECT_NEAR(b.min.x, 14, 1e-6);  // 112 mm long, centred under 140
  EXPECT_NEAR(b.max.x, 126, 1e-6);
  EXPECT_NEAR(b.max.z, 8.4, 1e-6);
  EXPECT_NEAR(b.min.z, 0, 1e-6);
  EXPECT_NEAR(b.max.y, -8, 1e-6);  // 8 mm in front of the plate
  EXPECT_NEAR(b.max.y - b.min.y, 25.0, 0.05);
  EXPECT_TRUE(hasNote(r, "Der Standfuß ist ein eigenes Teil. Das Schild steckt mit 12° Neigung darin."));
  EXPECT_FALSE(hasNote(r, "Unter 2 mm Stärke steht das Schild etwas wackelig. 3 mm sind ideal."));

  // The slot: 3.3 wide, its floor 2.4 above the underside, open at the top.
  // A plate of the same thickness fits into it: the foot minus a 3 mm board
  // standing in the slot loses nothing.
  const double f = 6.72 + 3.3 + 14.98;
  const double slotX = 6.72 + 1.65;
  const Solid board =
      Solid::cube({140, 3, 20}, false).translate({0, -1.5, 0}).rotate(-12, 0, 0).translate({0, slotX - f - 8, 2.45});
  EXPECT_NEAR((foot->solid - board).volume(), foot->solid.volume(), 1e-3);

  ParamValues thin = v;
  thin.set("thickness", 1.8);
  EXPECT_TRUE(
      hasNote(buildPlate(ctx(), thin, {}), "Unter 2 mm Stärke steht das Schild etwas wackelig. 3 mm sind ideal."));

  // The circle has no stand, even when `stand` says foot; the rows are hidden.
  ParamValues circle = v;
  circle.set("shape", std::string("circle"));
  EXPECT_EQ(part(buildPlate(ctx(), circle, {}), "Standfuß"), nullptr);
  for (const ParamDef& p : plateTemplate().params) {
    if (p.group == "Aufstellen") {
      EXPECT_FALSE(p.isVisible(circle)) << p.key;
    }
  }
}

// Draws the upward faces of a mesh, seen from above, inside a window.
testing::GreyImage topView(const testing::Read3mfObject& o, double x0, double y0, double x1, double y1,
                           double pixelsPerMm) {
  testing::GreyImage image(static_cast<int>((x1 - x0) * pixelsPerMm), static_cast<int>((y1 - y0) * pixelsPerMm));
  geo::Polygons rings;
  for (const auto& t : o.triangleList) {
    geo::SimplePolygon ring;
    double zMin = 1e9;
    for (int k = 0; k < 3; ++k) {
      const auto& v = o.vertexList[t.m_nIndices[k]];
      ring.push_back({v.m_fPosition[0], v.m_fPosition[1]});
      zMin = std::min<double>(zMin, v.m_fPosition[2]);
    }
    const double cross =
        (ring[1].x - ring[0].x) * (ring[2].y - ring[0].y) - (ring[1].y - ring[0].y) * (ring[2].x - ring[0].x);
    if (cross > 1e-9 && zMin > 0.01) rings.push_back(ring);  // faces turned up, above the bed
  }
  testing::fillPolygons(image, rings, geo::FillRule::Positive, x0, y0, x1, y1);
  return image;
}

TEST(PlateExport, DefaultCardReadsBackWithItsColoursAndItsCode) {
  const ParamValues v = plateValues();
  const BuildResult r = buildPlate(ctx(), v, arrangedDefaults(v));
  const testing::Read3mf model = testing::read3mf(exportBytes(r.parts, ExportFormat::ThreeMf, "Platte / Schild"));
  ASSERT_EQ(model.objects.size(), 2u);
  EXPECT_EQ(model.objects[0].name, "Platte");
  EXPECT_EQ(model.objects[1].name, "Inhalt");
  struct Rgb {
    int r, g, b;
  };
  const Rgb expected[] = {{0xF2, 0xF1, 0xEC}, {0x1E, 0x1F, 0x22}};
  for (int i = 0; i < 2; ++i) {
    const auto& o = model.objects[i];
    ASSERT_LT(o.materialIndex, model.materials.size());
    const auto& m = model.materials[o.materialIndex];
    EXPECT_EQ(m.r, expected[i].r) << o.name;
    EXPECT_EQ(m.g, expected[i].g) << o.name;
    EXPECT_EQ(m.b, expected[i].b) << o.name;
  }
  // The code: 41 mm at (−17.5, 0) from the centre, i.e. x 5 … 46 and
  // y 6.5 … 47.5 on the card. Read its top faces from above, with a quiet
  // zone around it and nothing else in the picture.
  const double x0 = 5 - 6, y0 = 6.5 - 6, x1 = 46 + 6, y1 = 47.5 + 6;
  testing::GreyImage image = topView(model.objects[1], x0, y0, x1, y1, 8);
  for (int row = 0; row < image.height; ++row) {
    for (int col = 0; col < image.width; ++col) {
      const double x = x0 + (col + 0.5) / 8;
      const double y = y1 - (row + 0.5) / 8;
      if (x < 4.9 || x > 46.1 || y < 6.4 || y > 47.6) image.at(col, row) = 255;
    }
  }
  ASSERT_GT(image.countDark(), image.pixels.size() / 5);
  EXPECT_EQ(testing::readQrCodes(image), std::vector<std::string>{"WIFI:T:WPA;S:Mein Gastnetz;P:;;"});
}

}  // namespace
}  // namespace kantholz
