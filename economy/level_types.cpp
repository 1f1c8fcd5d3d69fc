/*
 * Registers the "fuel_station" level entry, handled in three stages: the reader validates the
 * entry's values, the step it returns builds the trigger box and its station on an object, and a
 * link callback queued by that step looks the panel up by name.
 */
#include "economy/level_types.h"

#include "economy/fuel_station.h"
#include "engine/core/engine.h"
#include "engine/level/level.h"
#include "engine/physics/collider.h"
#include "engine/platform/log.h"

namespace {

engine::level::BuildStep read_fuel_station(engine::level::Entry& e) {
  const engine::Vec3 at = e.vec3("position");
  if (e.has("rotation") && e.has("yaw")) e.error("give \"rotation\" or \"yaw\", not both");
  const engine::Vec3 angles = e.has("rotation") ? e.vec3("rotation", 3600.0f)
                                                : engine::Vec3{0, static_cast<float>(e.number("yaw", -3600, 3600, 0)), 0};
  const engine::Vec3 size = e.vec3("size", 10000.0f);
  // Tested only while no error stands, so a size that failed to read is not faulted twice.
  if (e.ok() && (size.x <= 0 || size.y <= 0 || size.z <= 0)) e.error("\"size\" must be above 0 on every axis");
  const std::string panel = e.text("panel", "RefillPanel");
  const std::string where = e.where();
  // Captures by value, because the step outlives this call and its locals.
  return [=](engine::level::Build& b, engine::SceneObject& self) {
    self.node().set_local_position(at);
    self.node().set_local_euler_angles(angles);
    self.add_component<engine::BoxCollider>(size).set_trigger(true);
    auto& station = self.add_component<VKT_FuelStation>();
    // The panel belongs to the scene's HUD, which the scene may build before or after the level.
    engine::Ref<VKT_FuelStation> ref(station);
    b.link([ref, panel, where](engine::level::Build& bb) {
      if (!ref) return;
      // Inactive objects are searched too, since a hidden panel is an inactive one; the first
      // match wins.
      for (engine::SceneObject* o : bb.engine().find_all(panel, /*include_inactive=*/true)) {
        ref->RefillPanel = o;
        return;
      }
      engine::log_info(where + ": no object named \"" + panel + "\"; the station shows no refill panel");
    });
  };
}

}  // namespace

void register_economy_level_types(engine::level::Registry& r) { r.add("fuel_station", read_fuel_station); }
