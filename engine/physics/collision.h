#pragma once
// What a collision callback receives (Component::on_collision). It is sent once when two colliders
// start touching ("collision enter"), to the object that owns each side's rigid body (or the
// collider's own object when it has none). Each side sees itself as "this".

#include <vector>

#include "engine/core/math.h"

namespace engine {

class Collider;
class RigidBody;
class SceneObject;

struct ContactPoint {
  Vec3 point{0, 0, 0};       // world position, metres, halfway between the two surfaces
  Vec3 normal{0, 1, 0};      // unit, points from the other collider towards this one
  float separation = 0.0f;   // metres; negative when the surfaces overlap
  Collider* this_collider = nullptr;
  Collider* other_collider = nullptr;
};

struct Collision {
  Collider* collider = nullptr;     // the other side's collider
  RigidBody* rigidbody = nullptr;   // the other side's rigid body, or nullptr (static)
  SceneObject* object = nullptr;    // the object that owns the other side
  // Velocity of this side relative to the other (this minus other) just before the impact, m/s.
  // A box falling onto the ground at 5 m/s reads (0, -5, 0).
  Vec3 relative_velocity{0, 0, 0};
  // Total impulse the solver applied in the first step of the contact, N·s, acting on this side.
  Vec3 impulse{0, 0, 0};
  std::vector<ContactPoint> contacts;  // at least one
};

}  // namespace engine
