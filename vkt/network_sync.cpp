/*
 * Streams a car's pose, inputs and lamps from its owner and replays them on the other copies.
 * on_create turns a copy that is not ours into a driven puppet, on_serialize buffers each arriving
 * state as a Snapshot, and on_frame asks pose_at for the pose to draw and trims the buffer.
 * Arrival and drawing are timed by the same local unscaled clock, so the sender's clock never
 * matters.
 */
#include "vkt/network_sync.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/physics/rigid_body.h"
#include "engine/render/camera.h"
#include "engine/render/particles.h"
#include "vkt/car_state.h"

void VKT_NetworkSync::on_create() {
  car_ = get_component<VKT_CarState>();
  body_ = get_component<engine::RigidBody>();
  if (is_mine()) return;
  // on_frame sets the pose directly, so the body must not be moved by the simulation as well.
  if (body_) body_->set_kinematic(true);
  if (car_) {
    // This flag also makes VKT_MobileControls leave the car's inputs alone.
    car_->externalController = true;
  }
  auto& tag = engine::create_object("Nickname", &object());
  tag.node().set_local_position({0, nicknameHeight, 0});
  auto& text = tag.add_component<engine::Text3D>();
  text.character_size = 0.45f;
  text.color = {1, 1, 1, 1};
  nickname_ = text;
}

// One body serves both directions: a writer fills the locals first, a reader gets them filled by
// the serialize calls. The order of those calls is the stream's layout, so any change must reach
// both ends.
void VKT_NetworkSync::on_serialize(tandro::Stream& s) {
  Snapshot snap;
  float gas = 0, brake = 0, steer = 0, handbrake = 0;
  bool low = false, high = false;
  int gear = 0;
  float rpm = 0;
  if (s.is_writing()) {
    snap.position = object().node().position();
    snap.rotation = object().node().rotation();
    if (body_) {
      snap.velocity = body_->velocity();
      snap.angular_velocity = body_->angular_velocity();
    }
    if (car_) {
      gas = car_->gasInput;
      brake = car_->brakeInput;
      steer = car_->steerInput;
      handbrake = car_->handbrakeInput;
      // The sign carries the direction: gear 1 with direction -1 is sent as -1.
      gear = car_->currentGear * car_->direction;
      rpm = car_->engineRPM;
      low = car_->lowBeamHeadLightsOn;
      high = car_->highBeamHeadLightsOn;
    }
  }
  s.serialize(snap.position);
  s.serialize(snap.rotation);
  s.serialize(snap.velocity);
  s.serialize(snap.angular_velocity);
  s.serialize(gas);
  s.serialize(brake);
  s.serialize(steer);
  s.serialize(handbrake);
  s.serialize(gear);
  s.serialize(rpm);
  s.serialize(low);
  s.serialize(high);
  // A failed read is dropped whole, before any member or car input has changed.
  if (s.is_writing() || !s.ok()) return;

  snap.time = engine::Engine::current().time().unscaled_time;
  // A jump (a reset, a teleport): start again from there rather than slide through the scene.
  if (!snapshots_.empty() && glm::distance(snapshots_.back().position, snap.position) > snapDistance)
    snapshots_.clear();
  // After a jump this is the only snapshot, so pose_at returns its position at once instead of
  // waiting out the delay.
  snapshots_.push_back(snap);
  while (snapshots_.size() > 32) snapshots_.pop_front();
  gear_ = gear;
  rpm_ = rpm;
  if (car_) {
    car_->gasInput = std::clamp(gas, -1.0f, 1.0f);
    car_->brakeInput = std::clamp(brake, 0.0f, 1.0f);
    car_->steerInput = std::clamp(steer, -1.0f, 1.0f);
    car_->handbrakeInput = std::clamp(handbrake, 0.0f, 1.0f);
    car_->lowBeamHeadLightsOn = low;
    car_->highBeamHeadLightsOn = high;
  }
}

// Expects snapshots in time order; with none it returns false and leaves both outputs untouched.
bool VKT_NetworkSync::pose_at(double now, engine::Vec3& position, engine::Quat& rotation) const {
  if (snapshots_.empty()) return false;
  const double t = now - interpolationDelay;
  const Snapshot& first = snapshots_.front();
  const Snapshot& last = snapshots_.back();
  if (t <= first.time) {
    position = first.position;
    rotation = first.rotation;
    return true;
  }
  if (t >= last.time) {
    // With the newest state 0.1 s before t, a car at 20 m/s is drawn 2 m ahead of it; at the
    // default limit of 0.25 s it stops 5 m ahead.
    const float dt = static_cast<float>(std::min(t - last.time, static_cast<double>(extrapolationLimit)));
    position = last.position + last.velocity * dt;
    const float angle = glm::length(last.angular_velocity) * dt;
    // The angle test keeps a zero angular velocity out of normalize, which would yield NaN.
    rotation = angle > 1e-6f ? glm::normalize(glm::angleAxis(angle, glm::normalize(last.angular_velocity)) * last.rotation)
                             : last.rotation;
    return true;
  }
  for (std::size_t i = 0; i + 1 < snapshots_.size(); ++i) {
    const Snapshot& a = snapshots_[i];
    const Snapshot& b = snapshots_[i + 1];
    if (t < b.time) {
      // At now 10.0 and delay 0.1, t is 9.9; between snapshots at 9.85 and 9.95 that makes f 0.5.
      const float f = b.time > a.time ? static_cast<float>((t - a.time) / (b.time - a.time)) : 1.0f;
      position = glm::mix(a.position, b.position, f);
      rotation = glm::slerp(a.rotation, b.rotation, f);
      return true;
    }
  }
  position = last.position;
  rotation = last.rotation;
  return true;
}

void VKT_NetworkSync::on_frame() {
  if (is_mine()) return;
  const double now = engine::Engine::current().time().unscaled_time;
  engine::Vec3 p;
  engine::Quat q;
  if (pose_at(now, p, q)) object().node().set_position_and_rotation(p, q);
  // Old snapshots that interpolation no longer needs.
  while (snapshots_.size() > 2 && snapshots_[1].time < now - interpolationDelay) snapshots_.pop_front();
  if (car_) {
    car_->engineRPM = rpm_;
    car_->engineRunning = true;
  }
  if (nickname_) {
    if (tandro::NetView* v = net_view())
      nickname_->text = engine::Engine::current().service<tandro::Network>().nickname_of(v->owner);
    // The name reads from its +Z side: turn that side to the camera (upright, about the vertical).
    if (auto* cam = engine::find_component<engine::Camera>()) {
      engine::Node& n = nickname_->object().node();
      engine::Vec3 to = cam->object().node().position();
      to.y = n.position().y;
      // With the heights levelled, a camera straight above gives almost no distance and so no
      // direction to face; the label then keeps its last turn.
      if (glm::distance(to, n.position()) > 0.01f) n.look_at(to);
    }
  }
}
