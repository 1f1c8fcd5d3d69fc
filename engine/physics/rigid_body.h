#pragma once
// RigidBody: makes its object move under physics. Its shape is every non-trigger collider on the
// object and on its children (down to the next rigid body); collisions and triggers of all of them
// are reported to this object's components.
//
// Units: metres, seconds, kilograms, newtons; angular quantities in radians per second in the API
// of this class (velocities) and N·m (torques). The world writes the body's pose into its node
// after every physics step; moving the node by hand (or with move_position) teleports the body.
//
// Misuse: a mass of zero, negative or NaN, and NaN or infinite forces, velocities or positions are
// refused with an error in the engine log; the body keeps its previous value.

#include <cstdint>
#include <memory>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class PhysicsWorld;
namespace physics_detail { struct BodyState; }

// How add_force and friends interpret their vector.
enum class ForceMode {
  Force,           // N, applied over the step (integrated with the step length and the mass)
  Acceleration,    // m/s², over the step, mass ignored
  Impulse,         // N·s, at once
  VelocityChange,  // m/s, at once, mass ignored
};

class RigidBody : public Component {
 public:
  RigidBody();
  ~RigidBody() override;

  // --- mass properties ---
  float mass() const { return mass_; }
  void set_mass(float kg);  // > 0; usual car 1000..2000
  // Centre of mass in the object's local space (metres). Set it by hand and it stays so;
  // reset_center_of_mass() goes back to the centroid of the colliders.
  Vec3 center_of_mass() const;
  void set_center_of_mass(const Vec3& local);
  void reset_center_of_mass();
  Vec3 world_center_of_mass() const;
  // Principal moments of inertia about the centre of mass, kg·m², from the colliders and the mass.
  Vec3 inertia_tensor() const;

  // --- damping, linear and angular (per second: v *= 1 / (1 + drag·dt) each step) ---
  float drag() const { return drag_; }
  void set_drag(float d);
  float angular_drag() const { return angular_drag_; }
  void set_angular_drag(float d);
  // Angular speed cap, rad/s (7 by default, as cars want a stable spin).
  float max_angular_velocity() const { return max_angular_velocity_; }
  void set_max_angular_velocity(float rad_per_s);

  bool use_gravity() const { return use_gravity_; }
  void set_use_gravity(bool g);
  // A kinematic body is moved only by game code (move_position / move_rotation or the node); it
  // pushes dynamic bodies and is never pushed.
  bool is_kinematic() const { return kinematic_; }
  void set_kinematic(bool k);
  // Continuous collision detection: on by default for dynamic bodies, so that a body at 250 km/h
  // cannot pass through a thin wall. It costs nothing while the body moves less than its own size
  // per step.
  bool continuous() const { return continuous_; }
  void set_continuous(bool c);

  // --- state ---
  Vec3 velocity() const;            // m/s, world space, of the centre of mass
  void set_velocity(const Vec3& v);
  Vec3 angular_velocity() const;    // rad/s, world space
  void set_angular_velocity(const Vec3& w);
  // Velocity of the body at a world point, m/s.
  Vec3 point_velocity(const Vec3& world_point) const;
  // Velocity at a point given in the object's local space.
  Vec3 relative_point_velocity(const Vec3& local_point) const;
  Vec3 position() const;  // world position of the object's origin
  Quat rotation() const;

  // Moves or turns the body without touching its velocity (a teleport; a kinematic body is moved
  // there through the next step and pushes what is in the way).
  void move_position(const Vec3& world_position);
  void move_rotation(const Quat& world_rotation);

  // --- forces; each lasts for the current physics step only ---
  void add_force(const Vec3& world, ForceMode mode = ForceMode::Force);
  void add_relative_force(const Vec3& local, ForceMode mode = ForceMode::Force);
  void add_torque(const Vec3& world, ForceMode mode = ForceMode::Force);  // N·m
  void add_relative_torque(const Vec3& local, ForceMode mode = ForceMode::Force);
  void add_force_at_position(const Vec3& world_force, const Vec3& world_point,
                             ForceMode mode = ForceMode::Force);

  bool is_sleeping() const;
  void wake_up();
  void sleep();

  void on_enable() override;
  void on_disable() override;
  void on_destroy() override;

  // Internal to the physics layer.
  physics_detail::BodyState* state() const { return state_.get(); }

 private:
  friend class PhysicsWorld;
  bool check(const Vec3& v, const char* what) const;

  std::unique_ptr<physics_detail::BodyState> state_;
  float mass_ = 1.0f;
  float drag_ = 0.0f;
  float angular_drag_ = 0.05f;
  float max_angular_velocity_ = 7.0f;
  bool use_gravity_ = true;
  bool kinematic_ = false;
  bool continuous_ = true;
};

}  // namespace engine
