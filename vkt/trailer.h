#pragma once
// VKT_Trailer: the vehicle package's trailer. It sits on the towed body (a RigidBody with a
// ConfigurableJoint whose anchor is the tow eye at the front of the drawbar) beside its wheel
// objects: each a PhysicsWheel with a VKT_WheelCollider, tagged "TrailerWheelCollider".
//
//   parked (component disabled)   the trailer stands on its physics wheels with their parking
//                                 brake (`parkingBrakeTorque` on each) and nothing tows it
//   towed  (component enabled)    the parking brake is released; the joint's connected body is
//                                 the towing car, and the trailer's per-wheel components brake
//                                 with the car's pedal as any non-front wheel of it does (half
//                                 the front pair's brake, an overrun brake), drive nothing and
//                                 steer nothing
//
// The hitch (Titi_AttachCarTrailer) connects the joint and then enables this component and the
// wheels; nothing unhitches a trailer.

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"

class VKT_CarState;

class VKT_Trailer : public engine::Behaviour {
 public:
  float parkingBrakeTorque = 3000.0f;  // N·m per wheel while parked

  // The car the joint is connected to, or nullptr while parked or when the joint's body is no car.
  VKT_CarState* TowingCar() const;
  bool towed() const { return is_active_and_enabled(); }

  void on_create() override;  // sets the parking brake on the wheels
  void on_enable() override;  // releases it
  void on_disable() override;  // sets it again
};
