#pragma once
// MeshHolder holds the mesh an object shows (shared, or its own copy on request); Renderer draws
// it with one shared material per sub-mesh.

#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace engine {

class MeshHolder : public Component {
 public:
  MeshHolder() = default;
  explicit MeshHolder(std::shared_ptr<Mesh> m) : mesh_(std::move(m)) {}

  // The mesh as shared with other holders: read it, never write it.
  const std::shared_ptr<Mesh>& shared_mesh() const { return mesh_; }
  void set_shared_mesh(std::shared_ptr<Mesh> m) {
    mesh_ = std::move(m);
    owns_copy_ = false;
  }
  // This holder's own copy, made on the first call; writes to it show on this object only.
  Mesh& own_mesh() {
    if (!owns_copy_ && mesh_) {
      mesh_ = std::make_shared<Mesh>(*mesh_);
      owns_copy_ = true;
    } else if (!mesh_) {
      mesh_ = std::make_shared<Mesh>();
      owns_copy_ = true;
    }
    return *mesh_;
  }
  bool owns_copy() const { return owns_copy_; }

 private:
  std::shared_ptr<Mesh> mesh_;
  bool owns_copy_ = false;
};

class Renderer : public Component {
 public:
  std::vector<std::shared_ptr<Material>> materials;
  bool cast_shadows = true;

  const std::shared_ptr<Material>& material() const {
    static const std::shared_ptr<Material> none;
    return materials.empty() ? none : materials.front();
  }
  void set_material(std::shared_ptr<Material> m) {
    if (materials.empty()) materials.push_back(std::move(m));
    else materials[0] = std::move(m);
  }
};

}  // namespace engine
