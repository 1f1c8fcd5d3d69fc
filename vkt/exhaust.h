#pragma once
// The vehicle package's particle effects: exhaust smoke and flames, and the contact sparks.
//
// VKT_Exhaust sits on an exhaust-pipe object of a car (a child, pointing backwards along +Z of
// the pipe) and drives two particle systems: `smoke`, whose rate follows engine speed and
// throttle while the engine runs, and `flame`, which pops a short burst when the throttle is
// lifted at high engine speed or the rev limiter cuts in. It reads the car's state only
// (VKT_CarState among its parents).
//
// VKT_OneShotParticles ends a particle system's play after `duration` seconds: the engine's
// particle systems play until stopped, and a spark must finish so that it can fire again.
//
// VKT_SparkTemplate() is the package's contact-spark template (a one-shot burst of hot, fast,
// short-lived particles), used when the settings asset brings none.

#include <memory>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/core/template.h"

namespace engine {
class ParticleSystem;
}
class VKT_CarState;

class VKT_Exhaust : public engine::Behaviour {
 public:
  engine::Ref<engine::ParticleSystem> smoke, flame;
  bool useExhaustFlame = true;     // the car template's switch (the controller's useExhaustFlame)
  float minSmokeRate = 5.0f;       // particles/s at idle
  float maxSmokeRate = 40.0f;      // particles/s at full throttle near the limiter
  float flameRPMShare = 0.6f;      // a lift above this share of maxEngineRPM pops a flame
  int flameBurst = 12;             // particles per pop
  float flameCooldown = 0.25f;     // seconds between two pops

  // The smoke rate for the car's state (0 with the engine off).
  float SmokeRate(VKT_CarState& car);
  // Whether this frame pops a flame, given last frame's throttle.
  bool FlamePops(VKT_CarState& car, float lastGas) const;

  void on_start() override;
  void on_frame() override;

 private:
  engine::Ref<VKT_CarState> car_;
  float lastGas_ = 0.0f;
  float sinceFlame_ = 1e6f;
};

class VKT_OneShotParticles : public engine::Behaviour {
 public:
  float duration = 0.15f;  // seconds of emission after each play()

  void on_frame() override;

 private:
  bool wasPlaying_ = false;
  float playedFor_ = 0.0f;
};

std::shared_ptr<engine::Template> VKT_SparkTemplate();
