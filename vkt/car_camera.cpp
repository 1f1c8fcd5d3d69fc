#include "vkt/car_camera.h"

#include <cmath>

#include "engine/core/node.h"
#include "engine/time/time.h"

void VKT_CarCamera::on_late_frame() {
  engine::SceneObject* t = target.get();
  if (!t) return;
  // Unscaled: the camera keeps moving smoothly while the game is paused or slowed.
  const float dt = engine::Time::unscaled_delta_time();
  const engine::Vec3 tp = t->node().position();
  const engine::Vec3 fwd = t->node().forward();
  // Heading about +Y: 0 along +Z, 90 along +X.
  const float car_heading = (fwd.x * fwd.x + fwd.z * fwd.z) > 1e-8f ? std::atan2(fwd.x, fwd.z) * engine::kRad2Deg : heading_;

  engine::Vec3 wanted;
  if (MenuCam) {
    if (snap_) orbit_ = car_heading;
    orbit_ = engine::wrap_degrees(orbit_ + orbitSpeed * dt);
    const float a = orbit_ * engine::kDeg2Rad;
    wanted = tp - engine::Vec3{std::sin(a), 0.0f, std::cos(a)} * distance + engine::Vec3{0, height, 0};
  } else {
    if (snap_) heading_ = car_heading;
    // Exponential smoothing, the same at every frame rate.
    const float kr = 1.0f - std::exp(-rotationSmoothness * dt);
    heading_ = engine::wrap_degrees(heading_ + engine::delta_angle(heading_, car_heading) * kr);
    const float a = heading_ * engine::kDeg2Rad;
    wanted = tp - engine::Vec3{std::sin(a), 0.0f, std::cos(a)} * followDistance() + engine::Vec3{0, followHeight(), 0};
  }
  const float k = snap_ ? 1.0f : 1.0f - std::exp(-smoothness * dt);
  snap_ = false;
  node().set_position(node().position() + (wanted - node().position()) * k);
  node().look_at(tp + engine::Vec3{0, lookHeight, 0});
}
