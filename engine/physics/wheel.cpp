// PhysicsWheel: suspension ray, spring and damper, tyre forces through the friction curves, and
// the wheel's spin. The definitions of slip and the units are at the top of wheel.h.

#include "engine/physics/wheel.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/platform/log.h"
#include "engine/physics/bridge.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/world.h"

namespace engine {

using namespace physics_detail;

float FrictionCurve::evaluate(float slip) const {
  const float s = std::fabs(slip);
  if (!std::isfinite(s)) return asymptote_value * stiffness;
  float v;
  if (extremum_slip <= 0.0f) {
    v = extremum_value;
  } else if (s <= extremum_slip) {
    // Rises with slope 1.5 * value / slip at zero (the tyre's stiffness) and flattens at the peak.
    const float t = s / extremum_slip;
    v = extremum_value * (1.5f * t - 0.5f * t * t * t);
  } else if (s < asymptote_slip) {
    const float t = (s - extremum_slip) / (asymptote_slip - extremum_slip);
    v = extremum_value + (asymptote_value - extremum_value) * t * t * (3.0f - 2.0f * t);
  } else {
    v = asymptote_value;
  }
  return v * stiffness;
}

bool PhysicsWheel::get_ground_hit(WheelHit& hit) const {
  if (!grounded_) return false;
  hit = hit_;
  return true;
}

void PhysicsWheel::get_world_pose(Vec3& position, Quat& rotation) const {
  const Node& n = node();
  const Quat q = n.rotation();
  const float e = grounded_ ? extension_ : std::max(0.0f, suspension_distance);
  position = n.transform_point(center) - (q * kUp) * e;
  rotation = q * angle_axis(steer_angle, kUp) * angle_axis(spin_angle_ * kRad2Deg, kRight);
}

bool PhysicsWheel::find_body() {
  if (body_) return true;
  body_ = object().get_component_in_parent<RigidBody>();
  if (!body_) {
    log_error("PhysicsWheel: no RigidBody on its object or its parents; the wheel does nothing");
    return false;
  }
  return true;
}

void PhysicsWheel::on_enable() {
  body_.reset();
  find_body();
  last_extension_ = -1.0f;
}
void PhysicsWheel::on_disable() {
  grounded_ = false;
  hit_ = WheelHit{};
}

namespace {
bool bad(float v) { return !std::isfinite(v); }
}  // namespace

void PhysicsWheel::on_physics_step() {
  if (!body_ && !find_body()) return;
  RigidBody& rb = *body_;
  BodyState& bs = *rb.state();
  if (!bs.in_world || rb.is_kinematic() || !rb.is_active_and_enabled()) {
    grounded_ = false;
    return;
  }
  if (bad(radius) || bad(mass) || bad(suspension_distance) || bad(motor_torque) ||
      bad(brake_torque) || bad(steer_angle) || bad(wheel_damping_rate) ||
      bad(suspension_spring.spring) || bad(suspension_spring.damper) ||
      bad(force_app_point_distance) || radius <= 0.0f || mass <= 0.0f) {
    log_error("PhysicsWheel: a setting is not finite (or radius or mass not positive); the step is "
              "skipped");
    return;
  }
  btRigidBody& body = *bs.body;
  const bool drive = motor_torque != 0.0f || std::fabs(omega_) > 0.05f;
  if (!body.isActive()) {
    // A car asleep on the ground stays asleep until it is driven: no ray, no forces, no drift.
    if (!drive) return;
    body.activate(true);
  }
  // The ray below brings the world up to date before anything of the body is read. The world and
  // the engine come through the body's state, which the step reads anyway, rather than through
  // the wheel's object.
  PhysicsWorld& world = *bs.world;
  const float dt = world.engine().time().fixed_delta_time;
  const float g = std::max(0.1f, glm::length(world.gravity()));

  const Node& n = node();
  const Quat q = n.rotation();
  const Vec3 up = q * kUp;
  const Vec3 top = n.transform_point(center);
  const float travel = std::max(0.0f, suspension_distance);
  const float inertia = std::max(1e-4f, 0.5f * mass * radius * radius);

  auto free_spin = [&] {
    omega_ += dt * (motor_torque - wheel_damping_rate * omega_) / inertia;
    const float db = std::max(0.0f, brake_torque) * dt / inertia;
    omega_ = std::fabs(omega_) <= db ? 0.0f : omega_ - sign(omega_) * db;
    spin_angle_ = std::fmod(spin_angle_ + omega_ * dt, 2.0f * kPi);
  };

  RaycastHit ray;
  if (!world.raycast_ignoring(top, -up, travel + radius, ground_mask, &rb, ray, &ground_)) {
    grounded_ = false;
    extension_ = travel;
    compression_ = 0.0f;
    last_extension_ = -1.0f;
    free_spin();
    return;
  }

  // --- suspension ---
  float e = ray.distance - radius;
  float bump = 0.0f;
  if (e < 0.0f) {
    bump = -e;
    e = 0.0f;
  }
  const Vec3 p = ray.point;
  Vec3 v = rb.point_velocity(p);
  RigidBody* ground_body = ray.rigidbody;
  if (ground_body && ground_body != &rb) v -= ground_body->point_velocity(p);
  const float compression_speed = -glm::dot(v, up);
  const float target_extension = travel * (1.0f - clamp01(suspension_spring.target_position));
  // Above its travel the wheel is on a stiff bump stop, which takes a blow and gives little back:
  // it pushes while it is being squeezed, and on the way back out only a tenth of that, so a car
  // that lands hard stays down instead of springing back up.
  const float stop = bump * suspension_spring.spring * 20.0f;
  float fz = suspension_spring.spring * (target_extension - e) +
             suspension_spring.damper * compression_speed + (compression_speed > 0.0f ? stop : 0.1f * stop);
  // Never pull, and never more than stops a heavy landing within one step.
  fz = clamp(fz, 0.0f, rb.mass() * g * 20.0f);

  // --- contact frame ---
  const Vec3 normal = ray.normal;
  const float steer = steer_angle * kDeg2Rad;
  const Vec3 heading = q * Vec3(std::sin(steer), 0.0f, std::cos(steer));
  Vec3 side = glm::cross(normal, heading);
  const float sl = glm::length(side);
  side = sl > 1e-6f ? side / sl : q * kRight;
  const Vec3 fwd = glm::cross(side, normal);
  const float vf = glm::dot(v, fwd);
  const float vs = glm::dot(v, side);
  const float v_plane = std::sqrt(vf * vf + vs * vs);

  // The share of the car this wheel carries, for the "stop the slip within the step" limits.
  const float m_c = clamp(fz / g, 1.0f, rb.mass());

  // --- forward: spin and traction, in substeps when the tyre is stiff against the wheel ---
  const float denom0 = std::max(std::fabs(vf), 1.0f);
  const float k_slip = fz * forward_friction.evaluate(forward_friction.extremum_slip * 0.5f) /
                       (std::max(forward_friction.extremum_slip, 0.01f) * 0.5f) / denom0;
  const float coupling = radius * radius / inertia + 1.0f / m_c;
  const int substeps = clamp(int(std::ceil(dt * k_slip * coupling * 0.5f)), 1, 8);
  const float hs = dt / float(substeps);
  float vf_loc = vf;
  float fx_sum = 0.0f;
  const float db = std::max(0.0f, brake_torque) * hs / inertia;
  for (int i = 0; i < substeps; ++i) {
    const float u = omega_ * radius - vf_loc;
    const float slip = u / std::max(std::fabs(vf_loc), 1.0f);
    const float f_curve = fz * forward_friction.evaluate(slip);
    const float f_stop = std::fabs(u) / (hs * coupling);
    const float fx = (u >= 0.0f ? 1.0f : -1.0f) * std::min(f_curve, f_stop);
    omega_ += hs * (motor_torque - radius * fx - wheel_damping_rate * omega_) / inertia;
    omega_ = std::fabs(omega_) <= db ? 0.0f : omega_ - sign(omega_) * db;
    vf_loc += fx * hs / m_c;
    fx_sum += fx;
  }
  float fx = fx_sum / float(substeps);

  // --- sideways ---
  const float side_slip = vs / std::max(v_plane, 1.0f);
  const float fy_curve = fz * sideways_friction.evaluate(side_slip);
  const float fy_stop = m_c * std::fabs(vs) / dt;
  float fy = -(vs >= 0.0f ? 1.0f : -1.0f) * std::min(fy_curve, fy_stop);

  // --- combined: the two forces share the grip (friction ellipse at the curves' peaks) ---
  const float fx_max = fz * forward_friction.extremum_value * forward_friction.stiffness;
  const float fy_max = fz * sideways_friction.extremum_value * sideways_friction.stiffness;
  if (fx_max > 0.0f && fy_max > 0.0f) {
    const float r2 = (fx / fx_max) * (fx / fx_max) + (fy / fy_max) * (fy / fy_max);
    if (r2 > 1.0f) {
      const float k = 1.0f / std::sqrt(r2);
      fx *= k;
      fy *= k;
    }
  }

  // --- apply, straight to Bullet: forces from the wheels must not keep a resting car awake ---
  const btVector3 com = body.getCenterOfMassPosition();
  const Vec3 tyre = fwd * fx + side * fy;
  const Vec3 app = p + normal * force_app_point_distance;
  body.applyForce(bt(normal * fz), bt(p) - com);
  body.applyForce(bt(tyre), bt(app) - com);
  if (ground_body && ground_body != &rb && !ground_body->is_kinematic()) {
    btRigidBody& gb = *ground_body->state()->body;
    gb.applyForce(bt(-(normal * fz + tyre)), bt(p) - gb.getCenterOfMassPosition());
    gb.activate(true);
  }

  grounded_ = true;
  extension_ = e;
  compression_ = bump > 0.0f ? 1.0f : (travel > 0.0f ? 1.0f - e / travel : 1.0f);
  last_extension_ = e;
  hit_.point = p;
  hit_.normal = normal;
  hit_.forward_dir = fwd;
  hit_.sideways_dir = side;
  hit_.force = fz;
  hit_.forward_slip = (omega_ * radius - vf) / denom0;
  hit_.sideways_slip = side_slip;
  hit_.collider = ray.collider;
  spin_angle_ = std::fmod(spin_angle_ + omega_ * dt, 2.0f * kPi);
}

}  // namespace engine
