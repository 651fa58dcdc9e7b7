// The catalogue sweep in the test suite: 200 seeded random cases in ten
// groups of twenty (so that ctest spreads them over the cores), and as a
// table the cases that once failed, from users' reports and from the soak.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "catalogue_sweep.h"

namespace kantholz::testing {
namespace {

std::string problemsText(const SweepOutcome& o) {
  std::string text;
  for (const std::string& p : o.problems) text += "\n    " + p;
  return text;
}

constexpr int kGroups = 10;
constexpr int kCasesPerGroup = 20;

class CatalogueSweep : public ::testing::TestWithParam<int> {};

TEST_P(CatalogueSweep, EveryCaseBuildsAndExportsClean) {
  for (int i = 0; i < kCasesPerGroup; ++i) {
    const SweepCase c = makeSweepCase(1 + static_cast<std::uint64_t>(GetParam() * kCasesPerGroup + i));
    const SweepOutcome o = runSweepCase(c);
    EXPECT_TRUE(o.ok()) << describeCase(c) << problemsText(o);
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, CatalogueSweep, ::testing::Range(0, kGroups));

// Each line as the soak prints a case: template, the values that differ from
// its defaults, the plate's elements.
const char* const kOnceFailed[] = {
    // The "STL" button of the default plate with a flush relief: the union
    // of inlay and plate.
    R"(plate relief="flush")",
    // The same for a round plate whose Wi-Fi code fills it: the outline of
    // the pockets, cut by a Boolean, carries points rounded off the inlay's
    // edges.
    R"(plate shape="circle" format="portrait" width=40 height=282 thickness=2.2 radius=19 hole=true holeDia=2 border=true borderWidth=2.6 margin=21.5 stand="foot" standAngle=9 standLen=75 standFit=0 relief="flush" reliefHeight=2.2 colorBase="#FF7A1A" colorRelief="#2E9E4F" element={"id":"qfu6m9t","kind":"qr","x":0,"y":0,"rot":0,"size":40,"qrMode":"wifi","ssid":"Mein Gastnetz","security":"WPA","qrText":"https://"} element={"id":"xiw1nyg","kind":"symbol","x":0,"y":0,"rot":0,"size":12,"symbol":"wifi"} element={"id":"2f796i4","kind":"text","x":0,"y":0,"rot":0,"size":5,"text":"Gast-WLAN"})",
    // Cavities of the compartments meeting the rounded corners.
    R"(sorter radius=20)",
    R"(sorter divT=0.6)",
    R"(sorter d=185 radius=16.5 cols=13 divT=2.4 labelWrap=false labelAlign="right" labelDepth=1.5)",
    // A ring of the rounded profile crossing itself by a few grid steps.
    R"(spring-clamp squeeze=4.8 length=20 width=44)",
    // Dividers and gussets whose height is a third of a millimetre off the
    // grid ended a fraction of a micrometre above the rim.
    R"(angle-bracket a=149 b=36 width=7 thick=1.6 screw="w45")",
    R"(sorter w=50 wall=3.8 radius=8.5 cols=19 rows=20 divH=55 scoopR=11 labelText="#1 – 100 %" labelSize=14.5 labelDepth=1)",
    R"(sorter w=30 h=200 floor=6 cols=18 rows=17 divH=90 scoopR=9 labelText="ß ÄÖÜ äöü" labelWrap=false labelAlign="left" labelDepth=2)",
    R"(sorter w=239 d=206 h=147 wall=6 floor=1 radius=1.5 cols=9 rows=13 divT=0.6 divH=55 scoopR=39 labelText="ß ÄÖÜ äöü" labelStyle="raised" labelSize=6.5 labelDepth=0.2)",
    // Compartments closed off under the label shelf.
    R"(gridfinity-bin rows=12)",
    R"(gridfinity-bin rows=4)",
};

class OnceFailed : public ::testing::TestWithParam<const char*> {};

TEST_P(OnceFailed, BuildsAndExportsClean) {
  SweepCase c = parseCaseLine(GetParam());
  // Plates named without elements carry their arranged defaults, as the
  // program starts them.
  if (c.def->elements && c.elements.empty()) {
    c.elements = c.def->elements->layout(sweepContext(), c.values, c.def->elements->defaults());
  }
  // Some failed by admesh only.
  const TempDir dir;
  const SweepOutcome o = runSweepCase(c, &dir);
  EXPECT_TRUE(o.ok()) << describeCase(c) << problemsText(o);
}

// Named by template and row: "sorter_3".
INSTANTIATE_TEST_SUITE_P(Table, OnceFailed, ::testing::ValuesIn(kOnceFailed), [](const auto& info) {
  std::string name(info.param, std::strcspn(info.param, " "));
  for (char& ch : name)
    if (ch == '-') ch = '_';
  return name + "_" + std::to_string(info.index);
});

// A case line reads back as the case it describes.
TEST(CatalogueSweepCases, LinesReadBack) {
  for (std::uint64_t seed : {7u, 360u, 1234u}) {
    const SweepCase c = makeSweepCase(seed);
    const SweepCase back = parseCaseLine(describeCase(c));
    EXPECT_EQ(back.seed, seed);
    EXPECT_EQ(back.def, c.def);
    EXPECT_EQ(back.values, c.values);
    EXPECT_EQ(describeCase(back), describeCase(c));
  }
  const SweepCase text = parseCaseLine(R"(sorter labelText="Zeile 1\nZeile \"2\"")");
  EXPECT_EQ(textValue(text.values, "labelText"), "Zeile 1\nZeile \"2\"");
  EXPECT_THROW(parseCaseLine("no-such-template"), std::invalid_argument);
  EXPECT_THROW(parseCaseLine("sorter nokey=1"), std::invalid_argument);
}

}  // namespace
}  // namespace kantholz::testing
