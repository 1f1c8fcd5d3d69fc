#include "scenes/test_track.h"

#include "engine/core/engine.h"
#include "engine/core/scenes.h"
#include "engine/level/level.h"
#include "scenes/car_factory.h"
#include "scenes/level_types.h"
#include "vkt/car_camera.h"
#include "vkt/dashboard.h"
#include "vkt/scene_manager.h"

void build_test_track(engine::Engine& e) {
  engine::Engine::BuildScope scope(e);
  register_game_level_types();
  // The ground, the road, the crash wall, the spawn point, the sun and the camera.
  engine::level::Level level = engine::level::Level::read("test_track.json");
  level.require("spawn", "marker");
  level.require("camera", "camera");
  if (!level.ok()) return level.refuse(e);
  level.build(e);
  engine::SceneObject& spawn = *level.object("spawn");

  e.create_object("VKT Scene Manager").add_component<VKT_SceneManager>();
  level.object("camera")->add_component<VKT_CarCamera>();

  engine::SceneObject& car = e.spawn(vehicle_template(1), spawn.node().position(), spawn.node().rotation());
  car.set_tag("Player");
  car.get_component<VKT_CarControllerV3>()->playercontrolled = true;

  // The HUD: the dashboard reads the car's speed, gear, rpm and fuel itself.
  engine::SceneObject& hud = e.create_object("HUD");
  hud.add_component<engine::Canvas>();
  e.create_object("Dashboard", &hud).add_component<VKT_Dashboard>().car = car.get_component<VKT_CarControllerV3>();
}

void register_test_track() {
  engine::SceneRegistry::instance().add(kTestTrackScene, "test-track", &build_test_track);
}
