/*
 * Keeps the engine's per-frame work to the components that need it. The hook and callback flags
 * start set, and the base version of each hook clears its own flag when called, which is how a
 * component without an override drops out. Resting leaves the frame phase but keeps the flag, so
 * waking can rejoin it.
 */
#include "engine/core/component.h"

#include "engine/core/engine.h"

namespace engine {

Node& Component::node() const { return object_->node(); }
const std::string& Component::name() const { return object_->name(); }

void Component::set_enabled(bool e) {
  if (e == enabled_) return;
  enabled_ = e;
  object_->engine().component_enabled_changed(*this);
}

void Component::on_physics_step() { drop_hook(kPhysicsHook); }
void Component::on_frame() { drop_hook(kFrameHook); }
void Component::on_late_frame() { drop_hook(kLateFrameHook); }
void Component::on_interface() { drop_hook(kInterfaceHook); }
void Component::on_trigger_enter(Collider&) { callbacks_ &= ~kTriggerEnterCall; }
void Component::on_trigger_stay(Collider&) { callbacks_ &= ~kTriggerStayCall; }
void Component::on_trigger_exit(Collider&) { callbacks_ &= ~kTriggerExitCall; }
void Component::on_collision(const Collision&) { callbacks_ &= ~kCollisionCall; }

void Component::rest_frames() {
  // Once the base on_frame has run, the component is out of the phase for good and has nothing to
  // rest from.
  if (resting_ || !(hooks_ & kFrameHook)) return;
  resting_ = true;
  object_->engine().leave_phase(kFrameHook, *this);
}

void Component::wake_frames() {
  if (!resting_) return;
  resting_ = false;
  object_->engine().rejoin_frames(*this);
}

void Component::drop_hook(unsigned hook) {
  hooks_ &= ~hook;
  object_->engine().leave_phase(hook, *this);
}

bool Component::is_active_and_enabled() const {
  return enabled_ && created_ && !destroyed_ && object_->active_in_hierarchy();
}

}  // namespace engine
