/*
 * Each physics step finds the wheel's car, works out which slot the wheel fills there, and writes
 * motor torque, steering, brake and grip to the engine's wheel in that order. Speed reporting and
 * model placement come before the sleep check, so both go on while the car is disabled or asleep.
 * The wheel's own friction is saved before grip is first scaled, because every later step scales
 * from that copy. Last, the wheels' ABS and traction flags are merged into the car's.
 */
#include "vkt/wheel_collider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/physics/rigid_body.h"
#include "vkt/car_state.h"
#include "vkt/trailer.h"

using engine::clamp;
using engine::clamp01;

bool VKT_WheelCollider::FindController() {
  // A car once found is kept. Until then on_physics_step retries each step, which lets a trailer's
  // wheel find its car after hitching.
  if (carController) return true;
  const engine::SceneObject* parent = object().parent();
  VKT_CarState* car = parent ? parent->get_component_in_parent<VKT_CarState>() : nullptr;
  // A trailer's wheel works for the car towing it (none while the trailer is parked).
  if (!car && parent)
    if (const VKT_Trailer* trailer = parent->get_component_in_parent<VKT_Trailer>()) car = trailer->TowingCar();
  if (!car) return false;
  carController = car;
  return true;
}

void VKT_WheelCollider::on_start() {
  FindController();
  if (engine::PhysicsWheel* pw = WheelCollider()) {
    forwardBase_ = pw->forward_friction;
    sidewaysBase_ = pw->sideways_friction;
    haveBase_ = true;
  }
}

VKT_WheelCollider::Slot VKT_WheelCollider::SlotIn(const VKT_CarState& car) const {
  Slot s;
  s.fl = car.FrontLeftWheelCollider == this;
  s.fr = car.FrontRightWheelCollider == this;
  s.rl = car.RearLeftWheelCollider == this;
  s.rr = car.RearRightWheelCollider == this;
  // The extra list is searched only for a wheel outside the four main slots, so a wheel listed in
  // both counts as front or rear.
  if (!s.front() && !s.rear())
    for (const auto& extra : car.ExtraRearWheelsCollider) s.extra = s.extra || extra == this;
  return s;
}

bool VKT_WheelCollider::IsFront() const {
  // Before a car is found, IsFront and IsRear answer false and TorqueShare gives 0.
  const VKT_CarState* car = carController.get();
  return car && SlotIn(*car).front();
}

bool VKT_WheelCollider::IsRear() const {
  const VKT_CarState* car = carController.get();
  return car && SlotIn(*car).rear();
}

float VKT_WheelCollider::TorqueShare() const {
  const VKT_CarState* car = carController.get();
  return car ? TorqueShare(*car, SlotIn(*car)) : 0.0f;
}

float VKT_WheelCollider::TorqueShare(const VKT_CarState& car, const Slot& slot) {
  using W = VKT_CarState::WheelType;
  const W type = car._wheelTypeChoise;
  if (slot.front()) {
    if (type == W::FWD || type == W::AWD) return 1.0f;
    // With biasedWheelTorque 60, each front wheel gets 0.4 of engineTorque and each rear wheel
    // 0.6.
    if (type == W::BIASED) return (100.0f - car.biasedWheelTorque) / 100.0f;
    return 0.0f;
  }
  if (slot.rear()) {
    if (type == W::RWD || type == W::AWD) return 1.0f;
    if (type == W::BIASED) return car.biasedWheelTorque / 100.0f;
    return 0.0f;
  }
  if (slot.extra) return car.applyEngineTorqueToExtraRearWheelColliders ? 1.0f : 0.0f;
  return 0.0f;
}

void VKT_WheelCollider::on_physics_step() {
  engine::PhysicsWheel* pw = WheelCollider();
  if (!pw || !FindController()) return;
  VKT_CarState& car = *carController.get();

  // The wheel's speed is reported whatever the car does; the engine model reads it.
  const float scale_y = car.object().node().lossy_scale().y;
  // At 290 rpm, radius 0.5 and scale 1 this gives 50. ApplyTorque reads it later in the step to
  // look up the torque curve.
  wheelRPMToSpeed = pw->rpm() * pw->radius / 2.9f * scale_y;
  // Runs before ApplySteer, so the camber tilt uses the steer angle set in an earlier step.
  PlaceModel(*pw);

  if (!car.is_active_and_enabled() || car.isSleeping) return;  // the physics wheel keeps its last values
  // Covers a wheel that had no PhysicsWheel at on_start; the capture must come before ApplyGrip
  // overwrites the friction.
  if (!haveBase_) {
    forwardBase_ = pw->forward_friction;
    sidewaysBase_ = pw->sideways_friction;
    haveBase_ = true;
  }
  const Slot slot = SlotIn(car);
  ApplyTorque(car, slot, *pw);
  ApplySteer(car, slot, *pw);
  ApplyBrakes(car, slot, *pw);
  ApplyGrip(car, slot, *pw);
  // Needs this step's ApplyTorque and ApplyBrakes to have set the wheel's own flags. Wheels that
  // have not stepped yet contribute their previous ones.
  ShareAidFlags(car);
}

void VKT_WheelCollider::ApplyTorque(VKT_CarState& car, const Slot& slot, engine::PhysicsWheel& pw) {
  const float base = car.engineTorque * TorqueShare(car, slot);
  float curve = 1.0f;
  const auto gear = static_cast<std::size_t>(std::max(car.currentGear, 0));
  // Negative gears use curve 0, and a gear beyond the list keeps the factor 1. Multiplying by
  // direction turns a reversing speed of -20 into 20 for the lookup.
  if (gear < car.engineTorqueCurve.size())
    curve = car.engineTorqueCurve[gear].evaluate(wheelRPMToSpeed * static_cast<float>(car.direction));
  const float dir = static_cast<float>(car.direction);
  float motor = base * (1.0f - car.clutchInput) * car._boostInput() * car._gasInput() * curve * dir;
  // Crash damage takes at most half the torque.
  motor *= 1.0f - clamp(car.crashPowerLoss, 0.0f, 0.5f);
  if (car.speed > car.maxspeed || !car.engineRunning) motor = 0.0f;

  // Traction control: a driven wheel spinning past TCSThreshold gets its torque trimmed in
  // proportion to the excess slip (TCSStrength 1: gone at twice the threshold).
  tcsActing_ = false;
  engine::WheelHit hit;
  if (car.TCS && motor != 0.0f && pw.get_ground_hit(hit)) {
    const float slip = hit.forward_slip * engine::sign(motor);  // > 0: spinning the way it drives
    if (slip >= car.TCSThreshold) {
      // With threshold 0.2, slip 0.3 and strength 1, the excess is 0.5 and half the torque
      // remains. The 0.01 floor avoids dividing by zero.
      const float excess = (slip - car.TCSThreshold) / std::max(car.TCSThreshold, 0.01f);
      motor *= clamp01(1.0f - car.TCSStrength * excess);
      tcsActing_ = true;
    }
  }
  motor_ = motor;
  pw.motor_torque = motor;
}

void VKT_WheelCollider::ApplySteer(VKT_CarState& car, const Slot& slot, engine::PhysicsWheel& pw) {
  if (!slot.front()) return;
  const float limit = std::fabs(car.steerAngle);
  // The crash pull is added before the final clamp, so it cannot turn the wheel past full lock: 30
  // degrees of steering plus a pull of 2 stays at 30.
  pw.steer_angle = clamp(car.steerAngle * car._steerInput() + clamp(car.crashSteerPull, -3.0f, 3.0f), -limit, limit);
}

void VKT_WheelCollider::ApplyBrakes(VKT_CarState& car, const Slot& slot, engine::PhysicsWheel& pw) {
  const bool front = slot.front();
  const bool rear = slot.rear();
  const bool fl = slot.fl, fr = slot.fr, rl = slot.rl, rr = slot.rr;
  const float hb = car.handbrakeInput;
  absActing_ = false;  // ABS acts only on the pedal, in the step it drops a brake

  float brake;
  // A handbrake at exactly 0.5 still leaves the pedal in charge.
  if (hb <= 0.5f) {
    const float pedal = car.brakeTorque * clamp01(car._brakeInput());
    brake = front ? pedal : 0.5f * pedal;
  } else if (rear) {
    brake = car.brakeTorque * hb;
  } else {
    return;  // the handbrake holds the rear pair; this wheel keeps its brake
  }

  // ABS: a braking wheel about to lock gets no brake for this step.
  engine::WheelHit hit;
  // Between 0.1 and 0.5 of handbrake the pedal brakes without ABS. The ground query comes after
  // the cheaper tests, and a wheel off the ground is never released.
  if (car.ABS && hb <= 0.1f && brake > 0.0f && pw.get_ground_hit(hit) && std::fabs(hit.forward_slip) >= car.ABSThreshold) {
    brake = 0.0f;
    absActing_ = true;
  }

  // ESP: brake one wheel against an under- or over-steer.
  if (car.ESP && hb < 0.5f) {
    // Added after ABS, so it can brake a wheel that ABS has just released. With k = 1000 and
    // rearSlip -0.2 in an understeer, the front left gains 200 and the front right nothing.
    const float k = car.brakeTorque * car.ESPStrength;
    if (car.underSteering) {
      if (fl) brake += k * std::max(0.0f, -car.rearSlip);
      if (fr) brake += k * std::max(0.0f, car.rearSlip);
    }
    if (car.overSteering) {
      if (rl) brake += k * std::max(0.0f, -car.frontSlip);
      if (rr) brake += k * std::max(0.0f, car.frontSlip);
    }
  }
  pw.brake_torque = std::max(0.0f, brake);
}

void VKT_WheelCollider::ApplyGrip(VKT_CarState& car, const Slot& slot, engine::PhysicsWheel& pw) {
  const bool rear = slot.rear();
  float sideways = tractionHelpedSidewaysStiffness;
  if (rear && car.handbrakeInput > 0.75f) sideways *= kHandbrakeRearGrip;
  // Wheels outside the rear pair, extra and trailer wheels included, take the front factor. A rear
  // wheel with the handbrake pulled ends at 0.75 × 0.7 = 0.525 of its grip, before the traction
  // helper's multiplier.
  if (car.VKTSettings().behaviorType == VKTSettings::BehaviorType::Drift)
    sideways *= rear ? kDriftRearGrip : kDriftFrontGrip;
  pw.forward_friction = forwardBase_;
  pw.sideways_friction = sidewaysBase_;
  // Scaling the saved stiffness keeps factors from compounding; scaling the current one by 0.75
  // each step would give 0.75, then 0.5625, and so on.
  pw.sideways_friction.stiffness = sidewaysBase_.stiffness * sideways;
}

void VKT_WheelCollider::ShareAidFlags(VKT_CarState& car) const {
  // The car's flags say whether any of its wheels acted in its last step.
  bool abs = false, tcs = false;
  auto add = [&](const engine::Ref<VKT_WheelCollider>& w) {
    if (const VKT_WheelCollider* c = w.get()) {
      abs = abs || c->absActing_;
      tcs = tcs || c->tcsActing_;
    }
  };
  for (const auto* w : {&car.FrontLeftWheelCollider, &car.FrontRightWheelCollider, &car.RearLeftWheelCollider,
                        &car.RearRightWheelCollider})
    add(*w);
  // A trailer's wheel is in none of these slots, so its own ABS action does not show in the car's
  // flags.
  for (const auto& w : car.ExtraRearWheelsCollider) add(w);
  car.ABSAct = abs;
  car.TCSAct = tcs;
}

void VKT_WheelCollider::PlaceModel(engine::PhysicsWheel& pw) {
  engine::SceneObject* model = wheelModel.get();
  if (!model) return;
  engine::Vec3 p;
  engine::Quat q;
  pw.get_world_pose(p, q);
  if (camber != 0.0f) {
    // Tilt about the wheel's heading; the outward side depends on which side of the car it is.
    const engine::SceneObject* carObj = carController ? &carController->object() : nullptr;
    const bool right = carObj && carObj->node().inverse_transform_point(p).x > 0.0f;
    const engine::Vec3 heading = node().rotation() * engine::euler(0, pw.steer_angle, 0) * engine::kForward;
    // Multiplying from the left tilts the wheel about the world-space heading after its steering
    // and spin are applied. Opposite signs on the two sides lean both tops outwards for a positive
    // camber.
    q = engine::angle_axis(right ? -camber : camber, heading) * q;
  }
  model->node().set_position_and_rotation(p, q);
}
