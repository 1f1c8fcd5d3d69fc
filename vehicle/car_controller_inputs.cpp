// VKT_CarControllerV3, driver inputs.
//
//   [WRITERS]     who writes the raw inputs this frame
//   [KEYBOARD]    the controller's own keyboard reading
//   [EFFECTIVE]   the effective-input properties every consumer reads
//
// Three writers exist: the keyboard (read here), the vehicle package's on-screen panel
// (vkt/mobile_controls.cpp) and an external driver (AI, network peer) with externalController.
#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "vehicle/car_controller.h"

using engine::clamp01;

// =============================================================================================
// [WRITERS]
// =============================================================================================

void VKT_CarControllerV3::Inputs() {
  if (externalController) return;  // the external driver's values stay as it wrote them
  if (!canControl) {
    // Held: no throttle, full handbrake.
    gasInput = 0.0f;
    brakeInput = 0.0f;
    handbrakeInput = 1.0f;
    boostInput = 1.0f;
    return;
  }
  // With the on-screen panel or a custom writer, the controller only applies permanentGas.
  if (VKTSettings().controllerType == ::VKTSettings::ControllerType::Keyboard) KeyboardInputs();
  if (permanentGas) gasInput = 1.0f;
}

// =============================================================================================
// [KEYBOARD]
// =============================================================================================

void VKT_CarControllerV3::KeyboardInputs() {
  const ::VKTSettings& s = VKTSettings();
  const engine::Input& in = engine::input();

  const float vertical = in.axis(s.verticalInput);
  gasInput = vertical;                        // negative with the "down" side held
  brakeInput = clamp01(-vertical);
  handbrakeInput = in.key(s.handbrakeKB) ? 1.0f : 0.0f;
  steerInput = in.axis(s.horizontalInput);
  boostInput = in.key(s.boostKB) ? 2.5f : 1.0f;

  if (in.key_down(s.lowBeamHeadlightsKB)) lowBeamHeadLightsOn = !lowBeamHeadLightsOn;
  // High beam only while held.
  if (in.key_down(s.highBeamHeadlightsKB)) highBeamHeadLightsOn = true;
  else if (in.key_up(s.highBeamHeadlightsKB)) highBeamHeadLightsOn = false;

  if (in.key_down(s.startEngineKB)) KillOrStartEngine();

  // Each indicator key toggles its own state; the three are read in this order.
  const std::pair<engine::Key, IndicatorsOn> indicators[] = {
      {s.rightIndicatorKB, IndicatorsOn::Right},
      {s.leftIndicatorKB, IndicatorsOn::Left},
      {s.hazardIndicatorKB, IndicatorsOn::All}};
  for (const auto& [key, state] : indicators)
    if (in.key_down(key)) indicatorsOn = indicatorsOn == state ? IndicatorsOn::Off : state;

  // Neutral while held.
  if (in.key_down(s.NGear)) NGear = true;
  else if (in.key_up(s.NGear)) NGear = false;

  if (!s.useAutomaticGear) {
    if (in.key_down(s.shiftGearUp)) GearShiftUp();
    if (in.key_down(s.shiftGearDown)) GearShiftDown();
  }
}

// =============================================================================================
// [EFFECTIVE]
// =============================================================================================

void VKT_CarControllerV3::StopEngineForEmptyTank() {
  if (engineRunning) {
    engineRunning = false;
    fuelInput = 0.0f;
  }
}

float VKT_CarControllerV3::_gasInput() {
  if (fuelTank <= 0.0f) {
    StopEngineForEmptyTank();
    return 0.0f;
  }
  if (fuelInput <= 0.0f) return 0.0f;
  if (changingGear || cutGas) return 0.0f;
  const bool automatic = VKTSettings().useAutomaticGear && !semiAutomaticGear;
  // With the automatic gearbox the brake pedal drives in reverse (only there: in neutral the
  // pedals keep their meaning, so the brake still brakes).
  if (automatic && direction == -1) return clamp01(brakeInput);
  return clamp01(gasInput);
}

float VKT_CarControllerV3::_brakeInput() {
  const bool automatic = VKTSettings().useAutomaticGear && !semiAutomaticGear;
  if (!automatic) return clamp01(brakeInput);
  if (cutGas) return 0.0f;
  // The throttle pedal brakes in reverse.
  return direction == -1 ? clamp01(gasInput) : clamp01(brakeInput);
}

float VKT_CarControllerV3::_boostInput() {
  return (useNOS && NoS > 5.0f && _gasInput() >= 0.5f) ? boostInput : 1.0f;
}

float VKT_CarControllerV3::_fuelInput() {
  if (fuelTank > 0.0f) return fuelInput;
  StopEngineForEmptyTank();
  return 0.0f;
}

float VKT_CarControllerV3::_steerInput() const { return steerInput + _counterSteerInput(); }

float VKT_CarControllerV3::_counterSteerInput() const {
  return applyCounterSteering ? driftAngle * counterSteeringFactor : 0.0f;
}
