/*
 * Sends the owner's paint as three floats and, on remote copies, writes the last received colour
 * into the material every frame.
 */
#include "online/color_sync.h"

#include "engine/core/engine.h"
#include "engine/render/renderer.h"
#include "vkt/network_sync.h"

// The copy is made at creation because on_frame later writes straight into the renderer's
// material.
void ColorSync::on_create() {
  if (is_mine()) return;
  if (auto* r = get_component<engine::Renderer>())
    if (r->material()) r->set_material(std::make_shared<engine::Material>(*r->material()));
}

void ColorSync::on_serialize(tandro::Stream& stream) {
  if (stream.is_writing()) {
    auto* r = get_component<engine::Renderer>();
    if (r && r->material()) {
      const engine::Vec4& c = r->material()->color;
      tempcolor = {c.r, c.g, c.b};
    }
    stream.serialize(tempcolor);
  } else {
    stream.serialize(tempcolor);
    // A failed read keeps the last good colour.
    if (stream.ok()) synccolor = {tempcolor.x, tempcolor.y, tempcolor.z, 1.0f};
  }
}

void ColorSync::on_frame() {
  if (is_mine()) return;
  if (auto* r = get_component<engine::Renderer>())
    if (r->material()) r->material()->color = synccolor;
}

void ActivateTandro::on_create() {
  if (engine::scene_index() != 2) return;
  if (auto* sync = get_component<VKT_NetworkSync>()) sync->set_enabled(true);
}
