// The Gridfinity bin and base plate: bins in a 42 mm grid with 7 mm height
// units, and the base plate with one receptacle per cell into which the bins'
// feet drop. Both are built centred on the grid with the bottom at z = 0.
#include "templates/gridfinity.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "geometry/face_engraving.h"
#include "geometry/terrace.h"
#include "templates/box_inserts.h"
#include "templates/templates.h"

namespace kantholz {

namespace gridfinity {

const std::vector<geo::LoftLayer>& footLayers() {
  static const std::vector<geo::LoftLayer> layers{
      {0, kFootSize - 5.9, kFootSize - 5.9, 0.8},
      {0.8, kFootSize - 4.3, kFootSize - 4.3, 1.6},
      {2.6, kFootSize - 4.3, kFootSize - 4.3, 1.6},
      {kFootHeight, kFootSize - 0.02, kFootSize - 0.02, 3.74},
  };
  return layers;
}

const std::vector<geo::LoftLayer>& receptacleLayers() {
  static const std::vector<geo::LoftLayer> layers{
      {-0.01, 36.3, 36.3, 0.8},
      {0.7, 37.7, 37.7, 1.6},
      {2.5, 37.7, 37.7, 1.6},
      // The upper chamfer at 45° up to 0.02 below the top, 41.96 wide: the
      // walls between receptacles end in a sharp ridge.
      {4.63, 41.96, 41.96, 4},
      {4.66, 41.96, 41.96, 4},
  };
  return layers;
}

std::vector<geo::Vec2> cellCenters(int nx, int ny) {
  std::vector<geo::Vec2> centers;
  centers.reserve(static_cast<std::size_t>(std::max(0, nx * ny)));
  for (int i = 0; i < nx; ++i) {
    for (int j = 0; j < ny; ++j) {
      centers.push_back({(i + 0.5) * kPitch - nx * kPitch / 2, (j + 0.5) * kPitch - ny * kPitch / 2});
    }
  }
  return centers;
}

}  // namespace gridfinity

using namespace gridfinity;
using geo::CrossSection;
using geo::Solid;

namespace {

const std::vector<ParamDef>& binParams();
const std::vector<ParamDef>& baseParams();

using geo::extrudeBetween;

// The outline of roundedRectCentered (w, d, r): four corner arcs of a
// 64-segment circle, 17 points each, counter-clockwise from the right edge.
std::vector<geo::Vec2> roundedOutline(double w, double d, double r) {
  const double i = std::max(0.01, std::min({r, w / 2 - 0.01, d / 2 - 0.01}));
  const double cx = w / 2 - i;
  const double cy = d / 2 - i;
  const geo::Vec2 centres[4] = {{cx, cy}, {-cx, cy}, {-cx, -cy}, {cx, -cy}};
  std::vector<geo::Vec2> points;
  for (int q = 0; q < 4; ++q) {
    for (int k = 0; k <= 16; ++k) {
      const double angle = (q * 16 + k) * std::numbers::pi / 32;
      points.push_back({centres[q].x + i * std::cos(angle), centres[q].y + i * std::sin(angle)});
    }
  }
  return points;
}

// The Gridfinity profiles step in and out (chamfer, straight, chamfer), and
// between two layers the outline changes linearly: a loft through the
// layers' outlines, centred on the origin. One hull over all layers would
// bulge the straight part outward and no longer fit other Gridfinity parts.
// Corresponding points of neighbouring outlines move in straight lines, so
// each band between two layers is the hull of its two outlines. Made as a
// mesh directly, which needs no Boolean operation.
Solid layeredLoft(const std::vector<geo::LoftLayer>& layers) {
  std::vector<std::vector<geo::Vec2>> rings;
  std::vector<double> heights;
  for (const geo::LoftLayer& layer : layers) {
    rings.push_back(roundedOutline(layer.w, layer.d, layer.r));
    heights.push_back(layer.z);
  }
  return geo::loftedRings(rings, heights);
}

// The layers of a loft cut off at the heights lo and hi. A point of the
// outline moves linearly with width, depth and radius, so a layer
// interpolated between two others lies exactly on the band between them.
std::vector<geo::LoftLayer> layersBetween(const std::vector<geo::LoftLayer>& layers, double lo, double hi) {
  auto at = [&](double z) {
    for (std::size_t k = 0; k + 1 < layers.size(); ++k) {
      const geo::LoftLayer& a = layers[k];
      const geo::LoftLayer& b = layers[k + 1];
      if (z < a.z || z > b.z) continue;
      const double t = (z - a.z) / (b.z - a.z);
      return geo::LoftLayer{z, a.w + (b.w - a.w) * t, a.d + (b.d - a.d) * t, a.r + (b.r - a.r) * t};
    }
    return z < layers.front().z ? layers.front() : layers.back();
  };
  std::vector<geo::LoftLayer> out;
  if (lo > layers.front().z) out.push_back(at(lo));
  for (const geo::LoftLayer& layer : layers) {
    if (layer.z >= lo && layer.z <= hi) out.push_back(layer);
  }
  if (hi < layers.back().z) out.push_back(at(hi));
  return out;
}

// Magnet holes or pockets: r 3.25 (48 segments) at (±13, ±13) from each
// centre, from z0 up to z1, with their parts from inside0 up to inside1 for
// cutting into a face.
std::vector<geo::FaceTool> magnetTools(const std::vector<geo::Vec2>& centres, double z0, double z1, double inside0,
                                       double inside1) {
  const Solid magnet = Solid::cylinder(z1 - z0, 3.25, 3.25, 48);
  const Solid inside = Solid::cylinder(inside1 - inside0, 3.25, 3.25, 48);
  std::vector<geo::FaceTool> tools;
  for (const geo::Vec2 c : centres) {
    for (const double dx : {-kMagnetOffset, kMagnetOffset}) {
      for (const double dy : {-kMagnetOffset, kMagnetOffset}) {
        tools.push_back({magnet.translate({c.x + dx, c.y + dy, z0}), inside.translate({c.x + dx, c.y + dy, inside0})});
      }
    }
  }
  return tools;
}

// ============================================================================
// gridfinity-bin
// ============================================================================

BuildResult buildBin(const BuildContext&, const ParamValues& values, const ElementList&) {
  const auto& params = binParams();
  const int nx = clampedCount(params, values, "gx");
  const int ny = clampedCount(params, values, "gy");
  const int u = clampedCount(params, values, "u");
  const bool lip = flagValue(values, "lip");
  const double s = clampedNumber(params, values, "wall");

  const double IW = kPitch * nx - 0.5;
  const double ID = kPitch * ny - 0.5;
  const double o = kHeightUnit * u;
  const double T = lip ? o + 4.4 : o;
  const std::vector<geo::Vec2> cells = cellCenters(nx, ny);

  // 1. Feet and body; the body overlaps the feet by 0.01 and ends at T − 0.01.
  // 7. Magnet holes, 6.5 wide and 2.4 deep, in the underside of each foot:
  // they lie below the body, so they are cut into the one foot that is then
  // copied to every cell.
  // Each foot is added on the body's bottom face directly: its part below
  // that face is the foot loft cut off there.
  const double bodyBottom = kFootHeight - 0.01;
  Solid foot = layeredLoft(footLayers());
  Solid footBelow = layeredLoft(layersBetween(footLayers(), 0, bodyBottom));
  if (flagValue(values, "magnets")) {
    const geo::FaceFrame underside{{0, 0, 0}, {0, 0, -1}, {0, 1, 0}};
    const std::vector<geo::FaceTool> holes = magnetTools({{0, 0}}, -1, 2.4, 0, 2.4);
    foot = geo::cutIntoFace(foot, underside, holes);
    footBelow = geo::cutIntoFace(footBelow, underside, holes);
  }
  std::vector<geo::FaceTool> feet;
  for (const geo::Vec2 cell : cells) {
    feet.push_back({foot.translate({cell.x, cell.y, 0}), footBelow.translate({cell.x, cell.y, 0})});
  }
  // The feet go on last: the body's Booleans below are then made on the
  // plain body, without the many triangles of the feet.
  const Solid body = extrudeBetween(geo::roundedRectCentered(IW, ID, kBodyRadius), bodyBottom, T - 0.01);

  // 2. Inner outline.
  const double f = IW - 2 * s;
  const double p = ID - 2 * s;
  const double ri = std::max(0.5, kBodyRadius - s);
  const CrossSection inner = geo::roundedRectCentered(f, p, ri);

  std::vector<Solid> cutters;
  const double e = std::max(0.2, (5.2 - 2 * s) / 2);  // lip inset
  if (lip) {
    // 3. Cavity, the sloped transition under the lip, and the stacking lip.
    cutters.push_back(extrudeBetween(inner, kFloorLevel, o - e + 0.01));
    cutters.push_back(geo::loftStack({{o - e - 0.5, f - 0.6, p - 0.6, ri}, {o + 0.2, IW - 5.6, ID - 5.6, 1}}));
    // The lip's lower 45° chamfer goes on 0.4 below the lip: a stacked bin
    // settles with its feet 0.35 below o, where the slope under the lip
    // would otherwise catch their corners (or, on thick walls, their sides).
    cutters.push_back(layeredLoft({{o - 0.4, IW - 6, ID - 6, 0.75},
                                   {o, IW - 5.2, ID - 5.2, 1.15},
                                   {o + 0.7, IW - 3.8, ID - 3.8, 1.85},
                                   {o + 2.5, IW - 3.8, ID - 3.8, 1.85},
                                   // 45° up to 0.02 inside the outer wall, which
                                   // the lip's top edge keeps all round.
                                   {o + 4.38, IW - 0.04, ID - 0.04, 3.73},
                                   {o + 4.401, IW - 0.04, ID - 0.04, 3.73}}));
  } else {
    // 4. Open top.
    cutters.push_back(extrudeBetween(inner, kFloorLevel, o + 1));
  }
  Solid bin = body - Solid::unionOf(cutters);

  // 5. Compartments and 6. the label shelf, trimmed to the inner outline.
  const int rows = clampedCount(params, values, "rows");
  std::vector<Solid> additions =
      geo::compartmentInserts(-f / 2, -p / 2, f, p, kFloorLevel, o - kFloorLevel - (lip ? 1.4 : 0),
                              clampedCount(params, values, "cols"), rows, 1.2, flagValue(values, "scoop") ? 12 : 0);

  const double K = lip ? o - e - 0.8 : o - 1;  // top of the shelf
  // The shelf covers less than the back row of compartments, leaving it open
  // by 2 mm at least: a shelf over a whole compartment would seal it off as
  // a void inside the print.
  const double backRow = (p - (rows - 1) * 1.2) / rows;
  const double v = std::min({12.0, 0.4 * p, K - 0.8 - kFloorLevel - 1.5, backRow - 2});
  std::optional<LabelFace> face;
  if (flagValue(values, "tab") && v >= 6) {
    const double b = p / 2 + 0.02;  // just inside the back wall
    const CrossSection profile =
        CrossSection::ofPolygons({{{b, K}, {b - v, K}, {b - v, K - 0.8}, {b, K - 0.8 - v}}}, geo::FillRule::NonZero);
    additions.push_back(geo::extrudeAlongX(profile, f + 0.04).translate({-f / 2 - 0.02, 0, 0}));

    LabelFace shelf;
    shelf.origin = {0, b - v / 2, K};
    shelf.normal = {0, 0, 1};
    shelf.up = {0, 1, 0};
    shelf.w = f - 2;
    shelf.h = v - 1;
    face = shelf;
  }
  if (!additions.empty()) {
    // The dividers reach exactly 0.1 into the walls, which is where a trim of
    // (f + 0.2) × (p + 0.2) would cut them: their ends would lie in its sides,
    // a coincidence the Booleans handle badly. Trimming 0.05 further out
    // gives the same bin, since all of that lies inside the walls.
    // An insert that stays inside the outer outline and below the lip
    // cutter (the only cutter reaching beyond the trim) has whatever the trim
    // would take off inside the walls: it is added untrimmed, the same bin
    // without a Boolean.
    const CrossSection outline = geo::roundedRectCentered(IW, ID, kBodyRadius);
    std::vector<Solid> trimmed, inWalls;
    for (const Solid& insert : additions) {
      const geo::Box box = insert.boundingBox();
      const CrossSection footprint = geo::rectXY(box.min.x, box.min.y, box.max.x, box.max.y);
      const bool inside = (footprint - outline).isEmpty() && box.max.z <= T - 0.01 + 1e-6 && (!lip || box.max.z < o);
      (inside ? inWalls : trimmed).push_back(insert);
    }
    std::vector<Solid> pieces;
    if (!inWalls.empty()) pieces.push_back(uniteInserts(inWalls));
    if (!trimmed.empty()) {
      const Solid trim = Solid::extrude(geo::roundedRectCentered(f + 0.3, p + 0.3, ri), T);
      pieces.push_back(uniteInserts(trimmed) ^ trim);
    }
    bin = bin + Solid::unionOf(pieces);
  }

  bin = geo::addOnFace(bin, {{0, 0, bodyBottom}, {0, 0, -1}, {0, 1, 0}}, feet);
  return singlePartResult(bin, partColor(values), {}, "Gridfinity-Behälter", face);
}

const std::vector<ParamDef>& binParams() {
  static const std::vector<ParamDef> params{
      numberParam("gx", "Breite", "Raster", 2, 1, 6, 1, "Felder"),
      numberParam("gy", "Tiefe", "Raster", 1, 1, 6, 1, "Felder"),
      numberParam("u", "Höhe", "Raster", 3, 2, 15, 1, "× 7 mm"),
      boolParam("lip", "Stapelrand", "Raster", true),
      boolParam("magnets", "Magnetlöcher (6 × 2 mm)", "Raster", false),
      numberParam("wall", "Wandstärke", "Behälter", 1.2, 0.8, 3, 0.1, "mm"),
      numberParam("cols", "Fächer quer", "Behälter", 1, 1, 12, 1),
      numberParam("rows", "Fächer längs", "Behälter", 1, 1, 12, 1),
      boolParam("scoop", "Griffmulden", "Behälter", true),
      boolParam("tab", "Etikettenkante", "Behälter", true)
          .withHint("Schmale Ablage hinten oben für ein Etikett oder die Beschriftung."),
      colorParam(),
  };
  return params;
}

// ============================================================================
// gridfinity-base
// ============================================================================

const char* const kBed256Note = "Größer als ein 256-mm-Druckbett. Lieber in mehreren Platten drucken.";
const char* const kBed220Note = "Größer als ein 220-mm-Druckbett. Passt nur auf größere Drucker.";

BuildResult buildBase(const BuildContext&, const ParamValues& values, const ElementList&) {
  const auto& params = baseParams();
  const int nx = clampedCount(params, values, "gx");
  const int ny = clampedCount(params, values, "gy");
  const bool withFloor = textValue(values, "style") == "floor";
  const double a = withFloor ? 3 : 0;  // floor thickness

  // 1. Bed-size notes.
  std::vector<std::string> notes;
  const double widest = kPitch * std::max(nx, ny);
  if (widest > 256) {
    notes.emplace_back(kBed256Note);
  } else if (widest > 220) {
    notes.emplace_back(kBed220Note);
  }

  // 2. The plate.
  const double top = a + 4.65;
  const Solid plate = Solid::extrude(geo::roundedRectCentered(kPitch * nx, kPitch * ny, 4), top);

  // 3. One receptacle per cell; the open frame has no floor, the floor takes
  // magnet pockets 2.4 deep, open towards the receptacle. The open frame's
  // through-cut (36.3 square, radius 0.8, from z = −1 to 1) is the
  // receptacle's own bottom outline and lies inside the receptacle above the
  // bed, so it is made as the receptacle's outline carried down to z = −1.
  // 4. The receptacles reach 0.01 above the plate and are 41.96 wide in a 42
  // pitch, so the walls between them end in a sharp ridge.
  // The cutter of one cell and its part within the plate are made once; each
  // copy is cut through the plate's faces directly, without a Boolean.
  std::vector<geo::LoftLayer> receptacle = receptacleLayers();
  if (!withFloor) receptacle.insert(receptacle.begin(), {-1, 36.3, 36.3, 0.8});
  for (geo::LoftLayer& layer : receptacle) layer.z += a;
  const Solid cutter = layeredLoft(receptacle);
  const Solid inside = layeredLoft(layersBetween(receptacle, withFloor ? receptacle.front().z : 0, top));
  const std::vector<geo::Vec2> cells = cellCenters(nx, ny);
  std::vector<geo::FaceTool> receptacles;
  for (const geo::Vec2 cell : cells) {
    receptacles.push_back({cutter.translate({cell.x, cell.y, 0}), inside.translate({cell.x, cell.y, 0})});
  }
  const geo::FaceFrame topFace{{0, 0, top}, {0, 0, 1}, {0, 1, 0}};
  Solid base =
      withFloor ? geo::cutIntoFace(plate, topFace, receptacles) : geo::cutThroughFace(plate, topFace, top, receptacles);
  if (withFloor && flagValue(values, "magnets")) {
    // The magnet pockets into the receptacles' floors.
    const double floorZ = receptacle.front().z;
    const std::vector<geo::FaceTool> pockets = magnetTools(cells, a - 2.4, a + 0.5, a - 2.4, floorZ);
    base = geo::cutIntoFace(base, {{0, 0, floorZ}, {0, 0, 1}, {0, 1, 0}}, pockets);
  }
  return singlePartResult(base, partColor(values), std::move(notes), "Gridfinity-Grundplatte");
}

const std::vector<ParamDef>& baseParams() {
  static const std::vector<ParamDef> params{
      numberParam("gx", "Breite", "Raster", 4, 1, 8, 1, "Felder"),
      numberParam("gy", "Tiefe", "Raster", 3, 1, 8, 1, "Felder"),
      selectParam("style", "Bauart", "Raster", "open",
                  {{"open", "Offen (nur Rahmen, spart Filament)"}, {"floor", "Mit Boden"}}),
      boolParam("magnets", "Magnetlöcher (6 × 2 mm)", "Raster", false).when(whenIs("style", {"floor"})),
      colorParam(),
  };
  return params;
}

}  // namespace

TemplateDef gridfinityBinTemplate() {
  return TemplateDef{
      .id = "gridfinity-bin",
      .name = "Gridfinity-Behälter",
      .description =
          "Behälter im Gridfinity-Raster (42 mm, Höhe in 7-mm-Einheiten), passt in jede "
          "Gridfinity-Grundplatte.",
      .category = "Boxen & Deckel",
      .keywords = "Gridfinity Behälter Bin Werkstatt Raster",
      .params = binParams(),
      .presets =
          {
              {"1 × 1, niedrig (3 Einheiten)", {{"gx", 1.0}, {"gy", 1.0}, {"u", 3.0}, {"cols", 1.0}, {"rows", 1.0}}},
              {"2 × 1, niedrig", {{"gx", 2.0}, {"gy", 1.0}, {"u", 3.0}, {"cols", 1.0}, {"rows", 1.0}}},
              {"2 × 2, hoch (6 Einheiten)", {{"gx", 2.0}, {"gy", 2.0}, {"u", 6.0}, {"cols", 1.0}, {"rows", 1.0}}},
              {"3 × 1 mit 3 Fächern", {{"gx", 3.0}, {"gy", 1.0}, {"u", 3.0}, {"cols", 3.0}, {"rows", 1.0}}},
          },
      .label = true,
      .build = buildBin,
      .elements = std::nullopt,
  };
}

TemplateDef gridfinityBaseTemplate() {
  return TemplateDef{
      .id = "gridfinity-base",
      .name = "Gridfinity-Grundplatte",
      .description = "Grundplatte im 42-mm-Raster, in die alle Gridfinity-Behälter passen.",
      .category = "Boxen & Deckel",
      .keywords = "Gridfinity Grundplatte Baseplate Raster",
      .params = baseParams(),
      .presets =
          {
              {"Passt auf 180-mm-Bett (4 × 4)", {{"gx", 4.0}, {"gy", 4.0}}},
              {"Passt auf 220-mm-Bett (5 × 5)", {{"gx", 5.0}, {"gy", 5.0}}},
              {"Passt auf 256-mm-Bett (6 × 6)", {{"gx", 6.0}, {"gy", 6.0}}},
          },
      .build = buildBase,
      .elements = std::nullopt,
  };
}

}  // namespace kantholz
