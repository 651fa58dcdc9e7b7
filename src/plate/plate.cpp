// The plate template. Plate coordinates: the outline lies in the box
// 0 ≤ x ≤ w, 0 ≤ y ≤ h with the underside on z = 0; element positions are
// offsets of their centres from the box centre (w/2, h/2).
#include "plate/plate.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "geometry/construction.h"
#include "geometry/face_engraving.h"
#include "lettering/qr.h"
#include "lettering/symbols.h"
#include "lettering/text.h"

namespace kantholz {

namespace {

using geo::CrossSection;
using geo::Solid;
using geo::Vec2;

constexpr double kPi = std::numbers::pi;

// Makes preset values explicit std::string values for the text alternative of a parameter value.
std::string str(const char* s) { return std::string(s); }

// Builds the colour choices, value then label, from the shared palette for both colour selects.
std::vector<SelectOption> paletteOptions() {
  std::vector<SelectOption> options;
  for (const auto& c : colorPalette()) options.push_back({c.value, c.label});
  return options;
}

bool isStandShape(const std::string& shape) {
  return shape == "rect" || shape == "hexagon" || shape == "octagon" || shape == "tag";
}

// The stand needs both a shape from the four and the select on "foot", so a "foot" value left over
// from a rectangle is ignored once the shape is a circle.
bool standActive(const ParamValues& v) {
  return isStandShape(textValue(v, "shape")) && textValue(v, "stand") == "foot";
}

std::vector<ParamDef> plateParams() {
  const Visibility notCircle = whenNot("shape", "circle");
  const Visibility standShapes = whenIs("shape", {"rect", "hexagon", "octagon", "tag"});
  const Visibility foot = allOf({standShapes, whenIs("stand", {"foot"})});
  // Circle and oval have no corners, so the corner radius field is hidden for them.
  const Visibility cornered = [](const ParamValues& v) {
    const std::string s = textValue(v, "shape");
    return s != "circle" && s != "oval";
  };
  std::vector<ParamDef> p;
  p.push_back(selectParam("shape", "Form", "Platte", "rect", plateShapes()));
  p.push_back(
      selectParam("format", "Format", "Platte", "landscape", {{"landscape", "Querformat"}, {"portrait", "Hochformat"}})
          .when(notCircle));
  p.push_back(numberParam("width", "Breite", "Platte", 86, 15, 300, 1, "mm").when(notCircle));
  p.push_back(numberParam("height", "Höhe", "Platte", 54, 15, 300, 1, "mm").when(notCircle));
  // The same "width" key appears a second time, visible only for circles, as the diameter;
  // plateOutline then uses it for both sides, and the height field is hidden.
  p.push_back(numberParam("width", "Durchmesser", "Platte", 86, 15, 300, 1, "mm").when(whenIs("shape", {"circle"})));
  p.push_back(numberParam("thickness", "Stärke", "Platte", 2, 0.8, 12, 0.2, "mm"));
  p.push_back(numberParam("radius", "Eckradius", "Platte", 4, 0, 40, 0.5, "mm").when(cornered));
  p.push_back(boolParam("hole", "Aufhängeloch", "Platte", false));
  p.push_back(numberParam("holeDia", "Lochdurchmesser", "Platte", 5, 2, 15, 0.5, "mm").when(whenOn("hole")));
  p.push_back(boolParam("border", "Rahmen", "Platte", false));
  p.push_back(numberParam("borderWidth", "Rahmenbreite", "Platte", 1.2, 0.4, 6, 0.2, "mm").when(whenOn("border")));
  p.push_back(
      numberParam("margin", "Rand", "Platte", 5, 1, 30, 0.5, "mm").withHint("Abstand für die automatische Anordnung."));
  p.push_back(selectParam("stand", "Aufstellen", "Aufstellen", "none",
                          {{"none", "Nein, liegt oder hängt"}, {"foot", "Mit Standfuß (z. B. Namensschild)"}})
                  .when(standShapes)
                  .withHint("Der Standfuß wird als eigenes Teil gedruckt, das Schild steckt "
                            "schräg darin."));
  p.push_back(numberParam("standAngle", "Neigung", "Aufstellen", 12, 0, 25, 1, "°").when(foot));
  p.push_back(numberParam("standLen", "Fußlänge", "Aufstellen", 80, 30, 100, 5, "%")
                  .when(foot)
                  .withHint("Anteil der Schildbreite."));
  p.push_back(numberParam("standFit", "Spiel im Schlitz", "Aufstellen", 0.15, 0, 0.6, 0.05, "mm")
                  .when(foot)
                  .withHint("Weniger Spiel = das Schild sitzt fester."));
  p.push_back(selectParam("relief", "Darstellung", "Darstellung", "raised",
                          {{"raised", "Erhaben (zweifarbig)"},
                           {"flush", "Bündig eingelegt (zweifarbig)"},
                           {"engraved", "Vertieft (einfarbig)"}})
                  .withHint("Bündig ergibt eine glatte Oberfläche, ideal für QR-Codes."));
  p.push_back(numberParam("reliefHeight", "Relief-Höhe", "Darstellung", 0.8, 0.2, 5, 0.2, "mm"));
  p.push_back(selectParam("colorBase", "Farbe Platte", "Darstellung", "#F2F1EC", paletteOptions()));
  p.push_back(selectParam("colorRelief", "Farbe Inhalt", "Darstellung", "#1E1F22", paletteOptions())
                  .when(whenNot("relief", "engraved")));
  return p;
}

std::vector<Preset> platePresets() {
  // Presets set only some keys; the round one leaves format and height alone because the circle
  // outline reads only the width.
  return {
      {"WLAN-Karte (86 × 54 mm)",
       {{"shape", str("rect")},
        {"format", str("landscape")},
        {"width", 86.0},
        {"height", 54.0},
        {"thickness", 2.0},
        {"stand", str("none")}}},
      {"Namensschild für den Tisch",
       {{"shape", str("rect")},
        {"format", str("landscape")},
        {"width", 140.0},
        {"height", 50.0},
        {"thickness", 3.0},
        {"stand", str("foot")}}},
      {"Türschild (150 × 60 mm)",
       {{"shape", str("rect")},
        {"format", str("landscape")},
        {"width", 150.0},
        {"height", 60.0},
        {"thickness", 3.0},
        {"stand", str("none")}}},
      {"Schlüsselanhänger",
       {{"shape", str("tag")},
        {"format", str("landscape")},
        {"width", 50.0},
        {"height", 24.0},
        {"thickness", 3.0},
        {"hole", true},
        {"stand", str("none")}}},
      {"Rundes Schild (Ø 80 mm)",
       {{"shape", str("circle")}, {"width", 80.0}, {"thickness", 2.4}, {"stand", str("none")}}},
  };
}

// Places n corners on the ellipse inscribed in the w × h box, starting at angle `start` and going
// counterclockwise. For example, n = 6 with start 0 puts corners at the left and right middles,
// which gives the hexagon flat top and bottom edges.
geo::SimplePolygon ellipsePolygon(int n, double w, double h, double start) {
  geo::SimplePolygon points;
  for (int k = 0; k < n; ++k) {
    const double phi = start + k * 2 * kPi / n;
    points.push_back({w / 2 + (w / 2) * std::cos(phi), h / 2 + (h / 2) * std::sin(phi)});
  }
  return points;
}

// Rounds the convex corners with radius s. A radius larger than the
// polygon's inner circle would erase the whole plate (a small hexagon with a
// large corner radius), so it is halved until the inset shape survives.
CrossSection roundedPolygon(const geo::SimplePolygon& points, double s) {
  const CrossSection cs = CrossSection::ofPolygons({points}, geo::FillRule::NonZero);
  // Each try shrinks and regrows by s, which rounds only the convex corners. A failing s = 8 is
  // tried again at 4, 2, 1 and so on down to 0.0625; then, or at once for a radius under 0.05, the
  // sharp polygon is kept.
  for (; s >= 0.05; s /= 2) {
    const CrossSection inset = cs.offset(-s, geo::JoinType::Round);
    if (!inset.isEmpty()) return inset.offset(s, geo::JoinType::Round);
  }
  return cs;
}

// The sides run straight from the top corners down to 55 % of the height. Each half then follows a
// quadratic Bézier from 0.55·H through the control height 0.12·H to the bottom point (W/2, 0).
// Because x grows as t², the points crowd towards the sides, and the second loop starts at 23 so
// the bottom point is not repeated.
geo::SimplePolygon shieldPolygon(double W, double H) {
  geo::SimplePolygon p{{0, H}, {0, 0.55 * H}};
  auto yAt = [&](double t) { return (1 - t) * (1 - t) * 0.55 * H + 2 * (1 - t) * t * 0.12 * H; };
  for (int k = 1; k <= 24; ++k) {
    const double t = k / 24.0;
    p.push_back({t * t * W / 2, yAt(t)});
  }
  for (int k = 23; k >= 0; --k) {
    const double t = k / 24.0;
    p.push_back({W - t * t * W / 2, yAt(t)});
  }
  p.push_back({W, H});
  return p;
}

// A box inset by e on all four sides.
PrintableArea insetAll(double w, double h, double e) { return {e, e, w - e, h - e}; }

}  // namespace

const std::vector<SelectOption>& plateShapes() {
  static const std::vector<SelectOption> shapes{
      {"rect", "Rechteck"},   {"circle", "Kreis"},  {"oval", "Oval"},   {"hexagon", "Sechseck"},
      {"octagon", "Achteck"}, {"shield", "Wappen"}, {"tag", "Etikett"},
  };
  return shapes;
}

PlateOutline plateOutline(const std::string& shape, double W, double H, double radius, double m, double d) {
  // The corner radius is capped just under half the shorter side; for example, W = 50, H = 24 and
  // a radius of 40 give s = 11.5.
  const double s = std::min(radius, std::min(W, H) / 2 - 0.5);
  PlateOutline o;
  o.w = W;
  o.h = H;
  // By default the hole is centred near the top edge, with its top 0.6·m below the edge; W × H =
  // 86 × 54, m = 5 and d = 5 give a centre at y = 54 − 3 − 2.5 = 48.5.
  o.hole = {W / 2, H - 0.6 * m - d / 2};
  if (shape == "circle") {
    // A circle uses only W: a disc of diameter W in a W × W box, so the height becomes W as well.
    o.shape = CrossSection::circle(W / 2, 128).translate({W / 2, W / 2});
    o.h = W;
    o.hole = {W / 2, W - 0.6 * m - d / 2};
    // For example, W = 80 and m = 5 inset the printable box by 14.5 mm on each side.
    o.area = insetAll(W, W, 0.15 * W + 0.5 * m);
  } else if (shape == "oval") {
    o.shape = CrossSection::circle(1, 128).scale({W / 2, H / 2}).translate({W / 2, H / 2});
    // Fractions of both sides keep the box inside the ellipse; W = 100, H = 60 and m = 4 give x
    // from 16 to 84 and y from 10.4 to 49.6.
    o.area = {0.14 * W + 0.5 * m, 0.14 * H + 0.5 * m, 0.86 * W - 0.5 * m, 0.86 * H - 0.5 * m};
  } else if (shape == "hexagon") {
    o.shape = roundedPolygon(ellipsePolygon(6, W, H, 0), s);
    o.area = {0.22 * W + 0.5 * m, m + 0.04 * H, 0.78 * W - 0.5 * m, H - m - 0.04 * H};
  } else if (shape == "octagon") {
    o.shape = roundedPolygon(ellipsePolygon(8, W, H, kPi / 8), s);
    o.area = insetAll(W, H, m + 0.08 * std::min(W, H));
  } else if (shape == "shield") {
    o.shape = roundedPolygon(shieldPolygon(W, H), s);
    o.area = {m + 0.06 * W, 0.3 * H, W - m - 0.06 * W, H - m};
  } else if (shape == "tag") {
    // The pointed left end is t wide, at most 45 % of H and 30 % of W. A 50 × 24 tag gets t =
    // min(10.8, 15) = 10.8, and its hole sits on the centre line at x = 0.55·10.8 + 1 ≈ 6.94.
    const double t = std::min(0.45 * H, 0.3 * W);
    o.shape = roundedPolygon({{t, 0}, {W, 0}, {W, H}, {t, H}, {0, H / 2}}, s);
    o.hole = {0.55 * t + 1, H / 2};
    o.area = {t + 0.6 * m, m, W - m, H - m};
  } else {
    o.shape = geo::roundedRect(W, H, radius);
    o.area = {m, m, W - m, H - m};
  }
  return o;
}

// `body` stays the whole outline, while `shape` loses the hole. The printable area narrows step by
// step: the frame takes its width from every side, then the hole takes a strip at the top, or at
// the left on a tag.
PlateBody plateBody(const ParamValues& v) {
  const double m = numberValue(v, "margin");
  const double d = numberValue(v, "holeDia");
  const std::string shape = textValue(v, "shape");
  PlateOutline o =
      plateOutline(shape, numberValue(v, "width"), numberValue(v, "height"), numberValue(v, "radius"), m, d);
  PlateBody b;
  b.body = o.shape;
  b.shape = o.shape;
  b.w = o.w;
  b.h = o.h;
  b.area = o.area;

  // 1. The frame: a ring of width bw whose outer edge lies r inside the edge.
  if (flagValue(v, "border")) {
    const double bw = numberValue(v, "borderWidth");
    // The frame's outer edge sits at most 2 mm inside the plate edge, and closer on narrow
    // margins: m = 3 gives 1.5 mm.
    const double r = std::min(2.0, m / 2);
    const CrossSection inner = o.shape.offset(-r, geo::JoinType::Round);
    b.border = inner - inner.offset(-bw, geo::JoinType::Round);
    b.area = {b.area.x0 + bw, b.area.y0 + bw, b.area.x1 - bw, b.area.y1 - bw};
  }

  // 2. The hanging hole, walked towards the centre until it keeps 1 mm clear
  // of the frame.
  if (flagValue(v, "hole")) {
    Vec2 c = o.hole;
    if (b.border) {
      Vec2 dir = Vec2{o.w / 2, o.h / 2} - c;
      double len = std::hypot(dir.x, dir.y);
      // A hole exactly at the centre has no direction; with len set to 1, dir stays zero, so the
      // hole does not move instead of dividing by zero.
      if (len == 0) len = 1;
      dir = dir * (1 / len);
      // At most 60 steps of 0.5 mm, so the hole moves no more than 30 mm towards the centre.
      for (int step = 0; step < 60; ++step) {
        const CrossSection probe = CrossSection::circle(d / 2 + 1).translate(c);
        // The probe is the hole widened by 1 mm on its radius; an empty intersection with the
        // frame means that clearance holds.
        if ((probe ^ *b.border).isEmpty()) break;
        c = c + dir * 0.5;
      }
    }
    b.shape = o.shape - CrossSection::circle(d / 2).translate(c);
    b.hole = PlateHole{c.x, c.y, d};
    // The area gives way to the hole's final position plus 0.6·m: the left edge moves on a tag,
    // whose hole is at the point, and the top edge moves down otherwise.
    if (shape == "tag")
      b.area.x0 = std::max(b.area.x0, c.x + d / 2 + 0.6 * m);
    else
      b.area.y1 = std::min(b.area.y1, c.y - d / 2 - 0.6 * m);
  }
  return b;
}

// Worked case, the table name badge: T = 3, fit 0.15 and h = 50 give s = 3.3, c = 6, l = 8.4 and u
// = 6.72. An angle of 12° gives dBack ≈ 14.98, so f ≈ 25 mm, and w = 140 at 80 % gives L = 112.
Solid standFoot(const ParamValues& v, double w, double h, double T, double* depth) {
  const double alpha = numberValue(v, "standAngle");
  const double a = alpha * kPi / 180;
  const double L = std::max(20.0, w * numberValue(v, "standLen") / 100);
  const double s = T + 2 * numberValue(v, "standFit");
  const double c = std::min(10.0, std::max(4.0, 0.12 * h));
  const double l = c + 2.4;
  const double u = std::max(6.0, 0.8 * l);
  const double dBack = std::max(10.0, 0.5 * h * std::sin(a) + l * std::tan(a) + 8);
  const double f = u + s + dBack;
  // The depth is handed back so buildPlate can set the foot in front of the plate.
  if (depth != nullptr) *depth = f;

  // The six-point profile is l high with bevelled top corners; shrinking and regrowing by 1 mm
  // rounds its convex corners.
  const CrossSection profile =
      CrossSection::ofPolygons({{{0, 0}, {f, 0}, {f, 0.45 * l}, {f - 0.7 * l, l}, {0.7 * l, l}, {0, 0.45 * l}}},
                               geo::FillRule::NonZero)
          .offset(-1, geo::JoinType::Round)
          .offset(1, geo::JoinType::Round);
  // The slot rectangle is centred on x = 0 and turned about its bottom middle. It is then moved u
  // + s/2 from the front with its bottom at l − c, so untilted it cuts c deep from the top at
  // height l.
  const CrossSection slot =
      CrossSection::square({s, c + l}).translate({-s / 2, 0}).rotate(-alpha).translate({u + s / 2, l - c});
  // The translation centres the foot's length on the plate width: 140 and 112 give 14 mm on each
  // side.
  return Solid::extrude(profile - slot, L).rotate(90, 0, 90).translate({(w - L) / 2, 0, 0});
}

// --- elements -----------------------------------------------------------------

std::optional<ElementShape> elementShape(const BuildContext& ctx, const PlateElement& e) {
  // Builds the element's upright outline around its own origin and then turns it; the caller moves
  // it onto the plate. Notes are gathered before the shape is known, and nothing is returned for
  // an unknown kind or an empty outline.
  ElementShape out;
  std::optional<CrossSection> cs;
  const std::string kind = e.kind();
  const double size = e.size();
  if (kind == "text") {
    lettering::LayoutOptions options;
    options.align = lettering::parseAlign(e.align());
    // lineGap is stored in percent, so 45 becomes 0.45.
    options.lineGap = e.lineGap() / 100;
    // The wrap width is set only with autoWrap on; otherwise the layout options keep their own
    // default.
    if (e.autoWrap()) options.wrapW = e.wrapW();
    if (auto block = lettering::textOutline(ctx.font, e.text(), size, options)) cs = block->shape;
  } else if (kind == "qr") {
    lettering::QrContent content;
    content.qrMode = e.qrMode();
    content.ssid = e.ssid();
    content.password = e.password();
    content.security = e.security();
    content.qrText = e.qrText();
    const std::string payload = lettering::qrPayload(content);
    if (content.qrMode == "wifi" && e.ssid().empty()) out.notes.emplace_back(lettering::kQrMissingSsidNote);
    if (content.qrMode == "wifi") {
      if (auto note = lettering::wpaPasswordNote(e.password(), e.security())) out.notes.push_back(*note);
    }
    // A payload of only white space makes no code: cs stays empty, the element yields nothing and
    // qrModules stays 0.
    const bool visible = std::any_of(payload.begin(), payload.end(), [](char ch) {
      return !(ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v');
    });
    if (visible) {
      const lettering::QrMatrix matrix = lettering::qrMatrix(payload);
      if (auto note = lettering::qrModuleNote(size, matrix.size)) out.notes.push_back(*note);
      out.qrModules = matrix.size;
      // The shift by half the size centres the code drawn by qrShape on the element origin.
      cs = lettering::qrShape(matrix, size).translate({-size / 2, -size / 2});
    }
  } else if (kind == "symbol") {
    cs = lettering::signShape(e.symbol(), size, e.frame());
  }
  if (!cs || cs->isEmpty()) return std::nullopt;
  const double rot = e.rot();
  // The rotation turns about the element origin before the caller translates it.
  out.cs = rot != 0 ? cs->rotate(rot) : *cs;
  return out;
}

Size2 elementSize(const BuildContext& ctx, const PlateElement& element) {
  // Measured at rotation 0, so the layout stacks upright sizes; an element without a shape gives a
  // default Size2.
  PlateElement upright = element;
  upright.set("rot", 0.0);
  const auto shape = elementShape(ctx, upright);
  if (!shape) return {};
  const geo::Rect r = shape->cs.bounds();
  return {r.width(), r.height()};
}

// The position ranges follow the plate: W = 86 gives x from −43 to 43. The wrap width defaults to
// round(W − 10) = 76 and may reach ceil(W) = 86.
std::vector<ParamDef> elementParams(const std::string& kind, double W, double H) {
  const std::string group = "Eigenschaften";
  std::vector<ParamDef> p;
  if (kind == "text") {
    p.push_back(textParam("text", "Text", group).asMultiline().withPlaceholder("Mit Enter in die nächste Zeile"));
    p.push_back(numberParam("size", "Größe", group, 5, 1.5, 80, 0.5, "mm").withHint("Höhe der Großbuchstaben."));
    p.push_back(boolParam("autoWrap", "Automatisch umbrechen", group, false));
    p.push_back(numberParam("wrapW", "Zeilenbreite", group, std::max(10.0, std::round(W - 10)), 5,
                            std::max(20.0, std::ceil(W)), 1, "mm")
                    .when(whenOn("autoWrap"))
                    .withHint("Längere Zeilen werden an Leerzeichen umbrochen statt verkleinert."));
    p.push_back(selectParam("align", "Ausrichtung", group, "center",
                            {{"left", "Links"}, {"center", "Mitte"}, {"right", "Rechts"}}));
    p.push_back(numberParam("lineGap", "Zeilenabstand", group, 45, 0, 200, 5, "%"));
  } else if (kind == "qr") {
    const Visibility wifi = whenIs("qrMode", {"wifi"});
    p.push_back(selectParam("qrMode", "Inhalt", group, "wifi", {{"wifi", "WLAN-Zugang"}, {"text", "Link oder Text"}}));
    p.push_back(textParam("ssid", "WLAN-Name (SSID)", group).when(wifi));
    p.push_back(textParam("password", "Passwort", group)
                    .asSecret()
                    .when(allOf({wifi, whenNot("security", "nopass")}))
                    .withHint("Wird nicht gespeichert. Nach einem Neustart neu eingeben."));
    p.push_back(selectParam("security", "Verschlüsselung", group, "WPA",
                            {{"WPA", "WPA2 / WPA3"}, {"WEP", "WEP"}, {"nopass", "Offen (kein Passwort)"}})
                    .when(wifi));
    p.push_back(textParam("qrText", "Link oder Text", group, "https://").when(whenIs("qrMode", {"text"})));
    p.push_back(numberParam("size", "Größe", group, 40, 8, 250, 1, "mm"));
  } else {
    std::vector<SelectOption> frames;
    for (const auto& f : lettering::symbolFrames()) frames.push_back({std::string(f.value), std::string(f.label)});
    p.push_back(selectParam("frame", "Rahmen", group, "none", frames)
                    .withHint("Für Schilder wie „Rauchen verboten“ oder „Gehörschutz tragen“."));
    p.push_back(numberParam("size", "Größe", group, 12, 3, 200, 0.5, "mm"));
  }
  const double hw = std::ceil(W / 2);
  const double hh = std::ceil(H / 2);
  p.push_back(numberParam("x", "Position X", group, 0, -hw, hw, 0.5, "mm"));
  p.push_back(numberParam("y", "Position Y", group, 0, -hh, hh, 0.5, "mm"));
  p.push_back(numberParam("rot", "Drehung", group, 0, -180, 180, 1, "°"));
  return p;
}

// Each call makes fresh ids. The code comes first, and layoutElements arranges it as the code with
// the symbol and caption beside it.
ElementList defaultElements() {
  auto placed = [](const char* kind) {
    return PlateElement{{"id", newElementId()}, {"kind", str(kind)}, {"x", 0.0}, {"y", 0.0}, {"rot", 0.0}};
  };
  PlateElement qr = placed("qr");
  qr.set("size", 40.0);
  qr.set("qrMode", "wifi");
  qr.set("ssid", "Mein Gastnetz");
  qr.set("password", "");
  qr.set("security", "WPA");
  qr.set("qrText", "https://");
  PlateElement symbol = placed("symbol");
  symbol.set("size", 12.0);
  symbol.set("symbol", "wifi");
  PlateElement text = placed("text");
  text.set("size", 5.0);
  text.set("text", "Gast-WLAN");
  return {qr, symbol, text};
}

namespace {

// The modules along one edge of a QR element's code; 0 when it makes none.
int qrModulesOf(const BuildContext& ctx, const PlateElement& e) {
  const auto shape = elementShape(ctx, e);
  return shape ? shape->qrModules : 0;
}

// Everything within `quiet` of a code of edge `size` centred on `centre`
// (plate coordinates) and turned by `rot`.
CrossSection quietZone(geo::Vec2 centre, double size, double quiet, double rot = 0) {
  // Offsetting with round joins grows the square by `quiet` on every side with rounded corners;
  // the turn is about the code centre, before the move.
  const CrossSection square = geo::rectXY(-size / 2, -size / 2, size / 2, size / 2);
  const CrossSection zone = quiet > 0 ? square.offset(quiet, geo::JoinType::Round) : square;
  return (rot != 0 ? zone.rotate(rot) : zone).translate(centre);
}

// Whether the zone lies on the plate, clear of the hanging hole and the frame.
bool quietZoneFree(const PlateBody& body, geo::Vec2 centre, double size, double quiet) {
  const CrossSection zone = quietZone(centre, size, quiet);
  // Zone area off the plate, or overlapping the frame, beyond 1e-6 mm² fails the fit.
  if ((zone - body.shape).area() > 1e-6) return false;
  return !body.border || (zone ^ *body.border).area() <= 1e-6;
}

}  // namespace

// Lays out the first QR code, then stacks the other elements centred in the remaining region,
// scaled together if needed. Every element that gets placed ends up with rotation 0. A printable
// area of 2 mm or less, or NaN, returns the list unchanged.
ElementList layoutElements(const BuildContext& ctx, const ParamValues& values, const ElementList& elements) {
  const PlateBody body = plateBody(values);
  const PrintableArea A = body.area;
  const double aw = A.x1 - A.x0;
  const double ah = A.y1 - A.y0;
  if (!(aw > 2) || !(ah > 2)) return elements;

  ElementList out = elements;
  PlateElement* q = nullptr;
  std::vector<PlateElement*> others;
  for (auto& e : out) {
    // Only the first qr element is sized as the code; any later codes are stacked with the other
    // elements.
    if (q == nullptr && e.kind() == "qr")
      q = &e;
    else
      others.push_back(&e);
  }
  const double margin = numberValue(values, "margin");
  // For example, margin 5 gives a gap of max(3, 3) = 3 mm.
  const double gap = std::max(3.0, 0.6 * margin);
  const bool landscape = aw >= ah;
  PrintableArea R = A;
  auto place = [&](PlateElement& e, double px, double py) {
    e.set("x", px - body.w / 2);
    e.set("y", py - body.h / 2);
  };

  if (q != nullptr) {
    q->set("rot", 0.0);
    // The code takes as much of the area as the rule gives, less what its
    // quiet zone needs beyond the margin: it moves in from the area's edge
    // and shrinks by whole millimetres until the zone lies on the plate.
    const int modules = qrModulesOf(ctx, *q);
    // The quiet zone is kQrQuietModules modules wide, each module size/modules; without modules it
    // is 0.
    const auto quiet = [&](double size) { return modules > 0 ? kQrQuietModules * size / modules : 0.0; };
    // With nothing else to place, the code may fill the shorter side. Otherwise it gets at most 55
    // % of the width in landscape or 58 % of the height in portrait: a 76 × 44 area gives
    // floor(min(44, 41.8)) = 41.
    const double largest = landscape ? std::floor(std::min(ah, others.empty() ? aw : 0.55 * aw))
                                     : std::floor(std::min(aw, others.empty() ? ah : 0.58 * ah));
    // The search starts no lower than 10 mm and stops at 10 even when the zone still does not fit.
    double size = std::max(10.0, largest);
    geo::Vec2 centre;
    for (;; size -= 1) {
      // The margin already keeps the code off the edge, so only the part of the quiet zone beyond
      // the margin moves it inwards.
      const double inset = std::max(0.0, quiet(size) - margin);
      // The code goes to the left in landscape and to the top in portrait, or to the centre when
      // it is alone.
      if (landscape)
        centre = {others.empty() ? (A.x0 + A.x1) / 2 : A.x0 + inset + size / 2, (A.y0 + A.y1) / 2};
      else
        centre = {(A.x0 + A.x1) / 2, others.empty() ? (A.y0 + A.y1) / 2 : A.y1 - inset - size / 2};
      if (size <= 10 || quietZoneFree(body, centre, size, quiet(size))) break;
    }
    q->set("size", size);
    place(*q, centre.x, centre.y);
    // The remaining region starts past the code plus the larger of the gap and the quiet zone:
    // right of it in landscape, below it in portrait.
    const double apart = std::max(gap, quiet(size));
    if (landscape)
      R = {centre.x + size / 2 + apart, A.y0, A.x1, A.y1};
    else
      R = {A.x0, A.y0, A.x1, centre.y - size / 2 - apart};
  }

  const double rw = R.x1 - R.x0;
  const double rh = R.y1 - R.y0;
  if (others.empty() || !(rw > 2) || !(rh > 2)) return out;

  for (PlateElement* e : others) {
    e->set("rot", 0.0);
    // Wrapping text takes the remaining width, at least 5 mm, as its line width before it is
    // measured.
    if (e->kind() == "text" && e->autoWrap()) e->set("wrapW", std::max(5.0, std::floor(rw)));
  }
  std::vector<Size2> sizes;
  double sumH = 0;
  double maxW = 0;
  for (PlateElement* e : others) {
    sizes.push_back(elementSize(ctx, *e));
    sumH += sizes.back().h;
    maxW = std::max(maxW, sizes.back().w);
  }
  maxW = std::max(maxW, 0.01);
  // n stacked elements have n − 1 gaps of 0.9·gap each.
  const double gaps = (static_cast<double>(others.size()) - 1) * gap * 0.9;
  // A single factor lets the widest element fit the width and the stack fit the height, and it
  // never enlarges; rw = 30 with a widest element of 40 gives k = 0.75.
  const double k = std::min({1.0, rw / maxW, (rh - gaps) / std::max(sumH, 0.01)});
  if (k < 1) {
    // Sizes are rounded to 0.1 mm and kept at least 1.5: 5 × 0.75 = 3.75 becomes 3.8. The stacking
    // below uses the measured heights times k, not new measurements.
    for (PlateElement* e : others) e->set("size", std::max(1.5, std::floor(e->size() * k * 10 + 0.5) / 10));
  }
  double total = gaps;
  for (const Size2& s : sizes) total += s.h * k;
  // The stack is centred vertically in R and filled from the top down, each centre half its scaled
  // height below the running top.
  double top = (R.y0 + R.y1) / 2 + total / 2;
  const double cx = (R.x0 + R.x1) / 2;
  for (std::size_t i = 0; i < others.size(); ++i) {
    const double hk = sizes[i].h * k;
    place(*others[i], cx, top - hk / 2);
    top -= hk + 0.9 * gap;
  }
  return out;
}

// --- build --------------------------------------------------------------------

namespace {

// A prism of the section from z up to z + height.
Solid slab(const CrossSection& cs, double height, double z) { return Solid::extrude(cs, height).translate({0, 0, z}); }

}  // namespace

BuildResult buildPlate(const BuildContext& ctx, const ParamValues& v, const ElementList& elements) {
  const double T = numberValue(v, "thickness");
  const std::string mode = textValue(v, "relief");
  double R = numberValue(v, "reliefHeight");
  const PlateBody body = plateBody(v);
  // Shrinking by 0.01 mm keeps the clipped content strictly inside the outline with the hole cut
  // out.
  const CrossSection clip = body.shape.offset(-0.01, geo::JoinType::Round);
  const std::string base = textValue(v, "colorBase");
  const std::string content = textValue(v, "colorRelief");
  std::vector<std::string> notes;

  // 1. Pockets no deeper than the plate allows.
  if (mode != "raised") {
    // At least 0.6 mm of floor stays under a pocket, and no pocket is shallower than 0.2 mm; T = 2
    // with a relief of 2 gives 1.4.
    const double deepest = std::max(0.2, T - 0.6);
    if (R > deepest) {
      R = deepest;
      notes.push_back("Vertiefung auf " + geo::formatOneDecimal(R) + " mm begrenzt, damit die Platte stabil bleibt.");
    }
  }
  // 2. The height the content starts at.
  const double zc = mode == "raised" ? T : T - R;

  // 3. Element shapes, placed and clipped to the plate.
  BuildResult result;
  struct Kept {
    std::string id;
    CrossSection cs;
  };
  std::vector<Kept> kept;
  std::vector<CrossSection> placed;  // every element's whole shape
  struct Code {
    std::size_t index;  // in placed
    CrossSection zone;  // the code with its quiet zone
  };
  std::vector<Code> codes;
  for (const PlateElement& e : elements) {
    auto shape = elementShape(ctx, e);
    if (!shape) continue;
    notes.insert(notes.end(), shape->notes.begin(), shape->notes.end());
    // Element positions are offsets from the plate centre, so adding w/2 and h/2 gives plate
    // coordinates.
    const CrossSection moved = shape->cs.translate({body.w / 2 + e.x(), body.h / 2 + e.y()});
    if (shape->qrModules > 0) {
      // A quarter module less counts as free: the layout rounds the sizes of
      // the elements beside a code to 0.1 mm, which may take that much.
      const double quiet = (kQrQuietModules - 0.25) * e.size() / shape->qrModules;
      // The zone is built from the element's centre, size and turn, so it matches the rotated
      // code; its index ties it to the code's own shape in placed.
      codes.push_back({placed.size(), quietZone({body.w / 2 + e.x(), body.h / 2 + e.y()}, e.size(), quiet, e.rot())});
    }
    placed.push_back(moved);
    const geo::Rect r = moved.bounds();
    // Bounds are kept as centre offsets of the turned but unclipped shape, with its width and
    // height.
    result.bounds[e.id()] = {(r.min.x + r.max.x) / 2 - body.w / 2, (r.min.y + r.max.y) / 2 - body.h / 2, r.width(),
                             r.height()};
    const CrossSection clipped = moved ^ clip;
    // Losing more than half a percent of the area to the clip counts as sticking out over the
    // edge.
    if (clipped.area() < 0.995 * moved.area())
      notes.push_back("„" + elementCaption(e) + "“ ragt über den Rand und wird abgeschnitten.");
    // An element wholly off the plate adds no content, yet it still counts in placed and in the
    // bounds.
    if (!clipped.isEmpty()) kept.push_back({e.id(), clipped});
  }

  // A code needs its quiet zone on the plate and free of other content, or
  // phones do not find it.
  for (const Code& code : codes) {
    bool free = (code.zone - body.shape).area() <= 1e-3;
    if (body.border) free = free && (code.zone ^ *body.border).area() <= 1e-3;
    // Overlap with any other element's whole, unclipped shape counts; the code's own shape is
    // skipped by its index.
    for (std::size_t i = 0; free && i < placed.size(); ++i)
      if (i != code.index) free = (code.zone ^ placed[i]).area() <= 1e-3;
    if (!free) notes.emplace_back(kQrQuietZoneNote);
  }

  // 4. The content: kept elements and the frame.
  std::vector<CrossSection> pieces;
  for (const Kept& k : kept) pieces.push_back(k.cs);
  std::optional<CrossSection> frame;
  if (body.border) {
    frame = *body.border ^ clip;
    pieces.push_back(*frame);
  }
  // An empty section when nothing was kept and there is no frame.
  const CrossSection all = pieces.empty() ? CrossSection() : CrossSection::unionOf(pieces);

  // 5./6. Plate, parts and display. With a single piece of content the
  // content part and that element's overlay are the same slab, made once.
  const Solid P = Solid::extrude(body.shape, T);
  std::optional<Solid> contentSlab;
  if (all.isEmpty()) {
    // Without content there is only the plate; no colour change is set.
    result.parts.push_back({"Platte", base, "Schild", P});
    result.display.push_back({base, P, std::nullopt, false});
  } else if (mode == "raised") {
    result.parts.push_back({"Platte", base, "Schild", P});
    contentSlab = slab(all, R, T);
    result.parts.push_back({"Inhalt", content, "Schild", *contentSlab});
    result.display.push_back({base, P, std::nullopt, false});
    // Raised content stands from T to T + R, so the colour changes at the top face.
    result.colorChangeAt = T;
  } else {
    // Pockets of depth R, the cutter reaching 0.01 above the top; cut into
    // the top face directly.
    const geo::FaceFrame top{{0, 0, T}, {0, 0, 1}, {0, 1, 0}};
    const Solid plate = geo::engraveFace(P, top, all, R, 0.01);
    result.parts.push_back({"Platte", base, "Schild", plate});
    result.display.push_back({base, plate, std::nullopt, false});
    if (mode == "flush") {
      // The flush inlay fills the pocket exactly, from T − R to T, so the surface stays level.
      contentSlab = slab(all, R, T - R);
      result.parts.push_back({"Inhalt", content, "Schild", *contentSlab});
      result.colorChangeAt = T - R;
    }
  }

  // 7. Display overlays, one per element so that each can be picked.
  if (!all.isEmpty()) {
    const bool engraved = mode == "engraved";
    if (frame) result.display.push_back({content, slab(*frame, R, zc), std::nullopt, engraved});
    const bool shared = contentSlab && pieces.size() == 1;
    for (const Kept& k : kept) {
      // Engraved overlays are 0.05 mm films from 0.04 below to 0.01 above the top face, one per
      // element so that each can be picked.
      if (engraved)
        result.display.push_back({content, slab(k.cs, 0.05, T - 0.04), k.id, true});
      else
        result.display.push_back({content, shared ? *contentSlab : slab(k.cs, R, zc), k.id, false});
    }
  }

  // 8. The stand foot, lying 8 mm in front of the plate.
  if (standActive(v)) {
    double f = 0;
    const Solid foot = standFoot(v, body.w, body.h, T, &f).translate({0, -f - 8, 0});
    result.parts.push_back({"Standfuß", base, std::nullopt, foot});
    result.display.push_back({base, foot, std::nullopt, false});
    notes.push_back("Der Standfuß ist ein eigenes Teil. Das Schild steckt mit " +
                    geo::formatShort(numberValue(v, "standAngle")) + "° Neigung darin.");
    if (T < 2) notes.push_back("Unter 2 mm Stärke steht das Schild etwas wackelig. 3 mm sind ideal.");
  }

  // 9. The result, each note once.
  result.size = {body.w, body.h};
  result.surfaceZ = T;
  // Notes keep the order in which they first occur.
  for (auto& n : notes)
    if (std::find(result.notes.begin(), result.notes.end(), n) == result.notes.end())
      result.notes.push_back(std::move(n));
  return result;
}

TemplateDef plateTemplate() {
  TemplateDef def;
  def.id = "plate";
  def.name = "Platte / Schild";
  def.description = "Schilder und Karten mit Texten, QR-Codes und Symbolen, frei anordenbar und zweifarbig.";
  def.category = "Platten & Schilder";
  def.keywords = "Namensschild Türschild QR WLAN Schlüsselanhänger Aufsteller";
  def.params = plateParams();
  def.presets = platePresets();
  def.build = buildPlate;
  // defaultElements seeds a new plate, and layoutElements serves the automatic arrangement.
  def.elements = ElementSupport{defaultElements, layoutElements};
  return def;
}

}  // namespace kantholz
