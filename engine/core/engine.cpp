#include "engine/core/engine.h"

#include <algorithm>
#include <atomic>
#include <cassert>

#include "engine/core/scenes.h"
#include "engine/input/input.h"
#include "engine/platform/log.h"
#include "engine/render/lighting.h"

namespace engine {

namespace {
Engine* g_current = nullptr;

// Every object of the subtree in pre-order (the root first, children in child order).
void collect_subtree(SceneObject& root, std::vector<SceneObject*>& out) {
  out.push_back(&root);
  for (Node* ch : root.node().children()) collect_subtree(ch->object(), out);
}
}  // namespace

Engine::Engine()
    : input_(std::make_unique<Input>()), lighting_(std::make_unique<Lighting>()) {
  previous_ = g_current;
  g_current = this;
}

Engine::~Engine() {
  // Tear down without calling game hooks in an order that could touch freed objects: first every
  // routine, then the objects.
  scheduler_.clear();
  for (auto& o : objects_) o->node().set_parent(nullptr, false);
  components_.clear();
  physics_list_.clear();
  frame_list_.clear();
  late_list_.clear();
  interface_list_.clear();
  type_lists_.clear();
  tagged_.clear();
  objects_.clear();
  tearing_down_ = true;
  service_cache_.clear();
  services_.clear();
  g_current = previous_;
}

std::size_t Engine::next_service_slot() {
  static std::atomic<std::size_t> next{0};
  return next++;
}

std::size_t Engine::next_type_slot() {
  static std::atomic<std::size_t> next{0};
  return next++;
}

Engine& Engine::current() {
  assert(g_current && "no engine is running");
  return *g_current;
}
Engine* Engine::current_or_null() { return g_current; }

Engine::CurrentScope::CurrentScope(Engine& e) : previous_(g_current) { g_current = &e; }
Engine::CurrentScope::~CurrentScope() { g_current = previous_; }

// --- build scopes -------------------------------------------------------------------------------

Engine::BuildScope::BuildScope(Engine& e) : engine(e) { ++engine.build_depth_; }
Engine::BuildScope::~BuildScope() {
  if (--engine.build_depth_ == 0) engine.flush_pending_creates();
}

void Engine::flush_pending_creates() {
  std::vector<Component*> batch;
  batch.swap(pending_create_);
  for (Component* c : batch) c->awaiting_build_ = false;
  run_create_enable(batch);
}

// --- objects ------------------------------------------------------------------------------------

SceneObject& Engine::create_object(std::string name, SceneObject* parent) {
  auto obj = std::make_unique<SceneObject>(*this, std::move(name));
  SceneObject& ref = *obj;
  ref.order_ = next_order_++;
  ref.scene_index_ = scene_index_;
  objects_.push_back(std::move(obj));
  tagged_[ref.tag_].push_back(&ref);  // the newest object: the end of its tag's list
  if (parent) {
    ref.node().set_parent(&parent->node(), false);
    if (parent->node().root().object().kept_) ref.scene_index_ = -1;
  }
  return ref;
}

SceneObject& Engine::spawn(const Template& t, const Vec3& position, const Quat& rotation,
                           SceneObject* parent) {
  BuildScope scope(*this);
  SceneObject& root = create_object(t.name);
  root.node().set_position_and_rotation(position, rotation);
  if (parent) root.node().set_parent(&parent->node(), true);
  if (t.build) t.build(root);
  return root;
}

void Engine::attach_component(SceneObject& o, std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->object_ = &o;
  raw->order_ = next_order_++;
  o.components_.push_back(std::move(c));
  components_.push_back(raw);
  index_component(raw);
  if (build_depth_ > 0) {
    raw->awaiting_build_ = true;
    pending_create_.push_back(raw);
  } else if (o.active_in_hierarchy()) {
    run_create_enable({raw});
  }
}

void Engine::run_create_enable(const std::vector<Component*>& comps) {
  // All creations of the batch first, then all enablings, each in creation order.
  std::vector<Liveness> lives;
  lives.reserve(comps.size());
  for (Component* c : comps) lives.push_back(c->liveness());
  for (std::size_t i = 0; i < comps.size(); ++i) {
    Component* c = comps[i];
    if (!lives[i].alive() || c->destroyed_ || c->created_ || c->awaiting_build_) continue;
    if (!c->object_->active_in_hierarchy()) continue;
    c->created_ = true;
    c->on_create();
  }
  for (std::size_t i = 0; i < comps.size(); ++i) {
    Component* c = comps[i];
    if (!lives[i].alive() || c->destroyed_ || !c->created_ || !c->enabled_ || c->enabled_called_) continue;
    if (!c->object_->active_in_hierarchy()) continue;
    c->enabled_called_ = true;
    join_phases(*c);  // at once if it started before; otherwise at its start
    c->on_enable();
    if (!c->started_) pending_start_.push_back(c);
  }
}

void Engine::disable_component(Component& c) {
  if (!c.enabled_called_) return;
  c.enabled_called_ = false;
  for (unsigned hook : {Component::kPhysicsHook, Component::kFrameHook, Component::kLateFrameHook,
                        Component::kInterfaceHook})
    if (c.hooks_ & hook) leave_phase(hook, c);
  c.on_disable();
}

void Engine::component_enabled_changed(Component& c) {
  if (c.destroyed_ || c.awaiting_build_) return;
  if (c.enabled_) {
    if (c.object_->active_in_hierarchy()) run_create_enable({&c});
  } else {
    disable_component(c);
  }
}

void Engine::activation_changed(SceneObject& root, bool was_active) {
  const bool now_active = root.active_in_hierarchy();
  if (now_active == was_active) return;
  // Objects below an inactive child do not change state: gather only the part of the subtree
  // whose activity follows the root.
  std::vector<SceneObject*> changed;
  std::vector<SceneObject*> stack{&root};
  while (!stack.empty()) {
    SceneObject* o = stack.back();
    stack.pop_back();
    if (o != &root && !o->active_self_) continue;
    changed.push_back(o);
    const auto& ch = o->node().children();
    for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(&(*it)->object());
  }
  std::vector<Component*> comps;
  for (SceneObject* o : changed)
    for (auto& c : o->components_) comps.push_back(c.get());
  if (now_active) {
    run_create_enable(comps);
  } else {
    for (Component* c : comps) {
      if (c->destroyed_) continue;
      disable_component(*c);
      if (auto* b = dynamic_cast<Behaviour*>(c)) scheduler_.stop_all(*b);
    }
  }
}

void Engine::destroy(SceneObject& object, float delay) {
  pending_destroy_.push_back({&object, object.liveness(), true, time_.time + delay});
  if (delay <= 0.0f) object.destroy_marked_ = true;
}

void Engine::destroy(Component& component, float delay) {
  pending_destroy_.push_back({&component, component.liveness(), false, time_.time + delay});
}

void Engine::keep_across_loads(SceneObject& object) {
  SceneObject& root = object.node().root().object();
  root.kept_ = true;
  std::vector<SceneObject*> all;
  collect_subtree(root, all);
  for (SceneObject* o : all) o->scene_index_ = -1;
}

void Engine::destroy_now(SceneObject& o) {
  if (!o.alive()) return;
  std::vector<SceneObject*> all;
  collect_subtree(o, all);
  std::vector<Liveness> lives;
  for (SceneObject* s : all) lives.push_back(s->liveness());
  // Disable, then destroy, every created component of the subtree.
  for (SceneObject* s : all)
    for (auto& c : s->components_) {
      disable_component(*c);
      if (auto* b = dynamic_cast<Behaviour*>(c.get())) scheduler_.stop_all(*b);
    }
  for (SceneObject* s : all)
    for (auto& c : s->components_) {
      if (c->destroyed_) continue;
      c->destroyed_ = true;
      if (c->created_) c->on_destroy();
      if (auto* b = dynamic_cast<Behaviour*>(c.get())) scheduler_.stop_all(*b);
    }
  o.node().set_parent(nullptr, false);
  for (SceneObject* s : all) {
    for (auto& c : s->components_)
      if (c->alive()) {
        c->expire();
        expired_components_.push_back(c.get());
      }
    if (s->alive()) expired_objects_.push_back(s);
    s->expire();
  }
  needs_purge_ = true;
}

void Engine::destroy_component_now(Component& c) {
  if (!c.alive() || c.destroyed_) return;
  disable_component(c);
  c.destroyed_ = true;
  if (auto* b = dynamic_cast<Behaviour*>(&c)) scheduler_.stop_all(*b);
  if (c.created_) c.on_destroy();
  c.expire();
  expired_components_.push_back(&c);
  needs_purge_ = true;
}

void Engine::refresh_phase_lists() {
  if (!rejoining_.empty()) {
    // A disabled one joins when it is enabled again.
    for (Component* c : rejoining_) join_phase(*c, Component::kFrameHook);
    rejoining_.clear();
  }
  // Squeezed only between phases (a phase walks its list by index), and each list once its holes
  // are a good share of it: the short per-step and per-frame lists that every frame walks are not
  // kept waiting on the interface list, which a headless run never walks or empties.
  if (walk_.list) return;
  for (auto* list : {&physics_list_, &frame_list_, &late_list_, &interface_list_}) {
    std::size_t& holes = holes_of(*list);
    if (holes < 16 || holes * 4 < list->size()) continue;
    std::erase_if(*list, [](const PhaseEntry& e) { return e.component == nullptr; });
    // Most of a scene's components leave every phase on their first frame: give the room back.
    if (list->capacity() > 2 * list->size() + 64) list->shrink_to_fit();
    holes = 0;
  }
}

std::size_t& Engine::holes_of(const std::vector<PhaseEntry>& list) {
  return &list == &physics_list_ ? physics_holes_
         : &list == &frame_list_ ? frame_holes_
         : &list == &late_list_  ? late_holes_
                                 : interface_holes_;
}

namespace {
// The entry of a component in a list kept in creation order, or nullptr.
template <class List, class OrderOf>
auto* entry_of(List& list, std::uint64_t order, OrderOf order_of) {
  auto it = std::lower_bound(list.begin(), list.end(), order,
                             [&](const auto& e, std::uint64_t o) { return order_of(e) < o; });
  return (it != list.end() && order_of(*it) == order) ? &*it : nullptr;
}
}  // namespace

std::vector<Engine::PhaseEntry>& Engine::phase_list(unsigned hook) {
  return hook == Component::kPhysicsHook     ? physics_list_
         : hook == Component::kFrameHook     ? frame_list_
         : hook == Component::kLateFrameHook ? late_list_
                                             : interface_list_;
}

Engine::PhaseCall Engine::phase_call(Component& c, unsigned hook) {
#if defined(__GNUC__) && !defined(__clang__)
  // GCC's bound member function extraction: the address of the override this component's
  // dynamic type has, read from its vtable once here instead of at every call (and so without
  // touching the component's first cache line at every call). It takes the component as a
  // Component*, any adjustment of `this` included.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
  switch (hook) {
    case Component::kPhysicsHook: return reinterpret_cast<PhaseCall>(c.*(&Component::on_physics_step));
    case Component::kFrameHook: return reinterpret_cast<PhaseCall>(c.*(&Component::on_frame));
    case Component::kLateFrameHook: return reinterpret_cast<PhaseCall>(c.*(&Component::on_late_frame));
    default: return reinterpret_cast<PhaseCall>(c.*(&Component::on_interface));
  }
#pragma GCC diagnostic pop
#else
  // Elsewhere, an ordinary virtual call.
  (void)c;
  switch (hook) {
    case Component::kPhysicsHook: return [](Component* x) { x->on_physics_step(); };
    case Component::kFrameHook: return [](Component* x) { x->on_frame(); };
    case Component::kLateFrameHook: return [](Component* x) { x->on_late_frame(); };
    default: return [](Component* x) { x->on_interface(); };
  }
#endif
}

void Engine::join_phases(Component& c) {
  for (unsigned hook : {Component::kPhysicsHook, Component::kFrameHook, Component::kLateFrameHook,
                        Component::kInterfaceHook})
    join_phase(c, hook);
}

void Engine::join_phase(Component& c, unsigned hook) {
  // Not before its start: the walks never look at a component to see whether it has started.
  if (!c.started_ || c.destroyed_ || !c.enabled_called_) return;
  if (!(c.hooks_ & hook)) return;
  if (hook == Component::kFrameHook && c.resting_) return;  // back with wake_frames
  auto& list = phase_list(hook);
  // Mostly the newest component, at the end; or one coming back, into the hole it left.
  auto it = (list.empty() || list.back().order < c.order_)
                ? list.end()
                : std::lower_bound(list.begin(), list.end(), c.order_,
                                   [](const PhaseEntry& e, std::uint64_t o) { return e.order < o; });
  if (it != list.end() && it->order == c.order_) {
    if (!it->component) {
      it->component = &c;
      it->call = phase_call(c, hook);
      if (std::size_t& holes = holes_of(list); holes > 0) --holes;
    }
    return;
  }
  const auto at = static_cast<std::size_t>(it - list.begin());
  list.insert(it, PhaseEntry{c.order_, &c, phase_call(c, hook)});
  if (walk_.list == &list && at <= walk_.at) ++walk_.at;
}

void Engine::rejoin_frames(Component& c) {
  if (std::find(rejoining_.begin(), rejoining_.end(), &c) == rejoining_.end()) rejoining_.push_back(&c);
}

void Engine::leave_phase(unsigned hook, const Component& c) {
  auto& list = phase_list(hook);
  if (PhaseEntry* e = entry_of(list, c.order_, [](const PhaseEntry& x) { return x.order; }); e && e->component == &c) {
    e->component = nullptr;
    ++holes_of(list);
  }
}

template <class Call> void Engine::walk_phase(std::vector<PhaseEntry>& list, Call call) {
  const Walk outer = walk_;
  walk_ = {&list, 0};
  for (; walk_.at < list.size(); ++walk_.at) {
    const PhaseEntry e = list[walk_.at];  // the call may grow the list
    if (e.component) call(e);
  }
  walk_ = outer;
}

// --- indexes ------------------------------------------------------------------------------------

const std::vector<Component*>& Engine::indexed(std::size_t slot, bool (*matches)(const Component*)) const {
  if (slot >= type_lists_.size()) type_lists_.resize(slot + 1);
  if (!type_lists_[slot]) type_lists_[slot] = std::make_unique<TypeList>();
  TypeList& t = *type_lists_[slot];
  t.matches = matches;
  t.list.clear();
  for (Component* c : components_)
    if (c->alive() && matches(c)) t.list.push_back(c);
  return t.list;
}

void Engine::index_component(Component* c) {
  if (type_lists_.empty()) return;
  std::vector<signed char>& known = kind_matches_[std::type_index(typeid(*c))];
  if (known.size() < type_lists_.size()) known.resize(type_lists_.size(), -1);
  for (std::size_t slot = 0; slot < type_lists_.size(); ++slot) {
    if (!type_lists_[slot]) continue;
    TypeList& t = *type_lists_[slot];
    if (known[slot] < 0) known[slot] = t.matches(c) ? 1 : 0;
    // Creation order is attach order: the newest component goes at the end.
    if (known[slot]) t.list.push_back(c);
  }
}

void Engine::retag(SceneObject& o, const std::string& old_tag) {
  if (o.order_ == 0) return;  // not one of this engine's objects
  if (auto it = tagged_.find(old_tag); it != tagged_.end()) {
    auto& list = it->second;
    // Objects are mostly tagged right after they are made: look from the end.
    for (auto r = list.rbegin(); r != list.rend(); ++r)
      if (*r == &o) {
        list.erase(std::next(r).base());
        break;
      }
    if (list.empty()) tagged_.erase(it);
  }
  auto& list = tagged_[o.tag_];
  const auto at = std::upper_bound(list.begin(), list.end(), o.order_,
                                   [](std::uint64_t order, const SceneObject* x) { return order < x->order_; });
  list.insert(at, &o);
}

void Engine::unindex_dead_objects(const std::vector<SceneObject*>& dead) {
  for (SceneObject* o : dead) {
    auto it = tagged_.find(o->tag_);
    if (it == tagged_.end()) continue;
    auto& list = it->second;
    if (SceneObject** e = entry_of(list, o->order_, [](const SceneObject* x) { return x->order_; }); e && *e == o)
      list.erase(list.begin() + (e - list.data()));
    if (list.empty()) tagged_.erase(it);
  }
}

void Engine::purge() {
  if (!needs_purge_) return;
  needs_purge_ = false;
  std::vector<Component*> dead_comps;
  std::vector<SceneObject*> dead_objects;
  dead_comps.swap(expired_components_);
  dead_objects.swap(expired_objects_);
  // Everything below is found by creation order while the expired ones are still in memory; the
  // frees come last.
  for (Component* c : dead_comps)
    for (unsigned hook : {Component::kPhysicsHook, Component::kFrameHook, Component::kLateFrameHook,
                          Component::kInterfaceHook})
      leave_phase(hook, *c);
  if (!rejoining_.empty())
    std::erase_if(rejoining_, [&](Component* c) {
      return std::find(dead_comps.begin(), dead_comps.end(), c) != dead_comps.end();
    });
  std::vector<std::size_t> holes;
  for (Component* c : dead_comps)
    if (Component** e = entry_of(components_, c->order_, [](const Component* x) { return x->order_; }); e && *e == c)
      holes.push_back(static_cast<std::size_t>(e - components_.data()));
  for (std::size_t i : holes) components_[i] = nullptr;
  std::erase(components_, nullptr);
  for (auto& t : type_lists_) {
    if (!t) continue;
    holes.clear();
    for (Component* c : dead_comps)
      if (Component** e = entry_of(t->list, c->order_, [](const Component* x) { return x->order_; }); e && *e == c)
        holes.push_back(static_cast<std::size_t>(e - t->list.data()));
    for (std::size_t i : holes) t->list[i] = nullptr;
    if (!holes.empty()) std::erase(t->list, nullptr);
  }
  auto dead_comp = [](Component* c) { return !c->alive(); };
  pending_start_.erase(std::remove_if(pending_start_.begin(), pending_start_.end(), dead_comp),
                       pending_start_.end());
  pending_create_.erase(std::remove_if(pending_create_.begin(), pending_create_.end(), dead_comp),
                        pending_create_.end());
  unindex_dead_objects(dead_objects);
  // Components destroyed on objects that stay.
  for (Component* c : dead_comps) {
    SceneObject* o = c->object_;
    if (!o->alive()) continue;  // goes with its object below
    auto& cs = o->components_;
    auto it = std::find_if(cs.begin(), cs.end(), [c](const auto& p) { return p.get() == c; });
    if (it != cs.end()) cs.erase(it);
  }
  holes.clear();
  for (SceneObject* o : dead_objects)
    if (auto* e = entry_of(objects_, o->order_, [](const std::unique_ptr<SceneObject>& x) { return x->order_; });
        e && e->get() == o)
      holes.push_back(static_cast<std::size_t>(e - objects_.data()));
  for (std::size_t i : holes) objects_[i].reset();
  std::erase(objects_, nullptr);
}

void Engine::run_destruction() {
  // A destroyed component may destroy more in its on_destroy: keep going until nothing due is
  // left.
  for (int guard = 0; guard < 64; ++guard) {
    std::vector<PendingDestroy> due, later;
    for (auto& p : pending_destroy_) (p.due <= time_.time + 1e-9 ? due : later).push_back(p);
    pending_destroy_.swap(later);
    if (due.empty()) break;
    for (auto& p : due) {
      if (!p.life.alive()) continue;
      if (p.is_object)
        destroy_now(*static_cast<SceneObject*>(p.target));
      else
        destroy_component_now(*static_cast<Component*>(p.target));
    }
  }
  purge();
}

SceneObject* Engine::find_with_tag(const std::string& tag) const {
  auto it = tagged_.find(tag);
  if (it == tagged_.end()) return nullptr;
  for (SceneObject* o : it->second)
    if (o->alive() && o->active_in_hierarchy()) return o;
  return nullptr;
}

std::vector<SceneObject*> Engine::find_all_with_tag(const std::string& tag) const {
  std::vector<SceneObject*> out;
  auto it = tagged_.find(tag);
  if (it == tagged_.end()) return out;
  for (SceneObject* o : it->second)
    if (o->alive() && o->active_in_hierarchy()) out.push_back(o);
  return out;
}

SceneObject* Engine::find(const std::string& name) const {
  for (const auto& o : objects_)
    if (o->alive() && o->name_ == name && o->active_in_hierarchy()) return o.get();
  return nullptr;
}

std::vector<SceneObject*> Engine::find_all(const std::string& name, bool include_inactive) const {
  std::vector<SceneObject*> out;
  for (const auto& o : objects_)
    if (o->alive() && o->name_ == name && (include_inactive || o->active_in_hierarchy()))
      out.push_back(o.get());
  return out;
}

// --- scenes -------------------------------------------------------------------------------------

void Engine::load_scene(int build_index) { pending_scene_ = build_index; }

void Engine::unload_scene_objects() {
  for (System* s : systems_) s->scene_unloading();
  std::vector<SceneObject*> roots;
  for (auto& o : objects_)
    if (o->alive() && !o->node().parent() && !o->kept_) roots.push_back(o.get());
  for (SceneObject* r : roots) destroy_now(*r);
  pending_destroy_.erase(std::remove_if(pending_destroy_.begin(), pending_destroy_.end(),
                                        [](const PendingDestroy& p) { return !p.life.alive(); }),
                         pending_destroy_.end());
  purge();
}

bool Engine::load_scene_now(int build_index) {
  const SceneEntry* entry = SceneRegistry::instance().by_index(build_index);
  if (!entry) {
    log_error("Scene " + std::to_string(build_index) + " is not in the scene list.");
    return false;
  }
  unload_scene_objects();
  // Each scene sets its own look; one that sets none gets the defaults, not the last scene's.
  *lighting_ = Lighting{};
  scene_index_ = build_index;
  prefs_->idle();  // a quiet moment for the store
  {
    BuildScope scope(*this);
    entry->build(*this);
  }
  return true;
}

// --- systems and posting ------------------------------------------------------------------------

void Engine::add_system(System* s) {
  if (std::find(systems_.begin(), systems_.end(), s) == systems_.end()) systems_.push_back(s);
}
void Engine::remove_system(System* s) {
  systems_.erase(std::remove(systems_.begin(), systems_.end(), s), systems_.end());
}

void Engine::post(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(post_mutex_);
  posted_.push_back(std::move(fn));
}

// --- the frame ----------------------------------------------------------------------------------

void Engine::run_physics_steps() {
  const double step = time_.fixed_delta_time;
  if (step <= 0.0) return;
  physics_accumulator_ += time_.delta_time;
  // A hitch never runs more than maximum_delta_time of physics in one frame.
  const double cap = std::max<double>(time_.maximum_delta_time, step);
  if (physics_accumulator_ > cap) physics_accumulator_ = cap;
  while (physics_accumulator_ + 1e-9 >= step) {
    physics_accumulator_ -= step;
    frame_timing_.step_begins();
    time_.in_physics_step = true;
    refresh_phase_lists();
    walk_phase(physics_list_, [](const PhaseEntry& e) { e.call(e.component); });
    for (System* s : systems_) s->physics_step(static_cast<float>(step));
    scheduler_.resume_physics(time_.time, time_.frame_count);
    time_.in_physics_step = false;
  }
}

void Engine::run_starts() {
  std::vector<Component*> batch;
  batch.swap(pending_start_);
  std::vector<Liveness> lives;
  for (Component* c : batch) lives.push_back(c->liveness());
  std::vector<std::size_t> started;
  for (std::size_t i = 0; i < batch.size(); ++i) {
    Component* c = batch[i];
    if (!lives[i].alive() || c->destroyed_ || c->started_ || !c->enabled_called_) continue;
    c->started_ = true;
    c->on_start();
    started.push_back(i);
  }
  // They join the phases together once every start has run, with their state as the starts left
  // it: a spawn of many cars starts thousands of components at once, and joining each on its own
  // shifted the newer entries along the lists every time (components made during the starts
  // have later creation orders than the batch), quadratic in the size of the spawn.
  std::vector<Component*> joining;
  joining.reserve(started.size());
  for (std::size_t i : started)
    if (lives[i].alive()) joining.push_back(batch[i]);
  join_phases_together(joining);
}

void Engine::join_phases_together(std::vector<Component*>& comps) {
  std::erase_if(comps, [](const Component* c) { return c->destroyed_ || !c->enabled_called_; });
  if (comps.empty()) return;
  std::sort(comps.begin(), comps.end(), [](const Component* a, const Component* b) { return a->order_ < b->order_; });
  std::vector<PhaseEntry> fresh;
  for (unsigned hook : {Component::kPhysicsHook, Component::kFrameHook, Component::kLateFrameHook,
                        Component::kInterfaceHook}) {
    fresh.clear();
    for (Component* c : comps) {
      if (!(c->hooks_ & hook)) continue;
      if (hook == Component::kFrameHook && c->resting_) continue;  // back with wake_frames
      fresh.push_back(PhaseEntry{c->order_, c, phase_call(*c, hook)});
    }
    if (fresh.empty()) continue;
    auto& list = phase_list(hook);
    if (list.empty() || list.back().order < fresh.front().order) {
      list.insert(list.end(), fresh.begin(), fresh.end());
      continue;
    }
    // An entry already there (joined again by a start) stays, a hole of its own is filled; the
    // rest are merged in by creation order from the back, so that only the entries after the
    // first newcomer move (a panel shown late joins a list of thousands of widgets).
    std::size_t kept = 0;
    for (const PhaseEntry& f : fresh) {
      auto it = std::lower_bound(list.begin(), list.end(), f.order,
                                 [](const PhaseEntry& e, std::uint64_t o) { return e.order < o; });
      if (it != list.end() && it->order == f.order) {
        if (!it->component) {
          *it = f;
          if (std::size_t& holes = holes_of(list); holes > 0) --holes;
        }
        continue;
      }
      fresh[kept++] = f;
    }
    std::size_t a = list.size(), b = kept, w = list.size() + kept;
    list.resize(w);
    while (b > 0) list[--w] = (a > 0 && list[a - 1].order > fresh[b - 1].order) ? list[--a] : fresh[--b];
  }
}

void Engine::run_interface() {
  refresh_phase_lists();
  walk_phase(interface_list_, [](const PhaseEntry& e) {
    if (e.component->is_active_and_enabled()) e.call(e.component);
  });
}

void Engine::frame(float unscaled_dt) {
  if (unscaled_dt < 0.0f) unscaled_dt = 0.0f;
  ++time_.frame_count;
  time_.unscaled_delta_time = unscaled_dt;
  time_.unscaled_time += unscaled_dt;
  time_.delta_time = std::min(unscaled_dt, time_.maximum_delta_time) * time_.time_scale;
  time_.time += time_.delta_time;

  frame_timing_.frame_begins();
  run_physics_steps();                                                     // 1
  run_starts();                                                            // 2
  input_->update(unscaled_dt);                                             // 3
  for (System* s : systems_) s->frame_input();
  {
    std::vector<std::function<void()>> work;
    {
      std::lock_guard<std::mutex> lock(post_mutex_);
      work.swap(posted_);
    }
    for (auto& fn : work) fn();
  }
  refresh_phase_lists();                                                   // 4
  frame_timing_.callbacks_begin();
  walk_phase(frame_list_, [](const PhaseEntry& e) { e.call(e.component); });
  scheduler_.resume_timed(time_.time, time_.frame_count);                  // 5
  refresh_phase_lists();                                                   // 6
  walk_phase(late_list_, [](const PhaseEntry& e) { e.call(e.component); });
  for (System* s : systems_) s->draw();                                    // 7
  scheduler_.resume_end_of_frame(time_.time, time_.frame_count);           // 8
  run_destruction();                                                       // 9
  if (pending_scene_ >= 0) {                                               // 10
    const int idx = pending_scene_;
    pending_scene_ = -1;
    load_scene_now(idx);
  }
  for (System* s : systems_) s->end_frame();
}

// --- free functions -----------------------------------------------------------------------------

SceneObject& create_object(std::string name, SceneObject* parent) {
  return Engine::current().create_object(std::move(name), parent);
}
SceneObject& spawn(const Template& t, const Vec3& position, const Quat& rotation, SceneObject* parent) {
  return Engine::current().spawn(t, position, rotation, parent);
}
void destroy(SceneObject& object, float delay) { Engine::current().destroy(object, delay); }
void destroy(Component& component, float delay) { Engine::current().destroy(component, delay); }
void keep_across_loads(SceneObject& object) { Engine::current().keep_across_loads(object); }
SceneObject* find_with_tag(const std::string& tag) { return Engine::current().find_with_tag(tag); }
std::vector<SceneObject*> find_all_with_tag(const std::string& tag) {
  return Engine::current().find_all_with_tag(tag);
}
SceneObject* find_object(const std::string& name) { return Engine::current().find(name); }
void load_scene(int build_index) { Engine::current().load_scene(build_index); }
int scene_index() { return Engine::current().scene_index(); }
Preferences& prefs() { return Engine::current().prefs(); }
Input& input() { return Engine::current().input(); }

}  // namespace engine
