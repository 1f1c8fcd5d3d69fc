#include "vehicle/car_probe.h"

#include "engine/core/engine.h"
#include "vehicle/car_controller.h"

bool read_player_car(const std::string& what, float& value) {
  engine::Engine* e = engine::Engine::current_or_null();
  engine::SceneObject* player = e ? e->find_with_tag("Player") : nullptr;
  const VKT_CarControllerV3* car = player ? player->get_component<VKT_CarControllerV3>() : nullptr;
  if (!car) return false;
  if (what == "speed") value = car->speed;
  else if (what == "gear") value = static_cast<float>(car->currentGear);
  else if (what == "rpm") value = car->engineRPM;
  else if (what == "fuel") value = car->fuelTank;
  else if (what == "engine") value = car->engineRunning ? 1.0f : 0.0f;
  else return false;
  return true;
}
