// PhysicsWorld: Bullet's discrete dynamics world behind the components.
//
// [SECTION] set-up and the layer filter
// [SECTION] registration of colliders, bodies and joints
// [SECTION] structure: attaching colliders, shaping bodies, building joints
// [SECTION] the step: moved nodes in, poses out
// [SECTION] contacts: trigger and collision callbacks

#include "engine/physics/world.h"

#include <algorithm>
#include <deque>
#include <atomic>
#include <cmath>

#include "engine/core/scene_object.h"
#include "engine/platform/log.h"
#include "engine/physics/bridge.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/joint.h"
#include "engine/physics/rigid_body.h"

namespace engine {

using namespace physics_detail;

// =============================================================================================
// [SECTION] set-up and the layer filter
// =============================================================================================

namespace physics_detail {

WorldImpl::WorldImpl() {
  for (auto& m : matrix) m = ~0u;
  filter.impl = this;
  world.getPairCache()->setOverlapFilterCallback(&filter);
  world.setGravity(btVector3(0, -9.81f, 0));
  world.getSolverInfo().m_numIterations = 10;
  // Split impulse keeps penetration recovery out of the velocities: a box resting on the ground
  // does not gain the small upward kicks that read as jitter.
  world.getSolverInfo().m_splitImpulse = 1;
  // Only moving things get their bounds refreshed by a step; a static collider's are refreshed
  // when game code moves it (sync_transforms). A city's hundreds of buildings then cost nothing
  // per step.
  world.setForceUpdateAllAabbs(false);
}

// Bullet refreshes a moving body's broadphase bounds every step, and each time they leave the
// broadphase's leaf (its own margin is 5 cm) it puts the leaf back in its tree and walks the
// static tree for new pairs. A car at town speeds leaves its leaf every step, and in a city of
// hundreds of static colliders that walk is a good part of the step. Here the bounds a body gets
// reach kAheadSteps of its travel ahead of it across the ground (and kSlack around it), and are
// kept while the body's own bounds stay inside them: the walk comes every few steps instead. The
// bounds only decide which pairs the narrow phase looks at, so a body meets exactly what it met
// before; up and down they stay close, so that a car riding on its wheels does not pair with
// the ground under it.
namespace {
constexpr btScalar kAheadSteps = 4;
constexpr btScalar kMaxAhead = 4;     // metres
constexpr btScalar kSlack = 0.05f;    // metres, across the ground
constexpr btScalar kSlackUp = 0.02f;  // metres, up and down
}  // namespace

void DynamicsWorld::updateAabbs() {
  const btScalar dt = getDispatchInfo().m_timeStep;
  const btVector3 threshold(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
  for (int i = 0; i < m_collisionObjects.size(); ++i) {
    btCollisionObject* o = m_collisionObjects[i];
    if (!m_forceUpdateAllAabbs && !o->isActive()) continue;
    btBroadphaseProxy* proxy = o->getBroadphaseHandle();
    const btRigidBody* body = btRigidBody::upcast(o);
    if (!proxy || !body || o->isStaticOrKinematicObject()) {
      updateSingleAabb(o);
      continue;
    }
    // The body's own bounds, as Bullet's updateSingleAabb makes them.
    btVector3 lo, hi;
    o->getCollisionShape()->getAabb(o->getWorldTransform(), lo, hi);
    lo -= threshold;
    hi += threshold;
    if (getDispatchInfo().m_useContinuous) {
      btVector3 lo2, hi2;
      o->getCollisionShape()->getAabb(o->getInterpolationWorldTransform(), lo2, hi2);
      lo.setMin(lo2 - threshold);
      hi.setMax(hi2 + threshold);
    }
    if (!((hi - lo).length2() < btScalar(1e12))) {  // a runaway body: Bullet's own handling
      updateSingleAabb(o);
      continue;
    }
    if (inside(lo, hi, proxy->m_aabbMin, proxy->m_aabbMax)) {
      // Still inside what it holds: the same bounds again (which also keeps the proxy among the
      // broadphase's moving ones).
      const btVector3 held_lo = proxy->m_aabbMin, held_hi = proxy->m_aabbMax;
      m_broadphasePairCache->setAabb(proxy, held_lo, held_hi, m_dispatcher1);
      continue;
    }
    const btVector3 v = body->getLinearVelocity();
    const btScalar ax = btMin(btFabs(v.x()) * dt * kAheadSteps, kMaxAhead);
    const btScalar az = btMin(btFabs(v.z()) * dt * kAheadSteps, kMaxAhead);
    lo -= btVector3(kSlack + (v.x() < 0 ? ax : 0), kSlackUp, kSlack + (v.z() < 0 ? az : 0));
    hi += btVector3(kSlack + (v.x() > 0 ? ax : 0), kSlackUp, kSlack + (v.z() > 0 ? az : 0));
    m_broadphasePairCache->setAabb(proxy, lo, hi, m_dispatcher1);
  }
}

// Whenever a proxy joins the broadphase's set of still ones (a body falls asleep, or nothing moved
// it for two steps), Bullet goes on to mend that set's whole tree, a few of its leaves a step
// until it has been through every leaf once. In a city of hundreds of static colliders a parked
// trailer dozing off costs hundreds of leaf moves. Here that mending is left out and the tree is
// instead built once, top-down, when the static colliders have come and held still for a few
// steps (after a level loads, or game code moved one); a proxy joining or leaving it later is one
// ordinary insertion or removal.
void mend_still_tree(WorldImpl& I) {
  I.broadphase.m_fixedleft = 0;
  if (I.static_version == I.tree_built) return;
  if (I.static_version != I.tree_seen) {
    I.tree_seen = I.static_version;
    I.tree_steps = 0;
    return;
  }
  // By now the new static proxies have moved from the set of moving ones to the still ones.
  if (++I.tree_steps < btDbvtBroadphase::STAGECOUNT + 1) return;
  I.broadphase.m_sets[1].optimizeTopDown();
  I.tree_built = I.static_version;
}

void bump_static_meshes(WorldImpl& I) {
  static std::atomic<std::uint64_t> next{1};
  I.static_mesh_version = ++next;
}

ColliderState* collider_of(const btCollisionObject* obj, int child) {
  if (!obj) return nullptr;
  if (obj->getUserIndex() == kColliderObject)
    return static_cast<ColliderState*>(obj->getUserPointer());
  if (obj->getUserIndex() == kBodyObject) {
    auto* b = static_cast<BodyState*>(obj->getUserPointer());
    if (child >= 0 && child < int(b->parts.size())) return b->parts[std::size_t(child)];
    if (b->parts.size() == 1) return b->parts[0];
  }
  return nullptr;
}

namespace {
// A body's layer is read from its object when a pair is first looked at (seldom), so that the
// step has nothing to refresh for it.
int layer_of(const btCollisionObject* o) {
  if (o->getUserIndex() == kBodyObject)
    return static_cast<const BodyState*>(o->getUserPointer())->owner->object().layer();
  if (o->getUserIndex() == kColliderObject)
    return static_cast<const ColliderState*>(o->getUserPointer())->layer;
  return 0;
}
}  // namespace

bool LayerFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
  const auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
  const auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
  const BodyState* ba = moving_body(a);
  const BodyState* bb = moving_body(b);
  if (!ba && !bb) return false;  // two static things never meet
  if (ba && ba == bb) return false;  // a body and the triggers riding on it
  // Two trigger volumes never report each other.
  if (is_trigger_object(a) && is_trigger_object(b)) return false;
  const int la = layer_of(a), lb = layer_of(b);
  return (impl->matrix[la] >> lb) & 1u;
}

}  // namespace physics_detail

PhysicsWorld::PhysicsWorld(Engine& engine) : engine_(engine), impl_(std::make_unique<WorldImpl>()) {
  engine_.add_system(this);
}

PhysicsWorld::~PhysicsWorld() {
  engine_.remove_system(this);
  // Components normally leave before the world; anything still here is let go without callbacks.
  WorldImpl& I = *impl_;
  for (JointState* j : std::vector<JointState*>(I.joints)) forget_joint(*j);
  for (ColliderState* c : std::vector<ColliderState*>(I.colliders)) forget_collider(*c);
  for (BodyState* b : std::vector<BodyState*>(I.bodies)) forget_body(*b);
}

Vec3 PhysicsWorld::gravity() const { return vec(impl_->world.getGravity()); }
void PhysicsWorld::set_gravity(const Vec3& g) {
  if (!finite(g)) {
    log_error("PhysicsWorld: gravity must be finite");
    return;
  }
  impl_->world.setGravity(bt(g));
  for (BodyState* b : impl_->bodies)
    if (b->owner->use_gravity()) b->body->setGravity(bt(g));
}

void PhysicsWorld::set_layers_collide(int a, int b, bool collide) {
  if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) {
    log_error("PhysicsWorld: layers are 0..31");
    return;
  }
  auto& m = impl_->matrix;
  if (collide) {
    m[a] |= 1u << b;
    m[b] |= 1u << a;
  } else {
    m[a] &= ~(1u << b);
    m[b] &= ~(1u << a);
  }
  // Existing pairs were filtered with the old matrix: let the broadphase find them again.
  for (BodyState* body : impl_->bodies)
    if (body->body->getBroadphaseHandle())
      impl_->world.getPairCache()->cleanProxyFromPairs(body->body->getBroadphaseHandle(),
                                                       &impl_->dispatcher);
  for (ColliderState* c : impl_->colliders)
    if (c->object && c->object->getBroadphaseHandle())
      impl_->world.getPairCache()->cleanProxyFromPairs(c->object->getBroadphaseHandle(),
                                                       &impl_->dispatcher);
}
bool PhysicsWorld::layers_collide(int a, int b) const {
  if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) return false;
  return (impl_->matrix[a] >> b) & 1u;
}
LayerMask PhysicsWorld::collision_mask(int layer) const {
  return (layer >= 0 && layer < kLayerCount) ? impl_->matrix[layer] : kNoLayers;
}

int PhysicsWorld::solver_iterations() const { return impl_->world.getSolverInfo().m_numIterations; }
void PhysicsWorld::set_solver_iterations(int n) {
  impl_->world.getSolverInfo().m_numIterations = std::clamp(n, 1, 200);
}

int PhysicsWorld::body_count() const { return int(impl_->bodies.size()); }
int PhysicsWorld::collider_count() const { return int(impl_->colliders.size()); }

// =============================================================================================
// [SECTION] registration of colliders, bodies and joints
// =============================================================================================

namespace {

using Snapshot = std::vector<std::pair<Component*, Liveness>>;

// The snapshots deliver() walks, one per depth of callbacks that deliver again, kept for reuse:
// a car inside a trigger gets a stay every step, and its dozens of components are no reason to
// go to the heap each time. A deque, so that a deeper level added keeps the outer ones in place.
struct Snapshots {
  std::deque<Snapshot> levels;
  std::size_t depth = 0;
};
Snapshots& snapshots() {
  thread_local Snapshots s;
  return s;
}

// Hands one kind of contact callback (Component::k...Call) to the components of `o` that answer it.
template <class F>
void deliver(SceneObject& o, unsigned callback, F&& f) {
  // The callback may add or remove components: walk a snapshot and skip the dead.
  Snapshots& all = snapshots();
  if (all.levels.size() <= all.depth) all.levels.emplace_back();
  Snapshot& snap = all.levels[all.depth];
  struct Level {
    Snapshots& all;
    Snapshot& snap;
    ~Level() {
      snap.clear();  // lets go of the components' liveness
      --all.depth;
    }
  } level{all, snap};
  ++all.depth;
  snap.reserve(o.components().size());
  for (const auto& c : o.components())
    if (c->answers(callback)) snap.emplace_back(c.get(), c->liveness());
  for (auto& [c, life] : snap)
    if (life.alive() && !c->being_destroyed() && c->is_active_and_enabled()) f(*c);
}

SceneObject& owner_of(const ColliderState& s) {
  return s.body ? s.body->owner->object() : s.owner->object();
}

void send_trigger_exit(ColliderState* trig, ColliderState* other) {
  Collider& t = *trig->owner;
  Collider& o = *other->owner;
  SceneObject& to = owner_of(*trig);
  SceneObject& oo = owner_of(*other);
  auto tl = t.liveness(), ol = o.liveness();
  deliver(to, Component::kTriggerExitCall, [&](Component& c) { if (ol.alive()) c.on_trigger_exit(o); });
  if (&oo != &to) deliver(oo, Component::kTriggerExitCall, [&](Component& c) { if (tl.alive()) c.on_trigger_exit(t); });
}

// Takes a collider out of Bullet and out of its pairs. notify: send trigger exits; keep_pairs: a
// shape change of a collider that stays where it is.
void detach(WorldImpl& I, ColliderState& s, bool notify, bool keep_pairs) {
  if (!keep_pairs) {
    std::vector<std::pair<ColliderState*, ColliderState*>> exits;
    for (auto it = I.triggers.begin(); it != I.triggers.end();) {
      if (it->second.trigger == &s || it->second.other == &s) {
        if (it->second.entered) exits.emplace_back(it->second.trigger, it->second.other);
        it = I.triggers.erase(it);
      } else {
        ++it;
      }
    }
    for (auto it = I.contacts.begin(); it != I.contacts.end();)
      it = (it->second.a == &s || it->second.b == &s) ? I.contacts.erase(it) : std::next(it);
    if (notify)
      for (auto& [t, o] : exits) send_trigger_exit(t, o);
  }
  if (s.object) {
    I.static_meshes.erase(std::remove(I.static_meshes.begin(), I.static_meshes.end(), &s),
                          I.static_meshes.end());
    bump_static_meshes(I);
    btCollisionObject& o = *s.object;
    if (o.getWorldArrayIndex() >= 0) {
      I.world.removeCollisionObject(&o);
    } else if (btBroadphaseProxy* proxy = o.getBroadphaseHandle()) {  // a static collider (see attach)
      ++I.static_version;
      I.world.getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(proxy, I.world.getDispatcher());
      I.world.getBroadphase()->destroyProxy(proxy, I.world.getDispatcher());
      o.setBroadphaseHandle(nullptr);
    }
    ++I.query_epoch;
    s.object.reset();
  }
  if (BodyState* b = s.body) {
    auto& parts = b->parts;
    auto it = std::find(parts.begin(), parts.end(), &s);
    if (it != parts.end()) {
      // Bullet swaps the last child into the hole; the parts list does the same so that a
      // contact's child index keeps naming the right collider.
      const int i = int(it - parts.begin());
      if (i < b->compound->getNumChildShapes()) b->compound->removeChildShapeByIndex(i);
      *it = parts.back();
      parts.pop_back();
      b->shape_dirty = true;
      I.structure_dirty = true;
    }
    auto& riders = b->riders;
    riders.erase(std::remove(riders.begin(), riders.end(), &s), riders.end());
    s.body = nullptr;
  }
  s.needs_attach = true;
}

}  // namespace

namespace physics_detail {

void add_collider(PhysicsWorld& w, Collider& c) {
  ColliderState& s = *c.state();
  if (s.registered) return;
  WorldImpl& I = w.impl();
  s.registered = true;
  s.world = &w;
  s.node = &c.object().node();
  s.id = I.next_id++;
  s.needs_attach = true;
  I.colliders.push_back(&s);
  I.structure_dirty = true;
}

void remove_collider(PhysicsWorld& w, Collider& c) {
  ColliderState& s = *c.state();
  if (!s.registered) return;
  WorldImpl& I = w.impl();
  s.registered = false;
  I.colliders.erase(std::remove(I.colliders.begin(), I.colliders.end(), &s), I.colliders.end());
  detach(I, s, true, false);
  s.world = nullptr;
}

void forget_collider(ColliderState& s) {
  if (!s.registered || !s.world) return;
  WorldImpl& I = s.world->impl();
  s.registered = false;
  I.colliders.erase(std::remove(I.colliders.begin(), I.colliders.end(), &s), I.colliders.end());
  detach(I, s, false, false);
  s.world = nullptr;
}

void collider_changed(PhysicsWorld& w, Collider& c) {
  c.state()->needs_attach = true;
  w.impl().structure_dirty = true;
}

void add_body(PhysicsWorld& w, RigidBody& b) {
  BodyState& s = *b.state();
  if (s.in_world) return;
  WorldImpl& I = w.impl();
  s.in_world = true;
  s.world = &w;
  s.node = &b.object().node();
  s.node->track();
  s.shape_dirty = true;
  s.version = ~0ull;
  I.bodies.push_back(&s);
  I.bodies_seen = 0;
  I.structure_dirty = true;
  // The colliders on its object and below it may now belong to this body; no other can (a
  // collider joins the nearest body above it). Marking every collider would rebuild each static
  // mesh's tree whenever a car is spawned.
  const Node& top = b.object().node();
  for (ColliderState* c : I.colliders)
    if (c->owner->object().node().is_child_of(top)) c->needs_attach = true;
}

namespace {
void drop_body(WorldImpl& I, BodyState& s, bool notify) {
  for (JointState* j : I.joints)
    if (j->a == &s || j->b == &s) {
      if (j->constraint) I.world.removeConstraint(j->constraint.get());
      j->constraint.reset();
      j->a = j->b = nullptr;
      j->dirty = true;
    }
  for (ColliderState* c : std::vector<ColliderState*>(s.parts)) detach(I, *c, notify, false);
  for (ColliderState* c : std::vector<ColliderState*>(s.riders)) detach(I, *c, notify, false);
  if (s.body->isInWorld()) I.world.removeRigidBody(s.body.get());
  ++I.query_epoch;
  s.in_world = false;
  s.has_target = false;
  I.bodies.erase(std::remove(I.bodies.begin(), I.bodies.end(), &s), I.bodies.end());
  I.structure_dirty = true;
  for (ColliderState* c : I.colliders) c->needs_attach = true;
  s.world = nullptr;
}
}  // namespace

void remove_body(PhysicsWorld& w, RigidBody& b) {
  if (!b.state()->in_world) return;
  drop_body(w.impl(), *b.state(), true);
}
void forget_body(BodyState& s) {
  if (!s.in_world || !s.world) return;
  drop_body(s.world->impl(), s, false);
}
void body_changed(PhysicsWorld& w, RigidBody& b) {
  b.state()->shape_dirty = true;
  w.impl().structure_dirty = true;
}

void add_joint(PhysicsWorld& w, ConfigurableJoint& j) {
  JointState& s = *j.state();
  if (s.registered) return;
  s.registered = true;
  s.world = &w;
  s.dirty = true;
  s.reported = false;
  w.impl().joints.push_back(&s);
  w.impl().structure_dirty = true;
}
namespace {
void drop_joint(WorldImpl& I, JointState& s) {
  if (s.constraint) I.world.removeConstraint(s.constraint.get());
  s.constraint.reset();
  s.a = s.b = nullptr;
  s.registered = false;
  s.world = nullptr;
  I.joints.erase(std::remove(I.joints.begin(), I.joints.end(), &s), I.joints.end());
}
}  // namespace
void remove_joint(PhysicsWorld& w, ConfigurableJoint& j) {
  if (j.state()->registered) drop_joint(w.impl(), *j.state());
}
void forget_joint(JointState& s) {
  if (s.registered && s.world) drop_joint(s.world->impl(), s);
}

}  // namespace physics_detail

// =============================================================================================
// [SECTION] structure: attaching colliders, shaping bodies, building joints
// =============================================================================================

namespace {

// The collider's pose relative to its body's object origin (metres, the object's axes).
btTransform relative_pose(const Node& body_node, const Collider& c) {
  const Node& n = c.object().node();
  const Quat bq = body_node.rotation();
  const Vec3 bp = body_node.position();
  const Vec3 p = n.transform_point(c.center());
  const Quat iq = glm::inverse(bq);
  return btTransform(bt(glm::normalize(iq * n.rotation())), bt(iq * (p - bp)));
}

btTransform world_pose(const Collider& c) {
  const Node& n = c.object().node();
  return btTransform(bt(glm::normalize(n.rotation())), bt(n.transform_point(c.center())));
}

void place_rider(ColliderState& s) {
  if (!s.object || !s.body) return;
  const btTransform& bt_body = s.body->body->getWorldTransform();
  btTransform origin = bt_body;
  origin.setOrigin(bt_body.getOrigin() - quatRotate(bt_body.getRotation(), s.body->com_offset));
  s.object->setWorldTransform(origin * s.local);
}

void attach(WorldImpl& I, ColliderState& s, BodyState* body) {
  Collider& c = *s.owner;
  Node& n = c.object().node();
  s.layer = c.object().layer();
  s.needs_attach = false;
  if (!build_shape(s, c, n.lossy_scale())) return;
  if (body && !c.is_trigger() && c.kind() == Collider::Kind::Mesh && !body->owner->is_kinematic()) {
    log_error("MeshCollider: a triangle mesh cannot be part of a dynamic rigid body; use a "
              "ConvexHullCollider. The collider is ignored.");
    s.valid = false;
    s.shape.reset();
    return;
  }
  if (body) {
    s.body = body;
    s.local = relative_pose(body->owner->object().node(), c);
    s.version = n.hierarchy_version() - body->node->hierarchy_version();
    // Moving it (or a node between it and the body's) reshapes the body (sync_transforms).
    n.track();
    if (!c.is_trigger()) {
      body->parts.push_back(&s);
      body->shape_dirty = true;
      return;
    }
    body->riders.push_back(&s);
  } else {
    s.version = n.hierarchy_version();
    n.watch();
  }
  auto obj = std::make_unique<btCollisionObject>();
  obj->setCollisionShape(s.shape.get());
  obj->setUserIndex(kColliderObject);
  obj->setUserPointer(&s);
  obj->setFriction(c.material().friction);
  obj->setRestitution(c.material().bounciness);
  int flags = 0;
  if (c.is_trigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  flags |= body ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
  obj->setCollisionFlags(flags);
  // A static collider never moves by itself: asleep, the step leaves its bounds alone (it still
  // meets every awake body).
  obj->setActivationState(body ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
  s.object = std::move(obj);
  if (body) place_rider(s);
  else s.object->setWorldTransform(world_pose(c));
  if (body) {
    I.world.addCollisionObject(s.object.get(), btBroadphaseProxy::KinematicFilter, btBroadphaseProxy::AllFilter);
  } else {
    // A static collider lives in the broadphase only, as Bullet's own add would put it there,
    // but not in the world's list of objects: the step walks that list several times (bounds,
    // islands, kinematic state) and a city's hundreds of still colliders would be read in each
    // walk for nothing. Pairs, contacts and queries all go through the broadphase.
    btCollisionObject& o = *s.object;
    btVector3 lo, hi;
    o.getCollisionShape()->getAabb(o.getWorldTransform(), lo, hi);
    ++I.static_version;
    o.setBroadphaseHandle(I.world.getBroadphase()->createProxy(lo, hi, o.getCollisionShape()->getShapeType(), &o,
                                                                btBroadphaseProxy::StaticFilter,
                                                                btBroadphaseProxy::AllFilter, I.world.getDispatcher()));
  }
  if (!body && !c.is_trigger() && c.kind() == Collider::Kind::Mesh) {
    I.static_meshes.push_back(&s);
    bump_static_meshes(I);
  }
}

void rebuild_body(WorldImpl& I, BodyState& b) {
  RigidBody& rb = *b.owner;
  Node& n = rb.object().node();
  btRigidBody& body = *b.body;
  if (body.isInWorld()) I.world.removeRigidBody(&body);
  ++I.query_epoch;

  // Centre of mass in the object's axes, metres.
  Vec3 com(0);
  if (b.com_manual) {
    com = glm::inverse(n.rotation()) * (n.transform_point(b.com_local) - n.position());
  } else if (!b.parts.empty()) {
    float total = 0;
    Vec3 sum(0), plain(0);
    for (ColliderState* p : b.parts) {
      btVector3 lo, hi;
      p->shape->getAabb(p->local, lo, hi);
      const Vec3 centre = vec((lo + hi) * 0.5f);
      sum += centre * p->volume;
      plain += centre;
      total += p->volume;
    }
    com = total > 0 ? sum / total : plain / float(b.parts.size());
  }
  b.com_offset = bt(com);

  b.compound = std::make_unique<btCompoundShape>(false, int(b.parts.size()));
  const btTransform shift(btQuaternion::getIdentity(), -b.com_offset);
  for (ColliderState* p : b.parts) b.compound->addChildShape(shift * p->local, p->shape.get());
  const bool empty = b.parts.empty();
  btCollisionShape* shape = empty ? static_cast<btCollisionShape*>(b.fallback.get()) : b.compound.get();
  body.setCollisionShape(shape);
  if (!empty) {
    body.setFriction(b.parts[0]->owner->material().friction);
    body.setRestitution(b.parts[0]->owner->material().bounciness);
  }

  int flags = body.getCollisionFlags() &
              ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
  if (empty) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  if (rb.is_kinematic()) {
    flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    body.setCollisionFlags(flags);
    body.setMassProps(0, btVector3(0, 0, 0));
    body.setLinearVelocity(btVector3(0, 0, 0));
    body.setAngularVelocity(btVector3(0, 0, 0));
    body.forceActivationState(DISABLE_DEACTIVATION);
  } else {
    body.setCollisionFlags(flags);
    btVector3 inertia(0, 0, 0);
    shape->calculateLocalInertia(rb.mass(), inertia);
    body.setMassProps(rb.mass(), inertia);
    body.forceActivationState(ACTIVE_TAG);
    body.setDeactivationTime(0);
  }
  body.updateInertiaTensor();
  body.setDamping(0, 0);  // drag is ours, with the game's formula (see the step)
  if (rb.use_gravity()) {
    body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
  } else {
    body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(btVector3(0, 0, 0));
  }

  // Continuous collision: sweep a sphere inside the body when it moves more than half its
  // thinnest size in a step (Bullet clamps the motion at the time of impact). Slower than that,
  // a step cannot carry the body more than halfway through anything as thick as itself, and the
  // contacts push it back; the sweep costs as much as the rest of the body's step, so a car at
  // city speed does without it and a car at 250 km/h (1.4 m a step) has it.
  if (rb.continuous() && !rb.is_kinematic() && !empty) {
    btVector3 lo, hi;
    shape->getAabb(btTransform::getIdentity(), lo, hi);  // around the centre of mass
    const btVector3 h = (hi - lo) * 0.5f;
    const float thin = std::max(0.01f, std::min(h.x(), std::min(h.y(), h.z())));
    // The swept sphere sits on the centre of mass and must stay inside the body: a sphere that
    // pokes out of a low-slung trailer touches the road and Bullet stops the body dead.
    float inside = thin;
    for (int i = 0; i < 3; ++i) inside = std::min(inside, std::min(-lo[i], hi[i]));
    body.setCcdMotionThreshold(thin);
    body.setCcdSweptSphereRadius(std::max(0.01f, inside * 0.8f));
  } else {
    body.setCcdMotionThreshold(0);
    body.setCcdSweptSphereRadius(0);
  }

  const btTransform t = body_transform(b, n.position(), n.rotation());
  body.setWorldTransform(t);
  body.setInterpolationWorldTransform(t);
  I.world.addRigidBody(&body, rb.is_kinematic() ? btBroadphaseProxy::KinematicFilter
                                                : btBroadphaseProxy::DefaultFilter,
                       btBroadphaseProxy::AllFilter);
  if (rb.use_gravity()) body.setGravity(I.world.getGravity());
  b.version = n.hierarchy_version();
  b.generation++;
  b.shape_dirty = false;
  for (ColliderState* r : b.riders) place_rider(*r);
}

void sync_joint(WorldImpl& I, JointState& j) {
  ConfigurableJoint& c = *j.owner;
  RigidBody* ra = c.object().get_component<RigidBody>();
  RigidBody* rbody = c.connected_body();
  BodyState* a = (ra && ra->state()->in_world) ? ra->state() : nullptr;
  BodyState* b = (rbody && rbody->state()->in_world) ? rbody->state() : nullptr;
  if (!j.dirty && j.constraint && a == j.a && b == j.b && a && a->generation == j.gen_a &&
      (!b || b->generation == j.gen_b))
    return;
  if (j.constraint) I.world.removeConstraint(j.constraint.get());
  j.constraint.reset();
  j.a = j.b = nullptr;
  j.dirty = false;
  if (!a) {
    if (!j.reported) log_error("ConfigurableJoint: its object has no rigid body; the joint does nothing");
    j.reported = true;
    return;
  }
  if (rbody == ra) {
    if (!j.reported) log_error("ConfigurableJoint: a body cannot be connected to itself");
    j.reported = true;
    return;
  }
  if (rbody && !b) return;  // the connected body is switched off: nothing to hold

  const Node& na = c.object().node();
  const Vec3 anchor_world = na.transform_point(c.anchor());
  if (c.auto_configure_connected_anchor()) {
    const Vec3 ca = b ? rbody->object().node().inverse_transform_point(anchor_world) : anchor_world;
    c.set_connected_anchor(ca);
    j.dirty = false;  // set_connected_anchor marks it; this is the value being built now
  }
  const Vec3 connected_world =
      b ? rbody->object().node().transform_point(c.connected_anchor()) : c.connected_anchor();
  const btTransform ta = a->body->getWorldTransform();
  const btVector3 pivot_a = ta.inverse() * bt(anchor_world);

  const bool limited = c.swing_limit() > 0.0f || c.twist_limit() > 0.0f;
  if (limited) {
    // The cone's axis is the bodies' forward (+Z); Bullet's cone-twist twists about its frame's X.
    const btQuaternion x_to_z(btVector3(0, 1, 0), -SIMD_HALF_PI);
    btTransform frame_a(x_to_z, pivot_a);
    const btTransform world_frame = ta * frame_a;
    btTransform frame_b;
    if (b) {
      frame_b = b->body->getWorldTransform().inverse() * world_frame;
      frame_b.setOrigin(b->body->getWorldTransform().inverse() * bt(connected_world));
    } else {
      frame_b = world_frame;
      frame_b.setOrigin(bt(connected_world));
    }
    const float swing = c.swing_limit() > 0 ? c.swing_limit() * kDeg2Rad : SIMD_PI * 0.99f;
    const float twist = c.twist_limit() > 0 ? c.twist_limit() * kDeg2Rad : SIMD_PI * 0.99f;
    std::unique_ptr<btConeTwistConstraint> ct;
    if (b) ct = std::make_unique<btConeTwistConstraint>(*a->body, *b->body, frame_a, frame_b);
    // Held to the world: Bullet's one-body form would read frame_a, a frame in the body's own
    // space, as a world frame and pull the anchor to that place; the world's fixed body takes the
    // world frame of the anchor instead.
    else ct = std::make_unique<btConeTwistConstraint>(*a->body, btTypedConstraint::getFixedBody(), frame_a, frame_b);
    ct->setLimit(swing, swing, twist);
    j.constraint = std::move(ct);
  } else if (b) {
    const btVector3 pivot_b = b->body->getWorldTransform().inverse() * bt(connected_world);
    j.constraint = std::make_unique<btPoint2PointConstraint>(*a->body, *b->body, pivot_a, pivot_b);
  } else {
    auto p2p = std::make_unique<btPoint2PointConstraint>(*a->body, pivot_a);
    p2p->setPivotB(bt(connected_world));
    j.constraint = std::move(p2p);
  }
  I.world.addConstraint(j.constraint.get(), !c.enable_collision());
  a->body->activate(true);
  if (b) b->body->activate(true);
  j.a = a;
  j.b = b;
  j.gen_a = a->generation;
  j.gen_b = b ? b->generation : 0;
}

void sync_structure(WorldImpl& I) {
  for (int pass = 0; pass < 4 && I.structure_dirty; ++pass) {
    I.structure_dirty = false;
    for (ColliderState* s : std::vector<ColliderState*>(I.colliders)) {
      if (!s->registered || !s->needs_attach) continue;
      RigidBody* rb = s->owner->attached_rigidbody();
      BodyState* want = rb ? rb->state() : nullptr;
      const bool was_trigger =
          s->object && (s->object->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE);
      const bool stays = want == s->body && was_trigger == s->owner->is_trigger();
      detach(I, *s, !stays, stays);
      if (s->registered) attach(I, *s, want);
    }
    for (BodyState* b : I.bodies)
      if (b->shape_dirty) rebuild_body(I, *b);
    for (JointState* j : std::vector<JointState*>(I.joints)) sync_joint(I, *j);
  }
}

}  // namespace

// =============================================================================================
// [SECTION] the step: moved nodes in, poses out
// =============================================================================================

namespace {

// Bodies whose nodes game code moved take the nodes' poses; colliders on children that game code
// moved relative to their body reshape it.
void sync_bodies(WorldImpl& I) {
  bool rooted = true;
  for (BodyState* b : I.bodies) {
    const Node& n = *b->node;
    rooted = rooted && !n.parent();
    const std::uint64_t bv = n.hierarchy_version();
    for (ColliderState* p : b->parts)
      if (p->node != &n && p->node->hierarchy_version() - bv != p->version) {
        p->needs_attach = true;
        I.structure_dirty = true;
      }
    if (bv == b->version) continue;
    const btTransform t = body_transform(*b, n.position(), n.rotation());
    btRigidBody& body = *b->body;
    body.setWorldTransform(t);
    // A kinematic body keeps its previous interpolation pose: Bullet derives its velocity from the
    // difference, so a platform moved by its node still carries what stands on it.
    if (!b->owner->is_kinematic()) body.setInterpolationWorldTransform(t);
    I.world.updateSingleAabb(&body);
    body.activate(true);
    b->version = bv;
    for (ColliderState* r : b->riders) {
      place_rider(*r);
      I.world.updateSingleAabb(r->object.get());
    }
  }
  // A part found moved is attached again below and compared again at the next sync.
  I.bodies_seen = I.structure_dirty ? 0 : Node::tracked_changes();
  I.bodies_rooted = rooted;
}

}  // namespace

void PhysicsWorld::sync_transforms() {
  WorldImpl& I = *impl_;
  if (I.synced && !I.structure_dirty) return;
  ++I.query_epoch;
  sync_structure(I);
  // The bodies' nodes and their colliders' are tracked (Node::track): while no tracked node has
  // changed since every body last matched its node, none can differ now.
  if (Node::tracked_changes() != I.bodies_seen) sync_bodies(I);
  // Static colliders are read again only when a watched node (one of theirs, or one above them)
  // has changed since the last time.
  const std::uint64_t watched = Node::watched_changes();
  if (watched != I.watched_seen) {
    for (ColliderState* s : I.colliders) {
      if (!s->object || s->body) continue;
      const Node& n = s->owner->object().node();
      const std::uint64_t v = n.hierarchy_version();
      if (v == s->version) continue;
      s->version = v;
      if (n.lossy_scale() != s->shape_scale) {
        s->needs_attach = true;
        I.structure_dirty = true;
        continue;
      }
      s->object->setWorldTransform(world_pose(*s->owner));
      I.world.updateSingleAabb(s->object.get());
      ++I.static_version;
      bump_static_meshes(I);  // cheaper than telling meshes from other static shapes here
    }
  }
  I.watched_seen = watched;
  if (I.structure_dirty) sync_structure(I);
  I.synced = true;
}

void PhysicsWorld::scene_unloading() {}

namespace {
void process_contacts(PhysicsWorld& w);
}

void PhysicsWorld::physics_step(float dt) {
  WorldImpl& I = *impl_;
  if (!(dt > 0.0f) || !std::isfinite(dt)) return;
  I.dt = dt;
  // Always from the nodes as they are now: a query since the last step may have synced already,
  // and whatever game code moved after it would otherwise be overwritten by the step's result.
  I.synced = false;
  sync_transforms();
  for (BodyState* b : I.bodies) {
    RigidBody& rb = *b->owner;
    btRigidBody& body = *b->body;
    if (rb.is_kinematic()) {
      if (b->has_target) {
        body.setWorldTransform(b->target);
        b->has_target = false;
      }
    } else if (body.isActive()) {
      // Drag as the game's tuning expects: v' = v / (1 + drag * dt).
      if (rb.drag() > 0) body.setLinearVelocity(body.getLinearVelocity() / (1.0f + rb.drag() * dt));
      if (rb.angular_drag() > 0)
        body.setAngularVelocity(body.getAngularVelocity() / (1.0f + rb.angular_drag() * dt));
    }
    b->pre_linear = body.getLinearVelocity();
    b->pre_angular = body.getAngularVelocity();
  }
  I.trigger_touches.clear();
  I.world.stepSimulation(dt, 0, dt);
  mend_still_tree(I);
  ++I.query_epoch;
  for (BodyState* b : I.bodies) {
    RigidBody& rb = *b->owner;
    btRigidBody& body = *b->body;
    if (!body.isActive() && !rb.is_kinematic()) continue;
    if (!rb.is_kinematic()) {
      const btVector3 wv = body.getAngularVelocity();
      const float wmax = rb.max_angular_velocity();
      if (wv.length2() > wmax * wmax) body.setAngularVelocity(wv * (wmax / wv.length()));
      // A body that blew up (NaN from a bad force that slipped through) is stopped where it was.
      if (!std::isfinite(body.getLinearVelocity().length2()) ||
          !std::isfinite(body.getWorldTransform().getOrigin().length2())) {
        log_error("RigidBody: the simulation produced a non-finite state; the body was stopped");
        body.setLinearVelocity(btVector3(0, 0, 0));
        body.setAngularVelocity(btVector3(0, 0, 0));
        b->version = ~0ull;  // re-read the node
        I.bodies_seen = 0;
        continue;
      }
    }
    Vec3 p;
    Quat q;
    object_pose(*b, p, q);
    Node& n = *b->node;
    n.set_position_and_rotation(p, q);
    b->version = n.hierarchy_version();
    for (ColliderState* r : b->riders) place_rider(*r);
  }
  // The bodies matched their nodes before the step (nothing but the step ran since the sync), and
  // each written node now has its body's pose: unless one body's node is below another's, they
  // all still match.
  I.bodies_seen = I.bodies_seen && I.bodies_rooted ? Node::tracked_changes() : 0;
  // Children of the bodies moved with them; the versions of static colliders below a body cannot
  // change this way (they would be part of the body).
  ++I.step;
  process_contacts(*this);
  I.synced = false;
}

// =============================================================================================
// [SECTION] contacts: trigger and collision callbacks
// =============================================================================================

namespace {

Vec3 pre_point_velocity(const ColliderState& s, const btVector3& p) {
  const BodyState* b = s.body;
  if (!b) return Vec3(0);
  return vec(b->pre_linear + b->pre_angular.cross(p - b->body->getCenterOfMassPosition()));
}

Collision make_collision(const ContactPair& pair, bool for_a) {
  ColliderState* me = for_a ? pair.a : pair.b;
  ColliderState* other = for_a ? pair.b : pair.a;
  Collision c;
  c.collider = other->owner;
  c.rigidbody = other->body ? other->body->owner : nullptr;
  c.object = &owner_of(*other);
  Vec3 impulse(0);
  for (const btManifoldPoint& pt : pair.points) {
    // Points are stored with `a` as Bullet's body 0; normalWorldOnB points from body 1 to body 0.
    const Vec3 n = vec(pt.m_normalWorldOnB) * (for_a ? 1.0f : -1.0f);
    ContactPoint cp;
    cp.point = vec((pt.m_positionWorldOnA + pt.m_positionWorldOnB) * 0.5f);
    cp.normal = n;
    cp.separation = pt.getDistance();
    cp.this_collider = me->owner;
    cp.other_collider = other->owner;
    c.contacts.push_back(cp);
    impulse += n * pt.getAppliedImpulse();
  }
  c.impulse = impulse;
  const btVector3 at = pair.points.empty() ? btVector3(0, 0, 0) : pair.points[0].m_positionWorldOnA;
  c.relative_velocity = pre_point_velocity(*me, at) - pre_point_velocity(*other, at);
  return c;
}

// A trigger and a collider found touching this step.
void trigger_seen(WorldImpl& I, ColliderState* trig, ColliderState* other) {
  I.triggers.try_emplace(pair_key(trig->id, other->id), TriggerPair{trig, other, I.step, false}).first->second.seen = I.step;
}

void process_contacts(PhysicsWorld& w) {
  WorldImpl& I = w.impl();
  const std::uint64_t step = I.step;
  // Trigger pairs answered by the overlap test.
  for (const TriggerTouch& t : I.trigger_touches) {
    ColliderState* trig = collider_of(t.trigger, -1);
    ColliderState* other = collider_of(t.other, t.child);
    if (!trig || !other || !trig->registered || !other->registered) continue;
    if (!trig->owner->is_trigger() || other->owner->is_trigger()) continue;
    trigger_seen(I, trig, other);
  }
  I.trigger_touches.clear();
  // Contact points: collisions, and the trigger pairs Bullet's own algorithms answered (meshes).
  const int nm = I.dispatcher.getNumManifolds();
  for (int i = 0; i < nm; ++i) {
    btPersistentManifold* m = I.dispatcher.getManifoldByIndexInternal(i);
    const int np = m->getNumContacts();
    if (np == 0) continue;
    const btCollisionObject* A = m->getBody0();
    const btCollisionObject* B = m->getBody1();
    for (int k = 0; k < np; ++k) {
      const btManifoldPoint& pt = m->getContactPoint(k);
      if (pt.getDistance() > kTouching) continue;
      ColliderState* ca = collider_of(A, pt.m_index0);
      ColliderState* cb = collider_of(B, pt.m_index1);
      if (!ca || !cb || !ca->registered || !cb->registered) continue;
      const bool ta = ca->owner->is_trigger(), tb = cb->owner->is_trigger();
      if (ta && tb) continue;
      if (ta || tb) {
        trigger_seen(I, ta ? ca : cb, ta ? cb : ca);
        continue;
      }
      const bool a_first = ca->id < cb->id;
      ColliderState* lo = a_first ? ca : cb;
      ColliderState* hi = a_first ? cb : ca;
      auto [it, fresh] = I.contacts.try_emplace(pair_key(lo->id, hi->id));
      ContactPair& p = it->second;
      if (fresh) {
        p.a = ca;  // Bullet's body 0 side, as the stored points expect
        p.b = cb;
        p.entered = false;
      }
      p.seen = step;
      if (!p.entered && p.a == ca && p.points.size() < 8) p.points.push_back(pt);
    }
  }

  struct Event {
    enum Kind { Exit, Enter, Stay, Hit } kind;
    std::uint64_t key;
    ColliderState* a;
    ColliderState* b;
  };
  std::vector<Event> events;
  for (auto it = I.triggers.begin(); it != I.triggers.end();) {
    TriggerPair& p = it->second;
    if (p.seen != step) {
      if (p.entered) events.push_back({Event::Exit, it->first, p.trigger, p.other});
      it = I.triggers.erase(it);
      continue;
    }
    events.push_back({p.entered ? Event::Stay : Event::Enter, it->first, p.trigger, p.other});
    p.entered = true;
    ++it;
  }
  std::vector<std::pair<std::uint64_t, ContactPair>> hits;
  for (auto it = I.contacts.begin(); it != I.contacts.end();) {
    ContactPair& p = it->second;
    if (p.seen != step) {
      it = I.contacts.erase(it);
      continue;
    }
    if (!p.entered) {
      p.entered = true;
      if (!p.points.empty()) hits.emplace_back(it->first, p);
      p.points.clear();
      p.points.shrink_to_fit();
    }
    ++it;
  }
  if (events.empty() && hits.empty()) return;
  std::stable_sort(events.begin(), events.end(),
                   [](const Event& x, const Event& y) { return x.kind < y.kind; });

  for (const Event& e : events) {
    if (e.kind == Event::Exit) {
      if (e.a->owner->alive() && e.b->owner->alive()) send_trigger_exit(e.a, e.b);
      continue;
    }
    // A callback earlier in this step may have switched either collider off (which already sent
    // its exit): the pair is gone and must stay silent.
    if (!I.triggers.count(e.key)) continue;
    Collider& t = *e.a->owner;
    Collider& o = *e.b->owner;
    SceneObject& to = owner_of(*e.a);
    SceneObject& oo = owner_of(*e.b);
    const bool enter = e.kind == Event::Enter;
    const unsigned call = enter ? Component::kTriggerEnterCall : Component::kTriggerStayCall;
    deliver(to, call, [&](Component& c) {
      if (!I.triggers.count(e.key)) return;
      enter ? c.on_trigger_enter(o) : c.on_trigger_stay(o);
    });
    if (&oo != &to)
      deliver(oo, call, [&](Component& c) {
        if (!I.triggers.count(e.key)) return;
        enter ? c.on_trigger_enter(t) : c.on_trigger_stay(t);
      });
  }
  for (auto& hit : hits) {
    const auto& key = hit.first;
    const auto& pair = hit.second;
    if (!I.contacts.count(key)) continue;
    const Collision for_a = make_collision(pair, true);
    const Collision for_b = make_collision(pair, false);
    SceneObject& oa = owner_of(*pair.a);
    SceneObject& ob = owner_of(*pair.b);
    deliver(oa, Component::kCollisionCall, [&](Component& c) { if (I.contacts.count(key)) c.on_collision(for_a); });
    if (&oa != &ob)
      deliver(ob, Component::kCollisionCall, [&](Component& c) { if (I.contacts.count(key)) c.on_collision(for_b); });
  }
}

}  // namespace

}  // namespace engine
