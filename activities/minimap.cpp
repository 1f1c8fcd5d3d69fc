#include "activities/minimap.h"

#include <algorithm>
#include <string>

#include "activities/active_watch.h"
#include "activities/popups.h"
#include "engine/core/engine.h"
#include "engine/ui/widgets.h"

void Minimap::put(std::size_t slot, const engine::Ref<engine::SceneObject>& dot, engine::Vec2 at, bool shown) {
  engine::SceneObject* d = dot.get();
  if (!d) return;
  if (d->active_self() != shown) d->set_active(shown);
  engine::RectPlacement* p = placements_[slot].get();
  if (!p || &p->object() != d) {
    p = d->get_component<engine::RectPlacement>();
    placements_[slot] = p;
  }
  if (p) {
    p->anchor_min = p->anchor_max = {0, 0};
    p->pivot = {0.5f, 0.5f};
    p->position = at;
  }
}

engine::Vec2 Minimap::to_map(const engine::Vec3& w) const {
  const float u = std::clamp((w.x - world_min.x) / (world_max.x - world_min.x), 0.0f, 1.0f);
  const float v = std::clamp((world_max.y - w.z) / (world_max.y - world_min.y), 0.0f, 1.0f);
  return {u * size_px.x, v * size_px.y};
}

void Minimap::watch_markers() {
  // Markers added since the last look: a watcher on each new icon's object, and its node watched
  // so that moving it (or anything above it) shows in Node::watched_changes().
  for (std::size_t i = watched_markers_; i < markers.size(); ++i)
    if (engine::SceneObject* t = markers[i].target.get()) {
      t->add_component<ActiveWatch>().watch([map = engine::Ref<Minimap>(this)](bool) {
        if (Minimap* m = map.get()) m->marker_switched();
      });
      t->node().watch();
    }
  watched_markers_ = markers.size();
  placements_.assign(markers.size() + 3, nullptr);
  markers_stale_ = true;
}

void Minimap::place_markers() {
  for (std::size_t i = 0; i < markers.size(); ++i) {
    const Marker& m = markers[i];
    engine::SceneObject* t = m.target.get();
    put(i, m.dot, t ? to_map(t->node().position()) : engine::Vec2{0, 0}, t && t->active_in_hierarchy());
  }
}

void Minimap::on_late_frame() {
  const std::size_t n = markers.size();
  if (watched_markers_ != n) watch_markers();
  // The watchers' word comes before the watched count is read: placing the dots moves nothing
  // that is watched.
  const std::uint64_t moves = engine::Node::watched_changes();
  if (markers_stale_ || moves != seen_moves_) {
    markers_stale_ = false;
    seen_moves_ = moves;
    place_markers();
  }
  engine::SceneObject* car = activities::player_car();
  if (car) {
    const engine::Vec3 at3 = car->node().position();
    const engine::Vec2 at = to_map(at3);
    put(n, player_dot, at, true);
    engine::Vec3 f = car->node().forward();
    f.y = 0;
    const float len = std::max(glm::length(f), 1e-4f);
    put(n + 1, nose_dot, at + engine::Vec2{f.x / len * 9.0f, -f.z / len * 9.0f}, true);
  } else {
    put(n, player_dot, {0, 0}, false);
    put(n + 1, nose_dot, {0, 0}, false);
  }
  // The next checkpoint: the active link of the course that is out.
  engine::SceneObject* next = sources.next();
  put(n + 2, checkpoint_dot, next ? to_map(next->node().position()) : engine::Vec2{0, 0}, next != nullptr);
  if (engine::SceneObject* t = next_text.get()) {
    const bool shown = next && car;
    if (t->active_self() != shown) t->set_active(shown);
    if (shown) {
      if (!next_label_ || &next_label_->object() != t) {
        next_label_ = t->get_component<engine::TextLabel>();
        next_metres_ = -1;
      }
      if (engine::TextLabel* label = next_label_.get()) {
        engine::Vec3 d = next->node().position() - car->node().position();
        d.y = 0;
        // The text is made again only when the whole metres it shows change.
        const int metres = static_cast<int>(glm::length(d) + 0.5f);
        if (metres != next_metres_ || label->text.empty()) {
          label->text = "NEXT " + std::to_string(metres) + " m";
          next_metres_ = metres;
        }
      }
    }
  }
}
