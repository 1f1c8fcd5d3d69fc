#pragma once
// VKT_Light: one lamp of a car (a child object with a Renderer for the lens and, optionally, an
// engine Light for the beam). It reads the car's state (VKT_CarState among its parents) at the end
// of every frame, after the controller's inputs and gear changes of that frame, and lights up by
// its type:
//
//   LowBeam        lowBeamHeadLightsOn
//   HighBeam       highBeamHeadLightsOn
//   Brake          full while the brake is pressed (_brakeInput >= 0.1, so in reverse with the
//                  automatic gearbox the throttle pedal, which brakes there); at `tailShare` as a
//                  tail lamp while the low beams are on
//   Reverse        while reversing (direction == -1)
//   IndicatorLeft, IndicatorRight
//                  blinking by the car's indicatorTimer while indicatorsOn is that side or All:
//                  lit for the first half of every `blinkPeriod` seconds, so every indicator of a
//                  car blinks in step with the others
//
// The lens gets a material of its own at start (copied from the shared one), so one car's brake
// lights never light another car's. A lit lens glows (look Emissive, `emission` × brightness); a
// dark one goes back to the look it came with. The beam's intensity is `intensity` × brightness
// and the Light is switched off while the lamp is dark.
//
// A lamp has no frame work of its own: the car's VKT_LampBank (on the car's object, made by the
// controller at its creation, or by the first lamp that finds none) updates every enabled lamp of
// the car in one late-frame call. A city of cars then walks one component per car there instead
// of a dozen, and a lamp whose brightness has not changed is not touched at all. The bank reads
// a lamp's type, tailShare and blinkPeriod when the lamp joins it (at start and each time it is
// enabled again); emission and intensity are read whenever the brightness changes.

#include <memory>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/render/camera.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/render/material.h"

namespace engine {
class Light;
}  // namespace engine
class VKT_CarState;
class VKT_LampBank;

class VKT_Light : public engine::Behaviour {
 public:
  enum class LightType { LowBeam, HighBeam, Brake, Reverse, IndicatorLeft, IndicatorRight };

  LightType lightType = LightType::LowBeam;
  engine::Vec3 emission{1.0f, 0.95f, 0.8f};  // lens glow at full, linear 0..1
  float intensity = 1.0f;                    // beam intensity at full (engine Light)
  float tailShare = 0.3f;                    // brake lamp as a tail lamp, 0..1
  float blinkPeriod = 1.0f;                  // seconds per on-off cycle of the indicators

  // 0..1: how bright a lamp of this type is for the car's state.
  static float Brightness(VKT_CarState& car, LightType type, float tailShare = 0.3f, float blinkPeriod = 1.0f);
  float current() const { return current_; }
  bool lit() const { return current_ > 0.0f; }
  // The lens material of this lamp (its own copy; nullptr without a Renderer).
  const engine::Material* lens() const { return lens_.get(); }

  void on_start() override;
  void on_enable() override;
  void on_disable() override;

 private:
  friend class VKT_LampBank;
  void JoinBank();
  void LeaveBank();
  // Shows `brightness` on the lens and the beam (the bank calls it when the brightness changed).
  void Show(float brightness);

  engine::Ref<VKT_CarState> car_;
  engine::Ref<VKT_LampBank> bank_;  // the bank this lamp is in while enabled
  engine::Ref<engine::Light> light_;  // found once at start: a search every frame costs more than the lamp
  std::shared_ptr<engine::Material> lens_;
  engine::MaterialLook darkLook_ = engine::MaterialLook::Lit;
  float current_ = 0.0f;
  // What the lens and the beam were last given: a lamp whose brightness, emission and intensity
  // stay as they were leaves both alone (most lamps, most frames; a city of cars has hundreds).
  float shownBrightness_ = -1.0f;
  engine::Vec3 shownEmission_{0.0f};
  float shownIntensity_ = 0.0f;
};

// VKT_LampBank: every enabled lamp of one car, updated once per frame at the end of the frame
// (after the controller's inputs and gear changes of that frame). It holds, for each lamp, what
// the brightness needs, side by side, so that a frame reads the car's state once and touches a
// lamp only when its brightness changed; while the car's lamp switches, pedals and gear hold and
// no indicator blinks it reads no lamp at all. It switches itself off while it holds no lamp.
class VKT_LampBank : public engine::Behaviour {
 public:
  // The bank on the car's object, made there when there is none.
  static VKT_LampBank& Of(VKT_CarState& car);
  std::size_t size() const { return lamps_.size(); }

  void on_start() override;
  void on_late_frame() override;

 private:
  friend class VKT_Light;
  void Add(VKT_Light& lamp);
  void Remove(const VKT_Light& lamp);

  // What a frame reads of each lamp; the lamp itself (same index in shows_) only when its
  // brightness changed.
  struct Lamp {
    VKT_Light::LightType type;
    float tailShare, blinkPeriod;
    float shown;  // the brightness last shown
  };
  static unsigned StateKey(VKT_CarState& car);
  static constexpr unsigned kNoKey = ~0u;
  engine::Ref<VKT_CarState> car_;
  // The car's state key (StateKey) the lamps were last brought up to date for; kNoKey once a
  // lamp has joined. While it holds and no indicator blinks a frame reads no lamp.
  unsigned shownKey_ = kNoKey;
  std::vector<Lamp> lamps_;
  std::vector<VKT_Light*> shows_;  // each removes itself when disabled or destroyed
};
