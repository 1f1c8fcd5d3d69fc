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

float VKT_Exhaust::SmokeRate(VKT_CarState& car) const {
  if (!car.engineRunning) return 0.0f;
  return engine::lerp(minSmokeRate, maxSmokeRate, clamp01(car._gasInput()));
}

bool VKT_Exhaust::FlameOn(const VKT_CarState& car) {
  return car.useExhaustFlame && car.engineRunning && car.cutGas;
}

void VKT_Exhaust::on_physics_step() {
  // The limiter may cut and release the gas within one frame's physics steps.
  if (const VKT_CarState* car = car_.get(); car && FlameOn(*car)) cutSeen_ = true;
}

void VKT_Exhaust::on_late_frame() {
  VKT_CarState* car = car_.get();
  if (!car) return;
  // Each system is written only when what it is given changes (the throttle mostly holds, the
  // flame is mostly dark): a late frame of a city's cars then leaves their particle systems' lines
  // alone. A system stops while it has nothing to emit, so that it rests once its particles are
  // gone, and plays again (which wakes it) the moment it has: emission starts on the frame it did.
  if (engine::ParticleSystem* s = smoke.get()) {
    const float rate = SmokeRate(*car);
    const float gas = car->engineRunning ? clamp01(car->_gasInput()) : 0.0f;
    const float speed =
        engine::lerp(minSmokeSpeed, maxSmokeSpeed, gas) * (car->engineRunning ? car->_boostInput() : 1.0f);
    if (smokeGiven_.system != s || rate != smokeGiven_.rate || speed != smokeGiven_.speed) {
      smokeGiven_ = {s, rate, speed};
      s->rate = rate;
      s->emission_enabled = rate > 0.0f;
      s->speed = speed;
      if (!s->emission_enabled) s->stop();
      else if (!s->playing()) s->play();
    }
  }
  const bool on = FlameOn(*car) || (cutSeen_ && car->useExhaustFlame && car->engineRunning);
  cutSeen_ = false;
  if (engine::ParticleSystem* f = flame.get()) {
    if (on && !flaming_) {
      f->play();
      f->emit(flameBurst);
    }
    if (on || flameGiven_.system != f || flameRate != flameGiven_.rate) {
      flameGiven_ = {on ? nullptr : f, flameRate, 0.0f};  // a burning flame is given its rate every frame
      f->rate = flameRate;
      f->emission_enabled = on;
      if (!on) f->stop();
    }
  }
  flaming_ = on;
}

// =============================================================================================
// VKT_OneShotParticles
// =============================================================================================

void VKT_OneShotParticles::on_frame() {
  if (!particles_) particles_ = get_component<engine::ParticleSystem>();
  engine::ParticleSystem* ps = particles_.get();
  if (!ps) return;
  if (!ps->playing()) {
    wasPlaying_ = false;
    // Nothing to time until the system plays again; its play() wakes this object's components.
    rest_frames();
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
