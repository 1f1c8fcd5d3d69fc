#pragma once
// VKT_MobileControls: the input side of the vehicle package's on-screen driving panel. Its controls
// are engine::Button widgets (drawn by the window layer); each frame it turns their `pressed` flags
// into 0..1 amounts (rising at `sensitivity`, falling at `gravity` per second) and, while the
// settings asset's controllerType is Mobile and the scene manager's active player vehicle may be
// driven by the driver (canControl, not externalController), writes that vehicle's raw inputs:
//
//   gasInput        gas + gradual gas
//   brakeInput      brake
//   steerInput      (right - left) + steering-wheel control + tilt + joystick horizontal
//   handbrakeInput  handbrake
//   boostInput      (boost + steering-wheel layout's boost) × 2.5, within 1..2.5
//
// The boost buttons are shown only for a vehicle with useNOS. The layout is the player's choice
// under the preference "mobilecontroller" (1 touch buttons, 2 steering wheel, 3 tilt), else the
// settings asset's mobileController; tilt counts only in the tilt layout.
//
// The on-screen buttons show only where they are wanted: with controllerType Mobile, once the
// screen has been touched, or when the player asks for them (preference "touchcontrols" = 1). On a
// desktop played with keys or a pad they stay hidden and cover nothing.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/ui/widgets.h"
#include "vkt/settings.h"

class VKT_MobileControls : public engine::Behaviour {
 public:
  engine::Ref<engine::Button> gasButton, gradualGasButton, brakeButton, leftButton, rightButton, handbrakeButton,
      NOSButton, NOSButtonSteeringWheel;
  float steeringWheelInput = 0.0f;  // -1..1, written by the on-screen steering wheel
  float joystickHorizontal = 0.0f;  // -1..1, written by the on-screen joystick
  float sensitivity = 5.0f;         // pressed amount per second while held
  float gravity = 5.0f;             // pressed amount per second after release
  VKTSettings::MobileController layout = VKTSettings::MobileController::TouchScreen;

  void on_create() override;
  void on_frame() override;

  // The 0..1 amount of a button (0 for a missing one).
  float Amount(const engine::Ref<engine::Button>& b) const;

 // Whether the on-screen buttons are shown (see above).
  bool shown() const { return shown_; }

 private:
  bool touched_ = false;
  bool shown_ = true;
  bool hidden_idle_ = false;  // hidden with nothing held: the frame has nothing to do
  struct Ramp {
    const engine::Button* button = nullptr;
    float amount = 0.0f;
  };
  // The ramp of button b, met in slot `slot` (0..7) of on_frame's list of buttons; a button in two
  // slots has one ramp.
  float& AmountOf(const engine::Button* b, std::size_t slot);
  std::vector<Ramp> ramps_;
  std::array<std::size_t, 8> slot_ramp_{};  // per slot, the index in ramps_ it found last
};
