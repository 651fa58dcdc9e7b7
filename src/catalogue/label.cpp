/*
 * Adds an optional text label to templates that carry the `label` flag. withLabel splices the
 * parameters from labelParams into a template's parameter list and wraps its build, so that
 * applyLabel runs on every result the inner build returns. applyLabel trims the text and lays it
 * out on the label face the build reported. It shrinks the size in steps until the block fits,
 * limits style and depth to what the face allows, and then engraves or raises the letters on the
 * part that carries the face. When it cannot place the text, it returns the result without a
 * label, in most of those cases with a note saying why.
 */
#include "catalogue/label.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "geometry/construction.h"
#include "geometry/face_engraving.h"
#include "geometry/terrace.h"
#include "lettering/text.h"

namespace kantholz {
namespace {

// The group name shared by all six label parameters.
constexpr const char* kGroup = "Beschriftung";
// The depth used when labelDepth is missing, not finite or not positive; it equals the parameter's
// own default.
constexpr double kDefaultDepth = 0.6;

// Strips ASCII white space from both ends, for example "  M4\n" -> "M4"; text made only of white
// space becomes empty, which applyLabel treats as "no label".
std::string trim(const std::string& s) {
  constexpr const char* ws = " \t\n\r\f\v";
  const auto first = s.find_first_not_of(ws);
  if (first == std::string::npos) return {};
  // The last non-space character is sure to exist once a first one was found, so the length last -
  // first + 1 is at least 1.
  return s.substr(first, s.find_last_not_of(ws) - first + 1);
}

}  // namespace

std::vector<ParamDef> labelParams() {
  // Every other label parameter uses this visibility, so it shows only while labelText is not
  // blank.
  const Visibility shown = whenText("labelText");
  std::vector<ParamDef> params;
  params.push_back(textParam("labelText", "Text", kGroup, "").asMultiline().withPlaceholder("z. B. Schrauben M4"));
  params.push_back(
      selectParam("labelStyle", "Darstellung", kGroup, "engraved", {{"engraved", "Vertieft"}, {"raised", "Erhaben"}})
          .when(shown));
  // The lower bound of 2 mm matches the size at which the shrink loop in applyLabel gives up.
  params.push_back(numberParam("labelSize", "Schrifthöhe", kGroup, 6, 2, 40, 0.5, "mm")
                       .when(shown)
                       .withHint("Wird automatisch kleiner, wenn der Text nicht auf die Fläche passt."));
  params.push_back(boolParam("labelWrap", "Automatisch umbrechen", kGroup, true)
                       .when(shown)
                       .withHint("Lange Texte laufen über mehrere Zeilen, bevor die Schrift kleiner wird."));
  params.push_back(selectParam("labelAlign", "Ausrichtung", kGroup, "center",
                               {{"left", "Links"}, {"center", "Mitte"}, {"right", "Rechts"}})
                       .when(shown));
  // The default of 0.6 matches kDefaultDepth.
  params.push_back(numberParam("labelDepth", "Tiefe bzw. Höhe", kGroup, 0.6, 0.2, 2, 0.1, "mm").when(shown));
  return params;
}

TemplateDef withLabel(TemplateDef def) {
  if (!def.label) return def;
  // Finds the first parameter of the colour group; if there is none, `colour` is end(), `at`
  // equals the list size, and the label parameters are appended at the end.
  const auto colour =
      std::find_if(def.params.begin(), def.params.end(), [](const ParamDef& p) { return p.group == "Farbe"; });
  const auto at = colour - def.params.begin();
  auto label = labelParams();
  def.params.insert(def.params.begin() + at, std::make_move_iterator(label.begin()),
                    std::make_move_iterator(label.end()));
  // The template's own build is moved into the capture, so the new build runs it first and then
  // passes its result, with the same context and values, to applyLabel.
  def.build = [inner = std::move(def.build)](const BuildContext& ctx, const ParamValues& values,
                                             const ElementList& elements) {
    return applyLabel(ctx, values, inner(ctx, values, elements));
  };
  return def;
}

BuildResult applyLabel(const BuildContext& ctx, const ParamValues& values, BuildResult result) {
  // 1. Nothing to write.
  const std::string text = trim(textValue(values, "labelText"));
  // Blank text leaves the result untouched and adds no note.
  if (text.empty()) return result;

  // 2. Nowhere to write it.
  if (!result.labelFace) {
    // A build that reports no label face gets a note, and its geometry stays as it is.
    result.notes.push_back("Für die Beschriftung ist bei diesen Einstellungen kein Platz.");
    return result;
  }
  const LabelFace face = *result.labelFace;

  // 3. Limits, alignment, wrapping.
  const double maxW = face.w * 0.9;
  // The text block may use 90 % of the face width and 85 % of its height; a 50 × 20 mm face allows
  // 45 × 17 mm.
  const double maxH = face.h * 0.85;
  lettering::LayoutOptions options;
  options.align = lettering::parseAlign(textValue(values, "labelAlign"));
  const ParamValue* wrapValue = values.find("labelWrap");
  // Wrapping is on unless labelWrap is present, holds a bool and that bool is false; a missing or
  // non-bool value counts as on.
  const bool wrap = !(wrapValue && std::holds_alternative<bool>(*wrapValue) && !std::get<bool>(*wrapValue));
  // The wrap width equals the fitting width, so long text breaks into lines before the size has to
  // shrink.
  if (wrap) options.wrapW = maxW;

  // 4. First layout at the chosen size.
  const double wanted = numberValue(values, "labelSize");
  double size = wanted;
  // When the layout fails (empty outline), the result is returned without a label and without a
  // note.
  auto block = lettering::textOutline(ctx.font, text, size, options);
  if (!block) return result;

  // 5. Shrink until it fits.
  for (int round = 0; round < 30 && (block->width > maxW || block->height > maxH); ++round) {
    // The ratio needed by the tighter dimension, clamped so one round shrinks by at least 5 % and
    // by at most 40 %; a block 60 mm wide with maxW 45 gives 0.75, so size 6 becomes 4.5.
    const double factor = std::clamp(std::min(maxW / block->width, maxH / block->height), 0.6, 0.95);
    // Rounded down to 0.1 mm; the small allowance keeps 6 × 0.95 at 5,7.
    const double next = std::floor(size * factor * 10 + 1e-9) / 10;
    // Below 2 mm the label is dropped, with a note, and the result keeps its unlabelled geometry.
    if (next < 2) {
      result.notes.push_back("Der Text passt nicht auf die Fläche. Weniger Text oder ein größeres Modell wählen.");
      return result;
    }
    // The text is laid out again rather than scaled, because line breaks at the fixed wrap width
    // change with the size.
    auto again = lettering::textOutline(ctx.font, text, next, options);
    if (!again) return result;
    size = next;
    block = std::move(again);
  }

  // 6. Size notes.
  if (size < wanted) {
    // This note appears only when the size was actually reduced.
    result.notes.push_back("Beschriftung auf " + geo::formatOneDecimal(size) +
                           " mm Schrifthöhe verkleinert, damit sie auf die Fläche passt.");
  }
  // This warning also applies when the chosen size was already under 4 mm.
  if (size < 4) {
    result.notes.push_back("Unter 4 mm Schrifthöhe werden Buchstaben mit einer 0,4-mm-Düse unscharf.");
  }

  // 7. Style and depth.
  double depth = numberValue(values, "labelDepth");
  // Falls back to the default for a depth that is not finite, zero or negative.
  if (!std::isfinite(depth) || depth <= 0) depth = kDefaultDepth;
  bool raised = textValue(values, "labelStyle") == "raised";
  // Faces marked engrave-only turn raised text into engraved text and say so in a note.
  if (raised && face.engraveOnly) {
    raised = false;
    result.notes.push_back("Hier ist nur eine vertiefte Beschriftung möglich, erhabene Schrift würde stören.");
  }
  // Only engraving is limited by the face's maxDepth, and never to less than 0.2 mm; with maxDepth
  // 0.4 a depth of 1 becomes 0.4.
  if (!raised && face.maxDepth && depth > *face.maxDepth) {
    depth = std::max(0.2, *face.maxDepth);
    result.notes.push_back("Gravur auf " + geo::formatOneDecimal(depth) +
                           " mm begrenzt, damit die Wand nicht durchbricht.");
  }

  // 8.–10. The text on the face (x right, y up, z out of the face): raised
  // from 0.02 below the face to depth above it, or engraved from depth below
  // it to 1 mm above it; into (or onto) the part that carries the face.
  if (result.parts.empty()) return result;
  // A negative face.part maps to the first part and a too-large one to the last, so the index is
  // always valid for the non-empty list.
  const std::size_t index = std::min(static_cast<std::size_t>(std::max(face.part, 0)), result.parts.size() - 1);
  // A copy of the unlabelled solid, kept so that display entries showing it can be found
  // afterwards.
  const geo::Solid old = result.parts[index].solid;
  const geo::FaceFrame frame{face.origin, face.normal, face.up};
  geo::Solid labelled;
  // An exact test for a face pointing along +z with +y as up, where the layout's x and y coincide
  // with world x and y.
  const bool facesUp = face.normal.x == 0 && face.normal.y == 0 && face.normal.z == 1 && face.up.x == 0 &&
                       face.up.y == 1 && face.up.z == 0;
  // On such faces with terraces, the engraving is cut through TerraceSteps instead: the outline is
  // moved to the face origin and cut from depth below the face to 1 mm above it. If the cut
  // reports failure, `labelled` stays empty.
  if (!raised && facesUp && !face.terraces.empty()) {
    geo::TerraceSteps steps(face.terraces);
    if (steps.cut(block->shape.translate({face.origin.x, face.origin.y}), face.origin.z - depth, face.origin.z + 1)) {
      labelled = steps.solid();
    }
  }
  // The general path: used for raised text, for other face orientations, and when the terrace cut
  // gave nothing.
  if (labelled.isEmpty()) {
    labelled = raised ? geo::raiseOnFace(old, frame, block->shape, depth, 0.02)
                      : geo::engraveFace(old, frame, block->shape, depth, 1);
  }
  result.parts[index].solid = labelled;
  // Every display entry that showed the old solid now shows the labelled one, so the preview
  // matches the part that is exported.
  for (auto& d : result.display) {
    if (d.solid.sameAs(old)) d.solid = labelled;
  }
  return result;
}

}  // namespace kantholz
