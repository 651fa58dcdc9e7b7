// The key light's shadow map: a 2048 × 2048 depth texture seen through an
// orthographic camera at the light. The light stands still, so the map is
// drawn again only when the meshes change, not when the camera moves.
#pragma once

#include <QMatrix4x4>
#include <QOpenGLFunctions_3_3_Core>

namespace kantholz::ui::preview {

// World -> the light's clip space.
QMatrix4x4 lightViewProjection();
// World -> shadow map texture coordinates (x, y) and depth (z), all 0..1.
QMatrix4x4 shadowMatrix();

class ShadowPass {
 public:
  explicit ShadowPass(QOpenGLFunctions_3_3_Core& gl) : gl_(gl) {}
  ShadowPass(const ShadowPass&) = delete;
  ShadowPass& operator=(const ShadowPass&) = delete;

  void create();   // context current
  void release();  // context current
  // Binds the map's framebuffer, clears it and sets the viewport; the
  // caller draws the casters and binds its own framebuffer again.
  void begin();
  GLuint texture() const { return texture_; }

 private:
  QOpenGLFunctions_3_3_Core& gl_;
  GLuint texture_ = 0;
  GLuint framebuffer_ = 0;
};

}  // namespace kantholz::ui::preview
