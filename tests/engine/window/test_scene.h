#pragma once
// A small scene for the window tests and the render bench: flat-shaded boxes on a ground plane,
// a camera, a sun and a sky.

#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "engine/render/lighting.h"
#include "engine/render/renderer.h"

namespace window_test {

using engine::Vec3;
using engine::Vec4;

// A box of the given size centred on the origin: 24 vertices, flat normals, 12 triangles.
inline std::shared_ptr<engine::Mesh> box_mesh(Vec3 size) {
  auto m = std::make_shared<engine::Mesh>();
  const Vec3 h = size * 0.5f;
  const Vec3 n[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const Vec3& f : n) {
    // Two axes across the face.
    const Vec3 u = std::abs(f.y) > 0.5f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    const Vec3 v = glm::cross(f, u);
    const auto base = static_cast<std::uint32_t>(m->vertices.size());
    for (int k = 0; k < 4; ++k) {
      const float a = (k == 1 || k == 2) ? 1.0f : -1.0f, b = (k >= 2) ? 1.0f : -1.0f;
      m->vertices.push_back((f + u * a + v * b) * h);
      m->normals.push_back(f);
    }
    for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m->indices.push_back(base + i);
  }
  m->recalculate_bounds();
  return m;
}

inline engine::SceneObject& add_mesh(engine::Engine& e, const std::string& name, std::shared_ptr<engine::Mesh> mesh,
                                     std::shared_ptr<engine::Material> mat, Vec3 pos,
                                     engine::SceneObject* parent = nullptr) {
  auto& o = e.create_object(name, parent);
  o.add_component<engine::MeshHolder>(std::move(mesh));
  o.add_component<engine::Renderer>().set_material(std::move(mat));
  o.node().set_local_position(pos);
  return o;
}

// Camera at (0, 2, 0) looking along +Z, 60° vertical field of view; a sun from behind the camera's
// left shoulder, pitched 50° down; a blue gradient sky; a 400 m grey ground at y = 0.
inline engine::Camera& basic_world(engine::Engine& e) {
  auto& cam_obj = e.create_object("Main Camera");
  cam_obj.node().set_position({0, 2, 0});
  auto& cam = cam_obj.add_component<engine::Camera>();
  auto& sun_obj = e.create_object("Sun");
  sun_obj.node().set_rotation(engine::euler(50, 30, 0));
  auto& sun = sun_obj.add_component<engine::Light>();
  sun.shadows = true;
  auto sky = engine::Material::make("Sky", {0.78f, 0.86f, 0.95f, 1}, engine::MaterialLook::Sky);
  sky->emission = {0.20f, 0.42f, 0.85f};
  e.lighting().sky = sky;
  add_mesh(e, "Ground", box_mesh({400, 0.2f, 400}), engine::Material::make("Road", {0.42f, 0.42f, 0.44f, 1}), {0, -0.1f, 0});
  return cam;
}

}  // namespace window_test
