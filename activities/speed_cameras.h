#pragma once
// Speed cameras and speed-limit signs.
//
//   SpeedCameras   on a camera's trigger volume. At start it finds the player car (tag "Player")
//                  and keeps its controller for good; it hides its three pop-up objects. When the
//                  player car enters, each set flag in the order speed120, speed80, speed140,
//                  speed200 applies its band table (speed_bands.h) to the car's speed: one set flag
//                  pays at most once, several flags can pay several times on one pass.
//   GPSTriggers    on the player car: entering a zone tagged "SpeedLimit50", "SpeedLimit70",
//                  "SpeedLimit80" or "NoSpeedLimit" shows that sign and hides the other three.
//                  Nothing checks the car's speed against the sign.

#include "activities/entry_filter.h"
#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"

class VKT_CarControllerV3;

class SpeedCameras : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> vehicleobj;  // found at start
  engine::Ref<VKT_CarControllerV3> vehicle;     // its controller, found at start
  engine::Ref<engine::SceneObject> CanvasVKT;   // the HUD canvas with the wallet (scene)
  engine::Ref<engine::SceneObject> FlashScreenWhite, CameraSpeedText, Notenoughspeedtext;  // scene
  bool speed80 = false, speed120 = false, speed140 = false, speed200 = false;

  void on_start() override;
  void on_trigger_enter(engine::Collider& other) override;
  void on_trigger_exit(engine::Collider& other) override { passes_.exit(other); }

 private:
  activities::EntryFilter passes_;  // one pay-out per pass of the car, however many colliders
};

class GPSTriggers : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> Speed50, Speed70, Speed80, NoSpeedLimit;  // the four signs

  void on_trigger_enter(engine::Collider& other) override;
};
