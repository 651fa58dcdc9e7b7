// The workshop templates: a stepped block for ¼-inch bits, a stepped stand
// for a drill set with the sizes engraved, and a wall rail for screwdrivers
// or pliers. Every one ends in a single solid.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "geometry/construction.h"
#include "geometry/face_engraving.h"
#include "geometry/terrace.h"
#include "lettering/text.h"
#include "templates/mounting.h"
#include "templates/templates.h"

namespace kantholz {

using geo::CrossSection;
using geo::polygon;
using geo::Solid;

namespace {

// --- the stepped block of bit holder and drill stand --------------------------

struct SteppedBlock {
  Solid body;
  std::vector<double> tops;    // top height per row, front to back
  std::vector<double> fronts;  // front edge y per row
  double depth = 0;            // total depth D
};

// Rows run along X over `length`; row k has depth depths[k] and its top at
// base + k·step, rising towards the back. The vertical edges are rounded.
SteppedBlock steppedBlock(double length, const std::vector<double>& depths, double base, double step, double radius) {
  SteppedBlock block;
  double y = 0;
  for (std::size_t k = 0; k < depths.size(); ++k) {
    block.fronts.push_back(y);
    block.tops.push_back(base + static_cast<double>(k) * step);
    y += depths[k];
  }
  block.depth = y;
  const double D = block.depth;

  // The side profile of rows rising towards the back, extruded along X and
  // cut to the rounded footprint, is the footprint's strip of each row
  // standing at the row's top: built as one terraced mesh.
  const CrossSection footprint = geo::roundedRect(length, D, radius);
  std::vector<geo::Terrace> rows;
  for (std::size_t k = 0; k < depths.size(); ++k) {
    const double y0 = k == 0 ? -1 : block.fronts[k];
    const double y1 = k + 1 < depths.size() ? block.fronts[k + 1] : D + 1;
    rows.push_back({footprint ^ geo::rectXY(-1, y0, length + 1, y1), block.tops[k]});
  }
  block.body = geo::terraced(rows);
  return block;
}

// ============================================================================
// bit-holder
// ============================================================================

BuildResult buildBitHolder(const BuildContext&, const ParamValues& v, const ElementList&) {
  std::vector<std::string> notes;
  const int cols = static_cast<int>(std::lround(numberValue(v, "cols")));
  const int rows = static_cast<int>(std::lround(numberValue(v, "rows")));
  const double pitch = numberValue(v, "pitch");
  const double depth = numberValue(v, "depth");

  // 1. Hexagon size across flats and block length.
  const double c = 6.35 + numberValue(v, "fit");
  const double L = (cols - 1) * pitch + 1.2 * c + 10;

  // 2. Row depths: the steps fall halfway between rows.
  std::vector<double> rowDepths;
  if (rows == 1) {
    rowDepths = {4 + c + 5};
  } else {
    rowDepths.push_back(4 + c / 2 + pitch / 2);
    for (int k = 1; k + 1 < rows; ++k) rowDepths.push_back(pitch);
    rowDepths.push_back(pitch / 2 + c / 2 + 5);
  }
  const double B = depth + 2.4;

  // 3. Body.
  const SteppedBlock block = steppedBlock(L, rowDepths, B, numberValue(v, "step"), 3);
  const double D = block.depth;

  // 4. Hexagon holes with a top chamfer: the prism up to 0.8 below the top
  // and the hull of the two slabs. All their corners lie on the hexagon's
  // six directions, so their union is turned from one profile in six steps
  // (circumradius = width across flats / √3). Inside the block each hole
  // ends in the top face, where the chamfer is c + 1.28 wide.
  const auto turned = [](geo::SimplePolygon profile) { return Solid::revolve(polygon(std::move(profile)), 6); };
  const double rc = c / std::sqrt(3.0);
  const double rTop = (c + 1.6) / std::sqrt(3.0);
  const double rFace = (c + 1.28) / std::sqrt(3.0);
  const Solid hole = turned({{0, -depth}, {rc, -depth}, {rc, -0.8}, {rTop, 0.2}, {rTop, 0.21}, {0, 0.21}});
  const Solid holeInside = turned({{0, -depth}, {rc, -depth}, {rc, -0.8}, {rFace, 0}, {0, 0}});
  const std::vector<double> xs = geo::spacedPositions(5 + 0.6 * c, L - 5 - 0.6 * c, cols);
  Solid holder = block.body;
  for (int k = 0; k < rows; ++k) {
    const double y = 4 + c / 2 + k * pitch;
    const double top = block.tops[static_cast<std::size_t>(k)];
    std::vector<geo::FaceTool> holes;
    for (double x : xs) holes.push_back({hole.translate({x, y, top}), holeInside.translate({x, y, top})});
    holder = geo::cutIntoFace(holder, {{0, 0, top}, {0, 0, 1}, {0, 1, 0}}, holes);
  }

  // 5. Magnet pockets in the underside, 2 deep (the cutter starts 0.4 below).
  if (flagValue(v, "magnets")) {
    const Solid pocket = Solid::cylinder(2.4, 3.15, -1, 40).translate({0, 0, -0.4});
    const Solid pocketInside = Solid::cylinder(2.0, 3.15, -1, 40);
    std::vector<geo::FaceTool> pockets;
    for (double x : geo::spacedPositions(12, L - 12, L > 120 ? 3 : 2))
      for (double y : geo::spacedPositions(10, D - 10, D > 50 ? 2 : 1))
        pockets.push_back({pocket.translate({x, y, 0}), pocketInside.translate({x, y, 0})});
    holder = geo::cutIntoFace(holder, {{0, 0, 0}, {0, 0, -1}, {0, 1, 0}}, pockets);
    notes.push_back("Die Magnete (6 × 2 mm) werden von unten eingeklebt.");
  }

  // 6. Narrow webs.
  if (pitch < c + 1.6) notes.push_back("Die Löcher stehen sehr eng, die Stege dazwischen werden dünn.");

  // 7. Label on the front face.
  const double baseTop = B;
  const LabelFace face{.origin = {L / 2, 0, baseTop / 2},
                       .normal = {0, -1, 0},
                       .up = {0, 0, 1},
                       .w = L - 6,
                       .h = baseTop - 2,
                       .maxDepth = 2.4};
  return singlePartResult(holder, partColor(v), std::move(notes), "Bit-Halter", face);
}

// ============================================================================
// drill-stand
// ============================================================================

// Drill sizes from `from` in steps of `inc`, rounded to 0.01 after each step;
// at most 80.
std::vector<double> drillSizes(double from, double to, double inc) {
  std::vector<double> sizes;
  const double last = std::max(to, from) + 0.000001;
  for (double s = from; s <= last && sizes.size() < 80; s = std::round((s + inc) * 100) / 100) sizes.push_back(s);
  return sizes;
}

BuildResult buildDrillStand(const BuildContext& ctx, const ParamValues& v, const ElementList&) {
  std::vector<std::string> notes;
  const double fit = numberValue(v, "fit");
  const double depth = numberValue(v, "depth");
  const bool numbers = flagValue(v, "numbers");

  // 1. Sizes.
  const double from = numberValue(v, "from");
  const std::vector<double> sizes = drillSizes(from, numberValue(v, "to"), numberValue(v, "inc"));
  if (sizes.size() >= 80) notes.push_back("Höchstens 80 Bohrer – Schritt vergrößern.");

  // 2. Rows, filled in order.
  const std::size_t n =
      std::min(static_cast<std::size_t>(std::max(1L, std::lround(numberValue(v, "rows")))), sizes.size());
  const std::size_t perRow = (sizes.size() + n - 1) / n;
  std::vector<std::vector<double>> rows;
  for (std::size_t i = 0; i < sizes.size(); i += perRow)
    rows.emplace_back(sizes.begin() + static_cast<std::ptrdiff_t>(i),
                      sizes.begin() + static_cast<std::ptrdiff_t>(std::min(i + perRow, sizes.size())));

  // 3. Cells, row widths and depths.
  constexpr double kGap = 3.2;
  // The least gap between the engraved sizes of neighbouring holes.
  constexpr double kNumberGap = 1.5;
  const auto cellWidth = [&](double size) { return std::max(size + fit, 5.0); };
  const double f = numbers ? 5.5 : 0;
  std::vector<double> rowWidths, largest, rowDepths;
  for (const auto& row : rows) {
    double width = 0;
    for (double size : row) width += cellWidth(size);
    width += kGap * static_cast<double>(row.size() - 1);
    rowWidths.push_back(width);
    largest.push_back(*std::max_element(row.begin(), row.end()));
    rowDepths.push_back(largest.back() + fit + f + 5);
  }
  const double L = *std::max_element(rowWidths.begin(), rowWidths.end()) + 10;

  // 4. Body.
  const SteppedBlock block = steppedBlock(L, rowDepths, depth + 3, numberValue(v, "step"), 3);

  // 5. Holes with chamfers and the engraved sizes in front of them, sunk
  // into each row's top face: the same as subtracting them all at once.
  Solid stand = block.body;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const double y0 = block.fronts[k];
    const double top = block.tops[k];
    const geo::FaceFrame rowTop{{0, 0, top}, {0, 0, 1}, {0, 1, 0}};
    const double holeY = y0 + f + 2.5 + (largest[k] + fit) / 2;
    double start = 5 + (L - 10 - rowWidths[k]) / 2;
    std::vector<geo::FaceTool> holes;
    std::vector<CrossSection> rowNumbers;  // the row's sizes share one engraving depth
    for (double size : rows[k]) {
      const double h = size + fit;
      const double w = std::max(h, 5.0);
      const double x = start + w / 2;
      // The hole and its chamfer as one turned solid: they share no faces.
      // Inside the block it ends in the top face, where the chamfer is
      // h/2 + 0.64 wide.
      const CrossSection profile = polygon({{0, -depth}, {h / 2, -depth}, {h / 2, -0.8}, {h / 2 + 0.8, 0.2}, {0, 0.2}});
      const CrossSection inside = polygon({{0, -depth}, {h / 2, -depth}, {h / 2, -0.8}, {h / 2 + 0.64, 0}, {0, 0}});
      holes.push_back({Solid::revolve(profile, 48).translate({x, holeY, top}),
                       Solid::revolve(inside, 48).translate({x, holeY, top})});
      if (numbers) {
        const auto text = lettering::textOutline(ctx.font, geo::formatShort(size), std::min(3.4, 0.75 * w));
        if (text && text->width > 0) {
          // Shrunk to leave a readable gap to the neighbouring sizes.
          const double scale = std::min(1.0, (w + kGap - kNumberGap) / text->width);
          rowNumbers.push_back(text->shape.scale(scale).translate({x, y0 + 1.2 + f / 2}));
        }
      }
      start += w + kGap;
    }
    stand = geo::cutIntoFace(stand, rowTop, holes);
    // Engraved 0.6 deep, the cutter reaching 1 mm above the top.
    if (!rowNumbers.empty()) stand = geo::engraveFace(stand, rowTop, CrossSection::unionOf(rowNumbers), 0.6, 1);
  }

  if (from < 1.5)
    notes.push_back(
        "Sehr kleine Löcher fallen beim Druck oft etwas enger aus. Gegebenenfalls das Spiel "
        "erhöhen.");
  return singlePartResult(stand, partColor(v), std::move(notes), "Bohrer-Ständer");
}

// ============================================================================
// tool-rack
// ============================================================================

BuildResult buildToolRack(const BuildContext&, const ParamValues& v, const ElementList&) {
  std::vector<std::string> notes;
  const int count = wholeNumber(v, "count");
  const double d = numberValue(v, "d");

  // 1. Sizes.
  const double c = d + numberValue(v, "gapW");
  const double L = count * c + 8;
  const double shelfD = numberValue(v, "shelfD");
  const double u = shelfD > 0 ? shelfD : d + 16;
  const double t = numberValue(v, "shelfT");
  const double H = numberValue(v, "backH");

  // 2. Shelf; its last 5 mm lie under the back wall.
  const CrossSection shelfOutline = geo::roundedRect(L, u + 5, 3);
  geo::TerraceSteps steps;
  steps.add(shelfOutline, t);

  // 3. Holes (through hole and top chamfer as one turned solid) or slots
  // from the front edge; the slots go straight through and are cut from
  // the shelf's terraces.
  std::vector<geo::FaceTool> holeTools;
  bool holesClear = true;  // of the back wall and the gussets
  const bool slots = textValue(v, "kind") == "slots";
  for (int k = 0; k < count; ++k) {
    const double x = 4 + c / 2 + k * c;
    if (!slots) {
      const double y = std::min(u / 2, d / 2 + 6);
      const CrossSection profile =
          polygon({{0, -1}, {d / 2, -1}, {d / 2, t - 0.99}, {d / 2 + 1, t + 0.01}, {0, t + 0.01}});
      const CrossSection within = polygon({{0, 0}, {d / 2, 0}, {d / 2, t - 0.99}, {d / 2 + 0.99, t}, {0, t}});
      holeTools.push_back(
          {Solid::revolve(profile, 48).translate({x, y, 0}), Solid::revolve(within, 48).translate({x, y, 0})});
      const double reach = d / 2 + 1 + 0.01;
      holesClear = holesClear && y + reach < u && x - reach > 4 && x + reach < L - 4;
    } else {
      const double n = std::min(u - 6, std::max(d, 0.6 * u));
      const CrossSection slot =
          geo::roundedRect(d, n + d / 2, d / 2 - 0.01).translate({x - d / 2, -d / 2}) +
          polygon({{x - d / 2 - 3, -0.01}, {x + d / 2 + 3, -0.01}, {x + d / 2, 3}, {x - d / 2, 3}});
      steps.cut(slot, -1, t + 1);
    }
  }

  // 4. Back wall, 5 mm thick behind the shelf. The holes go straight
  // through the shelf's faces; holes that reach under the wall or a gusset
  // are cut from the shelf alone, as the wall and gussets fill them again.
  const CrossSection wall = geo::rectXY(0, u, L, u + 5);
  Solid rack;
  if (holesClear) {
    steps.add(wall, H);
    rack = geo::cutThroughFace(steps.solid(), {{0, 0, t}, {0, 0, 1}, {0, 1, 0}}, t, holeTools);
  } else {
    std::vector<Solid> cutters;
    for (const geo::FaceTool& hole : holeTools) cutters.push_back(hole.tool);
    rack = (steps.solid() - Solid::unionOf(cutters)) + Solid::extrude(wall, H);
  }

  // 5. Gussets at both ends.
  const double g = std::min(0.8 * u, H - t - 2);
  if (g > 0.1) {
    const Solid gusset = geo::extrudeAlongX(polygon({{u + 0.01, t - 0.01}, {u - g, t - 0.01}, {u + 0.01, t + g}}), 4);
    rack = rack + Solid::unionOf({gusset, gusset.translate({L - 4, 0, 0})});
  }

  // 6. Screws through the back wall, the head on its front face.
  const std::string holes = textValue(v, "holes");
  const double k = headDiameter(v);
  const bool screws = holes != "0";
  if (screws) {
    const double zs = t + std::max(k / 2 + 3, (H - t) / 2);
    if (H - t < k + 6) notes.push_back("Die Rückwand ist niedrig für diese Schraube. Rückwand höher machen.");
    rack = drillScrewHoles(rack, v, 5, u, {-90, 0, 180}, screwRow(L, k / 2 + 8, holes == "3" ? 3 : 2, u + 5, zs), notes);
  }

  // 7. Label on the front of the back wall, clear of the screw heads.
  const double b = screws ? k + 16 : 6;
  double faceW = L - 2 * b;
  double faceX = L / 2;
  if (holes == "3") {
    faceW = L / 2 - b - 10;
    faceX = b + faceW / 2 + 2;
  }
  const LabelFace face{.origin = {faceX, u, t + (H - t) / 2},
                       .normal = {0, -1, 0},
                       .up = {0, 0, 1},
                       .w = faceW,
                       .h = H - t - 2,
                       .maxDepth = 3.4};
  return singlePartResult(rack, partColor(v), std::move(notes), "Werkzeugleiste", face);
}

}  // namespace

// ============================================================================
// definitions
// ============================================================================

TemplateDef bitHolderTemplate() {
  return TemplateDef{
      .id = "bit-holder",
      .name = "Bit-Halter",
      .description =
          "Block für ¼-Zoll-Bits mit Sechskantlöchern, auf Wunsch treppenförmig, damit hintere "
          "Reihen gut sichtbar sind.",
      .category = "Werkstatt",
      .keywords = "Bits Schrauberbits Sechskant Bithalter Aufbewahrung",
      .params =
          {
              numberParam("cols", "Spalten", "Halter", 8, 1, 30, 1),
              numberParam("rows", "Reihen", "Halter", 2, 1, 8, 1),
              numberParam("pitch", "Abstand", "Halter", 11, 8.5, 25, 0.5, "mm").withHint("Von Lochmitte zu Lochmitte."),
              numberParam("depth", "Lochtiefe", "Halter", 12, 5, 40, 0.5, "mm")
                  .withHint("Normale Bits sind 25 mm lang, 12 mm Tiefe hält sie gut."),
              numberParam("step", "Stufenhöhe", "Halter", 5, 0, 20, 0.5, "mm").withHint("0 = flacher Block."),
              numberParam("fit", "Spiel", "Halter", 0.25, 0, 0.8, 0.05, "mm")
                  .withHint("Weniger Spiel = Bits sitzen strammer."),
              boolParam("magnets", "Magnetlöcher unten (6 × 2 mm)", "Halter", false)
                  .withHint("Zum Anheften an Werkzeugwagen oder Metallregal."),
              colorParam(),
          },
      .presets =
          {
              {"16 Bits (8 × 2)", {{"cols", 8.0}, {"rows", 2.0}}},
              {"30 Bits (10 × 3)", {{"cols", 10.0}, {"rows", 3.0}}},
              {"Leiste für 10 Bits", {{"cols", 10.0}, {"rows", 1.0}, {"step", 0.0}}},
          },
      .label = true,
      .build = buildBitHolder,
  };
}

TemplateDef drillStandTemplate() {
  return TemplateDef{
      .id = "drill-stand",
      .name = "Bohrer-Ständer",
      .description =
          "Für einen Bohrersatz: jedes Loch passt zu seinem Bohrer, die Größe steht davor "
          "eingraviert.",
      .category = "Werkstatt",
      .keywords = "Bohrer Bohrersatz HSS Holzbohrer Halter Index",
      .params =
          {
              numberParam("from", "Kleinster Bohrer", "Bohrer", 1, 0.5, 20, 0.5, "mm"),
              numberParam("to", "Größter Bohrer", "Bohrer", 10, 1, 30, 0.5, "mm"),
              numberParam("inc", "Schritt", "Bohrer", 0.5, 0.1, 5, 0.1, "mm"),
              numberParam("fit", "Spiel", "Bohrer", 0.35, 0, 1.5, 0.05, "mm"),
              numberParam("rows", "Reihen", "Ständer", 2, 1, 5, 1),
              numberParam("depth", "Lochtiefe", "Ständer", 20, 6, 60, 1, "mm"),
              numberParam("step", "Stufenhöhe", "Ständer", 10, 0, 40, 1, "mm"),
              boolParam("numbers", "Größen eingravieren", "Ständer", true),
              colorParam(),
          },
      .presets =
          {
              {"HSS 1–10 mm in 0,5er-Schritten", {{"from", 1.0}, {"to", 10.0}, {"inc", 0.5}, {"rows", 2.0}}},
              {"HSS 1–13 mm in 1er-Schritten", {{"from", 1.0}, {"to", 13.0}, {"inc", 1.0}, {"rows", 1.0}}},
              {"Holzbohrer 3–12 mm", {{"from", 3.0}, {"to", 12.0}, {"inc", 1.0}, {"rows", 1.0}, {"depth", 25.0}}},
          },
      .build = buildDrillStand,
  };
}

TemplateDef toolRackTemplate() {
  return TemplateDef{
      .id = "tool-rack",
      .name = "Werkzeugleiste",
      .description =
          "Wandleiste mit Löchern für Schraubendreher, Feilen oder Pinsel, oder mit Schlitzen für "
          "Zangen und Scheren.",
      .category = "Werkstatt",
      .keywords = "Schraubendreher Schraubenzieher Zangen Werkzeughalter Wand Werkbank",
      .params = paramList({
          {
              selectParam(
                  "kind", "Aufnahme", "Leiste", "holes",
                  {{"holes", "Runde Löcher (Schraubendreher)"}, {"slots", "Schlitze nach vorne (Zangen, Scheren)"}}),
              numberParam("count", "Anzahl", "Leiste", 8, 1, 30, 1),
              numberParam("d", "Loch-Ø bzw. Schlitzbreite", "Leiste", 9, 3, 40, 0.5, "mm")
                  .withHint("Etwas größer als der Schaft, aber kleiner als der Griff."),
              numberParam("gapW", "Steg zwischen den Löchern", "Leiste", 22, 3, 60, 1, "mm")
                  .withHint("Griffe brauchen Platz: Schraubendrehergriffe sind etwa 25–35 mm dick."),
              numberParam("shelfD", "Tiefe", "Leiste", 0, 0, 120, 1, "mm").withHint("0 = automatisch."),
              numberParam("shelfT", "Stärke", "Leiste", 6, 3, 15, 0.5, "mm"),
              numberParam("backH", "Höhe der Rückwand", "Leiste", 35, 15, 120, 1, "mm"),
          },
          mountingParams(),
          {
              selectParam("holes", "Anzahl Schrauben", "Befestigung", "2",
                          {{"0", "Keine (kleben)"}, {"2", "2"}, {"3", "3"}}),
              colorParam(),
          },
      }),
      .presets =
          {
              {"8 Schraubendreher", {{"kind", std::string("holes")}, {"count", 8.0}, {"d", 9.0}, {"gapW", 22.0}}},
              {"5 Zangen",
               {{"kind", std::string("slots")}, {"count", 5.0}, {"d", 14.0}, {"gapW", 28.0}, {"shelfD", 40.0}}},
              {"Feinmechaniker-Schraubendreher",
               {{"kind", std::string("holes")}, {"count", 10.0}, {"d", 5.0}, {"gapW", 12.0}, {"shelfT", 5.0}}},
          },
      .label = true,
      .build = buildToolRack,
  };
}

}  // namespace kantholz
