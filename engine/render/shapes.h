#pragma once
// Shared unit meshes for generated content: a flat-shaded unit box centred on its origin and a
// 48-sided unit cylinder (radius 1, height 1) standing on its origin.

#include <memory>

#include "engine/render/mesh.h"

namespace engine {

const std::shared_ptr<Mesh>& unit_box_mesh();
const std::shared_ptr<Mesh>& unit_disc_mesh();

}  // namespace engine
