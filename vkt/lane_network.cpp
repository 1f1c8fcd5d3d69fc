/*
 * Loads the lane document into lanes, junctions and speed zones, answers geometric questions about
 * them and lists where the traffic stands. Load() builds the running distances in `along`, which
 * PointAt(), DirectionAt() and Project() use to turn metres along a lane into a segment and back.
 * Nearest() combines Project() and DirectionAt() over the lanes. Separately, on_physics_step()
 * rebuilds the spots from `traffic` and the object that Player() finds. The lane queries index
 * without a check, so their lane number must be valid.
 */
#include "vkt/lane_network.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/physics/rigid_body.h"
#include "vkt/car_state.h"

namespace {
// Accepts exactly two numbers, [x, z], and puts them on the ground plane. `out` may already be
// overwritten when the result is false because a value is not finite.
bool read_xz(const nlohmann::json& j, engine::Vec3& out) {
  if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) return false;
  out = {j[0].get<float>(), 0.0f, j[1].get<float>()};
  return std::isfinite(out.x) && std::isfinite(out.z);
}
engine::Vec3 flat(engine::Vec3 v) { return {v.x, 0.0f, v.z}; }
}  // namespace

bool VKT_LaneNetwork::Load(const nlohmann::json& doc, std::string& error) {
  // Everything is read into these locals and moved into the members at the very end, so a failure
  // part-way leaves the network as it was.
  std::vector<Lane> ls;
  std::vector<Junction> js;
  std::vector<SpeedZone> zs;
  if (!doc.is_object() || !doc.contains("lanes") || !doc["lanes"].is_array()) {
    error = "lanes: missing or not a list";
    return false;
  }
  // Junctions are read before lanes because each lane's junction index is checked against their
  // count.
  if (doc.contains("junctions")) {
    if (!doc["junctions"].is_array()) {
      error = "junctions: not a list";
      return false;
    }
    for (std::size_t i = 0; i < doc["junctions"].size(); ++i) {
      const auto& j = doc["junctions"][i];
      Junction J;
      if (!j.is_object() || !j.contains("at") || !read_xz(j["at"], J.at)) {
        error = "junctions[" + std::to_string(i) + "].at: expected [x, z]";
        return false;
      }
      J.radius = j.value("radius_m", 9.0f);
      js.push_back(J);
    }
  }
  for (std::size_t i = 0; i < doc["lanes"].size(); ++i) {
    const auto& l = doc["lanes"][i];
    const std::string where = "lanes[" + std::to_string(i) + "]";
    Lane L;
    if (!l.is_object() || !l.contains("points") || !l["points"].is_array() || l["points"].size() < 2) {
      error = where + ".points: expected at least two [x, z]";
      return false;
    }
    for (const auto& p : l["points"]) {
      engine::Vec3 v;
      if (!read_xz(p, v)) {
        error = where + ".points: expected [x, z]";
        return false;
      }
      // Running distance from the first point: (0,0), (3,4), (3,10) gives 0, 5, 11.
      L.along.push_back(L.points.empty() ? 0.0f : L.along.back() + glm::length(v - L.points.back()));
      L.points.push_back(v);
    }
    if (L.length() < 0.5f) {
      error = where + ".points: shorter than half a metre";
      return false;
    }
    L.speed_kmh = l.value("speed_kmh", 50.0f);
    if (!(L.speed_kmh > 0.0f)) {
      error = where + ".speed_kmh: must be above 0";
      return false;
    }
    if (l.contains("next")) {
      if (!l["next"].is_array()) {
        error = where + ".next: not a list";
        return false;
      }
      for (const auto& n : l["next"]) {
        // Compared with the document's lane count, not with ls.size(), because a lane may lead to
        // one that has not been read yet.
        if (!n.is_number_integer() || n.get<long long>() < 0 || n.get<long long>() >= static_cast<long long>(doc["lanes"].size())) {
          error = where + ".next: " + n.dump() + " is not a lane";
          return false;
        }
        L.next.push_back(n.get<int>());
      }
    }
    // A lane that names no junction gets -1, which passes the upper-bound check below.
    L.junction = l.value("junction", -1);
    if (L.junction >= static_cast<int>(js.size())) {
      error = where + ".junction: " + std::to_string(L.junction) + " is not a junction";
      return false;
    }
    ls.push_back(std::move(L));
  }
  if (doc.contains("speed_zones")) {
    for (std::size_t i = 0; i < doc["speed_zones"].size(); ++i) {
      const auto& z = doc["speed_zones"][i];
      SpeedZone Z;
      if (!z.is_object() || !z.contains("centre") || !read_xz(z["centre"], Z.centre) || !z.contains("limit_kmh") ||
          !z["limit_kmh"].is_number()) {
        error = "speed_zones[" + std::to_string(i) + "]: expected centre [x, z], radius_m and limit_kmh";
        return false;
      }
      Z.radius = z.value("radius_m", 20.0f);
      Z.limit_kmh = z["limit_kmh"].get<float>();
      zs.push_back(Z);
    }
  }
  lanes = std::move(ls);
  junctions = std::move(js);
  zones = std::move(zs);
  return true;
}

engine::Vec3 VKT_LaneNetwork::PointAt(int lane, float s) const {
  const Lane& L = lanes[static_cast<std::size_t>(lane)];
  s = std::clamp(s, 0.0f, L.length());
  // upper_bound finds the first point beyond s, so the one before it starts the segment. With
  // distances 0, 5, 11 and s = 8 that is point 1, and t = (8 - 5) / 6 = 0.5.
  auto it = std::upper_bound(L.along.begin(), L.along.end(), s);
  std::size_t i = static_cast<std::size_t>(std::max<std::ptrdiff_t>(it - L.along.begin() - 1, 0));
  // At the lane's full length no point lies beyond s, and i is the last point, which starts no
  // segment.
  if (i + 1 >= L.points.size()) return L.points.back();
  const float seg = L.along[i + 1] - L.along[i];
  const float t = seg > 0.0f ? (s - L.along[i]) / seg : 0.0f;
  return L.points[i] + (L.points[i + 1] - L.points[i]) * t;
}

engine::Vec3 VKT_LaneNetwork::DirectionAt(int lane, float s) const {
  const Lane& L = lanes[static_cast<std::size_t>(lane)];
  s = std::clamp(s, 0.0f, L.length());
  auto it = std::upper_bound(L.along.begin(), L.along.end(), s);
  std::size_t i = static_cast<std::size_t>(std::max<std::ptrdiff_t>(it - L.along.begin() - 1, 0));
  // At the lane's end the last segment gives the direction, since no segment starts at the last
  // point.
  if (i + 1 >= L.points.size()) i = L.points.size() - 2;
  return glm::normalize(L.points[i + 1] - L.points[i]);
}

float VKT_LaneNetwork::Project(int lane, const engine::Vec3& p0, float* off) const {
  const Lane& L = lanes[static_cast<std::size_t>(lane)];
  const engine::Vec3 p = flat(p0);
  float best = std::numeric_limits<float>::max(), best_s = 0.0f;
  for (std::size_t i = 0; i + 1 < L.points.size(); ++i) {
    const engine::Vec3 a = L.points[i], d = L.points[i + 1] - a;
    const float len2 = glm::dot(d, d);
    // The clamp keeps the foot of the perpendicular on the segment, so a point beyond its end is
    // measured to that end. A segment of zero length counts as its start point, which avoids
    // dividing by zero.
    const float t = len2 > 0.0f ? std::clamp(glm::dot(p - a, d) / len2, 0.0f, 1.0f) : 0.0f;
    const float dist = glm::length(p - (a + d * t));
    // The strict comparison keeps the earlier segment on a tie. On the lane (0,0), (3,4), (3,10),
    // the point (5,7) is nearest to the second segment at t = 0.5, so the result is 5 + 0.5 * 6 =
    // 8 with an offset of 2.
    if (dist < best) {
      best = dist;
      best_s = L.along[i] + t * (L.along[i + 1] - L.along[i]);
    }
  }
  if (off) *off = best;
  return best_s;
}

int VKT_LaneNetwork::Nearest(const engine::Vec3& p, const engine::Vec3& heading, float max_angle) const {
  const engine::Vec3 h = flat(heading);
  // A heading with almost no ground component can't be normalised, so it switches the angle test
  // off.
  const bool any = glm::dot(h, h) < 1e-6f;
  const float cos_max = std::cos(max_angle * engine::kDeg2Rad);
  int best = -1;
  float best_d = std::numeric_limits<float>::max();
  for (std::size_t i = 0; i < lanes.size(); ++i) {
    float d = 0.0f;
    const float s = Project(static_cast<int>(i), p, &d);
    // Distance is tested first, which spares the direction work for lanes that can't win; on a tie
    // the lower index stays.
    if (d >= best_d) continue;
    // The lane's direction is taken at the projected point, so a bend counts as it runs there.
    // With max_angle 60 the dot product must reach 0.5. If no lane passes, the result is -1 even
    // though lanes exist.
    if (!any && glm::dot(DirectionAt(static_cast<int>(i), s), glm::normalize(h)) < cos_max) continue;
    best_d = d;
    best = static_cast<int>(i);
  }
  return best;
}

float VKT_LaneNetwork::ZoneLimit(const engine::Vec3& p0, float fallback) const {
  const engine::Vec3 p = flat(p0);
  // Starting from fallback means a zone can only lower the limit: with fallback 50, a zone of 70
  // leaves 50 and one of 30 gives 30.
  float limit = fallback;
  for (const SpeedZone& z : zones)
    if (glm::length(p - z.centre) <= z.radius) limit = std::min(limit, z.limit_kmh);
  return limit;
}

engine::SceneObject* VKT_LaneNetwork::Player() {
  // The counter drops only on calls made while there is no player, and it starts at 0 so that the
  // first call searches. A player lost after being found is searched for again once 250 such calls
  // have passed.
  if (!player_ && playerLookup_-- <= 0) {
    player_ = engine::find_with_tag("Player");
    playerLookup_ = 250;  // every 5 s while the scene has none
  }
  return player_.get();
}

void VKT_LaneNetwork::on_physics_step() {
  // Cleared before the early return, so that a network without traffic doesn't keep old places.
  spots_.clear();
  if (traffic.empty()) return;
  auto speed = [](const engine::SceneObject& o) {
    const engine::RigidBody* b = o.get_component<engine::RigidBody>();
    return b ? glm::length(flat(b->velocity())) : 0.0f;
  };
  for (const auto& r : traffic)
    if (const VKT_CarState* c = r.get(); c && c->object().active_in_hierarchy())
      spots_.push_back({flat(c->object().node().position()), c, c->rigid ? glm::length(flat(c->rigid->velocity())) : 0.0f});
  if (const engine::SceneObject* p = Player(); p && p->active_in_hierarchy())
    spots_.push_back({flat(p->node().position()), nullptr, speed(*p)});
}
