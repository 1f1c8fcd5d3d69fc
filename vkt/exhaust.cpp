#include "vkt/exhaust.h"

#include "engine/core/scene_object.h"
#include "engine/render/particles.h"
#include "engine/time/time.h"
#include "vkt/car_state.h"

using engine::clamp01;

// =============================================================================================
// VKT_Exhaust
// =============================================================================================

void VKT_Exhaust::on_start() { car_ = object().get_component_in_parent<VKT_CarState>(); }

float VKT_Exhaust::SmokeRate(VKT_CarState& car) {
  if (!car.engineRunning) return 0.0f;
  const float revs = car.maxEngineRPM > 0.0f ? clamp01(car.engineRPM / car.maxEngineRPM) : 0.0f;
  const float load = clamp01(car._gasInput());
  return engine::lerp(minSmokeRate, maxSmokeRate, 0.5f * revs + 0.5f * load * revs);
}

bool VKT_Exhaust::FlamePops(VKT_CarState& car, float lastGas) const {
  if (!useExhaustFlame || !car.engineRunning || sinceFlame_ < flameCooldown) return false;
  const float gas = clamp01(car._gasInput());
  const bool high = car.engineRPM >= flameRPMShare * car.maxEngineRPM;
  const bool lifted = lastGas >= 0.5f && gas < 0.1f;                       // overrun bang
  const bool limiter = gas > 0.5f && car.engineRPM >= 0.98f * car.maxEngineRPM;  // limiter cut
  return high && (lifted || limiter);
}

void VKT_Exhaust::on_frame() {
  VKT_CarState* car = car_.get();
  if (!car) return;
  sinceFlame_ += engine::Time::delta_time();
  if (engine::ParticleSystem* s = smoke.get()) {
    s->rate = SmokeRate(*car);
    s->emission_enabled = s->rate > 0.0f;
  }
  if (engine::ParticleSystem* f = flame.get(); f && FlamePops(*car, lastGas_)) {
    f->emit(flameBurst);
    sinceFlame_ = 0.0f;
  }
  lastGas_ = clamp01(car->_gasInput());
}

// =============================================================================================
// VKT_OneShotParticles
// =============================================================================================

void VKT_OneShotParticles::on_frame() {
  engine::ParticleSystem* ps = get_component<engine::ParticleSystem>();
  if (!ps) return;
  if (!ps->playing()) {
    wasPlaying_ = false;
    return;
  }
  if (!wasPlaying_) {
    wasPlaying_ = true;
    playedFor_ = 0.0f;
  }
  playedFor_ += engine::Time::delta_time();
  if (playedFor_ >= duration) {
    ps->stop();
    ps->emission_enabled = false;
    wasPlaying_ = false;
  }
}

// =============================================================================================
// Contact sparks
// =============================================================================================

std::shared_ptr<engine::Template> VKT_SparkTemplate() {
  static const std::shared_ptr<engine::Template> t = std::make_shared<engine::Template>(engine::Template{
      "Contact Sparkle", [](engine::SceneObject& root) {
        auto& ps = root.add_component<engine::ParticleSystem>();
        ps.play_on_awake = false;
        ps.looping = false;
        ps.rate = 240.0f;  // about 36 sparks over the 0.15 s burst
        ps.lifetime = 0.35f;
        ps.speed = 6.0f;
        ps.spread = 1.0f;
        ps.gravity = 9.81f;
        ps.size = 0.03f;
        ps.start_color = {1.0f, 0.9f, 0.5f, 1.0f};
        ps.end_color = {1.0f, 0.3f, 0.0f, 0.0f};
        ps.max_particles = 64;
        root.add_component<VKT_OneShotParticles>();
      }});
  return t;
}
