#pragma once
// Lighting: the scene-wide look: the sky material, the ambient light and fog. Night mode swaps
// the sky and lowers the ambient intensity.

#include <memory>

#include "engine/core/math.h"
#include "engine/render/material.h"

namespace engine {

struct Lighting {
  std::shared_ptr<Material> sky;   // look Sky; nullptr: the clear colour
  float ambient_intensity = 1.0f;  // multiplies ambient_color
  Vec3 ambient_color{0.45f, 0.48f, 0.55f};
  bool fog = true;
  Vec3 fog_color{0.70f, 0.78f, 0.88f};
  float fog_start = 150.0f;  // metres
  float fog_end = 700.0f;    // metres
  Vec3 clear_color{0.45f, 0.62f, 0.85f};
};

}  // namespace engine
