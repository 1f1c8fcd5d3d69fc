#pragma once
// Component: a piece of behaviour or data attached to a scene object. The engine calls the
// lifecycle hooks below; a component overrides the ones it needs.
//
// Order, per component and in creation order within each phase:
//   on_create   once, when its object is first active in the hierarchy (an object created
//               inactive is created for its components when it is first activated)
//   on_enable   each time it becomes enabled on an active object
//   on_start    once, before the first frame after it was first enabled
//   on_physics_step / on_frame / on_late_frame   while enabled on an active object
//   on_disable  each time it stops being enabled or its object is deactivated
//   on_destroy  once, when the component or its object is destroyed (only if created)
// Trigger and collision hooks go to the components of the object that owns the rigid body
// (and of the trigger's object).

#include <string>

#include "engine/core/ref.h"

namespace engine {

class SceneObject;
class Node;
class Collider;
struct Collision;

class Component : public Object {
 public:
  ~Component() override = default;

  SceneObject& object() const { return *object_; }
  Node& node() const;
  const std::string& name() const;

  // A disabled component gets no per-frame or per-step calls. Changing it on an active object
  // calls on_enable / on_disable at once.
  bool enabled() const { return enabled_; }
  void set_enabled(bool e);
  // Enabled, created, and its object active in the hierarchy.
  bool is_active_and_enabled() const;

  template <class T> T* get_component() const;
  // True from the moment the engine starts destroying it.
  bool being_destroyed() const { return destroyed_; }
  bool started() const { return started_; }

  virtual void on_create() {}
  virtual void on_enable() {}
  virtual void on_start() {}
  // The engine calls these only on components that override them: the base versions tell the
  // engine so on their first call, and it leaves the component out of that phase from then on
  // (a city of static scenery costs nothing per frame). An override should not call them.
  virtual void on_physics_step();
  virtual void on_frame();
  virtual void on_late_frame();
  virtual void on_disable() {}
  virtual void on_destroy() {}
  // The contact callbacks, likewise: the physics hands them only to components that override
  // them (answers() below), so that a car inside a trigger, whose dozens of components mostly
  // don't care, costs a stay a step for the few that do.
  virtual void on_trigger_enter(Collider& other);
  virtual void on_trigger_stay(Collider& other);
  virtual void on_trigger_exit(Collider& other);
  virtual void on_collision(const Collision& collision);
  // Its object, or an ancestor of it, was just moved under another parent (colliders join the
  // rigid body above them so).
  virtual void on_parent_changed() {}
  // The interface pass, once per drawn frame after the world has been drawn (only on components
  // that override it, as with on_frame).
  virtual void on_interface();

  // A component that overrides on_frame but has nothing to do for a while (an idle particle
  // system) rests: it gets no on_frame calls, and costs a frame nothing, until wake_frames() or
  // its object's SceneObject::wake_frames(). A component woken before a phase starts gets that
  // phase's call; one woken during the frame phase gets its first call in the next frame.
  void rest_frames();
  void wake_frames();
  bool resting() const { return resting_; }

  // Which contact callback a component may answer: all of them until the base version of one has
  // run, which does nothing and tells that the component does not override it.
  static constexpr unsigned kTriggerEnterCall = 1, kTriggerStayCall = 2, kTriggerExitCall = 4, kCollisionCall = 8;
  bool answers(unsigned callback) const { return (callbacks_ & callback) != 0; }

 private:
  friend class SceneObject;
  friend class Engine;
  SceneObject* object_ = nullptr;
  bool enabled_ = true;
  bool created_ = false;     // on_create has run
  bool enabled_called_ = false;  // on_enable has run without a matching on_disable
  bool started_ = false;     // on_start has run
  bool destroyed_ = false;   // being destroyed: no more calls
  bool awaiting_build_ = false;  // added inside a build scope that has not ended yet
  bool resting_ = false;     // out of the frame phase until woken (rest_frames)
  std::uint64_t order_ = 0;  // creation order
  // The per-step and per-frame hooks this component really has (cleared on the first call of
  // the base version).
  static constexpr unsigned kPhysicsHook = 1, kFrameHook = 2, kLateFrameHook = 4, kInterfaceHook = 8;
  unsigned hooks_ = kPhysicsHook | kFrameHook | kLateFrameHook | kInterfaceHook;
  unsigned callbacks_ = kTriggerEnterCall | kTriggerStayCall | kTriggerExitCall | kCollisionCall;
  void drop_hook(unsigned hook);
};

}  // namespace engine
