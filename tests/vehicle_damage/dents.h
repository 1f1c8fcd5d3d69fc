#pragma once
// How far a car's body is dented, for the damage and crash tests.
#include <algorithm>
#include <cstddef>

#include "engine/render/renderer.h"
#include "vehicle/car_controller.h"

// Largest distance of any deformable vertex from its undamaged position.
inline float worst_dent(const VKT_CarControllerV3& c) {
  float worst = 0;
  for (std::size_t i = 0; i < c.deformableMeshFilters.size(); ++i) {
    const auto& v = c.deformableMeshFilters[i]->shared_mesh()->vertices;
    for (std::size_t k = 0; k < v.size(); ++k)
      worst = std::max(worst, glm::length(v[k] - c.originalMeshData[i].meshVerts[k]));
  }
  return worst;
}
