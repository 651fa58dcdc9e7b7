#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/catalogue.h"
#include "plate/element.h"

namespace kantholz {
namespace {

TEST(NormalizeSearch, FoldsCaseAccentsAndSharpS) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"Größe", "grosse"},
      {"Skådis", "skadis"},
      {"MAẞ", "mass"},  // capital sharp s lowers to ß first
      {"Fächer", "facher"},
      {"Crème Brûlée", "creme brulee"},
      {"Ä\u0308", "a"},  // an extra combining mark goes as well
      {"Ø 12", "ø 12"},  // not a decomposition: stays
      {"Kabel  Haken", "kabel  haken"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(normalizeSearch(c.in), c.out) << c.in;
}

TemplateDef fixture(std::string id, std::string name, std::string description, std::string category,
                    std::string keywords = {}) {
  TemplateDef def;
  def.id = std::move(id);
  def.name = std::move(name);
  def.description = std::move(description);
  def.category = std::move(category);
  def.keywords = std::move(keywords);
  return def;
}

std::vector<std::string> ids(const std::vector<const TemplateDef*>& hits) {
  std::vector<std::string> out;
  for (const auto* def : hits) out.push_back(def->id);
  return out;
}

class Search : public ::testing::Test {
 protected:
  const std::vector<TemplateDef> list = {
      fixture("hook", "Wandhaken", "Haken zum Anschrauben.", "Haken & Clips", "Haken Garderobe"),
      fixture("clip", "Steckhalter", "Hält Kabel an einer Kante.", "Halterungen", "Kabel Haken Tischkante"),
      fixture("bin", "Behälter", "Passt in die Werkstatt-Wand.", "Boxen & Deckel"),
      fixture("tool", "Werkzeugleiste", "Leiste für Zangen.", "Werkstatt"),
      fixture("coaster", "Untersetzer", "Für Gläser.", "Haushalt"),
      fixture("box", "Box mit Deckel", "Innenmaß nach Wunsch.", "Boxen & Deckel"),
  };
};

TEST_F(Search, EveryWordMustMatchOneTemplate) {
  EXPECT_EQ(ids(searchTemplates("kabel haken", list)), std::vector<std::string>{"clip"});
  EXPECT_EQ(ids(searchTemplates("  HAKEN\t", list)), (std::vector<std::string>{"hook", "clip"}));
  EXPECT_EQ(ids(searchTemplates("innenmass", list)), std::vector<std::string>{"box"});
  EXPECT_EQ(ids(searchTemplates("Maß", list)), std::vector<std::string>{"box"});
  EXPECT_EQ(ids(searchTemplates("glaser", list)), std::vector<std::string>{"coaster"});
  EXPECT_TRUE(searchTemplates("kabel gear", list).empty());
}

TEST_F(Search, CategoryOnlyWhenNothingElseMatches) {
  // "Haushalt" is only a category: the fallback finds it.
  EXPECT_EQ(ids(searchTemplates("haushalt", list)), std::vector<std::string>{"coaster"});
  // "Werkstatt" is in a description, so the category is not consulted.
  EXPECT_EQ(ids(searchTemplates("werkstatt", list)), std::vector<std::string>{"bin"});
  // Words may be split between the texts and the category in the fallback.
  EXPECT_EQ(ids(searchTemplates("zangen werkstatt", list)), std::vector<std::string>{"tool"});
  EXPECT_TRUE(searchTemplates("haushalt werkstatt", list).empty());
}

TEST_F(Search, BlankQueryGivesEverything) {
  for (const char* query : {"", "   ", "\t\n", "\u00A0"}) {
    EXPECT_EQ(searchTemplates(query, list).size(), list.size()) << query;
  }
}

TEST(Catalogue, HoldsTheTemplatesInOrderWithUniqueIds) {
  const auto& all = catalogue();
  ASSERT_FALSE(all.empty());
  std::set<std::string> seen;
  for (const auto& def : all) {
    EXPECT_TRUE(seen.insert(def.id).second) << def.id;
    EXPECT_TRUE(static_cast<bool>(def.build)) << def.id;
    EXPECT_FALSE(def.params.empty()) << def.id;
  }
  EXPECT_EQ(&catalogue(), &all);  // made once

  // Categories: distinct, in the catalogue's order, from the fixed eight.
  const std::vector<std::string> order = {"Platten & Schilder", "Halterungen", "Boxen & Deckel", "Haken & Clips",
                                          "Werkstatt",          "Elektronik",  "Mechanik",       "Haushalt"};
  std::size_t next = 0;
  for (const auto& name : categories()) {
    const auto at = std::find(order.begin() + next, order.end(), name);
    ASSERT_NE(at, order.end()) << name;
    next = static_cast<std::size_t>(at - order.begin()) + 1;
  }
  std::size_t category = 0;
  for (const auto& def : all) {
    while (category < categories().size() && categories()[category] != def.category) ++category;
    EXPECT_LT(category, categories().size()) << def.id << " is out of category order";
  }
}

// Every template reads only keys its definition has: built under StrictKeys
// with its defaults, each preset, and each option of each select parameter
// (the branches a misspelt key hides in).
TEST(Catalogue, BuildsReadOnlyTheKeysTheyDefine) {
  const StrictKeys strict;
  for (const TemplateDef& def : catalogue()) {
    std::vector<std::pair<std::string, ParamValues>> cases{{"defaults", defaultValues(def)}};
    for (const Preset& preset : def.presets) {
      ParamValues values = defaultValues(def);
      values.overlay(preset.values);
      cases.emplace_back(preset.label, values);
    }
    for (const ParamDef& param : def.params) {
      if (param.type != ParamType::Select) continue;
      for (const SelectOption& option : param.options) {
        ParamValues values = defaultValues(def);
        values.set(param.key, option.value);
        cases.emplace_back(param.key + "=" + option.value, values);
      }
    }
    for (const auto& [name, values] : cases) {
      ElementList elements;
      if (def.elements) elements = def.elements->defaults();
      try {
        (void)def.build(BuildContext{}, values, elements);
      } catch (const std::out_of_range& e) {
        ADD_FAILURE() << def.id << " " << name << ": " << e.what();
      }
    }
  }
}

TEST(Catalogue, FindAndSearchTheSorter) {
  const TemplateDef* sorter = findTemplate("sorter");
  ASSERT_NE(sorter, nullptr);
  EXPECT_EQ(sorter->name, "Sortierkasten");
  EXPECT_EQ(findTemplate("no-such-template"), nullptr);
  EXPECT_EQ(findTemplate(""), nullptr);

  const auto byKeyword = searchTemplates("FÄCHER schublade");
  EXPECT_NE(std::find(byKeyword.begin(), byKeyword.end(), sorter), byKeyword.end());
  EXPECT_EQ(searchTemplates("").size(), catalogue().size());
}

// Over the real catalogue: these hold for the full set of templates, so they
// keep holding while templates join it.
TEST(Catalogue, SearchOverTheTemplates) {
  // Both words in one template: the edge clip's description and keywords.
  EXPECT_EQ(ids(searchTemplates("kabel haken")), std::vector<std::string>{"edge-clip"});
  // Keywords of two templates match, so the category is not consulted.
  EXPECT_EQ(ids(searchTemplates("Werkstatt")), (std::vector<std::string>{"gridfinity-bin", "peg-hook"}));
  // "Maßen", "Innenmaß", "Platinenmaß".
  for (const std::string& id : ids(searchTemplates("Maß"))) {
    EXPECT_TRUE(id == "device-holder" || id == "lid-box" || id == "pcb-case") << id;
  }
  const auto mass = ids(searchTemplates("Maß"));
  for (const char* id : {"device-holder", "lid-box"}) {
    EXPECT_NE(std::find(mass.begin(), mass.end(), id), mass.end()) << id;
  }
}

}  // namespace
}  // namespace kantholz
