#pragma once
// Colliders: the shapes of the physics world. A collider on an object with a RigidBody, or on a
// child of one, is part of that body's shape and reports to the body's object; a collider with no
// rigid body above it is static (roads, buildings, trigger volumes) and follows its node when game
// code moves it.
//
// A trigger collider pushes nothing: it sends on_trigger_enter once, on_trigger_stay every physics
// step and on_trigger_exit once, to both sides (the trigger's object and the object that owns the
// other collider's body). A collider that is disabled, deactivated or destroyed while in a trigger
// sends on_trigger_exit to both sides at once and is never reported again.
//
// Sizes are in metres in the object's local space (the node's scale applies when the collider is
// made or changed). Bad sizes (zero, negative, NaN) log an error and keep the previous value.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class Mesh;
class RigidBody;
class PhysicsWorld;
namespace physics_detail { struct ColliderState; }

struct PhysicsMaterial {
  float friction = 0.6f;    // Coulomb coefficient, 0..~1.5
  float bounciness = 0.0f;  // restitution, 0..1
};

class Collider : public Component {
 public:
  enum class Kind { Box, Sphere, Capsule, Mesh, ConvexHull };

  ~Collider() override;

  Kind kind() const { return kind_; }
  bool is_trigger() const { return trigger_; }
  void set_trigger(bool t);
  // Offset of the shape from the object's origin, local space.
  const Vec3& center() const { return center_; }
  void set_center(const Vec3& c);
  const PhysicsMaterial& material() const { return material_; }
  void set_material(const PhysicsMaterial& m);

  // The rigid body this collider belongs to (on its object or the nearest parent), or nullptr.
  RigidBody* attached_rigidbody() const;
  // The object that receives this collider's callbacks: the rigid body's object, else its own.
  SceneObject& owner_object() const;

  void on_enable() override;
  void on_disable() override;
  void on_destroy() override;
  // Moved under another parent: it belongs to the rigid body above it now (or becomes static).
  void on_parent_changed() override { shape_changed(); }

  // Internal to the physics layer.
  physics_detail::ColliderState* state() const { return state_.get(); }

 protected:
  explicit Collider(Kind k);
  // Tells the world that the shape changed.
  void shape_changed();

 private:
  friend class PhysicsWorld;
  std::unique_ptr<physics_detail::ColliderState> state_;
  Kind kind_;
  bool trigger_ = false;
  Vec3 center_{0, 0, 0};
  PhysicsMaterial material_;
};

class BoxCollider : public Collider {
 public:
  BoxCollider() : Collider(Kind::Box) {}
  explicit BoxCollider(const Vec3& size) : Collider(Kind::Box) { set_size(size); }
  const Vec3& size() const { return size_; }  // full edge lengths
  void set_size(const Vec3& s);

 private:
  Vec3 size_{1, 1, 1};
};

class SphereCollider : public Collider {
 public:
  SphereCollider() : Collider(Kind::Sphere) {}
  explicit SphereCollider(float radius) : Collider(Kind::Sphere) { set_radius(radius); }
  float radius() const { return radius_; }
  void set_radius(float r);

 private:
  float radius_ = 0.5f;
};

class CapsuleCollider : public Collider {
 public:
  CapsuleCollider() : Collider(Kind::Capsule) {}
  CapsuleCollider(float radius, float height, int axis = 1) : Collider(Kind::Capsule) {
    set_radius(radius);
    set_height(height);
    set_direction(axis);
  }
  float radius() const { return radius_; }
  void set_radius(float r);
  // Total height including both caps (at least twice the radius).
  float height() const { return height_; }
  void set_height(float h);
  // Axis of the capsule: 0 = X, 1 = Y, 2 = Z.
  int direction() const { return direction_; }
  void set_direction(int axis);

 private:
  float radius_ = 0.5f;
  float height_ = 2.0f;
  int direction_ = 1;
};

// A static triangle mesh (roads, buildings, terrain). On a dynamic rigid body it is refused with an
// error (use a ConvexHullCollider); on a kinematic one it works. Degenerate triangles are dropped;
// a mesh with none left logs an error and collides with nothing.
class MeshCollider : public Collider {
 public:
  MeshCollider() : Collider(Kind::Mesh) {}
  void set_mesh(const Mesh& mesh);
  void set_triangles(std::vector<Vec3> vertices, std::vector<std::uint32_t> indices);
  const std::vector<Vec3>& vertices() const { return vertices_; }
  const std::vector<std::uint32_t>& indices() const { return indices_; }
  std::size_t triangle_count() const { return indices_.size() / 3; }

 private:
  std::vector<Vec3> vertices_;
  std::vector<std::uint32_t> indices_;
};

// The convex hull of a point cloud (car bodies). Fewer than four non-coplanar points log an error
// and the collider falls back to the points' bounding box.
class ConvexHullCollider : public Collider {
 public:
  ConvexHullCollider() : Collider(Kind::ConvexHull) {}
  void set_points(std::vector<Vec3> points);
  void set_mesh(const Mesh& mesh);  // its vertices
  const std::vector<Vec3>& points() const { return points_; }

 private:
  std::vector<Vec3> points_;
};

}  // namespace engine
