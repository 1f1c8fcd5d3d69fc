#pragma once
// ConfigurableJoint: ties this object's rigid body to another one (the trailer hitch), or to a
// fixed point in the world when no connected body is set. It behaves as a ball joint: the anchor
// points stay together and the bodies swing and twist freely within the optional limits.
//
// The connected body can be set, changed or cleared at run time; the joint rebuilds before the next
// physics step. Connecting a body to itself, or a joint without a rigid body on its object, logs an
// error and the joint does nothing.

#include <memory>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace engine {

class RigidBody;
class PhysicsWorld;
namespace physics_detail { struct JointState; }

class ConfigurableJoint : public Component {
 public:
  ConfigurableJoint();
  ~ConfigurableJoint() override;

  RigidBody* connected_body() const { return connected_.get(); }
  void set_connected_body(RigidBody* body);
  // The joint point in this object's local space, metres.
  const Vec3& anchor() const { return anchor_; }
  void set_anchor(const Vec3& local);
  // The joint point in the connected body's local space (in world space without a body). With
  // auto_configure_connected_anchor on (the default) it is taken from where the anchor is when the
  // bodies are connected.
  const Vec3& connected_anchor() const { return connected_anchor_; }
  void set_connected_anchor(const Vec3& local);
  bool auto_configure_connected_anchor() const { return auto_anchor_; }
  void set_auto_configure_connected_anchor(bool a);

  // Limits in degrees; 0 or less means free. Swing is the angle between the two bodies' forward
  // (+Z) axes, twist the rotation about it.
  float swing_limit() const { return swing_limit_; }
  void set_swing_limit(float degrees);
  float twist_limit() const { return twist_limit_; }
  void set_twist_limit(float degrees);
  // Whether the two joined bodies collide with each other (off by default).
  bool enable_collision() const { return enable_collision_; }
  void set_enable_collision(bool c);

  void on_enable() override;
  void on_disable() override;
  void on_destroy() override;

  physics_detail::JointState* state() const { return state_.get(); }

 private:
  friend class PhysicsWorld;
  void changed();

  std::unique_ptr<physics_detail::JointState> state_;
  Ref<RigidBody> connected_;
  Vec3 anchor_{0, 0, 0};
  Vec3 connected_anchor_{0, 0, 0};
  bool auto_anchor_ = true;
  float swing_limit_ = 0.0f;
  float twist_limit_ = 0.0f;
  bool enable_collision_ = false;
};

}  // namespace engine
