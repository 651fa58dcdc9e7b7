// The sorting tray: an open tray with compartments in rows and columns,
// dividers of adjustable height and scoops along the front of each row.
//
// The tray stands with its outer corner at the origin: width along X, depth
// along Y (the front face is the plane y = 0), height along Z.
#include <algorithm>
#include <cmath>

#include "geometry/construction.h"
#include "geometry/terrace.h"
#include "templates/templates.h"

namespace kantholz {

namespace {

using geo::CrossSection;
using geo::Solid;

// A rounded rectangle w × d at (x, y); its radius is kept between 0.01 and
// half the shorter side less 0.01.
CrossSection roundedAt(double w, double d, double r, double x, double y) {
  const double limited = std::clamp(r, 0.01, std::max(0.01, std::min(w, d) / 2 - 0.01));
  return geo::roundedRect(w, d, limited).translate({x, y});
}

// The pocket above the floor (outline `pocketOutline`, from z = F up to
// F + H) less the inserts of compartmentInserts (x0, y0, IW, ID, F, Hd, cols,
// rows, divT, scoop) is the open slab above the divider tops (from `zt`)
// and below it one cavity per compartment with its row's scoop: these
// cavities. They reach a little above zt so that nothing meets face to face,
// and keep apart from each other, so their union is a plain collection.
// Empty when there are no inserts (the pocket stays whole).
struct Cavities {
  std::vector<Solid> solids;
  // The outlines of the cells that meet a rounded corner of the pocket: the
  // cell cut by the pocket's arc, with corners where the cell's sides cross
  // the arc.
  std::vector<CrossSection> cornerCells;
};

Cavities compartmentCavities(const CrossSection& pocketOutline, double x0, double y0, double IW, double ID, double F,
                             double H, double Hd, int cols, int rows, double divT, double scoop) {
  const double f = (IW - (cols - 1) * divT) / cols;
  const double p = (ID - (rows - 1) * divT) / rows;
  const double m = std::min({scoop, 0.6 * p, 0.8 * Hd});
  const bool scoops = m > 1;
  if (cols == 1 && rows == 1 && !scoops) return {};

  // The inserts stand from F − 0.01 to zt; the cavities overlap the slab.
  const double zt = F - 0.01 + Hd;
  const double ztop = std::min(zt + 0.5, F + H);
  Cavities pieces;

  // The scoop in the (y, z) plane of a row: the concave quarter-round
  // between floor and front wall, as compartmentInserts makes it.
  CrossSection scoopProfile;
  if (scoops) {
    scoopProfile =
        (CrossSection::square({m, m}) - CrossSection::circle(m, 64).translate({m, m})).translate({0, F - 0.01});
  }
  // A cavity of a compartment away from the rounded corners: its (y, z)
  // profile carried along X.
  const CrossSection cellProfile = geo::rectXY(0, F, p, ztop) - scoopProfile;

  for (int j = 0; j < rows; ++j) {
    const double cy = y0 + j * (p + divT);
    for (int i = 0; i < cols; ++i) {
      const double cx = x0 + i * (f + divT);
      const CrossSection cell = geo::rectXY(cx, cy, cx + f, cy + p);
      const CrossSection inside = cell ^ pocketOutline;
      if (inside.isEmpty()) continue;
      if (inside.area() >= cell.area() * (1 - 1e-9)) {
        pieces.solids.push_back(geo::extrudeAlongX(cellProfile, f).translate({cx, cy, 0}));
        continue;
      }
      // A compartment that meets a rounded corner of the pocket.
      Solid cavity = Solid::extrude(inside, ztop - F).translate({0, 0, F});
      if (scoops) {
        cavity = cavity - geo::extrudeAlongX(scoopProfile, f + 0.02).translate({cx - 0.01, cy, 0});
      }
      pieces.solids.push_back(cavity);
      pieces.cornerCells.push_back(inside);
    }
  }
  return pieces;
}

BuildResult buildSorter(const BuildContext&, const ParamValues& v, const ElementList&) {
  const double W = numberValue(v, "w");
  const double D = numberValue(v, "d");
  const double H = numberValue(v, "h");
  const double t = numberValue(v, "wall");
  const double F = numberValue(v, "floor");
  const double R = numberValue(v, "radius");
  const int cols = wholeNumber(v, "cols");
  const int rows = wholeNumber(v, "rows");
  const double divT = numberValue(v, "divT");
  const double divH = numberValue(v, "divH");
  const double scoop = flagValue(v, "scoop") ? numberValue(v, "scoopR") : 0;

  const double IW = W - 2 * t;
  const double ID = D - 2 * t;
  const double ri = std::max(0.3, R - t);

  // 1. and 2. The body (the outer shell less the inner pocket above the
  // floor) with the dividers and scoops of compartmentInserts fused to it.
  // Cutting the pocket less the inserts from the outer block is the same
  // solid as adding the inserts, trimmed to the pocket, to the body; the
  // pocket less the inserts is made directly, which spares the Booleans of
  // crossing dividers with curved scoops: the open slab above the divider
  // tops is cut from the outer block as a terrace, then the compartments'
  // cavities below it (compartmentCavities), apart from each other, in one
  // Boolean. Where a cavity meets a rounded corner, its curved side lies on
  // the pocket's wall above zt; the slab is cut in pieces along those cells
  // so that the wall has the cell's corners on the arc too. Without them the
  // two surfaces differ by the rounding of those corners, and the Boolean of
  // all cavities takes its slow, exact way.
  const CrossSection pocketOutline = roundedAt(IW, ID, ri, t, t);
  const double Hd = (H - F) * divH / 100;
  const Cavities cavities = compartmentCavities(pocketOutline, t, t, IW, ID, F, H, Hd, cols, rows, divT, scoop);
  geo::TerraceSteps steps;
  steps.add(roundedAt(W, D, R, 0, 0), H);
  if (cavities.solids.empty()) {
    steps.cut(pocketOutline, F, F + H);
  } else {
    const double zt = F - 0.01 + Hd;
    steps.cut(pocketOutline - CrossSection::unionOf(cavities.cornerCells), zt, F + H);
    for (const CrossSection& cell : cavities.cornerCells) steps.cut(cell, zt, F + H);
  }
  const Solid body = cavities.solids.empty() ? steps.solid() : steps.solid() - Solid::unionOf(cavities.solids);

  // 3. Cell size note.
  std::vector<std::string> notes;
  const double cw = (IW - (cols - 1) * divT) / cols;
  const double cd = (ID - (rows - 1) * divT) / rows;
  if (cw < 8 || cd < 8) {
    notes.push_back("Die Fächer sind nur " + geo::formatOneDecimal(cw) + " × " + geo::formatOneDecimal(cd) +
                    " mm groß.");
  }

  // 4. The front face carries the label.
  LabelFace face;
  face.origin = {W / 2, 0, H / 2};
  face.normal = {0, -1, 0};
  face.up = {0, 0, 1};
  face.w = W - 2 * R;
  face.h = H - 1;
  face.maxDepth = t - 0.6;

  return singlePartResult(body, partColor(v), std::move(notes), "Sortierkasten", face);
}

}  // namespace

TemplateDef sorterTemplate() {
  return TemplateDef{
      .id = "sorter",
      .name = "Sortierkasten",
      .description =
          "Kasten mit beliebig vielen Fächern in Reihen und Spalten, optional mit "
          "Griffmulden zum Herausschieben.",
      .category = "Boxen & Deckel",
      .keywords = "Schraubenkasten Sortimentskasten Fächer Schublade Einsatz",
      .params =
          {
              numberParam("w", "Breite außen", "Kasten", 120, 20, 300, 1, "mm"),
              numberParam("d", "Tiefe außen", "Kasten", 80, 20, 300, 1, "mm"),
              numberParam("h", "Höhe außen", "Kasten", 30, 8, 200, 1, "mm"),
              numberParam("wall", "Wandstärke", "Kasten", 1.6, 0.8, 6, 0.2, "mm"),
              numberParam("floor", "Bodenstärke", "Kasten", 1.2, 0.6, 6, 0.2, "mm"),
              numberParam("radius", "Eckradius", "Kasten", 3, 0, 20, 0.5, "mm"),
              numberParam("cols", "Spalten", "Fächer", 4, 1, 20, 1),
              numberParam("rows", "Reihen", "Fächer", 2, 1, 20, 1),
              numberParam("divT", "Trennwand-Stärke", "Fächer", 1.2, 0.6, 5, 0.2, "mm"),
              numberParam("divH", "Trennwand-Höhe", "Fächer", 100, 20, 100, 5, "%"),
              boolParam("scoop", "Griffmulden", "Fächer", true),
              numberParam("scoopR", "Muldenradius", "Fächer", 10, 2, 40, 1, "mm").when(whenOn("scoop")),
              colorParam(),
          },
      .presets =
          {
              {"Schubladeneinsatz 4 × 2", {{"w", 120.0}, {"d", 80.0}, {"h", 30.0}, {"cols", 4.0}, {"rows", 2.0}}},
              {"Schrauben-Sortiment 6 × 3", {{"w", 180.0}, {"d", 100.0}, {"h", 35.0}, {"cols", 6.0}, {"rows", 3.0}}},
              {"Stifteschale 3 Fächer",
               {{"w", 200.0}, {"d", 70.0}, {"h", 30.0}, {"cols", 3.0}, {"rows", 1.0}, {"scoopR", 20.0}}},
          },
      .label = true,
      .build = buildSorter,
      .elements = std::nullopt,
  };
}

}  // namespace kantholz
