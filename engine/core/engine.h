#pragma once
// Engine: one running game. It owns the scene objects, runs the frame loop and the lifecycle,
// schedules routines, loads scenes and hands the platform's results to the main thread.
//
// The frame, in order:
//   1. physics steps, as many as the accumulated scaled time allows; each step runs
//      on_physics_step, then every system's physics step (the Bullet step and its trigger and
//      collision callbacks), then routines waiting for a physics step
//   2. on_start of components enabled since the last frame
//   3. input events, interface clicks and work posted from platform threads
//   4. on_frame
//   5. routines whose waits have elapsed
//   6. on_late_frame
//   7. drawing and the interface pass (systems)
//   8. end-of-frame routines
//   9. destruction of objects and components marked by destroy()
//  10. a requested scene load
//
// Game code reaches the current engine through the free functions at the bottom of this file.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <map>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/preferences.h"
#include "engine/core/scene_object.h"
#include "engine/core/template.h"
#include "engine/time/frame_timing.h"
#include "engine/time/scheduler.h"
#include "engine/time/time.h"

namespace engine {

class Input;
struct Lighting;

// A platform or engine service that joins the frame (physics world, audio mixer, window).
class System {
 public:
  virtual ~System() = default;
  virtual void physics_step(float /*dt*/) {}
  virtual void frame_input() {}  // phase 3: deliver input and clicks
  virtual void draw() {}         // phase 7
  virtual void end_frame() {}    // after destruction and scene load
  virtual void scene_unloading() {}
};

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine game code talks to: the one made last, or the one a CurrentScope names. Games run
  // one; a new engine is current until it is destroyed, then the one before it is again.
  static Engine& current();
  static Engine* current_or_null();
  // Makes `e` the current engine until the scope ends, then the one before it again: for a
  // program that keeps two engines and steps them in turn (a bench comparing two worlds step by
  // step). Engines are still destroyed in the reverse order of their making, outside any scope.
  class CurrentScope {
   public:
    explicit CurrentScope(Engine& e);
    ~CurrentScope();
    CurrentScope(const CurrentScope&) = delete;
    CurrentScope& operator=(const CurrentScope&) = delete;

   private:
    Engine* previous_;
  };

  // --- objects ---
  SceneObject& create_object(std::string name, SceneObject* parent = nullptr);
  SceneObject& spawn(const Template& t, const Vec3& position, const Quat& rotation,
                     SceneObject* parent = nullptr);
  // Marks an object (with its children) or a component for removal at the end of the frame, or
  // at the end of the first frame after `delay` seconds of scaled time.
  void destroy(SceneObject& object, float delay = 0.0f);
  void destroy(Component& component, float delay = 0.0f);
  // The object (a root object: its children come along) survives scene loads.
  void keep_across_loads(SceneObject& object);

  // Tag and type look-ups answer from indexes kept current as objects come, go and change tag,
  // so their cost follows the number of matches, not the size of the scene. Inactive objects
  // (and, unless include_inactive, the components on them) are never found; components being
  // destroyed are skipped; results come in creation order.
  SceneObject* find_with_tag(const std::string& tag) const;
  std::vector<SceneObject*> find_all_with_tag(const std::string& tag) const;
  // First active object with that name, in creation order.
  SceneObject* find(const std::string& name) const;
  std::vector<SceneObject*> find_all(const std::string& name, bool include_inactive = false) const;

  template <class T> T* find_component(bool include_inactive = false) const {
    for (Component* c : components_of<T>())
      if (!c->destroyed_ && (include_inactive || c->object_->active_in_hierarchy())) return as<T>(c);
    return nullptr;
  }
  template <class T> std::vector<T*> find_components(bool include_inactive = false) const {
    std::vector<T*> out;
    for (Component* c : components_of<T>())
      if (!c->destroyed_ && (include_inactive || c->object_->active_in_hierarchy())) out.push_back(as<T>(c));
    return out;
  }
  // Calls fn(T&) for each component find_components<T>() would return, without the copy. fn may
  // add components (those of type T added meanwhile are not visited) but must not load a scene.
  template <class T, class Fn> void for_each_component(Fn&& fn, bool include_inactive = false) const {
    const std::vector<Component*>& list = components_of<T>();
    const std::size_t n = list.size();
    for (std::size_t i = 0; i < n; ++i) {
      Component* c = list[i];
      if (!c->destroyed_ && (include_inactive || c->object_->active_in_hierarchy())) fn(*as<T>(c));
    }
  }
  // Runs on_interface() of every started, active and enabled component that overrides it, in
  // creation order (the interface pass calls it once per drawn frame).
  void run_interface();
  const std::vector<std::unique_ptr<SceneObject>>& objects() const { return objects_; }

  // --- scenes ---
  // Loads at the end of the current frame.
  void load_scene(int build_index);
  // Loads right away (start-up, tests). Unknown index: logs an error and returns false.
  // Either load starts the new scene from the default lighting().
  bool load_scene_now(int build_index);
  int scene_index() const { return scene_index_; }
  bool scene_load_pending() const { return pending_scene_ >= 0; }

  // --- the frame ---
  void frame(float unscaled_dt);
  TimeState& time() { return time_; }
  const TimeState& time() const { return time_; }
  Scheduler& scheduler() { return scheduler_; }
  // The wall-clock time of each frame's physics part, for those who watch it.
  FrameTiming& frame_timing() { return frame_timing_; }

  // --- services ---
  void add_system(System* s);
  void remove_system(System* s);
  Input& input() { return *input_; }
  Lighting& lighting() { return *lighting_; }
  Preferences& prefs() { return *prefs_; }
  // Use another store (the SQLite one); the engine does not own it. nullptr: back to memory.
  void set_prefs(Preferences* p) { prefs_ = p ? p : &memory_prefs_; }
  // One shared service of type T per engine (the physics world, the audio mixer), made on first
  // use as T(Engine&) and destroyed with the engine after every object. A service that joins the
  // frame registers itself with add_system() in its constructor and removes itself in its
  // destructor.
  template <class T> T& service() {
    // Components ask for their services every step: a per-type slot answers without the map.
    const std::size_t slot = service_slot<T>();
    if (slot < service_cache_.size() && service_cache_[slot]) return *static_cast<T*>(service_cache_[slot]);
    const std::type_index key(typeid(T));
    auto it = services_.find(key);
    if (it == services_.end()) it = services_.emplace(key, std::make_shared<T>(*this)).first;
    if (!tearing_down_) {
      if (slot >= service_cache_.size()) service_cache_.resize(slot + 1, nullptr);
      service_cache_[slot] = it->second.get();
    }
    return *static_cast<T*>(it->second.get());
  }
  template <class T> T* find_service() const {
    auto it = services_.find(std::type_index(typeid(T)));
    return it == services_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  // Runs fn on the main thread in phase 3 of the next frame. Safe to call from any thread.
  void post(std::function<void()> fn);

  // A build scope defers lifecycle calls until the whole hierarchy is built (scene builders,
  // spawns). Nested scopes are fine.
  struct BuildScope {
    explicit BuildScope(Engine& e);
    ~BuildScope();
    Engine& engine;
  };

 private:
  friend class SceneObject;
  friend class Component;

  void attach_component(SceneObject& o, std::unique_ptr<Component> c);
  void activation_changed(SceneObject& root, bool was_active);
  void run_create_enable(const std::vector<Component*>& comps);
  void component_enabled_changed(Component& c);
  void disable_component(Component& c);
  void run_physics_steps();
  void run_starts();
  void run_destruction();
  void destroy_now(SceneObject& o);
  void destroy_component_now(Component& c);
  void unload_scene_objects();
  void flush_pending_creates();
  void purge();

  std::vector<std::unique_ptr<SceneObject>> objects_;
  std::vector<Component*> components_;  // every live component, creation order
  // The components of each per-step or per-frame phase, in creation order: those started and
  // enabled on an active object that override the phase's hook (or have not yet shown that they
  // do not). A component joins at its start, or when it is enabled again after it, and leaves
  // when it is disabled, its object switched off, or its hook turns out to be the base one, so a
  // city's switched-off activities and scenery cost a frame nothing.
  // An entry whose component has left the phase is emptied in place, found by its creation order
  // without touching any component (and filled again if it comes back), and the holes are
  // squeezed out at the start of a phase once there are many: with thousands of components a
  // one-shot sound coming and going costs what it costs, not a walk over every component of the
  // scene.
  // An entry holds what the walk needs to make the call, so that a walk over thousands of
  // components reads one array and touches no component it does not call: the entry exists
  // only while its component is started, enabled on an active object and not being destroyed
  // (every change of those empties or fills it), and it carries the function the call lands in.
  using PhaseCall = void (*)(Component*);
  struct PhaseEntry {
    std::uint64_t order;
    Component* component;  // nullptr: left the phase
    PhaseCall call;        // the component's own hook for the phase
  };
  static PhaseCall phase_call(Component& c, unsigned hook);
  std::vector<PhaseEntry> physics_list_, frame_list_, late_list_, interface_list_;
  // Each list's holes (entries of components that left it), squeezed out list by list.
  std::size_t physics_holes_ = 0, frame_holes_ = 0, late_holes_ = 0, interface_holes_ = 0;
  std::size_t& holes_of(const std::vector<PhaseEntry>& list);
  // The list being walked and the walker's place in it: a component that joins before that place
  // moves it on, so that nothing is called twice or skipped.
  struct Walk {
    std::vector<PhaseEntry>* list = nullptr;
    std::size_t at = 0;
  } walk_;
  template <class Call> void walk_phase(std::vector<PhaseEntry>& list, Call call);
  std::vector<PhaseEntry>& phase_list(unsigned hook);
  void refresh_phase_lists();
  void join_phases(Component& c);
  void join_phase(Component& c, unsigned hook);  // one list; joins only what may be in it
  // Many at once (the components of a spawn, at their start): one pass over each list.
  void join_phases_together(std::vector<Component*>& comps);
  void leave_phase(unsigned hook, const Component& c);
  // Woken components (Component::wake_frames) go back into the frame list, in creation order, at
  // the start of the next phase: never in the middle of a walk over the list.
  void rejoin_frames(Component& c);
  std::vector<Component*> rejoining_;
  // Objects and components expired since the last purge (each once).
  std::vector<Component*> expired_components_;
  std::vector<SceneObject*> expired_objects_;
  // Per queried type T (by type_slot<T>()): every live component that is a T, in creation
  // order, built on the first query for T and then kept current by attach_component and purge.
  struct TypeList {
    bool (*matches)(const Component*) = nullptr;
    std::vector<Component*> list;
  };
  // Held by pointer: a first query for a new type during a walk over another's list must not move it.
  mutable std::vector<std::unique_ptr<TypeList>> type_lists_;
  // Per dynamic type of component: whether it is a T for each slot (-1: not yet known), so that
  // attaching a component costs one look-up, not a cast per indexed type.
  mutable std::unordered_map<std::type_index, std::vector<signed char>> kind_matches_;
  const std::vector<Component*>& indexed(std::size_t slot, bool (*matches)(const Component*)) const;
  void index_component(Component* c);
  static std::size_t next_type_slot();
  template <class T> static std::size_t type_slot() {
    static const std::size_t slot = next_type_slot();
    return slot;
  }
  template <class T> static bool is_a(const Component* c) { return dynamic_cast<const T*>(c) != nullptr; }
  template <class T> const std::vector<Component*>& components_of() const {
    const std::size_t slot = type_slot<T>();
    if (slot < type_lists_.size() && type_lists_[slot]) return type_lists_[slot]->list;
    return indexed(slot, &is_a<T>);
  }
  template <class T> static T* as(Component* c) {
    if constexpr (std::is_base_of_v<Component, T>) return static_cast<T*>(c);
    else return dynamic_cast<T*>(c);
  }
  // Objects by tag, each list in creation order.
  std::unordered_map<std::string, std::vector<SceneObject*>> tagged_;
  void retag(SceneObject& o, const std::string& old_tag);
  void unindex_dead_objects(const std::vector<SceneObject*>& dead);
  std::vector<Component*> pending_create_;
  std::vector<Component*> pending_start_;
  struct PendingDestroy {
    Object* target;
    Liveness life;
    bool is_object;
    double due;
  };
  std::vector<PendingDestroy> pending_destroy_;
  std::vector<System*> systems_;
  std::map<std::type_index, std::shared_ptr<void>> services_;
  std::vector<void*> service_cache_;  // by service_slot<T>(); cleared before the services go
  bool tearing_down_ = false;
  static std::size_t next_service_slot();
  template <class T> static std::size_t service_slot() {
    static const std::size_t slot = next_service_slot();
    return slot;
  }
  std::mutex post_mutex_;
  std::vector<std::function<void()>> posted_;
  Scheduler scheduler_;
  TimeState time_;
  FrameTiming frame_timing_;
  std::unique_ptr<Input> input_;
  std::unique_ptr<Lighting> lighting_;
  MemoryPreferences memory_prefs_;
  Preferences* prefs_ = &memory_prefs_;
  double physics_accumulator_ = 0.0;
  int build_depth_ = 0;
  int scene_index_ = -1;
  int pending_scene_ = -1;
  std::uint64_t next_order_ = 1;
  bool needs_purge_ = false;
  Engine* previous_ = nullptr;
};

// --- free functions on the current engine ---
SceneObject& create_object(std::string name, SceneObject* parent = nullptr);
SceneObject& spawn(const Template& t, const Vec3& position, const Quat& rotation,
                   SceneObject* parent = nullptr);
void destroy(SceneObject& object, float delay = 0.0f);
void destroy(Component& component, float delay = 0.0f);
void keep_across_loads(SceneObject& object);
SceneObject* find_with_tag(const std::string& tag);
std::vector<SceneObject*> find_all_with_tag(const std::string& tag);
SceneObject* find_object(const std::string& name);
template <class T> T* find_component(bool include_inactive = false) {
  return Engine::current().find_component<T>(include_inactive);
}
template <class T> std::vector<T*> find_components(bool include_inactive = false) {
  return Engine::current().find_components<T>(include_inactive);
}
void load_scene(int build_index);
int scene_index();
Preferences& prefs();
Input& input();

}  // namespace engine
