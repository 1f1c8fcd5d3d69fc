/*
 * Copies the rig's colours and fog range into the engine's shared lighting when enabled; nothing
 * is put back later, so the next rig enabled overwrites them.
 */
#include "world/lighting_rig.h"

#include "engine/core/engine.h"
#include "engine/render/lighting.h"

void LightingRig::on_enable() {
  auto& L = engine::Engine::current().lighting();
  L.fog_color = fogColor;
  L.clear_color = clearColor;
  L.ambient_color = ambientColor;
  L.fog_start = fogStart;
  L.fog_end = fogEnd;
  if (engine::Material* m = lampHeads.get()) {
    m->look = lampsLit ? engine::MaterialLook::Emissive : engine::MaterialLook::Lit;
    m->emission = lampsLit ? lampGlow : engine::Vec3{0, 0, 0};
  }
}
