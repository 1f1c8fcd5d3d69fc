#pragma once
// Minimap: a HUD panel that shows the city from above, north up: the main roads, the activity
// icons (each dot shown while its object is out in the world), the player car with a nose dot
// toward its heading and, while a race or the circuit runs, the next checkpoint in its own colour.
//
// Every dot is a child widget of the map's panel; `on_late_frame` places them from the world
// positions (x, z) within `world_min` .. `world_max`. Positions outside are held on the edge.

#include <vector>

#include "activities/race_arrow.h"
#include "engine/core/behaviour.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"

namespace engine {
class RectPlacement;
}

class Minimap : public engine::Behaviour {
 public:
  engine::Vec2 world_min{-1400, -400};  // x, z of the map's south-west corner, metres
  engine::Vec2 world_max{1400, 700};    // x, z of its north-east corner
  engine::Vec2 size_px{420, 165};       // the panel's size, reference pixels

  struct Marker {
    engine::Ref<engine::SceneObject> target;  // the world object
    engine::Ref<engine::SceneObject> dot;     // its widget on the map
  };
  std::vector<Marker> markers;
  engine::Ref<engine::SceneObject> player_dot, nose_dot, checkpoint_dot;
  engine::Ref<engine::SceneObject> next_text;  // a label: "NEXT 240 m" toward the next checkpoint
  CheckpointSources sources;  // the courses the next checkpoint is read from

  // The map position (reference pixels from the panel's top-left) of a world point.
  engine::Vec2 to_map(const engine::Vec3& world) const;

  void on_late_frame() override;

 private:
  // Each dot's placement, found on its first use: the markers' dots in order, then the player's,
  // the nose and the checkpoint dots.
  std::vector<engine::Ref<engine::RectPlacement>> placements_;
  void put(std::size_t slot, const engine::Ref<engine::SceneObject>& dot, engine::Vec2 at, bool shown);
};
