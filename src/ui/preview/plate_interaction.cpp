/*
 * Turns pointer presses, moves, releases and wheel turns, given as rays and pixel positions, into
 * selection changes, element drags and scale steps, and reports them through onSelect, onMove and
 * onScale. A press picks through the shared PickScene and starts an ElementDrag. dragTo moves the
 * element's meshes by writing a shift into that scene. release either commits a real move as a new
 * bounds centre and raises onMove, or treats a press on empty space that barely moved as a click
 * that clears the selection.
 */
#include "ui/preview/plate_interaction.h"

#include <cmath>

namespace kantholz::ui::preview {

void PlateInteraction::setSelected(const std::optional<std::string>& id) {
  // A different selection drops gathered wheel steps, so a part-notch turned over one element
  // never completes a notch for another.
  if (id != selected_) wheelRest_ = 0;
  selected_ = id;
}

bool PlateInteraction::press(QPointF pos, const Ray& ray) {
  downAt_ = pos;
  const std::optional<PickHit> hit = scene_.pick(ray, selected_);
  if (!hit) return false;
  const ElementBounds* b = scene_.bounds(hit->id);
  if (!b) return false;
  // The drag plane passes through the hit point, so the grabbed point stays under the pointer.
  // baseShift keeps the shift of an earlier drag whose rebuilt model has not come yet.
  drag_ = ElementDrag{hit->id, hit->point.z(), hit->point, b->cx, b->cy, 0, 0, false, scene_.shift(hit->id)};
  if (selected_ != hit->id) {
    setSelected(hit->id);
    if (onSelect) onSelect(selected_);
  }
  return true;
}

bool PlateInteraction::dragTo(const Ray& ray, bool snap) {
  if (!drag_) return false;
  const std::optional<QVector3D> p = intersectHorizontalPlane(ray, drag_->planeZ);
  if (!p) return false;
  double r = p->x() - drag_->start.x();
  double s = p->y() - drag_->start.y();
  // Below kDragThreshold (0.4 mm) the press stays a possible click and nothing changes. Once
  // crossed, moved stays set, so later small moves count.
  if (!drag_->moved && std::hypot(r, s) < kDragThreshold) return false;
  drag_->moved = true;
  guides_ = {};
  if (snap) {
    if (std::abs(drag_->ox + r) < kSnapDistance) {
      r = -drag_->ox;
      guides_.xs.push_back(0);
    }
    if (std::abs(drag_->oy + s) < kSnapDistance) {
      s = -drag_->oy;
      guides_.ys.push_back(0);
    }
  }
  drag_->dx = r;
  drag_->dy = s;
  // The meshes move at once through the scene's shift, before the editor rebuilds anything.
  scene_.setShift(drag_->id, drag_->baseShift + QVector2D(float(r), float(s)));
  return true;
}

void PlateInteraction::release(QPointF pos) {
  guides_ = {};
  const std::optional<QPointF> downAt = std::exchange(downAt_, std::nullopt);
  if (drag_) {
    // The drag ends before `move` is raised: the editor's rebuild must not find it running.
    const ElementDrag drag = *std::exchange(drag_, std::nullopt);
    if (drag.moved) {
      // Bounds move now, so picking and the outline use the new place before the editor's next
      // model arrives.
      scene_.setBoundsCentre(drag.id, drag.ox + drag.dx, drag.oy + drag.dy);
      if (onMove) onMove(drag.id, drag.dx, drag.dy);
    }
    return;
  }
  if (downAt && selected_) {
    const QPointF d = pos - *downAt;
    // A release within 4 pixels of a press that picked nothing counts as a click on empty space
    // and deselects.
    if (std::hypot(d.x(), d.y()) < kClickTolerance) {
      setSelected(std::nullopt);
      if (onSelect) onSelect(selected_);
    }
  }
}

bool PlateInteraction::pickable(const Ray& ray) const { return scene_.pick(ray, selected_).has_value(); }

bool PlateInteraction::wheel(const Ray& ray, int angleDelta) {
  if (!selected_ || angleDelta == 0) return false;
  const std::optional<PickHit> hit = scene_.pick(ray, selected_);
  if (!hit || hit->id != *selected_) return false;
  // Whole notches scale; finer wheels gather their steps until they make one.
  wheelRest_ += angleDelta;
  // With angleDelta 180 on a rest of 0, one factor of 1.06 is raised and 60 remains. A following
  // 60 reaches 120 for the next step.
  while (std::abs(wheelRest_) >= 120) {
    const bool away = wheelRest_ > 0;
    wheelRest_ += away ? -120 : 120;
    if (onScale) onScale(*selected_, away ? kWheelScale : 1 / kWheelScale);
  }
  return true;
}

std::optional<Outline> PlateInteraction::outline() const {
  if (!selected_) return std::nullopt;
  const ElementBounds* b = scene_.bounds(*selected_);
  if (!b) return std::nullopt;
  // While the selected element is dragged, its bounds still hold the old centre, so the
  // displacement is added here.
  const bool dragged = drag_ && drag_->id == *selected_;
  const double cx = b->cx + (dragged ? drag_->dx : 0);
  const double cy = b->cy + (dragged ? drag_->dy : 0);
  const double hw = b->w / 2 + kOutlineMargin;
  const double hh = b->h / 2 + kOutlineMargin;
  return Outline{scene_.surfaceZ() + kOutlineLift, float(cx - hw), float(cy - hh), float(cx + hw), float(cy + hh)};
}

}  // namespace kantholz::ui::preview
