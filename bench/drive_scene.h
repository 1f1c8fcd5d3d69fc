#pragma once
// The benches' way into the game's scenes with a car: the open world (scene 1) or the test track
// with vehicle `n` as the player's car, and a driver that holds it near a steady speed.
#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "garage/select_car_final.h"
#include "scenes/scene_list.h"
#include "scenes/test_track.h"
#include "vehicle/car_controller.h"

namespace bench {

// Loads scene 1 with vehicle n chosen (as the showroom would have left it), or the test track
// (whose own car is vehicle 1). False when the scene did not load or has no player car.
inline bool load_with_car(engine::Engine& e, bool open_world, int n = 1) {
  static const bool registered = (register_game_scenes(), true);
  (void)registered;
  if (open_world && !e.find_with_tag("SelectCarFinal")) {
    auto& carrier = e.create_object("SelectCarFinal");
    carrier.set_tag("SelectCarFinal");
    carrier.add_component<SelectCarFinal>().SelectCarFinalInt = n;
    e.keep_across_loads(carrier);
  }
  if (!e.load_scene_now(open_world ? 1 : kTestTrackScene)) return false;
  return e.find_with_tag("Player") != nullptr;
}

// Full throttle up to kmh, coasting above it; straight ahead.
inline void hold_speed(engine::Engine& e, float kmh) {
  engine::SceneObject* p = e.find_with_tag("Player");
  auto* car = p ? p->get_component<VKT_CarControllerV3>() : nullptr;
  const float speed = car ? car->speed : 0.0f;
  e.input().hold_axis("Vertical", speed < kmh ? 1.0f : 0.0f);
}

}  // namespace bench
