// Picking, selecting, dragging and wheel-scaling plate elements in the
// picture. Works on rays and pixel positions only, so it is tested without
// a window; the viewer feeds it pointer events and draws what it reports.
#pragma once

#include <QPointF>
#include <QVector2D>
#include <QVector3D>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/preview/picking.h"

namespace kantholz::ui::preview {

inline constexpr float kDragThreshold = 0.4f;  // mm in the plate plane before a press becomes a drag
inline constexpr float kSnapDistance = 1.5f;   // mm from a centre line
inline constexpr float kClickTolerance = 4.f;  // pixels between press and release of a click
inline constexpr double kWheelScale = 1.06;    // per wheel notch
inline constexpr float kOutlineLift = 1.2f;    // selection outline above the plate's surface, mm

struct ElementDrag {
  std::string id;
  float planeZ = 0;  // the horizontal plane through the hit point
  QVector3D start;   // the hit point
  double ox = 0;     // the element's bounds centre when the drag began
  double oy = 0;
  double dx = 0;  // the displacement so far
  double dy = 0;
  bool moved = false;
  QVector2D baseShift;  // where the meshes already stood (an earlier drag not yet rebuilt)
};

struct Guides {
  std::vector<float> xs;  // vertical lines at these x
  std::vector<float> ys;  // horizontal lines at these y
  bool empty() const { return xs.empty() && ys.empty(); }
};

// A closed rectangle in the plane z = height.
struct Outline {
  float height = 0;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

class PlateInteraction {
 public:
  explicit PlateInteraction(PickScene& scene) : scene_(scene) {}

  // Raised towards the editor.
  std::function<void(const std::optional<std::string>&)> onSelect;
  std::function<void(const std::string&, double, double)> onMove;
  std::function<void(const std::string&, double)> onScale;

  const std::optional<std::string>& selected() const { return selected_; }
  // The editor's selection: raises nothing.
  void setSelected(const std::optional<std::string>& id);

  // Press of the primary button at a pointer position (pixels). True when
  // an element drag started: the orbit controls must stay off.
  bool press(QPointF pos, const Ray& ray);
  // The pointer moved during a drag; `snap` is off while Alt is held.
  // True when the picture changed.
  bool dragTo(const Ray& ray, bool snap);
  // Release or cancellation of the primary button.
  void release(QPointF pos);
  bool dragging() const { return drag_.has_value(); }
  const std::optional<ElementDrag>& drag() const { return drag_; }

  // Whether anything can be picked under the pointer (the move cursor).
  bool pickable(const Ray& ray) const;
  // A wheel turn over the picture in Qt's angle units (120 per notch,
  // positive away from the user). True when it went to the selected
  // element under the pointer instead of to the camera.
  bool wheel(const Ray& ray, int angleDelta);

  const Guides& guides() const { return guides_; }
  // The selection outline, or nothing when it is hidden.
  std::optional<Outline> outline() const;

 private:
  PickScene& scene_;
  std::optional<std::string> selected_;
  std::optional<ElementDrag> drag_;
  std::optional<QPointF> downAt_;
  Guides guides_;
  int wheelRest_ = 0;  // angle units short of a whole notch
};

}  // namespace kantholz::ui::preview
