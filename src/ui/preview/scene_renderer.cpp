/*
 * Draws the preview on the GPU: four shader programs, the mesh buffers, the shadow map, the static
 * bed and grid, and a streamed overlay buffer. initialize must run with the context current before
 * render; release frees it all so that initialize can run again. setModel keeps the model pointer
 * and syncs the mesh buffers. render redraws the shadow map only when it is dirty and
 * frame.shadows is set, then draws the colour pass in a fixed order: background, opaque bed and
 * meshes, blended grid, and overlays without depth test. shadowsDirty_ is the flag shared by
 * setModel, invalidateShadows and renderShadows.
 */
#include "ui/preview/scene_renderer.h"

namespace kantholz::ui::preview {

namespace {

// Loads name.vert and name.frag from Qt resources and links them. On any failure the program is
// dropped, and error, if given, receives the name and the log.
std::unique_ptr<QOpenGLShaderProgram> loadProgram(const QString& name, QString* error) {
  auto program = std::make_unique<QOpenGLShaderProgram>();
  const QString base = QStringLiteral(":/preview/shaders/") + name;
  if (!program->addShaderFromSourceFile(QOpenGLShader::Vertex, base + ".vert") ||
      !program->addShaderFromSourceFile(QOpenGLShader::Fragment, base + ".frag") || !program->link()) {
    if (error) *error = name + ": " + program->log();
    return nullptr;
  }
  return program;
}

}  // namespace

SceneRenderer::SceneRenderer(QOpenGLFunctions_3_3_Core& gl) : gl_(gl), buffers_(gl), shadows_(gl) {}

SceneRenderer::~SceneRenderer() = default;

bool SceneRenderer::initialize(QString* error) {
  if (initialized_) return true;
  // All four are loaded before the check, so error ends up with the log of the last program that
  // failed; then nothing below runs and initialized_ stays false.
  meshProgram_ = loadProgram("mesh", error);
  depthProgram_ = loadProgram("depth", error);
  lineProgram_ = loadProgram("line", error);
  backgroundProgram_ = loadProgram("background", error);
  if (!meshProgram_ || !depthProgram_ || !lineProgram_ || !backgroundProgram_) return false;

  GLint previous = 0;
  // ShadowPass::create leaves its own framebuffer bound, so the binding in effect, which need not
  // be 0, is saved and restored afterwards.
  gl_.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  shadows_.create();
  gl_.glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));

  bed_ = uploadFlatVertices(gl_, bedVertices());
  const std::vector<LineVertex> grid = gridLines();
  gridCount_ = GLsizei(grid.size());
  // Both line VAOs get the same attribute layout. Only the grid's buffer is filled here, since its
  // lines never change; the overlay buffer is filled on each frame in drawLines.
  for (GLuint* vao : {&gridVao_, &overlayVao_}) {
    GLuint* vbo = vao == &gridVao_ ? &gridVbo_ : &overlayVbo_;
    gl_.glGenVertexArrays(1, vao);
    gl_.glGenBuffers(1, vbo);
    gl_.glBindVertexArray(*vao);
    gl_.glBindBuffer(GL_ARRAY_BUFFER, *vbo);
    if (vao == &gridVao_)
      gl_.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(grid.size() * sizeof(LineVertex)), grid.data(), GL_STATIC_DRAW);
    gl_.glEnableVertexAttribArray(0);
    // The position sits at offset 0 and the colour right after the QVector3D, as in LineVertex,
    // with a stride of one LineVertex.
    gl_.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(LineVertex), nullptr);
    gl_.glEnableVertexAttribArray(1);
    gl_.glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(LineVertex),
                              reinterpret_cast<const void*>(sizeof(QVector3D)));
  }
  // A core profile draws only with a VAO bound, even when no attributes are used; this one stays
  // empty.
  gl_.glGenVertexArrays(1, &emptyVao_);
  gl_.glBindVertexArray(0);
  gl_.glBindBuffer(GL_ARRAY_BUFFER, 0);
  initialized_ = true;
  // The new shadow map is empty, so the first render with shadows must draw it.
  shadowsDirty_ = true;
  return true;
}

void SceneRenderer::release() {
  if (!initialized_) return;
  buffers_.release();
  shadows_.release();
  releaseMesh(gl_, bed_);
  for (GLuint* vbo : {&gridVbo_, &overlayVbo_})
    if (*vbo) gl_.glDeleteBuffers(1, vbo);
  for (GLuint* vao : {&gridVao_, &overlayVao_, &emptyVao_})
    if (*vao) gl_.glDeleteVertexArrays(1, vao);
  // The names are reset to 0 so that a second release skips them and a new initialize starts
  // clean.
  gridVbo_ = overlayVbo_ = gridVao_ = overlayVao_ = emptyVao_ = 0;
  meshProgram_.reset();
  depthProgram_.reset();
  lineProgram_.reset();
  backgroundProgram_.reset();
  initialized_ = false;
}

// Only the pointer is kept, so the model must outlive every render that uses it. The buffers
// follow the new meshes, and the shadows are marked for redrawing.
void SceneRenderer::setModel(const editor::PreviewModel* model) {
  model_ = model;
  buffers_.sync(model);
  shadowsDirty_ = true;
}

QMatrix4x4 SceneRenderer::translation(QVector3D t) const {
  QMatrix4x4 m;
  m.translate(t);
  return m;
}

// Only the meshes are drawn from the light, at the same offsets as in the colour pass; the bed
// receives shadows but casts none. The caller binds its own framebuffer afterwards.
void SceneRenderer::renderShadows(const Frame& frame) {
  shadows_.begin();
  depthProgram_->bind();
  depthProgram_->setUniformValue("uLightViewProjection", lightViewProjection());
  gl_.glEnable(GL_DEPTH_TEST);
  gl_.glDepthMask(GL_TRUE);
  gl_.glDepthFunc(GL_LESS);
  // The faces turned away from the light cast the shadows: the lit faces
  // then never shadow themselves.
  gl_.glEnable(GL_CULL_FACE);
  gl_.glCullFace(GL_FRONT);
  const std::vector<GpuMesh>& meshes = buffers_.meshes();
  for (std::size_t i = 0; i < meshes.size(); ++i) {
    if (meshes[i].count == 0) continue;
    // shift gives a display entry's drag offset in x and y; without it every mesh sits at
    // modelOrigin. The map is redrawn only when dirty, so a drag must call invalidateShadows for
    // the shadows to follow.
    const QVector2D s = frame.shift ? frame.shift(i) : QVector2D();
    depthProgram_->setUniformValue("uModel", translation(frame.modelOrigin + QVector3D(s, 0)));
    gl_.glBindVertexArray(meshes[i].vao);
    gl_.glDrawArrays(GL_TRIANGLES, 0, meshes[i].count);
  }
  // Restores back-face culling for the colour pass.
  gl_.glCullFace(GL_BACK);
  shadowsDirty_ = false;
}

void SceneRenderer::drawSolid(const GpuMesh& mesh, QVector3D t, QVector3D color, float roughness, float metalness) {
  meshProgram_->setUniformValue("uModel", translation(t));
  meshProgram_->setUniformValue("uBaseColor", color);
  meshProgram_->setUniformValue("uRoughness", roughness);
  meshProgram_->setUniformValue("uMetalness", metalness);
  gl_.glBindVertexArray(mesh.vao);
  gl_.glDrawArrays(GL_TRIANGLES, 0, mesh.count);
}

// Draws from vao; with dynamic set, the lines are first uploaded into vbo, replacing its storage
// on each call. Unbinding GL_ARRAY_BUFFER afterwards does not change the VAO, which recorded the
// buffer at setup.
void SceneRenderer::drawLines(const std::vector<LineVertex>& lines, GLuint vao, GLuint vbo, bool dynamic) {
  if (lines.empty()) return;
  gl_.glBindVertexArray(vao);
  if (dynamic) {
    gl_.glBindBuffer(GL_ARRAY_BUFFER, vbo);
    gl_.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(lines.size() * sizeof(LineVertex)), lines.data(), GL_STREAM_DRAW);
    gl_.glBindBuffer(GL_ARRAY_BUFFER, 0);
  }
  gl_.glDrawArrays(GL_LINES, 0, GLsizei(lines.size()));
}

void SceneRenderer::render(const Frame& frame, GLuint target) {
  if (!initialized_) return;
  // With frame.shadows off the old map is left alone, and uReceiveShadow below turns the lookup
  // off.
  if (frame.shadows && shadowsDirty_) renderShadows(frame);

  gl_.glBindFramebuffer(GL_FRAMEBUFFER, target);
  // The viewport is in device pixels, while the projection takes frame.aspect from the logical
  // size.
  gl_.glViewport(0, 0, frame.pixels.width(), frame.pixels.height());
  gl_.glDisable(GL_BLEND);
  gl_.glDepthMask(GL_TRUE);
  // Alpha 0 leaves the target transparent wherever nothing is drawn, which the thumbnail
  // composition needs when the background is off.
  gl_.glClearColor(0, 0, 0, 0);
  gl_.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  if (frame.background) {
    // The gradient is a full-screen triangle behind everything, drawn without depth test so it
    // leaves the cleared depth untouched.
    gl_.glDisable(GL_DEPTH_TEST);
    backgroundProgram_->bind();
    backgroundProgram_->setUniformValue("uViewport", QVector2D(frame.pixels.width(), frame.pixels.height()));
    const QVector4D centre = displayColor(kBackgroundCentre);
    const QVector4D edge = displayColor(kBackgroundEdge);
    backgroundProgram_->setUniformValue("uCentreColor", centre.toVector3D());
    backgroundProgram_->setUniformValue("uEdgeColor", edge.toVector3D());
    gl_.glBindVertexArray(emptyVao_);
    gl_.glDrawArrays(GL_TRIANGLES, 0, 3);
  }

  const QMatrix4x4 viewProjection = projectionMatrix(frame.aspect) * viewMatrix(frame.camera);
  gl_.glEnable(GL_DEPTH_TEST);
  gl_.glDepthFunc(GL_LESS);
  gl_.glEnable(GL_CULL_FACE);
  gl_.glCullFace(GL_BACK);

  meshProgram_->bind();
  meshProgram_->setUniformValue("uViewProjection", viewProjection);
  meshProgram_->setUniformValue("uShadowMatrix", shadowMatrix());
  meshProgram_->setUniformValue("uCameraPosition", frame.camera.position);
  // The hemisphere tints are linearized and scaled by its intensity; the key and fill lights are
  // directions from the origin toward their positions, with white radiance.
  meshProgram_->setUniformValue("uSkyColor", linearColor(kSkyColor) * kHemisphereIntensity);
  meshProgram_->setUniformValue("uGroundColor", linearColor(kGroundColor) * kHemisphereIntensity);
  meshProgram_->setUniformValue("uKeyDirection", kKeyLightPosition.normalized());
  meshProgram_->setUniformValue("uKeyRadiance", QVector3D(1, 1, 1) * kKeyLightIntensity);
  meshProgram_->setUniformValue("uFillDirection", kFillLightPosition.normalized());
  meshProgram_->setUniformValue("uFillRadiance", QVector3D(1, 1, 1) * kFillLightIntensity);
  meshProgram_->setUniformValue("uShadowBias", kShadowBias);
  // The sampler reads texture unit 0, where the shadow map is bound next.
  meshProgram_->setUniformValue("uShadowMap", 0);
  meshProgram_->setUniformValue("uReceiveShadow", frame.shadows);
  gl_.glActiveTexture(GL_TEXTURE0);
  gl_.glBindTexture(GL_TEXTURE_2D, shadows_.texture());

  if (frame.bed) drawSolid(bed_, {}, linearColor(kBedColor), kBedRoughness, kBedMetalness);
  const std::vector<GpuMesh>& meshes = buffers_.meshes();
  // Stops at the shorter of the GPU meshes and the model's meshes, so the colour lookup stays in
  // range; a null model draws no meshes.
  for (std::size_t i = 0; i < meshes.size() && model_ && i < model_->meshes.size(); ++i) {
    if (meshes[i].count == 0) continue;
    const QVector2D s = frame.shift ? frame.shift(i) : QVector2D();
    drawSolid(meshes[i], frame.modelOrigin + QVector3D(s, 0), linearColor(model_->meshes[i].color), kModelRoughness,
              kModelMetalness);
  }
  gl_.glDisable(GL_CULL_FACE);

  gl_.glEnable(GL_BLEND);
  // Colour blends by source alpha, while alpha accumulates coverage (one plus the rest of the
  // destination), so the target's alpha stays usable for the transparent thumbnail.
  gl_.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  lineProgram_->bind();
  lineProgram_->setUniformValue("uViewProjection", viewProjection);
  if (frame.bed) {
    // The grid is still depth-tested, so the model hides it, but it writes no depth, so its
    // translucent lines never block later drawing.
    gl_.glDepthMask(GL_FALSE);
    gl_.glBindVertexArray(gridVao_);
    gl_.glDrawArrays(GL_LINES, 0, gridCount_);
  }
  // Outline and guides: never hidden by the model.
  gl_.glDisable(GL_DEPTH_TEST);
  drawLines(frame.overlay, overlayVao_, overlayVbo_, true);

  // Depth writes, blending, VAO and texture are put back, so the next clear and any other drawing
  // start from a known state.
  gl_.glDepthMask(GL_TRUE);
  gl_.glDisable(GL_BLEND);
  gl_.glBindVertexArray(0);
  gl_.glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace kantholz::ui::preview
