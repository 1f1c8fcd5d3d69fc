// RigidBody: the component side. The Bullet body lives in BodyState; the world adds it, shapes it
// from the colliders and writes its pose back to the node after each step.

#include "engine/physics/rigid_body.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/platform/log.h"
#include "engine/physics/bridge.h"
#include "engine/physics/world.h"

namespace engine {

using namespace physics_detail;

namespace physics_detail {
BodyState::BodyState() {
  fallback = std::make_unique<btSphereShape>(0.25f);
  compound = std::make_unique<btCompoundShape>(false, 0);
  btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, fallback.get(), btVector3(1, 1, 1));
  info.m_friction = 0.6f;
  // A body falls asleep once it moves slower than 4 cm/s and turns slower than 0.04 rad/s (about
  // 2 degrees a second) for a while. Bullet's defaults (0.8 m/s, 1 rad/s) would stop a car that
  // coasts at walking pace or creeps up to a line; ours only catch what has come to rest.
  info.m_linearSleepingThreshold = 0.04f;
  info.m_angularSleepingThreshold = 0.04f;
  body = std::make_unique<btRigidBody>(info);
  // This index is what tells the trigger code that the user pointer may be cast to BodyState; the
  // pointer itself is set by RigidBody's constructor.
  body->setUserIndex(kBodyObject);
}
BodyState::~BodyState() = default;

// Bullet places a body by its centre of mass, a node by the object's origin. The offset is in the
// object's axes and so turns with it: com_offset (1, 0, 0) under a quarter turn about +Y puts the
// centre at pos + (0, 0, -1). A rotation that is not unit length would also stretch the offset,
// hence the normalize.
btTransform body_transform(const BodyState& b, const Vec3& pos, const Quat& rot) {
  const btQuaternion q = bt(glm::normalize(rot));
  btTransform t(q, bt(pos));
  t.setOrigin(t.getOrigin() + quatRotate(q, b.com_offset));
  return t;
}

// Exact inverse of body_transform: the offset is turned by the body's rotation and subtracted. The
// two must change together, or a pose would shift on each round trip.
void object_pose(const BodyState& b, Vec3& pos, Quat& rot) {
  const btTransform& t = b.body->getWorldTransform();
  const btQuaternion q = t.getRotation();
  pos = vec(t.getOrigin() - quatRotate(q, b.com_offset));
  rot = quat(q);
}
}  // namespace physics_detail

RigidBody::RigidBody() : state_(std::make_unique<BodyState>()) {
  state_->owner = this;
  // Points at the BodyState, not at the RigidBody; code that gets a btCollisionObject reaches the
  // component through owner.
  state_->body->setUserPointer(state_.get());
}
RigidBody::~RigidBody() {
  // state_ and the Bullet body in it are freed right after this, so a body still in the world has
  // to be handed back first.
  if (state_->in_world) forget_body(*state_);
}

bool RigidBody::check(const Vec3& v, const char* what) const {
  if (finite(v)) return true;
  log_error(std::string("RigidBody: ") + what + " is not finite; ignored");
  return false;
}

namespace {
// Setters store their value first and then call this. In the world the change is passed on at
// once; outside it only shape_dirty is left behind.
void changed(RigidBody& rb) {
  if (rb.state()->in_world) body_changed(PhysicsWorld::of(rb.object().engine()), rb);
  else rb.state()->shape_dirty = true;
}
}  // namespace

void RigidBody::set_mass(float kg) {
  // The finite test is needed as well, since NaN <= 0 is false and would pass.
  if (!std::isfinite(kg) || kg <= 0.0f) {
    log_error("RigidBody: mass must be positive and finite; kept " + std::to_string(mass_));
    return;
  }
  mass_ = kg;
  changed(*this);
}

Vec3 RigidBody::center_of_mass() const {
  const btVector3& c = state_->com_offset;
  if (state_->com_manual) return state_->com_local;
  // com_offset is in metres in the object's axes; the local point divides the scale back out.
  const Vec3 s = object().node().lossy_scale();
  // An offset of 1 m at scale 2 reads back as 0.5. An axis scaled to zero is divided by 1 instead.
  return Vec3(c.x() / (s.x != 0 ? s.x : 1), c.y() / (s.y != 0 ? s.y : 1), c.z() / (s.z != 0 ? s.z : 1));
}
void RigidBody::set_center_of_mass(const Vec3& local) {
  if (!check(local, "centre of mass")) return;
  state_->com_manual = true;
  state_->com_local = local;
  changed(*this);
}
void RigidBody::reset_center_of_mass() {
  state_->com_manual = false;
  changed(*this);
}
Vec3 RigidBody::world_center_of_mass() const {
  return vec(state_->body->getCenterOfMassPosition());
}
Vec3 RigidBody::inertia_tensor() const {
  const btVector3 inv = state_->body->getInvInertiaDiagLocal();
  // Bullet stores inverse moments, with 0 for an axis that cannot be turned; that is returned as 0
  // rather than infinity. An inverse of 0.002 gives 500 kg·m².
  auto f = [](btScalar x) { return x > 0 ? 1.0f / x : 0.0f; };
  return Vec3(f(inv.x()), f(inv.y()), f(inv.z()));
}

void RigidBody::set_drag(float d) {
  if (!std::isfinite(d) || d < 0) {
    log_error("RigidBody: drag must be finite and not negative");
    return;
  }
  drag_ = d;
}
void RigidBody::set_angular_drag(float d) {
  if (!std::isfinite(d) || d < 0) {
    log_error("RigidBody: angular drag must be finite and not negative");
    return;
  }
  angular_drag_ = d;
}
void RigidBody::set_max_angular_velocity(float w) {
  if (!std::isfinite(w) || w < 0) {
    log_error("RigidBody: maximum angular velocity must be finite and not negative");
    return;
  }
  max_angular_velocity_ = w;
}
void RigidBody::set_use_gravity(bool g) {
  use_gravity_ = g;
  changed(*this);
}
void RigidBody::set_kinematic(bool k) {
  if (k == kinematic_) return;
  kinematic_ = k;
  changed(*this);
}
void RigidBody::set_continuous(bool c) {
  continuous_ = c;
  changed(*this);
}

Vec3 RigidBody::velocity() const { return vec(state_->body->getLinearVelocity()); }
void RigidBody::set_velocity(const Vec3& v) {
  if (!check(v, "velocity")) return;
  state_->body->setLinearVelocity(bt(v));
  // Setting zero does not wake the body, so code that keeps zeroing the speed lets it sleep.
  if (v != Vec3(0)) state_->body->activate(true);
}
Vec3 RigidBody::angular_velocity() const { return vec(state_->body->getAngularVelocity()); }
void RigidBody::set_angular_velocity(const Vec3& w) {
  if (!check(w, "angular velocity")) return;
  state_->body->setAngularVelocity(bt(w));
  if (w != Vec3(0)) state_->body->activate(true);
}
Vec3 RigidBody::point_velocity(const Vec3& p) const {
  const btRigidBody& b = *state_->body;
  // Linear velocity plus spin crossed with the arm from the centre of mass: at 2 rad/s about Y, a
  // point 3 m along Z gains 6 m/s along X.
  return vec(b.getVelocityInLocalPoint(bt(p) - b.getCenterOfMassPosition()));
}
Vec3 RigidBody::relative_point_velocity(const Vec3& local) const {
  return point_velocity(object().node().transform_point(local));
}
Vec3 RigidBody::position() const {
  if (!state_->in_world) return object().node().position();
  Vec3 p;
  Quat q;
  object_pose(*state_, p, q);
  return p;
}
Quat RigidBody::rotation() const {
  if (!state_->in_world) return object().node().rotation();
  Vec3 p;
  Quat q;
  object_pose(*state_, p, q);
  return q;
}

void RigidBody::move_position(const Vec3& p) {
  if (!check(p, "position")) return;
  BodyState& s = *state_;
  if (!s.in_world) {
    object().node().set_position(p);
    return;
  }
  if (kinematic_) {
    // A rotation already pending from move_rotation is kept, so both calls count when made before
    // the same step.
    const Quat r = s.has_target ? quat(s.target.getRotation()) : rotation();
    s.target = body_transform(s, p, r);
    s.has_target = true;
    return;
  }
  // A teleport: the world reads the node's new pose at the next sync and keeps the velocity.
  object().node().set_position(p);
}
void RigidBody::move_rotation(const Quat& q) {
  if (!std::isfinite(q.w) || !std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) ||
      glm::length(q) < 1e-6f) {
    log_error("RigidBody: rotation is not a finite, non-zero quaternion; ignored");
    return;
  }
  BodyState& s = *state_;
  if (!s.in_world) {
    object().node().set_rotation(glm::normalize(q));
    return;
  }
  if (kinematic_) {
    Vec3 p;
    Quat old;
    // p starts as the current origin and is replaced by the pending one, if any. The target is
    // then rebuilt around it, because turning about the origin also moves the centre of mass.
    object_pose(s, p, old);
    if (s.has_target) {
      // keep the pending position of the object origin
      const btQuaternion tq = s.target.getRotation();
      p = vec(s.target.getOrigin() - quatRotate(tq, s.com_offset));
    }
    s.target = body_transform(s, p, glm::normalize(q));
    s.has_target = true;
    return;
  }
  object().node().set_rotation(glm::normalize(q));
}

void RigidBody::add_force(const Vec3& f, ForceMode mode) {
  if (!check(f, "force")) return;
  btRigidBody& b = *state_->body;
  // Forces on a kinematic body or one outside the world are dropped without a log entry.
  if (kinematic_ || !state_->in_world) return;
  switch (mode) {
    case ForceMode::Force: b.applyCentralForce(bt(f)); break;
    // Multiplying by the mass cancels Bullet's division: 2 m/s² on 1000 kg is applied as 2000 N.
    case ForceMode::Acceleration: b.applyCentralForce(bt(f) * mass_); break;
    case ForceMode::Impulse: b.applyCentralImpulse(bt(f)); break;
    case ForceMode::VelocityChange: b.applyCentralImpulse(bt(f) * mass_); break;
  }
  // Bullet does not integrate a sleeping body, so a force has to wake it. PhysicsWheel applies its
  // forces to the Bullet body directly to avoid this.
  b.activate(true);
}
void RigidBody::add_relative_force(const Vec3& f, ForceMode mode) {
  if (!check(f, "force")) return;
  add_force(rotation() * f, mode);
}
void RigidBody::add_torque(const Vec3& t, ForceMode mode) {
  if (!check(t, "torque")) return;
  btRigidBody& b = *state_->body;
  if (kinematic_ || !state_->in_world) return;
  switch (mode) {
    case ForceMode::Force: b.applyTorque(bt(t)); break;
    case ForceMode::Impulse: b.applyTorqueImpulse(bt(t)); break;
    case ForceMode::Acceleration:
    case ForceMode::VelocityChange: {
      // An angular acceleration (or velocity change) regardless of inertia: scale by the world
      // inertia tensor.
      const btVector3 inertial = b.getInvInertiaTensorWorld().inverse() * bt(t);
      // With a moment of 500 kg·m² about the axis, 2 rad/s² becomes 1000 N·m.
      if (mode == ForceMode::Acceleration) b.applyTorque(inertial);
      else b.applyTorqueImpulse(inertial);
      break;
    }
  }
  b.activate(true);
}
void RigidBody::add_relative_torque(const Vec3& t, ForceMode mode) {
  if (!check(t, "torque")) return;
  add_torque(rotation() * t, mode);
}
void RigidBody::add_force_at_position(const Vec3& f, const Vec3& p, ForceMode mode) {
  if (!check(f, "force") || !check(p, "point")) return;
  btRigidBody& b = *state_->body;
  if (kinematic_ || !state_->in_world) return;
  const btVector3 rel = bt(p) - b.getCenterOfMassPosition();
  switch (mode) {
    case ForceMode::Force: b.applyForce(bt(f), rel); break;
    // Mass is cancelled for the linear part only; the turn this causes still depends on the
    // inertia.
    case ForceMode::Acceleration: b.applyForce(bt(f) * mass_, rel); break;
    case ForceMode::Impulse: b.applyImpulse(bt(f), rel); break;
    case ForceMode::VelocityChange: b.applyImpulse(bt(f) * mass_, rel); break;
  }
  b.activate(true);
}

bool RigidBody::is_sleeping() const {
  return state_->in_world && state_->body->getActivationState() == ISLAND_SLEEPING;
}
void RigidBody::wake_up() { state_->body->activate(true); }
void RigidBody::sleep() {
  if (!kinematic_) state_->body->setActivationState(ISLAND_SLEEPING);
}

void RigidBody::on_enable() { add_body(PhysicsWorld::of(object().engine()), *this); }
void RigidBody::on_disable() { remove_body(PhysicsWorld::of(object().engine()), *this); }
void RigidBody::on_destroy() {
  // Here the world is looked up and may be absent, in which case there is nothing to leave.
  if (auto* w = object().engine().find_service<PhysicsWorld>()) remove_body(*w, *this);
}

}  // namespace engine
