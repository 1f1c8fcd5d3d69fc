#pragma once
// PhysicsWheel: one wheel of a car, our own model (no Bullet vehicle behind it). It sits on a child
// object of the car and drives the first RigidBody among its parents.
//
// Geometry. The wheel's object gives the mount: `center` (local) is the wheel centre with the
// suspension fully compressed; the suspension runs `suspension_distance` metres down the object's
// -Y from there. Each physics step the wheel casts one ray from the mount down through
// suspension_distance + radius against everything but its own car (layers in `ground_mask`).
//
// Suspension. Extension e (metres, 0 = fully compressed .. suspension_distance = fully extended).
// The spring pushes towards the target extension e_t = suspension_distance * (1 - target_position)
// (target_position 0 = fully extended, 1 = fully compressed), so a loaded car sits below the target:
//   F_susp = spring * (e_t - e) + damper * (compression speed), never pulling (>= 0), in N along the
//   car's up axis at the contact point. A wheel pushed above its travel acts as a hard bump stop.
//
// Slip, written down once (v = velocity of the car at the contact point, m/s; f and s = the
// contact's forward and sideways (right) directions in the ground plane, unit; omega = wheel spin,
// rad/s, positive rolling forward; r = radius, m):
//   forward slip  = (omega * r - v·f) / max(|v·f|, 1 m/s)
//                   ratio, dimensionless: 0 free rolling, > 0 wheel spinning faster than the ground
//                   (traction), < 0 slower (braking), -1 a locked wheel.
//   sideways slip = (v·s) / max(|v|, 1 m/s)
//                   the sine of the slip angle, dimensionless, -1..1, positive when the contact
//                   slides to the right. Ordinary cornering stays below about 0.15 (9°); a car in a
//                   clear slide reads above 0.45 (27°), the drift threshold of the game.
// Tyre force = load (N) * curve(|slip|) * stiffness, opposing the slip, each direction through its
// own friction curve, and never more than stops the slip within the step (so a car at rest holds
// still instead of jittering).
//
// Spin. motor_torque (N·m, positive drives forward) and brake torque (N·m, >= 0, opposes the spin,
// never reverses it) act on the wheel's inertia 0.5 * mass * r² together with the tyre's reaction and
// wheel_damping_rate (N·m per rad/s). rpm() = omega * 60 / 2π, positive forward. Steer angle in
// degrees, positive turns right (about the object's +Y).
//
// Fields are read every step: changing suspension_distance, the spring or the curves at run time
// takes effect on the next physics step. NaN or infinite inputs are ignored for the step with an
// error in the log.

#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/physics/layers.h"
#include "engine/physics/queries.h"

namespace engine {

class Collider;
class RigidBody;

// A tyre friction curve over |slip|: rises from 0 to (extremum_slip, extremum_value) along a smooth
// cubic, falls to (asymptote_slip, asymptote_value) and stays there. The result is a friction
// coefficient (force per unit load), multiplied by stiffness.
struct FrictionCurve {
  float extremum_slip = 0.3f;
  float extremum_value = 1.0f;
  float asymptote_slip = 0.8f;
  float asymptote_value = 0.6f;
  float stiffness = 1.5f;
  float evaluate(float slip) const;  // with stiffness, for |slip|
};

struct SuspensionSpring {
  float spring = 40000.0f;       // N/m
  float damper = 1500.0f;        // N·s/m
  float target_position = 0.5f;  // 0 fully extended .. 1 fully compressed
};

struct WheelHit {
  Vec3 point{0, 0, 0};             // contact on the ground, world
  Vec3 normal{0, 1, 0};            // ground normal, unit
  Vec3 forward_dir{0, 0, 1};       // rolling direction in the ground plane, unit
  Vec3 sideways_dir{1, 0, 0};      // to the right in the ground plane, unit
  float force = 0.0f;              // suspension force, N
  float forward_slip = 0.0f;       // see the top of this file
  float sideways_slip = 0.0f;
  Collider* collider = nullptr;    // what the wheel stands on
};

// A car's step reads its wheels whole: starting each on a cache line keeps a wheel to six lines
// instead of seven for about half of them.
class alignas(64) PhysicsWheel : public Component {
 public:
  float radius = 0.35f;                 // m
  float mass = 40.0f;                   // kg (spin inertia 0.5 * mass * radius²)
  Vec3 center{0, 0, 0};                 // local, wheel centre at full compression
  float suspension_distance = 0.2f;     // m of travel
  float force_app_point_distance = 0.0f;  // m above the contact where tyre forces act
  float wheel_damping_rate = 1.0f;      // N·m per rad/s
  SuspensionSpring suspension_spring{};
  FrictionCurve forward_friction{0.3f, 1.0f, 0.8f, 0.6f, 1.5f};
  FrictionCurve sideways_friction{0.3f, 1.0f, 0.5f, 0.8f, 1.5f};
  float motor_torque = 0.0f;            // N·m, positive forward
  float brake_torque = 0.0f;            // N·m, >= 0
  float steer_angle = 0.0f;             // degrees, positive right
  LayerMask ground_mask = kAllLayers;   // what the wheel can stand on

  // --- read back, updated every physics step ---
  float rpm() const { return omega_ * 60.0f / (2.0f * kPi); }
  float angular_velocity() const { return omega_; }  // rad/s
  bool is_grounded() const { return grounded_; }
  // False (and hit untouched) when the wheel is in the air.
  bool get_ground_hit(WheelHit& hit) const;
  const WheelHit& ground_hit() const { return hit_; }
  // 0 fully extended .. 1 fully compressed (1 also when pushed above its travel).
  float compression() const { return compression_; }
  // Where the visual wheel goes: centre and rotation (steer and spin included), world.
  void get_world_pose(Vec3& position, Quat& rotation) const;
  RigidBody* attached_rigidbody() const { return body_.get(); }

  // Spin of the wheel, set by hand (a reset car).
  void set_angular_velocity(float rad_per_s) { omega_ = rad_per_s; }

  void on_enable() override;
  void on_disable() override;
  void on_physics_step() override;

 private:
  bool find_body();
  Ref<RigidBody> body_;
  GroundPatch ground_;  // the road around the ray, kept between steps
  WheelHit hit_{};
  float omega_ = 0.0f;
  float spin_angle_ = 0.0f;        // radians, for the pose
  float extension_ = 0.0f;         // m, 0 compressed .. suspension_distance
  float last_extension_ = -1.0f;   // previous step, for the damper; < 0 none
  float compression_ = 0.0f;
  bool grounded_ = false;
};

}  // namespace engine
