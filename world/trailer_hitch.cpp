/*
 * Turns contact with the tow hook into a one-time coupling of car and trailer, and into a camera
 * flag. on_trigger_enter finds everything by tag and checks it before changing the scene, so a
 * failed attempt leaves hitched_ false and the next hook to enter tries again. The stay and exit
 * callbacks do not consult hitched_, so the camera flag follows the hook even when no coupling was
 * made.
 */
#include "world/trailer_hitch.h"

#include <string>

#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/physics/joint.h"
#include "engine/physics/rigid_body.h"
#include "engine/platform/log.h"
#include "vkt/car_camera.h"
#include "vkt/trailer.h"
#include "vkt/wheel_collider.h"

namespace {
bool is_hook(const engine::Collider& c) { return c.object().tag() == "Hook"; }
}  // namespace

void Titi_AttachCarTrailer::on_trigger_enter(engine::Collider& other) {
  if (!is_hook(other) || hitched_) return;

  engine::SceneObject* car = engine::find_with_tag("Player");
  engine::SceneObject* trailer = engine::find_with_tag("Trailer");
  const std::vector<engine::SceneObject*> wheels = engine::find_all_with_tag("TrailerWheelCollider");
  auto* body = car ? car->get_component<engine::RigidBody>() : nullptr;
  auto* joint = trailer ? trailer->get_component<engine::ConfigurableJoint>() : nullptr;
  auto* towing = trailer ? trailer->get_component<VKT_Trailer>() : nullptr;
  std::string missing;
  // The order matters: body is null whenever car is, and joint and towing whenever trailer is.
  // Testing the objects first names the real cause and keeps name() from being called on null.
  if (!car) missing = "no active object tagged \"Player\"";
  else if (!body) missing = "the car \"" + car->name() + "\" has no rigid body";
  else if (!trailer) missing = "no active object tagged \"Trailer\"";
  else if (!joint) missing = "the trailer \"" + trailer->name() + "\" has no joint";
  else if (!towing) missing = "the trailer \"" + trailer->name() + "\" has no trailer component";
  else if (wheels.size() < 4)
    missing = std::to_string(wheels.size()) + " active objects tagged \"TrailerWheelCollider\", 4 needed";
  else
    for (std::size_t i = 0; i < 4 && missing.empty(); ++i)
      if (!wheels[i]->get_component<VKT_WheelCollider>())
        missing = "the trailer wheel \"" + wheels[i]->name() + "\" has no wheel component";
  if (!missing.empty()) {
    engine::log_error("Trailer hitch: " + missing);
    return;
  }

  engine::log_info("Trailer is attached");
  ActualCar = car;
  Trailer = trailer;
  joint->set_connected_body(body);
  node().set_parent(&car->node(), true);
  TrailerWheels.assign(wheels.begin(), wheels.end());
  towing->set_enabled(true);
  // The check above found a wheel component on each of these four, so the lookup is dereferenced
  // without another test.
  for (std::size_t i = 0; i < 4; ++i) wheels[i]->get_component<VKT_WheelCollider>()->set_enabled(true);
  hitched_ = true;
}

void Titi_AttachCarTrailer::SetCameraNoTrailer(bool value) {
  Cam = engine::find_with_tag("Camera");
  if (engine::SceneObject* cam = Cam.get())
    if (auto* follow = cam->get_component<VKT_CarCamera>()) follow->noTrailer = value;
}

void Titi_AttachCarTrailer::on_trigger_stay(engine::Collider& other) {
  if (is_hook(other)) SetCameraNoTrailer(false);
}

void Titi_AttachCarTrailer::on_trigger_exit(engine::Collider& other) {
  if (is_hook(other)) SetCameraNoTrailer(true);
}
