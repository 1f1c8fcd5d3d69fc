// Scene queries: rays, sphere sweeps and overlaps, with layer masks and the trigger choice.

#include "engine/physics/queries.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>

#include "engine/platform/log.h"
#include "engine/physics/bridge.h"
#include "engine/physics/world.h"

namespace engine {

using namespace physics_detail;

namespace {

struct Filter {
  LayerMask mask = kAllLayers;
  bool triggers = false;
  const BodyState* ignore = nullptr;

  // Broadphase pre-filter on a whole object.
  bool object_ok(const btCollisionObject* o) const {
    if (o->getUserIndex() == kBodyObject) {
      const auto* b = static_cast<const BodyState*>(o->getUserPointer());
      return b != ignore && !b->parts.empty();
    }
    if (o->getUserIndex() == kColliderObject) {
      const auto* c = static_cast<const ColliderState*>(o->getUserPointer());
      if (ignore && c->body == ignore) return false;
      if (!triggers && c->owner->is_trigger()) return false;
      return (mask >> c->layer) & 1u;
    }
    return false;
  }
  // The collider that was hit, if the mask takes it.
  ColliderState* take(const btCollisionObject* o, int child) const {
    ColliderState* c = collider_of(o, child);
    if (!c || !c->registered) return nullptr;
    if (!((mask >> c->owner->object().layer()) & 1u)) return nullptr;
    if (!triggers && c->owner->is_trigger()) return nullptr;
    return c;
  }
};

int child_index(const btCollisionWorld::LocalShapeInfo* info) {
  if (!info) return -1;
  return info->m_triangleIndex;
}

RaycastHit make_hit(ColliderState* c, const btVector3& point, const btVector3& normal,
                    float distance, const btCollisionObject* o, int index) {
  RaycastHit h;
  h.point = vec(point);
  const float nl = normal.length();
  h.normal = nl > 0 ? vec(normal / nl) : Vec3(0, 1, 0);
  h.distance = distance;
  h.collider = c->owner;
  h.rigidbody = c->body ? c->body->owner : nullptr;
  h.triangle_index = (o->getUserIndex() == kColliderObject && c->owner->kind() == Collider::Kind::Mesh)
                         ? index
                         : -1;
  return h;
}

// The normal of a hit in world space, from Bullet's report of it.
btVector3 world_normal(const btVector3& reported, bool normal_in_world, const btCollisionObject* o) {
  return normal_in_world ? reported : o->getWorldTransform().getBasis() * reported;
}

// What a ray and a sphere sweep share: the path, the filter, and what they found along it.
struct PathQuery {
  Filter filter;
  btVector3 from, to;
  float length = 0;
  bool all = false;
  bool found = false;
  RaycastHit best;
  std::vector<RaycastHit>* hits = nullptr;

  // From origin along the unit direction for max_distance.
  void aim(const Vec3& origin, const Vec3& unit, float max_distance) {
    from = bt(origin);
    to = bt(origin + unit * max_distance);
    length = max_distance;
  }
  // Collects every hit when all are wanted; false when only the nearest one is.
  bool keep_all(const RaycastHit& h) {
    if (!all) return false;
    hits->push_back(h);
    return true;
  }
  void keep_nearest(const RaycastHit& h) {
    best = h;
    found = true;
  }
};

struct RayCallback : btCollisionWorld::RayResultCallback, PathQuery {
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (!filter.object_ok(o)) return false;
    // Bullet's convex ray cast loses the hit on very large boxes (a 4 km ground slab): boxes that
    // stand on their own are tested exactly here and skipped by Bullet.
    if (o->getUserIndex() == kColliderObject && o->getCollisionShape()->getShapeType() == BOX_SHAPE_PROXYTYPE) {
      const_cast<RayCallback*>(this)->box_test(o);
      return false;
    }
    return true;
  }
  void box_test(const btCollisionObject* o) {
    const auto* box = static_cast<const btBoxShape*>(o->getCollisionShape());
    const btVector3 h = box->getHalfExtentsWithMargin();
    const btTransform inv = o->getWorldTransform().inverse();
    const btVector3 a = inv * from;
    const btVector3 d = inv.getBasis() * (to - from);
    float t0 = 0.0f, t1 = 1.0f;
    int axis = -1;
    float axis_sign = 1.0f;
    for (int i = 0; i < 3; ++i) {
      if (std::fabs(d[i]) < 1e-12f) {
        if (a[i] < -h[i] || a[i] > h[i]) return;
        continue;
      }
      float ta = (-h[i] - a[i]) / d[i], tb = (h[i] - a[i]) / d[i];
      float s = -1.0f;  // entering through the -h face
      if (ta > tb) {
        std::swap(ta, tb);
        s = 1.0f;
      }
      if (ta > t0) {
        t0 = ta;
        axis = i;
        axis_sign = s;
      }
      t1 = std::min(t1, tb);
      if (t0 > t1) return;
    }
    if (axis < 0) return;  // the ray starts inside: no hit, as for Bullet's shapes
    btVector3 nl(0, 0, 0);
    nl[axis] = axis_sign;
    btCollisionWorld::LocalRayResult r(o, nullptr, o->getWorldTransform().getBasis() * nl, t0);
    if (all || t0 < m_closestHitFraction) addSingleResult(r, true);
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_in_world) override {
    const int idx = child_index(r.m_localShapeInfo);
    ColliderState* c = filter.take(r.m_collisionObject, idx);
    if (!c) return m_closestHitFraction;
    const btVector3 n = world_normal(r.m_hitNormalLocal, normal_in_world, r.m_collisionObject);
    const btVector3 p = from.lerp(to, r.m_hitFraction);
    const RaycastHit h = make_hit(c, p, n, r.m_hitFraction * length, r.m_collisionObject, idx);
    if (keep_all(h)) return m_closestHitFraction;  // keep going
    m_closestHitFraction = r.m_hitFraction;
    m_collisionObject = r.m_collisionObject;
    keep_nearest(h);
    return r.m_hitFraction;
  }
};

bool ray_args(const Vec3& origin, const Vec3& dir, float max_distance, Vec3& unit) {
  const float len = glm::length(dir);
  if (!finite(origin) || !finite(dir) || !(len > 1e-9f) || !std::isfinite(max_distance) ||
      max_distance < 0.0f) {
    log_error("Physics query: origin and direction must be finite, the direction not zero and "
              "the distance not negative");
    return false;
  }
  unit = dir / len;
  return true;
}

struct SweepCallback : btCollisionWorld::ConvexResultCallback, PathQuery {
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return filter.object_ok(static_cast<const btCollisionObject*>(proxy->m_clientObject));
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normal_in_world) override {
    const int idx = child_index(r.m_localShapeInfo);
    ColliderState* c = filter.take(r.m_hitCollisionObject, idx);
    if (!c) return m_closestHitFraction;
    const btVector3 n = world_normal(r.m_hitNormalLocal, normal_in_world, r.m_hitCollisionObject);
    const RaycastHit h = make_hit(c, r.m_hitPointLocal, n, r.m_hitFraction * length,
                                  r.m_hitCollisionObject, idx);
    if (keep_all(h)) return m_closestHitFraction;
    if (r.m_hitFraction < m_closestHitFraction) {
      m_closestHitFraction = r.m_hitFraction;
      keep_nearest(h);
    }
    return r.m_hitFraction;
  }
};

struct OverlapCallback : btCollisionWorld::ContactResultCallback {
  Filter filter;
  const btCollisionObject* self = nullptr;
  std::vector<Collider*>* out = nullptr;
  std::vector<std::pair<RaycastHit, float>>* touches = nullptr;  // for sweeps that start inside
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    return o != self && filter.object_ok(o);
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                           const btCollisionObjectWrapper* w1, int, int i1) override {
    if (cp.getDistance() > 0) return 0;
    const bool first_is_self = w0->getCollisionObject() == self;
    const btCollisionObject* o = first_is_self ? w1->getCollisionObject() : w0->getCollisionObject();
    ColliderState* c = filter.take(o, first_is_self ? i1 : i0);
    if (!c) return 0;
    if (out && std::find(out->begin(), out->end(), c->owner) == out->end()) out->push_back(c->owner);
    if (touches) {
      RaycastHit h;
      h.point = vec(first_is_self ? cp.m_positionWorldOnB : cp.m_positionWorldOnA);
      h.normal = vec(cp.m_normalWorldOnB) * (first_is_self ? 1.0f : -1.0f);
      h.distance = 0;
      h.collider = c->owner;
      h.rigidbody = c->body ? c->body->owner : nullptr;
      touches->emplace_back(h, 0.0f);
    }
    return 0;
  }
};

// The colliders that overlap `shape` at `t`: from the whole broadphase, or only among `candidates`
// (what a body keeps around it), each tested as Bullet's own walk would test it.
void overlap(const WorldImpl& I, btCollisionShape& shape, const btTransform& t, const Filter& f,
             std::vector<Collider*>* out, std::vector<std::pair<RaycastHit, float>>* touches,
             const std::vector<btCollisionObject*>* candidates = nullptr) {
  btCollisionObject probe;
  probe.setCollisionShape(&shape);
  probe.setWorldTransform(t);
  OverlapCallback cb;
  cb.filter = f;
  cb.self = &probe;
  cb.out = out;
  cb.touches = touches;
  auto& world = const_cast<DynamicsWorld&>(I.world);
  if (!candidates) {
    world.contactTest(&probe, cb);
    return;
  }
  btVector3 lo, hi;
  shape.getAabb(t, lo, hi);
  for (btCollisionObject* o : *candidates) {
    const btBroadphaseProxy* p = o->getBroadphaseHandle();
    if (overlaps(p->m_aabbMin, p->m_aabbMax, lo, hi) && cb.needsCollision(const_cast<btBroadphaseProxy*>(p)))
      world.contactPairTest(&probe, o, cb);
  }
}

}  // namespace

bool PhysicsWorld::raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit,
                           float max_distance, LayerMask mask, QueryTriggers triggers) const {
  Vec3 u;
  if (!ray_args(origin, direction, max_distance, u)) return false;
  const_cast<PhysicsWorld*>(this)->sync_transforms();
  RayCallback cb;
  cb.filter = {mask, triggers == QueryTriggers::Collide, nullptr};
  cb.aim(origin, u, max_distance);
  impl_->world.rayTest(cb.from, cb.to, cb);
  if (cb.found) hit = cb.best;
  return cb.found;
}

std::vector<RaycastHit> PhysicsWorld::raycast_all(const Vec3& origin, const Vec3& direction,
                                                  float max_distance, LayerMask mask,
                                                  QueryTriggers triggers) const {
  std::vector<RaycastHit> hits;
  Vec3 u;
  if (!ray_args(origin, direction, max_distance, u)) return hits;
  const_cast<PhysicsWorld*>(this)->sync_transforms();
  RayCallback cb;
  cb.filter = {mask, triggers == QueryTriggers::Collide, nullptr};
  cb.aim(origin, u, max_distance);
  cb.all = true;
  cb.hits = &hits;
  impl_->world.rayTest(cb.from, cb.to, cb);
  std::sort(hits.begin(), hits.end(),
            [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
  return hits;
}

namespace {

// Everything but the static meshes, found by the ray's (small) box in the broadphase.
struct NearRay : btBroadphaseAabbCallback {
  RayCallback* cb = nullptr;
  btTransform from, to;
  bool process(const btBroadphaseProxy* proxy) override {
    auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
    if (o->getUserIndex() == kColliderObject) {
      const auto* c = static_cast<const ColliderState*>(o->getUserPointer());
      if (!c->body && c->owner->kind() == Collider::Kind::Mesh && !c->owner->is_trigger())
        return true;  // done straight on its BVH
    }
    if (!cb->needsCollision(const_cast<btBroadphaseProxy*>(proxy))) return true;
    btCollisionWorld::rayTestSingle(from, to, o, o->getCollisionShape(), o->getWorldTransform(), *cb);
    return true;
  }
};

}  // namespace

namespace {

// How far past one wheel's ray a car's broadphase box reaches, m: the other wheels' rays.
constexpr float kNearReach = 3.5f;
// How far the region of static colliders kept around a body reaches past the boxes asked about
// and the body's own bounds, m. A city block holds a handful of static colliders in that reach (a
// few lamp posts, the chunk meshes, a trigger), and a car at 60 km/h gathers them again about once
// a second, where the walk of the whole static tree cost about as much as the rest of a query,
// twice a step.
constexpr float kStaticReach = 16.0f;

bool is_static(const btCollisionObject* o) { return o->getUserIndex() == kColliderObject && !moving_body(o); }

struct CollectStatics : btBroadphaseAabbCallback {
  std::vector<btCollisionObject*>* out = nullptr;
  bool process(const btBroadphaseProxy* proxy) override {
    auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
    if (is_static(o)) out->push_back(o);
    return true;
  }
};

// The moving set's leaves that meet a box, static colliders left out (those that game code moved
// lately sit there a step or two, and the kept region has them), and so is the body the query
// leaves out, with its riding triggers: every caller's filter would refuse them.
struct CollectMoving : btDbvt::ICollide {
  std::vector<btCollisionObject*>* out = nullptr;
  const BodyState* self = nullptr;
  void Process(const btDbvtNode* leaf) override {
    auto* o = static_cast<btCollisionObject*>(static_cast<btBroadphaseProxy*>(leaf->data)->m_clientObject);
    const BodyState* b = moving_body(o);
    if (b && b != self) out->push_back(o);
  }
};

bool resting(const btCollisionObject* o) {
  const auto* p = static_cast<const btDbvtProxy*>(o->getBroadphaseHandle());
  return p && p->stage == btDbvtBroadphase::STAGECOUNT;
}

}  // namespace

const BodyState::NearStatics& physics_detail::near_statics(const WorldImpl& I, BodyState& body, const btVector3& lo,
                                                          const btVector3& hi) {
  BodyState::NearStatics& s = body.statics;
  const std::vector<WorldImpl::MeshBounds>& meshes = static_mesh_bounds(I);
  if (s.version != I.static_version || s.mesh_version != I.mesh_bounds_version || !inside(lo, hi, s.lo, s.hi)) {
    btVector3 rlo = lo, rhi = hi;
    if (const btBroadphaseProxy* p = body.body->getBroadphaseHandle()) {
      rlo.setMin(p->m_aabbMin);
      rhi.setMax(p->m_aabbMax);
    }
    const btVector3 reach(kStaticReach, kStaticReach, kStaticReach);
    s.lo = rlo - reach;
    s.hi = rhi + reach;
    s.objects.clear();
    CollectStatics collect;
    collect.out = &s.objects;
    const_cast<btDbvtBroadphase&>(I.broadphase).aabbTest(s.lo, s.hi, collect);
    s.meshes.clear();
    for (std::size_t i = 0; i < meshes.size(); ++i)
      if (overlaps(meshes[i].lo, meshes[i].hi, s.lo, s.hi)) s.meshes.push_back(int(i));
    s.version = I.static_version;
    s.mesh_version = I.mesh_bounds_version;
  }
  return s;
}

void physics_detail::near_objects(const WorldImpl& I, BodyState& body, const btVector3& lo, const btVector3& hi,
                                  std::vector<btCollisionObject*>& out) {
  auto& broadphase = const_cast<btDbvtBroadphase&>(I.broadphase);
  const BodyState::NearStatics& s = near_statics(I, body, lo, hi);
  for (btCollisionObject* o : s.objects) {
    const btBroadphaseProxy* p = o->getBroadphaseHandle();
    if (overlaps(p->m_aabbMin, p->m_aabbMax, lo, hi)) out.push_back(o);
  }
  if (broadphase.m_sets[0].m_root) {
    CollectMoving moving;
    moving.out = &out;
    moving.self = &body;
    const btDbvtVolume box = btDbvtVolume::FromMM(lo, hi);
    broadphase.m_sets[0].collideTV(broadphase.m_sets[0].m_root, box, moving);
  }
  WorldImpl::Resting& r = I.resting;
  if (r.epoch != I.query_epoch) {
    r.objects.clear();
    for (BodyState* b : I.bodies) {
      if (resting(b->body.get())) r.objects.push_back(b->body.get());
      for (ColliderState* rider : b->riders)
        if (rider->object && resting(rider->object.get())) r.objects.push_back(rider->object.get());
    }
    r.epoch = I.query_epoch;
  }
  for (btCollisionObject* o : r.objects) {
    const btBroadphaseProxy* p = o->getBroadphaseHandle();
    if (overlaps(p->m_aabbMin, p->m_aabbMax, lo, hi) && moving_body(o) != &body) out.push_back(o);
  }
}

namespace {

// Each static mesh's own tree, walked for the ray in the mesh's space.
void ray_through_meshes(const WorldImpl& I, RayCallback& cb, LayerMask mask, const btVector3& lo,
                        const btVector3& hi) {
  for (const WorldImpl::MeshBounds& b : static_mesh_bounds(I)) {
    if (!((mask >> b.layer) & 1u) || !overlaps(b.lo, b.hi, lo, hi)) continue;
    ColliderState* m = b.mesh;
    const btCollisionObject* o = m->object.get();
    const btTransform inv = o->getWorldTransform().inverse();
    MeshRay ray(inv * cb.from, inv * cb.to);
    ray.m_hitFraction = cb.m_closestHitFraction;
    static_cast<btBvhTriangleMeshShape*>(m->shape.get())
        ->performRaycast(&ray, ray.m_from, ray.m_to);
    if (ray.triangle >= 0 && ray.m_hitFraction < cb.m_closestHitFraction) {
      btCollisionWorld::LocalShapeInfo info{-1, ray.triangle};
      btCollisionWorld::LocalRayResult r(o, &info, o->getWorldTransform().getBasis() * ray.normal,
                                         ray.m_hitFraction);
      cb.addSingleResult(r, true);
    }
  }
}

}  // namespace

// The wheels' ray: the suspension ray is short and mostly meets the road mesh, so the meshes are
// met directly (through the caller's patch, or each mesh's BVH; no broadphase ray walk, no test
// against the car's own chassis), and the rest of the scene is reached through the ray's
// bounding box.
bool PhysicsWorld::raycast_ignoring(const Vec3& origin, const Vec3& direction, float max_distance,
                                    LayerMask mask, const RigidBody* ignore,
                                    RaycastHit& hit, GroundPatch* patch) const {
  Vec3 u;
  if (!ray_args(origin, direction, max_distance, u)) return false;
  const_cast<PhysicsWorld*>(this)->sync_transforms();
  WorldImpl& I = *impl_;
  RayCallback cb;
  cb.filter = {mask, false, ignore ? ignore->state() : nullptr};
  cb.aim(origin, u, max_distance);
  btVector3 lo = cb.from, hi = cb.from;
  lo.setMin(cb.to);
  hi.setMax(cb.to);
  BodyState* car = ignore ? ignore->state() : nullptr;
  bool patched = patch && patch_covers(*patch, I, mask, lo, hi);
  if (patch && !patched) {
    // The meshes that can reach the patch come from what the car keeps around it.
    const std::vector<int>* meshes = nullptr;
    if (car && car->body->getBroadphaseHandle()) {
      const btVector3 reach(kMaxPatchReach, kMaxPatchReach, kMaxPatchReach);
      meshes = &near_statics(I, *car, lo - reach, hi + reach).meshes;
    }
    patched = gather_patch(I, *patch, mask, lo, hi, origin, meshes);
  }
  if (patch) patch->last_origin = origin;
  if (patched) {
    const PatchHit h = ray_through_patch(*patch, cb.from, cb.to, cb.m_closestHitFraction, lo, hi);
    if (h.mesh) {
      const btCollisionObject* o = h.mesh->object.get();
      btCollisionWorld::LocalShapeInfo info{-1, h.triangle};
      btCollisionWorld::LocalRayResult r(o, &info, h.normal, h.fraction);
      cb.addSingleResult(r, true);
    }
  } else
    ray_through_meshes(I, cb, mask, lo, hi);
  NearRay near;
  near.cb = &cb;
  near.from = btTransform(btQuaternion::getIdentity(), cb.from);
  near.to = btTransform(btQuaternion::getIdentity(), cb.to);
  if (car) {
    // A car's wheels cast one after another within the step, a metre or two apart: the broadphase
    // is asked once for a box around them all.
    BodyState::Near& n = car->near;
    if (n.epoch != I.query_epoch || !inside(lo, hi, n.lo, n.hi)) {
      const btVector3 grow(kNearReach, kNearReach, kNearReach);
      n.lo = lo - grow;
      n.hi = hi + grow;
      n.objects.clear();
      near_objects(I, *car, n.lo, n.hi, n.objects);
      n.epoch = I.query_epoch;
    }
    for (btCollisionObject* o : n.objects) {
      const btBroadphaseProxy* p = o->getBroadphaseHandle();
      if (p && overlaps(p->m_aabbMin, p->m_aabbMax, lo, hi)) near.process(p);
    }
  } else {
    I.broadphase.aabbTest(lo, hi, near);
  }
  if (cb.found) hit = cb.best;
  return cb.found;
}

namespace {
bool sweep(const PhysicsWorld& w, const Vec3& origin, float radius, const Vec3& direction,
           float max_distance, LayerMask mask, QueryTriggers triggers, bool all, RaycastHit* best,
           std::vector<RaycastHit>* hits, const BodyState* ignore = nullptr) {
  Vec3 u;
  if (!ray_args(origin, direction, max_distance, u)) return false;
  if (!std::isfinite(radius) || radius <= 0) {
    log_error("Physics query: sphere radius must be positive and finite");
    return false;
  }
  const_cast<PhysicsWorld&>(w).sync_transforms();
  const WorldImpl& I = w.impl();
  const Filter f{mask, triggers == QueryTriggers::Collide, ignore};
  btSphereShape sphere(radius);
  const btTransform start(btQuaternion::getIdentity(), bt(origin));
  const btTransform end(btQuaternion::getIdentity(), bt(origin + u * max_distance));
  // Near a body left out (a camera sweeping from inside its car) the candidates come from what the
  // body keeps around it, one look-up for both passes below, instead of two walks of the whole
  // broadphase; each candidate is then tested as Bullet's own walks would test it.
  std::vector<btCollisionObject*> near;
  const bool nearby = ignore && all && ignore->body->getBroadphaseHandle();
  if (nearby) {
    btVector3 lo = start.getOrigin(), hi = start.getOrigin();
    lo.setMin(end.getOrigin());
    hi.setMax(end.getOrigin());
    const btVector3 r(radius, radius, radius);  // the sphere's bounds, as Bullet's walks grow them
    near_objects(I, const_cast<BodyState&>(*ignore), lo - r, hi + r, near);
  }
  // Bullet's sweep does not report shapes that overlap the sphere where it starts: look for them
  // first, they are hits at distance 0.
  std::vector<std::pair<RaycastHit, float>> touches;
  overlap(I, sphere, start, f, nullptr, &touches, nearby ? &near : nullptr);
  std::vector<Collider*> seen;
  for (auto& [h, d] : touches) {
    if (std::find(seen.begin(), seen.end(), h.collider) != seen.end()) continue;
    seen.push_back(h.collider);
    if (!all) {
      *best = h;
      return true;
    }
    hits->push_back(h);
  }
  SweepCallback cb;
  cb.filter = f;
  cb.aim(origin, u, max_distance);
  cb.all = all;
  std::vector<RaycastHit> swept;
  cb.hits = &swept;
  if (nearby) {
    // As the broadphase's ray walk picks them: the path against each candidate's bounds grown by
    // the sphere's.
    const btVector3 r(radius, radius, radius);
    for (btCollisionObject* o : near) {
      const btBroadphaseProxy* p = o->getBroadphaseHandle();
      btScalar param = 1.0f;
      btVector3 normal;
      if (!btRayAabb(start.getOrigin(), end.getOrigin(), p->m_aabbMin - r, p->m_aabbMax + r, param, normal)) continue;
      if (!cb.needsCollision(const_cast<btBroadphaseProxy*>(p))) continue;
      btCollisionWorld::objectQuerySingle(&sphere, start, end, o, o->getCollisionShape(), o->getWorldTransform(), cb, 0.0f);
    }
  } else {
    I.world.convexSweepTest(&sphere, start, end, cb);
  }
  if (!all) {
    if (cb.found) *best = cb.best;
    return cb.found;
  }
  for (const RaycastHit& h : swept)
    if (std::find(seen.begin(), seen.end(), h.collider) == seen.end()) hits->push_back(h);
  std::sort(hits->begin(), hits->end(),
            [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
  return !hits->empty();
}
}  // namespace

bool PhysicsWorld::sphere_cast(const Vec3& origin, float radius, const Vec3& direction,
                               RaycastHit& hit, float max_distance, LayerMask mask,
                               QueryTriggers triggers) const {
  return sweep(*this, origin, radius, direction, max_distance, mask, triggers, false, &hit, nullptr);
}
std::vector<RaycastHit> PhysicsWorld::sphere_cast_all(const Vec3& origin, float radius,
                                                      const Vec3& direction, float max_distance,
                                                      LayerMask mask, QueryTriggers triggers) const {
  std::vector<RaycastHit> hits;
  sweep(*this, origin, radius, direction, max_distance, mask, triggers, true, nullptr, &hits);
  return hits;
}
std::vector<RaycastHit> PhysicsWorld::sphere_cast_all_ignoring(const Vec3& origin, float radius,
                                                               const Vec3& direction, float max_distance,
                                                               LayerMask mask, const RigidBody* ignore) const {
  std::vector<RaycastHit> hits;
  sweep(*this, origin, radius, direction, max_distance, mask, QueryTriggers::Ignore, true, nullptr, &hits,
        ignore ? ignore->state() : nullptr);
  return hits;
}

std::vector<Collider*> PhysicsWorld::overlap_sphere(const Vec3& center, float radius,
                                                    LayerMask mask, QueryTriggers triggers) const {
  std::vector<Collider*> out;
  if (!finite(center) || !std::isfinite(radius) || radius <= 0) {
    log_error("Physics query: overlap sphere needs a finite centre and a positive radius");
    return out;
  }
  const_cast<PhysicsWorld*>(this)->sync_transforms();
  btSphereShape sphere(radius);
  overlap(*impl_, sphere, btTransform(btQuaternion::getIdentity(), bt(center)),
          Filter{mask, triggers == QueryTriggers::Collide, nullptr}, &out, nullptr);
  return out;
}

std::vector<Collider*> PhysicsWorld::overlap_box(const Vec3& center, const Vec3& half_extents,
                                                 const Quat& rotation, LayerMask mask,
                                                 QueryTriggers triggers) const {
  std::vector<Collider*> out;
  if (!finite(center) || !finite(half_extents) || half_extents.x <= 0 || half_extents.y <= 0 ||
      half_extents.z <= 0) {
    log_error("Physics query: overlap box needs a finite centre and positive half extents");
    return out;
  }
  const_cast<PhysicsWorld*>(this)->sync_transforms();
  btBoxShape box(bt(half_extents));
  overlap(*impl_, box, btTransform(bt(glm::normalize(rotation)), bt(center)),
          Filter{mask, triggers == QueryTriggers::Collide, nullptr}, &out, nullptr);
  return out;
}

// --- the free functions on the current engine's world ---

bool raycast(const Vec3& o, const Vec3& d, RaycastHit& hit, float max, LayerMask mask,
             QueryTriggers t) {
  return PhysicsWorld::current().raycast(o, d, hit, max, mask, t);
}
bool raycast(const Vec3& o, const Vec3& d, float max, LayerMask mask, QueryTriggers t) {
  RaycastHit hit;
  return PhysicsWorld::current().raycast(o, d, hit, max, mask, t);
}
std::vector<RaycastHit> raycast_all(const Vec3& o, const Vec3& d, float max, LayerMask mask,
                                    QueryTriggers t) {
  return PhysicsWorld::current().raycast_all(o, d, max, mask, t);
}
bool sphere_cast(const Vec3& o, float r, const Vec3& d, RaycastHit& hit, float max, LayerMask mask,
                 QueryTriggers t) {
  return PhysicsWorld::current().sphere_cast(o, r, d, hit, max, mask, t);
}
std::vector<RaycastHit> sphere_cast_all(const Vec3& o, float r, const Vec3& d, float max,
                                        LayerMask mask, QueryTriggers t) {
  return PhysicsWorld::current().sphere_cast_all(o, r, d, max, mask, t);
}
std::vector<Collider*> overlap_sphere(const Vec3& c, float r, LayerMask mask, QueryTriggers t) {
  return PhysicsWorld::current().overlap_sphere(c, r, mask, t);
}
std::vector<Collider*> overlap_box(const Vec3& c, const Vec3& h, const Quat& q, LayerMask mask,
                                   QueryTriggers t) {
  return PhysicsWorld::current().overlap_box(c, h, q, mask, t);
}
bool check_sphere(const Vec3& c, float r, LayerMask mask, QueryTriggers t) {
  return !PhysicsWorld::current().overlap_sphere(c, r, mask, t).empty();
}

}  // namespace engine
