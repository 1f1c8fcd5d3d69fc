/*
 * Swaps the scene between two lighting rigs and tells listeners which mode is on. SetNight and
 * SetDay both go through Switch, which changes sky, rig, ambient and headlights before it calls
 * tell, so listeners see the finished state. The start in scene 1 bypasses Switch and leaves
 * ambient and headlights alone.
 */
#include "world/night_mode.h"

#include "engine/core/engine.h"
#include "engine/render/lighting.h"
#include "vkt/car_state.h"
#include "vkt/scene_manager.h"

namespace {
engine::SceneObject* spawn_rig(const engine::Template& t) {
  if (!t) return nullptr;
  engine::SceneObject& o = engine::spawn(t, {0, 0, 0}, engine::Quat{1, 0, 0, 0});
  o.set_active(true);
  return &o;
}
}  // namespace

void NightMode::on_start() {
  if (engine::scene_index() != 1) return;
  instantiatedobj = spawn_rig(LightDay);
  if (SkyDay) engine::Engine::current().lighting().sky = SkyDay;
  night_ = false;
  tell();
}

void NightMode::tell() {
  const auto listeners = listeners_;  // a listener may add another
  for (const auto& fn : listeners) fn(night_);
}

void NightMode::Switch(const std::shared_ptr<engine::Material>& sky, const engine::Template& rig, float ambient,
                       bool night) {
  auto& lighting = engine::Engine::current().lighting();
  // An empty sky keeps the current one, while an empty rig template still removes the old rig.
  if (sky) lighting.sky = sky;
  if (engine::SceneObject* old = instantiatedobj.get()) engine::destroy(*old, time);
  instantiatedobj = spawn_rig(rig);
  lighting.ambient_intensity = ambient;
  const VKT_SceneManager* manager = VKT_SceneManager::Instance();
  if (VKT_CarState* car = manager ? manager->activePlayerVehicle.get() : nullptr) car->lowBeamHeadLightsOn = night;
  night_ = night;
  tell();
}

void NightMode::SetNight() {
  Switch(SkyNight, LightNight, intensitynight, true);
}

void NightMode::SetDay() {
  Switch(SkyDay, LightDay, intensityday, false);
}
