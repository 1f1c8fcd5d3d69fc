#pragma once
// VKT_SceneManager: the vehicle package's list of the scene's cars and its active player vehicle.
// It listens to the controllers' spawned and destroyed events while enabled: a spawned car joins
// the list (once) and, with registerFirstVehicleAsPlayer, the first one becomes the active player
// vehicle; a destroyed car leaves the list. Making a car the player's points the follow camera
// (the first VKT_CarCamera in the scene) at it.

#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "vkt/event.h"

class VKT_CarState;

class VKT_SceneManager : public engine::Behaviour {
 public:
  bool registerFirstVehicleAsPlayer = true;
  std::vector<engine::Ref<VKT_CarState>> allVehicles;  // in the order they announced themselves
  engine::Ref<VKT_CarState> activePlayerVehicle;

  // The scene's manager (the first active one), or nullptr.
  static VKT_SceneManager* Instance();

  void RegisterPlayer(VKT_CarState* car);
  void RegisterPlayer(VKT_CarState* car, bool isControllable);                  // also SetCanControl
  void RegisterPlayer(VKT_CarState* car, bool isControllable, bool engineState);  // also SetEngine
  // The active player vehicle loses control (held on its handbrake) and is no longer the player's.
  void DeRegisterPlayer();

  ~VKT_SceneManager() override { Unsubscribe(); }
  void on_enable() override;
  void on_disable() override { Unsubscribe(); }

 private:
  void Unsubscribe();
  void VehicleSpawned(VKT_CarState* car);
  void VehicleDestroyed(VKT_CarState* car);
  std::uint64_t spawnedToken_ = 0, destroyedToken_ = 0;
};
