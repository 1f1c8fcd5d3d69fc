#pragma once
// The drift quest's standalone marker and the forwarding button.
//
//   DriftQuest     a marker in the world with a clock of its own. The player car entering it with
//                  no quest of its own running shows its panel (no handbrake); AcceptQuest opens
//                  the car's pay gate (setnotdriftmode), starts this clock and hides the marker;
//                  120 s later stopp closes the gate again (for every quest: the gate is shared),
//                  puts the clock back to 120 and shows the marker.
//                    Free --enter--> Offered --AcceptQuest--> Drifting --120 s--> Free
//                  Its `inmission` is its own: it neither blocks nor is blocked by the car's.
//   AcceptQuests   a button's click: the player car's AcceptQuest. It does nothing while the car
//                  runs a mission: accepting then would overwrite a race's clock with the quest's.

#include "activities/entry_filter.h"
#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"

namespace engine {
class Renderer;
class TextLabel;
}  // namespace engine

class DriftQuest : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> theCar;           // the player car, looked up every frame of a
                                                     // quest and when one is accepted
  engine::Ref<engine::SceneObject> DriftQuestPanel;  // this marker's offer panel (scene)
  engine::Ref<engine::TextLabel> timertext;          // this marker's clock (scene)
  float timeleft = 120.0f;                           // seconds (scene); 120 after each quest
  bool stop = true;  // no quest of its own runs; the marker rests (no per-frame calls) meanwhile
  engine::Ref<engine::SceneObject> TimeLeftImage;    // the clock's backdrop, shown while drifting
  engine::Ref<engine::SceneObject> Sphere;           // a marker shape, hidden while drifting
  engine::Ref<engine::Renderer> rend;                // this object's renderer, taken at creation
  int inmission = 0;

  void AcceptQuest();

  void on_create() override;
  void on_frame() override;
  void on_trigger_enter(engine::Collider& other) override;
  void on_trigger_exit(engine::Collider& other) override;

 private:
  engine::Routine stopp();
  activities::EntryFilter inside_;  // the car enters and leaves once, however many colliders
};

class AcceptQuests : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> theCar;
  void TaskOnClick();
  void on_start() override;
};

// "Time left: M:S": whole minutes and the remaining whole seconds, both truncated toward zero and
// signed like `seconds` (65.3 reads "Time left: 1:5", -0.5 "Time left: 0:0", -1.2 "Time left: 0:-1").
std::string mission_clock_text(float seconds);
