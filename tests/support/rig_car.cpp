/*
 * Builds a drivable box car and a flat ground inside an engine, then steers the car and reads its
 * speed through stored pointers. make_rig_car fills those pointers, so drive and the speed
 * readings need a car it returned, with its objects still alive.
 */
#include "tests/support/rig_car.h"

#include <string>

#include "engine/core/scene_object.h"

namespace test_support {

using namespace engine;

// The torque is per wheel: a motor value of 300 puts 600 N·m on the rear axle.
void RigCar::drive(float motor, float brake, float steer_deg) const {
  for (int i = 0; i < 4; ++i) {
    wheels[i]->motor_torque = i >= 2 ? motor : 0.0f;
    wheels[i]->brake_torque = brake;
    wheels[i]->steer_angle = i < 2 ? steer_deg : 0.0f;
  }
}

float RigCar::forward_kmh() const {
  // Negative when rolling backwards, and sideways sliding adds nothing; 10 m/s forward gives 36.
  return glm::dot(body->velocity(), root->node().forward()) * 3.6f;
}
float RigCar::speed_kmh() const { return glm::length(body->velocity()) * 3.6f; }

RigCar make_rig_car(Engine& e, const Vec3& ground_point, float yaw_deg) {
  static int count = 0;
  RigCar car;
  Engine::BuildScope build(e);
  car.root = &e.create_object("RigCar" + std::to_string(++count));
  // Starts at the resting height, so the car neither drops nor springs up at first.
  car.root->node().set_position(ground_point + Vec3(0, RigCar::kRideHeight, 0));
  car.root->node().set_rotation(euler(0, yaw_deg, 0));
  auto& box = car.root->add_component<BoxCollider>(Vec3(1.8f, 0.6f, 4.2f));
  box.set_center(Vec3(0, 0.1f, 0));
  car.body = &car.root->add_component<RigidBody>();
  car.body->set_mass(RigCar::kMass);
  car.body->set_center_of_mass(Vec3(0, -0.1f, 0));
  car.body->set_angular_drag(0.05f);
  const char* names[4] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
  for (int i = 0; i < 4; ++i) {
    SceneObject& w = e.create_object(names[i], car.root);
    // Even indices are left, below 2 front: i = 2 gives x = -0.8, z = -1.35, the rear left.
    const float x = (i % 2 == 0) ? -RigCar::kHalfTrack : RigCar::kHalfTrack;
    const float z = i < 2 ? RigCar::kHalfBase : -RigCar::kHalfBase;
    w.node().set_local_position(Vec3(x, RigCar::kMountY, z));
    auto& wheel = w.add_component<PhysicsWheel>();
    wheel.radius = RigCar::kRadius;
    wheel.suspension_distance = RigCar::kTravel;
    wheel.suspension_spring = {RigCar::kSpring, RigCar::kDamper, RigCar::kTarget};
    car.wheels[i] = &wheel;
  }
  return car;
}

SceneObject& make_flat_ground(Engine& e, float size) {
  SceneObject& g = e.create_object("Ground");
  // Half the box's 1 m height, which puts its top at y = 0.
  g.node().set_position(Vec3(0, -0.5f, 0));
  g.add_component<BoxCollider>(Vec3(size, 1.0f, size));
  return g;
}

}  // namespace test_support
