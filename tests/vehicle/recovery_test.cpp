// A car that has left the world, or lies on its roof, is put back on the nearest road upright and
// stopped; the same reset serves the player's request.
#include <gtest/gtest.h>

#include "engine/physics/rigid_body.h"
#include "tests/vehicle/car_fixture.h"
#include "vehicle/car_recovery.h"

namespace {

struct Recovery : TrackCar {
  CarRecovery* watch = nullptr;
  engine::RigidBody* body = nullptr;
  void SetUp() override {
    TrackCar::SetUp();
    watch = &car->object().add_component<CarRecovery>();
    body = car->object().get_component<engine::RigidBody>();
    // Two places to come back to, 200 m apart, facing different ways.
    auto& a = e.create_object("RoadA");
    a.node().set_position({0, 0.3f, 0});
    a.node().set_euler_angles({0, 90, 0});
    a.add_component<RecoveryPoint>();
    auto& b = e.create_object("RoadB");
    b.node().set_position({0, 0.3f, 200});
    b.add_component<RecoveryPoint>();
    run(0.5f);
  }
  void expect_back_at(const engine::Vec3& p, float yaw) {
    const engine::Node& n = car->object().node();
    EXPECT_NEAR(n.position().x, p.x, 1e-3f);
    EXPECT_NEAR(n.position().z, p.z, 1e-3f);
    EXPECT_NEAR(n.position().y, p.y + 0.1f, 0.05f);
    EXPECT_NEAR(n.euler_angles().y, yaw, 1e-2f);
    EXPECT_GT(n.up().y, 0.999f);
    EXPECT_LT(glm::length(body->velocity()), 0.3f);
  }
};

}  // namespace

TEST_F(Recovery, ACarBelowTheWorldComesBackAtTheRoadNearestWhereItLastStood) {
  // Last on its wheels near B, then falling far below the ground.
  car->object().node().set_position({5, 1, 190});
  step();
  car->object().node().set_position({5, -400, 190});
  body->set_velocity({0, -100, 0});
  step();
  expect_back_at({0, 0.3f, 200}, 0);
  // It stays there: once.
  run(1.0f);
  EXPECT_LT(glm::length(car->object().node().position() - engine::Vec3{0, 0.3f, 200}), 1.0f);
  int told = 0;
  for (const auto& l : engine::log_lines()) told += l.text == "The car left the world; putting it back on the road.";
  EXPECT_EQ(told, 1);
}

TEST_F(Recovery, ACarOnItsRoofForAFewSecondsIsPutBackUprightOnTheRoad) {
  car->object().node().set_position_and_rotation({10, 1.5f, 20}, engine::euler(0, 0, 180));
  float t = 0;
  while (car->object().node().up().y < 0.99f && t < 5.0f) {
    step();
    t += e.time().fixed_delta_time;
  }
  EXPECT_NEAR(t, car->object().get_component<CarRecovery>()->upside_seconds, 0.05f);
  expect_back_at({0, 0.3f, 0}, 90);
  // Back on its wheels, it stays there and drives off.
  run(2.0f);
  EXPECT_GT(car->object().node().up().y, 0.95f);
}

TEST_F(Recovery, ThePlayerCanAskForItAndWithoutRoadsTheCarStaysWhereItStood) {
  car->object().node().set_position({3, 0.8f, 150});
  body->set_velocity({0, 0, 20});
  step();
  std::string why;
  ASSERT_TRUE(recover_player_car(why)) << why;
  expect_back_at({0, 0.3f, 200}, 0);

  for (RecoveryPoint* p : e.find_components<RecoveryPoint>()) p->object().set_active(false);
  car->object().node().set_position({-30, 0.8f, 60});
  step();
  const engine::Vec3 stood = watch->last_on_wheels();
  recover_car(*car);
  expect_back_at(stood, 0);

  engine::Engine empty;
  EXPECT_FALSE(recover_player_car(why));
  EXPECT_EQ(why, "no car tagged Player with a controller");
}
