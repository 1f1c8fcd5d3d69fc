/*
 * Holds two helpers for the player's car: one switches its controller off and on again through a
 * timed routine, the other only raises a flag.
 */
#include "world/recovery.h"

#include "engine/core/engine.h"
#include "engine/platform/log.h"
#include "vehicle/car_controller.h"
#include "vkt/scene_manager.h"

void ResetCarController::on_start() {
  if (engine::scene_index() == 1) start_routine(ResetCar());
}

engine::Routine ResetCarController::ResetCar() {
  // Held as a Ref and tested again after the wait, since the car may be destroyed in between.
  engine::Ref<VKT_CarControllerV3> car(get_component<VKT_CarControllerV3>());
  if (car) car->set_enabled(false);
  co_await engine::wait_seconds(1.0);
  if (car) car->set_enabled(true);
}

void RepairCar::RepairTheCar() {
  const VKT_SceneManager* manager = VKT_SceneManager::Instance();
  auto* car = manager ? dynamic_cast<VKT_CarControllerV3*>(manager->activePlayerVehicle.get()) : nullptr;
  if (!car) {
    engine::log_error("Vehicle is missing!");
    return;
  }
  car->repairNow = true;
}
