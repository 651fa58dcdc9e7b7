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

// The upper side of a row's scoop as (y, z) points from the front wall
// (y = cy) back to where it meets the floor: the concave quarter-round of
// compartmentInserts, m deep, from 0.01 below the floor.
std::vector<geo::Vec2> scoopTop(double cy, double F, double m) {
  const double z0 = F - 0.01;
  const CrossSection shape =
      (CrossSection::square({m, m}) - CrossSection::circle(m, 64).translate({m, m})).translate({cy, z0});
  // Every corner but the one in the angle between wall and floor (on the
  // 2D grid, as the shape's bounds are).
  const geo::Vec2 angle = shape.bounds().min;
  std::vector<geo::Vec2> top;
  for (const geo::SimplePolygon& ring : shape.toPolygons()) {
    for (const geo::Vec2& p : ring) {
      if (p.x > angle.x || p.y > angle.y) top.push_back(p);
    }
  }
  std::sort(top.begin(), top.end(), [](geo::Vec2 a, geo::Vec2 b) { return a.x < b.x; });
  // Down to the floor, and no further: the part below it lies in the floor.
  for (std::size_t i = 1; i < top.size(); ++i) {
    if (top[i].y > F) continue;
    const geo::Vec2 a = top[i - 1], b = top[i];
    const double y = a.x + (F - a.y) * (b.x - a.x) / (b.y - a.y);
    top.resize(i);
    top.push_back({std::nearbyint(y * 1e6) / 1e6, F});
    break;
  }
  return top;
}

// The tray with its dividers and scoops, made as one terraced mesh: the
// wall around the pocket, the dividers between the compartments up to zt,
// and each compartment's floor, whose top follows its row's scoop. This is
// the outer block less the pocket plus the inserts of compartmentInserts,
// without their Booleans.
Solid compartmentTray(const CrossSection& outline, double H, const CrossSection& pocketOutline, double x0, double y0,
                      double IW, double ID, double F, double Hd, int cols, int rows, double divT, double scoop) {
  const double f = (IW - (cols - 1) * divT) / cols;
  const double p = (ID - (rows - 1) * divT) / rows;
  const double m = std::min({scoop, 0.6 * p, 0.8 * Hd});
  std::vector<geo::Terrace> terraces{{outline - pocketOutline, H, 0}};
  if (cols == 1 && rows == 1) {
    terraces.push_back({pocketOutline, F, 0, m > 1 ? scoopTop(y0, F, m) : std::vector<geo::Vec2>{}});
    return geo::terraced(terraces);
  }
  std::vector<CrossSection> bars;
  const auto cellX = [&](int i) { return x0 + i * (f + divT); };
  const auto cellY = [&](int j) { return y0 + j * (p + divT); };
  for (int j = 0; j < rows; ++j) {
    const std::vector<geo::Vec2> floorTop = m > 1 ? scoopTop(cellY(j), F, m) : std::vector<geo::Vec2>{};
    for (int i = 0; i < cols; ++i) {
      const CrossSection cell = geo::rectXY(cellX(i), cellY(j), cellX(i) + f, cellY(j) + p);
      terraces.push_back({cell ^ pocketOutline, F, 0, floorTop});
    }
    if (j > 0) bars.push_back(geo::rectXY(x0 - 1, cellY(j - 1) + p, x0 + IW + 1, cellY(j)));
  }
  for (int i = 1; i < cols; ++i) bars.push_back(geo::rectXY(cellX(i - 1) + f, y0 - 1, cellX(i), y0 + ID + 1));
  // The dividers stand from F − 0.01 to zt. (Made of their bars rather than
  // as the pocket less the cells, whose border would run along the cells
  // that touch the pocket's.)
  terraces.push_back({CrossSection::unionOf(bars) ^ pocketOutline, F - 0.01 + Hd, 0});
  return geo::terraced(terraces);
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
  // floor) with the dividers and scoops of compartmentInserts fused to it,
  // trimmed to the pocket grown by 0.25: made as one terraced mesh
  // (compartmentTray), the same solid without the Booleans of crossing
  // dividers and curved scoops; by those Booleans should the regions'
  // borders not come together.
  const CrossSection outline = roundedAt(W, D, R, 0, 0);
  const CrossSection pocketOutline = roundedAt(IW, ID, ri, t, t);
  const double Hd = (H - F) * divH / 100;
  Solid body;
  try {
    body = compartmentTray(outline, H, pocketOutline, t, t, IW, ID, F, Hd, cols, rows, divT, scoop);
  } catch (const geo::KernelError&) {
    body = Solid::extrude(outline, H) - Solid::extrude(pocketOutline, H).translate({0, 0, F});
    const std::vector<Solid> inserts = geo::compartmentInserts(t, t, IW, ID, F, Hd, cols, rows, divT, scoop);
    if (!inserts.empty()) {
      body = body + (Solid::unionOf(inserts) ^ Solid::extrude(roundedAt(IW + 0.5, ID + 0.5, ri, t - 0.25, t - 0.25), H));
    }
  }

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
