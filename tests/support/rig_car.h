#pragma once
// The test rig car: a plain 1400 kg box on four PhysicsWheels, driven by setting the wheels'
// torques and steer directly (not the game's controller). Tests and bench/vehicle_step use it.
//
// Layout (the body's local space, metres): chassis box 1.8 x 0.6 x 4.2 centred 0.1 above the
// origin, centre of mass 0.1 below the origin; wheels at x = ±0.8, z = ±1.35 (front is +Z), mounts
// 0.1 below the origin; radius 0.34, travel 0.3, spring 40000 N/m, damper 4000 N·s/m, target 0.5.
// At rest each wheel carries 1400 * 9.81 / 4 = 3434 N, so the spring sits 3434 / 40000 = 0.086 m
// past its target extension of 0.15: extension 0.064, and the origin rides
// 0.1 + 0.064 + 0.34 = 0.504 m above the ground.

#include <array>

#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/wheel.h"

namespace test_support {

struct RigCar {
  static constexpr float kMass = 1400.0f;
  static constexpr float kHalfTrack = 0.8f;
  static constexpr float kHalfBase = 1.35f;
  static constexpr float kMountY = -0.1f;
  static constexpr float kRadius = 0.34f;
  static constexpr float kTravel = 0.3f;
  static constexpr float kSpring = 40000.0f;
  static constexpr float kDamper = 4000.0f;
  static constexpr float kTarget = 0.5f;
  static constexpr float kRideHeight = 0.504f;  // origin above the ground at rest

  engine::SceneObject* root = nullptr;
  engine::RigidBody* body = nullptr;
  std::array<engine::PhysicsWheel*, 4> wheels{};  // front left, front right, rear left, rear right

  // Motor torque (N·m) on each rear wheel, brake torque (N·m) on all four, steer (degrees) on the
  // front pair.
  void drive(float motor, float brake, float steer_deg) const;
  // Speed along the car's forward axis, km/h.
  float forward_kmh() const;
  float speed_kmh() const;
};

// A car whose wheels stand on `ground_point`, facing `yaw_deg` (0 = +Z, positive turns right).
RigCar make_rig_car(engine::Engine& e, const engine::Vec3& ground_point, float yaw_deg = 0.0f);

// A flat static ground: a box `size` metres square whose top is at y = 0.
engine::SceneObject& make_flat_ground(engine::Engine& e, float size = 4000.0f);

}  // namespace test_support
