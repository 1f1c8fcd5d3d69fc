// The scene manager: its list of cars from the spawned and destroyed events, the player
// registration, and handlers that end with the manager (the events are shared by every engine).
#include <gtest/gtest.h>

#include <memory>

#include "engine/platform/log.h"
#include "scenes/car_factory.h"
#include "tests/vehicle/car_fixture.h"
#include "vkt/scene_manager.h"

namespace {
using SceneManager = TrackCar;

std::size_t handlers() {
  return VKT_CarState::OnVKTPlayerSpawned.handler_count() + VKT_CarState::OnVKTPlayerDestroyed.handler_count();
}

VKT_CarControllerV3* spawn_car(engine::Engine& e, float x) {
  return e.spawn(vehicle_template(2), {x, 0.05f, 0}, engine::Quat{1, 0, 0, 0}).get_component<VKT_CarControllerV3>();
}
}  // namespace

TEST(SceneManagerLifetime, HandlersEndWithTheirEngineSoThatTheNextEnginesCarsAreSafe) {
  engine::set_log_quiet(true);
  const std::size_t before = handlers();
  {
    auto first = std::make_unique<engine::Engine>();
    build_test_track(*first);
    first->frame(1.0f / 60.0f);
    EXPECT_EQ(handlers(), before + 2);
  }  // the engine ends without disabling anything
  EXPECT_EQ(handlers(), before);

  // A second engine in the same process: its cars announce themselves and leave; only its own
  // manager hears them.
  engine::Engine e;
  build_test_track(e);
  VKT_CarControllerV3* second = spawn_car(e, 20.0f);
  for (int i = 0; i < 3; ++i) e.frame(1.0f / 60.0f);
  VKT_SceneManager* m = VKT_SceneManager::Instance();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->allVehicles.size(), 2u);
  e.destroy(second->object());
  e.frame(1.0f / 60.0f);
  EXPECT_EQ(m->allVehicles.size(), 1u);
}

TEST_F(SceneManager, ListensOnlyWhileEnabledAndOnceHoweverOftenEnabled) {
  step();
  VKT_SceneManager* m = VKT_SceneManager::Instance();
  ASSERT_NE(m, nullptr);
  const std::size_t with_manager = handlers();
  m->on_enable();  // enabled a second time without a disable in between
  EXPECT_EQ(handlers(), with_manager);
  m->set_enabled(false);
  EXPECT_EQ(handlers(), with_manager - 2);
  spawn_car(e, 20.0f);
  step(3);
  EXPECT_EQ(m->allVehicles.size(), 1u);  // the car spawned while it was off is not listed
  m->set_enabled(true);
  EXPECT_EQ(handlers(), with_manager);
}

TEST_F(SceneManager, RegistrationPassesControlAndEngineToTheCar) {
  VKTSettings::Instance().runEngineAtAwake = true;
  step(2);
  VKT_SceneManager* m = VKT_SceneManager::Instance();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->activePlayerVehicle == car);
  // A second car is listed but does not take the player's place.
  VKT_CarControllerV3* other = spawn_car(e, 20.0f);
  step(2);
  EXPECT_EQ(m->allVehicles.size(), 2u);
  EXPECT_TRUE(m->activePlayerVehicle == car);

  m->RegisterPlayer(other, false, false);
  EXPECT_TRUE(m->activePlayerVehicle == other);
  EXPECT_FALSE(other->canControl);
  EXPECT_FALSE(other->engineRunning);
  m->RegisterPlayer(other, true, true);
  EXPECT_TRUE(other->canControl);
  EXPECT_FALSE(other->engineRunning);  // the engine-start routine: off for its first second
  run(1.1f);
  EXPECT_TRUE(other->engineRunning);

  m->DeRegisterPlayer();
  EXPECT_FALSE(other->canControl);
  EXPECT_FALSE(m->activePlayerVehicle);
}
