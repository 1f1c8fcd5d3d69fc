#pragma once
// Titi_AttachCarTrailer: the trailer's hitch trigger. When a collider whose own object is tagged
// "Hook" (the car's tow hook) enters it, the trailer is hitched to the player's car:
//
//   1. "Trailer is attached" (information)
//   2. ActualCar = the object tagged "Player", Trailer = the object tagged "Trailer"
//   3. the ConfigurableJoint of Trailer is connected to ActualCar's RigidBody
//   4. this object becomes a child of ActualCar (it rides with the car from now on)
//   5. TrailerWheels = every active object tagged "TrailerWheelCollider"
//   6. the VKT_Trailer component of Trailer is enabled
//   7. the VKT_WheelCollider of TrailerWheels 0..3 is enabled, in that order; any further
//      wheel objects are left alone
//
// While a hook stays in the trigger (every physics step) the follow camera of the object tagged
// "Camera" gets noTrailer cleared; when a hook leaves, noTrailer is set. Other colliders are
// ignored by all three callbacks.
//
//   free ──hook enters, everything present──▶ hitched (for the rest of the scene)
//
// Before anything changes the hitch checks what it needs: the car, its rigid body, the trailer,
// its joint and trailer component, and at least four trailer wheel objects. When something is
// missing it logs the error "Trailer hitch: <what is missing>" and hitches nothing. A hook entering
// again while hitched changes nothing (the joint is already connected; a second hitch would only
// reconnect it where the car happens to be).

#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"

class Titi_AttachCarTrailer : public engine::Behaviour {
 public:
  bool hitched() const { return hitched_; }

  void on_trigger_enter(engine::Collider& other) override;
  void on_trigger_stay(engine::Collider& other) override;
  void on_trigger_exit(engine::Collider& other) override;

 private:
  void SetCameraNoTrailer(bool value);

  engine::Ref<engine::SceneObject> Trailer;
  engine::Ref<engine::SceneObject> ActualCar;
  std::vector<engine::Ref<engine::SceneObject>> TrailerWheels;
  engine::Ref<engine::SceneObject> Cam;
  bool hitched_ = false;
};
