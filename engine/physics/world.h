#pragma once
// PhysicsWorld: the engine's physics service (Engine::service<PhysicsWorld>()). Bullet behind a
// pimpl: it owns the bodies and static shapes made from the components, is stepped once per fixed
// physics step (after every component's on_physics_step), writes the bodies' poses back into their
// nodes, and sends the trigger and collision callbacks.
//
// It is made on first use by any physics component; tests and game code may create it earlier to
// set gravity or the layer collision matrix.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/physics/layers.h"
#include "engine/physics/queries.h"

namespace engine {

class Collider;
class RigidBody;
class ConfigurableJoint;
namespace physics_detail { struct WorldImpl; }

class PhysicsWorld : public System {
 public:
  explicit PhysicsWorld(Engine& engine);
  ~PhysicsWorld() override;

  // The world of an engine, made if needed; current() uses Engine::current().
  static PhysicsWorld& of(Engine& engine) { return engine.service<PhysicsWorld>(); }
  static PhysicsWorld& current() { return of(Engine::current()); }

  Engine& engine() const { return engine_; }

  Vec3 gravity() const;  // m/s², (0, -9.81, 0) by default
  void set_gravity(const Vec3& g);

  // The layer collision matrix: whether objects on layers a and b collide and meet each other's
  // triggers. All pairs collide by default. Layers outside 0..31 log an error.
  void set_layers_collide(int a, int b, bool collide);
  bool layers_collide(int a, int b) const;
  LayerMask collision_mask(int layer) const;  // the layers that `layer` collides with

  // Solver iterations per step (10 by default; a trailer at speed likes 20).
  int solver_iterations() const;
  void set_solver_iterations(int n);

  // --- queries (see queries.h for the free functions on the current world) ---
  bool raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float max_distance,
               LayerMask mask, QueryTriggers triggers) const;
  std::vector<RaycastHit> raycast_all(const Vec3& origin, const Vec3& direction,
                                      float max_distance, LayerMask mask,
                                      QueryTriggers triggers) const;
  bool sphere_cast(const Vec3& origin, float radius, const Vec3& direction, RaycastHit& hit,
                   float max_distance, LayerMask mask, QueryTriggers triggers) const;
  std::vector<RaycastHit> sphere_cast_all(const Vec3& origin, float radius,
                                          const Vec3& direction, float max_distance,
                                          LayerMask mask, QueryTriggers triggers) const;
  std::vector<Collider*> overlap_sphere(const Vec3& center, float radius, LayerMask mask,
                                        QueryTriggers triggers) const;
  std::vector<Collider*> overlap_box(const Vec3& center, const Vec3& half_extents,
                                     const Quat& rotation, LayerMask mask,
                                     QueryTriggers triggers) const;
  // A ray that skips every collider of `ignore` (a car's wheel casting past its own body). The
  // cheap path used by PhysicsWheel: no sorting, and with a patch (kept by the caller from one
  // cast to the next) no walk of the static meshes' trees while the ray stays near where it was.
  // Every hit of a sphere sweep except the colliders of `ignore`, which are not even tested (a
  // camera sweeping from inside the car it follows).
  std::vector<RaycastHit> sphere_cast_all_ignoring(const Vec3& origin, float radius, const Vec3& direction,
                                                   float max_distance, LayerMask mask,
                                                   const RigidBody* ignore) const;
  bool raycast_ignoring(const Vec3& origin, const Vec3& direction, float max_distance,
                        LayerMask mask, const RigidBody* ignore, RaycastHit& hit,
                        GroundPatch* patch = nullptr) const;

  // Brings bodies and static colliders in line with nodes moved by game code. Runs by itself at the
  // start of each step; a component that queries in on_physics_step may call it first (cheap when
  // nothing moved).
  void sync_transforms();

  // A hash of every body's pose (position and rotation, bit for bit, in the order the bodies'
  // objects were created). The same scenario run twice at a fixed step gives the same hash after
  // the same number of steps; anything that makes a run differ (an unordered container, a clock,
  // uninitialised state) shows up as a different hash.
  std::uint64_t pose_hash() const;
  // Number of bodies and colliders the world holds (for tests of clean-up).
  int body_count() const;
  int collider_count() const;

  void physics_step(float dt) override;
  void scene_unloading() override;

  // Internal to the physics layer.
  physics_detail::WorldImpl& impl() const { return *impl_; }

 private:
  Engine& engine_;
  std::unique_ptr<physics_detail::WorldImpl> impl_;
};

// pose_hash() of the current engine's world; the hash of no bodies when it has none.
std::uint64_t world_pose_hash();

}  // namespace engine
