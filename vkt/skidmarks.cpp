/*
 * Records each wheel's marks as a ring of cross sections and draws them as one mesh per wheel.
 * on_start adds a wheel entry and a strip together, so one index serves both vectors. Each physics
 * step passes every wheel's ground hit, or null, to Track, which may end the slide or add a
 * section and flag the wheel dirty; Rebuild then runs once per flagged strip. A section's joined
 * flag decides whether a quad links it to the one before, so separate slides can share a strip.
 */
#include "vkt/skidmarks.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/physics/wheel.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "vkt/car_state.h"
#include "vkt/wheel_collider.h"

using engine::Vec3;

// 600 vertices give 300 sections. The floor of 2 keeps the ring's modulo off zero and a section
// distinct from its predecessor. Track and Rebuild both use this as the ring size, so
// maxVerticesPerWheel must not change once sections are laid.
std::size_t VKT_Skidmarks::Capacity() const { return std::max<std::size_t>(maxVerticesPerWheel / 2, 2); }

std::size_t VKT_Skidmarks::vertexCount(std::size_t wheel) const {
  return wheel < strips_.size() ? strips_[wheel].vertices.size() : 0;
}

std::size_t VKT_Skidmarks::quadCount(std::size_t wheel) const {
  if (wheel >= strips_.size()) return 0;
  const Strip& s = strips_[wheel];
  return static_cast<std::size_t>(std::count(s.joined.begin(), s.joined.end(), true));
}

engine::SceneObject* VKT_Skidmarks::marksObject(std::size_t wheel) const {
  return wheel < strips_.size() ? strips_[wheel].object.get() : nullptr;
}

void VKT_Skidmarks::on_start() {
  material_ = engine::Material::make("Skidmark", {1, 1, 1, 1}, engine::MaterialLook::Glass);
  material_->smoothness = 0.0f;
  for (VKT_WheelCollider* w : object().get_components_in_children<VKT_WheelCollider>(true)) {
    engine::SceneObject& o = engine::create_object("Skidmarks " + w->object().name());
    o.add_component<engine::MeshHolder>(std::make_shared<engine::Mesh>());
    auto& r = o.add_component<engine::Renderer>();
    r.set_material(material_);
    r.cast_shadows = false;
    wheels_.push_back(Wheel{w});
    Strip s;
    s.object = o;
    strips_.push_back(std::move(s));
  }
}

void VKT_Skidmarks::on_destroy() {
  for (Strip& s : strips_)
    if (engine::SceneObject* o = s.object.get(); o && !o->marked_for_destroy())
      o->engine().destroy(*o, 30.0f);  // the marks outlive the car for a while
}

void VKT_Skidmarks::on_physics_step() {
  if (!car_) car_ = get_component<VKT_CarState>();
  const VKT_CarState* car = car_.get();
  // Without a VKT_CarState the car does not count as idle. An idle car's wheels get null hits,
  // which end their strips.
  const bool idle = car && (!car->is_active_and_enabled() || car->isSleeping);
  for (std::size_t i = 0; i < wheels_.size(); ++i) {
    const VKT_WheelCollider* w = wheels_[i].wheel.get();
    const engine::PhysicsWheel* pw = w ? w->WheelCollider() : nullptr;
    engine::WheelHit hit;
    const bool grounded = !idle && pw && pw->is_active_and_enabled() && pw->get_ground_hit(hit);
    Track(i, grounded ? &hit : nullptr);
  }
  for (std::size_t i = 0; i < wheels_.size(); ++i)
    if (wheels_[i].dirty) {
      wheels_[i].dirty = false;
      Rebuild(strips_[i]);
    }
}

void VKT_Skidmarks::Track(std::size_t wheel, const engine::WheelHit* hit) {
  if (wheel >= strips_.size()) return;
  Wheel& w = wheels_[wheel];
  const float fs = hit ? std::fabs(hit->forward_slip) : 0.0f;
  const float ss = hit ? std::fabs(hit->sideways_slip) : 0.0f;
  if (!hit || !(fs > forwardSlipThreshold || ss > sidewaysSlipThreshold)) {
    w.down = false;
    return;
  }
  Strip& s = strips_[wheel];
  const Vec3 n = glm::length(hit->normal) > 1e-6f ? glm::normalize(hit->normal) : Vec3{0, 1, 0};
  const Vec3 p = hit->point + n * 0.02f;
  // last stays put on this return, so short moves add up: at 0.06 m a step, the third step reaches
  // 0.18 m and lays the next section.
  if (w.down && glm::length(p - s.last) < minSegment) return;  // still sliding, not far enough yet

  // Edges across the way the mark runs: the travel since the last section, or the wheel's
  // rolling direction for the first one.
  Vec3 along = w.down ? p - s.last : hit->forward_dir;
  // The cross product vanishes when the travel runs along the normal, hence the two fallback
  // directions.
  Vec3 side = glm::cross(n, along);
  if (glm::length(side) < 1e-6f) side = glm::cross(n, Vec3{0, 0, 1});
  if (glm::length(side) < 1e-6f) side = Vec3{1, 0, 0};
  side = glm::normalize(side) * (width * 0.5f);

  // Darker with the slip: 40 % of the colour's alpha at the threshold, all of it at 1.6 times.
  const float over = std::max(forwardSlipThreshold > 0 ? fs / forwardSlipThreshold : 2.0f,
                              sidewaysSlipThreshold > 0 ? ss / sidewaysSlipThreshold : 2.0f);
  // With the forward slip low, a sideways slip of 0.3 against 0.25 gives over = 1.2, a factor of
  // 0.6 and an alpha of 0.45 from 0.75. A threshold of zero counts as 2.0, which gives full alpha.
  engine::Vec4 c = color;
  c.a *= engine::clamp(0.4f + (over - 1.0f), 0.4f, 1.0f);

  const std::size_t cap = Capacity();
  const std::size_t used = s.joined.size();
  // While the strip fills, next equals the number of sections, so push_back lands in this slot;
  // once full, it is the oldest section.
  const std::size_t slot = s.next;
  if (used < cap) {
    s.vertices.insert(s.vertices.end(), {p + side, p - side});
    s.normals.insert(s.normals.end(), {n, n});
    s.colors.insert(s.colors.end(), {c, c});
    s.joined.push_back(w.down);
  } else {
    // The oldest section gives way; the one after it no longer has a predecessor.
    s.joined[(slot + 1) % cap] = false;
    s.vertices[2 * slot] = p + side;
    s.vertices[2 * slot + 1] = p - side;
    s.normals[2 * slot] = s.normals[2 * slot + 1] = n;
    s.colors[2 * slot] = s.colors[2 * slot + 1] = c;
    s.joined[slot] = w.down;
  }
  s.next = (slot + 1) % cap;
  s.last = p;
  // Set only after joined is stored: a slide's first section must record false there, or a quad
  // would bridge the gap.
  w.down = true;
  w.dirty = true;
}

void VKT_Skidmarks::Rebuild(Strip& s) {
  engine::SceneObject* o = s.object.get();
  engine::MeshHolder* h = o ? o->get_component<engine::MeshHolder>() : nullptr;
  if (!h) return;
  engine::Mesh& mesh = h->own_mesh();
  const std::size_t cap = Capacity();
  const std::size_t used = s.joined.size();
  mesh.indices.clear();
  for (std::size_t i = 0; i < used; ++i) {
    if (!s.joined[i]) continue;
    // Adding cap first keeps the unsigned index from wrapping: with 300 sections, section 0 joins
    // section 299, whose vertices start at 598.
    const auto prev = static_cast<std::uint32_t>(2 * ((i + cap - 1) % cap));
    const auto cur = static_cast<std::uint32_t>(2 * i);
    // prev left/right, cur left/right: the quad between the two sections.
    mesh.indices.insert(mesh.indices.end(), {prev, cur + 1, prev + 1, prev, cur, cur + 1});
  }
  mesh.normals = s.normals;
  mesh.colors = s.colors;
  mesh.set_vertices(s.vertices);
  mesh.recalculate_bounds();
}
