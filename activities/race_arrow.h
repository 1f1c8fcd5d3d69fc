#pragma once
// RaceArrow: a 3-D arrow that floats over the player's car while a race or the circuit runs and
// points at the checkpoint to drive through next; hidden otherwise.
//
// The next checkpoint is the first active link under a course root that is out (the races' links
// hand over one by one, so exactly one is active); for the circuit, the first gate not yet passed,
// while its clock counts (enabled and not timed out). The arrow turns toward it about the vertical
// and is tipped `tilt` tip up.

#include <memory>
#include <vector>

#include "activities/circuit_race.h"
#include "engine/core/behaviour.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/render/mesh.h"

// Where the next checkpoint is read from: the races' course roots, the circuit's course and clock.
//
// The first call of next() puts a small watcher on each course root (and on the circuit's course;
// again on those added later) that counts the roots out in the world, so that while none is (most
// of a drive) next() answers without looking at any course. Copies share the count.
struct CheckpointSources {
  std::vector<engine::Ref<engine::SceneObject>> courses;  // Race1Triggers .. Race5Triggers
  engine::Ref<engine::SceneObject> circuit;               // RaceCircuit1
  engine::Ref<Timer> circuit_clock;                       // the Timer on the HUD canvas

  // The checkpoint to drive through next, or null when no race nor the circuit runs.
  engine::SceneObject* next() const;

  // How many watched roots are out, kept by their watchers.
  struct Out {
    int roots = 0;
    std::size_t courses_watched = 0;                 // courses[0 .. courses_watched) have a watcher
    const engine::SceneObject* circuit_watched = nullptr;
  };

 private:
  mutable std::shared_ptr<Out> out_;
  void watch() const;
};

class RaceArrow : public engine::Behaviour {
 public:
  CheckpointSources sources;
  engine::Ref<engine::SceneObject> arrow;  // the arrow's shape, shown and turned here
  float above = 2.0f;   // metres over the car's origin, a little under the follow camera's eye
  float ahead = 0.5f;   // metres in front of it, along its heading
  float tilt = -25.0f;  // degrees about its own cross axis (negative: tip up), so that the follow
                        // camera behind the car sees its face rather than its edge

  // What the arrow points at after the last frame (null: hidden).
  engine::SceneObject* target() const { return target_.get(); }

  void on_late_frame() override;

 private:
  engine::Ref<engine::SceneObject> target_;
};

// The arrow's mesh: a flat arrow 2.4 m long pointing along +z, 0.3 m thick, centred on its origin.
std::shared_ptr<engine::Mesh> race_arrow_mesh();
