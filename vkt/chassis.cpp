/*
 * Turns the change in the body's velocity between physics steps into a smoothed pitch and roll,
 * laid over the rotation that on_start stored.
 */
#include "vkt/chassis.h"

#include "engine/core/scene_object.h"
#include "engine/physics/rigid_body.h"
#include "engine/time/time.h"
#include "vkt/car_state.h"

void VKT_Chassis::on_start() {
  car_ = object().get_component_in_parent<VKT_CarState>();
  rest_ = node().local_rotation();
}

void VKT_Chassis::on_physics_step() {
  VKT_CarState* car = car_.get();
  engine::RigidBody* body = car ? car->rigid.get() : nullptr;
  if (!body) return;
  const float dt = engine::Time::fixed_delta_time();
  const engine::Vec3 v = body->velocity();
  // The first step only records the velocity; otherwise a car already moving would show its whole
  // speed as one step's acceleration.
  if (!haveVelocity_) {
    lastVelocity_ = v;
    haveVelocity_ = true;
  }
  // Acceleration in g, in the car's own axes.
  const engine::Vec3 a = car->node().inverse_transform_direction((v - lastVelocity_) / dt) / 9.81f;
  lastVelocity_ = v;
  const float pitch = engine::clamp(-a.z * car->chassisVerticalLean, -maxLean, maxLean);
  const float roll = engine::clamp(a.x * car->chassisHorizontalLean, -maxLean, maxLean);
  // At smoothness 4 and a 0.02 s step, k is 0.08; the clamp stops a long step overshooting the
  // target.
  const float k = engine::clamp01(smoothness * dt);
  pitch_ += (pitch - pitch_) * k;
  roll_ += (roll - roll_) * k;
  node().set_local_rotation(rest_ * engine::euler(pitch_, 0, roll_));
}
