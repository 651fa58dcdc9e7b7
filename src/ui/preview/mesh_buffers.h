// The model's meshes on the GPU: one vertex array per display entry, kept
// across models for entries that show the same solid (equal non-zero keys).
#pragma once

#include <QOpenGLFunctions_3_3_Core>

#include <cstdint>
#include <vector>

#include "editor/preview_model.h"
#include "ui/preview/scene.h"

namespace kantholz::ui::preview {

struct GpuMesh {
  GLuint vao = 0;
  GLuint vbo = 0;
  GLsizei count = 0;  // vertices; 0 for a ghost, which is never drawn
  std::uint64_t key = 0;
};

// Vertex array for flat vertices: position at location 0, packed normal at 1.
GpuMesh uploadFlatVertices(QOpenGLFunctions_3_3_Core& gl, const std::vector<FlatVertex>& vertices);
void releaseMesh(QOpenGLFunctions_3_3_Core& gl, GpuMesh& mesh);

class MeshBuffers {
 public:
  // Needs the context current in every call.
  explicit MeshBuffers(QOpenGLFunctions_3_3_Core& gl) : gl_(gl) {}
  MeshBuffers(const MeshBuffers&) = delete;
  MeshBuffers& operator=(const MeshBuffers&) = delete;

  // One entry per display entry of the model, in its order. Buffers of
  // the previous model whose key comes again are kept; the rest are
  // released at once.
  void sync(const editor::PreviewModel* model);
  void release();
  const std::vector<GpuMesh>& meshes() const { return meshes_; }
  std::size_t reused() const { return reused_; }  // by the last sync

 private:
  QOpenGLFunctions_3_3_Core& gl_;
  std::vector<GpuMesh> meshes_;
  std::size_t reused_ = 0;
};

}  // namespace kantholz::ui::preview
