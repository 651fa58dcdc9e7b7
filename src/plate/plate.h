// The plate template: flat signs and cards carrying freely placed texts, QR
// codes and symbols; the plate outlines, printable areas and stand foot; the
// element shapes, property definitions and the automatic layout.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/kernel.h"
#include "plate/element.h"
#include "templates/model.h"

namespace kantholz {

TemplateDef plateTemplate();

// --- outlines and printable areas -------------------------------------------

struct PrintableArea {
  double x0 = 0;
  double y0 = 0;
  double x1 = 0;
  double y1 = 0;
};

// rect, circle, oval, hexagon, octagon, shield, tag in menu order.
const std::vector<SelectOption>& plateShapes();

struct PlateOutline {
  geo::CrossSection shape;
  double w = 0;
  double h = 0;
  geo::Vec2 hole;  // default centre of the hanging hole
  PrintableArea area;
};

PlateOutline plateOutline(const std::string& shape, double width, double height, double radius, double margin,
                          double holeDia);

struct PlateHole {
  double x = 0;
  double y = 0;
  double d = 0;
};

struct PlateBody {
  geo::CrossSection shape;  // outline less the hanging hole
  geo::CrossSection body;   // outline without hole
  double w = 0;
  double h = 0;
  PrintableArea area;  // after frame and hole
  std::optional<PlateHole> hole;
  std::optional<geo::CrossSection> border;  // the frame ring
};

PlateBody plateBody(const ParamValues& values);

// The separate stand foot, centred under the plate's width, its front at
// y = 0; `depth` receives its profile depth.
geo::Solid standFoot(const ParamValues& values, double w, double h, double thickness, double* depth = nullptr);

// --- elements -----------------------------------------------------------------

struct ElementShape {
  geo::CrossSection cs;
  std::vector<std::string> notes;
  int qrModules = 0;  // a QR code's modules along one edge
};

// Readers need a margin of four light modules round a QR code; the build
// notes a code whose margin runs off the plate or into other content.
inline constexpr int kQrQuietModules = 4;
inline constexpr std::string_view kQrQuietZoneNote =
    "QR-Code: Rundherum sollten vier Module frei bleiben (Platte ohne Inhalt), sonst erkennen ihn manche Handys "
    "nicht. Code kleiner machen oder mehr Abstand lassen.";

// The element's 2D shape centred on its origin and turned by `rot`, with
// its notes; nothing when it makes no shape.
std::optional<ElementShape> elementShape(const BuildContext& ctx, const PlateElement& element);
// The unrotated shape's width and height; {0, 0} without a shape.
Size2 elementSize(const BuildContext& ctx, const PlateElement& element);

// The property rows of the element panel for a plate of W × H mm (the last
// build's size, or width × height before the first build).
std::vector<ParamDef> elementParams(const std::string& kind, double W, double H);

// The three default elements: a Wi-Fi QR code, a Wi-Fi symbol and a text.
ElementList defaultElements();

// Arranges the elements in the printable area; the input is not changed.
ElementList layoutElements(const BuildContext& ctx, const ParamValues& values, const ElementList& elements);

BuildResult buildPlate(const BuildContext& ctx, const ParamValues& values, const ElementList& elements);

}  // namespace kantholz
