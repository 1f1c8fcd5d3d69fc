// ConfigurableJoint: the component side; the world builds the Bullet constraint (see world.cpp).

#include "engine/physics/joint.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/platform/log.h"
#include "engine/physics/bridge.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/world.h"

namespace engine {

using namespace physics_detail;

// Stores the joint's settings and reports edits to the physics world without touching Bullet
// itself. Setters that take a value end in changed(), which marks the shared JointState dirty. The
// enable, disable and destroy hooks add the joint to the world or remove it.
ConfigurableJoint::ConfigurableJoint() : state_(std::make_unique<JointState>()) {
  state_->owner = this;
}
ConfigurableJoint::~ConfigurableJoint() {
  // Covers a joint that is still registered when it dies; the world is given the state alone.
  if (state_->registered) forget_joint(*state_);
}

void ConfigurableJoint::changed() {
  state_->dirty = true;
  state_->reported = false;
  // An unregistered joint only keeps its own dirty flag; a registered one also flags the world's
  // structure.
  if (state_->registered && state_->world) state_->world->impl().structure_dirty = true;
}

void ConfigurableJoint::set_connected_body(RigidBody* body) {
  connected_ = body;
  changed();
}
void ConfigurableJoint::set_anchor(const Vec3& a) {
  if (!finite(a)) {
    log_error("ConfigurableJoint: anchor must be finite");
    return;
  }
  anchor_ = a;
  changed();
}
void ConfigurableJoint::set_connected_anchor(const Vec3& a) {
  if (!finite(a)) {
    log_error("ConfigurableJoint: connected anchor must be finite");
    return;
  }
  connected_anchor_ = a;
  changed();
}
void ConfigurableJoint::set_auto_configure_connected_anchor(bool a) {
  auto_anchor_ = a;
  changed();
}
void ConfigurableJoint::set_swing_limit(float d) {
  if (!std::isfinite(d)) return log_error("ConfigurableJoint: swing limit must be finite");
  // Only the upper end is capped: 200 becomes 177, while a negative value is stored as it is.
  swing_limit_ = std::min(d, 177.0f);
  changed();
}
void ConfigurableJoint::set_twist_limit(float d) {
  if (!std::isfinite(d)) return log_error("ConfigurableJoint: twist limit must be finite");
  twist_limit_ = std::min(d, 177.0f);
  changed();
}
void ConfigurableJoint::set_enable_collision(bool c) {
  enable_collision_ = c;
  changed();
}

void ConfigurableJoint::on_enable() { add_joint(PhysicsWorld::of(object().engine()), *this); }
void ConfigurableJoint::on_disable() { remove_joint(PhysicsWorld::of(object().engine()), *this); }
void ConfigurableJoint::on_destroy() {
  // With no physics world to be found there is nothing to remove the joint from.
  if (auto* w = object().engine().find_service<PhysicsWorld>()) remove_joint(*w, *this);
}

}  // namespace engine
