#pragma once
// The vehicle package's particle effects: exhaust smoke and flames, and the contact sparks.
//
// VKT_Exhaust sits on an exhaust-pipe object of a car and drives two particle systems (children
// of the pipe whose up axis points out of it, the way the engine's particles fly):
//   smoke   while the engine runs, `minSmokeRate` particles/s at a closed throttle rising to
//           `maxSmokeRate` at full (_gasInput), blown out faster with the throttle and with boost
//           (_boostInput); none with the engine off
//   flame   while the rev limiter cuts the gas (cutGas) on a car with useExhaustFlame and a running
//           engine: a burst of `flameBurst` the moment the cut starts, then `flameRate` particles/s
//           for as long as it lasts; dark otherwise. A cut that starts and ends between two frames
//           still shows for one frame.
// It reads the car's state only (VKT_CarState among its parents), at the end of every frame.
// A system is given its rate and speed only when they change, and is stopped while it has nothing
// to emit (it then rests once its last particles are gone) and played again the moment it has.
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
  float minSmokeRate = 4.0f;       // particles/s at a closed throttle
  float maxSmokeRate = 30.0f;      // particles/s at full throttle
  float minSmokeSpeed = 0.6f;      // m/s out of the pipe at a closed throttle
  float maxSmokeSpeed = 2.5f;      // m/s at full throttle, times _boostInput
  int flameBurst = 8;              // particles when a cut starts
  float flameRate = 90.0f;         // particles/s while it lasts

  // The smoke rate for the car's state (0 with the engine off).
  float SmokeRate(VKT_CarState& car) const;
  // Whether the car's state shows flames: the limiter cuts the gas of a running engine on a car
  // that uses them.
  static bool FlameOn(const VKT_CarState& car);
  // Flames shown this frame (what the flame system's emission was last set to).
  bool flaming() const { return flaming_; }

  void on_start() override;
  void on_physics_step() override;
  void on_late_frame() override;

 private:
  engine::Ref<VKT_CarState> car_;
  bool cutSeen_ = false;   // a physics step since the last frame had the gas cut
  bool flaming_ = false;
  // What a particle system was last given here (system empty: nothing yet, or give it again; a
  // Ref, so that a new system made where a destroyed one was is given everything).
  struct Given {
    engine::Ref<engine::ParticleSystem> system;
    float rate = 0.0f, speed = 0.0f;
  };
  Given smokeGiven_, flameGiven_;
};

class VKT_OneShotParticles : public engine::Behaviour {
 public:
  float duration = 0.15f;  // seconds of emission after each play()

  void on_frame() override;

 private:
  bool wasPlaying_ = false;
  float playedFor_ = 0.0f;
  // The particle system on the same object, looked up again only once the one found has gone.
  engine::Ref<engine::ParticleSystem> particles_;
};

std::shared_ptr<engine::Template> VKT_SparkTemplate();
