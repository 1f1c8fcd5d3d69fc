#pragma once
// VKT_Chassis: leans the car's body part with the car's acceleration, nose down under braking and
// up under acceleration, and outwards in a turn, by the controller's chassisVerticalLean and
// chassisHorizontalLean (degrees per g of the car's own acceleration). Each angle follows its
// target at `smoothness` per second and never passes `maxLean` degrees either way, whatever the
// lean amounts or a crash ask for. Added by the controller to its `chassis` object when missing;
// purely visual (the car's colliders do not lean).

#include "engine/core/behaviour.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

class VKT_CarState;

class VKT_Chassis : public engine::Behaviour {
 public:
  float smoothness = 4.0f;    // 1/s: how fast the lean follows
  float maxLean = 8.0f;       // degrees, either way, on each axis

  // The current lean in degrees: pitch about the car's right axis, positive nose down (braking);
  // roll about its forward axis, positive right side up, so that the outside of a right turn
  // (the left side) goes down.
  float pitch() const { return pitch_; }
  float roll() const { return roll_; }

  void on_start() override;
  void on_physics_step() override;

 private:
  engine::Ref<VKT_CarState> car_;
  engine::Quat rest_{1, 0, 0, 0};
  engine::Vec3 lastVelocity_{0, 0, 0};
  float pitch_ = 0.0f, roll_ = 0.0f;
  bool haveVelocity_ = false;
};
