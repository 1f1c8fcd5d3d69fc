// VKT_CarControllerV3, handling aids.
//
//   [SWITCHES]   the drift and grip buttons, the drift-earnings switch
//   [CONTACTS]   how the aids read a wheel's ground contact
//   [ANTI-ROLL]  anti-roll and anti-pitch forces at the four wheels      (physics step 6)
//   [DRIFT]      drift measurement, drift earnings, the counter-steer angle (physics step 6)
//   [STEERING]   the steering helper                                      (physics step 10)
//   [TRACTION]   the traction helper                                      (physics step 10)
//   [ESP]        the ESP check                                            (physics step 10)
//
// The steering limit (the engine step) and counter-steering (the _steerInput property) live with
// the powertrain and the inputs; both read the values computed here.
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/wheel.h"
#include "engine/time/time.h"
#include "vehicle/car_controller.h"
#include "vehicle/car_wallet.h"
#include "vkt/wheel_collider.h"

using engine::clamp;
using engine::clamp01;
using engine::Quat;
using engine::Vec3;

namespace {
// A rear-right wheel sliding sideways by more than this is drifting (about 27° of slip angle).
constexpr float kDriftSlip = 0.45f;
// Below this speed (km/h) the drift angle, and with it counter-steering, is 0.
constexpr float kDriftAngleMinSpeed = 10.0f;
constexpr float kDriftAngleGain = 0.75f;

// Height of a world point in a node's own space, through the parent's placement: the four wheels
// share their parent, so its inverse is worked out once a step instead of one per wheel. Same
// point as the node's inverse_transform_point within rounding; a zero scale reads 0, as there.
float LocalHeight(const engine::Node& n, const Vec3& world) {
  const engine::Node* parent = n.parent();
  const Vec3 p = glm::inverse(n.local_rotation()) * ((parent ? parent->inverse_transform_point(world) : world) -
                                                     n.local_position());
  const float s = n.local_scale().y;
  return s != 0.0f ? p.y / s : 0.0f;
}
}  // namespace

// =============================================================================================
// [SWITCHES]
// =============================================================================================

// The switch is not stored: every new car starts in grip with the drift button shown (the
// behaviour preset may already have turned TCS and ESP off). ABS is never touched.
void VKT_CarControllerV3::drift() {
  TCS = false;
  ESP = false;
  if (engine::SceneObject* d = DriftMode.get()) d->set_active(false);
  if (engine::SceneObject* g = GripMode.get()) g->set_active(true);
}

void VKT_CarControllerV3::grip() {
  TCS = true;
  ESP = true;
  if (engine::SceneObject* g = GripMode.get()) g->set_active(false);
  if (engine::SceneObject* d = DriftMode.get()) d->set_active(true);
}

// =============================================================================================
// [CONTACTS]
// =============================================================================================

bool VKT_CarControllerV3::GroundHit(const engine::Ref<VKT_WheelCollider>& wheel, engine::WheelHit& hit) const {
  const VKT_WheelCollider* w = wheel.get();
  if (!w) return false;
  if (groundHitSource && *groundHitSource) return (*groundHitSource)(*w, hit);
  const engine::PhysicsWheel* pw = w->WheelCollider();
  return pw && pw->get_ground_hit(hit);
}

// =============================================================================================
// [ANTI-ROLL]
// =============================================================================================

void VKT_CarControllerV3::AntiRollBars() {
  engine::RigidBody* body = rigid.get();
  if (!body) return;

  // Suspension travel of one wheel: 0 fully compressed .. 1 fully extended, where the contact
  // point sits in the wheel object's space (the mount is its origin). A wheel in the air reads
  // fully extended. The suspension distance is never 0 (tuning keeps it at 0.05 or more).
  struct Corner {
    VKT_WheelCollider* wheel = nullptr;
    bool grounded = false;
    float travel = 1.0f;
  };
  auto corner = [this](const engine::Ref<VKT_WheelCollider>& ref) {
    Corner c;
    c.wheel = ref.get();
    const engine::PhysicsWheel* pw = c.wheel ? c.wheel->WheelCollider() : nullptr;
    engine::WheelHit hit;
    if (pw && GroundHit(ref, hit)) {
      c.grounded = true;
      const float y = LocalHeight(c.wheel->node(), hit.point);
      c.travel = (-y - pw->radius) / pw->suspension_distance;
    }
    return c;
  };
  const Corner fl = corner(FrontLeftWheelCollider), fr = corner(FrontRightWheelCollider),
               rl = corner(RearLeftWheelCollider), rr = corner(RearRightWheelCollider);

  // Along the wheel object's up axis at the wheel object's position; only wheels on the ground.
  auto push = [body](const Corner& c, float force) {
    if (!c.grounded) return;
    const engine::Node& n = c.wheel->node();
    body->add_force_at_position(n.up() * force, n.position());
  };
  // 1. Front roll, 2. rear roll, 3. left pitch, 4. right pitch. Extra rear wheels take no part.
  const float a = (fl.travel - fr.travel) * antiRollFrontHorizontal;
  const float b = (rl.travel - rr.travel) * antiRollRearHorizontal;
  const float c = (fl.travel - rl.travel) * antiRollVertical;
  const float e = (fr.travel - rr.travel) * antiRollVertical;
  // Each wheel takes its roll and its pitch term in one push: the same force at the same point
  // as two pushes, for half the node look-ups (a push walks the wheel's parents twice).
  push(fl, -a - c);
  push(fr, a - e);
  push(rl, -b + c);
  push(rr, b + e);
}

// =============================================================================================
// [DRIFT]
// =============================================================================================

// Drift earnings are paid once per physics step of sliding while the drift quest runs (it clears
// notdriftmode when it starts and sets it again when it ends).
void VKT_CarControllerV3::DriftMeasurement() {
  engine::WheelHit hit;  // a wheel in the air reads as no slip
  if (!GroundHit(RearRightWheelCollider, hit)) hit = engine::WheelHit{};
  const float slip = hit.sideways_slip;

  if (std::fabs(slip) > kDriftSlip && !notdriftmode) {
    driftingNow = true;
    engine::SceneObject* canvas = CanvasVKT.get();
    if (CarWallet* wallet = canvas ? canvas->get_component<CarWallet>() : nullptr) wallet->pay_drift();
  } else {
    driftingNow = false;
  }

  driftAngle = speed > kDriftAngleMinSpeed ? kDriftAngleGain * slip : 0.0f;
}

// =============================================================================================
// [STEERING]
// =============================================================================================

void VKT_CarControllerV3::SteerHelper() {
  engine::RigidBody* body = rigid.get();
  if (!body) return;

  // 1. The two direction nodes are made on first use; that step does nothing else.
  if (!steeringDirection || !velocityDirection) {
    auto make = [this](const char* name, float x) {
      engine::SceneObject& o = engine::create_object(name, &object());
      o.node().set_local_position({x, 2, 0});
      o.node().set_local_rotation(Quat{1, 0, 0, 0});
      o.node().set_local_scale({0.1f, 0.1f, 3.0f});
      return engine::Ref<engine::SceneObject>(o);
    };
    if (!steeringDirection) steeringDirection = make("Steering Direction", 1.0f);
    if (!velocityDirection) velocityDirection = make("Velocity Direction", -1.0f);
    return;
  }

  // 2. Only with every wheel on the ground.
  for (const auto& w : allWheelColliders) {
    engine::WheelHit hit;
    if (!GroundHit(w, hit) || hit.normal == Vec3{0, 0, 0}) return;
  }

  const float step = engine::Time::fixed_delta_time();
  const Vec3 localVelocity = node().inverse_transform_direction(body->velocity());
  const float yawRate = body->angular_velocity().y;  // rad/s about the world up axis

  // 3.-4. Where the car's motion is turning, eased in.
  velocityAngle = yawRate * clamp(localVelocity.z, -1.0f, 1.0f) * 57.29578f;
  engine::Node& vel = velocityDirection->node();
  const Quat velTarget = engine::euler(0, clamp(velocityAngle / 3.0f, -45.0f, 45.0f), 0);
  vel.set_local_rotation(glm::slerp(vel.local_rotation(), velTarget, clamp01(20.0f * step)));

  // 5. Where the front wheels point.
  engine::Node& steer = steeringDirection->node();
  const engine::PhysicsWheel* flw = FrontLeftWheelCollider ? FrontLeftWheelCollider->WheelCollider() : nullptr;
  steer.set_local_rotation(engine::euler(0, flw ? flw->steer_angle : 0.0f, 0));

  // 6. Which way and how far the steering leads the motion.
  const float s = steer.local_rotation().y > vel.local_rotation().y ? 1.0f : -1.0f;
  const float dotq = std::fabs(glm::dot(steer.local_rotation(), vel.local_rotation()));
  const float delta = 2.0f * std::acos(std::min(1.0f, dotq)) * engine::kRad2Deg;

  // 7. Yaw toward the steering, as a change of angular velocity (independent of mass).
  body->add_relative_torque(
      Vec3{0, steerHelperAngularVelStrength * s * delta * (clamp(localVelocity.z, -10.0f, 10.0f) / 600.0f), 0},
      engine::ForceMode::VelocityChange);

  // 8. The velocity follows part of the car's turn since the last step. The headings are compared
  //    as they read (0..360), so the step across 0/360 counts as a jump and is skipped.
  const float heading = node().euler_angles().y;
  if (std::fabs(heading - oldRotation) < 10.0f) {
    const float turn = (heading - oldRotation) * steerHelperLinearVelStrength * 0.5f;
    body->set_velocity(engine::angle_axis(turn, engine::kUp) * body->velocity());
  }
  // 9.
  oldRotation = heading;
}

// =============================================================================================
// [TRACTION]
// =============================================================================================

void VKT_CarControllerV3::TractionHelper() {
  engine::RigidBody* body = rigid.get();
  if (!body) return;

  // 1.-2. Slip angle of the car's motion in radians, positive and negative by side; 0 at rest.
  const Vec3 up = node().up();
  Vec3 v = body->velocity();
  v -= up * glm::dot(v, up);
  const float len = glm::length(v);
  const Vec3 dir = len > 1e-6f ? v / len : Vec3{0, 0, 0};
  angle = -std::asin(clamp(glm::dot(glm::cross(node().forward(), dir), up), -1.0f, 1.0f));
  // 3.
  angularVelo = body->angular_velocity().y;

  // 4. A front wheel steering one way while the car slides the other loses some grip.
  for (const engine::Ref<VKT_WheelCollider>* ref : {&FrontLeftWheelCollider, &FrontRightWheelCollider}) {
    VKT_WheelCollider* w = ref->get();
    const engine::PhysicsWheel* pw = w ? w->WheelCollider() : nullptr;
    if (!pw) continue;
    w->tractionHelpedSidewaysStiffness =
        angle * pw->steer_angle < 0.0f ? 1.0f - clamp01(tractionHelperStrength * std::fabs(angularVelo)) : 1.0f;
  }
}

// =============================================================================================
// [ESP]
// =============================================================================================

// The stability braking that uses these findings is the per-wheel components' own.
void VKT_CarControllerV3::ESPCheck() {
  auto slip = [this](const engine::Ref<VKT_WheelCollider>& w) {
    engine::WheelHit hit;
    return GroundHit(w, hit) ? hit.sideways_slip : 0.0f;
  };
  frontSlip = slip(FrontLeftWheelCollider) + slip(FrontRightWheelCollider);
  rearSlip = slip(RearLeftWheelCollider) + slip(RearRightWheelCollider);
  underSteering = std::fabs(frontSlip) >= ESPThreshold;
  overSteering = std::fabs(rearSlip) >= ESPThreshold;
  ESPAct = underSteering || overSteering;
}
