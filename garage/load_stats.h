#pragma once
// LoadStats: brings back the saved camber and suspension travel of the player's car (the object
// tagged "Player") and offers the setters the tuning controls use. The keys are the car object's
// name followed by "_FrontCamber", "_RearCamber", "_FrontSuspensionsDistance" and
// "_RearSuspensionsDistance" (floats); every read defaults to the car's current value of its
// left wheel, so a load without saved keys copies the left wheels of each axle to the others.
//
//   front camber       both front wheels
//   rear camber        every wheel of the car that is neither front wheel (extra wheels too)
//   front suspension   both front physics wheels; 0 or less becomes 0.05
//   rear suspension    both rear physics wheels, then every extra rear wheel; 0 or less -> 0.05
//   target position    clamped to 0..1 and written as spring target 1 - value (left, then right)
// Every setter first checks the vehicle ("Vehicle is missing!" and nothing else when it is
// absent) and ends by waking the car (isSleeping cleared), so a car at rest feels the change.

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"

class VKT_CarControllerV3;

class LoadStats : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> vehicleobj;  // the car tagged "Player" of the last load
  engine::Ref<VKT_CarControllerV3> vehicle;     // its controller

  void on_start() override { Loadtuning(); }
  void Loadtuning();

  static void LoadStatsTuning(VKT_CarControllerV3* vehicle);
  static void SetFrontCambers(VKT_CarControllerV3* vehicle, float camberAngle);
  static void SetRearCambers(VKT_CarControllerV3* vehicle, float camberAngle);
  static void SetFrontSuspensionsDistances(VKT_CarControllerV3* vehicle, float distance);
  static void SetRearSuspensionsDistances(VKT_CarControllerV3* vehicle, float distance);
  static void SetFrontSuspensionsTargetPos(VKT_CarControllerV3* vehicle, float targetPosition);
  static void SetRearSuspensionsTargetPos(VKT_CarControllerV3* vehicle, float targetPosition);
  static bool CheckVehicle(VKT_CarControllerV3* vehicle);
  static void OverrideVKT(VKT_CarControllerV3* vehicle);
};
