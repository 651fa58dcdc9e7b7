// Any byte sequence given to the project reader ends in a result or a
// ProjectFileError; a result written out again reads back to the same result.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "editor/project_file.h"
#include "plate/element.h"

namespace {

using namespace kantholz;

const std::vector<TemplateDef>& templates() {
  static const std::vector<TemplateDef> list = [] {
    TemplateDef box;
    box.id = "box";
    box.params = {numberParam("width", "Breite", "Maße", 20, 10, 100, 1, "mm"),
                  selectParam("lid", "Deckel", "Maße", "slip", {{"slip", "Stülp"}, {"none", "Kein"}}),
                  boolParam("label", "Etikett", "Maße", false), textParam("note", "Notiz", "Maße"),
                  textParam("code", "Code", "Maße").asSecret()};
    TemplateDef plate;
    plate.id = "plate";
    plate.params = {numberParam("width", "Breite", "Platte", 86, 15, 300, 1, "mm"),
                    numberParam("thickness", "Stärke", "Platte", 2, 0.8, 12, 0.2, "mm")};
    plate.elements = ElementSupport{};
    return std::vector<TemplateDef>{box, plate};
  }();
  return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  editor::ParsedProject parsed;
  try {
    parsed = editor::parseProject(text, templates());
  } catch (const editor::ProjectFileError&) {
    return 0;
  }
  const std::string again = editor::serializeProject(*parsed.def, parsed.values, parsed.elements, parsed.app, "x");
  const editor::ParsedProject back = editor::parseProject(again, templates());
  ParamValues expectedValues = parsed.values;
  expectedValues.erase("code");  // secret values are never written
  ElementList expected = parsed.elements;
  for (PlateElement& e : expected) e.erase("password");
  if (back.def != parsed.def || !(back.values == expectedValues) || back.elements != expected || back.app != parsed.app)
    std::abort();
  return 0;
}
