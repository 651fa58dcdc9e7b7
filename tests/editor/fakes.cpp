/*
 * Defines the two test templates declared in the header. Each build lambda first passes the
 * probe's gate, then counts itself in the probe, then throws when the probe's fail flag is set,
 * and otherwise returns one cube part with a matching display entry. The probe is captured by
 * reference, so it must outlive every returned TemplateDef and any build still running. The plate
 * template also supplies default elements and a layout that counts its runs in the probe.
 */
#include "editor/fakes.h"

#include <stdexcept>

namespace kantholz::editor::testing {

TemplateDef boxTemplate(TemplateProbe& probe) {
  TemplateDef def;
  def.id = "box";
  def.name = "Testkiste";
  def.params = {numberParam("width", "Breite", "Maße", 20, 10, 100, 1, "mm"),
                numberParam("depth", "Tiefe", "Maße", 20, 10, 100, 1, "mm"),
                textParam("note", "Notiz", "Maße", "hallo"), textParam("code", "Code", "Maße").asSecret(),
                colorParam()};
  def.presets = {{"Klein", {{"width", 10.0}, {"depth", 10.0}}}, {"Groß", {{"width", 80.0}, {"depth", 80.0}}}};
  // The gate is passed before the counter and the fail check, so a closed gate also holds builds
  // that are about to fail. The counter is read after the increment, so the first build's note is
  // "Hinweis 1".
  def.build = [&probe](const BuildContext&, const ParamValues& v, const ElementList&) {
    probe.gate.pass();
    const int build = ++probe.builds;
    if (probe.fail) throw std::runtime_error("Kaputt");
    const double w = numberValue(v, "width");
    const double d = numberValue(v, "depth");
    BuildResult r;
    // The solid is a width × depth × 5 cube, 20 × 20 × 5 with the defaults, and the display entry
    // reuses that same solid with the part's colour.
    r.parts.push_back({"Teil", textValue(v, "color"), std::nullopt, geo::Solid::cube({w, d, 5})});
    r.display.push_back({textValue(v, "color"), r.parts.back().solid, std::nullopt, false});
    r.size = {w, d};
    r.notes = {"Hinweis " + std::to_string(build)};
    return r;
  };
  return def;
}

TemplateDef plateTemplate(TemplateProbe& probe) {
  TemplateDef def;
  def.id = "plate";
  def.name = "Platte / Schild";
  // Both colour selects share these three options, so base and content offer the same choices.
  const std::vector<SelectOption> colors{{"#F2F1EC", "Weiß"}, {"#1E1F22", "Schwarz"}, {"#123456", "Eigen"}};
  def.params = {
      selectParam("shape", "Form", "Platte", "rect", {{"rect", "Rechteck"}, {"circle", "Kreis"}}),
      selectParam("format", "Format", "Platte", "landscape", {{"landscape", "Querformat"}, {"portrait", "Hochformat"}}),
      numberParam("width", "Breite", "Platte", 86, 15, 300, 1, "mm"),
      numberParam("height", "Höhe", "Platte", 54, 15, 300, 1, "mm"),
      numberParam("thickness", "Stärke", "Platte", 2, 0.8, 12, 0.2, "mm"),
      boolParam("hole", "Aufhängeloch", "Platte", false),
      boolParam("border", "Rahmen", "Platte", false),
      selectParam("relief", "Darstellung", "Darstellung", "raised",
                  {{"raised", "Erhaben"}, {"flush", "Bündig"}, {"engraved", "Vertieft"}}),
      selectParam("colorBase", "Farbe Platte", "Darstellung", "#F2F1EC", colors),
      selectParam("colorRelief", "Farbe Inhalt", "Darstellung", "#1E1F22", colors)};
  def.build = [&probe](const BuildContext&, const ParamValues& v, const ElementList& els) {
    probe.gate.pass();
    ++probe.builds;
    if (probe.fail) throw std::runtime_error("Kaputt");
    // One shared solid for every element marker: a rebuild keeps it.
    static const geo::Solid marker = geo::Solid::cube({1, 1, 1});
    const double w = numberValue(v, "width");
    const double h = numberValue(v, "height");
    const double t = numberValue(v, "thickness");
    BuildResult r;
    r.parts.push_back({"Platte", textValue(v, "colorBase"), std::nullopt, geo::Solid::cube({w, h, t})});
    r.display.push_back({textValue(v, "colorBase"), r.parts.back().solid, std::nullopt, false});
    // Each element adds a black display entry that shares the one static marker and carries the
    // element's id. The plate part's own entry carries no id.
    for (const PlateElement& e : els) r.display.push_back({"#000000", marker, e.id(), false});
    r.size = {w, h};
    // The colour change height equals the thickness, which is 2 with the defaults.
    r.colorChangeAt = t;
    return r;
  };
  ElementSupport support;
  // Three elements in this order: qr, symbol, text.
  support.defaults = [] { return ElementList{newElement("qr"), newElement("symbol"), newElement("text")}; };
  // Works on a copy and never reads the parameters. With three elements the x values come out as
  // 0, 10 and 20. The counter lets tests see whether a layout ran.
  support.layout = [&probe](const BuildContext&, const ParamValues&, const ElementList& els) {
    ++probe.layouts;
    ElementList out = els;
    for (std::size_t i = 0; i < out.size(); ++i) {
      out[i].set("x", 10.0 * static_cast<double>(i));
      out[i].set("y", 0.0);
    }
    return out;
  };
  def.elements = support;
  return def;
}

}  // namespace kantholz::editor::testing
