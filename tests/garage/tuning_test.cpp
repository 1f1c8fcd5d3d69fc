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

// Runs one frame before handing the car out, so that its components have started. The engine owns
// the car, and the reference is good only until the object is destroyed.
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
  // Saves is not told which car to save; it finds the spawned one itself.
  e.create_object("Saver").add_component<SaveStats>().Saves();
  // A copy, because the name is still needed as the key prefix while the first car is about to be
  // destroyed.
  const std::string name = first.object().name();
  EXPECT_FLOAT_EQ(e.prefs().get_float(name + "_FrontCamber"), 5);
  EXPECT_FLOAT_EQ(e.prefs().get_float(name + "_FrontSuspensionsDistance"), 0.05f);
  engine::destroy(first.object());
  // This frame lets the first car go before the second is spawned, so the loader has a single car
  // to find.
  e.frame(1.0f / 60);

  VKT_CarControllerV3& second = spawn_car(e);
  // Put to sleep on purpose, so that the last check can show the load woke it.
  second.isSleeping = true;
  e.create_object("Loader").add_component<LoadStats>();
  // The loader works by itself in its first frame; nothing calls it here.
  e.frame(1.0f / 60);
  for (VKT_WheelCollider* w : second.object().get_components_in_children<VKT_WheelCollider>(true)) {
    // Any wheel that is not one of the two front ones counts as rear and must have the rear camber
    // of -2.
    const bool front = w == second.FrontLeftWheelCollider.get() || w == second.FrontRightWheelCollider.get();
    EXPECT_FLOAT_EQ(w->camber, front ? 5.0f : -2.0f);
  }
  EXPECT_FLOAT_EQ(second.FrontRightWheelCollider->WheelCollider()->suspension_distance, 0.05f);
  EXPECT_FALSE(second.isSleeping);  // the change wakes the car
}

// Gives the car a third rear wheel, like a lorry's twin axle.
void add_extra_rear_wheel(VKT_CarControllerV3& car) {
  // The wheel is a child of the car and is also added to the car's list of extra rear wheels. The
  // physics wheel goes on before the VKT_WheelCollider, whose WheelCollider() gives access to its
  // travel.
  auto& extra = engine::create_object("ExtraRearWheel", &car.object());
  extra.node().set_local_position({0, 0.3f, -1.9f});
  extra.add_component<engine::PhysicsWheel>().suspension_distance = 0.2f;
  car.ExtraRearWheelsCollider.emplace_back(&extra.add_component<VKT_WheelCollider>());
}

float travel(const engine::Ref<VKT_WheelCollider>& w) { return w->WheelCollider()->suspension_distance; }

// Without saved keys a load copies each axle's left wheel to the others, the extra rear wheels
// included, and changes the left wheels in nothing; a saved travel of 0 or less loads as 0.05 and
// stays stored as it was.
TEST(Tuning, ALoadCopiesTheLeftWheelsAndRaisesAZeroTravel) {
  engine::Engine e;
  VKT_CarControllerV3& car = spawn_car(e);
  engine::SceneObject& obj = car.object();
  add_extra_rear_wheel(car);
  ASSERT_EQ(car.ExtraRearWheelsCollider.size(), 1u);
  ASSERT_TRUE(car.ExtraRearWheelsCollider[0]);
  // Front pair first, then the rear wheels with the extra one last, so i < 2 means the front axle
  // in the loops below.
  const engine::Ref<VKT_WheelCollider>* wheels[] = {&car.FrontLeftWheelCollider, &car.FrontRightWheelCollider,
                                                    &car.RearLeftWheelCollider, &car.RearRightWheelCollider,
                                                    &car.ExtraRearWheelsCollider[0]};
  // All values differ within an axle, so a copy from the wrong wheel shows. The front right's 7
  // must become 3, and the rear 4 and 9 must become -1.
  const float cambers[] = {3, 7, -1, 4, 9};
  const float travels[] = {0.25f, 0.3f, 0.15f, 0.35f, 0.4f};
  for (int i = 0; i < 5; ++i) {
    (*wheels[i])->camber = cambers[i];
    (*wheels[i])->WheelCollider()->suspension_distance = travels[i];
  }

  LoadStats& loader = e.create_object("Loader").add_component<LoadStats>();
  e.frame(1.0f / 60);
  // These are entries 0, 2 of the two arrays: what the left wheels had before the load.
  const float front_camber = 3, rear_camber = -1, front_travel = 0.25f, rear_travel = 0.15f;
  for (int i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ((*wheels[i])->camber, i < 2 ? front_camber : rear_camber) << "wheel " << i;
    EXPECT_FLOAT_EQ(travel(*wheels[i]), i < 2 ? front_travel : rear_travel) << "wheel " << i;
  }
  const std::string name = obj.name();
  // The fallback of -99 is returned only when the key is absent, which is how the test sees that
  // nothing was stored.
  EXPECT_FLOAT_EQ(e.prefs().get_float(name + "_FrontCamber", -99), -99) << "a load writes nothing";

  e.prefs().set_float(name + "_FrontSuspensionsDistance", 0.0f);
  e.prefs().set_float(name + "_RearSuspensionsDistance", -0.3f);
  // Called by hand, because the loader has already done its automatic load. Both travels are
  // raised to 0.05 on the wheels alone, while the stored 0 and -0.3 stay as they are.
  loader.Loadtuning();
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(travel(*wheels[i]), 0.05f) << "wheel " << i;
  EXPECT_FLOAT_EQ(e.prefs().get_float(name + "_FrontSuspensionsDistance", -99), 0.0f);
  EXPECT_FLOAT_EQ(e.prefs().get_float(name + "_RearSuspensionsDistance", -99), -0.3f);
}

TEST(Tuning, TargetPositionIsClampedAndInverted) {
  engine::Engine e;
  VKT_CarControllerV3& car = spawn_car(e);
  // The spring strength sits in the same structure as the target position, so it is noted first to
  // show that setting one keeps the other.
  const float spring = car.RearRightWheelCollider->WheelCollider()->suspension_spring.spring;
  // The input is held to 0 to 1 and then subtracted from 1: 1.4 becomes 1 and gives 0, -0.2
  // becomes 0 and gives 1.
  LoadStats::SetFrontSuspensionsTargetPos(&car, 1.4f);
  LoadStats::SetRearSuspensionsTargetPos(&car, -0.2f);
  EXPECT_FLOAT_EQ(car.FrontLeftWheelCollider->WheelCollider()->suspension_spring.target_position, 0.0f);
  EXPECT_FLOAT_EQ(car.RearRightWheelCollider->WheelCollider()->suspension_spring.target_position, 1.0f);
  EXPECT_FLOAT_EQ(car.RearRightWheelCollider->WheelCollider()->suspension_spring.spring, spring);  // kept
}

TEST(Tuning, AMissingVehicleIsLoggedAndIgnored) {
  engine::Engine e;
  // Lines from earlier tests could otherwise satisfy the check for the message.
  engine::clear_log();
  // A null car is a permitted argument: the setter logs an error and returns without touching
  // anything.
  LoadStats::SetRearCambers(nullptr, 3);
  EXPECT_TRUE(engine::log_contains("Vehicle is missing!", engine::LogLevel::Error));
  e.create_object("Saver").add_component<SaveStats>().Saves();  // no car: nothing written
  EXPECT_FLOAT_EQ(e.prefs().get_float("Pebble_FrontCamber", -99), -99);
}

}  // namespace
