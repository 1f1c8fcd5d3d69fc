#pragma once
// Material: a shared asset. Every renderer that holds the same std::shared_ptr<Material> shows a
// change of its colour at once (a paint shop colours every car of a model so).

#include <memory>
#include <string>

#include "engine/core/math.h"

namespace engine {

enum class MaterialLook {
  Lit,       // flat-shaded, lit by the sun and ambient light
  Unlit,     // its colour as it is
  Glass,     // lit and transparent (alpha from the colour), drawn after opaque geometry
  Emissive,  // glows with its emission colour (lamps, flames)
  Sky,       // the sky dome's gradient: color at the horizon, emission at the zenith
  Facade,    // lit like Lit, with rows of glazed windows on its walls (a building's): panes 1.1 m
             // wide and 1.3 m high, one every 3 m along the wall (centred on world x or z a
             // multiple of 3) and one storey every 3.2 m (centred 2.2 m, 5.4 m, ... above y 0)
};

struct Material {
  std::string name;
  Vec4 color{1, 1, 1, 1};      // main colour with alpha, linear 0..1
  Vec3 emission{0, 0, 0};
  MaterialLook look = MaterialLook::Lit;
  float metallic = 0.0f;       // 0..1, a hint for the renderer's specular term
  float smoothness = 0.3f;     // 0..1
  float stars = 0.0f;          // look Sky: how starry the sky above the horizon is, 0..1 (0 by day)

  static std::shared_ptr<Material> make(std::string name, Vec4 color, MaterialLook look = MaterialLook::Lit) {
    auto m = std::make_shared<Material>();
    m->name = std::move(name);
    m->color = color;
    m->look = look;
    return m;
  }
};

}  // namespace engine
