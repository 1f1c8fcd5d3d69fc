/*
 * Switches on a car's controller and aims the follow camera, each only where the component is
 * present.
 */
#include "garage/vehicle_controller_link.h"

#include "engine/core/scene_object.h"
#include "vkt/car_camera.h"
#if __has_include("vehicle/car_controller.h")
#include "vehicle/car_controller.h"
// Without the controller's header, enable_vehicle_controller still compiles and does nothing.
#define GARAGE_HAVE_CONTROLLER 1
#endif

namespace garage {

void enable_vehicle_controller(engine::SceneObject& car) {
#ifdef GARAGE_HAVE_CONTROLLER
  if (auto* c = car.get_component<VKT_CarControllerV3>()) c->set_enabled(true);
#else
  (void)car;
#endif
}

void point_follow_camera(engine::SceneObject* camera_object, engine::SceneObject* car) {
  if (!camera_object) return;
  if (auto* cam = camera_object->get_component<VKT_CarCamera>()) cam->SetTarget(car);
}

}  // namespace garage
