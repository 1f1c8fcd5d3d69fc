#include "vkt/skidmarks.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/physics/wheel.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "vkt/wheel_collider.h"

using engine::Vec3;

void VKT_Skidmarks::on_start() {
  for (VKT_WheelCollider* w : object().get_components_in_children<VKT_WheelCollider>(true))
    trails_.push_back({engine::Ref<VKT_WheelCollider>(w), false, {0, 0, 0}});
  engine::SceneObject& o = engine::create_object("Skidmarks");
  o.add_component<engine::MeshHolder>(std::make_shared<engine::Mesh>());
  o.add_component<engine::Renderer>().set_material(
      engine::Material::make("Skidmark", {0.05f, 0.05f, 0.05f, 0.6f}, engine::MaterialLook::Glass));
  marksObject_ = o;
}

void VKT_Skidmarks::on_destroy() {
  if (engine::SceneObject* o = marksObject_.get(); o && !o->marked_for_destroy())
    o->engine().destroy(*o, 30.0f);  // the marks outlive the car for a while
}

void VKT_Skidmarks::on_physics_step() {
  for (Trail& t : trails_) {
    const VKT_WheelCollider* w = t.wheel.get();
    const engine::PhysicsWheel* pw = w ? w->WheelCollider() : nullptr;
    engine::WheelHit hit;
    const bool slipping = pw && pw->get_ground_hit(hit) &&
                          (std::fabs(hit.forward_slip) > forwardSlipThreshold ||
                           std::fabs(hit.sideways_slip) > sidewaysSlipThreshold);
    if (!slipping) {
      t.down = false;
      continue;
    }
    const Vec3 p = hit.point + hit.normal * 0.02f;
    if (!t.down) {
      t.down = true;
      t.last = p;
      continue;
    }
    const Vec3 along = p - t.last;
    if (glm::length(along) < minSegment) continue;
    Vec3 side = glm::cross(hit.normal, along);
    const float len = glm::length(side);
    if (len < 1e-6f) continue;
    side *= width * 0.5f / len;
    const Mark m{t.last - side, t.last + side, p - side, p + side};
    if (marks_.size() < maxMarks) marks_.push_back(m);
    else marks_[next_++ % maxMarks] = m;
    t.last = p;
    dirty_ = true;
  }
  if (dirty_) Rebuild();
}

void VKT_Skidmarks::Rebuild() {
  dirty_ = false;
  engine::SceneObject* o = marksObject_.get();
  engine::MeshHolder* h = o ? o->get_component<engine::MeshHolder>() : nullptr;
  if (!h) return;
  engine::Mesh& mesh = h->own_mesh();
  std::vector<Vec3> v;
  v.reserve(marks_.size() * 4);
  mesh.indices.clear();
  for (const Mark& m : marks_) {
    const auto base = static_cast<std::uint32_t>(v.size());
    v.insert(v.end(), {m.a0, m.a1, m.b1, m.b0});
    mesh.indices.insert(mesh.indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
  }
  mesh.set_vertices(std::move(v));
  mesh.recalculate_normals();
  mesh.recalculate_bounds();
}
