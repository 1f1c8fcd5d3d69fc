/*
 * Ramps the pressed flags of the on-screen buttons into amounts and hands those to the active
 * player vehicle as raw inputs. on_create picks the layout once; on_frame then decides whether the
 * buttons are wanted, steps the ramps through AmountOf, and reads them back through Amount. The
 * vehicle is written only under the Mobile controller type, so under the others its inputs are
 * left alone here.
 */
#include "vkt/mobile_controls.h"

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/time/time.h"
#include "vkt/car_state.h"
#include "vkt/scene_manager.h"

using engine::clamp;
using engine::clamp01;

void VKT_MobileControls::on_create() {
  layout = VKTSettings::LayoutFromPreference(engine::prefs().get_int("mobilecontroller", 0),
                                             VKTSettings::Instance().mobileController);
}

// The returned reference points into ramps_, whose storage push_back may move, so it must be used
// before the next AmountOf call, as on_frame does.
float& VKT_MobileControls::AmountOf(const engine::Button* b, std::size_t slot) {
  // The ramp this slot found last time, while it is still this button's.
  std::size_t& known = slot_ramp_[slot];
  // Slots start at index 0 and a button can be reassigned, so the remembered index counts only
  // after the bounds and button checks.
  if (known < ramps_.size() && ramps_[known].button == b) return ramps_[known].amount;
  for (std::size_t i = 0; i < ramps_.size(); ++i)
    if (ramps_[i].button == b) {
      known = i;
      return ramps_[i].amount;
    }
  ramps_.push_back({b, 0.0f});
  known = ramps_.size() - 1;
  return ramps_.back().amount;
}

float VKT_MobileControls::Amount(const engine::Ref<engine::Button>& b) const {
  const engine::Button* btn = b.get();
  if (!btn) return 0.0f;
  for (const Ramp& r : ramps_)
    if (r.button == btn) return r.amount;
  return 0.0f;
}

void VKT_MobileControls::on_frame() {
  const float dt = engine::Time::unscaled_delta_time();
  if (!engine::input().touches().empty()) touched_ = true;
  static const std::string kTouchControls = "touchcontrols";  // made once: read every frame
  const bool want = touched_ || VKTSettings::Instance().controllerType == VKTSettings::ControllerType::Mobile ||
                    engine::prefs().get_int(kTouchControls, 0) == 1;
  // Hidden, every amount back at 0 and the boost buttons hidden too: nothing can change until the
  // buttons are wanted again (a desktop player with keys or a pad spends the whole game here).
  if (!want && hidden_idle_) return;
  hidden_idle_ = false;
  {
    shown_ = want;
    for (const auto* b : {&gasButton, &gradualGasButton, &brakeButton, &leftButton, &rightButton, &handbrakeButton})
      if (engine::Button* btn = b->get())
        if (btn->object().active_self() != want) btn->object().set_active(want);
  }
  std::size_t slot = 0;
  bool all_zero = true;
  for (const auto* b : {&gasButton, &gradualGasButton, &brakeButton, &leftButton, &rightButton, &handbrakeButton,
                        &NOSButton, &NOSButtonSteeringWheel}) {
    const engine::Button* btn = b->get();
    const std::size_t this_slot = slot++;
    if (!btn) continue;
    float& a = AmountOf(btn, this_slot);
    // At sensitivity 5 and a 0.02 s frame a held button gains 0.1, so it needs ten frames, 0.2 s,
    // to reach 1.
    a = btn->pressed ? engine::move_towards(a, 1.0f, sensitivity * dt) : engine::move_towards(a, 0.0f, gravity * dt);
    all_zero = all_zero && a == 0.0f;
  }

  VKT_SceneManager* manager = VKT_SceneManager::Instance();
  VKT_CarState* car = manager ? manager->activePlayerVehicle.get() : nullptr;
  // Without a vehicle hidden_idle_ stays false, so the frame work goes on until the boost buttons
  // have been dealt with too.
  if (!car) return;
  for (const auto* b : {&NOSButton, &NOSButtonSteeringWheel})
    if (engine::Button* btn = b->get()) btn->object().set_active(car->useNOS && shown_);
  hidden_idle_ = !want && all_zero;

  if (VKTSettings::Instance().controllerType != VKTSettings::ControllerType::Mobile) return;
  if (!car->canControl || car->externalController) return;

  const bool tiltLayout = layout == VKTSettings::MobileController::Gyro;
  const float tilt = tiltLayout ? engine::input().acceleration().x * VKTSettings::Instance().gyroSensitivity : 0.0f;
  car->gasInput = Amount(gasButton) + Amount(gradualGasButton);
  car->brakeInput = Amount(brakeButton);
  car->steerInput = (Amount(rightButton) - Amount(leftButton)) + steeringWheelInput + tilt + joystickHorizontal;
  car->handbrakeInput = Amount(handbrakeButton);
  // Amount 0.6 gives 1.5, while anything up to 0.4 still gives 1; both buttons fully held make 5,
  // cut to 2.5.
  car->boostInput = clamp((Amount(NOSButton) + Amount(NOSButtonSteeringWheel)) * 2.5f, 1.0f, 2.5f);
}
