#pragma once
// Mesh: triangles with per-vertex positions, normals, colours and UVs. Meshes are shared until a
// component asks for its own copy (see MeshHolder); `version` grows on every change so that the
// renderer knows when to upload again.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace engine {

struct Bounds {
  Vec3 min{0, 0, 0};
  Vec3 max{0, 0, 0};
  Vec3 center() const { return (min + max) * 0.5f; }
  Vec3 size() const { return max - min; }
};

class Mesh {
 public:
  std::string name;
  std::vector<Vec3> vertices;
  std::vector<Vec3> normals;      // empty or one per vertex
  std::vector<Vec4> colors;       // empty or one per vertex
  std::vector<Vec2> uvs;          // empty or one per vertex
  std::vector<std::uint32_t> indices;  // triangles, three per face
  // Sub-meshes: ranges of `indices`, one per material of the renderer. Empty: one sub-mesh.
  struct SubMesh {
    std::uint32_t first = 0, count = 0;
  };
  std::vector<SubMesh> submeshes;

  // Vertex access that marks the mesh changed.
  void set_vertices(std::vector<Vec3> v) {
    vertices = std::move(v);
    changed();
  }
  // Flat or smooth normals from the triangles (area weighted).
  void recalculate_normals();
  void recalculate_bounds();
  const Bounds& bounds() const { return bounds_; }
  void changed() { ++version_; }
  std::uint64_t version() const { return version_; }
  std::size_t triangle_count() const { return indices.size() / 3; }

  // Appends another mesh's geometry transformed by m (building blocks for generated content).
  void append(const Mesh& other, const Mat4& m = Mat4(1.0f), const Vec4* tint = nullptr);

 private:
  Bounds bounds_;
  std::uint64_t version_ = 1;
};

}  // namespace engine
