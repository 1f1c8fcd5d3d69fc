#pragma once
// VKT_LaneNetwork: the lanes that traffic follows, as data of the level (scripts/make_lanes.py
// writes them from the road centre lines). One component per scene, found by the AI drivers.
//
//   lane        a polyline on the ground in driving order, its speed limit and the lanes a car may
//               take at its end (across the junction it ends at, on the chord from its last point
//               to the next lane's first)
//   junction    a centre and a radius; one AI car at a time crosses it (the others wait at the
//               end of their lane), claimed by the driver that enters and freed when it leaves;
//               the cars waiting at its lines go across in the order they came
//   speed zone  a circle with a lower limit (school, market, a race's finish area)
//
// Positions are metres on the ground plane (y is ignored); speeds km/h.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

class VKT_CarState;

class VKT_LaneNetwork : public engine::Component {
 public:
  struct Lane {
    std::vector<engine::Vec3> points;  // y = 0
    std::vector<float> along;          // distance of each point from the first, metres
    float speed_kmh = 50.0f;
    std::vector<int> next;             // lanes that may follow
    int junction = -1;                 // the junction at its end, or -1
    float length() const { return along.empty() ? 0.0f : along.back(); }
  };
  struct Junction {
    engine::Vec3 at{0, 0, 0};
    float radius = 9.0f;
    std::uint64_t holder = 0;  // the driver crossing it (0: free)
    double held_since = 0.0;   // game time of the claim, seconds
    std::uint64_t first = 0;   // the driver that has waited at its line longest (0: none), next across
    double first_since = 0.0;  // when that driver came to wait, seconds
    double first_seen = 0.0;   // when it last said it still waits, seconds
  };
  struct SpeedZone {
    engine::Vec3 centre{0, 0, 0};
    float radius = 20.0f;
    float limit_kmh = 30.0f;
  };

  std::vector<Lane> lanes;
  std::vector<Junction> junctions;
  std::vector<SpeedZone> zones;
  // The cars driving these lanes (their AI drivers add and remove them), which each driver keeps
  // its distance from.
  std::vector<engine::Ref<VKT_CarState>> traffic;

  // Where each active car of `traffic` and the player's car (car: nullptr) stood on the ground
  // plane at the start of this physics step: taken once a step for all the drivers' look ahead,
  // so twenty drivers read twenty places instead of four hundred. A driver that steps before the
  // network (created before it) sees the last step's places, 20 ms old.
  struct Spot {
    engine::Vec3 at;  // y = 0
    const VKT_CarState* car;
    float speed;      // m/s on the ground plane
  };
  const std::vector<Spot>& Spots() const { return spots_; }
  // The object tagged "Player", looked up again every 5 s of steps while there is none.
  engine::SceneObject* Player();

  // Reads "lanes", "junctions" and the optional "speed_zones" of a lane document. False with
  // "lanes[i].next: ..." and the like in error; the network is left unchanged then.
  bool Load(const nlohmann::json& doc, std::string& error);

  // The point `s` metres along lane `lane` (clamped to its ends) and the lane's direction there.
  engine::Vec3 PointAt(int lane, float s) const;
  engine::Vec3 DirectionAt(int lane, float s) const;
  // Distance along `lane` of the point of the lane nearest to p, and how far p is from it.
  float Project(int lane, const engine::Vec3& p, float* off = nullptr) const;
  // The lane whose nearest point is closest to p, heading within `max_angle` degrees of
  // `heading` (any heading when heading is zero); -1 when there are no lanes.
  int Nearest(const engine::Vec3& p, const engine::Vec3& heading = {0, 0, 0}, float max_angle = 180.0f) const;
  // The lowest speed limit of the zones that p is in, or `fallback`.
  float ZoneLimit(const engine::Vec3& p, float fallback) const;

  void on_physics_step() override;

 private:
  std::vector<Spot> spots_;  // kept, not reallocated, step to step
  engine::Ref<engine::SceneObject> player_;
  int playerLookup_ = 0;
};
