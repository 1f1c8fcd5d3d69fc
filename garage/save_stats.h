#pragma once
// SaveStats: writes the camber and suspension travel of the player's car (tagged "Player") under
// the car object's name: "_FrontCamber" (front-left camber), "_RearCamber" (rear-left camber),
// "_FrontSuspensionsDistance" and "_RearSuspensionsDistance" (front-left and rear-left physics
// wheels), in this order, each at once. No car or no controller: nothing is written.

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"

class VKT_CarControllerV3;

class SaveStats : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> vehicleobj;  // the car tagged "Player" of the last save
  engine::Ref<VKT_CarControllerV3> vehicle;     // its controller

  void Saves();
  void SaveTuning(VKT_CarControllerV3* ignored);  // the same as Saves; the argument is not read
};
