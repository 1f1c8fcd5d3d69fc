/*
 * Moves a far, unseen traffic car to an unseen lane point near the moving player, at most one per
 * pass. on_frame counts down and calls Recycle, which gathers the far drivers, builds one View and
 * takes the first driver that Sees reports hidden. FindPlace then scores lane points and tests the
 * best of them with SeenAt against the same View. Distances to the player and between cars ignore
 * height, while sight tests use full positions. The member vectors only keep their storage between
 * passes and are refilled before use.
 */
#include "vkt/traffic_recycler.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/physics/queries.h"
#include "engine/physics/rigid_body.h"
#include "engine/render/camera.h"
#include "engine/render/lighting.h"
#include "engine/time/time.h"
#include "vkt/ai_driver.h"
#include "vkt/car_state.h"
#include "vkt/lane_network.h"

using engine::Vec3;

namespace {
Vec3 flat(Vec3 v) { return {v.x, 0.0f, v.z}; }
float flat_distance(const Vec3& a, const Vec3& b) { return glm::length(flat(a - b)); }
bool part_of(const engine::Collider& c, const engine::SceneObject* o) {
  if (!o) return false;
  if (c.node().is_child_of(o->node())) return true;
  const engine::RigidBody* b = c.attached_rigidbody();
  return b && b->node().is_child_of(o->node());
}
constexpr float kCarHalfLength = 2.3f;  // m: a car's nose and tail either side of its place
constexpr float kEyeHeight = 1.0f;      // m above the lane: the middle of a car's side
}  // namespace

// Turns p into the camera's axes and compares it with the view's half extent at that depth: with
// tan_half_h at 1.03, a point 100 m ahead is inside up to 103 m to either side. Points behind the
// eye, or no more than 0.1 m in front, are outside.
bool VKT_TrafficRecycler::View::Contains(const Vec3& p) const {
  if (!any) return false;
  const Vec3 rel = p - eye;
  if (glm::dot(rel, rel) > distance * distance) return false;
  const Vec3 local = glm::inverse(rotation) * rel;
  if (local.z <= 0.1f) return false;
  return std::fabs(local.x) <= tan_half_h * local.z && std::fabs(local.y) <= tan_half_v * local.z;
}

VKT_TrafficRecycler::View VKT_TrafficRecycler::CurrentView(float margin) {
  View v;
  const engine::Camera* best = nullptr;
  engine::Engine::current().for_each_component<engine::Camera>([&](const engine::Camera& c) {
    if (c.enabled() && (!best || c.depth > best->depth)) best = &c;
  });
  if (!best) return v;
  v.any = true;
  v.eye = best->node().position();
  v.rotation = best->node().rotation();
  // Both half angles stop at 89 degrees because the tangent runs away at 90. A 60 degree field of
  // view with a margin of 8 gives 38 degrees vertically and about 53.7 horizontally.
  const float half_v = std::min(0.5f * best->field_of_view + margin, 89.0f) * engine::kDeg2Rad;
  // The widest screen expected (16:9); a narrower window sees less, never more.
  const float half_h = std::min(std::atan(std::tan(0.5f * best->field_of_view * engine::kDeg2Rad) * 16.0f / 9.0f) +
                                    margin * engine::kDeg2Rad,
                                89.0f * engine::kDeg2Rad);
  v.tan_half_v = std::tan(half_v);
  v.tan_half_h = std::tan(half_h);
  v.distance = best->far_clip;
  const engine::Lighting& light = engine::Engine::current().lighting();
  if (light.fog) v.distance = std::min(v.distance, light.fog_end);
  return v;
}

bool VKT_TrafficRecycler::Sees(const View& v, const Vec3& p, const engine::SceneObject* ignore,
                               const engine::SceneObject* also) {
  if (!v.Contains(p)) return false;
  const Vec3 way = p - v.eye;
  const float len = glm::length(way);
  if (len < 0.5f) return true;
  // The nearest hit is not enough, since a part of an ignored object may lie in front of a wall.
  // The ray ends 0.3 m short so that a surface right at p does not hide it; the early return above
  // keeps that length positive.
  for (const engine::RaycastHit& h : engine::raycast_all(v.eye, way / len, len - 0.3f)) {
    if (!h.collider || part_of(*h.collider, ignore) || part_of(*h.collider, also)) continue;
    return false;  // something solid on the line of sight
  }
  return true;
}

std::uint32_t VKT_TrafficRecycler::Random() {
  rng_ ^= rng_ << 13;
  rng_ ^= rng_ >> 17;
  rng_ ^= rng_ << 5;
  return rng_;
}

void VKT_TrafficRecycler::on_start() {
  // Zero maps to itself under the shifts and xors in Random, which would then return 0 for ever,
  // so a seed of 0 becomes 1.
  rng_ = seed ? seed : 1;
  wait_ = interval;
}

void VKT_TrafficRecycler::on_frame() {
  // The min lets a shortened interval take effect at once instead of after the old wait.
  wait_ = std::min(wait_, interval) - engine::Time::delta_time();
  if (wait_ > 0.0f) return;
  wait_ = interval;
  Recycle();
}

bool VKT_TrafficRecycler::SeenAt(const VKT_LaneNetwork& net, const View& view, int lane, float s,
                                 const engine::SceneObject* player) const {
  for (float ds : {0.0f, -kCarHalfLength, kCarHalfLength})
    if (Sees(view, net.PointAt(lane, s + ds) + Vec3{0, kEyeHeight, 0}, player)) return true;
  return false;
}

bool VKT_TrafficRecycler::FindPlace(const VKT_LaneNetwork& net, const View& view, const engine::SceneObject& who,
                                    const Vec3& heading, const VKT_AIDriver* moving, Place& out) {
  const Vec3 player = who.node().position();
  candidates_.clear();
  std::vector<Candidate>& candidates = candidates_;
  const VKT_CarState* self = moving ? moving->car() : nullptr;
  for (std::size_t i = 0; i < net.lanes.size(); ++i) {
    const VKT_LaneNetwork::Lane& L = net.lanes[i];
    const int lane = static_cast<int>(i);
    // A lane shorter than twice endClearance yields no point. With the defaults, a 50 m lane is
    // sampled at 8, 18, 28 and 38 m.
    for (float s = endClearance; s <= L.length() - endClearance; s += 10.0f) {
      const Vec3 p = net.PointAt(lane, s);
      const float d = flat_distance(p, player);
      // A positive nearMin also keeps the division by d below away from zero.
      if (d < nearMin || d > nearMax) continue;
      bool clear = true;
      // The car being moved is left out, so its present spot does not rule out a place.
      for (const VKT_LaneNetwork::Spot& o : net.Spots())
        if (o.car != self && flat_distance(o.at, p) < clearance) clear = false;
      if (!clear) continue;
      const Vec3 to = flat(p - player) / d;
      const float ahead = glm::dot(to, heading);              // 1: dead ahead, -1: behind
      const float towards = -glm::dot(net.DirectionAt(lane, s), to);  // 1: driving at the player
      const float jitter = static_cast<float>(Random() % 1000u) / 1000.0f;
      // Being ahead weighs most: a point dead ahead on an oncoming lane scores 1.4 plus up to 0.3
      // of jitter, one straight behind whose lane leads to the player -0.6 plus jitter.
      candidates.push_back({ahead + 0.4f * towards + 0.3f * jitter, {lane, s}});
    }
  }
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
  // The best few that the camera does not see (each look costs up to three rays).
  const std::size_t tries = std::min<std::size_t>(candidates.size(), 24);
  for (std::size_t i = 0; i < tries; ++i) {
    if (SeenAt(net, view, candidates[i].place.lane, candidates[i].place.s, &who)) continue;
    out = candidates[i].place;
    return true;
  }
  return false;
}

bool VKT_TrafficRecycler::Recycle() {
  VKT_LaneNetwork* net = engine::find_component<VKT_LaneNetwork>();
  if (!net || net->lanes.empty()) return false;
  const engine::SceneObject* player = net->Player();
  if (!player || !player->active_in_hierarchy()) return false;
  const Vec3 at = player->node().position();
  // Where the player is going: along its velocity. A player's car that stands gets no more
  // traffic: the cars brought to it would only queue behind it (it may stand in a junction).
  const engine::RigidBody* body = player->get_component<engine::RigidBody>();
  const Vec3 velocity = body ? flat(body->velocity()) : Vec3{0, 0, 0};
  // A positive standingSpeed also keeps a zero vector from normalize. A player without a rigid
  // body counts as standing.
  if (glm::length(velocity) < standingSpeed) return false;
  const Vec3 heading = glm::normalize(velocity);

  drivers_.clear();
  for (engine::Node* n : node().children())
    if (VKT_AIDriver* d = n->object().get_component<VKT_AIDriver>();
        d && d->is_active_and_enabled() && d->lane() >= 0 && d->car() && flat_distance(n->position(), at) > farDistance)
      drivers_.push_back(d);
  if (drivers_.empty()) return false;
  // Farthest first: the loop below passes over seen cars and stops at the first hidden one,
  // whether or not a place is found.
  std::sort(drivers_.begin(), drivers_.end(), [&](const VKT_AIDriver* a, const VKT_AIDriver* b) {
    return flat_distance(a->node().position(), at) > flat_distance(b->node().position(), at);
  });
  const View view = CurrentView(viewMargin);
  for (VKT_AIDriver* d : drivers_) {
    if (Sees(view, d->node().position() + Vec3{0, kEyeHeight * 0.5f, 0}, &d->object(), player)) continue;
    Place place;
    if (!FindPlace(*net, view, *player, heading, d, place)) return false;  // nowhere to go now; try again later
    d->PlaceOnLane(place.lane, place.s);
    ++moves_;
    return true;
  }
  return false;
}
