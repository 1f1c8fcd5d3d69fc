// The controller's lifecycle: the static events, control, automatic righting, enabling.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/input/input.h"
#include "engine/physics/rigid_body.h"
#include "scenes/car_factory.h"
#include "tests/vehicle/car_fixture.h"
#include "vkt/scene_manager.h"

namespace {
using Core = TrackCar;
}

// raise returns whether there was a handler to call, and handlers run in the order they were
// added. So raise(2) records 2 and 20, and raise(3), with the first handler gone, records only 30.
TEST(VKTEventTest, HandlersAddAndRemoveAndAnEmptyEventIsNotRaised) {
  VKTEvent<std::function<void(int)>> ev;
  EXPECT_FALSE(ev.raise(1));
  std::vector<int> seen;
  const auto a = ev.add([&](int v) { seen.push_back(v); });
  const auto b = ev.add([&](int v) { seen.push_back(10 * v); });
  EXPECT_TRUE(ev.raise(2));
  ev.remove(a);
  ev.remove(a);  // twice: nothing more happens
  EXPECT_TRUE(ev.raise(3));
  ev.remove(b);
  EXPECT_FALSE(ev.has_handlers());
  EXPECT_EQ(seen, (std::vector<int>{2, 20, 30}));
}

// Each thread's 500 add-and-remove pairs leave nothing behind and its 100 plain adds stay, so 4 *
// 100 = 400 remain. If two threads were ever given the same token, one would remove the other's
// handler and the count would come out short.
TEST(VKTEventTest, ConcurrentAddAndRemoveLoseNoHandler) {
  VKTEvent<std::function<void()>> ev;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) ev.remove(ev.add([] {}));
      for (int i = 0; i < 100; ++i) ev.add([] {});
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(ev.handler_count(), 400u);
}

TEST_F(Core, SpawnedIsAnnouncedOnceAtTheEndOfTheFirstFrameButNeverForAnExternalDriver) {
  std::vector<VKT_CarState*> announced;
  // The fixture has built the track but run no frame yet, so the announcement of the track's own
  // car is still to come and is caught here too.
  const auto token = VKT_CarState::OnVKTPlayerSpawned.add([&](VKT_CarState* c) { announced.push_back(c); });
  // With the setting off, an engine that runs at the end can only be due to the external driver.
  VKTSettings::Instance().runEngineAtAwake = false;
  engine::SceneObject* ai = nullptr;
  {
    // The scope holds back the car's start-up until externalController is set; a plain spawn, as
    // for the second car, would start it as a player's car first.
    engine::Engine::BuildScope scope(e);
    ai = &e.spawn(vehicle_template(2), {20, 0.05f, 0}, engine::Quat{1, 0, 0, 0});
    ai->get_component<VKT_CarControllerV3>()->externalController = true;
  }
  engine::SceneObject& normal = e.spawn(vehicle_template(2), {-20, 0.05f, 0}, engine::Quat{1, 0, 0, 0});
  EXPECT_TRUE(announced.empty());  // not before the end of the frame
  // Three frames instead of one, so that a repeated announcement would show as an extra entry.
  step(3);
  // The event is static and outlives the test, while the handler refers to a local vector, so it
  // has to be removed before the test returns.
  VKT_CarState::OnVKTPlayerSpawned.remove(token);
  // The track's own car and the second one, each once; never the externally driven one.
  EXPECT_EQ(announced, (std::vector<VKT_CarState*>{car, normal.get_component<VKT_CarControllerV3>()}));
  EXPECT_TRUE(ai->get_component<VKT_CarControllerV3>()->engineRunning);  // runs from creation
  EXPECT_FALSE(normal.get_component<VKT_CarControllerV3>()->engineRunning);
}

TEST_F(Core, TheSceneManagerMakesThePlayerCarTheCameraTarget) {
  step(2);
  VKT_SceneManager* m = VKT_SceneManager::Instance();
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->activePlayerVehicle == car);
  ASSERT_EQ(m->allVehicles.size(), 1u);
  m->DeRegisterPlayer();
  EXPECT_FALSE(car->canControl);
}

TEST_F(Core, LosingControlHoldsTheHandbrakeAtTheNextFrame) {
  e.input().hold_axis("Vertical", 1.0f);
  run(2.0f);
  // The axis stays held after this, so the zero gas below comes from the loss of control and not
  // from a released key.
  ASSERT_GT(car->speed, 10.0f);
  car->SetCanControl(false);
  step();
  EXPECT_EQ(car->handbrakeInput, 1.0f);
  EXPECT_EQ(car->gasInput, 0.0f);
  EXPECT_EQ(car->brakeInput, 0.0f);
  EXPECT_EQ(car->clutchInput > 0.0f, true);
}

// No frame runs between the calls, so the reset has to happen in set_enabled itself. Gear 0 is
// first gear.
TEST_F(Core, ReEnablingPutsTheGearboxBackInFirst) {
  car->currentGear = 3;
  car->changingGear = true;
  car->set_enabled(false);
  car->set_enabled(true);
  EXPECT_EQ(car->currentGear, 0);
  EXPECT_FALSE(car->changingGear);
}

// The time on the side adds up as 2.0 s, then 1.0 s upright that counts nothing, then 0.9 s, which
// makes 2.9 s and is still under the limit. Another 0.3 s passes 3 s, and the car is turned
// upright and lifted 3 m, from y = 5 to 8.
TEST_F(Core, ACarOnItsSideIsRightedAfterMoreThanThreeSecondsInTotal) {
  VKTSettings::Instance().autoReset = true;
  engine::RigidBody& body = *car->rigid;
  body.set_use_gravity(false);  // keeps it lying still where it is put
  // In the air, clear of the ground, so that only the righting moves it.
  auto lay_on_side = [&] {
    // The speeds are cleared as well, because a moving car gathers no time towards the righting.
    car->node().set_position_and_rotation({0, 5, 0}, engine::euler(0, 30, 90));
    body.set_velocity({0, 0, 0});
    body.set_angular_velocity({0, 0, 0});
  };
  lay_on_side();
  run(2.0f);
  // Upright for a while: the time on the side is kept, not cleared.
  car->node().set_rotation(engine::euler(0, 30, 0));
  run(1.0f);
  EXPECT_NEAR(car->resetTime, 2.0f, 0.05f);
  lay_on_side();
  run(0.9f);
  // delta_angle wraps the angle around zero, so a roll reported as 270 degrees counts as -90, and
  // one of 359.9 counts as nearly upright below.
  EXPECT_GT(std::fabs(engine::delta_angle(0, car->node().euler_angles().z)), 60.0f);  // 2.9 s: not yet
  run(0.3f);
  EXPECT_NEAR(engine::delta_angle(0, car->node().euler_angles().z), 0.0f, 1.0f);
  EXPECT_NEAR(car->node().euler_angles().y, 30.0f, 1.0f);  // its heading kept
  EXPECT_NEAR(car->node().position().y, 5.0f + 3.0f, 0.1f);
  EXPECT_EQ(car->resetTime, 0.0f);
}

TEST_F(Core, AMovingOrKinematicCarIsNeverRighted) {
  VKTSettings::Instance().autoReset = true;
  engine::RigidBody& body = *car->rigid;
  body.set_use_gravity(false);
  car->node().set_position_and_rotation({0, 5, 0}, engine::euler(0, 0, 90));
  step();
  body.set_angular_velocity({0, 0, 0});
  body.set_velocity({0, 0, 2.0f});  // 7.2 km/h, in the air on its side
  // The step above ran with the car on its side and may have counted some time; clearing it leaves
  // only the moving stretch to be measured.
  car->resetTime = 0.0f;
  // Longer than the 3 s that would right a car at rest.
  run(4.0f);
  EXPECT_EQ(car->resetTime, 0.0f);
  // At rest again, so that being kinematic is the only thing left to prevent the righting.
  body.set_velocity({0, 0, 0});
  body.set_kinematic(true);
  step();
  car->resetTime = 0.0f;
  run(4.0f);
  EXPECT_EQ(car->resetTime, 0.0f);
  EXPECT_NEAR(engine::delta_angle(0, car->node().euler_angles().z), 90.0f, 1.0f);
}

TEST_F(Core, DestroyedIsAnnounced) {
  VKT_CarState* gone = nullptr;
  const auto token = VKT_CarState::OnVKTPlayerDestroyed.add([&](VKT_CarState* c) { gone = c; });
  // Taken while the car is alive; afterwards the pointer is only compared, never followed.
  VKT_CarState* expected = car;
  e.destroy(car->object());
  step();
  VKT_CarState::OnVKTPlayerDestroyed.remove(token);
  EXPECT_EQ(gone, expected);
}

namespace {
// No track is needed, as only the values after creation are read. The base class restores the
// settings, which every case below changes.
struct Presets : SettingsGuard {
  engine::Engine e;
  void SetUp() override { engine::set_log_quiet(true); }
};
}  // namespace

TEST_F(Presets, EachBehaviourPresetRaisesAndClampsTheTemplatesValuesAtCreation) {
  using B = VKTSettings::BehaviorType;
  // The template's values, chosen outside every preset's range: anti-roll 500, helper strengths
  // 2 / 0.1 / 0.1, high-speed steer 60 degrees at 300 km/h (top speed 220), torque 1500.
  struct Case {
    B preset;
    float antiRoll, linear, angular, traction, highSteer, highSteerAt, torque, delay;
    bool aids;  // ABS, TCS and ESP left on
  } cases[] = {
      {B::Simulator, 1000, 2, 0.1f, 0.1f, 60, 300, 1500, 0.35f, true},
      {B::Racing, 10000, 1, 0.25f, 0.25f, 60, 300, 1500, 0.35f, true},
      {B::SemiArcade, 10000, 1, 1, 0.25f, 60, 300, 1500, 0.1f, false},
      {B::Drift, 1000, 0, 0.05f, 0.05f, 50, 220, 2000, 0.15f, false},
      {B::Fun, 20000, 1, 1, 0.1f, 50, 220, 1500, 0.1f, false},
      {B::Custom, 500, 2, 0.1f, 0.1f, 60, 300, 1500, 0.35f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(VKTSettings::Name(c.preset));
    // Has to be set before the scope below closes, since the preset is applied as the car is
    // created.
    VKTSettings::Instance().behaviorType = c.preset;
    VKT_CarControllerV3* car = nullptr;
    {
      // The fields are set inside the scope, as a template would set them, and the preset then
      // works on them when it closes. With Drift, anti-roll goes from 500 up to 1000, linear
      // strength from 2 down to 0, the steer angle from 60 to 50 and torque from 1500 up to 2000;
      // Custom leaves them all alone.
      engine::Engine::BuildScope scope(e);
      car = &e.create_object("Car").add_component<VKT_CarControllerV3>();
      car->antiRollFrontHorizontal = car->antiRollRearHorizontal = 500.0f;
      // Both start off, so a helper found on afterwards was switched on by the preset.
      car->steeringHelper = car->tractionHelper = false;
      // Only the linear strength is set here. The 0.1 of the angular and traction strengths is the
      // controller's own starting value, as is the 0.35 shift delay; the Custom row would fail if
      // those defaults changed.
      car->steerHelperLinearVelStrength = 2.0f;
      car->highspeedsteerAngle = 60.0f;
      car->highspeedsteerAngleAtspeed = 300.0f;
      car->engineTorque = 1500.0f;
    }
    EXPECT_FLOAT_EQ(car->antiRollFrontHorizontal, c.antiRoll);
    EXPECT_FLOAT_EQ(car->antiRollRearHorizontal, c.antiRoll);
    EXPECT_FLOAT_EQ(car->steerHelperLinearVelStrength, c.linear);
    EXPECT_FLOAT_EQ(car->steerHelperAngularVelStrength, c.angular);
    EXPECT_FLOAT_EQ(car->tractionHelperStrength, c.traction);
    EXPECT_FLOAT_EQ(car->highspeedsteerAngle, c.highSteer);
    EXPECT_FLOAT_EQ(car->highspeedsteerAngleAtspeed, c.highSteerAt);
    EXPECT_FLOAT_EQ(car->engineTorque, c.torque);
    EXPECT_FLOAT_EQ(car->gearShiftingDelay, c.delay);
    EXPECT_EQ(car->ABS, c.aids);
    EXPECT_EQ(car->TCS, c.aids);
    EXPECT_EQ(car->ESP, c.aids);
    // Every preset but Simulator and Custom switches both helpers on.
    const bool helpers = c.preset != B::Simulator && c.preset != B::Custom;
    EXPECT_EQ(car->steeringHelper, helpers);
    EXPECT_EQ(car->tractionHelper, helpers);
  }
}
