#pragma once
// Static geometry merged per chunk: the boxes, discs, lots, buildings and roads of a level that
// never move are gathered at load into one mesh per chunk (kChunk metres square, seen from above)
// and material, and their solid parts into one static triangle-mesh collider per chunk. A city of
// thousands of kerbs, lane markings and blocks then costs what its triangles cost instead of a
// few thousand objects.
//
// A piece goes to the chunk that holds the centre of its bounds; a piece never straddles two
// chunks' objects, so chunk bounds overlap a little where pieces cross a chunk line. Long road
// segments are cut into pieces no longer than a chunk before they are added.
//
// The merged objects: "Static Geometry" (root) > "Chunk X,Z" (with the MeshCollider when any
// piece of the chunk is solid) > one child per material, named after it, with its mesh and
// renderer.

#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "engine/level/level.h"
#include "engine/render/mesh.h"

namespace engine::level {

class StaticGeometry : public SharedState {
 public:
  static constexpr float kChunk = 128.0f;  // metres

  // Adds `mesh` placed by `world`, drawn with `material`; `solid` pieces also collide.
  void add(const Mesh& mesh, const Mat4& world, const std::shared_ptr<Material>& material, bool solid,
           bool cast_shadows);
  void finish(Build& b) override;

  std::size_t pieces() const { return pieces_; }

 private:
  // Materials by order of first use, so that the chunks' objects (and the physics world's
  // static objects) come in the same order on every run.
  struct Key {
    int x, z;
    int material;
    bool shadows;
    bool operator<(const Key& o) const {
      return std::tie(x, z, material, shadows) < std::tie(o.x, o.z, o.material, o.shadows);
    }
  };
  struct Drawn {
    std::shared_ptr<Material> material;
    Mesh mesh;
  };
  struct Solid {
    std::vector<Vec3> vertices;
    std::vector<std::uint32_t> indices;
  };
  std::map<Key, Drawn> drawn_;
  std::map<const Material*, int> material_order_;
  std::map<std::pair<int, int>, Solid> solid_;
  std::size_t pieces_ = 0;
};

}  // namespace engine::level
