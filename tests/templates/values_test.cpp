/*
 * Checks the parameter value model. ParamValues keeps insertion order and overwrites in place.
 * numberValue, textValue and flagValue convert stored values with forgiving fallbacks. A
 * StrictKeys scope turns lookups of absent keys into std::out_of_range. Further tests cover
 * defaultValues merging duplicate keys, preset overlays, the visibility rule helpers, the
 * parameter constructors, and the colour palette with its select parameter. Each test builds its
 * own values, and only StrictKeys is scoped, so the test around it also checks that leaving the
 * scope restores the forgiving answers.
 */
#include <cmath>
#include <stdexcept>

#include <gtest/gtest.h>

#include "templates/model.h"

namespace kantholz {
namespace {

// Overwriting an existing key must not move it: "a" set to 5.0 stays first, and the new key "c" is
// appended after "b", so iteration yields a, b, c.
TEST(ParamValues, SetKeepsPositionAndOverwrites) {
  ParamValues values{{"a", 1.0}, {"b", std::string("x")}};
  values.set("a", 5.0);
  values.set("c", true);
  std::vector<std::string> keys;
  for (const auto& [key, value] : values) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(numberValue(values, "a"), 5.0);
  // Erasing drops the key entirely, so the size falls from three to two.
  values.erase("b");
  EXPECT_FALSE(values.contains("b"));
  EXPECT_EQ(values.size(), 2u);
}

// A string only converts when it is a finite number, and exponent notation such as -3e2 is
// accepted. Empty or all-blank text counts as 0, and bools count as 1 or 0. A missing key, a word,
// a unit suffix, a decimal comma and infinity all yield NaN.
TEST(ParamValues, NumberValueConvertsEveryKindOfValue) {
  const ParamValues values{
      {"num", 2.5},
      {"text", std::string("2")},
      {"empty", std::string("")},
      {"blank", std::string("  ")},
      {"frac", std::string("0.75")},
      {"neg", std::string("-3e2")},
      {"yes", true},
      {"no", false},
      {"word", std::string("abc")},
      {"trail", std::string("2mm")},
      {"comma", std::string("2,5")},
      {"inf", std::string("inf")},
  };
  struct Case {
    const char* key;
    double expected;
  };
  const Case cases[] = {{"num", 2.5},   {"text", 2},   {"empty", 0}, {"blank", 0},
                        {"frac", 0.75}, {"neg", -300}, {"yes", 1},   {"no", 0}};
  // The streamed key names the failing case, since EXPECT_EQ alone would only show the two
  // numbers.
  for (const Case& c : cases) EXPECT_EQ(numberValue(values, c.key), c.expected) << c.key;
  // NaN never compares equal, not even to itself, so these cases use std::isnan instead of
  // EXPECT_EQ.
  for (const char* key : {"missing", "word", "trail", "comma", "inf"}) {
    EXPECT_TRUE(std::isnan(numberValue(values, key))) << key;
  }
}

// While a StrictKeys guard lives, lookups of absent keys throw std::out_of_range instead of
// returning a fallback. Outside the scope the same misspelt keys give NaN, an empty string, false
// or the given default.
TEST(StrictKeys, MissingKeysThrowOnlyInsideTheScope) {
  const ParamValues values{{"wall", 2.0}, {"mode", std::string("slip")}, {"on", true}};
  const std::vector<ParamDef> params{numberParam("wall", "Wand", "Box", 2, 1, 6, 0.2)};
  // Outside: the forgiving answers an old project file relies on.
  EXPECT_TRUE(std::isnan(numberValue(values, "wal")));
  EXPECT_EQ(textValue(values, "mod"), "");
  EXPECT_FALSE(flagValue(values, "of"));
  // wholeNumber returns its third argument when the key is absent, here 3.
  EXPECT_EQ(wholeNumber(values, "count", 3), 3);
  {
    const StrictKeys strict;
    {
      // The nested guard ends before the checks below; active() staying true shows that closing an
      // inner scope does not end the outer one early.
      const StrictKeys nested;
    }
    EXPECT_TRUE(StrictKeys::active());
    // Present keys answer exactly as outside the scope; only absent ones behave differently.
    EXPECT_EQ(numberValue(values, "wall"), 2.0);
    EXPECT_EQ(textValue(values, "mode"), "slip");
    EXPECT_TRUE(flagValue(values, "on"));
    // clampedNumber also consults the definitions; 2.0 lies inside the range 1 to 6 given to
    // numberParam, so it comes back unchanged.
    EXPECT_EQ(clampedNumber(params, values, "wall"), 2.0);
    EXPECT_THROW(numberValue(values, "wal"), std::out_of_range);
    EXPECT_THROW(textValue(values, "mod"), std::out_of_range);
    EXPECT_THROW(flagValue(values, "of"), std::out_of_range);
    EXPECT_THROW(wholeNumber(values, "count", 3), std::out_of_range);
    // A key the values hold but the definition does not.
    EXPECT_THROW(clampedNumber(params, values, "mode"), std::out_of_range);
  }
  // Once the outer guard is destroyed, the forgiving answers return.
  EXPECT_FALSE(StrictKeys::active());
  EXPECT_TRUE(std::isnan(numberValue(values, "wal")));
}

// Whole doubles are written without a decimal point, even at 1000000. Fractions are written in
// their shortest form, bools as true, and a missing key as an empty string.
TEST(ParamValues, TextValueWritesNumbersShortAndMissingAsEmpty) {
  const ParamValues values{{"sel", std::string("30")}, {"int", 2.0},   {"frac", 0.1},
                           {"big", 1000000.0},         {"flag", true}, {"neg", -1.5}};
  EXPECT_EQ(textValue(values, "sel"), "30");
  EXPECT_EQ(textValue(values, "int"), "2");
  EXPECT_EQ(textValue(values, "frac"), "0.1");
  EXPECT_EQ(textValue(values, "big"), "1000000");
  EXPECT_EQ(textValue(values, "neg"), "-1.5");
  EXPECT_EQ(textValue(values, "flag"), "true");
  EXPECT_EQ(textValue(values, "missing"), "");
}

// Only a stored bool true counts: the number 1 and the text "true" both read as false, as does a
// missing key.
TEST(ParamValues, FlagValueOnlyTrueForStoredTrue) {
  const ParamValues values{{"on", true}, {"off", false}, {"one", 1.0}, {"text", std::string("true")}};
  EXPECT_TRUE(flagValue(values, "on"));
  EXPECT_FALSE(flagValue(values, "off"));
  EXPECT_FALSE(flagValue(values, "one"));
  EXPECT_FALSE(flagValue(values, "text"));
  EXPECT_FALSE(flagValue(values, "missing"));
}

// Two definitions share the key width. The values keep a single entry at the first definition's
// position but take the later default, 80, so four definitions give three keys. The when() rules
// play no part here, since the second width is chosen although shape defaults to rect.
TEST(DefaultValues, LaterDefinitionOfSharedKeyWinsAndKeepsOneEntry) {
  TemplateDef def;
  def.params = {
      numberParam("width", "Breite", "Form", 100, 10, 500, 1, "mm").when(whenNot("shape", "circle")),
      selectParam("shape", "Form", "Form", "rect", {{"rect", "Rechteck"}, {"circle", "Kreis"}}),
      numberParam("width", "Durchmesser", "Form", 80, 10, 500, 1, "mm").when(whenIs("shape", {"circle"})),
      boolParam("rim", "Rand", "Rand", true),
  };
  const ParamValues values = defaultValues(def);
  EXPECT_EQ(values.size(), 3u);
  EXPECT_EQ(numberValue(values, "width"), 80);
  EXPECT_EQ(values.begin()->first, "width");  // keeps the place of its first definition
  EXPECT_EQ(textValue(values, "shape"), "rect");
  EXPECT_TRUE(flagValue(values, "rim"));
}

// overlay replaces only the keys the preset names, w and d. The user's wall of 3.0 and the lid
// text stay as they were.
TEST(Presets, OverlayChangesOnlyNamedKeys) {
  ParamValues current{{"w", 120.0}, {"d", 80.0}, {"wall", 2.4}, {"lid", std::string("slip")}};
  current.set("wall", 3.0);  // changed by the user before the preset
  const Preset preset{"Groß", {{"w", 200.0}, {"d", 150.0}}};
  current.overlay(preset.values);
  EXPECT_EQ(current, (ParamValues{{"w", 200.0}, {"d", 150.0}, {"wall", 3.0}, {"lid", std::string("slip")}}));
}

// Each rule helper returns a predicate over ParamValues. whenText needs non-whitespace content, so
// the label of a tab and spaces fails while " x " passes. whenOn and whenPositive read a missing
// key as false. allOf holds only when every rule holds.
TEST(Visibility, RuleForms) {
  const ParamValues values{{"window", true},
                           {"kind", std::string("omega")},
                           {"hubD", 0.0},
                           {"boreD", 5.0},
                           {"label", std::string("  \t")},
                           {"name", std::string(" x ")},
                           {"bore", std::string("none")}};
  EXPECT_TRUE(whenOn("window")(values));
  EXPECT_FALSE(whenOn("missing")(values));
  EXPECT_TRUE(whenIs("kind", {"hook", "omega"})(values));
  EXPECT_FALSE(whenIs("kind", {"hook", "shelf"})(values));
  // whenNot is false when the value equals the named one, as bore does with "none"; kind "omega"
  // differs, so that rule is true.
  EXPECT_FALSE(whenNot("bore", "none")(values));
  EXPECT_TRUE(whenNot("kind", "none")(values));
  EXPECT_FALSE(whenPositive("hubD")(values));
  EXPECT_TRUE(whenPositive("boreD")(values));
  EXPECT_FALSE(whenPositive("missing")(values));
  EXPECT_FALSE(whenText("label")(values));
  EXPECT_TRUE(whenText("name")(values));
  EXPECT_TRUE(allOf({whenOn("window"), whenText("name")})(values));
  EXPECT_FALSE(allOf({whenOn("window"), whenText("label")})(values));

  // A parameter without when() is visible; one with a rule is visible only when the rule holds,
  // and hubD of 0 is not positive.
  ParamDef always = numberParam("x", "X", "G", 1, 0, 2, 1);
  EXPECT_TRUE(always.isVisible(values));
  ParamDef hidden = numberParam("y", "Y", "G", 1, 0, 2, 1).when(whenPositive("hubD"));
  EXPECT_FALSE(hidden.isVisible(values));
}

// numberParam takes default, min, max, step and an optional unit in that order. textParam defaults
// to empty text. asMultiline and withPlaceholder chain on the returned definition.
TEST(ParamConstructors, FillTheirType) {
  const ParamDef n = numberParam("divH", "Trennwand-Höhe", "Fächer", 100, 20, 100, 5, "%");
  EXPECT_EQ(n.type, ParamType::Number);
  EXPECT_EQ(std::get<double>(n.defaultValue), 100);
  EXPECT_EQ(n.min, 20);
  EXPECT_EQ(n.max, 100);
  EXPECT_EQ(n.step, 5);
  EXPECT_EQ(n.unit, "%");

  const ParamDef t = textParam("labelText", "Text", "Beschriftung").asMultiline().withPlaceholder("z. B.");
  EXPECT_EQ(t.type, ParamType::Text);
  EXPECT_EQ(std::get<std::string>(t.defaultValue), "");
  EXPECT_TRUE(t.multiline);
  EXPECT_EQ(t.placeholder, "z. B.");

  const ParamDef b = boolParam("scoop", "Griffmulden", "Fächer", true);
  EXPECT_EQ(b.type, ParamType::Bool);
  EXPECT_EQ(std::get<bool>(b.defaultValue), true);
}

// colorParam must mirror the palette: same count, same order and the same value and label pairs,
// with the third palette entry as its default.
TEST(Palette, TenColoursAndTheColourParameter) {
  const auto& palette = colorPalette();
  ASSERT_EQ(palette.size(), 10u);
  EXPECT_EQ(palette.front().value, "#F2F1EC");
  EXPECT_EQ(palette.front().label, "Weiß");
  EXPECT_EQ(palette[2].value, "#8D9096");
  EXPECT_EQ(palette.back().value, "#C8A878");
  EXPECT_EQ(palette.back().label, "Holz");

  const ParamDef color = colorParam();
  EXPECT_EQ(color.key, "color");
  EXPECT_EQ(color.label, "Farbe");
  EXPECT_EQ(color.group, "Farbe");
  EXPECT_EQ(color.type, ParamType::Select);
  EXPECT_EQ(std::get<std::string>(color.defaultValue), "#8D9096");
  // ASSERT rather than EXPECT, so the loop below never indexes past the options.
  ASSERT_EQ(color.options.size(), palette.size());
  for (std::size_t k = 0; k < palette.size(); ++k) {
    EXPECT_EQ(color.options[k].value, palette[k].value);
    EXPECT_EQ(color.options[k].label, palette[k].label);
  }
}

}  // namespace
}  // namespace kantholz
