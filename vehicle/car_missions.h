#pragma once
// CarMissions: what the world's activities do with the player's car. The controller carries the
// mission state block (vehicle/car_controller.h: timeleft, stop, inmission, the races' objects...)
// and calls this interface at three places; the activities layer supplies the behaviour and
// installs it once per run (activities/car_missions.h), so that the controller knows nothing of
// races, speed triggers or drift quests and the layers stay in order.
//
//   Connect        end of the player car's set-up, after the HUD look-ups: binds the accept
//                  controls (Race1Accept .. Race5Accept, driftaccept)
//   TriggerEnter   the car's collider entered a trigger; `other` is the trigger's collider
//   TriggerExit    the car's collider left one
//   AcceptRace     AcceptRace1Mission .. AcceptRace5Mission (n = 1..5)
//   AcceptQuest    the drift quest on the car
//
// The controller calls them only on a car whose `playercontrolled` is true. Without an installed
// implementation (a tool, a unit test of the car alone) the calls do nothing.

namespace engine {
class Collider;
}
class VKT_CarControllerV3;

class CarMissions {
 public:
  virtual ~CarMissions() = default;
  virtual void Connect(VKT_CarControllerV3& car) = 0;
  virtual void TriggerEnter(VKT_CarControllerV3& car, engine::Collider& other) = 0;
  virtual void TriggerExit(VKT_CarControllerV3& car, engine::Collider& other) = 0;
  virtual void AcceptRace(VKT_CarControllerV3& car, int n) = 0;
  virtual void AcceptQuest(VKT_CarControllerV3& car) = 0;

  // The one implementation of the run (nullptr: none). Install keeps the pointer; the object must
  // outlive every car (the activities' is a static).
  static void Install(CarMissions* missions);
  static CarMissions* Installed();
};
