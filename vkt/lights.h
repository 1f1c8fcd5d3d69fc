#pragma once
// VKT_Light: one lamp of a car (a child object with a Renderer for the lens and, optionally, an
// engine Light for the beam). It reads the car's state (VKT_CarState among its parents) every
// frame and lights up by its type:
//
//   LowBeam        lowBeamHeadLightsOn
//   HighBeam       highBeamHeadLightsOn
//   Brake          full while the brake is pressed (_brakeInput >= 0.1); at `tailShare` as a tail
//                  lamp while the low beams are on
//   Reverse        while reversing (direction == -1)
//   IndicatorLeft, IndicatorRight
//                  blinking by the car's indicatorTimer while indicatorsOn is that side or All:
//                  lit for the first half of every `blinkPeriod` seconds
//
// The lens gets a material of its own at start (copied from the shared one), so one car's
// brake lights never light another car's.

#include <memory>

#include "engine/core/behaviour.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace engine {
struct Material;
class Light;
}  // namespace engine
class VKT_CarState;

class VKT_Light : public engine::Behaviour {
 public:
  enum class LightType { LowBeam, HighBeam, Brake, Reverse, IndicatorLeft, IndicatorRight };

  LightType lightType = LightType::LowBeam;
  engine::Vec3 emission{1.0f, 0.95f, 0.8f};  // lens glow at full
  float intensity = 1.0f;                    // beam intensity at full (engine Light)
  float tailShare = 0.3f;                    // brake lamp as a tail lamp
  float blinkPeriod = 1.0f;                  // seconds, indicators

  // 0..1: how bright a lamp of this type is for the car's state.
  static float Brightness(VKT_CarState& car, LightType type, float tailShare = 0.3f, float blinkPeriod = 1.0f);
  float current() const { return current_; }

  void on_start() override;
  void on_frame() override;

 private:
  engine::Ref<VKT_CarState> car_;
  std::shared_ptr<engine::Material> lens_;
  float current_ = 0.0f;
};
