// VKT_CarControllerV3, powertrain. Everything here runs in the physics step, in the order of
// on_physics_step (car_controller_core.cpp).
//
//   [CURVES]    SetTorqueCurves: the per-gear tables and torque curves
//   [ENGINE]    speed, steering limit, engine speed, reverse permission
//   [CLUTCH]    idle throttle and clutch
//   [GEARBOX]   brake-to-reverse, automatic shifting, manual shifts, ChangeGear
//   [LIMITER]   rev limiter
//   [BOOST]     turbo pressure and the boost reserve
//   [FUEL]      fuel burn and engine heat
//
// The per-wheel components apply the result: motor torque = base torque × (1 - clutchInput) ×
// _boostInput × _gasInput × curve[currentGear](wheel speed × direction) × direction.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "engine/core/engine.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/wheel.h"
#include "engine/platform/log.h"
#include "engine/time/time.h"
#include "vehicle/car_controller.h"
#include "vkt/wheel_collider.h"

using engine::clamp;
using engine::clamp01;

namespace {
float wheel_speed(const engine::Ref<VKT_WheelCollider>& w) {
  const VKT_WheelCollider* c = w.get();
  return c ? c->wheelRPMToSpeed : 0.0f;
}
}  // namespace

// =============================================================================================
// [CURVES]
// =============================================================================================

void VKT_CarControllerV3::SetTorqueCurves() {
  bool rebuild_allowed = true;
  if (totalGears <= 0) {
    engine::log_error("You are trying to set your vehicle gear to 0 or below! Why you trying to do this???");
    totalGears = 1;
    rebuild_allowed = false;
  }
  const auto T = static_cast<std::size_t>(totalGears);
  bool resized = false;
  if (maxSpeedForGear.size() != T) {
    maxSpeedForGear.assign(T, 0.0f);
    resized = true;
  }
  if (targetSpeedForGear.size() != T - 1) {
    targetSpeedForGear.assign(T - 1, 0.0f);
    resized = true;
  }

  // The tables follow from maxspeed, the gear count and the threshold alone: they are filled again
  // only when one of those has changed (to the bit), which leaves them as filling them every step
  // would, without writing them every step.
  const float S = maxspeed;
  const GearTableInputs from{std::bit_cast<std::uint32_t>(S), totalGears,
                             std::bit_cast<std::uint32_t>(gearShiftingThreshold),
                             autoGenerateTargetSpeedsForChangingGear};
  if (resized || !(from == tablesFrom_)) {
    const float Tf = static_cast<float>(totalGears);
    for (std::size_t g = 0; g < T; ++g) maxSpeedForGear[g] = 1.1f * S * static_cast<float>(g + 1) / Tf;
    if (autoGenerateTargetSpeedsForChangingGear)
      for (std::size_t g = 0; g + 1 < T; ++g)
        targetSpeedForGear[g] = S * clamp01(gearShiftingThreshold) * static_cast<float>(g + 1) / Tf;
    tablesFrom_ = from;
    gearSpeeds_.gear = GearSpeeds::kNone;
  }

  // The curves follow maxspeed and the threshold; a change of the gear count also needs a new
  // table, or the wheels would read a curve for a gear that no longer exists.
  const bool inputs_changed = maxspeed != orgMaxSpeed || gearShiftingThreshold != orgGearShiftingThreshold ||
                              engineTorqueCurve.size() != T;
  if (!rebuild_allowed || !autoGenerateGearCurves || !inputs_changed) return;

  engineTorqueCurve.assign(T, engine::KeyedCurve::single(0.0f, 1.0f));
  currentGear = 0;
  const float Tf = static_cast<float>(totalGears);
  const float M0 = maxSpeedForGear[0];
  auto flat = [](float value) { return engine::CurveKey{0.0f, value, 0.0f, 0.0f, false}; };
  for (std::size_t i = 0; i < T; ++i) {
    engine::KeyedCurve& c = engineTorqueCurve[i];
    const float g = static_cast<float>(i);
    if (i == 0) {
      // First gear: strong from a standstill, peaking at a fifth of its top speed.
      c.move_key(0, flat(2.0f));
      c.add_key(M0 / 5.0f, 2.5f);
      c.add_key(M0, 0.0f);
    } else {
      // Higher gears: weak at low speed, their peak halfway up, fading past their range.
      c.move_key(0, flat(1.0f - 0.95f * (g + 1.0f) / Tf));
      c.add_key(0.5f * S * g / Tf, 1.0f - 0.5f * g / Tf);
      c.add_key(S * (g + 1.0f) / Tf, 0.15f);
      c.add_key(2.0f * S * (g + 1.0f) / Tf, -3.0f);
    }
  }
  orgMaxSpeed = maxspeed;
  orgGearShiftingThreshold = gearShiftingThreshold;
}

const VKT_CarControllerV3::GearSpeeds& VKT_CarControllerV3::SpeedsOfGear() {
  // Shift speeds set by hand may be changed at any time, so they are read afresh each time.
  if (gearSpeeds_.gear == currentGear && autoGenerateTargetSpeedsForChangingGear) return gearSpeeds_;
  GearSpeeds& g = gearSpeeds_;
  g.gear = currentGear;
  g.top = maxSpeedForGear[std::min(static_cast<std::size_t>(std::max(currentGear, 0)), maxSpeedForGear.size() - 1)];
  auto target = [this](int i) {
    return i >= 0 && static_cast<std::size_t>(i) < targetSpeedForGear.size() ? targetSpeedForGear[static_cast<std::size_t>(i)]
                                                                             : 0.0f;
  };
  g.up = target(currentGear);
  g.down = target(std::max(currentGear - 1, 0));
  g.first = target(0);
  return g;
}

// =============================================================================================
// [ENGINE]
// =============================================================================================

float VKT_CarControllerV3::ForwardVelocity() const {
  const engine::RigidBody* body = rigid.get();
  return body ? glm::dot(body->velocity(), node().forward()) : 0.0f;
}

float VKT_CarControllerV3::RearWheelSpeed() const {
  return 0.5f * (wheel_speed(RearLeftWheelCollider) + wheel_speed(RearRightWheelCollider));
}

void VKT_CarControllerV3::EngineModel() {
  const float step = engine::Time::fixed_delta_time();

  // 1. Speed, and the steering limit that narrows with it.
  const engine::RigidBody* body = rigid.get();
  speed = body ? glm::length(body->velocity()) * 3.6f : 0.0f;
  steerAngle = orgSteerAngle + (highspeedsteerAngle - orgSteerAngle) * std::min(1.0f, speed / highspeedsteerAngleAtspeed);

  // 2. Speed of the driven axle (the rear one for RWD, AWD and BIASED), signed by direction.
  const float axle = _wheelTypeChoise == WheelType::FWD
                         ? 0.5f * (wheel_speed(FrontLeftWheelCollider) + wheel_speed(FrontRightWheelCollider))
                         : RearWheelSpeed();
  const float w = axle * static_cast<float>(direction);

  // 3-4. The share of the engine coupled to the wheels, plus throttle while the clutch slips.
  const float gearTop = SpeedsOfGear().top;
  const float coupled = clamp01((1.0f - clutchInput) * w / gearTop);
  const float demand = clamp01(coupled + _gasInput() * clutchInput + idleInput);

  // 5. Engine speed with inertia.
  const float top = 1.1f * maxEngineRPM;
  const float r = clamp(engine::move_towards(rawEngineRPM, top * demand, 100.0f * engineInertia), 0.0f, top);

  // 6-7. No fuel, no engine.
  float f = fuelInput;
  if (fuelTank <= 0.0f) {
    f = 0.0f;
    StopEngineForEmptyTank();
  }
  rawEngineRPM = r * f;

  // 8. The shown engine speed follows, faster at high revs.
  const float k = engine::lerp(5.0f * step, 50.0f * step, clamp01(rawEngineRPM / maxEngineRPM));
  engineRPM += (r * f - engineRPM) * clamp01(k);

  // 9. Reverse permission.
  if (VKTSettings().autoReverse) {
    canGoReverseNow = true;
  } else {
    const float brake = _brakeInput();
    if ((brake < 0.5f && speed < 5.0f) || (brake > 0.0f && ForwardVelocity() > 1.0f)) canGoReverseNow = false;
  }
}

// =============================================================================================
// [CLUTCH]
// =============================================================================================

void VKT_CarControllerV3::Clutch() {
  const float step = engine::Time::fixed_delta_time();

  // 1. Idle throttle keeps a running engine at minEngineRPM.
  idleInput = engineRunning ? 1.0f - clamp01(engineRPM / minEngineRPM) : 0.0f;

  // 2. Clutch target.
  float target;
  if (currentGear != 0) {
    target = changingGear ? 1.0f : 0.0f;
  } else if (useClutchMarginAtFirstGear && launched < 0.25f) {
    // Not launched yet: open, closing as the car rolls (fully open at a standstill).
    target = speed > 0.0f ? 1.0f / speed : std::numeric_limits<float>::infinity();
  } else {
    // The clutch slips by clutchInertia from a standstill and closes as the rear wheels approach
    // the first shift speed. A car with one forward gear has no shift speed: its top speed
    // takes that place.
    const float firstShift = targetSpeedForGear.empty() ? maxspeed : SpeedsOfGear().first;
    const float s = clutchInertia * (1.0f - clamp01(RearWheelSpeed() / firstShift));
    target = 1.0f + (s - 1.0f) * _gasInput();
  }

  // 3. Moves toward the target.
  clutchInput += (target - clutchInput) * clamp01(5.0f * step);

  // 4. Open while the limiter cuts, the handbrake is pulled or neutral is held.
  if (cutGas || handbrakeInput >= 0.1f || NGear) clutchInput = 1.0f;

  // 5.
  clutchInput = clamp01(clutchInput);
}

// =============================================================================================
// [GEARBOX]
// =============================================================================================

void VKT_CarControllerV3::Gearbox() {
  const ::VKTSettings& s = VKTSettings();
  const bool automatic = s.useAutomaticGear && !semiAutomaticGear;
  const float v = ForwardVelocity();

  // 0. Neutral released: the gear the last change selected drives again (a change that completed
  //    while neutral was held left the direction at 0).
  if (!NGear && direction == 0 && !changingGear) direction = directionAfterNeutral;

  // 1. Brake-to-reverse and back (the external driver chooses its own gears).
  if (!externalController) {
    if (brakeInput > 0.9f && v < 1.0f && canGoReverseNow && automatic && !changingGear && direction != -1)
      start_routine(ChangeGear(-1));
    else if (brakeInput < 0.1f && v > -1.0f && direction == -1 && !changingGear && automatic)
      start_routine(ChangeGear(0));
  }

  // 2. Automatic shifting. A car with one forward gear never shifts (and never reads the empty
  //    shift-speed table).
  if (s.useAutomaticGear) {
    const VKT_WheelCollider* fl = FrontLeftWheelCollider.get();
    const bool rolling_forward = fl && fl->WheelCollider() && fl->WheelCollider()->rpm() > 0.0f;
    if (currentGear < totalGears - 1 && !changingGear &&
        speed >= 0.9f * SpeedsOfGear().up && rolling_forward &&
        !(semiAutomaticGear && direction == -1))
      start_routine(ChangeGear(currentGear + 1));
    // The table is read only within its length: a gear count lowered at run time leaves the car,
    // for a step, in a gear beyond it.
    const auto below = static_cast<std::size_t>(std::max(currentGear - 1, 0));
    if (currentGear > 0 && !changingGear && below < targetSpeedForGear.size() &&
        speed < 0.7f * SpeedsOfGear().down && direction != -1)
      start_routine(ChangeGear(currentGear - 1));
  }

  // 3. Reversing sound.
  ReversingSound();
}

void VKT_CarControllerV3::GearShiftUp() {
  if (currentGear < totalGears - 1 && !changingGear)
    start_routine(ChangeGear(direction == -1 ? 0 : currentGear + 1));
}

void VKT_CarControllerV3::GearShiftDown() { start_routine(ChangeGear(currentGear - 1)); }

engine::Routine VKT_CarControllerV3::ChangeGear(int gear) {
  changingGear = true;
  // The telemetry line names the gear asked for.
  if (VKTSettings().useTelemetry) engine::log_info("Shifted to: " + std::to_string(gear));
  // A gear the box does not have (a lever or a script asking by name) selects the nearest one.
  if (gear < -1) gear = -1;
  if (gear > totalGears - 1) gear = totalGears - 1;
  PlayGearShiftSound();

  co_await engine::wait_seconds(gearShiftingDelay);

  if (gear == -1) {
    currentGear = 0;
    directionAfterNeutral = -1;
  } else {
    currentGear = gear;
    directionAfterNeutral = 1;
  }
  direction = NGear ? 0 : directionAfterNeutral;
  changingGear = false;
}

// =============================================================================================
// [LIMITER]
// =============================================================================================

void VKT_CarControllerV3::RevLimiter() {
  if (useRevLimiter && engineRPM >= maxEngineRPM) cutGas = true;
  else if (engineRPM < 0.95f * maxEngineRPM) cutGas = false;
}

// =============================================================================================
// [BOOST]
// =============================================================================================

void VKT_CarControllerV3::Turbo() {
  const float step = engine::Time::fixed_delta_time();
  // Pressure builds with throttle and with revs; it only feeds the turbo sound.
  const float p = clamp(30.0f * std::pow(_gasInput(), 10.0f) + 30.0f * std::pow(engineRPM / maxEngineRPM, 10.0f), 0.0f, 30.0f);
  turboBoost += (p - turboBoost) * clamp01(10.0f * step);
  TurboSoundStep();
}

void VKT_CarControllerV3::NOS() {
  const float step = engine::Time::fixed_delta_time();
  bool boosting = false;
  if (boostInput > 1.5f && _gasInput() >= 0.8f && NoS > 5.0f) {
    NoSRegenerateTime = 0.0f;
    NoS -= NoSConsumption * step;
    boosting = true;
  } else {
    // Refills at two thirds of the use rate, 3 s after the last use.
    if (NoS < 100.0f && NoSRegenerateTime > 3.0f) NoS += NoSConsumption / 1.5f * step;
    NoSRegenerateTime += step;
  }
  NoS = clamp(NoS, 0.0f, 100.0f);
  BoostSoundStep(boosting);
}

// =============================================================================================
// [FUEL]
// =============================================================================================

void VKT_CarControllerV3::Fuel() {
  const float step = engine::Time::fixed_delta_time();
  // 7000 rpm at the default rate burns 0.07 l/s.
  fuelTank = clamp(fuelTank - engineRPM / 10000.0f * fuelConsumptionRate * step, 0.0f, fuelTankCapacity);
}

void VKT_CarControllerV3::EngineHeat() {
  const float step = engine::Time::fixed_delta_time();
  engineHeat += engineRPM / 10000.0f * engineHeatRate * step;
  if (engineHeat > engineCoolingWaterThreshold) engineHeat -= engineCoolRate * step;
  engineHeat -= engineCoolRate / 10.0f * step;
  engineHeat = clamp(engineHeat, 15.0f, 120.0f);
}
