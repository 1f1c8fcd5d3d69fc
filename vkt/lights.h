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

#include <memory>

#include "engine/core/behaviour.h"
#include "engine/render/camera.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/render/material.h"

namespace engine {
class Light;
}  // namespace engine
class VKT_CarState;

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
  void on_late_frame() override;

 private:
  engine::Ref<VKT_CarState> car_;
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
