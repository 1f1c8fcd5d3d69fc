#include "world/pad_rumble.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/physics/collision.h"
#include "engine/physics/wheel.h"
#include "engine/time/time.h"
#include "vkt/car_state.h"
#include "vkt/scene_manager.h"
#include "vkt/wheel_collider.h"
#include "world/controls_screen.h"

engine::Rumble crash_rumble(float impact_mps) {
  const float v = std::fabs(impact_mps);
  if (!(v >= PadRumble::kCrashFelt)) return {};
  const float s = engine::clamp01((v - PadRumble::kCrashFelt) / (PadRumble::kCrashFull - PadRumble::kCrashFelt));
  // A knock you feel at the threshold, the whole heavy motor for a big hit; the light motor adds
  // the crunch. Short either way: a crash is a blow, not a drone.
  const float strength = 0.3f + 0.7f * s;
  return {strength, 0.5f * strength, 0.12f + 0.23f * s};
}

engine::Rumble kerb_rumble(float jolt_mps) {
  if (!(jolt_mps >= PadRumble::kJoltFelt)) return {};
  const float s = engine::clamp01((jolt_mps - PadRumble::kJoltFelt) / (PadRumble::kJoltFull - PadRumble::kJoltFelt));
  // The buzz of a kerb is the light motor's; the heavy one only thuds in for a hard knock.
  return {0.1f + 0.3f * s, 0.35f + 0.45f * s, 0.08f};
}

void PadRumble::on_enable() {
  unsubscribe();
  engine::Ref<PadRumble> self(*this);
  token_ = VKT_CarState::OnVKTPlayerCollision.add([self](VKT_CarState*, const engine::Collision& c) {
    if (PadRumble* r = self.get()) r->Hit(c);
  });
}

void PadRumble::on_disable() { unsubscribe(); }
void PadRumble::on_destroy() { unsubscribe(); }

void PadRumble::unsubscribe() {
  if (token_) VKT_CarState::OnVKTPlayerCollision.remove(token_);
  token_ = 0;
}

void PadRumble::Hit(const engine::Collision& c) {
  if (c.contacts.empty()) return;
  // The speed into the face: a square hit gives all of it, a scrape along a wall little.
  const float impact = std::fabs(glm::dot(c.relative_velocity, c.contacts.front().normal));
  request(crash_rumble(impact));
}

void PadRumble::on_physics_step() {
  const VKT_SceneManager* manager = VKT_SceneManager::Instance();
  const VKT_CarState* car = manager ? manager->activePlayerVehicle.get() : nullptr;
  if (car != car_) {
    car_ = car;
    last_.fill(-1.0f);
  }
  if (!car) return;
  // A car settling on its springs (just spawned, put back on the road) is not driving over
  // anything: below walking pace the suspension's travel is no knock.
  const bool rolling = std::fabs(car->speed) >= kJoltMinKmh;
  const engine::Ref<VKT_WheelCollider>* wheels[4] = {&car->FrontLeftWheelCollider, &car->FrontRightWheelCollider,
                                                     &car->RearLeftWheelCollider, &car->RearRightWheelCollider};
  const float dt = engine::Time::fixed_delta_time();
  float fastest = 0.0f;
  for (int i = 0; i < 4; ++i) {
    const VKT_WheelCollider* w = wheels[i]->get();
    const engine::PhysicsWheel* pw = w ? w->WheelCollider() : nullptr;
    if (!pw || !pw->is_grounded()) {
      last_[static_cast<std::size_t>(i)] = -1.0f;  // a landing is the body's to report, not a kerb
      continue;
    }
    const float travel = pw->compression() * pw->suspension_distance;
    float& last = last_[static_cast<std::size_t>(i)];
    if (rolling && last >= 0.0f && dt > 0.0f) fastest = std::max(fastest, (travel - last) / dt);
    last = travel;
  }
  request(kerb_rumble(fastest));
}

void PadRumble::request(const engine::Rumble& r) {
  if (r.seconds <= 0.0f) return;
  const double now = engine::Time::time();
  const float strength = std::max(r.low, r.high);
  if (now < busy_until_ && strength <= busy_strength_) return;
  if (!pad_rumble_on()) return;
  busy_until_ = now + r.seconds;
  busy_strength_ = strength;
  engine::Engine::current().input().rumble(r);
}
