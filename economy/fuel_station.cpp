#include "economy/fuel_station.h"

#include "engine/physics/collider.h"

namespace {
// The callbacks name the collider; the car is the object that owns its rigid body (a wheel's or
// the body's collider both report the car).
bool is_player(engine::Collider& other) { return other.owner_object().compare_tag("Player"); }
}  // namespace

void VKT_FuelStation::on_trigger_enter(engine::Collider& other) {
  if (!is_player(other)) return;
  if (engine::SceneObject* panel = RefillPanel.get()) panel->set_active(true);
}

void VKT_FuelStation::on_trigger_exit(engine::Collider& other) {
  if (!is_player(other)) return;
  if (engine::SceneObject* panel = RefillPanel.get()) panel->set_active(false);
}
