#include "activities/race_arrow.h"

#include <cmath>

#include "activities/popups.h"
#include "engine/core/engine.h"

namespace {

// On a course root: counts it in CheckpointSources::Out while it is out in the world.
class CourseOutWatch : public engine::Component {
 public:
  std::shared_ptr<CheckpointSources::Out> out;
  // A root already out when the watcher comes is counted at once: inside a scene build its
  // on_enable waits for the build's end.
  void count_now() {
    if (object().active_in_hierarchy()) count(true);
  }
  void on_enable() override { count(true); }
  void on_disable() override { count(false); }

 private:
  bool counted_ = false;
  void count(bool in) {
    if (counted_ == in || !out) return;
    counted_ = in;
    out->roots += in ? 1 : -1;
  }
};

void watch_root(engine::SceneObject* root, const std::shared_ptr<CheckpointSources::Out>& out) {
  if (!root) return;
  auto& w = root->add_component<CourseOutWatch>();
  w.out = out;
  w.count_now();
}

}  // namespace

void CheckpointSources::watch() const {
  if (!out_) out_ = std::make_shared<Out>();
  for (std::size_t i = out_->courses_watched; i < courses.size(); ++i) watch_root(courses[i].get(), out_);
  out_->courses_watched = courses.size();
  // A circuit swapped for another: the old one's watcher may still count it, which costs a look at
  // the courses but never hides a checkpoint.
  if (circuit.get() != out_->circuit_watched) {
    watch_root(circuit.get(), out_);
    out_->circuit_watched = circuit.get();
  }
}

engine::SceneObject* CheckpointSources::next() const {
  if (!out_ || out_->courses_watched != courses.size() || out_->circuit_watched != circuit.get()) watch();
  if (out_->roots <= 0) return nullptr;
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
  const engine::Vec3 at = car->node().position();
  engine::Vec3 f = car->node().forward();
  f.y = 0;
  const float fl = glm::length(f);
  f = fl > 1e-4f ? f / fl : engine::Vec3{0, 0, 1};
  const engine::Vec3 place = at + f * ahead + engine::Vec3{0, above, 0};
  const engine::Vec3 to = next->node().position() - place;
  const float yaw = (to.x * to.x + to.z * to.z) > 1e-6f ? std::atan2(to.x, to.z) * engine::kRad2Deg : 0.0f;
  shape->node().set_position_and_rotation(place, engine::euler(tilt, yaw, 0));
}

std::shared_ptr<engine::Mesh> race_arrow_mesh() {
  // The outline in the x-z plane, tip at +z: a shaft 0.5 m wide and a head 1.3 m wide.
  const engine::Vec2 outline[] = {{-0.25f, -1.2f}, {0.25f, -1.2f}, {0.25f, 0.1f}, {0.65f, 0.1f},
                                  {0.0f, 1.2f},    {-0.65f, 0.1f}, {-0.25f, 0.1f}};
  constexpr int n = 7;
  const float half = 0.15f;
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
