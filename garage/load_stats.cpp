/*
 * Applies camber and suspension settings to a car's wheels and replays the saved ones. Loadtuning
 * finds the car and hands its controller to LoadStatsTuning, which reads each stored value and
 * passes it through the same static setters that are open to other callers. Camber is written to
 * the wheel component, while travel and spring target go to the physics wheel behind it. Spring
 * targets have setters but are not part of the load.
 */
#include "garage/load_stats.h"

#include "economy/save_keys.h"
#include "economy/stored_values.h"
#include "engine/core/engine.h"
#include "engine/physics/wheel.h"
#include "engine/platform/log.h"
#include "vehicle/car_controller.h"
#include "vkt/wheel_collider.h"

namespace {

constexpr float kSmallestTravel = 0.05f;  // metres; a saved travel of 0 or less becomes this

// Null when the reference is empty or the component has no physics wheel; the callers then skip
// that wheel and carry on with the others.
engine::PhysicsWheel* physics_wheel(const engine::Ref<VKT_WheelCollider>& w) {
  VKT_WheelCollider* c = w.get();
  return c ? c->WheelCollider() : nullptr;
}

void set_travel(const engine::Ref<VKT_WheelCollider>& w, float distance) {
  if (engine::PhysicsWheel* pw = physics_wheel(w)) pw->suspension_distance = distance;
}

void set_target(const engine::Ref<VKT_WheelCollider>& w, float target) {
  if (engine::PhysicsWheel* pw = physics_wheel(w)) {
    // The spring is edited as a copy and written back whole, so its other settings keep their
    // values.
    engine::SuspensionSpring s = pw->suspension_spring;
    s.target_position = target;
    pw->suspension_spring = s;
  }
}

// Compares identity with the two front references. Whatever matches neither counts as rear, so the
// front references must be set for the camber setters to tell the axles apart.
bool is_front(const VKT_CarControllerV3& car, const VKT_WheelCollider* w) {
  return w == car.FrontLeftWheelCollider.get() || w == car.FrontRightWheelCollider.get();
}

}  // namespace

bool LoadStats::CheckVehicle(VKT_CarControllerV3* vehicle) {
  if (vehicle) return true;
  engine::log_error("Vehicle is missing!");
  return false;
}

// The setters call this last, once the new values are in place.
void LoadStats::OverrideVKT(VKT_CarControllerV3* vehicle) {
  if (CheckVehicle(vehicle)) vehicle->isSleeping = false;
}

void LoadStats::SetFrontCambers(VKT_CarControllerV3* vehicle, float camberAngle) {
  if (!CheckVehicle(vehicle)) return;
  for (VKT_WheelCollider* w : vehicle->object().get_components_in_children<VKT_WheelCollider>(true))
    if (is_front(*vehicle, w)) w->camber = camberAngle;
  OverrideVKT(vehicle);
}

void LoadStats::SetRearCambers(VKT_CarControllerV3* vehicle, float camberAngle) {
  if (!CheckVehicle(vehicle)) return;
  // Walks the car's child components instead of the named rear references, so extra wheels get the
  // camber without being listed in ExtraRearWheelsCollider.
  for (VKT_WheelCollider* w : vehicle->object().get_components_in_children<VKT_WheelCollider>(true))
    if (!is_front(*vehicle, w)) w->camber = camberAngle;
  OverrideVKT(vehicle);
}

void LoadStats::SetFrontSuspensionsDistances(VKT_CarControllerV3* vehicle, float distance) {
  if (!CheckVehicle(vehicle)) return;
  // The negated test matters: NaN fails every comparison, so `distance <= 0` would let it through.
  // With this form -0.2 and NaN both become 0.05, while 0.3 stays as it is.
  if (!(distance > 0.0f)) distance = kSmallestTravel;  // NaN too
  set_travel(vehicle->FrontLeftWheelCollider, distance);
  set_travel(vehicle->FrontRightWheelCollider, distance);
  OverrideVKT(vehicle);
}

void LoadStats::SetRearSuspensionsDistances(VKT_CarControllerV3* vehicle, float distance) {
  if (!CheckVehicle(vehicle)) return;
  if (!(distance > 0.0f)) distance = kSmallestTravel;
  set_travel(vehicle->RearLeftWheelCollider, distance);
  set_travel(vehicle->RearRightWheelCollider, distance);
  for (const auto& extra : vehicle->ExtraRearWheelsCollider) set_travel(extra, distance);
  OverrideVKT(vehicle);
}

void LoadStats::SetFrontSuspensionsTargetPos(VKT_CarControllerV3* vehicle, float targetPosition) {
  if (!CheckVehicle(vehicle)) return;
  // Clamped before it is inverted, so the result also stays within 0..1: 0.25 gives 0.75, and 1.7
  // is first cut to 1 and gives 0.
  const float t = 1.0f - engine::clamp01(targetPosition);
  set_target(vehicle->FrontLeftWheelCollider, t);
  set_target(vehicle->FrontRightWheelCollider, t);
  OverrideVKT(vehicle);
}

void LoadStats::SetRearSuspensionsTargetPos(VKT_CarControllerV3* vehicle, float targetPosition) {
  if (!CheckVehicle(vehicle)) return;
  const float t = 1.0f - engine::clamp01(targetPosition);
  set_target(vehicle->RearLeftWheelCollider, t);
  set_target(vehicle->RearRightWheelCollider, t);
  OverrideVKT(vehicle);
}

void LoadStats::LoadStatsTuning(VKT_CarControllerV3* vehicle) {
  if (!CheckVehicle(vehicle)) return;
  // The object's name is part of each key, so renaming the car object cuts it off from its saved
  // tuning.
  const std::string& prefix = vehicle->object().name();
  VKT_WheelCollider* fl = vehicle->FrontLeftWheelCollider.get();
  VKT_WheelCollider* rl = vehicle->RearLeftWheelCollider.get();
  engine::PhysicsWheel* flp = physics_wheel(vehicle->FrontLeftWheelCollider);
  engine::PhysicsWheel* rlp = physics_wheel(vehicle->RearLeftWheelCollider);
  // A car without its left wheels has nothing to default from: those values are left alone.
  // Each value within the range of its slider; anything else reads as the car's own value.
  using stored::kCamberMax;
  using stored::kCamberMin;
  // The left wheel's camber is read as the fallback before the setter overwrites it. With no saved
  // value, a left wheel at -2 and a right one at 1 both end at -2.
  if (fl) SetFrontCambers(vehicle, stored::number(prefix + save_keys::kFrontCamber, fl->camber, kCamberMin, kCamberMax));
  if (rl) SetRearCambers(vehicle, stored::number(prefix + save_keys::kRearCamber, rl->camber, kCamberMin, kCamberMax));
  // Tests the physics wheel, not the component, because the fallback travel is read from it.
  // Camber can therefore load on a wheel whose travel is skipped.
  if (flp)
    SetFrontSuspensionsDistances(
        vehicle, stored::travel(prefix + save_keys::kFrontSuspensionsDistance, flp->suspension_distance));
  if (rlp)
    SetRearSuspensionsDistances(
        vehicle, stored::travel(prefix + save_keys::kRearSuspensionsDistance, rlp->suspension_distance));
}

void LoadStats::Loadtuning() {
  // Searched again on each call, so a load after the car was replaced works on the current one.
  vehicleobj = engine::find_with_tag("Player");
  engine::SceneObject* car = vehicleobj.get();
  if (!car) return;
  vehicle = car->get_component<VKT_CarControllerV3>();
  if (!vehicle) return;
  LoadStatsTuning(vehicle.get());
}
