#pragma once
// RaceArrow: a 3-D arrow that floats over the player's car while a race or the circuit runs and
// points at the checkpoint to drive through next; hidden otherwise.
//
// The next checkpoint is the first active link under a course root that is out (the races' links
// hand over one by one, so exactly one is active); for the circuit, the first gate not yet passed,
// while its clock counts (enabled and not timed out). The arrow turns toward it about the vertical
// and is tipped `tilt` tip up.
//
// Where it rides: `clearance` over the car's roof (the car's height as the follow camera measured
// it), and, seen from the follow camera, with its highest point at least `under_eye_deg` below the
// camera's eye line. The checkpoint gates ahead stand across that line (a gate far down the road
// sits on the horizon), so an arrow kept under it never hides the gate it points at. When the eye
// is too low for both (a close, low chase view), the roof wins: an arrow inside the car is no use.

#include <memory>
#include <vector>

#include "activities/circuit_race.h"
#include "engine/core/behaviour.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/render/mesh.h"

class VKT_CarCamera;

// Where the next checkpoint is read from: the races' course roots, the circuit's course and clock.
struct CheckpointSources {
  std::vector<engine::Ref<engine::SceneObject>> courses;  // Race1Triggers .. Race5Triggers
  engine::Ref<engine::SceneObject> circuit;               // RaceCircuit1
  engine::Ref<Timer> circuit_clock;                       // the Timer on the HUD canvas

  // The checkpoint to drive through next, or null when no race nor the circuit runs.
  engine::SceneObject* next() const;
};

class RaceArrow : public engine::Behaviour {
 public:
  CheckpointSources sources;
  engine::Ref<engine::SceneObject> arrow;  // the arrow's shape (race_arrow_mesh), shown and turned here
  engine::Ref<VKT_CarCamera> camera;       // the follow camera; looked up while shown when empty
  float clearance = 0.2f;      // metres between the car's roof and the arrow's lowest point
  float under_eye_deg = 2.0f;  // degrees the arrow's highest point keeps under the eye line
  float ahead = 0.3f;          // metres in front of the car's origin, along its heading
  float tilt = -15.0f;  // degrees about its own cross axis (negative: tip up), so that the follow
                        // camera behind the car sees its face rather than its edge

  // What the arrow points at after the last frame (null: hidden).
  engine::SceneObject* target() const { return target_.get(); }

  void on_late_frame() override;

 private:
  engine::Ref<engine::SceneObject> target_;
};

// The arrow's mesh: a flat arrow pointing along +z, centred on its origin, kArrowLength long,
// kArrowWidth across its head and kArrowThickness thick.
inline constexpr float kArrowLength = 1.2f, kArrowWidth = 0.66f, kArrowThickness = 0.12f;
std::shared_ptr<engine::Mesh> race_arrow_mesh();
