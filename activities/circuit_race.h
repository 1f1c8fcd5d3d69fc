#pragma once
// The circuit race: a timed run through gates, apart from the car's missions (it pays nothing and
// the other activities stay open while it runs).
//
//   Idle --StartCircuitRace--> Countdown (11 s: flash 1 s, cameras 1-2-3 with "3" "2" "1" for 3 s
//        each, "START" 1 s) --> Running (Timer on) --last gate--> Finished (display frozen)
//                                                  --time up---> Timed out ("0.00")
//
// Every start runs a fresh race: the gates and their barriers come back and the countdown starts
// again from the limit (a course with its passed gates gone and a clock at 0.00 is no race). A
// press while the countdown runs is ignored.
//
//   QuestCircuitRace1  StartCircuitRace (the offer panel's button) and the countdown routine
//   CircuitRace1       the offer trigger (PanelWhileInside, activities/scenery.h)
//   Checkpoints        one per gate: anything entering consumes it; an `acessdenied` gate also
//                      removes its `AcessDenied` barrier; the `lastcheckpoint` gate stops the Timer
//   Timer              on the HUD canvas, held disabled by the scene: counts down with two
//                      decimals while enabled, and shows "0.00" once the time is up

#include <string>
#include <vector>

#include "activities/scenery.h"
#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"

namespace engine {
class TextLabel;
}

class Checkpoints;

class QuestCircuitRace1 : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> CanvasVKT, CameraVKT, Cam1CircuitRace1, Cam2CircuitRace1, Cam3CircuitRace1,
      FlashScreen, TransformCircuitRace1, theCar, CircuitRace1Panel, CircuitText, RaceCircuit1,
      CircuitRace1TimerText;

  void StartCircuitRace();
  bool counting_down() const;

 private:
  engine::Routine CircuitRace1Cor();
  void FreshCourse();
  engine::RoutineHandle countdown_;
};

class CircuitRace1 : public PanelWhileInside {};  // Panel: CircuitRace1Panel

class Checkpoints : public engine::Behaviour {
 public:
  bool acessdenied = false;
  bool lastcheckpoint = false;
  engine::Ref<engine::SceneObject> AcessDenied;
  engine::Ref<engine::SceneObject> CanvasVKT;
  void on_trigger_enter(engine::Collider& other) override;
};

class Timer : public engine::Behaviour {
 public:
  engine::Ref<engine::TextLabel> SecondsLeftCircuitRace1;
  float timer = 0.0f;               // seconds left
  float CircuitRace1Timer = 60.0f;  // the limit, seconds (scene)
  bool canCount = true;
  bool doOnce = false;

  // Back to the limit, counting allowed (each start of the race).
  void Restart();

  void on_start() override;
  void on_frame() override;
};

// Seconds with two decimals, as the countdown shows them ("59.98", "-0.01").
std::string circuit_clock_text(float seconds);
