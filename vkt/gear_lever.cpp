/*
 * Stores an accepted lever position before looking for a vehicle, so the lever keeps its place
 * even when there is no scene manager or active vehicle; that move then changes no gear.
 */
#include "vkt/gear_lever.h"

#include "vkt/car_state.h"
#include "vkt/scene_manager.h"

void VKT_GearLever::OnGearChanged(int newPosition) {
  if (newPosition < 0 || newPosition > 2) return;
  position = newPosition;
  VKT_SceneManager* manager = VKT_SceneManager::Instance();
  VKT_CarState* car = manager ? manager->activePlayerVehicle.get() : nullptr;
  if (!car) return;
  car->semiAutomaticGear = true;
  switch (newPosition) {
    case 2:
      car->start_routine("ChangeGear", -1);
      car->NGear = false;
      break;
    case 1:
      car->NGear = true;
      break;
    default:
      car->start_routine("ChangeGear", 0);
      car->NGear = false;
      break;
  }
}
