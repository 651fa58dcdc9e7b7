// The hooks: a single screw-on hook, a rail with pegs, a hook on an adhesive
// pad and a hook for pegboards. Three of them share one hook outline, drawn
// in the XY plane with the wall side at x = 0 … back thickness, the hook
// standing out towards +X and y up along the wall; they print on their side.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "geometry/construction.h"
#include "templates/mounting.h"
#include "templates/templates.h"

namespace kantholz {

using geo::CrossSection;
using geo::polygon;
using geo::Solid;

namespace {

// A count parameter as a whole number; a missing value counts as 0.
// The intervals [x − half, x + half] around ascending positions, with
// overlapping or touching ones joined.
std::vector<std::pair<double, double>> mergedRuns(const std::vector<double>& xs, double half) {
  std::vector<std::pair<double, double>> runs;
  for (double x : xs) {
    if (!runs.empty() && x - half <= runs.back().second)
      runs.back().second = x + half;
    else
      runs.emplace_back(x - half, x + half);
  }
  return runs;
}

// --- the shared hook ---------------------------------------------------------

std::vector<ParamDef> hookParams(const std::string& group = "Haken") {
  return {
      selectParam("style", "Form", group, "round", {{"round", "Rund (J-Haken)"}, {"angular", "Eckig"}}),
      numberParam("reach", "Hakenweite", group, 22, 5, 150, 1, "mm")
          .withHint("Innerer Abstand zwischen Rückwand und Hakenspitze."),
      numberParam("tipH", "Spitzenhöhe", group, 16, 3, 120, 1, "mm"),
      numberParam("thick", "Materialstärke", group, 5, 2, 15, 0.5, "mm"),
  };
}

struct Hook {
  bool round = true;
  double t = 0;   // back thickness
  double ta = 0;  // hook thickness
  double R = 0;   // reach
  double T = 0;   // tip height

  // Height of the hook where it meets the back plate.
  double heightAtBack() const { return round ? R / 2 + ta : ta; }
};

Hook hookOf(const ParamValues& v, double backThickness) {
  return Hook{.round = textValue(v, "style") != "angular",
              .t = backThickness,
              .ta = 1.1 * numberValue(v, "thick"),
              .R = numberValue(v, "reach"),
              .T = numberValue(v, "tipH")};
}

CrossSection hookProfile(const Hook& h) {
  const double t = h.t, ta = h.ta, R = h.R, T = h.T;
  CrossSection outline;
  if (!h.round) {
    const double f = std::min(4.0, 0.3 * R);
    outline = CrossSection::unionOf({
        geo::rectXY(t - 0.01, 0, t + R + ta, ta),
        geo::rectXY(t + R, 0, t + R + ta, std::max(T, ta + 1)),
        geo::rectXY(t - 0.01, ta, t + f, ta + f) - geo::circleAt(t + f, ta + f, f),
        geo::rectXY(t + R - f, ta, t + R + 0.01, ta + f) - geo::circleAt(t + R - f, ta + f, f),
    });
  } else {
    const double ri = R / 2;
    const double ro = ri + ta;
    const double cx = t + ri, cy = ro;
    const CrossSection lowerRing =
        (geo::circleAt(cx, cy, ro) - geo::circleAt(cx, cy, ri)) ^ geo::rectXY(cx - ro - 1, -1, cx + ro + 1, ro);
    outline = CrossSection::unionOf({
        lowerRing,
        geo::rectXY(cx + ri, ro - 0.01, cx + ro, std::max(T, ro + 1)),
        geo::rectXY(t - 0.01, 0, cx, std::min(ta, ro)),
    });
  }
  // The ring is thicker than the back plate: it must not reach behind the
  // mounting face, which has to lie flat on the wall or pad.
  const geo::Rect box = outline.bounds();
  if (box.min.x >= 0) return outline;
  return outline ^ geo::rectXY(0, box.min.y - 1, box.max.x + 1, box.max.y + 1);
}

// --- pegboard systems --------------------------------------------------------

struct PegboardSystem {
  const char* key;
  const char* label;
  double slotW;
  double slotH;
  double pitch;
  double board;
};

const std::vector<PegboardSystem>& pegboardTable() {
  static const std::vector<PegboardSystem> table{
      {"skadis", "IKEA Skådis (5 × 15 mm, 40 mm)", 5, 15, 40, 5},
      {"vierkant", "Werkstatt-Lochwand (10 × 10 mm, 38 mm)", 10, 10, 38, 1.5},
      {"pegboard", "Pegboard ¼″ (6,35 mm, 25,4 mm)", 6.35, 6.35, 25.4, 6.35},
  };
  return table;
}

const PegboardSystem& pegboardSystem(std::string_view key) {
  for (const auto& row : pegboardTable())
    if (key == row.key) return row;
  return pegboardTable().front();
}

// ============================================================================
// wall-hook
// ============================================================================

BuildResult buildWallHook(const BuildContext&, const ParamValues& v, const ElementList&) {
  std::vector<std::string> notes;
  const Hook hook = hookOf(v, numberValue(v, "thick"));
  const double t = hook.t;
  const double P = numberValue(v, "plateH");
  const double k = headDiameter(v);

  // 1. Room for the head.
  const double w = widthForHead(numberValue(v, "width"), k, notes);

  // 2. Back plate and hook.
  const Solid body = Solid::extrude(geo::roundOff(geo::rectXY(0, 0, t, P) + hookProfile(hook), 0.6), w);

  // 3. Screw heights: one above the hook, a second one below it when there is room.
  const double hb = hook.heightAtBack();
  const double u = P - k / 2 - 3;
  const double d = hb + k / 2 + 4;
  std::vector<double> heights{u};
  if (textValue(v, "holes") == "2" && u - d > k + 4) heights.push_back(d);
  if (u < hb + k / 2 + 2)
    notes.push_back("Die Rückwand ist zu niedrig für die Schraube über dem Haken. Rückwand höher machen.");

  // 4. Through the back plate, head on the hook side.
  std::vector<geo::Vec3> screwsAt;
  for (double y : heights) screwsAt.push_back({0, y, w / 2});

  // 5. Thin plate for a countersunk head.
  if (t < 3.5 && textValue(v, "head") != "cyl")
    notes.push_back("Für einen Senkkopf ist die Rückwand recht dünn. Materialstärke ab 4 mm empfohlen.");

  const Solid drilled = drillScrewHoles(body, v, t, std::min(hook.R - 1, 15.0), kScrewAlongX, screwsAt, notes);
  return singlePartResult(drilled, partColor(v), std::move(notes), "Wandhaken");
}

// ============================================================================
// hook-rail
// ============================================================================

BuildResult buildHookRail(const BuildContext&, const ParamValues& v, const ElementList&) {
  std::vector<std::string> notes;
  const double L = numberValue(v, "length");
  const double H = numberValue(v, "height");
  const double t = numberValue(v, "thick");
  const double radius = numberValue(v, "radius");
  const int n = wholeNumber(v, "count");
  const double pl = numberValue(v, "pegL");
  const double pw = numberValue(v, "pegW");
  const double pt = numberValue(v, "pegT");
  const double tip = numberValue(v, "tip");

  // 1. Board lying flat, front face at z = t.
  std::vector<Solid> pieces{Solid::extrude(geo::roundedRect(L, H, radius), t)};

  // 2. Peg band and positions.
  const double yc = std::max(pt / 2 + 2, 0.32 * H);
  const double y0 = yc - pt / 2;
  const double y1 = yc + pt / 2;
  const double z1 = t + pl;
  const std::vector<double> pegXs = geo::spacedPositions(pw / 2 + 6, L - pw / 2 - 6, n);
  if (n > 1 && pegXs.size() > 1 && pegXs[1] - pegXs[0] < pw + 3)
    notes.push_back("Die Haken stehen sehr eng. Weniger Haken oder eine längere Leiste wählen.");

  // 3. Peg profile in the (y, z) plane; the last pt of the peg widens upwards
  // by tip. On a short peg the widening starts at the board's face, never
  // behind it.
  const double zFace = t - 0.01;
  CrossSection pegProfile;
  if (tip > 0.2) {
    const double zWide = std::max(zFace, z1 - pt);
    const double zSlope = std::max(zFace, z1 - pt - tip);
    pegProfile = polygon({{y0, zFace}, {y1, zFace}, {y1, zSlope}, {y1 + tip, zWide}, {y1 + tip, z1}, {y0, z1}});
  } else {
    pegProfile = geo::rectXY(y0, zFace, y1, z1);
  }
  // Pegs that overlap on a crowded rail are made as one run along X, so no
  // two pegs meet face to face.
  const CrossSection pegSection = geo::roundOff(pegProfile, std::min(1.5, 0.2 * pt));
  for (const auto& [x0, x1] : mergedRuns(pegXs, pw / 2))
    pieces.push_back(geo::extrudeAlongX(pegSection, x1 - x0).translate({x0, 0, 0}));

  // 4. Screws through the board above the pegs, heads on the front face.
  const std::string holes = textValue(v, "holes");
  const bool screwed = holes != "0";
  const double k = headDiameter(v);
  std::vector<geo::Vec3> screwsAt;
  if (screwed) {
    const double ys = std::min(H - k / 2 - 3, std::max(0.72 * H, y1 + tip + k / 2 + 3));
    screwsAt = screwRow(L, k / 2 + 5, wholeNumber(v, "holes"), ys, 0);
    if (ys - k / 2 < y1 + tip) notes.push_back("Die Schrauben liegen sehr nah an den Haken. Leiste höher machen.");
  }

  // 5. Label band between the pegs and the top edge.
  std::optional<LabelFace> face;
  const double yl = y1 + tip + 1.5;
  const double yh = H - 1.5;
  if ((holes == "0" || holes == "2") && yh - yl > 4) {
    const double e = screwed ? k + 10 : radius;
    face = LabelFace{.origin = {L / 2, (yl + yh) / 2, t},
                     .normal = {0, 0, 1},
                     .up = {0, 1, 0},
                     .w = L - 2 * e - 4,
                     .h = yh - yl,
                     .maxDepth = t - 1};
  }

  const Solid rail = drillScrewHoles(Solid::unionOf(pieces), v, t, 20, {0, 0, 0}, screwsAt, notes);
  return singlePartResult(rail, partColor(v), std::move(notes), "Hakenleiste", face);
}

// ============================================================================
// adhesive-hook
// ============================================================================

BuildResult buildAdhesiveHook(const BuildContext&, const ParamValues& v, const ElementList&) {
  std::vector<std::string> notes;
  const Hook hook = hookOf(v, numberValue(v, "padT"));
  const double t = hook.t, ta = hook.ta;
  const double PW = numberValue(v, "padW");
  const double PH = numberValue(v, "padH");
  const double hw = std::min(numberValue(v, "hookW"), PW);
  const double zOffset = (PW - hw) / 2;

  // 1. Pad.
  const Solid pad = Solid::extrude(geo::roundOff(geo::rectXY(0, 0, t, PH), 0.5), PW);
  // 2. Hook, tied into the pad's face, centred on the pad.
  const Solid hookSolid =
      Solid::extrude(geo::roundOff(hookProfile(hook) + geo::rectXY(t - 0.5, 0, t + 0.01, std::min(PH, 3 * ta)), 0.5),
                     hw)
          .translate({0, 0, zOffset});
  // 3. Gusset above the hook.
  const Solid gusset =
      Solid::extrude(
          polygon({{t - 0.01, ta}, {t + std::min(0.4 * hook.R, 8.0), ta}, {t - 0.01, std::min(0.6 * PH, ta + 18)}}), hw)
          .translate({0, 0, zOffset});

  // 4. Notes.
  if (PW * PH < 1200) notes.push_back("Kleine Klebefläche: Für schwere Dinge die Fläche vergrößern.");
  notes.push_back(
      "Die Klebefläche ist die Rückseite, die beim Druck senkrecht steht. Vor dem Kleben leicht "
      "anschleifen hilft.");

  return singlePartResult(Solid::unionOf({pad, hookSolid, gusset}), partColor(v), std::move(notes), "Klebehaken");
}

// ============================================================================
// peg-hook
// ============================================================================

BuildResult buildPegHook(const BuildContext&, const ParamValues& v, const ElementList&) {
  std::vector<std::string> notes;
  const PegboardSystem& system = pegboardSystem(textValue(v, "system"));
  const double sw = system.slotW, sh = system.slotH;
  const double boardValue = numberValue(v, "board");
  const double B = boardValue > 0 ? boardValue : system.board;
  const double f = numberValue(v, "fit");
  const Hook hook = hookOf(v, numberValue(v, "thick"));
  const double t = hook.t;

  // 1. Widths and peg sizes.
  const double w = std::max(numberValue(v, "width"), sw - 2 * f);
  const double pw = sw - 2 * f;
  const double ph = std::min(sh - 2 * f, 6.0);
  const double u = std::min(3.0, ph);
  const double d = std::max(2.0, std::min(sh - ph - 2 * f - 1, 8.0));

  // 2. Peg heights: the lower one just above the hook, the upper one a pitch higher.
  const double yl = hook.heightAtBack() + 4;
  const double yu = yl + system.pitch;
  const double P = yu + ph + 4;

  // 3. Back plate and hook.
  const Solid body = Solid::extrude(geo::roundOff(geo::rectXY(0, 0, t, P) + hookProfile(hook), 0.6), w);

  // 4. Pegs behind the plate: the upper one reaches through the board and
  // hooks up behind it, the lower one rests in the row below.
  const CrossSection pegs = CrossSection::unionOf({
      geo::rectXY(-B - f - u, yu, 0.01, yu + ph),
      geo::rectXY(-B - f - u, yu, -B - f, yu + ph + d),
      geo::rectXY(-0.8 * B, yl, 0.01, yl + ph),
  });
  const Solid pegSolid = Solid::extrude(geo::roundOff(pegs, 0.4), pw).translate({0, 0, (w - pw) / 2});

  // 5. Notes.
  if (sw == sh && d + ph > sh) notes.push_back("Zum Einhängen den Haken schräg ansetzen und nach unten kippen.");
  notes.push_back("Der obere Stift greift hinter die Platte, der untere stützt eine Reihe tiefer ab.");

  return singlePartResult(body + pegSolid, partColor(v), std::move(notes), "Lochwand-Haken");
}

}  // namespace

// ============================================================================
// Definitions
// ============================================================================

TemplateDef wallHookTemplate() {
  return TemplateDef{
      .id = "wall-hook",
      .name = "Wandhaken",
      .description =
          "Einzelner Haken zum Anschrauben, rund oder eckig, liegend gedruckt für "
          "maximale Stabilität.",
      .category = "Haken & Clips",
      .keywords = "Haken Wand Handtuch Kleiderhaken",
      .params = paramList({
          hookParams("Haken"),
          {
              numberParam("plateH", "Rückwand-Höhe", "Haken", 45, 15, 200, 1, "mm"),
              numberParam("width", "Breite", "Haken", 14, 6, 80, 1, "mm"),
          },
          mountingParams(),
          {
              selectParam("holes", "Anzahl Schrauben", "Befestigung", "2", {{"1", "1"}, {"2", "2"}}),
              colorParam(),
          },
      }),
      .presets = {},
      .build = buildWallHook,
      .elements = std::nullopt,
  };
}

TemplateDef hookRailTemplate() {
  return TemplateDef{
      .id = "hook-rail",
      .name = "Hakenleiste",
      .description = "Leiste mit mehreren Haken, z. B. für Schlüssel, Kopfhörer oder Jacken.",
      .category = "Haken & Clips",
      .keywords = "Schlüsselbrett Garderobe Schlüssel Jacken Kopfhörer",
      .params = paramList({
          {
              numberParam("length", "Länge", "Leiste", 160, 30, 300, 1, "mm"),
              numberParam("height", "Höhe", "Leiste", 40, 15, 150, 1, "mm"),
              numberParam("thick", "Stärke", "Leiste", 5, 2.4, 15, 0.2, "mm"),
              numberParam("radius", "Eckradius", "Leiste", 4, 0, 20, 0.5, "mm"),
              numberParam("count", "Anzahl Haken", "Haken", 4, 1, 20, 1),
              numberParam("pegL", "Hakenlänge", "Haken", 25, 8, 120, 1, "mm"),
              numberParam("pegW", "Hakenbreite", "Haken", 8, 3, 40, 0.5, "mm"),
              numberParam("pegT", "Hakenstärke", "Haken", 6, 3, 30, 0.5, "mm"),
              numberParam("tip", "Spitze nach oben", "Haken", 5, 0, 30, 0.5, "mm"),
          },
          mountingParams(),
          {
              selectParam("holes", "Anzahl Schrauben", "Befestigung", "2",
                          {{"0", "Keine (kleben)"}, {"2", "2"}, {"3", "3"}, {"4", "4"}}),
              colorParam(),
          },
      }),
      .presets =
          {
              {"Schlüsselbrett (5 Haken)",
               {{"length", 160.0},
                {"height", 45.0},
                {"count", 5.0},
                {"pegL", 22.0},
                {"pegW", 6.0},
                {"pegT", 5.0},
                {"tip", 4.0}}},
              {"Garderobe (3 Haken)",
               {{"length", 240.0},
                {"height", 60.0},
                {"thick", 6.0},
                {"count", 3.0},
                {"pegL", 50.0},
                {"pegW", 14.0},
                {"pegT", 10.0},
                {"tip", 10.0}}},
          },
      .label = true,
      .build = buildHookRail,
      .elements = std::nullopt,
  };
}

TemplateDef adhesiveHookTemplate() {
  return TemplateDef{
      .id = "adhesive-hook",
      .name = "Klebehaken",
      .description =
          "Haken ohne Schrauben, mit großer, flacher Rückseite für doppelseitiges "
          "Klebeband oder Klebepads.",
      .category = "Haken & Clips",
      .keywords = "Haken Kleben ohne Bohren",
      .params = paramList({
          hookParams("Haken"),
          {
              numberParam("padW", "Klebefläche Breite", "Klebefläche", 40, 10, 150, 1, "mm"),
              numberParam("padH", "Klebefläche Höhe", "Klebefläche", 50, 10, 150, 1, "mm"),
              numberParam("padT", "Plattenstärke", "Klebefläche", 3, 1.6, 10, 0.2, "mm"),
              numberParam("hookW", "Hakenbreite", "Haken", 14, 5, 150, 1, "mm"),
              colorParam(),
          },
      }),
      .presets = {},
      .build = buildAdhesiveHook,
      .elements = std::nullopt,
  };
}

TemplateDef pegHookTemplate() {
  std::vector<SelectOption> systems;
  for (const auto& row : pegboardTable()) systems.push_back({row.key, row.label});
  return TemplateDef{
      .id = "peg-hook",
      .name = "Lochwand-Haken",
      .description =
          "Haken für Lochwände: IKEA Skådis, Werkstatt-Lochwand mit Vierkantlöchern oder "
          "klassisches Pegboard.",
      .category = "Haken & Clips",
      .keywords = "Skadis Skådis Lochwand Pegboard Werkstatt",
      .params = paramList({
          {
              selectParam("system", "Lochwand", "Lochwand", "skadis", systems),
              numberParam("board", "Plattenstärke", "Lochwand", 0, 0, 20, 0.1, "mm")
                  .withHint("0 = Standard der gewählten Lochwand."),
              numberParam("fit", "Spiel", "Lochwand", 0.3, 0, 1.5, 0.05, "mm"),
          },
          hookParams("Haken"),
          {
              numberParam("width", "Breite", "Haken", 12, 4, 60, 1, "mm"),
              colorParam(),
          },
      }),
      .presets = {},
      .build = buildPegHook,
      .elements = std::nullopt,
  };
}

}  // namespace kantholz
