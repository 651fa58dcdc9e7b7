/*
 * Checks the mounting helpers: the screw and head parameters, the screw-hole cutters along Y and
 * X, drilling rows of holes, and laying copies out in a grid. For drilling, each test builds its
 * own reference. It rotates and translates `screwHoleCutter` to each position, unions the cutters
 * and subtracts them from the body. `drillScrewHoles` must then match that reference in volume and
 * in piece count. The `FaceReport` splits the holes into `direct` and `boolean`, and the two
 * counts always add up to the number of positions.
 */
#include <gtest/gtest.h>

#include <vector>

#include "../geometry/mesh_checks.h"
#include "geometry/construction.h"
#include "templates/mounting.h"

namespace kantholz {
namespace {

TEST(Mounting, ParamsListScrewsAndHeads) {
  const auto params = mountingParams();
  ASSERT_EQ(params.size(), 2u);
  EXPECT_EQ(params[0].key, "screw");
  EXPECT_EQ(params[0].label, "Schraube");
  EXPECT_EQ(params[0].group, "Befestigung");
  EXPECT_EQ(std::get<std::string>(params[0].defaultValue), "w40");
  // The screw option list has one entry per row of `geo::screwTable()`.
  ASSERT_EQ(params[0].options.size(), geo::screwTable().size());
  EXPECT_EQ(params[0].options[0].value, "w30");
  EXPECT_EQ(params[0].options[0].label, "Holzschraube 3,0 mm");
  EXPECT_EQ(params[0].options[8].label, "M6");
  EXPECT_EQ(params[1].key, "head");
  EXPECT_EQ(params[1].label, "Kopf");
  EXPECT_EQ(std::get<std::string>(params[1].defaultValue), "csk");
  ASSERT_EQ(params[1].options.size(), 2u);
  EXPECT_EQ(params[1].options[0].label, "Senkkopf");
  EXPECT_EQ(params[1].options[1].value, "cyl");
  EXPECT_EQ(params[1].options[1].label, "Zylinderkopf");
  EXPECT_TRUE(params[0].isVisible({}));

  // With a group name and a visibility rule, every parameter moves to that group and shows only
  // while `holes` is true.
  const auto hidden = mountingParams("Wand", whenOn("holes"));
  const ParamValues off{{"holes", false}};
  const ParamValues on{{"holes", true}};
  for (const auto& p : hidden) {
    EXPECT_EQ(p.group, "Wand");
    EXPECT_FALSE(p.isVisible(off));
    EXPECT_TRUE(p.isVisible(on));
  }
}

TEST(Mounting, CuttersAlongYAndX) {
  const ParamValues values{{"screw", std::string("w40")}, {"head", std::string("csk")}};
  // Axis along Y: material y = 0 … 4, head at y = 4, headroom 10 beyond it.
  const geo::Box y = screwHoleY(values, 4, 10).boundingBox();
  // The top end is the thickness plus the headroom: 4 + 10 = 14. The ±4.3 in z is the head radius
  // given in the comment below.
  EXPECT_NEAR(y.min.y, -20, 1e-6);
  EXPECT_NEAR(y.max.y, 14, 1e-6);
  EXPECT_NEAR(y.max.z, 4.3, 1e-6);
  EXPECT_NEAR(y.min.z, -4.3, 1e-6);

  const geo::Box x = screwHoleX(values, 4, 10).boundingBox();
  EXPECT_NEAR(x.min.x, -20, 1e-6);
  EXPECT_NEAR(x.max.x, 14, 1e-6);
  EXPECT_NEAR(x.max.y, 4.3, 0.05);

  // The head is on the side y = 4: the cone (2.25 at y = 1.95, 4.3 at y = 4)
  // is 3 mm wide in radius at y = 2.7.
  const geo::Solid wide = screwHoleY(values, 4, 10) ^ geo::Solid::cube({20, 40, 20}, true).translate({0, 0, 13});
  EXPECT_NEAR(wide.boundingBox().min.y, 2.7, 0.01);
  EXPECT_NEAR(wide.boundingBox().max.y, 14, 1e-6);
}

// A lug 4 thick (y = 0 … 4) on a base, with a post standing 3 mm in front of
// the lug's face next to the third hole.
geo::Solid lugWithPost() {
  // The lug spans x 0 … 80 and y 0 … 4. The post spans x 60 … 66 and y 7 … 10. The bridge at y 3.5
  // … 7.5 overlaps both, so all three form one piece.
  return geo::Solid::cube({80, 4, 20}) + geo::Solid::cube({6, 3, 20}).translate({60, 7, 0}) +
         geo::Solid::cube({6, 4, 20}).translate({60, 3.5, 0});
}

TEST(Mounting, DrilledHolesAreTheSubtractedCutters) {
  struct Case {
    const char* name;
    const char* screw;
    const char* head;
    std::vector<geo::Vec3> at;
    int direct;
  };
  // A hole at x 57 has its 4.3 head radius reach x 61.3, past the post's edge at 60. A hole at x
  // 78 passes the lug's end at 80. In both cases the expected `direct` count drops by one.
  const std::vector<Case> cases = {
      {"two countersunk", "w40", "csk", {{15, 0, 10}, {35, 0, 10}}, 2},
      {"cylinder heads", "m4", "cyl", {{15, 0, 10}, {35, 0, 10}}, 2},
      {"deep counterbores", "m6", "cyl", {{15, 0, 10}, {35, 0, 10}}, 2},
      {"near the post", "w40", "csk", {{15, 0, 10}, {57, 0, 10}}, 1},
      {"over the edge", "w40", "csk", {{78, 0, 10}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    geo::FaceReport report;
    const geo::Solid drilled = drillScrewHoles(lugWithPost(), c.screw, c.head, 4, 10, kScrewAlongY, c.at, &report);
    std::vector<geo::Solid> cutters;
    for (const geo::Vec3& p : c.at) {
      // The reference uses a -90° turn about X in place of `kScrewAlongY`, so the two must
      // describe the same turn.
      cutters.push_back(geo::screwHoleCutter(c.screw, c.head, 4, 10).rotate(-90, 0, 0).translate(p));
    }
    const geo::Solid plain = lugWithPost() - geo::Solid::unionOf(cutters);
    EXPECT_EQ(report.direct, c.direct);
    EXPECT_EQ(report.boolean, static_cast<int>(c.at.size()) - c.direct);
    // The tolerance is relative, a millionth of the reference volume.
    EXPECT_NEAR(drilled.volume(), plain.volume(), 1e-6 * plain.volume());
    EXPECT_EQ(drilled.decompose().size(), plain.decompose().size());
    // In a closed triangle mesh each edge borders exactly two triangles, so two edges per three
    // triangle corners.
    EXPECT_EQ(drilled.numEdge() * 2, drilled.numTri() * 3);
    // Later Booleans through the holes still work.
    EXPECT_NO_THROW(drilled - geo::Solid::cylinder(30, 6, -1, 40).rotate(-90, 0, 0).translate({c.at[0].x, 1, 10}));
  }
}

TEST(Mounting, CrowdedRowsMatchThePlainBoolean) {
  // Rows whose cutters overlap (spacing below the head diameter) are cut in
  // rounds; the solid must be the one the plain Boolean gives.
  struct Case {
    const char* name;
    geo::Solid body;
    const char* screw;
    const char* head;
    double thickness;
    double headroom;
    geo::Vec3 turn;
    std::vector<geo::Vec3> at;
  };
  // Each row keeps half a head diameter clear of both ends, so the heads stay inside `from` …
  // `to`.
  auto row = [](const char* screw, const char* head, double from, double to, int count, double y, double z) {
    std::vector<geo::Vec3> at;
    const double k = geo::headDiameter(screw, head);
    for (double x : geo::spacedPositions(from + k / 2, to - k / 2, count)) at.push_back({x, y, z});
    return at;
  };
  const std::vector<Case> cases = {
      // The hook rail 30 long with four screws.
      {"four countersunk on a short rail",
       geo::Solid::cube({30, 132, 8.2}),
       "m6",
       "csk",
       8.2,
       20,
       {0, 0, 0},
       row("m6", "csk", 5, 25, 4, 95, 0)},
      // The bracket legs with three screws each.
      {"three counterbores on a short leg", geo::Solid::cube({25, 13.4, 90}), "w45", "cyl", 13.4, 12, kScrewAlongY,
       row("w45", "cyl", 11, 23, 3, 0, 45)},
      {"three countersunk on a short leg", geo::Solid::cube({23, 9, 25}), "w45", "csk", 9, 12, kScrewAlongY,
       row("w45", "csk", 11, 21, 3, 0, 12.5)},
      // Two overlapping, the third apart from both.
      {"a pair and one apart",
       geo::Solid::cube({60, 5, 20}),
       "w40",
       "csk",
       5,
       10,
       kScrewAlongY,
       {{10, 0, 10}, {13, 0, 10}, {45, 0, 10}}},
      // A row squeezed to one spot, and one hole apart.
      {"three at one spot and one apart",
       geo::Solid::cube({60, 5, 20}),
       "w40",
       "csk",
       5,
       10,
       kScrewAlongY,
       {{10, 0, 10}, {10, 0, 10}, {10, 0, 10}, {45, 0, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Overlapping cutters need at least two holes.
    ASSERT_GE(c.at.size(), 2u);
    const geo::Solid drilled = drillScrewHoles(c.body, c.screw, c.head, c.thickness, c.headroom, c.turn, c.at);
    std::vector<geo::Solid> cutters;
    for (const geo::Vec3& p : c.at) {
      cutters.push_back(geo::screwHoleCutter(c.screw, c.head, c.thickness, c.headroom).rotate(c.turn).translate(p));
    }
    const geo::Solid plain = c.body - geo::Solid::unionOf(cutters);
    // Without this check, cutters that missed the body would pass the volume comparison without
    // testing anything.
    EXPECT_LT(plain.volume(), c.body.volume() - 1);  // the holes really cut
    EXPECT_NEAR(drilled.volume(), plain.volume(), 1e-6 * plain.volume());
    EXPECT_EQ(drilled.decompose().size(), 1u);
    EXPECT_EQ(drilled.numEdge() * 2, drilled.numTri() * 3);
    // The mesh must pass the shared manifold check with no problem text.
    EXPECT_EQ(geo::test::manifoldProblem(drilled), "");
  }
}

TEST(Mounting, DrillingAlongEveryAxis) {
  // A plate 5 thick facing +Z, +X and −Y in turn: a hole each way.
  struct Case {
    geo::Vec3 turn;
    geo::Solid plate;
    geo::Vec3 at;
  };
  const std::vector<Case> cases = {
      {{0, 0, 0}, geo::Solid::cube({40, 30, 5}), {20, 15, 0}},
      {kScrewAlongX, geo::Solid::cube({5, 40, 30}), {0, 20, 15}},
      {{-90, 0, 180}, geo::Solid::cube({40, 5, 30}).translate({0, -5, 0}), {20, 0, 15}},
  };
  for (const Case& c : cases) {
    geo::FaceReport report;
    const geo::Solid drilled = drillScrewHoles(c.plate, "m5", "csk", 5, 20, c.turn, {c.at}, &report);
    const geo::Solid plain = c.plate - geo::screwHoleCutter("m5", "csk", 5, 20).rotate(c.turn).translate(c.at);
    EXPECT_EQ(report.direct, 1);
    EXPECT_NEAR(drilled.volume(), plain.volume(), 1e-6 * plain.volume());
  }
}

TEST(Mounting, GridCopiesColumnsAndNames) {
  const geo::Solid part = geo::Solid::cube({10, 6, 2});
  const auto copies = gridCopies(part, 5, "Clip", "Clips");
  ASSERT_EQ(copies.size(), 5u);
  // These positions imply a gap of 4 between copies: columns 14 apart (10 + 4) and rows 10 apart
  // (6 + 4). Five copies fill three columns in two rows.
  const geo::Vec3 expected[] = {{0, 0, 0}, {14, 0, 0}, {28, 0, 0}, {0, 10, 0}, {14, 10, 0}};
  for (std::size_t k = 0; k < copies.size(); ++k) {
    EXPECT_EQ(copies[k].name, "Clip " + std::to_string(k + 1));
    EXPECT_EQ(copies[k].group, "Clips");
    const geo::Box box = copies[k].solid.boundingBox();
    EXPECT_NEAR(box.min.x, expected[k].x, 1e-9) << k;
    EXPECT_NEAR(box.min.y, expected[k].y, 1e-9) << k;
    EXPECT_NEAR(box.min.z, 0, 1e-9) << k;
  }

  // Four copies make a 2 × 2 square, nine a 3 × 3 one.
  EXPECT_NEAR(gridCopies(part, 4, "Clip", "Clips")[2].solid.boundingBox().min.y, 10, 1e-9);
  EXPECT_NEAR(gridCopies(part, 9, "Clip", "Clips")[3].solid.boundingBox().min.y, 10, 1e-9);

  // A single copy is not numbered, and its group is the singular name.
  const auto single = gridCopies(part, 1, "Clip", "Clips");
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0].name, "Clip");
  EXPECT_EQ(single[0].group, "Clip");
}

}  // namespace
}  // namespace kantholz
