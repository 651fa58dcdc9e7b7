/*
 * Checks the project file. serializeProject writes a template's values and plate elements as
 * indented JSON with format, version, app and save-time members. parseProject reads that text back
 * against a list of templates and points its def into that list. Reading rejects bad text with
 * ProjectFileError messages but drops unusable values and elements without failing. A QR password
 * is neither written nor restored. The path-name and timestamp helpers used around saving are
 * checked at the end.
 */
#include <gtest/gtest.h>

#include "editor/fakes.h"
#include "editor/project_file.h"
#include "plate/element.h"

namespace kantholz::editor {
namespace {

class ProjectFileTest : public ::testing::Test {
 protected:
  // box and plate are references into this vector, so it must not be resized while they are in
  // use.
  testing::TemplateProbe probe;
  std::vector<TemplateDef> templates{testing::boxTemplate(probe), testing::plateTemplate(probe)};
  const TemplateDef& box = templates[0];
  const TemplateDef& plate = templates[1];
};

TEST_F(ProjectFileTest, WritesTheRecordInItsExactTextForm) {
  ParamValues values = defaultValues(box);
  values.set("width", 12.5);
  // 0.1 + 0.2 is not 0.3 as a double; the writer gives enough digits to read back the same value,
  // 0.30000000000000004.
  values.set("depth", 0.1 + 0.2);
  // A value set under this key does not appear in the expected text.
  values.set("code", std::string("geheim"));
  const std::string text = serializeProject(box, values, {}, "0.12.1", "2026-03-01T14:05:09.123Z");
  EXPECT_EQ(text,
            "{\n"
            "  \"format\": \"kantholz-projekt\",\n"
            "  \"version\": 1,\n"
            "  \"app\": \"0.12.1\",\n"
            "  \"template\": \"box\",\n"
            "  \"values\": {\n"
            "    \"width\": 12.5,\n"
            "    \"depth\": 0.30000000000000004,\n"
            "    \"note\": \"hallo\",\n"
            "    \"color\": \"#8D9096\"\n"
            "  },\n"
            "  \"elements\": [],\n"
            "  \"saved\": \"2026-03-01T14:05:09.123Z\"\n"
            "}\n");
}

TEST_F(ProjectFileTest, ElementsKeepTheirMembersButNeverThePassword) {
  PlateElement qr{{"id", std::string("abc1234")},
                  {"kind", std::string("qr")},
                  {"x", 86.0},
                  {"y", -2.5},
                  {"rot", 0.0},
                  {"size", 40.0},
                  {"qrMode", std::string("wifi")},
                  {"ssid", std::string("Gast")},
                  {"password", std::string("streng-geheim")},
                  {"security", std::string("WPA")}};
  const ParamValues values = defaultValues(plate);
  const std::string text = serializeProject(plate, values, {qr}, "0.12.1", "x");
  EXPECT_EQ(text.find("password"), std::string::npos);
  EXPECT_EQ(text.find("streng-geheim"), std::string::npos);
  // Whole numbers are written without a decimal point, both in elements and in values, where width
  // 86 comes from the plate defaults.
  EXPECT_NE(text.find("\"x\": 86,\n"), std::string::npos);
  EXPECT_NE(text.find("\"width\": 86,\n"), std::string::npos);

  const ParsedProject back = parseProject(text, templates);
  // def is compared by address, so it must point into the templates passed in, not to a copy.
  EXPECT_EQ(back.def, &plate);
  EXPECT_EQ(back.values, values);
  EXPECT_EQ(back.app, "0.12.1");
  ASSERT_EQ(back.elements.size(), 1u);
  PlateElement expected = qr;
  expected.erase("password");
  EXPECT_EQ(back.elements[0], expected);
  EXPECT_EQ(back.elements[0].password(), "");
}

// Three messages cover text that cannot be read, text that is not a project record, and a newer
// version. A version above 1, including 1.5, counts as newer, while a missing version is accepted.
// An unknown template puts its value in the message: a missing one leaves the quotes empty and a
// number appears as its digits.
TEST_F(ProjectFileTest, MalformedInputsGetTheirMessages) {
  const std::string notValid = "Die Datei ist kein gültiges Kantholz-Projekt.";
  const std::string notProject = "Die Datei ist kein Kantholz-Projekt.";
  const std::string newer =
      "Das Projekt wurde mit einer neueren Kantholz-Version gespeichert. Bitte Kantholz aktualisieren.";
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"", notValid},
      {"{\"format\": \"kantholz-projekt\"", notValid},
      {"\xff\xfe{}", notValid},
      // A number beyond the range of doubles makes the whole text unreadable.
      {R"({"format": "kantholz-projekt", "template": "box", "values": {"width": 1e400}})", notValid},
      // Nesting far beyond any record (it would exhaust the stack).
      {"{\"format\": \"kantholz-projekt\", \"template\": " + std::string(100000, '[') + std::string(100000, ']') + "}",
       notValid},
      {"[1, 2]", notProject},
      {"\"kantholz-projekt\"", notProject},
      {"{}", notProject},
      {R"({"format": "Kantholz-Projekt"})", notProject},
      {R"({"format": 1})", notProject},
      {R"({"version": 2, "format": "kantholz-projekt", "template": "box"})", newer},
      {R"({"format": "kantholz-projekt", "version": 1.5})", newer},
      {R"({"format": "kantholz-projekt", "version": 1, "template": "rakete"})",
       "Die Vorlage „rakete“ gibt es in dieser Version nicht."},
      {R"({"format": "kantholz-projekt", "version": 1})", "Die Vorlage „“ gibt es in dieser Version nicht."},
      {R"({"format": "kantholz-projekt", "template": 7})", "Die Vorlage „7“ gibt es in dieser Version nicht."},
  };
  // Each case must throw; reaching ADD_FAILURE means the text was read.
  for (const Case& c : cases) {
    try {
      parseProject(c.text, templates);
      ADD_FAILURE() << "read: " << c.text;
    } catch (const ProjectFileError& e) {
      EXPECT_EQ(e.what(), c.message) << c.text;
    }
  }
}

// A value is kept only if it fits its parameter. A number given as text, other wrong-typed
// members, an unknown shape, an unknown key and null are all dropped. Numbers are clamped to their
// range: 500 down to 300 and 0.1 up to 0.8.
TEST_F(ProjectFileTest, ValuesAreCheckedLimitedAndGapsIgnored) {
  const ParsedProject p = parseProject(R"({
    "format": "kantholz-projekt", "template": "plate",
    "values": {"width": 500, "height": "12", "thickness": 0.1, "hole": "ja", "border": true,
               "shape": "stern", "relief": "flush", "unbekannt": 3, "format": null}})",
                                       templates);
  // Missing app and elements members give an empty app and no elements.
  EXPECT_EQ(p.app, "");
  EXPECT_TRUE(p.elements.empty());
  const ParamValues expected{{"width", 300.0}, {"thickness", 0.8}, {"border", true}, {"relief", std::string("flush")}};
  EXPECT_EQ(p.values, expected);
  // The editor fills the gaps with the defaults.
  const ParamValues full = projectValues(plate, p.values);
  EXPECT_EQ(numberValue(full, "height"), 54);
  EXPECT_EQ(textValue(full, "shape"), "rect");

  // Values that are not a record; a UTF-8 byte order mark.
  EXPECT_TRUE(
      parseProject("\xEF\xBB\xBF{\"format\":\"kantholz-projekt\",\"template\":\"box\",\"values\":[1]}", templates)
          .values.empty());
}

// An element is kept only as an object with a text id, a known kind and numeric x, y, rot and
// size. Entries missing any of these, with a wrong type, of an unknown kind or not objects at all
// are skipped without error, and the survivors keep their order.
TEST_F(ProjectFileTest, OnlyUsableElementsSurviveInTheirOrder) {
  const ParsedProject p = parseProject(R"({"format": "kantholz-projekt", "template": "plate", "elements": [
      {"id": "a", "kind": "text", "x": 0, "y": 0, "rot": 0, "size": 5, "text": "Hallo", "extra": [1, {"b": 2}]},
      {"id": "b", "kind": "text", "x": 0, "y": 0, "rot": 0},
      {"id": 3, "kind": "text", "x": 0, "y": 0, "rot": 0, "size": 5},
      {"id": "c", "kind": "bild", "x": 0, "y": 0, "rot": 0, "size": 5},
      {"id": "d", "kind": "qr", "x": "1", "y": 0, "rot": 0, "size": 5},
      "kein Element", null,
      {"id": "e", "kind": "symbol", "x": 1.5, "y": -2, "rot": 90, "size": 12, "symbol": "star"}
    ]})",
                                       templates);
  ASSERT_EQ(p.elements.size(), 2u);
  EXPECT_EQ(p.elements[0].id(), "a");
  EXPECT_EQ(p.elements[0].text(), "Hallo");
  EXPECT_TRUE(p.elements[0].has("extra"));
  EXPECT_EQ(p.elements[1].id(), "e");
  EXPECT_EQ(p.elements[1].rot(), 90);
  // Members that are not numbers, flags or texts are written back as read.
  const std::string again = serializeProject(plate, {}, p.elements, "", "x");
  EXPECT_NE(again.find("\"extra\": [\n"), std::string::npos);
  // Unknown members survive a second write and read, so the elements compare equal.
  EXPECT_EQ(parseProject(again, templates).elements, p.elements);

  // An elements member that is an object rather than an array yields no elements.
  EXPECT_TRUE(parseProject(R"({"format":"kantholz-projekt","template":"plate","elements":{"id":"a"}})", templates)
                  .elements.empty());
}

// The name drops the folder after either separator and one project extension matched without
// regard to case. Other extensions stay, and a path ending in a separator gives an empty name.
// withProjectExtension appends the extension unless the path already ends with it in any case.
TEST(ProjectNames, FromPathsAndExtensions) {
  struct Case {
    std::string path, name;
  } cases[] = {{"C:\\Daten\\Türschild.KANTHOLZ", "Türschild"},
               {"/home/anna/plan.kantholz", "plan"},
               {"plan.kantholz.kantholz", "plan.kantholz"},
               {"ordner/notiz.txt", "notiz.txt"},
               {"nur-name", "nur-name"},
               {"endet/", ""}};
  for (const Case& c : cases) EXPECT_EQ(projectNameFromPath(c.path), c.name) << c.path;
  EXPECT_EQ(withProjectExtension("plan"), "plan.kantholz");
  EXPECT_EQ(withProjectExtension("/tmp/Plan.KantHolz"), "/tmp/Plan.KantHolz");
  EXPECT_EQ(withProjectExtension("plan.txt"), "plan.txt.kantholz");
}

// The timestamp is written in UTC with three millisecond digits and a trailing Z.
TEST(ProjectTimestamps, UtcWithMilliseconds) {
  using namespace std::chrono;
  const system_clock::time_point t =
      sys_days{year{2026} / 3 / 1} + hours{14} + minutes{5} + seconds{9} + milliseconds{123};
  EXPECT_EQ(isoTimestamp(t), "2026-03-01T14:05:09.123Z");
}

}  // namespace
}  // namespace kantholz::editor
