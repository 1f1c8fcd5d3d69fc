// Tuning saved on one copy of a car comes back on another copy of the same template.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/physics/wheel.h"
#include "engine/platform/log.h"
#include "garage/load_stats.h"
#include "garage/save_stats.h"
#include "scenes/car_factory.h"
#include "vkt/wheel_collider.h"

namespace {

VKT_CarControllerV3& spawn_car(engine::Engine& e) {
  auto& car = engine::spawn(vehicle_template(1), {0, 1, 0}, engine::Quat{1, 0, 0, 0});
  car.set_tag("Player");
  e.frame(1.0f / 60);
  return *car.get_component<VKT_CarControllerV3>();
}

TEST(Tuning, SavedOnOneCopyLoadsOnAnother) {
  engine::Engine e;
  engine::set_log_quiet(true);
  VKT_CarControllerV3& first = spawn_car(e);
  LoadStats::SetFrontCambers(&first, 5);
  LoadStats::SetRearCambers(&first, -2);
  LoadStats::SetFrontSuspensionsDistances(&first, 0);  // 0 or less becomes 0.05
  e.create_object("Saver").add_component<SaveStats>().Saves();
  const std::string name = first.object().name();
  EXPECT_FLOAT_EQ(e.prefs().get_float(name + "_FrontCamber"), 5);
  EXPECT_FLOAT_EQ(e.prefs().get_float(name + "_FrontSuspensionsDistance"), 0.05f);
  engine::destroy(first.object());
  e.frame(1.0f / 60);

  VKT_CarControllerV3& second = spawn_car(e);
  second.isSleeping = true;
  e.create_object("Loader").add_component<LoadStats>();
  e.frame(1.0f / 60);
  for (VKT_WheelCollider* w : second.object().get_components_in_children<VKT_WheelCollider>(true)) {
    const bool front = w == second.FrontLeftWheelCollider.get() || w == second.FrontRightWheelCollider.get();
    EXPECT_FLOAT_EQ(w->camber, front ? 5.0f : -2.0f);
  }
  EXPECT_FLOAT_EQ(second.FrontRightWheelCollider->WheelCollider()->suspension_distance, 0.05f);
  EXPECT_FALSE(second.isSleeping);  // the change wakes the car
}

TEST(Tuning, TargetPositionIsClampedAndInverted) {
  engine::Engine e;
  VKT_CarControllerV3& car = spawn_car(e);
  const float spring = car.RearRightWheelCollider->WheelCollider()->suspension_spring.spring;
  LoadStats::SetFrontSuspensionsTargetPos(&car, 1.4f);
  LoadStats::SetRearSuspensionsTargetPos(&car, -0.2f);
  EXPECT_FLOAT_EQ(car.FrontLeftWheelCollider->WheelCollider()->suspension_spring.target_position, 0.0f);
  EXPECT_FLOAT_EQ(car.RearRightWheelCollider->WheelCollider()->suspension_spring.target_position, 1.0f);
  EXPECT_FLOAT_EQ(car.RearRightWheelCollider->WheelCollider()->suspension_spring.spring, spring);  // kept
}

TEST(Tuning, AMissingVehicleIsLoggedAndIgnored) {
  engine::Engine e;
  engine::clear_log();
  LoadStats::SetRearCambers(nullptr, 3);
  EXPECT_TRUE(engine::log_contains("Vehicle is missing!", engine::LogLevel::Error));
  e.create_object("Saver").add_component<SaveStats>().Saves();  // no car: nothing written
  EXPECT_FLOAT_EQ(e.prefs().get_float("Pebble_FrontCamber", -99), -99);
}

}  // namespace
