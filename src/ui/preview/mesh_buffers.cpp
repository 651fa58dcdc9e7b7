/*
 * Manages the preview's meshes in GPU memory. uploadFlatVertices builds a vertex array and buffer
 * from flat vertices, and releaseMesh deletes them. MeshBuffers::sync maps the old meshes by key,
 * reuses a buffer for each new display entry whose key matches, uploads the rest, and then deletes
 * whatever no entry took. Ghost entries get an empty mesh with no GL objects.
 */
#include "ui/preview/mesh_buffers.h"

#include <unordered_map>

namespace kantholz::ui::preview {

GpuMesh uploadFlatVertices(QOpenGLFunctions_3_3_Core& gl, const std::vector<FlatVertex>& vertices) {
  GpuMesh mesh;
  mesh.count = static_cast<GLsizei>(vertices.size());
  gl.glGenVertexArrays(1, &mesh.vao);
  gl.glGenBuffers(1, &mesh.vbo);
  gl.glBindVertexArray(mesh.vao);
  gl.glBindBuffer(GL_ARRAY_BUFFER, mesh.vbo);
  gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(FlatVertex)), vertices.data(), GL_STATIC_DRAW);
  gl.glEnableVertexAttribArray(0);
  gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(FlatVertex), nullptr);
  gl.glEnableVertexAttribArray(1);
  // Normals are packed four signed components to 32 bits and read back normalised to [−1, 1], at
  // the normal member's offset within each vertex.
  gl.glVertexAttribPointer(1, 4, GL_INT_2_10_10_10_REV, GL_TRUE, sizeof(FlatVertex),
                           reinterpret_cast<const void*>(offsetof(FlatVertex, normal)));
  gl.glBindVertexArray(0);
  gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
  return mesh;
}

void releaseMesh(QOpenGLFunctions_3_3_Core& gl, GpuMesh& mesh) {
  // Zero names are skipped, so empty ghost meshes pass through harmlessly.
  if (mesh.vbo) gl.glDeleteBuffers(1, &mesh.vbo);
  if (mesh.vao) gl.glDeleteVertexArrays(1, &mesh.vao);
  mesh = {};
}

void MeshBuffers::sync(const editor::PreviewModel* model) {
  std::unordered_map<std::uint64_t, GpuMesh> previous;
  std::vector<GpuMesh> unkeyed;
  for (GpuMesh& mesh : meshes_) {
    // Only the first mesh of each non-zero key can be reused. Key 0 and repeated keys go to the
    // release list.
    if (mesh.key != 0 && !previous.count(mesh.key))
      previous.emplace(mesh.key, mesh);
    else
      unkeyed.push_back(mesh);
  }
  meshes_.clear();
  reused_ = 0;
  if (model) {
    meshes_.reserve(model->meshes.size());
    for (const editor::PreviewMesh& entry : model->meshes) {
      if (entry.ghost) {
        meshes_.push_back(GpuMesh{0, 0, 0, 0});
        continue;
      }
      const auto kept = entry.key != 0 ? previous.find(entry.key) : previous.end();
      if (kept != previous.end()) {
        meshes_.push_back(kept->second);
        // Erasing the entry means a key repeated in the new model gets its own upload for the
        // second entry.
        previous.erase(kept);
        ++reused_;
        continue;
      }
      GpuMesh mesh = uploadFlatVertices(gl_, flatVertices(entry.mesh));
      mesh.key = entry.key;
      meshes_.push_back(mesh);
    }
  }
  // Released only after the new uploads. Example: old keys {7, 9, 0} and new keys {9, 12}: 9 is
  // kept, 12 is uploaded, 7 and the unkeyed mesh are freed, and reused_ is 1.
  for (auto& [key, mesh] : previous) releaseMesh(gl_, mesh);
  for (GpuMesh& mesh : unkeyed) releaseMesh(gl_, mesh);
}

void MeshBuffers::release() {
  for (GpuMesh& mesh : meshes_) releaseMesh(gl_, mesh);
  meshes_.clear();
}

}  // namespace kantholz::ui::preview
