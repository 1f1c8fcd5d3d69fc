/*
 * Start-up switches that look their component up at the moment they run and do nothing when the
 * object does not carry it.
 */
#include "world/toggles.h"

#include "engine/time/routine.h"
#include "vehicle/car_controller.h"
#include "vkt/car_camera.h"

namespace {
void enable_own_controller(const engine::Component& self) {
  if (auto* c = self.get_component<VKT_CarControllerV3>()) c->set_enabled(true);
}
}  // namespace

void ActivateAICars::on_start() { enable_own_controller(*this); }

void SelfActivate::on_start() { enable_own_controller(*this); }

engine::Routine Titi_Deactivatebool::MenuCamDis() {
  co_await engine::wait_seconds(2.0);
  // Resolved after the wait, so a camera object gone by then is skipped.
  if (engine::SceneObject* cam = Cam.get())
    if (auto* follow = cam->get_component<VKT_CarCamera>()) follow->MenuCam = false;
}
