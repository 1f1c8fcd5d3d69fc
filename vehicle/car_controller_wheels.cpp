// VKT_CarControllerV3, the wheels: CreateWheelColliders, the authoring operation that builds one
// physics wheel and VKT_WheelCollider per wheel model. Nothing calls it while the game runs; the
// car factory uses it to give every template its wheels.
#include <algorithm>
#include <vector>

#include "engine/core/engine.h"
#include "engine/physics/wheel.h"
#include "engine/platform/log.h"
#include "engine/render/renderer.h"
#include "vehicle/car_controller.h"
#include "vkt/wheel_collider.h"

namespace {
// Bounds of a holder's mesh in world space (the eight corners through its node).
engine::Bounds world_bounds(const engine::MeshHolder& h) {
  engine::Bounds out;
  const auto& mesh = h.shared_mesh();
  if (!mesh) return out;
  engine::Mesh m = *mesh;
  m.recalculate_bounds();
  const engine::Bounds b = m.bounds();
  bool first = true;
  for (int i = 0; i < 8; ++i) {
    const engine::Vec3 c{(i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y, (i & 4) ? b.max.z : b.min.z};
    const engine::Vec3 w = h.node().transform_point(c);
    if (first) out.min = out.max = w;
    out.min = glm::min(out.min, w);
    out.max = glm::max(out.max, w);
    first = false;
  }
  return out;
}
}  // namespace

void VKT_CarControllerV3::CreateWheelColliders() {
  // 1. The four models, then the extra rear wheels.
  std::vector<engine::SceneObject*> models = {FrontLeftWheelTransform.get(), FrontRightWheelTransform.get(),
                                              RearLeftWheelTransform.get(), RearRightWheelTransform.get()};
  if (!ExtraRearWheelsTransform.empty() && ExtraRearWheelsTransform.front())
    for (const auto& m : ExtraRearWheelsTransform) models.push_back(m.get());

  // 2. Their sizes and positions are needed.
  if (!models.front()) {
    engine::log_error(
        "You haven't choose your Wheel Models. Please select all of your Wheel Models before creating Wheel "
        "Colliders. Script needs to know their sizes and positions, aye?");
    return;
  }

  // 3. Built with the car unrotated, under "Wheel Colliders".
  const engine::Quat saved = node().rotation();
  node().set_rotation(engine::Quat{1, 0, 0, 0});
  engine::SceneObject& holder = engine::create_object("Wheel Colliders", &object());
  holder.node().set_local_rotation(engine::Quat{1, 0, 0, 0});
  holder.node().set_local_position({0, 0, 0});
  holder.node().set_local_scale({1, 1, 1});

  // 4. One wheel per model.
  const engine::MeshHolder* own = get_component<engine::MeshHolder>();
  for (engine::SceneObject* model : models) {
    if (!model) continue;
    engine::SceneObject& w = engine::create_object(model->name(), &holder);
    w.node().set_position(model->node().position());
    w.node().set_rotation(node().rotation());
    w.node().set_local_scale({1, 1, 1});
    auto& pw = w.add_component<engine::PhysicsWheel>();

    // Radius from the deepest mesh under the model (a tyre is deeper than its hub cap).
    float best_depth = -1.0f, height = 0.0f;
    for (const engine::MeshHolder* h : model->get_components_in_children<engine::MeshHolder>(true)) {
      if (h == own) continue;
      const engine::Bounds b = world_bounds(*h);
      if (b.size().z > best_depth) {
        best_depth = b.size().z;
        height = b.size().y;
      }
    }
    const float scale_y = node().local_scale().y;
    if (best_depth >= 0.0f && height > 0.0f) pw.radius = 0.5f * height / scale_y;

    w.add_component<VKT_WheelCollider>();
    pw.suspension_spring = {40000.0f, 1500.0f, 0.5f};
    pw.suspension_distance = 0.2f;
    pw.force_app_point_distance = 0.0f;
    pw.mass = 40.0f;
    pw.wheel_damping_rate = 1.0f;
    pw.forward_friction = {0.3f, 1.0f, 0.8f, 0.6f, 1.5f};
    pw.sideways_friction = {0.3f, 1.0f, 0.5f, 0.8f, 1.5f};
  }

  // 5. Assign in order: the four, then the extra rear wheels.
  const std::vector<VKT_WheelCollider*> made = object().get_components_in_children<VKT_WheelCollider>(true);
  engine::Ref<VKT_WheelCollider>* four[] = {&FrontLeftWheelCollider, &FrontRightWheelCollider, &RearLeftWheelCollider,
                                            &RearRightWheelCollider};
  for (std::size_t i = 0; i < 4; ++i) *four[i] = i < made.size() ? made[i] : nullptr;
  ExtraRearWheelsCollider.assign(ExtraRearWheelsTransform.size(), nullptr);
  for (std::size_t i = 0; i < ExtraRearWheelsCollider.size(); ++i)
    if (4 + i < made.size()) ExtraRearWheelsCollider[i] = made[4 + i];

  // 6.
  node().set_rotation(saved);
}
