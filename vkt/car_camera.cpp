#include "vkt/car_camera.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/listener.h"
#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/physics/collider.h"
#include "engine/physics/joint.h"
#include "engine/physics/queries.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/world.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/time/time.h"

namespace {
using engine::Vec3;

// The size `distance`, `height` and `lookHeight` are chosen for.
constexpr float kReferenceLength = 4.3f, kReferenceHeight = 1.45f;

// Whether a collider belongs to the followed car (its own body or a part under it).
bool is_part_of(const engine::Collider& c, const engine::SceneObject& target) {
  if (c.node().is_child_of(target.node())) return true;
  const engine::RigidBody* b = c.attached_rigidbody();
  return b && b->node().is_child_of(target.node());
}
}  // namespace

const char* VKT_CarCamera::mode_name(Mode m) {
  switch (m) {
    case Mode::Chase: return "CHASE";
    case Mode::FarChase: return "FAR CHASE";
    case Mode::Bonnet: return "BONNET";
    case Mode::Orbit: return "ORBIT";
  }
  return "";
}

void VKT_CarCamera::on_start() {
  snap_ = true;
  if (!object().get_component<engine::AudioListener>()) object().add_component<engine::AudioListener>();
}

void VKT_CarCamera::SetTarget(engine::SceneObject* t) {
  target = t;
  snap_ = true;
  measure_target();
  load_ = nullptr;
}

// A body held by a joint to the target's own body: a hitched trailer. Its extent is measured once,
// in its own space, when it is found.
engine::SceneObject* VKT_CarCamera::find_load() {
  engine::SceneObject* t = target.get();
  const engine::RigidBody* body = t ? t->get_component<engine::RigidBody>() : nullptr;
  if (engine::SceneObject* l = load_.get()) {
    const auto* j = l->get_component<engine::ConfigurableJoint>();
    if (body && j && j->connected_body() == body) return l;
    load_ = nullptr;
  }
  if (!body) return nullptr;
  engine::SceneObject* found = nullptr;
  engine::Engine::current().for_each_component<engine::ConfigurableJoint>([&](engine::ConfigurableJoint& j) {
    if (!found && j.connected_body() == body && &j.object() != t) found = &j.object();
  });
  if (!found) return nullptr;
  load_ = found;
  load_tail_ = 0.0f;
  load_top_ = 0.0f;
  for (engine::MeshHolder* h : found->get_components_in_children<engine::MeshHolder>()) {
    if (!h->shared_mesh() || h->shared_mesh()->vertices.empty()) continue;
    const engine::Bounds& b = h->shared_mesh()->bounds();
    for (int i = 0; i < 8; ++i) {
      const Vec3 corner{(i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y, (i & 4) ? b.max.z : b.min.z};
      const Vec3 p = found->node().inverse_transform_point(h->node().transform_point(corner));
      load_tail_ = std::min(load_tail_, p.z);
      load_top_ = std::max(load_top_, p.y);
    }
  }
  return found;
}

void VKT_CarCamera::CycleMode() {
  mode = static_cast<Mode>((static_cast<int>(mode) + 1) % kModeCount);
  if (mode == Mode::Orbit) {
    yaw_ = 0.0f;
    pitch_ = 15.0f;
  }
  snap_ = true;
}

// The bounds of every mesh drawn under the target, in its own space.
void VKT_CarCamera::measure_target() {
  length_ = kReferenceLength;
  height_m_ = kReferenceHeight;
  engine::SceneObject* t = target.get();
  if (!t) return;
  Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
  bool any = false;
  for (engine::MeshHolder* h : t->get_components_in_children<engine::MeshHolder>()) {
    if (!h->shared_mesh() || h->shared_mesh()->vertices.empty()) continue;
    const engine::Bounds& b = h->shared_mesh()->bounds();
    for (int i = 0; i < 8; ++i) {
      const Vec3 corner{(i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y, (i & 4) ? b.max.z : b.min.z};
      const Vec3 p = t->node().inverse_transform_point(h->node().transform_point(corner));
      lo = glm::min(lo, p);
      hi = glm::max(hi, p);
      any = true;
    }
  }
  if (!any) return;
  // A sane range: a scooter to a lorry.
  length_ = std::clamp(hi.z - lo.z, 2.0f, 14.0f);
  height_m_ = std::clamp(hi.y - std::max(lo.y, 0.0f), 0.8f, 4.5f);
}

Vec3 VKT_CarCamera::avoid(const Vec3& pivot, const Vec3& wanted, float dt) {
  const Vec3 way = wanted - pivot;
  const float len = glm::length(way);
  if (len < 1e-4f) return wanted;
  const Vec3 dir = way / len;
  float allowed = len;
  if (avoidGeometry) {
    // A sphere that holds the near plane's corners, so no part of the picture is inside a wall.
    float radius = 0.35f;
    if (const engine::Camera* cam = object().get_component<engine::Camera>()) {
      const float half_h = cam->near_clip * std::tan(0.5f * cam->field_of_view * engine::kDeg2Rad);
      const float half_w = half_h * 16.0f / 9.0f;  // the widest screen we expect
      radius = std::sqrt(cam->near_clip * cam->near_clip + half_h * half_h + half_w * half_w) + 0.05f;
    }
    const engine::SceneObject* t = target.get();
    const engine::SceneObject* load = load_.get();
    // The car's own body is left out of the sweep itself: the sweep starts inside it, and testing
    // its parts only to throw the hits away cost more than the rest of the frame.
    const engine::RigidBody* own = t ? t->get_component<engine::RigidBody>() : nullptr;
    for (const engine::RaycastHit& h :
         engine::PhysicsWorld::current().sphere_cast_all_ignoring(pivot, radius, dir, len, engine::kAllLayers, own)) {
      // The car and what it tows are what the camera looks at, never in its way.
      if (!h.collider || (t && is_part_of(*h.collider, *t)) || (load && is_part_of(*h.collider, *load))) continue;
      allowed = std::max(0.0f, h.distance - 0.02f);
      break;
    }
  }
  // In at once, out smoothly.
  if (snap_ || allowed <= clear_) clear_ = allowed;
  else clear_ = std::min(allowed, clear_ + (allowed - clear_) * (1.0f - std::exp(-releaseSmoothness * dt)));
  return pivot + dir * std::min(clear_, len);
}

void VKT_CarCamera::on_late_frame() {
  engine::SceneObject* t = target.get();
  if (!t) return;
  // Unscaled: the camera keeps moving smoothly while the game is paused or slowed.
  const float dt = engine::Time::unscaled_delta_time();
  const engine::Node& car = t->node();
  const Vec3 tp = car.position();
  const Vec3 fwd = car.forward();
  // Heading about +Y: 0 along +Z, 90 along +X.
  const float car_heading = (fwd.x * fwd.x + fwd.z * fwd.z) > 1e-8f ? std::atan2(fwd.x, fwd.z) * engine::kRad2Deg : heading_;

  if (!MenuCam && engine::Engine::current().input().key_down(cycleKey)) CycleMode();
  if (!MenuCam)
    if (engine::Camera* cam = object().get_component<engine::Camera>())
      cam->field_of_view = std::clamp(fieldOfView, 30.0f, 110.0f);

  // The framing for this car's size.
  const float size = 0.6f * length_ / kReferenceLength + 0.4f * height_m_ / kReferenceHeight;
  // With noTrailer set (a hitch's trigger sets it) the camera keeps the fixed trailer framing.
  const float scale = MenuCam ? 1.0f : std::clamp(distanceScale, 0.5f, 2.0f);
  float dist = noTrailer ? trailerDistance : distance * size * scale;
  float up = noTrailer ? trailerHeight : height * (0.5f + 0.5f * height_m_ / kReferenceHeight) * scale;
  if (const engine::SceneObject* load = find_load(); load && noTrailer) {
    // Car and trailer are followed as one long vehicle: the trailer framing's distance counts
    // from the middle of the trailer and its height from the top of the taller of the two, raised
    // by a quarter of the tow's length, so the camera looks over the trailer at the car instead of
    // sitting in the trailer's bed (with the height alone the trailer hides all but the roof).
    const Vec3 mid = load->node().transform_point({0, load_top_, 0.5f * load_tail_});
    Vec3 back = tp - mid;
    back.y = 0.0f;
    const float tow = std::max(0.0f, glm::dot(back, Vec3{fwd.x, 0.0f, fwd.z}));
    dist += tow;
    up += std::max(mid.y - tp.y, height_m_) + 0.25f * tow;
  }
  const float look_up = lookHeight * height_m_ / kReferenceHeight;
  if (!MenuCam && mode == Mode::FarChase) {
    dist *= 1.6f;
    up *= 1.5f;
  }

  if (!MenuCam && mode == Mode::Bonnet) {
    // On the nose just ahead of the windscreen, looking down the road; no lag.
    snap_ = false;
    node().set_position(car.transform_point({0, 0.78f * height_m_, 0.2f * length_}));
    node().look_at(car.transform_point({0, 0.6f * height_m_, 0.2f * length_ + 20.0f}), car.up());
    return;
  }

  const Vec3 pivot = tp + Vec3{0, look_up, 0};
  Vec3 wanted;
  if (MenuCam) {
    if (snap_) orbit_ = car_heading;
    orbit_ = engine::wrap_degrees(orbit_ + orbitSpeed * dt);
    const float a = orbit_ * engine::kDeg2Rad;
    wanted = tp - Vec3{std::sin(a), 0.0f, std::cos(a)} * distance + Vec3{0, height, 0};
  } else {
    if (snap_) heading_ = car_heading;
    // Exponential smoothing, the same at every frame rate.
    const float kr = 1.0f - std::exp(-rotationSmoothness * dt);
    heading_ = engine::wrap_degrees(heading_ + engine::delta_angle(heading_, car_heading) * kr);
    float a = heading_ * engine::kDeg2Rad;
    float rise = up;
    if (mode == Mode::Orbit) {
      const engine::Vec2 look = engine::Engine::current().input().look();
      yaw_ = engine::wrap_degrees(yaw_ + look.x);
      pitch_ = std::clamp(pitch_ - look.y, -5.0f, 75.0f);
      a = (car_heading + yaw_) * engine::kDeg2Rad;
      const float p = pitch_ * engine::kDeg2Rad;
      rise = look_up + dist * std::sin(p);
      wanted = pivot - Vec3{std::sin(a), 0.0f, std::cos(a)} * (dist * std::cos(p)) + Vec3{0, rise - look_up, 0};
    } else {
      wanted = tp - Vec3{std::sin(a), 0.0f, std::cos(a)} * dist + Vec3{0, rise, 0};
    }
  }

  const float k = snap_ ? 1.0f : 1.0f - std::exp(-smoothness * dt);
  if (snap_) free_ = wanted;
  free_ += (wanted - free_) * k;
  if (!MenuCam && mode != Mode::Orbit) {
    // Never closer than minShare of the distance on the ground plane, nor lower than that share of
    // the height: a car backing up does not run into the lens.
    Vec3 flat = free_ - tp;
    flat.y = 0.0f;
    const float d = glm::length(flat);
    const float lo = minShare * dist, hi = dist / minShare;
    if (d < lo || d > hi) {
      const Vec3 back = d > 1e-3f ? flat / d : -Vec3{std::sin(heading_ * engine::kDeg2Rad), 0, std::cos(heading_ * engine::kDeg2Rad)};
      const Vec3 fixed = back * std::clamp(d, lo, hi);
      free_.x = tp.x + fixed.x;
      free_.z = tp.z + fixed.z;
    }
    free_.y = std::max(free_.y, tp.y + minShare * up);
  }
  Vec3 at = MenuCam ? free_ : avoid(pivot, free_, dt);
  if (!MenuCam && avoidGeometry) {
    // Crowded in to less than the car's own length, the camera would look out of the car's body:
    // it rises over the car instead, looking down on it from above its tail.
    const float room = glm::length(at - pivot), enough = 0.9f * length_;
    if (room < enough) {
      Vec3 back = free_ - tp;
      back.y = 0;
      back = glm::length(back) > 1e-3f ? glm::normalize(back) : -fwd;
      const Vec3 high_wanted = tp + back * (0.35f * length_) + Vec3{0, height_m_ + 2.5f * size, 0};
      const float saved = clear_;
      clear_ = 1e9f;
      const Vec3 high = avoid(pivot, high_wanted, dt);
      clear_ = saved;
      rise_ = engine::clamp01((enough - room) / (0.5f * length_));
      if (glm::length(high - pivot) > room) {
        // The place between the two, itself pulled in front of anything in its way.
        const Vec3 blend = at + (high - at) * rise_;
        const float keep = clear_;
        clear_ = 1e9f;
        at = avoid(pivot, blend, 0.0f);  // as far as the way allows, at once
        clear_ = keep;
      } else {
        rise_ = 0.0f;
      }
    } else {
      rise_ = 0.0f;
    }
  }
  snap_ = false;
  node().set_position(at);
  Vec3 look = tp + Vec3{0, MenuCam ? lookHeight : look_up, 0};
  // Risen over a crowded car: look past its nose down the road, the roof in the lower part of the
  // picture, rather than down onto the roof.
  look += (tp + fwd * (0.7f * length_ + 10.0f) + Vec3{0, look_up, 0} - look) * rise_;
  // Pulled right in (a car wedged under something): look ahead instead of at the lens itself.
  if (glm::length(look - at) < 0.5f) look = at + fwd * 10.0f;
  node().look_at(look);
}
