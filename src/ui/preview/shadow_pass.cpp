/*
 * Builds and fills the key light's depth map. lightViewProjection looks from kKeyLightPosition at
 * the origin, with z up, through an orthographic box, and shadowMatrix maps that same space to
 * texture coordinates. ShadowPass owns the depth texture and its framebuffer. create must come
 * before begin, and begin leaves the map's framebuffer bound for the caller.
 */
#include "ui/preview/shadow_pass.h"

#include "ui/preview/scene.h"

namespace kantholz::ui::preview {

QMatrix4x4 lightViewProjection() {
  QMatrix4x4 projection;
  // The box spans -110..110 both ways across the view and 1 to 800 units in depth.
  projection.ortho(-kShadowExtent, kShadowExtent, -kShadowExtent, kShadowExtent, kShadowNear, kShadowFar);
  QMatrix4x4 view;
  view.lookAt(kKeyLightPosition, QVector3D(0, 0, 0), QVector3D(0, 0, 1));
  return projection * view;
}

QMatrix4x4 shadowMatrix() {
  QMatrix4x4 toTexture;
  // Applied right to left, scale first and then shift, so clip -1 maps to 0 and 1 maps to 1 on
  // each axis.
  toTexture.translate(0.5f, 0.5f, 0.5f);
  toTexture.scale(0.5f);
  return toTexture * lightViewProjection();
}

void ShadowPass::create() {
  gl_.glGenTextures(1, &texture_);
  gl_.glBindTexture(GL_TEXTURE_2D, texture_);
  // Storage only, with no data; each pass fills it.
  gl_.glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kShadowMapSize, kShadowMapSize, 0, GL_DEPTH_COMPONENT,
                   GL_UNSIGNED_INT, nullptr);
  // Linear filtering of a comparison sampler blends the four nearest
  // comparisons: softer edges for the same taps.
  gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // A lookup compares the given depth with the stored one and returns 1 when it is less or equal,
  // that is, lit.
  gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  gl_.glBindTexture(GL_TEXTURE_2D, 0);

  gl_.glGenFramebuffers(1, &framebuffer_);
  gl_.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  gl_.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture_, 0);
  // With no colour attachment, draw and read buffers are set to none so the depth-only framebuffer
  // is complete.
  gl_.glDrawBuffer(GL_NONE);
  gl_.glReadBuffer(GL_NONE);
}

void ShadowPass::release() {
  if (framebuffer_) gl_.glDeleteFramebuffers(1, &framebuffer_);
  if (texture_) gl_.glDeleteTextures(1, &texture_);
  framebuffer_ = texture_ = 0;
}

void ShadowPass::begin() {
  gl_.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  // The viewport must match the map, since the caller's viewport was sized for its own target.
  gl_.glViewport(0, 0, kShadowMapSize, kShadowMapSize);
  gl_.glClear(GL_DEPTH_BUFFER_BIT);
}

}  // namespace kantholz::ui::preview
