#pragma once
// VKT_WheelCollider: the vehicle package's per-wheel component. It sits beside an engine
// PhysicsWheel on one wheel object of a car and, every physics step, turns the car's controller
// state (VKT_CarState) into the physics wheel's motor torque, brake torque, steer angle and grip;
// it reports the wheel's speed back in wheelRPMToSpeed and places the visual wheel model.
//
// Per step, unless the controller is disabled or isSleeping is set (then the physics wheel keeps
// the torques and angle it was last given):
//   base torque     FWD front pair, RWD rear pair, AWD all, each engineTorque; BIASED front
//                   engineTorque × (100 - biasedWheelTorque) / 100, rear × biasedWheelTorque / 100;
//                   extra rear wheels engineTorque when applyEngineTorqueToExtraRearWheelColliders
//   motor torque    base × (1 - clutchInput) × _boostInput × _gasInput ×
//                   engineTorqueCurve[currentGear](wheelRPMToSpeed × direction) × direction;
//                   0 above maxspeed or with the engine off; traction control trims it on a
//                   spinning driven wheel
//   steering        front pair: steerAngle × _steerInput, within ±steerAngle
//   brakes          handbrake <= 0.5: front brakeTorque × _brakeInput, others half; handbrake
//                   > 0.5: the rear pair brakeTorque × handbrakeInput (the others keep theirs);
//                   ABS drops a locking wheel's brake; ESP adds stability braking
//   grip            sideways stiffness × tractionHelpedSidewaysStiffness, rear × 0.75 with the
//                   handbrake above 0.75, looser in the Drift preset
//
// Units: torques N·m, angles degrees, wheelRPMToSpeed km/h-like (rpm × radius / 2.9 × the car's
// vertical scale).
//
// On a trailer (VKT_Trailer among the parents and no car) the wheel works for the car towing it:
// it is none of that car's wheel slots, so it drives and steers nothing and brakes with half the
// pedal's brake torque; while the trailer is parked it does nothing.

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/physics/wheel.h"

class VKT_CarState;

class VKT_WheelCollider : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> wheelModel;  // the visual wheel; set by the controller at creation
  float wheelRPMToSpeed = 0.0f;                 // signed wheel speed, every physics step
  float tractionHelpedSidewaysStiffness = 1.0f; // sideways grip multiplier (traction helper)
  float camber = 0.0f;                          // degrees; positive tilts the top of the wheel outwards

  // Grip of the Drift preset, as a share of the wheel's own sideways grip.
  static constexpr float kDriftFrontGrip = 0.9f;
  static constexpr float kDriftRearGrip = 0.7f;
  static constexpr float kHandbrakeRearGrip = 0.75f;

  // The physics wheel on the same object (nullptr when there is none).
  engine::PhysicsWheel* WheelCollider() const {
    if (engine::PhysicsWheel* w = wheel_cache_.get()) return w;
    wheel_cache_ = get_component<engine::PhysicsWheel>();  // looked up once, not every step
    return wheel_cache_.get();
  }
  // The car's controller, found among the parents at start (a trailer's: the towing car).
  VKT_CarState* CarController() const { return carController.get(); }

  // Whether this wheel steers, and with what share of engineTorque it is driven (0..1).
  bool IsFront() const;
  bool IsRear() const;
  float TorqueShare() const;

  // Applied this step, for inspection (the physics wheel holds the same values).
  float appliedMotorTorque() const { return motor_; }

  void on_start() override;
  void on_physics_step() override;

 private:
  // Which of the car's wheel slots holds this wheel, looked up once per step (the car may
  // reassign its wheels between steps).
  struct Slot {
    bool fl = false, fr = false, rl = false, rr = false;
    bool extra = false;  // one of ExtraRearWheelsCollider (and none of the four)
    bool front() const { return fl || fr; }
    bool rear() const { return rl || rr; }
  };
  Slot SlotIn(const VKT_CarState& car) const;
  static float TorqueShare(const VKT_CarState& car, const Slot& slot);

  bool FindController();
  void ApplyTorque(VKT_CarState& car, const Slot& slot, engine::PhysicsWheel& pw);
  void ApplySteer(VKT_CarState& car, const Slot& slot, engine::PhysicsWheel& pw);
  void ApplyBrakes(VKT_CarState& car, const Slot& slot, engine::PhysicsWheel& pw);
  void ApplyGrip(VKT_CarState& car, const Slot& slot, engine::PhysicsWheel& pw);
  void PlaceModel(engine::PhysicsWheel& pw);
  void ShareAidFlags(VKT_CarState& car) const;

  // Every field is read in every step; the object is kept small for that.
  engine::Ref<VKT_CarState> carController;
  mutable engine::Ref<engine::PhysicsWheel> wheel_cache_;
  float motor_ = 0.0f;
  bool haveBase_ = false;
  bool tcsActing_ = false, absActing_ = false;
  engine::FrictionCurve forwardBase_, sidewaysBase_;  // the wheel's own grip, captured at start
};
