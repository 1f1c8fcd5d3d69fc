/*
 * Keeps the list of spawned vehicles and the one the player drives, fed by the static spawn and
 * destroy events of VKT_CarState. VKT_MobileControls reaches the active vehicle through Instance.
 */
#include "vkt/scene_manager.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "vkt/car_camera.h"
#include "vkt/car_state.h"

// Searches on each call and gives null when no manager is found, so callers must check.
VKT_SceneManager* VKT_SceneManager::Instance() { return engine::find_component<VKT_SceneManager>(); }

void VKT_SceneManager::on_enable() {
  Unsubscribe();  // one pair of handlers per manager, however often it is enabled
  spawnedToken_ = VKT_CarState::OnVKTPlayerSpawned.add([this](VKT_CarState* c) { VehicleSpawned(c); });
  destroyedToken_ = VKT_CarState::OnVKTPlayerDestroyed.add([this](VKT_CarState* c) { VehicleDestroyed(c); });
}

// Also from the destructor: the events outlive every scene, and a handler must never outlive
// the manager it calls.
void VKT_SceneManager::Unsubscribe() {
  VKT_CarState::OnVKTPlayerSpawned.remove(spawnedToken_);
  VKT_CarState::OnVKTPlayerDestroyed.remove(destroyedToken_);
  spawnedToken_ = destroyedToken_ = 0;
}

void VKT_SceneManager::VehicleSpawned(VKT_CarState* car) {
  if (!car) return;
  const bool known = std::any_of(allVehicles.begin(), allVehicles.end(), [car](const auto& r) { return r == car; });
  if (!known) allVehicles.emplace_back(car);
  // Only an empty player slot is filled, and control and engine state stay as they are.
  if (registerFirstVehicleAsPlayer && !activePlayerVehicle) RegisterPlayer(car);
}

void VKT_SceneManager::VehicleDestroyed(VKT_CarState* car) {
  std::erase_if(allVehicles, [car](const auto& r) { return !r || r == car; });
  // No listed vehicle is promoted; the slot waits for the next spawn or RegisterPlayer call.
  if (activePlayerVehicle == car) activePlayerVehicle.reset();
}

// Null clears the player but leaves the camera on its old target. A previous player keeps its
// control; DeRegisterPlayer is what withdraws it.
void VKT_SceneManager::RegisterPlayer(VKT_CarState* car) {
  activePlayerVehicle = car;
  if (!car) return;
  if (VKT_CarCamera* cam = engine::find_component<VKT_CarCamera>()) cam->SetTarget(&car->object());
}

void VKT_SceneManager::RegisterPlayer(VKT_CarState* car, bool isControllable) {
  RegisterPlayer(car);
  if (car) car->SetCanControl(isControllable);
}

void VKT_SceneManager::RegisterPlayer(VKT_CarState* car, bool isControllable, bool engineState) {
  RegisterPlayer(car, isControllable);
  if (car) car->SetEngine(engineState);
}

void VKT_SceneManager::DeRegisterPlayer() {
  // Control goes first, while the reference still leads to the car, which stays in allVehicles.
  if (VKT_CarState* car = activePlayerVehicle.get()) car->SetCanControl(false);
  activePlayerVehicle.reset();
}
