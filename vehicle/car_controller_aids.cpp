// VKT_CarControllerV3, handling aids.
//
//   [SWITCHES]  the drift and grip buttons
//   [STEPS]     anti-roll bars, drift measurement, steering and traction helpers, ESP check:
//               called in the physics-step order of car_controller_core.cpp; filled in with the
//               handling aids (until then they leave every aid field as it is)
#include "engine/core/scene_object.h"
#include "vehicle/car_controller.h"

// =============================================================================================
// [SWITCHES]
// =============================================================================================

void VKT_CarControllerV3::drift() {
  TCS = false;
  ESP = false;
  if (engine::SceneObject* d = DriftMode.get()) d->set_active(false);
  if (engine::SceneObject* g = GripMode.get()) g->set_active(true);
}

void VKT_CarControllerV3::grip() {
  TCS = true;
  ESP = true;
  if (engine::SceneObject* g = GripMode.get()) g->set_active(false);
  if (engine::SceneObject* d = DriftMode.get()) d->set_active(true);
}

// =============================================================================================
// [STEPS]
// =============================================================================================

void VKT_CarControllerV3::AntiRollBars() {}
void VKT_CarControllerV3::DriftMeasurement() {}
void VKT_CarControllerV3::SteerHelper() {}
void VKT_CarControllerV3::TractionHelper() {}
void VKT_CarControllerV3::ESPCheck() {}
