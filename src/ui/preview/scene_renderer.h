// Draws one frame of the preview scene with OpenGL 3.3 core: the shadow
// pass when the meshes changed, then background, bed, model, grid and the
// overlays. Used for the widget's frames and for offscreen thumbnails.
#pragma once

#include <QMatrix4x4>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLShaderProgram>
#include <QSize>
#include <QVector2D>

#include <functional>
#include <memory>
#include <vector>

#include "editor/preview_model.h"
#include "ui/preview/camera.h"
#include "ui/preview/mesh_buffers.h"
#include "ui/preview/scene.h"
#include "ui/preview/shadow_pass.h"

namespace kantholz::ui::preview {

struct Frame {
  CameraPose camera;
  QSize pixels;            // the target's size in device pixels
  float aspect = 1;        // of the picture (logical size)
  bool background = true;  // the stage's gradient; else transparent
  bool bed = true;
  bool shadows = true;                          // the key light's shadow map; off only for comparisons
  QVector3D modelOrigin;                        // (-w/2, -h/2, 0)
  std::function<QVector2D(std::size_t)> shift;  // of a display entry (a drag)
  std::vector<LineVertex> overlay;              // outline and guides, drawn last without depth test
};

class SceneRenderer {
 public:
  explicit SceneRenderer(QOpenGLFunctions_3_3_Core& gl);
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  // All of these need the context current. initialize returns false (with
  // the reason in `error`) when a shader does not compile.
  bool initialize(QString* error = nullptr);
  void release();
  bool initialized() const { return initialized_; }

  void setModel(const editor::PreviewModel* model);
  // A mesh moved without a new model: the shadows are drawn again.
  void invalidateShadows() { shadowsDirty_ = true; }
  // Draws into the framebuffer `target`.
  void render(const Frame& frame, GLuint target);

  const MeshBuffers& buffers() const { return buffers_; }

 private:
  void renderShadows(const Frame& frame);
  void drawSolid(const GpuMesh& mesh, QVector3D translation, QVector3D color, float roughness, float metalness);
  void drawLines(const std::vector<LineVertex>& lines, GLuint vao, GLuint vbo, bool dynamic);
  QMatrix4x4 translation(QVector3D t) const;

  QOpenGLFunctions_3_3_Core& gl_;
  bool initialized_ = false;
  std::unique_ptr<QOpenGLShaderProgram> meshProgram_;
  std::unique_ptr<QOpenGLShaderProgram> depthProgram_;
  std::unique_ptr<QOpenGLShaderProgram> lineProgram_;
  std::unique_ptr<QOpenGLShaderProgram> backgroundProgram_;
  MeshBuffers buffers_;
  ShadowPass shadows_;
  bool shadowsDirty_ = true;
  const editor::PreviewModel* model_ = nullptr;
  GpuMesh bed_;
  GLuint gridVao_ = 0, gridVbo_ = 0;
  GLsizei gridCount_ = 0;
  GLuint overlayVao_ = 0, overlayVbo_ = 0;
  GLuint emptyVao_ = 0;  // the background's triangle comes from gl_VertexID
};

}  // namespace kantholz::ui::preview
