#include "vkt/ai_driver.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/physics/rigid_body.h"
#include "engine/render/camera.h"
#include "engine/render/lighting.h"
#include "engine/time/time.h"
#include "vkt/car_camera.h"
#include "vkt/car_state.h"
#include "vkt/lane_network.h"

using engine::Vec3;

namespace {
Vec3 flat(Vec3 v) { return {v.x, 0.0f, v.z}; }
Vec3 unit_flat(Vec3 v) {
  v = flat(v);
  const float l = glm::length(v);
  return l > 1e-6f ? v / l : Vec3{0, 0, 1};
}
// Speed (m/s) from which a car braking at `a` m/s² comes down to `v_end` m/s within `d` metres.
float approach(float v_end, float d, float a) { return std::sqrt(v_end * v_end + 2.0f * a * std::max(d, 0.0f)); }
std::uint64_t next_id() {
  static std::uint64_t n = 0;
  return ++n;
}
}  // namespace

std::uint32_t VKT_AIDriver::Random() {
  // xorshift32: the same turns for the same seed, on every machine.
  rng_ ^= rng_ << 13;
  rng_ ^= rng_ >> 17;
  rng_ ^= rng_ << 5;
  return rng_;
}

void VKT_AIDriver::on_create() {
  id_ = next_id();
  rng_ = seed ? seed : 1;
  car_ = get_component<VKT_CarState>();
  if (VKT_CarState* c = car_.get()) c->AIController(true);
}

void VKT_AIDriver::on_start() {
  net_ = engine::find_component<VKT_LaneNetwork>();
  VKT_LaneNetwork* net = net_.get();
  VKT_CarState* car = car_.get();
  if (!net || !car || net->lanes.empty()) return;
  net->traffic.emplace_back(car);
  const Vec3 pos = node().position();
  const int lane = net->Nearest(pos, node().forward(), 60.0f);
  if (lane >= 0) TakeLane(lane, net->Project(lane, pos));
}

void VKT_AIDriver::Release() {
  if (VKT_LaneNetwork* net = net_.get())
    for (auto& j : net->junctions) {
      if (j.holder == id_) j.holder = 0;
      if (j.first == id_) j.first = 0;
    }
}

void VKT_AIDriver::on_disable() { Release(); }

void VKT_AIDriver::on_destroy() {
  Release();
  if (VKT_LaneNetwork* net = net_.get()) std::erase_if(net->traffic, [this](const auto& r) { return !r || r == car_; });
}

void VKT_AIDriver::TakeLane(int lane, float s) {
  lane_ = lane;
  s_ = s;
  crossing_ = false;
  chord_ = 0.0f;
  waitingSince_ = -1.0;
  next_ = PickNext(lane);
  // The turn ahead stays the same until the next lane is taken: worked out once here.
  turn_ = 180.0f;
  turnRight_ = false;
  if (next_ >= 0) {
    const VKT_LaneNetwork& net = *net_;
    const Vec3 d0 = net.DirectionAt(lane_, net.lanes[static_cast<std::size_t>(lane_)].length());
    const Vec3 d1 = net.DirectionAt(next_, 0.0f);
    turn_ = std::acos(std::clamp(glm::dot(d0, d1), -1.0f, 1.0f)) * engine::kRad2Deg;
    turnRight_ = d0.z * d1.x - d0.x * d1.z > 0.0f;
  }
}

int VKT_AIDriver::PickNext(int lane) {
  const auto& next = net_->lanes[static_cast<std::size_t>(lane)].next;
  if (next.empty()) return -1;
  return next[Random() % next.size()];
}

Vec3 VKT_AIDriver::PathPoint(float ahead) const {
  const VKT_LaneNetwork& net = *net_;
  const auto& L = net.lanes[static_cast<std::size_t>(lane_)];
  if (!crossing_) {
    if (s_ + ahead <= L.length() || next_ < 0) return net.PointAt(lane_, s_ + ahead);
    ahead -= L.length() - s_;
  }
  const Vec3 a = L.points.back();
  const Vec3 b = net.lanes[static_cast<std::size_t>(next_)].points.front();
  const float chord = glm::length(b - a);
  const float c = (crossing_ ? chord_ : 0.0f) + ahead;
  if (c <= chord) return a + (b - a) * (chord > 0.0f ? c / chord : 1.0f);
  return net.PointAt(next_, c - chord);
}

float VKT_AIDriver::Track(const Vec3& pos) {
  const VKT_LaneNetwork& net = *net_;
  const auto& L = net.lanes[static_cast<std::size_t>(lane_)];
  float off = 0.0f;
  if (!crossing_) {
    s_ = net.Project(lane_, pos, &off);
    if (s_ >= L.length() - 0.5f && next_ >= 0) {
      crossing_ = true;
      chord_ = 0.0f;
    }
    return off;
  }
  const Vec3 a = L.points.back(), b = net.lanes[static_cast<std::size_t>(next_)].points.front();
  const Vec3 d = b - a;
  const float len = glm::length(d);
  chord_ = len > 0.0f ? std::clamp(glm::dot(flat(pos) - a, d / len), 0.0f, len) : len;
  // Off its way across: from the chord (the next lane may start well away, round a corner).
  off = glm::length(flat(pos) - (len > 0.0f ? a + d * (chord_ / len) : a));
  // On the next lane once past its first metre (or at the chord's end).
  float off_next = 0.0f;
  const float s_next = net.Project(next_, pos, &off_next);
  if (chord_ >= len - 0.5f || (s_next > 1.0f && s_next < 6.0f)) {
    Release();
    TakeLane(next_, s_next);
    off = off_next;
  }
  return off;
}

VKT_AIDriver::Ahead VKT_AIDriver::Headway(const Vec3& pos, const Vec3& fwd) const {
  const Vec3 right{fwd.z, 0.0f, -fwd.x};
  const Vec3 at = flat(pos);
  const VKT_CarState* self = car_.get();
  Ahead best{senseRange + 1.0f, nullptr};
  for (const VKT_LaneNetwork::Spot& o : net_->Spots()) {
    if (o.car == self) continue;
    const Vec3 rel = o.at - at;
    const float along = glm::dot(rel, fwd);
    if (along <= 0.5f || along > senseRange) continue;
    // A box a lane wide, widening a little with distance (the road ahead bends, cars wander).
    if (std::fabs(glm::dot(rel, right)) > 2.0f + 0.04f * along) continue;
    if (along < best.gap) best = {along, &o};
  }
  return best;
}

bool VKT_AIDriver::InPlayersSight(const Vec3& pos) const {
  const VKT_CarCamera* cam = engine::find_component<VKT_CarCamera>();
  const engine::SceneObject* eye = cam ? &cam->object() : net_->Player();
  if (!eye) return false;
  const Vec3 rel = pos - eye->node().position();
  const float d = glm::length(rel);
  if (d > unseenDistance) return false;
  if (d < 15.0f) return true;
  // Behind the camera (and not close by) is out of sight too.
  return glm::dot(rel / d, eye->node().forward()) > 0.3f;
}

void VKT_AIDriver::PlaceOnLane(int lane, float s) {
  VKT_LaneNetwork* net = net_.get();
  VKT_CarState* car = car_.get();
  if (!net || !car || lane < 0 || lane >= static_cast<int>(net->lanes.size())) return;
  Release();
  const Vec3 p = net->PointAt(lane, s);
  const Vec3 d = net->DirectionAt(lane, s);
  const float yaw = std::atan2(d.x, d.z) * engine::kRad2Deg;
  car->object().node().set_position_and_rotation(p + Vec3{0, 0.6f, 0}, engine::euler(0, yaw, 0));
  if (engine::RigidBody* body = car->rigid.get()) {
    body->set_velocity({0, 0, 0});
    body->set_angular_velocity({0, 0, 0});
  }
  TakeLane(lane, s);
  mode_ = Mode::Driving;
  if (car->direction == -1) car->start_routine("ChangeGear", 0);
  stuck_ = lost_ = reversing_ = trouble_ = noProgress_ = 0.0f;
  progressAt_ = p;
  ++placed_;
}

void VKT_AIDriver::on_physics_step() {
  VKT_CarState* car = car_.get();
  VKT_LaneNetwork* net = net_.get();
  if (!car || !net || lane_ < 0 || !car->is_active_and_enabled()) return;
  const float dt = engine::Time::fixed_delta_time();

  const Vec3 pos = node().position();
  const Vec3 fwd = unit_flat(node().forward());
  const float off = Track(pos);
  const auto& L = net->lanes[static_cast<std::size_t>(lane_)];

  // --- how fast ---
  const float v = car->speed / 3.6f;  // m/s
  float target = net->ZoneLimit(pos, L.speed_kmh) / 3.6f;
  if (!crossing_) {
    const float to_end = L.length() - s_;
    const float at_junction = (turn_ > 30.0f ? turnSpeed : crossSpeed) / 3.6f;
    target = std::min(target, approach(at_junction, to_end - 2.0f, deceleration));
    if (L.junction >= 0) {
      auto& J = net->junctions[static_cast<std::size_t>(L.junction)];
      const double now = engine::Time::time();
      // A holder that has not let go in 15 s is gone or stuck: the junction is free again. The
      // first in line that has not been seen waiting for half a second has gone elsewhere.
      if (J.holder != 0 && J.holder != id_ && now - J.held_since > 15.0) J.holder = 0;
      if (J.first != 0 && J.first != id_ && now - J.first_seen > 0.5) J.first = 0;
      const bool mine = J.holder == id_ || (J.holder == 0 && (J.first == 0 || J.first == id_));
      if (!mine) {
        target = std::min(target, to_end < 1.0f ? 0.0f : approach(0.0f, to_end - 1.0f, deceleration));
        if (to_end < 6.0f) {
          // Waiting at the line: first come, first across, so a busy junction starves no one.
          if (waitingSince_ < 0.0) waitingSince_ = now;
          if (J.first == 0 || J.first == id_ || waitingSince_ < J.first_since) {
            J.first = id_;
            J.first_since = waitingSince_;
          }
          if (J.first == id_) J.first_seen = now;
        }
      } else if (to_end < 6.0f) {
        if (J.holder != id_) J.held_since = now;
        J.holder = id_;  // claimed a little before the line, so no one else starts across
        if (J.first == id_) J.first = 0;
        waitingSince_ = -1.0;
      }
    }
  } else if (next_ >= 0) {
    target = std::min(target, (turn_ > 30.0f ? turnSpeed : crossSpeed) / 3.6f);
  }
  // A player's car that stands in the way is waited behind, and is trouble from the first moment:
  // if it does not move on, the car is reset past it like a car stuck any other way.
  const Ahead ahead = Headway(pos, fwd);
  const bool blocked = mode_ == Mode::Driving && ahead.spot && !ahead.spot->car && ahead.spot->speed < 0.5f &&
                       ahead.gap < minGap + 4.0f && v < 1.0f;
  if (blocked && trouble_ <= 0.0f) {
    trouble_ = dt;
    stuckAt_ = pos;
  }
  const float gap = ahead.gap;
  if (gap <= senseRange) {
    const float room = gap - minGap;
    target = std::min({target, std::max(0.0f, room) / timeGap, approach(0.0f, room, deceleration)});
  }
  target_ = target * 3.6f;

  // --- stuck? ---
  const bool wants = target > 2.0f;
  // Still: slow, or getting nowhere for three times as long (a car that rocks against a post or
  // creeps with its wheels spinning never stays slow for long, but stays where it is; a queue
  // that creeps gets further than that).
  if (!wants || glm::length(flat(pos - progressAt_)) > 1.5f) {
    progressAt_ = pos;
    noProgress_ = 0.0f;
  } else {
    noProgress_ += dt;
  }
  const bool still = v < 0.6f || noProgress_ > 3.0f * stuckSeconds;
  // Trouble lasts from the first time it got stuck until it has got 20 m away from that spot.
  if (trouble_ > 0.0f) {
    trouble_ += dt;
    if (glm::length(flat(pos - stuckAt_)) > 20.0f) trouble_ = 0.0f;
  }
  if (mode_ == Mode::Driving) {
    stuck_ = (wants && still) ? stuck_ + dt : 0.0f;
    lost_ = off > offLaneDistance ? lost_ + dt : 0.0f;
    if (stuck_ > stuckSeconds) {
      if (trouble_ <= 0.0f) {
        trouble_ = dt;
        stuckAt_ = pos;
      }
      mode_ = Mode::Reversing;
      reversing_ = 0.0f;
      car->start_routine("ChangeGear", -1);
    }
  } else {
    reversing_ += dt;
    stuck_ += dt;
    if (reversing_ > reverseSeconds) {
      mode_ = Mode::Driving;
      car->start_routine("ChangeGear", 0);
    }
  }
  // Out of the player's sight after resetSeconds; in sight too once it has been at it for
  // forceResetSeconds (a car that never gets free is worse than one seen being tidied away).
  const bool overdue = trouble_ > forceResetSeconds || lost_ > forceResetSeconds;
  if ((trouble_ > resetSeconds || lost_ > resetSeconds) && (overdue || !InPlayersSight(pos))) {
    if (lost_ > resetSeconds) {
      // Lost: back on the lane nearest to where it is.
      const int lane = net->Nearest(pos, fwd, 90.0f);
      if (lane >= 0) PlaceOnLane(lane, net->Project(lane, pos));
    } else {
      // Blocked: past whatever blocks it, at the start of the lane after this one.
      PlaceOnLane(next_ >= 0 ? next_ : lane_, next_ >= 0 ? 2.0f : s_);
    }
    ++resets_;
    return;
  }

  // --- pedals and wheel ---
  const Vec3 aim = PathPoint(lookAhead + 0.3f * v);
  const Vec3 local = car->object().node().inverse_transform_point(aim);
  const float angle = std::atan2(local.x, local.z) * engine::kRad2Deg;
  const float limit = std::max(car->steerAngle, 1.0f);
  if (mode_ == Mode::Reversing) {
    car->steerInput = -lastSteer_;
    car->gasInput = 0.0f;
    car->brakeInput = 0.8f;  // in reverse the automatic gearbox drives on the brake pedal
    car->handbrakeInput = 0.0f;
    return;
  }
  car->steerInput = std::clamp(angle / limit, -1.0f, 1.0f);
  lastSteer_ = car->steerInput;
  const float err = (target - v) * 3.6f;  // km/h
  if (target < 0.3f && v < 1.0f) {
    car->gasInput = 0.0f;
    car->brakeInput = 0.5f;  // held at the line
  } else if (err >= 0.0f) {
    car->gasInput = std::clamp(err / 8.0f, 0.0f, 1.0f);
    car->brakeInput = 0.0f;
  } else {
    car->gasInput = 0.0f;
    car->brakeInput = err < -2.0f ? std::clamp(-err / 12.0f, 0.0f, 1.0f) : 0.0f;
  }
  car->handbrakeInput = 0.0f;
  // Lamps by the light of the scene; the indicator while turning across a junction.
  const bool dark = engine::Engine::current().lighting().ambient_intensity < 0.6f;
  car->lowBeamHeadLightsOn = dark;
  const float turn = (!crossing_ && L.length() - s_ > 30.0f) ? 0.0f : turn_;
  using I = VKT_CarState::IndicatorsOn;
  if (turn > 30.0f && turn < 150.0f && next_ >= 0) {
    car->indicatorsOn = turnRight_ ? I::Right : I::Left;
  } else {
    car->indicatorsOn = I::Off;
  }
}
