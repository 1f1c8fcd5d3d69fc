/*
 * Parks and releases a trailer through the brake torque of its child physics wheels, and finds the
 * towing car through the joint's connected body.
 */
#include "vkt/trailer.h"

#include "engine/core/scene_object.h"
#include "engine/physics/joint.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/wheel.h"
#include "vkt/car_state.h"

namespace {
void set_brakes(const engine::SceneObject& trailer, float torque) {
  for (engine::PhysicsWheel* w : trailer.get_components_in_children<engine::PhysicsWheel>(true)) w->brake_torque = torque;
}
}  // namespace

VKT_CarState* VKT_Trailer::TowingCar() const {
  // A parked trailer reports no car even if its joint still has a connected body.
  if (!towed()) return nullptr;
  const auto* joint = get_component<engine::ConfigurableJoint>();
  engine::RigidBody* body = joint ? joint->connected_body() : nullptr;
  return body ? body->object().get_component<VKT_CarState>() : nullptr;
}

void VKT_Trailer::on_create() {
  if (!enabled()) set_brakes(object(), parkingBrakeTorque);
}

void VKT_Trailer::on_enable() { set_brakes(object(), 0.0f); }

void VKT_Trailer::on_disable() { set_brakes(object(), parkingBrakeTorque); }
