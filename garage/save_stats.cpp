/*
 * Looks up the tagged car and its controller afresh on each save, then writes whichever wheel
 * values can be reached to the preferences.
 */
#include "garage/save_stats.h"

#include "economy/save_keys.h"
#include "engine/core/engine.h"
#include "engine/physics/wheel.h"
#include "vehicle/car_controller.h"
#include "vkt/wheel_collider.h"

void SaveStats::Saves() {
  vehicleobj = engine::find_with_tag("Player");
  engine::SceneObject* car = vehicleobj.get();
  if (!car) return;
  vehicle = car->get_component<VKT_CarControllerV3>();
  VKT_CarControllerV3* c = vehicle.get();
  if (!c) return;
  // The object's name starts each key, so two cars of the same name share one set of values.
  const std::string& prefix = car->name();
  auto& prefs = engine::prefs();
  // A wheel that is missing writes nothing rather than a made-up value.
  VKT_WheelCollider* fl = c->FrontLeftWheelCollider.get();
  VKT_WheelCollider* rl = c->RearLeftWheelCollider.get();
  if (fl) prefs.set_float(prefix + save_keys::kFrontCamber, fl->camber);
  if (rl) prefs.set_float(prefix + save_keys::kRearCamber, rl->camber);
  // Travel lives on the physics wheel, which can be null on its own; the camber above is saved
  // even then.
  if (engine::PhysicsWheel* p = fl ? fl->WheelCollider() : nullptr)
    prefs.set_float(prefix + save_keys::kFrontSuspensionsDistance, p->suspension_distance);
  if (engine::PhysicsWheel* p = rl ? rl->WheelCollider() : nullptr)
    prefs.set_float(prefix + save_keys::kRearSuspensionsDistance, p->suspension_distance);
}

void SaveStats::SaveTuning(VKT_CarControllerV3*) { Saves(); }
