/*
 * Bakes placed meshes into world space and gathers them in per-chunk buffers, then turns those
 * buffers into scene objects. Each add() appends to a drawn batch and, for solid pieces, to the
 * chunk's collision triangles as well. finish() runs after the adds, moves the buffers into meshes
 * and colliders, and empties them.
 */
#include "engine/level/standard/static_geometry.h"

#include <cmath>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"

namespace engine::level {

void StaticGeometry::add(const Mesh& mesh, const Mat4& world, const std::shared_ptr<Material>& material, bool solid,
                         bool cast_shadows) {
  if (mesh.vertices.empty()) return;
  ++pieces_;
  std::vector<Vec3> placed;
  placed.reserve(mesh.vertices.size());
  Vec3 lo{1e30f}, hi{-1e30f};
  for (const Vec3& v : mesh.vertices) {
    placed.push_back(Vec3(world * Vec4(v, 1.0f)));
    lo = glm::min(lo, placed.back());
    hi = glm::max(hi, placed.back());
  }
  const Vec3 c = (lo + hi) * 0.5f;
  // floor, not a plain cast, keeps negative coordinates apart: a centre at x = -10 gives -0.08 and
  // so chunk -1, where truncation would give 0.
  const int cx = static_cast<int>(std::floor(c.x / kChunk)), cz = static_cast<int>(std::floor(c.z / kChunk));

  // A known material keeps its number, since emplace leaves an existing entry alone; a new one
  // gets the next, from 0.
  const int order = material_order_.emplace(material.get(), static_cast<int>(material_order_.size())).first->second;
  Drawn& d = drawn_[Key{cx, cz, order, cast_shadows}];
  if (!d.material) d.material = material;
  // Taken before the vertices are appended, so the piece's indices can be shifted past those
  // already in the batch.
  const auto base = static_cast<std::uint32_t>(d.mesh.vertices.size());
  // The inverse transpose keeps normals perpendicular to their surfaces under non-uniform scale.
  const glm::mat3 normal_matrix = glm::transpose(glm::inverse(glm::mat3(world)));
  d.mesh.vertices.insert(d.mesh.vertices.end(), placed.begin(), placed.end());
  for (std::size_t i = 0; i < mesh.vertices.size(); ++i)
    d.mesh.normals.push_back(i < mesh.normals.size() ? glm::normalize(normal_matrix * mesh.normals[i]) : Vec3{0, 1, 0});
  // A mirroring placement turns the triangles inside out; wind them back.
  const bool mirrored = glm::determinant(glm::mat3(world)) < 0;
  for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
    d.mesh.indices.push_back(base + mesh.indices[i]);
    d.mesh.indices.push_back(base + mesh.indices[mirrored ? i + 2 : i + 1]);
    d.mesh.indices.push_back(base + mesh.indices[mirrored ? i + 1 : i + 2]);
  }
  if (!solid) return;
  // Collision ignores material and shadows, so it has its own vertex list and index base.
  Solid& s = solid_[{cx, cz}];
  const auto sbase = static_cast<std::uint32_t>(s.vertices.size());
  s.vertices.insert(s.vertices.end(), placed.begin(), placed.end());
  for (std::uint32_t idx : mesh.indices) s.indices.push_back(sbase + idx);
}

void StaticGeometry::finish(Build& b) {
  if (drawn_.empty() && solid_.empty()) return;
  Engine& e = b.engine();
  SceneObject& root = e.create_object("Static Geometry");
  std::map<std::pair<int, int>, SceneObject*> chunks;
  auto chunk = [&](int x, int z) -> SceneObject& {
    // A reference into the map, so the object created below is remembered for later calls with the
    // same chunk.
    SceneObject*& c = chunks[{x, z}];
    if (!c) c = &e.create_object("Chunk " + std::to_string(x) + "," + std::to_string(z), &root);
    return *c;
  };
  for (auto& [key, d] : drawn_) {
    SceneObject& part = e.create_object(d.material->name, &chunk(key.x, key.z));
    auto mesh = std::make_shared<Mesh>(std::move(d.mesh));
    mesh->name = part.name();
    mesh->recalculate_bounds();
    mesh->changed();
    part.add_component<MeshHolder>(std::move(mesh));
    auto& r = part.add_component<Renderer>();
    r.set_material(d.material);
    r.cast_shadows = key.shadows;
  }
  for (auto& [key, s] : solid_)
    chunk(key.first, key.second).add_component<MeshCollider>().set_triangles(std::move(s.vertices), std::move(s.indices));
  // The buffers were moved from; clearing them makes another finish() without new pieces return
  // early. The piece count stays.
  drawn_.clear();
  solid_.clear();
  material_order_.clear();
}

}  // namespace engine::level
