#pragma once
// GroundPatch: the triangles of the static ground around a wheel's ray, kept from one step to the
// next (filled in ground_patch.cpp for PhysicsWorld::raycast_ignoring).

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/physics/layers.h"

namespace engine {

// The static ground around a short ray that is cast again and again from nearly the same place (a
// wheel's suspension ray): the triangles of the standalone triangle meshes inside a box around
// the ray, gathered once and reused while the ray stays inside that box and no static mesh has
// been added, removed or moved. A ray through a patch meets exactly what the meshes' own trees
// would give it (the patch holds every triangle whose bounds reach the box), at the cost of a few
// box tests instead of a tree walk. Filled and read by PhysicsWorld::raycast_ignoring only.
//
// A ray reads the triangles' bounds first, side by side, and the triangles only of those that
// meet its own: on a road of a few dozen triangles around the wheel, one or two.
struct GroundPatch {
  struct Bounds {
    Vec3 lo, hi;            // a triangle's, world space
  };
  struct Triangle {
    Vec3 a, b, c;           // world space
    int index;              // in the mesh
    const void* mesh;       // the mesh collider's physics state
  };
  std::vector<Bounds> bounds;  // one for each triangle, in the same order
  std::vector<Triangle> triangles;
  Vec3 lo{0, 0, 0}, hi{0, 0, 0}; // the box the triangles were gathered for
  Vec3 last_origin{0, 0, 0};
  std::uint64_t version = 0;      // of the world's static meshes when gathered; 0 = empty
  LayerMask mask = 0;
  float reach = 0.0f;             // how far past the ray the box was grown, m
};

}  // namespace engine
