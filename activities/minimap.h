#pragma once
// Minimap: a HUD panel that shows the city from above, north up: the main roads, the activity
// icons (each dot shown while its object is out in the world), the player car with a nose dot
// toward its heading and, while a race or the circuit runs, the next checkpoint in its own colour.
//
// Every dot is a child widget of the map's panel; `on_late_frame` places them from the world
// positions (x, z) within `world_min` .. `world_max`. Positions outside are held on the edge.
//
// Only what moves is placed every frame: the car, its nose and the next checkpoint. The roads are
// widgets placed once when the map is built, and the icons' dots are placed again only after an
// icon's object was switched on or off (a small watcher on each icon's object says so) or after
// a watched node moved (Node::watched_changes: the icons stand still, so a frame of driving costs
// their dots nothing).

#include <cstdint>
#include <vector>

#include "activities/race_arrow.h"
#include "engine/core/behaviour.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"

namespace engine {
class RectPlacement;
class TextLabel;
}  // namespace engine

class Minimap : public engine::Behaviour {
 public:
  engine::Vec2 world_min{-1400, -400};  // x, z of the map's south-west corner, metres
  engine::Vec2 world_max{1400, 700};    // x, z of its north-east corner
  engine::Vec2 size_px{420, 165};       // the panel's size, reference pixels

  struct Marker {
    engine::Ref<engine::SceneObject> target;  // the world object
    engine::Ref<engine::SceneObject> dot;     // its widget on the map
  };
  // Read on the map's first frame and again whenever their number changes (add markers, do not
  // swap one for another in place).
  std::vector<Marker> markers;
  engine::Ref<engine::SceneObject> player_dot, nose_dot, checkpoint_dot;
  engine::Ref<engine::SceneObject> next_text;  // a label: "NEXT 240 m" toward the next checkpoint
  CheckpointSources sources;  // the courses the next checkpoint is read from

  // The map position (reference pixels from the panel's top-left) of a world point.
  engine::Vec2 to_map(const engine::Vec3& world) const;

  // An icon's object was switched on or off, or destroyed: its dot is placed again on the next
  // frame. The watchers the map puts on its icons' objects call it.
  void marker_switched() { markers_stale_ = true; }

  void on_late_frame() override;

 private:
  // Each dot's placement, found on its first use: the markers' dots in order, then the player's,
  // the nose and the checkpoint dots.
  std::vector<engine::Ref<engine::RectPlacement>> placements_;
  std::size_t watched_markers_ = 0;   // the markers with a watcher on their object
  bool markers_stale_ = true;         // the icons' dots need placing
  std::uint64_t seen_moves_ = 0;      // Node::watched_changes() when they were last placed
  engine::Ref<engine::TextLabel> next_label_;  // next_text's label, and what it was last told
  int next_metres_ = -1;
  void watch_markers();
  void place_markers();
  void put(std::size_t slot, const engine::Ref<engine::SceneObject>& dot, engine::Vec2 at, bool shown);
};
