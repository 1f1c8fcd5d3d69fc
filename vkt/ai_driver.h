#pragma once
// VKT_AIDriver: the vehicle package's AI driver. It sits on a traffic car beside the car's
// controller, sets the controller's externalController (the car announces itself to nobody and its
// engine runs from creation) and writes its pedals and steering every physics step, so a traffic
// car drives through the same controller, wheels and physics as the player's.
//
// Following. The driver keeps to one lane of the scene's VKT_LaneNetwork: it steers at a point
// `lookAhead` + 0.3 s × speed ahead along the lane, then along the chord across the junction to the
// next lane, picked at random among the lane's `next` when the car takes a lane.
//
// Speed. The lowest of: the lane's limit, the speed-limit zone it is in, the speed from which it
// can still slow at `deceleration` to `turnSpeed` (a turn of more than 30°) or `crossSpeed` at the
// end of its lane, the speed from which it can still stop at the end of its lane while another car
// crosses that junction, and the speed that keeps `minGap` + `timeGap` × speed to the nearest car
// (traffic or the player's) in a narrow box along its heading: it waits behind the player's car
// rather than ramming it (and, should that car stand there for good, is reset past it as below).
//
//   driving ──no headway for stuckSeconds while it wants to move──▶ reversing (reverse gear,
//      ▲        reverseSeconds, steering the other way) ──▶ driving
//      └─ still within 20 m of where it first got stuck (or first stood behind the standing
//         player's car) resetSeconds later, or off its lane for
//         resetSeconds, and out of the player's sight ── reset, at rest: a blocked car at the
//         start of the lane after its own (past whatever blocked it), a lost one at the nearest
//         point of the nearest lane (after forceResetSeconds in sight as well)
//
// Units: metres, seconds, km/h.

#include <cstdint>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "vkt/lane_network.h"

class VKT_CarState;

class VKT_AIDriver : public engine::Behaviour {
 public:
  float lookAhead = 6.0f;        // m, plus 0.3 s of travel
  float turnSpeed = 18.0f;       // km/h across a junction when turning
  float crossSpeed = 32.0f;      // km/h across a junction straight on
  float deceleration = 3.0f;     // m/s², planned braking
  float minGap = 8.0f;           // m between centres at a standstill
  float timeGap = 1.2f;          // s of travel kept to the car ahead
  float senseRange = 40.0f;      // m ahead that the driver looks for cars
  float stuckSeconds = 3.0f;
  float reverseSeconds = 2.0f;
  float resetSeconds = 10.0f;
  float forceResetSeconds = 25.0f;  // reset even in the player's sight
  float unseenDistance = 70.0f;  // m from the camera beyond which a reset is out of sight
  float offLaneDistance = 12.0f; // m off its lane counts as lost
  std::uint32_t seed = 1;        // chooses the turns

  enum class Mode { Driving, Reversing };
  Mode mode() const { return mode_; }
  int lane() const { return lane_; }
  float along() const { return s_; }  // metres along the lane
  bool crossing() const { return crossing_; }
  float targetSpeed() const { return target_; }  // km/h, last step
  int resets() const { return resets_; }        // times it was reset out of trouble
  int placed() const { return placed_; }        // times it was put on a lane (resets and moves)
  float stuckTime() const { return stuck_; }     // s without headway while wanting to move
  VKT_CarState* car() const { return car_.get(); }

  // Puts the car on `lane` at `s` metres along it, at rest, facing along it (a reset, or the
  // traffic recycler moving it near the player).
  void PlaceOnLane(int lane, float s);

  void on_create() override;
  void on_start() override;
  void on_physics_step() override;
  void on_disable() override;
  void on_destroy() override;

 private:
  float Track(const engine::Vec3& pos);  // follows the car along its lane; how far off it, m
  void TakeLane(int lane, float s);
  int PickNext(int lane);
  engine::Vec3 PathPoint(float ahead) const;
  struct Ahead {
    float gap;                           // m to the car ahead (past senseRange: none)
    const VKT_LaneNetwork::Spot* spot;   // which, or nullptr
  };
  Ahead Headway(const engine::Vec3& pos, const engine::Vec3& fwd) const;
  bool InPlayersSight(const engine::Vec3& pos) const;
  void Release();
  std::uint32_t Random();

  engine::Ref<VKT_CarState> car_;
  engine::Ref<VKT_LaneNetwork> net_;
  int lane_ = -1, next_ = -1;
  float s_ = 0.0f;          // along lane_
  bool crossing_ = false;   // on the chord from lane_'s end to next_'s start
  float chord_ = 0.0f;      // metres along the chord
  float turn_ = 180.0f;     // degrees between lane_'s end and next_'s start (180: no next lane)
  bool turnRight_ = false;  // next_ goes off to the right
  float target_ = 0.0f;
  float stuck_ = 0.0f, lost_ = 0.0f, reversing_ = 0.0f;
  double waitingSince_ = -1.0;  // game time it came to wait at the end of lane_ (-1: not waiting)
  float trouble_ = 0.0f;      // s since it first got stuck near stuckAt_ (0: no trouble)
  engine::Vec3 stuckAt_{0, 0, 0};
  engine::Vec3 progressAt_{0, 0, 0};  // where it last got 1.5 m further while wanting to move
  float noProgress_ = 0.0f;           // s since
  float lastSteer_ = 0.0f;
  int resets_ = 0, placed_ = 0;
  Mode mode_ = Mode::Driving;
  std::uint64_t id_ = 0;
  std::uint32_t rng_ = 1;
};
