#pragma once
// Components that switch something on when a scene starts.
//
//   ActivateAICars, SelfActivate   enable the VKT_CarControllerV3 of their own object when they
//                                  start (traffic cars and other cars placed with their controller
//                                  off); deactivating and reactivating the car later does not run
//                                  this again
//   Titi_Deactivatebool            2 s of game time after it starts, clears MenuCam on the follow
//                                  camera of `Cam`, which then follows the car in its ordinary way

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"

class ActivateAICars : public engine::Behaviour {
 public:
  void on_start() override;
};

class SelfActivate : public engine::Behaviour {
 public:
  void on_start() override;
};

class Titi_Deactivatebool : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> Cam;  // the object carrying the follow camera (scene)

  void on_start() override { start_routine(MenuCamDis()); }

 private:
  engine::Routine MenuCamDis();
};
