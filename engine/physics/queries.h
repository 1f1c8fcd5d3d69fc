#pragma once
// Scene queries against the physics world of the current engine (or pass the world explicitly with
// PhysicsWorld's methods of the same names). Directions need not be normalised; a zero or NaN
// direction, negative distance or radius logs an error and finds nothing. Trigger colliders are
// ignored unless asked for. Hits of *_all are sorted by distance.

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/physics/ground_patch.h"
#include "engine/physics/layers.h"

namespace engine {

class Collider;
class RigidBody;

struct RaycastHit {
  Vec3 point{0, 0, 0};    // world, metres
  Vec3 normal{0, 1, 0};   // surface normal at the hit, unit
  float distance = 0.0f;  // from the origin along the direction, metres
  Collider* collider = nullptr;
  RigidBody* rigidbody = nullptr;  // the collider's body, or nullptr
  int triangle_index = -1;         // for mesh colliders
};

inline constexpr float kInfiniteDistance = 1.0e6f;

bool raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit,
             float max_distance = kInfiniteDistance, LayerMask mask = kAllLayers,
             QueryTriggers triggers = QueryTriggers::Ignore);
bool raycast(const Vec3& origin, const Vec3& direction, float max_distance = kInfiniteDistance,
             LayerMask mask = kAllLayers, QueryTriggers triggers = QueryTriggers::Ignore);
std::vector<RaycastHit> raycast_all(const Vec3& origin, const Vec3& direction,
                                    float max_distance = kInfiniteDistance,
                                    LayerMask mask = kAllLayers,
                                    QueryTriggers triggers = QueryTriggers::Ignore);
// A sphere of `radius` swept from origin along direction. A shape that already overlaps the sphere
// at the start is reported at distance 0.
bool sphere_cast(const Vec3& origin, float radius, const Vec3& direction, RaycastHit& hit,
                 float max_distance = kInfiniteDistance, LayerMask mask = kAllLayers,
                 QueryTriggers triggers = QueryTriggers::Ignore);
std::vector<RaycastHit> sphere_cast_all(const Vec3& origin, float radius, const Vec3& direction,
                                        float max_distance = kInfiniteDistance,
                                        LayerMask mask = kAllLayers,
                                        QueryTriggers triggers = QueryTriggers::Ignore);
// Colliders overlapping a sphere or an oriented box (half extents), each once.
std::vector<Collider*> overlap_sphere(const Vec3& center, float radius, LayerMask mask = kAllLayers,
                                      QueryTriggers triggers = QueryTriggers::Ignore);
std::vector<Collider*> overlap_box(const Vec3& center, const Vec3& half_extents,
                                   const Quat& rotation = Quat(1, 0, 0, 0),
                                   LayerMask mask = kAllLayers,
                                   QueryTriggers triggers = QueryTriggers::Ignore);
bool check_sphere(const Vec3& center, float radius, LayerMask mask = kAllLayers,
                  QueryTriggers triggers = QueryTriggers::Ignore);

}  // namespace engine
