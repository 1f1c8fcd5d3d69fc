#include "activities/minimap.h"

#include <algorithm>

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

void Minimap::on_late_frame() {
  const std::size_t n = markers.size();
  if (placements_.size() != n + 3) placements_.assign(n + 3, nullptr);
  for (std::size_t i = 0; i < n; ++i) {
    const Marker& m = markers[i];
    engine::SceneObject* t = m.target.get();
    put(i, m.dot, t ? to_map(t->node().position()) : engine::Vec2{0, 0}, t && t->active_in_hierarchy());
  }
  engine::SceneObject* car = engine::find_with_tag("Player");
  put(n, player_dot, car ? to_map(car->node().position()) : engine::Vec2{0, 0}, car != nullptr);
  if (car) {
    engine::Vec3 f = car->node().forward();
    f.y = 0;
    const float len = std::max(glm::length(f), 1e-4f);
    const engine::Vec2 at = to_map(car->node().position());
    put(n + 1, nose_dot, at + engine::Vec2{f.x / len * 9.0f, -f.z / len * 9.0f}, true);
  } else {
    put(n + 1, nose_dot, {0, 0}, false);
  }
  // The next checkpoint: the active link of the course that is out.
  engine::SceneObject* next = sources.next();
  put(n + 2, checkpoint_dot, next ? to_map(next->node().position()) : engine::Vec2{0, 0}, next != nullptr);
  if (engine::SceneObject* t = next_text.get()) {
    const bool shown = next && car;
    if (t->active_self() != shown) t->set_active(shown);
    if (shown)
      if (auto* label = t->get_component<engine::TextLabel>()) {
        engine::Vec3 d = next->node().position() - car->node().position();
        d.y = 0;
        label->text = "NEXT " + std::to_string(static_cast<int>(glm::length(d) + 0.5f)) + " m";
      }
  }
}
