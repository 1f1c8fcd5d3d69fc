#pragma once
// The race against the best run: while a race runs its car is recorded (vkt/ghost.h), the course's
// kept best run drives beside it as a translucent copy of the car (no collider, no shadow), and at
// every checkpoint the HUD shows the gap to it ("GhostGap": "+0.52 s" behind in red, "-1.20 s"
// ahead in green, for 3 s). A finish that beats the kept run becomes the new ghost; a race that
// times out keeps nothing.
//
//   START ----> racing: record every physics step; ghost replays ----> finish: keep if best
//                  |  checkpoint k: gap = now - ghost's time at k             time-out: drop
//
// Ghost files live in ghost_folder() (set by the app); without one the race runs without ghosts.

#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "vkt/ghost.h"

class VKT_CarControllerV3;
namespace engine {
class SceneObject;
class TextLabel;
}  // namespace engine

namespace activities {

class RaceGhost : public engine::Behaviour {
 public:
  static constexpr float kGapShownSeconds = 3.0f;

  // The race's one RaceGhost in this scene (made on first use).
  static RaceGhost& of_scene();

  void begin(VKT_CarControllerV3& car, int race, float limit_s);
  void checkpoint();
  void finish(float seconds);
  void abandon();

  bool recording() const { return recorder_.running(); }
  bool ghost_shown() const;
  const GhostRecorder& recorder() const { return recorder_; }
  float last_gap() const { return last_gap_; }

  void on_physics_step() override;

 private:
  static std::string course(int race) { return "race" + std::to_string(race); }
  engine::SceneObject& ghost_car(VKT_CarControllerV3& car);
  engine::TextLabel* gap_label(VKT_CarControllerV3& car);
  engine::Routine HideGapAfter(float seconds);

  GhostRecorder recorder_;
  engine::Ref<VKT_CarControllerV3> car_;
  engine::Ref<engine::SceneObject> ghost_;
  engine::Ref<engine::SceneObject> gap_;
  engine::RoutineHandle gap_hide_;
  int race_ = 0;
  double start_time_ = 0.0;
  float last_gap_ = 0.0f;
};

// A checkpoint link was passed by the player's car (race_course.cpp calls it).
void note_checkpoint_passed();

}  // namespace activities
