// The rig car on its four PhysicsWheels: resting, driving, braking, steering and sliding.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/physics/world.h"
#include "engine/platform/log.h"
#include "tests/support/rig_car.h"

using namespace engine;
using test_support::make_flat_ground;
using test_support::make_rig_car;
using test_support::RigCar;

namespace {

constexpr float kStep = 1.0f / 50.0f;  // one physics step per frame

struct WheelTest : ::testing::Test {
  WheelTest() {
    set_log_quiet(true);
    clear_log();
    make_flat_ground(e);
    car = make_rig_car(e, Vec3(0, 0, 0));
  }
  void run(float seconds) {
    for (int i = 0; i < int(std::lround(seconds / kStep)); ++i) e.frame(kStep);
  }
  Engine e;
  RigCar car;
};

TEST(FrictionCurve, RisesToTheExtremumThenSettlesOnTheAsymptote) {
  const FrictionCurve c{0.3f, 1.0f, 0.8f, 0.6f, 1.5f};
  EXPECT_FLOAT_EQ(c.evaluate(0.0f), 0.0f);
  EXPECT_FLOAT_EQ(c.evaluate(0.3f), 1.5f);     // extremum value times stiffness
  EXPECT_FLOAT_EQ(c.evaluate(-0.3f), 1.5f);    // symmetric in the sign of slip
  EXPECT_FLOAT_EQ(c.evaluate(0.8f), 0.9f);     // asymptote 0.6 * 1.5
  EXPECT_FLOAT_EQ(c.evaluate(5.0f), 0.9f);
  EXPECT_GT(c.evaluate(0.1f), 0.0f);
  EXPECT_LT(c.evaluate(0.1f), c.evaluate(0.2f));  // rising below the extremum
  EXPECT_GT(c.evaluate(0.5f), c.evaluate(0.7f));  // falling between the two
}

TEST_F(WheelTest, RestsOnFlatGroundWithoutDrift) {
  run(2.0f);  // settle from the spawn pose
  const Vec3 start = car.root->node().position();
  // The rig rides at the height derived in rig_car.h.
  EXPECT_NEAR(start.y, RigCar::kRideHeight, 0.01f);
  for (auto* w : car.wheels) EXPECT_TRUE(w->is_grounded());
  run(60.0f);
  const Vec3 end = car.root->node().position();
  EXPECT_LT(glm::length(end - start), 0.01f) << "drifted " << glm::length(end - start) << " m";
  WheelHit hit;
  ASSERT_TRUE(car.wheels[0]->get_ground_hit(hit));
  // Each wheel carries about a quarter of the weight: 1400 * 9.81 / 4 = 3434 N.
  EXPECT_NEAR(hit.force, RigCar::kMass * 9.81f / 4.0f, 350.0f);
}

TEST_F(WheelTest, MotorTorqueAcceleratesAndSpinsTheWheels) {
  run(1.0f);
  car.drive(400.0f, 0.0f, 0.0f);
  run(4.0f);
  // 800 N·m at the rear over r = 0.34 m is about 2350 N, a = 1.7 m/s²: ~24 km/h after 4 s.
  EXPECT_GT(car.forward_kmh(), 15.0f);
  EXPECT_LT(car.forward_kmh(), 35.0f);
  EXPECT_GT(car.root->node().position().z, 3.0f);  // forward is +Z
  // A wheel rolling with the car: rpm = v / r * 60 / 2π.
  const float rolling_rpm = car.forward_kmh() / 3.6f / RigCar::kRadius * 60.0f / (2.0f * kPi);
  EXPECT_NEAR(car.wheels[0]->rpm(), rolling_rpm, rolling_rpm * 0.1f);
  EXPECT_GT(car.wheels[2]->rpm(), 0.0f);
  Vec3 pos;
  Quat rot;
  car.wheels[0]->get_world_pose(pos, rot);
  EXPECT_NEAR(pos.y, RigCar::kRadius, 0.03f);  // the visual wheel sits on the ground
}

TEST_F(WheelTest, BrakesFrom100KmhInAPlausibleDistance) {
  run(1.0f);
  // Launch straight at 100 km/h with the wheels already rolling.
  const float v = 100.0f / 3.6f;
  car.body->set_velocity(Vec3(0, 0, v));
  for (auto* w : car.wheels) w->set_angular_velocity(v / RigCar::kRadius);
  e.frame(kStep);
  const float z0 = car.root->node().position().z;
  car.drive(0.0f, 3000.0f, 0.0f);
  float t = 0;
  while (car.forward_kmh() > 0.5f && t < 15.0f) {
    e.frame(kStep);
    t += kStep;
  }
  const float distance = car.root->node().position().z - z0;
  // v² / (2 μ g): 30 m is μ ≈ 1.3, 60 m is μ ≈ 0.65 - the range of a road tyre.
  EXPECT_GT(distance, 30.0f);
  EXPECT_LT(distance, 60.0f);
  EXPECT_LT(std::fabs(car.root->node().position().x), 0.5f);  // and it stays straight
  RecordProperty("braking_distance_m", std::to_string(distance));
  std::printf("braking distance from 100 km/h: %.1f m in %.2f s\n", distance, t);
}

TEST_F(WheelTest, PositiveSteerTurnsRight) {
  run(1.0f);
  car.drive(300.0f, 0.0f, 15.0f);
  run(5.0f);
  const Vec3 p = car.root->node().position();
  EXPECT_GT(p.x, 2.0f) << "positive steer must turn towards +X";
  // The heading turned right too: yaw grew.
  EXPECT_GT(glm::dot(car.root->node().forward(), kRight), 0.3f);
}

TEST_F(WheelTest, SidewaysSlipReadsASlideAndNotAGentleTurn) {
  run(1.0f);
  // Gentle turn: 40 km/h with 3° of steer.
  const float v = 40.0f / 3.6f;
  car.body->set_velocity(Vec3(0, 0, v));
  for (auto* w : car.wheels) w->set_angular_velocity(v / RigCar::kRadius);
  car.drive(120.0f, 0.0f, 3.0f);
  float gentle = 0;
  for (int i = 0; i < 100; ++i) {
    e.frame(kStep);
    for (auto* w : car.wheels) gentle = std::max(gentle, std::fabs(w->ground_hit().sideways_slip));
  }
  EXPECT_LT(gentle, 0.2f);

  // Thrown sideways at 60 km/h: the car moves along its own right axis.
  car.drive(0.0f, 0.0f, 0.0f);
  car.body->set_velocity(car.root->node().right() * (60.0f / 3.6f));
  car.body->set_angular_velocity(Vec3(0));
  e.frame(kStep);
  e.frame(kStep);
  float sliding = 1;
  for (auto* w : car.wheels) sliding = std::min(sliding, std::fabs(w->ground_hit().sideways_slip));
  EXPECT_GT(sliding, 0.45f);
  std::printf("sideways slip: gentle turn max %.3f, thrown sideways min %.3f\n", gentle, sliding);
}

TEST_F(WheelTest, SuspensionChangesTakeEffectAtRunTime) {
  run(2.0f);
  const float before = car.root->node().position().y;
  // A stiffer spring lifts the car: the sag is 3434 N / k, from 0.086 m to 0.029 m at k = 120000.
  for (auto* w : car.wheels) w->suspension_spring.spring = 120000.0f;
  run(2.0f);
  const float stiffer = car.root->node().position().y;
  EXPECT_NEAR(stiffer - before, 0.086f - 0.029f, 0.015f);
  // Shorter travel with the same target lowers it: target extension 0.15 -> 0.05.
  for (auto* w : car.wheels) w->suspension_distance = 0.1f;
  run(2.0f);
  EXPECT_NEAR(car.root->node().position().y - stiffer, -0.1f, 0.015f);
}

TEST_F(WheelTest, AWheelWithoutABodyOrWithBadInputSaysSoAndDoesNothing) {
  SceneObject& loose = e.create_object("LooseWheel");
  loose.add_component<PhysicsWheel>();
  EXPECT_TRUE(log_contains("PhysicsWheel: no RigidBody on its object or its parents; the wheel does nothing",
                           LogLevel::Error));
  run(0.5f);
  car.wheels[2]->motor_torque = std::nanf("");
  run(0.5f);
  EXPECT_TRUE(std::isfinite(car.root->node().position().y));
  EXPECT_TRUE(std::isfinite(car.wheels[2]->rpm()));
}

}  // namespace
