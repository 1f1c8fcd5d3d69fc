#pragma once
// The garage's few touches of the vehicle package and the vehicle controller, in one place.

namespace engine {
class SceneObject;
}

namespace garage {

// Enables the VKT_CarControllerV3 of a freshly spawned car (the showroom does so on every copy).
void enable_vehicle_controller(engine::SceneObject& car);
// Points the follow camera carried by `camera_object` at `car`; nothing when either is missing.
void point_follow_camera(engine::SceneObject* camera_object, engine::SceneObject* car);

}  // namespace garage
