#pragma once
// PadRumble: shakes the game controller when the player's car hits something or a wheel takes a
// sharp knock (a kerb, a rumble strip, a pothole edge). The world has no kerb surfaces of its own,
// so a kerb is felt the way the suspension feels it: a wheel whose suspension is pushed in faster
// than normal driving ever does.
//
//   crash   the car's collision event (VKT_CarState::OnVKTPlayerCollision). The strength follows
//           the impact: the speed into the contact's face, m/s (a scrape along a wall is a light
//           one). Below kCrashFelt nothing; from there the heavy motor rises to full at
//           kCrashFull, for 0.12 s (a knock) to 0.35 s (a big hit).
//   kerb    per physics step, the fastest compression of the player's four wheels, m/s of
//           suspension travel. Below kJoltFelt nothing (a flat or bumpy road stays under it);
//           above, a short buzz of the light motor that grows with the knock. Only while the
//           car rolls (kJoltMinKmh): a car settling on its springs after a spawn or a reset
//           compresses them as fast as a kerb does.
//
// A new shake replaces the one running only when it is stronger or the running one is over, so a kerb under a crash does not cut the crash short. pad.rumble = 0 (the controls screen's
// switch) stops every request; the engine's input hands them to the pads (engine::Input::rumble).
#include <array>

#include "engine/core/behaviour.h"
#include "engine/input/input.h"
#include "vkt/event.h"

namespace engine {
struct Collision;
}

// The shake for an impact of `impact_mps` into the contact's face; seconds 0 for none.
engine::Rumble crash_rumble(float impact_mps);
// The shake for a wheel whose suspension went in at `jolt_mps`; seconds 0 for none.
engine::Rumble kerb_rumble(float jolt_mps);

class PadRumble : public engine::Behaviour {
 public:
  static constexpr float kCrashFelt = 3.0f;   // m/s into the face (about 11 km/h)
  static constexpr float kCrashFull = 15.0f;  // m/s (about 54 km/h)
  static constexpr float kJoltFelt = 0.6f;    // m/s of suspension travel
  static constexpr float kJoltFull = 2.5f;
  static constexpr float kJoltMinKmh = 5.0f;  // slower than this, no kerb is felt

  void on_enable() override;
  void on_disable() override;
  void on_destroy() override;
  void on_physics_step() override;

  // What the collision event hands over (the player's car hit something).
  void Hit(const engine::Collision& collision);

 private:
  void request(const engine::Rumble& r);
  void unsubscribe();
  std::uint64_t token_ = 0;
  const void* car_ = nullptr;                      // whose wheels last_ belongs to
  std::array<float, 4> last_{-1, -1, -1, -1};      // each wheel's travel last step, m; < 0 airborne
  double busy_until_ = 0.0;                        // unscaled time the running shake ends
  float busy_strength_ = 0.0f;
};
