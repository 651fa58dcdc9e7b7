// The household things: a stand for phones and tablets printed on its side,
// drink coasters with a rim and a pattern, and a flat cable winder.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "geometry/construction.h"
#include "geometry/terrace.h"
#include "templates/mounting.h"
#include "templates/templates.h"

namespace kantholz {

using geo::CrossSection;
using geo::Solid;
using geo::Vec2;
using std::numbers::pi;

namespace {

// Returns true only when labelText has at least one character outside the whitespace set; empty or
// whitespace-only text gives false, so the coaster hint below is not triggered by blank input.
bool hasLabelText(const ParamValues& v) {
  const std::string text = textValue(v, "labelText");
  return text.find_first_not_of(" \t\r\n\f\v") != std::string::npos;
}

// ============================================================================
// phone-stand
// ============================================================================

BuildResult buildPhoneStand(const BuildContext&, const ParamValues& v, const ElementList&) {
  // Notes collect user-facing messages and are moved into the result at the end.
  std::vector<std::string> notes;

  // 1. Sizes.
  const double s = numberValue(v, "devT") + 1;
  // Degrees to radians; the default 65° becomes about 1.134.
  const double alpha = numberValue(v, "angle") * pi / 180;
  const double t = numberValue(v, "thick");
  const double B = numberValue(v, "back");
  const double Lp = numberValue(v, "lip");
  const double W = numberValue(v, "width");

  // 2. Back rest leaning back at the angle.
  const Vec2 F{t + s, t};
  // Unit vector along the leaning rest; at 65° it is about (0.423, 0.906).
  const Vec2 dir{std::cos(alpha), std::sin(alpha)};
  // F is the foot of the rest on top of the base, s = devT + 1 behind the lip's inner face, so the
  // slot is 1 mm wider than the device; P is B further along the rest.
  const Vec2 P = F + dir * B;
  // n is dir turned clockwise and scaled to t, pointing to the rear side of the rest, so the quad
  // F, F+n, P+n, P is a slab t thick.
  const Vec2 n = Vec2{std::sin(alpha), -std::cos(alpha)} * t;
  const CrossSection backRest = CrossSection::ofPolygons({{F, F + n, P + n, P}}, geo::FillRule::NonZero);

  // 3. Base and front lip.
  const double Lb = std::max(P.x + t * std::sin(alpha) + 6, t + s + 30);
  const CrossSection base = geo::rectXY(0, 0, Lb, t);
  // The lip stands on the same origin as the base, so the two overlap in the front corner and
  // union into one piece.
  const CrossSection lip = geo::rectXY(0, 0, t, Lp);

  // 4. Strut from 55 % up the back of the rest to the rear end of the base.
  const Vec2 Q = F + dir * (0.55 * B) + n;
  // Q lies on the rear face; stepping back half a thickness against n puts the strut's upper
  // circle on the middle line of the rest.
  const Vec2 strutTop = Q - Vec2{std::sin(alpha), -std::cos(alpha)} * (t / 2);
  // Hull of two circles of radius t/2 gives a round-ended bar; the lower circle at (Lb − t/2, t/2)
  // ends flush with the base's rear end and bottom.
  const CrossSection strut = CrossSection::hull({CrossSection::circle(t / 2, 24).translate(strutTop),
                                                 CrossSection::circle(t / 2, 24).translate({Lb - t / 2, t / 2})});

  // 5. Profile, rounded, extruded along Z by the width.
  const CrossSection profile = CrossSection::unionOf({base, lip, backRest, strut});
  // The rounding radius is capped at 1.5 and 30 % of t, e.g. 1.5 for t = 5 and 0.9 for t = 3.
  // Extruding along Z puts the width on Z, which is why the stand prints on its side.
  Solid body = Solid::extrude(geo::roundOff(profile, std::min(1.5, 0.3 * t)), W);

  // 6. Channel for the charging cable through base and lip.
  const bool cable = flagValue(v, "cable");
  // The cable channel and the lip label exclude each other; the label is only added in the branch
  // below when no channel is cut.
  if (cable) {
    // The channel is clamped so that t + 2 mm of material stays on each side of it; defaults give
    // min(14, 56) = 14.
    const double c = std::min(numberValue(v, "cableW"), W - 2 * t - 4);
    // Corner radius just under c/2 makes the ends near semicircles; the stadium spans t + s + 8
    // across lip and slot.
    const CrossSection stadium = geo::roundedRect(t + s + 8, c, c / 2 - 0.01);
    // Extruded Lp + 2 along Y from y = −1, so it opens through the bed and past the lip top; the Z
    // shift centres its width c on the stand.
    body = body - geo::extrudeAlongY(stadium, Lp + 2).translate({-2, -1, W / 2 - c / 2});
  }

  // 7. Notes.
  if (B < 4 * numberValue(v, "devT")) notes.push_back("Die Lehne ist recht kurz für ein großes Gerät.");
  notes.push_back("Wird auf der Seite liegend gedruckt, dadurch ist die Lehne besonders stabil.");

  // 8. The front of the lip carries a label when no channel cuts it.
  std::optional<LabelFace> face;
  if (!cable) {
    // The label sits on the lip's front face (x = 0, facing −X), centred, 3 mm clear at each side
    // and 1 mm at top and bottom; its depth limit leaves 1.2 mm of lip behind it.
    face = LabelFace{.origin = {0, Lp / 2, W / 2},
                     .normal = {-1, 0, 0},
                     .up = {0, 1, 0},
                     .w = W - 6,
                     .h = Lp - 2,
                     .maxDepth = t - 1.2};
  }
  return singlePartResult(body, partColor(v), std::move(notes), "Ständer", face);
}

// ============================================================================
// coaster
// ============================================================================

CrossSection coasterOutline(std::string_view shape, double S) {
  // Corner radius is 12 % of the size, e.g. 12 mm for 100.
  if (shape == "square") return geo::roundedRectCentered(S, S, 0.12 * S);
  // Shrinking by 2 and growing back by 2 with round joins rounds the hexagon's corners to radius
  // 2.
  if (shape == "hex")
    return geo::hexagon(S).rotate(30).offset(-2, geo::JoinType::Round).offset(2, geo::JoinType::Round);
  // Every other shape value, "round" included, falls back to a circle of diameter S.
  return CrossSection::circle(S / 2, 128);
}

// The grooves of the pattern, before they are clipped to the pattern area.
CrossSection coasterGrooves(std::string_view pattern, double S) {
  std::vector<CrossSection> grooves;
  if (pattern == "rings") {
    // Rings 1 mm wide start at radius 8 and repeat every 7 while inside S/2; S = 100 gives radii
    // 8, 15, 22, 29, 36 and 43.
    for (double n = 8; n < S / 2; n += 7)
      grooves.push_back(CrossSection::circle(n + 1, 128) - CrossSection::circle(n, 128));
  } else if (pattern == "hex") {
    // A hexagon ring: the difference of two sizes leaves only the outline as groove.
    const CrossSection cell = (geo::hexagon(13.2) - geo::hexagon(12)).rotate(30);
    const double colPitch = 13.6;
    // Row pitch is the column pitch times √3/2 (about 11.78), which nests the rows of a hexagonal
    // grid.
    const double rowPitch = 13.6 * std::sqrt(3.0) / 2;
    const int rows = static_cast<int>(std::ceil(S / rowPitch));
    // Enough rows and columns to span ±S from the centre; S = 100 gives 9 and 8.
    const int cols = static_cast<int>(std::ceil(S / colPitch));
    // Cells entirely outside the coaster are left out; they would be clipped away.
    const double reach = S / std::sqrt(2.0) + 13.2;
    for (int e = -rows; e <= rows; ++e) {
      for (int i = -cols; i <= cols; ++i) {
        // Odd rows shift by half a column pitch; `e % 2 != 0` also catches negative odd rows,
        // where the remainder is −1.
        const double x = i * colPitch + (e % 2 != 0 ? 6.8 : 0);
        const double y = e * rowPitch;
        if (std::hypot(x, y) > reach) continue;
        grooves.push_back(cell.translate({x, y}));
      }
    }
  } else if (pattern == "lines") {
    // Stripes 1.4 wide every 5 mm, each 2S long, turned 45° to run diagonally.
    for (double y = -S / 2; y < S / 2; y += 5) grooves.push_back(geo::rectXY(-S, y, S, y + 1.4).rotate(45));
  }
  // For "none" or an unknown pattern the list is empty, which the isEmpty check in buildCoaster
  // relies on.
  return CrossSection::unionOf(grooves);
}

BuildResult buildCoaster(const BuildContext&, const ParamValues& v, const ElementList&) {
  std::vector<std::string> notes;
  const double S = numberValue(v, "size");
  const double thick = numberValue(v, "thick");
  const double rim = numberValue(v, "rim");
  const std::string pattern = textValue(v, "pattern");

  // 1. Outline.
  const CrossSection outline = coasterOutline(textValue(v, "shape"), S);

  // 2. A rim of 3 mm around the recessed field.
  const CrossSection field = outline.offset(-3, geo::JoinType::Round);
  // The body is built as terraces, so the cuts below only lower regions of the top rather than
  // needing Booleans.
  geo::TerraceSteps steps;
  steps.add(outline, thick + rim);
  // Lowers the field to the floor height thick; the 3 mm band between outline and field keeps the
  // full height. With rim 0 there is no cut and the top is flat.
  if (rim > 0) steps.cut(field, thick, thick + rim + 1);

  // 3./4. Pattern grooves, 0.6 deep in the field.
  const CrossSection patternArea = field.offset(-3, geo::JoinType::Round);
  const CrossSection grooves = coasterGrooves(pattern, S);
  // Grooves are clipped to an area 3 mm inside the field and cut 0.6 deep into the floor; at 1.6
  // mm thick or less no grooves are cut.
  if (!grooves.isEmpty() && thick > 1.6) steps.cut(grooves ^ patternArea, thick - 0.6, thick + 1);
  const Solid body = steps.solid();

  // 5. Copies side by side.
  const int count = wholeNumber(v, "count");
  std::vector<NamedSolid> parts;
  // Copies are spaced S + 6 along X, leaving 6 mm between neighbours; a single coaster gets no
  // number, otherwise numbering starts at 1.
  for (int k = 0; k < count; ++k) {
    parts.push_back({count == 1 ? "Untersetzer" : "Untersetzer " + std::to_string(k + 1),
                     body.translate({k * (S + 6), 0, 0}), "Untersetzer"});
  }

  // 6. Notes.
  if (rim > 0 && rim < 0.8) notes.push_back("Ein Rand unter 0,8 mm ist kaum zu spüren.");
  // The hint is only shown when a pattern is set and the label has visible text.
  if (pattern != "none" && hasLabelText(v))
    notes.push_back("Tipp: Mit Beschriftung wirkt das Muster „Glatt“ am ruhigsten.");

  // 7. The field of the first coaster carries the label.
  const LabelFace face{.origin = {0, 0, thick},
                       .normal = {0, 0, 1},
                       .up = {0, 1, 0},
                       .w = 0.55 * S,
                       .h = 0.3 * S,
                       .part = 0,
                       .terraces = steps.terraces()};
  // The label lies on the first coaster's floor (part 0), centred, 55 % by 30 % of the size (55 ×
  // 30 for S = 100); the terraces let it follow the stepped top.
  return multiPartResult(parts, partColor(v), std::move(notes), face);
}

// ============================================================================
// cable-winder
// ============================================================================

BuildResult buildCableWinder(const BuildContext&, const ParamValues& v, const ElementList&) {
  std::vector<std::string> notes;
  const double L = numberValue(v, "length");
  const double W = numberValue(v, "width");
  const double thick = numberValue(v, "thick");
  const double cableD = numberValue(v, "cableD");

  // 1. Plate.
  const double s = std::min(numberValue(v, "notch"), 0.3 * L);
  // Corner radius is capped at 8 and a third of the width, e.g. 5 for W = 15.
  CrossSection plate = geo::roundedRect(L, W, std::min(8.0, W / 3));

  // 2. A rounded notch s deep into each end.
  const double nw = 0.5 * W;
  // Each notch is half the width tall and 2s long; its radius stays just under both half its
  // height and s.
  const CrossSection notch = geo::roundedRect(2 * s, nw, std::min(nw / 2, s) - 0.01);
  // Shifted by −s and L − s, each notch overlaps the plate by s at one end and is centred on the
  // width. Defaults (L 70, W 32, s 8): 16 mm tall, 8 deep.
  plate = plate - notch.translate({-s, (W - nw) / 2}) - notch.translate({L - s, (W - nw) / 2});

  // 3. Two clamp slots, one from each long edge.
  const double u = std::min(0.8 * cableD, 0.25 * W);
  const double d = std::min(cableD / 2 + 0.2, 0.16 * W);
  const double f = std::min(0.32 * W, 14.0);
  const double p = s + d + 1.5;
  const double m = L - s - d - 1.5;
  // The slots need room between the notches for two hole diameters plus 2 mm. Defaults: p = 11.2,
  // m = 58.8, 47.6 > 5.4, so slots at x ≈ 18.3 and 51.7.
  if (m - p > 2 * d + 2) {
    const double xLow = p + 0.15 * (m - p);
    const double xHigh = m - 0.15 * (m - p);
    const CrossSection hole = CrossSection::circle(d, 32);
    // The slot starts 0.01 below the edge so the cut opens cleanly through it, and ends in the
    // hole centred at depth f.
    plate = plate - (geo::rectXY(xLow - u / 2, -0.01, xLow + u / 2, -0.01 + f) + hole.translate({xLow, -0.01 + f}));
    // The second slot mirrors the first from the opposite long edge at xHigh.
    plate = plate -
            (geo::rectXY(xHigh - u / 2, W + 0.01 - f, xHigh + u / 2, W + 0.01) + hole.translate({xHigh, W + 0.01 - f}));
  } else {
    notes.push_back(
        "Für die Klemmschlitze ist der Wickler zu kurz. Länge vergrößern oder Wickeltiefe "
        "verringern.");
  }

  // 4. Thick cables on a narrow winder.
  if (2 * cableD > 0.4 * W) notes.push_back("Für dieses Kabel ist der Wickler schmal. Breite vergrößern.");

  // 5. Rounded and extruded.
  const Solid body = Solid::extrude(geo::roundOff(plate, 0.4), thick);

  // 6. Label between the notches.
  const LabelFace face{.origin = {L / 2, W / 2, thick},
                       .normal = {0, 0, 1},
                       .up = {0, 1, 0},
                       .w = L - 2 * s - 6,
                       .h = 0.3 * W,
                       .maxDepth = thick - 1};
  // Single part with the label between the notches, its depth limit leaving 1 mm of plate.
  return singlePartResult(body, partColor(v), std::move(notes), "Kabelwickler", face);
}

}  // namespace

// cableW is only offered while cable is on; label = true enables the lip face set up in
// buildPhoneStand.
TemplateDef phoneStandTemplate() {
  return TemplateDef{
      .id = "phone-stand",
      .name = "Handy- und Tablet-Ständer",
      .description =
          "Ständer mit einstellbarem Winkel und Ablage für die Gerätedicke, optional "
          "mit Durchlass fürs Ladekabel.",
      .category = "Haushalt",
      .keywords = "Handyhalter Smartphone Tablet iPad Ständer Halter Schreibtisch E-Reader",
      .params =
          {
              numberParam("devT", "Gerätedicke (mit Hülle)", "Ständer", 11, 5, 30, 0.5, "mm"),
              numberParam("angle", "Neigung", "Ständer", 65, 45, 80, 1, "°")
                  .withHint("Winkel zum Tisch. 90° wäre senkrecht."),
              numberParam("width", "Breite", "Ständer", 70, 30, 250, 1, "mm"),
              numberParam("back", "Höhe der Rückenlehne", "Ständer", 70, 30, 200, 1, "mm"),
              numberParam("lip", "Höhe der vorderen Lippe", "Ständer", 12, 5, 40, 0.5, "mm"),
              numberParam("thick", "Materialstärke", "Ständer", 5, 3, 12, 0.5, "mm"),
              boolParam("cable", "Durchlass fürs Ladekabel", "Ständer", true),
              numberParam("cableW", "Breite des Durchlasses", "Ständer", 14, 6, 40, 0.5, "mm").when(whenOn("cable")),
              colorParam(),
          },
      .presets =
          {
              {"Smartphone", {{"devT", 11.0}, {"angle", 65.0}, {"width", 70.0}, {"back", 70.0}, {"lip", 12.0}}},
              {"Tablet (z. B. iPad)",
               {{"devT", 13.0}, {"angle", 62.0}, {"width", 140.0}, {"back", 110.0}, {"lip", 14.0}, {"thick", 6.0}}},
              {"E-Reader zum Lesen",
               {{"devT", 10.0}, {"angle", 70.0}, {"width", 90.0}, {"back", 90.0}, {"lip", 10.0}, {"cable", false}}},
          },
      .label = true,
      .build = buildPhoneStand,
  };
}

// The shape and pattern keys must match the strings coasterOutline and coasterGrooves compare; any
// other value yields a circle or no grooves.
TemplateDef coasterTemplate() {
  return TemplateDef{
      .id = "coaster",
      .name = "Untersetzer",
      .description =
          "Glasuntersetzer rund, eckig oder als Sechseck, mit Rand und Muster, gerne "
          "gleich als Set.",
      .category = "Haushalt",
      .keywords = "Glasuntersetzer Untersetzer Coaster Tasse Glas Set",
      .params =
          {
              selectParam("shape", "Form", "Untersetzer", "round",
                          {{"round", "Rund"}, {"square", "Eckig"}, {"hex", "Sechseck"}}),
              numberParam("size", "Größe", "Untersetzer", 100, 50, 200, 1, "mm"),
              numberParam("thick", "Stärke", "Untersetzer", 4, 2, 10, 0.2, "mm"),
              numberParam("rim", "Randhöhe", "Untersetzer", 1.2, 0, 5, 0.2, "mm")
                  .withHint("Hält Tropfen auf dem Untersetzer."),
              selectParam("pattern", "Muster", "Untersetzer", "rings",
                          {{"none", "Glatt"}, {"rings", "Ringe"}, {"hex", "Waben"}, {"lines", "Streifen"}}),
              numberParam("count", "Anzahl", "Untersetzer", 1, 1, 8, 1),
              colorParam(),
          },
      .label = true,
      .build = buildCoaster,
  };
}

// With these defaults the clamp slots fit (see the worked numbers in buildCableWinder).
TemplateDef cableWinderTemplate() {
  return TemplateDef{
      .id = "cable-winder",
      .name = "Kabelwickler",
      .description =
          "Flacher Wickler für Kopfhörer, Ladekabel oder Verlängerungen, mit Schlitzen "
          "für Stecker und Kabelende.",
      .category = "Haushalt",
      .keywords = "Kabelaufwickler Kopfhörer Kabel Ordnung Reise Verlängerungskabel",
      .params =
          {
              numberParam("length", "Länge", "Wickler", 70, 30, 250, 1, "mm"),
              numberParam("width", "Breite", "Wickler", 32, 15, 120, 1, "mm"),
              numberParam("thick", "Stärke", "Wickler", 3, 1.6, 8, 0.2, "mm"),
              numberParam("cableD", "Kabel-Ø", "Wickler", 3, 1.5, 15, 0.5, "mm")
                  .withHint("Für den Schlitz, der das Kabelende festklemmt."),
              numberParam("notch", "Wickeltiefe", "Wickler", 8, 3, 50, 0.5, "mm")
                  .withHint("So tief sind die Einbuchtungen an den Enden."),
              colorParam(),
          },
      .presets =
          {
              {"Kopfhörer", {{"length", 70.0}, {"width", 32.0}, {"cableD", 2.5}, {"notch", 7.0}}},
              {"USB-Ladekabel", {{"length", 80.0}, {"width", 36.0}, {"cableD", 3.5}, {"notch", 9.0}}},
              {"Verlängerungskabel",
               {{"length", 200.0}, {"width", 80.0}, {"thick", 5.0}, {"cableD", 8.0}, {"notch", 25.0}}},
          },
      .label = true,
      .build = buildCableWinder,
  };
}

}  // namespace kantholz
