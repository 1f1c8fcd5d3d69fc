#pragma once
// LightingRig: the root of a day or night lighting rig (the templates NightMode spawns). When the
// rig is enabled it gives the scene its colours: the fog, the clear colour and the ambient colour
// (NightMode sets the ambient intensity), and it switches the street lamps' heads, one shared
// material, to glowing or dark. The rig's lights (sun or moon, the lamps' beams) and its lit
// windows are children of the rig and go with it.

#include <memory>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/render/material.h"

class LightingRig : public engine::Component {
 public:
  engine::Vec3 fogColor{0.70f, 0.78f, 0.88f};
  engine::Vec3 clearColor{0.45f, 0.62f, 0.85f};
  engine::Vec3 ambientColor{0.45f, 0.48f, 0.55f};
  float fogStart = 150.0f, fogEnd = 700.0f;  // metres
  std::shared_ptr<engine::Material> lampHeads;  // the street lamps' shared head material
  bool lampsLit = false;
  engine::Vec3 lampGlow{1.0f, 0.85f, 0.55f};    // the heads' emission while lit

  void on_enable() override;
};
