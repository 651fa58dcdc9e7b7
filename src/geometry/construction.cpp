#include "geometry/construction.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>
#include <utility>

#include "geometry/terrace.h"

namespace kantholz::geo {

// --- screws ---------------------------------------------------------------

const std::vector<ScrewRow>& screwTable() {
  static const std::vector<ScrewRow> table = {
      // key    label                   hole  csk   cyl  cylH
      {"w30", "Holzschraube 3,0 mm", 3.4, 6.2, 6, 2.6},
      {"w35", "Holzschraube 3,5 mm", 3.9, 7.2, 7, 3},
      {"w40", "Holzschraube 4,0 mm", 4.5, 8.2, 8, 3.4},
      {"w45", "Holzschraube 4,5 mm", 5, 9.2, 9, 3.8},
      {"w50", "Holzschraube 5,0 mm", 5.5, 10.2, 10, 4.2},
      {"m3", "M3", 3.4, 6.4, 6, 3.2},
      {"m4", "M4", 4.5, 8.4, 7.6, 4.2},
      {"m5", "M5", 5.5, 10.4, 9.2, 5.2},
      {"m6", "M6", 6.6, 12.4, 10.8, 6.2},
  };
  return table;
}

const ScrewRow& screwRow(std::string_view key) {
  const auto& table = screwTable();
  for (const auto& row : table) {
    if (key == row.key) return row;
  }
  return table[2];  // w40
}

double headDiameter(std::string_view screwKey, std::string_view headKind) {
  const ScrewRow& row = screwRow(screwKey);
  return headKind == "cyl" ? row.cyl : row.csk;
}

double countersinkDepth(const ScrewRow& row) { return row.csk / 2 + 0.2 - row.hole / 2; }

namespace {

// How deep the countersink goes into material T thick: its full depth where
// the material holds it, so that the head sits flush (the cone may come to
// within 0.05 of the far face); in thinner material the head cannot sit flush
// and the cone leaves 1 mm at its narrow end, and the template says so.
double countersinkIn(const ScrewRow& row, double T) {
  const double s = countersinkDepth(row);
  return T >= s ? std::min(s, T - 0.05) : std::min(s, T - 1);
}

Solid makeScrewHoleCutter(const ScrewRow& row, bool cylinderHead, double T, double E) {
  const double rHole = row.hole / 2;

  // The shaft reaches 20 mm below the material so that it also cuts whatever
  // lies behind the hole in the same solid.
  const Solid shaft = Solid::cylinder(T + 20 + E, rHole, rHole, 32).translate({0, 0, -20});

  std::vector<Solid> pieces{shaft};
  if (cylinderHead) {
    // Leave at least 1.2 mm of material under the head.
    const double c = std::min(row.cylH, T - 1.2);
    const double r = row.cyl / 2 + 0.2;
    if (E + c > 0) pieces.push_back(Solid::cylinder(E + c, r, r, 48).translate({0, 0, T - c}));
  } else {
    // A 90° cone as deep as the head.
    const double n = countersinkIn(row, T);
    const double o = rHole + n;
    if (n > 0) pieces.push_back(Solid::cylinder(n, rHole, o, 48).translate({0, 0, T - n}));
    if (o > 0 && E + 0.05 > 0) pieces.push_back(Solid::cylinder(E + 0.05, o, o, 48).translate({0, 0, T - 0.05}));
  }
  return Solid::unionOf(pieces);
}

// The part of the cutter within the material (z = 0 … T): the shaft, and the
// head as far as the face. Cone and cylinder share their 48 corners, so
// their union is one stack of rings; the cone's top ring, which would lie
// exactly on the cylinder's wall, stays out of it. The shaft ends inside the
// head, so that no face of it lies in the face plane. Empty for a
// countersink too shallow to hold the shaft.
Solid makeScrewHoleInside(const ScrewRow& row, bool cylinderHead, double T) {
  const double rHole = row.hole / 2;
  if (cylinderHead) {
    const double c = std::min(row.cylH, T - 1.2);
    const double r = row.cyl / 2 + 0.2;
    if (!(c > 0)) return {};
    return Solid::cylinder(T - c / 2, rHole, rHole, 32) + Solid::cylinder(c, r, r, 48).translate({0, 0, T - c});
  }
  const double n = countersinkIn(row, T);
  if (!(n > 0.05)) return {};
  const double o = rHole + n;
  return Solid::cylinder(T - 0.025, rHole, rHole, 32) +
         stackedRings({{rHole, T - n}, {o - 0.05, T - 0.05}, {o, T - 0.05}, {o, T}}, 48);
}

// The last cutters made: a build makes the same few again and again while a
// slider moves, and each costs a Boolean. Builds may run on several threads.
class CutterCache {
 public:
  struct Key {
    std::string_view screw;  // the table's own key
    bool cylinderHead;
    double T, E;
    bool inside;  // the part within the material (E plays no part)
    bool operator==(const Key&) const = default;
  };

  template <class Make>
  Solid get(const Key& key, Make make) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->first == key) {
          std::rotate(it, it + 1, entries_.end());  // most recent last
          return entries_.back().second;
        }
      }
    }
    Solid made = make();
    std::lock_guard<std::mutex> lock(mutex_);
    if (entries_.size() >= kCapacity) entries_.erase(entries_.begin());
    entries_.emplace_back(key, made);
    return made;
  }

 private:
  static constexpr std::size_t kCapacity = 32;
  std::mutex mutex_;
  std::vector<std::pair<Key, Solid>> entries_;
};

CutterCache& cutterCache() {
  static CutterCache cache;
  return cache;
}

}  // namespace

Solid screwHoleCutter(std::string_view screwKey, std::string_view headKind, double thickness, double headroom) {
  const ScrewRow& row = screwRow(screwKey);
  const bool cyl = headKind == "cyl";
  return cutterCache().get({row.key, cyl, thickness, headroom, false},
                           [&] { return makeScrewHoleCutter(row, cyl, thickness, headroom); });
}

Solid screwHoleInside(std::string_view screwKey, std::string_view headKind, double thickness) {
  const ScrewRow& row = screwRow(screwKey);
  const bool cyl = headKind == "cyl";
  return cutterCache().get({row.key, cyl, thickness, 0, true},
                           [&] { return makeScrewHoleInside(row, cyl, thickness); });
}

// --- 2D shapes ------------------------------------------------------------

CrossSection polygon(SimplePolygon points) { return CrossSection::ofPolygons({std::move(points)}, FillRule::NonZero); }

CrossSection rectXY(double x0, double y0, double x1, double y1) {
  return CrossSection::square({x1 - x0, y1 - y0}).translate({x0, y0});
}

CrossSection circleAt(double x, double y, double r) { return CrossSection::circle(r, 96).translate({x, y}); }

CrossSection roundedRect(double w, double h, double r) {
  const double i = std::max(0.0, std::min({r, w / 2 - 0.01, h / 2 - 0.01}));
  if (i < 0.05) return CrossSection::square({w, h});
  const CrossSection corner = CrossSection::circle(i, 64);
  return CrossSection::hull({
      corner.translate({i, i}),
      corner.translate({w - i, i}),
      corner.translate({i, h - i}),
      corner.translate({w - i, h - i}),
  });
}

CrossSection roundedRectCentered(double w, double h, double r) {
  return roundedRect(w, h, std::max(r, 0.01)).translate({-w / 2, -h / 2});
}

CrossSection hexagon(double acrossFlats) {
  // Corners at radius af/√3 at 0°, 60°, … 300°, counter-clockwise; written
  // out so that the flats lie exactly at y = ±af/2.
  const double r = acrossFlats / std::sqrt(3.0);
  const double f = acrossFlats / 2;
  return CrossSection::ofPolygons({{{r, 0}, {r / 2, f}, {-r / 2, f}, {-r, 0}, {-r / 2, -f}, {r / 2, -f}}});
}

CrossSection roundOff(const CrossSection& shape, double t) {
  return shape.offset(-t, JoinType::Round).offset(t, JoinType::Round);
}

// --- profiles to solids -----------------------------------------------------

Solid extrudeBetween(const CrossSection& shape, double z0, double z1) {
  return Solid::extrude(shape, z1 - z0).translate({0, 0, z0});
}

Solid extrudeAlongX(const CrossSection& profile, double length) {
  return Solid::extrude(profile, length).rotate(90, 0, 90);
}

Solid extrudeAlongY(const CrossSection& profile, double length) {
  return Solid::extrude(profile, length).rotate(90, 0, 0).translate({0, length, 0});
}

Solid loftStack(const std::vector<LoftLayer>& layers) {
  constexpr double kSlab = 0.001;
  std::vector<Solid> slabs;
  for (std::size_t k = 0; k < layers.size(); ++k) {
    const LoftLayer& layer = layers[k];
    // The last slab has its top at z, so the stack ends exactly there.
    const double bottom = k + 1 < layers.size() ? layer.z : layer.z - kSlab;
    slabs.push_back(Solid::extrude(roundedRectCentered(layer.w, layer.d, layer.r), kSlab).translate({0, 0, bottom}));
  }
  return Solid::hull(slabs);
}

// --- placement --------------------------------------------------------------

std::vector<double> spacedPositions(double a, double b, int n) {
  if (b < a) return {};
  if (n <= 1) return {(a + b) / 2};
  std::vector<double> positions;
  for (int k = 0; k < n; ++k) positions.push_back(a + (b - a) * k / (n - 1));
  return positions;
}

std::vector<Solid> compartmentInserts(double x0, double y0, double W, double D, double z0, double H, int nx, int ny,
                                      double t, double scoop) {
  const double f = (W - (nx - 1) * t) / nx;
  const double p = (D - (ny - 1) * t) / ny;

  std::vector<Solid> inserts;
  for (int i = 1; i < nx; ++i) {
    inserts.push_back(Solid::cube({t, D + 0.2, H}).translate({x0 + i * f + (i - 1) * t, y0 - 0.1, z0 - 0.01}));
  }
  for (int j = 1; j < ny; ++j) {
    inserts.push_back(Solid::cube({W + 0.2, t, H}).translate({x0 - 0.1, y0 + j * p + (j - 1) * t, z0 - 0.01}));
  }

  // A concave quarter-round in the corner between floor and front wall of
  // every row, so that small parts slide out.
  const double m = std::min({scoop, 0.6 * p, 0.8 * H});
  if (m > 1) {
    const CrossSection profile = CrossSection::square({m, m}) - CrossSection::circle(m, 64).translate({m, m});
    const Solid scoopBar = extrudeAlongX(profile, W + 0.02);
    for (int j = 0; j < ny; ++j) {
      inserts.push_back(scoopBar.translate({x0 - 0.01, y0 + j * (p + t), z0 - 0.01}));
    }
  }
  return inserts;
}

// --- number formats of notes -----------------------------------------------

namespace {

// x rounded to `decimals` places, half away from zero, written with a
// decimal comma and exactly `decimals` places. The rounding works on the
// shortest decimal text of x, so 0.15 rounds like the 0.15 it was written as
// and not like the binary value just below it.
std::string roundedDecimal(double x, int decimals) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-∞" : "∞";

  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(x), std::chars_format::fixed);
  (void)ec;
  const std::string text(buffer, end);
  const auto dot = text.find('.');
  std::string whole = text.substr(0, dot);
  std::string fraction = dot == std::string::npos ? std::string() : text.substr(dot + 1);

  const bool roundUp = fraction.size() > static_cast<std::size_t>(decimals) && fraction[decimals] >= '5';
  fraction.resize(decimals, '0');
  std::string digits = whole + fraction;
  if (roundUp) {
    int k = static_cast<int>(digits.size()) - 1;
    while (k >= 0 && digits[k] == '9') digits[k--] = '0';
    if (k >= 0) {
      ++digits[k];
    } else {
      digits.insert(digits.begin(), '1');
    }
  }

  const bool zero = digits.find_first_not_of('0') == std::string::npos;
  std::string out = (x < 0 && !zero) ? "-" : "";
  out += digits.substr(0, digits.size() - decimals);
  if (decimals > 0) out += "," + digits.substr(digits.size() - decimals);
  return out;
}

}  // namespace

std::string formatOneDecimal(double x) { return roundedDecimal(x, 1); }

std::string formatShort(double x) {
  std::string text = roundedDecimal(x, 2);
  if (text.find(',') == std::string::npos) return text;
  while (text.back() == '0') text.pop_back();
  if (text.back() == ',') text.pop_back();
  return text;
}

}  // namespace kantholz::geo
