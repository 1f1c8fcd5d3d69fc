/*
 * Turns a car entering a trigger volume into a payment and timed pop-ups, or into the matching
 * speed-limit sign. A camera looks up the player car once at start; each counted entry then tests
 * the car's current speed against the band tables, and a matching row starts the flash and a text.
 * The sign trigger keeps no state of its own and works from the entered zone's tag alone.
 */
#include "activities/speed_cameras.h"

#include <string>

#include "activities/popups.h"
#include "activities/speed_bands.h"
#include "engine/core/engine.h"
#include "vehicle/car_controller.h"

using activities::set_active;

void SpeedCameras::on_start() {
  if (engine::SceneObject* p = engine::find_with_tag("Player")) {
    vehicleobj = p;
    vehicle = p->get_component<VKT_CarControllerV3>();
  }
  for (auto* o : {&FlashScreenWhite, &CameraSpeedText, &Notenoughspeedtext}) set_active(*o, false);
}

void SpeedCameras::on_trigger_enter(engine::Collider& other) {
  // The player test comes first, so other colliders never reach the filter's enter.
  if (!activities::entered_by_player(other) || !passes_.enter(other)) return;
  VKT_CarControllerV3* car = vehicle.get();
  if (!car) return;
  // The loop pairs this array with kCameraFlags by index, so both must change together. At 130
  // km/h with speed120 and speed80 set, the pass pays 250 and then 500.
  const bool flags[] = {speed120, speed80, speed140, speed200};  // kCameraFlags' order
  for (std::size_t i = 0; i < std::size(activities::kCameraFlags); ++i) {
    if (!flags[i]) continue;
    for (const activities::SpeedBand* band : activities::bands_holding(activities::kCameraFlags[i], car->speed)) {
      start_routine(activities::ShowFor(FlashScreenWhite, 0.4));
      if (band->operation.empty()) {
        start_routine(activities::ShowFor(Notenoughspeedtext, 2.0));
      } else {
        activities::pay(CanvasVKT, std::string(band->operation));
        start_routine(activities::ShowTextFor(CameraSpeedText, std::string(band->text), 2.0));
      }
    }
  }
}

void GPSTriggers::on_trigger_enter(engine::Collider& other) {
  const std::string& tag = activities::trigger_tag(other);
  const char* zones[] = {"SpeedLimit50", "SpeedLimit70", "SpeedLimit80", "NoSpeedLimit"};
  engine::Ref<engine::SceneObject>* signs[] = {&Speed50, &Speed70, &Speed80, &NoSpeedLimit};
  for (int z = 0; z < 4; ++z) {
    // A tag outside the list leaves the signs as they were.
    if (tag != zones[z]) continue;
    for (int s = 0; s < 4; ++s) set_active(*signs[s], s == z);
  }
}
