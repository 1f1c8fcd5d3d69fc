#include "activities/race_arrow.h"

#include <cmath>

#include "activities/popups.h"
#include "engine/core/engine.h"
#include "vkt/car_camera.h"

engine::SceneObject* CheckpointSources::next() const {
  for (const auto& c : courses) {
    engine::SceneObject* root = c.get();
    if (!root || !root->active_in_hierarchy()) continue;
    for (engine::Node* ch : root->node().children())
      if (ch->object().active_self()) return &ch->object();
  }
  engine::SceneObject* course = circuit.get();
  const Timer* clock = circuit_clock.get();
  if (course && course->active_in_hierarchy() && clock && clock->enabled() && !clock->doOnce)
    for (engine::Node* ch : course->node().children())
      if (ch->object().active_self()) return &ch->object();
  return nullptr;
}

void RaceArrow::on_late_frame() {
  engine::SceneObject* shape = arrow.get();
  if (!shape) return;
  // The car is looked up only while there is a checkpoint to point at.
  engine::SceneObject* next = sources.next();
  engine::SceneObject* car = next ? activities::player_car() : nullptr;
  if (!car) next = nullptr;
  target_ = next;
  if (shape->active_self() != (next != nullptr)) shape->set_active(next != nullptr);
  if (!next) return;
  if (!camera) camera = engine::find_component<VKT_CarCamera>();
  const VKT_CarCamera* cam = camera.get();
  const engine::Vec3 at = car->node().position();
  engine::Vec3 f = car->node().forward();
  f.y = 0;
  const float fl = glm::length(f);
  f = fl > 1e-4f ? f / fl : engine::Vec3{0, 0, 1};
  engine::Vec3 place = at + f * ahead;

  // Tipped by `tilt`, the arrow reaches half its length times sin(tilt) above and below its
  // middle, plus half its thickness.
  const float t = std::abs(tilt) * engine::kDeg2Rad;
  const float half_rise = 0.5f * kArrowLength * std::sin(t) + 0.5f * kArrowThickness * std::cos(t);
  const float roof = cam && cam->target.get() == car ? cam->target_height() : 1.45f;
  float middle = roof + clearance + half_rise;
  if (cam) {
    const engine::Vec3 eye = cam->node().position();
    const float across = std::hypot(place.x - eye.x, place.z - eye.z);
    const float highest = eye.y - at.y - across * std::tan(under_eye_deg * engine::kDeg2Rad) - half_rise;
    middle = std::max(std::min(middle, highest), roof + 0.05f + half_rise);
  }
  place.y = at.y + middle;
  const engine::Vec3 to = next->node().position() - place;
  const float yaw = (to.x * to.x + to.z * to.z) > 1e-6f ? std::atan2(to.x, to.z) * engine::kRad2Deg : 0.0f;
  shape->node().set_position_and_rotation(place, engine::euler(tilt, yaw, 0));
}

std::shared_ptr<engine::Mesh> race_arrow_mesh() {
  // The outline in the x-z plane, tip at +z: a shaft a little over a third of the head's width,
  // the head the front 45 % of the length.
  const float l = 0.5f * kArrowLength, w = 0.5f * kArrowWidth, shaft = 0.38f * w, neck = l - 0.9f * l;
  const engine::Vec2 outline[] = {{-shaft, -l}, {shaft, -l}, {shaft, neck}, {w, neck},
                                  {0.0f, l},    {-w, neck},  {-shaft, neck}};
  constexpr int n = 7;
  const float half = 0.5f * kArrowThickness;
  engine::Mesh m;
  m.name = "race arrow";
  auto quad = [&](engine::Vec3 a, engine::Vec3 b, engine::Vec3 c, engine::Vec3 d) {
    const auto base = static_cast<std::uint32_t>(m.vertices.size());
    const engine::Vec3 nrm = glm::normalize(glm::cross(b - a, d - a));
    for (const engine::Vec3& p : {a, b, c, d}) {
      m.vertices.push_back(p);
      m.normals.push_back(nrm);
    }
    for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m.indices.push_back(base + i);
  };
  // Top and bottom: the shaft and the head as two faces each.
  for (float y : {half, -half}) {
    auto p = [&](int i) { return engine::Vec3{outline[i].x, y, outline[i].y}; };
    const bool top = y > 0;
    if (top) {
      quad(p(0), p(6), p(2), p(1));
      quad(p(5), p(4), p(3), p(3));
    } else {
      quad(p(0), p(1), p(2), p(6));
      quad(p(5), p(3), p(4), p(4));
    }
  }
  // The rim.
  for (int i = 0; i < n; ++i) {
    const engine::Vec2 a = outline[i], b = outline[(i + 1) % n];
    quad({a.x, -half, a.y}, {b.x, -half, b.y}, {b.x, half, b.y}, {a.x, half, a.y});
  }
  m.recalculate_bounds();
  return std::make_shared<engine::Mesh>(std::move(m));
}
