#pragma once
// Internal to engine/physics (never included by game code): the Bullet side of the physics
// components, the conversions between our types and Bullet's, and the world's private state.

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/math.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/ground_patch.h"
#include "engine/physics/rigid_body.h"

namespace engine {
class ConfigurableJoint;
class PhysicsWorld;
}

namespace engine::physics_detail {

inline btVector3 bt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
inline btQuaternion bt(const Quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Vec3 vec(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
inline Quat quat(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }
inline bool finite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// What a Bullet collision object stands for (its user index says which).
enum ObjectKind : int { kColliderObject = 1, kBodyObject = 2 };

struct BodyState;

struct ColliderState {
  Collider* owner = nullptr;
  PhysicsWorld* world = nullptr;  // set while registered
  // The node of the collider's object, set when it is registered: a scene object holds its node
  // for its whole life and a component never leaves its object, so it stays good while the
  // collider does.
  const Node* node = nullptr;
  std::uint32_t id = 0;            // serial, for pair keys
  bool registered = false;         // enabled and known to the world
  bool needs_attach = true;        // attachment or shape must be (re)made at the next sync
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btStridingMeshInterface> mesh_data;
  std::vector<int> mesh_indices;
  std::vector<btScalar> mesh_vertices;
  Vec3 shape_scale{1, 1, 1};
  float volume = 0.0f;             // for the centre of mass
  // Own collision object: static colliders and triggers (also triggers that ride on a body).
  std::unique_ptr<btCollisionObject> object;
  BodyState* body = nullptr;       // body it belongs to (as part of the shape, or riding trigger)
  btTransform local = btTransform::getIdentity();  // relative to the body object's origin
  std::uint64_t version = ~0ull;   // node version the transform was taken at
  int layer = 0;
  bool valid = true;               // false: degenerate shape, collides with nothing
};

// Laid out for the step: what the step and the wheels' rays read of a car every step comes first
// (a few cache lines), what changes only with the body's make-up after it.
struct BodyState {
  RigidBody* owner = nullptr;
  PhysicsWorld* world = nullptr;  // set while in the world
  Node* node = nullptr;           // of the body's object, set when it joins the world (as ColliderState::node)
  std::unique_ptr<btRigidBody> body;
  std::vector<ColliderState*> riders;  // triggers that follow the body
  bool in_world = false;
  bool has_target = false;         // kinematic move pending
  bool shape_dirty = true;
  bool com_manual = false;
  std::uint32_t generation = 0;    // grows on every re-add (joints rebuild)
  std::uint64_t version = ~0ull;   // node version after our last write
  btVector3 com_offset{0, 0, 0};   // object origin -> centre of mass, in the object's axes, metres
  btVector3 pre_linear{0, 0, 0}, pre_angular{0, 0, 0};
  // What the broadphase holds around this body's wheel rays, asked once for the box lo..hi and
  // kept while the world's query epoch stays the same (within one physics step).
  struct Near {
    std::uint64_t epoch = 0;
    btVector3 lo{0, 0, 0}, hi{0, 0, 0};
    std::vector<btCollisionObject*> objects;
  } near;
  // The static colliders whose bounds meet lo..hi, a region around this body, for the queries that
  // leave the body out (its wheels' rays, a camera sweeping from inside it); gathered from the
  // broadphase once and kept while no static collider comes, goes or moves (the world's
  // static_version) and the boxes asked about stay inside the region.
  struct NearStatics {
    std::uint64_t version = 0, mesh_version = 0;
    btVector3 lo{0, 0, 0}, hi{0, 0, 0};
    std::vector<btCollisionObject*> objects;
    std::vector<int> meshes;  // the standalone meshes among them: places in static_mesh_bounds, in its order
  } statics;
  std::vector<ColliderState*> parts;   // compound children, in child order
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btSphereShape> fallback;  // inertia of a body without colliders
  Vec3 com_local{0, 0, 0};
  btTransform target = btTransform::getIdentity();
  BodyState();
  ~BodyState();
};

struct JointState {
  ConfigurableJoint* owner = nullptr;
  PhysicsWorld* world = nullptr;
  std::unique_ptr<btTypedConstraint> constraint;
  BodyState* a = nullptr;
  BodyState* b = nullptr;
  std::uint32_t gen_a = 0, gen_b = 0;
  bool registered = false;
  bool dirty = true;
  bool reported = false;  // misuse already logged
};

struct TriggerPair {
  ColliderState* trigger;
  ColliderState* other;
  std::uint64_t seen;
  bool entered;
};

struct ContactPair {
  ColliderState* a = nullptr;
  ColliderState* b = nullptr;
  std::uint64_t seen = 0;
  bool entered = false;
  std::vector<btManifoldPoint> points;  // this step's, for the enter event
};

struct WorldImpl;

// Metres: a contact point closer than this counts as touching (for trigger volumes too).
inline constexpr float kTouching = 0.005f;

// One collider found inside a trigger volume this step by the trigger pairs' overlap test
// (trigger_pairs.cpp); `child` is the other side's compound child, -1 for its only shape.
struct TriggerTouch {
  const btCollisionObject* trigger;
  const btCollisionObject* other;
  int child;
};

// Bullet's dispatcher with the world's near callback: trigger pairs are answered by an overlap
// test instead of contact points (trigger_pairs.cpp).
struct Dispatcher : btCollisionDispatcher {
  WorldImpl* impl;
  Dispatcher(btCollisionConfiguration* config, WorldImpl* world);
};

struct LayerFilter : btOverlapFilterCallback {
  WorldImpl* impl = nullptr;
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

// Bullet's dynamics world with one change: a moving body's broadphase bounds are held a little
// ahead of it (DynamicsWorld::updateAabbs in world.cpp).
struct DynamicsWorld : btDiscreteDynamicsWorld {
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
  void updateAabbs() override;
};

struct WorldImpl {
  btDefaultCollisionConfiguration config;
  Dispatcher dispatcher{&config, this};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  DynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  LayerFilter filter;
  std::uint32_t matrix[32];
  std::vector<BodyState*> bodies;        // registered
  std::vector<ColliderState*> colliders; // registered
  std::vector<JointState*> joints;       // registered
  std::vector<ColliderState*> static_meshes;  // standalone triangle meshes, for the wheels' rays
  std::uint64_t static_mesh_version = 1;      // changed when one is added, removed or moved
  // The static meshes' broadphase bounds and layers side by side, for the wheels' patch gathering
  // to skip the far ones without touching each mesh's objects; rebuilt on first use after
  // static_mesh_version changed.
  struct MeshBounds {
    btVector3 lo, hi;
    ColliderState* mesh;
    int layer;
  };
  mutable std::vector<MeshBounds> mesh_bounds;
  mutable std::uint64_t mesh_bounds_version = 0;
  std::uint64_t query_epoch = 1;              // changed whenever anything may have moved, come or gone
  std::uint64_t static_version = 1;           // changed when a static collider is added, removed or moved
  // The static colliders' version the broadphase's tree of still proxies was last rebuilt for,
  // the version last seen and how many steps it has held (PhysicsWorld::physics_step).
  std::uint64_t tree_built = 0, tree_seen = 0;
  int tree_steps = 0;
  // The bodies and riding triggers in the broadphase's fixed set (asleep or otherwise left alone
  // by the last step), for the queries that walk only its moving set; gathered once per epoch.
  struct Resting {
    std::uint64_t epoch = 0;
    std::vector<btCollisionObject*> objects;
  } mutable resting;
  std::uint64_t watched_seen = 0;             // Node::watched_changes() when static colliders were last read
  // Node::tracked_changes() when every body was last known to match its node (0: compare them
  // again), and whether every body's node was then a root node. Only then can the world's own
  // writes after a step leave the bodies matching: a body's node below another's moves with it.
  std::uint64_t bodies_seen = 0;
  bool bodies_rooted = false;
  std::vector<TriggerTouch> trigger_touches;  // this step's, read by the contact pass
  std::unordered_map<std::uint64_t, TriggerPair> triggers;
  std::unordered_map<std::uint64_t, ContactPair> contacts;
  std::uint64_t step = 0;
  std::uint32_t next_id = 1;
  bool structure_dirty = true;
  bool synced = false;  // transforms synced for the coming step
  float dt = 0.02f;
  WorldImpl();
};

// A new static-mesh version, unique across worlds (a ground patch from one world never matches
// another's).
void bump_static_meshes(WorldImpl& I);
void mend_still_tree(WorldImpl& I);  // after each step (world.cpp)

// The collider a contact or hit on `obj` belongs to; `child` is the compound child index.
ColliderState* collider_of(const btCollisionObject* obj, int child);
inline std::uint64_t pair_key(std::uint32_t a, std::uint32_t b) {
  return (std::uint64_t(a) << 32) | b;
}

}  // namespace engine::physics_detail

namespace engine {
class PhysicsWorld;
}
namespace engine::physics_detail {
// Registration, called by the components' lifecycle hooks.
void add_collider(PhysicsWorld& w, Collider& c);
void remove_collider(PhysicsWorld& w, Collider& c);
void collider_changed(PhysicsWorld& w, Collider& c);
void add_body(PhysicsWorld& w, RigidBody& b);
void remove_body(PhysicsWorld& w, RigidBody& b);
void body_changed(PhysicsWorld& w, RigidBody& b);  // mass, centre of mass, kinematic, CCD
void add_joint(PhysicsWorld& w, ConfigurableJoint& j);
// Silent removal from a component's destructor (engine teardown): no callbacks.
void forget_collider(ColliderState& s);
void forget_body(BodyState& s);
void forget_joint(JointState& s);
void remove_joint(PhysicsWorld& w, ConfigurableJoint& j);
// Builds the collider's shape with the node's scale; false (and logged) when degenerate.
bool build_shape(ColliderState& s, const Collider& c, const Vec3& scale);
// Object pose <-> Bullet body transform.
btTransform body_transform(const BodyState& b, const Vec3& pos, const Quat& rot);
void object_pose(const BodyState& b, Vec3& pos, Quat& rot);

// --- boxes and rays shared by the queries and the ground patches ---------------------------------

inline bool overlaps(const btVector3& alo, const btVector3& ahi, const btVector3& blo, const btVector3& bhi) {
  return alo.x() <= bhi.x() && ahi.x() >= blo.x() && alo.y() <= bhi.y() && ahi.y() >= blo.y() &&
         alo.z() <= bhi.z() && ahi.z() >= blo.z();
}
// A trigger volume's own collision object (a collider's, flagged to give no contact response).
inline bool is_trigger_object(const btCollisionObject* o) {
  return o->getUserIndex() == kColliderObject &&
         (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) != 0;
}

// The body an object moves with (its own body, or the body a riding trigger follows); nullptr for
// a static collider.
inline const BodyState* moving_body(const btCollisionObject* o) {
  if (o->getUserIndex() == kBodyObject) return static_cast<const BodyState*>(o->getUserPointer());
  if (o->getUserIndex() == kColliderObject) return static_cast<const ColliderState*>(o->getUserPointer())->body;
  return nullptr;
}

// Whether lo..hi lies inside outer_lo..outer_hi.
inline bool inside(const btVector3& lo, const btVector3& hi, const btVector3& outer_lo, const btVector3& outer_hi) {
  return lo.x() >= outer_lo.x() && lo.y() >= outer_lo.y() && lo.z() >= outer_lo.z() && hi.x() <= outer_hi.x() &&
         hi.y() <= outer_hi.y() && hi.z() <= outer_hi.z();
}

// One ray against a triangle mesh's own BVH, in the mesh's space (or against loose triangles).
struct MeshRay : btTriangleRaycastCallback {
  int triangle = -1;
  btVector3 normal{0, 1, 0};
  MeshRay(const btVector3& from, const btVector3& to) : btTriangleRaycastCallback(from, to) {}
  btScalar reportHit(const btVector3& n, btScalar fraction, int, int tri) override {
    if (fraction < m_hitFraction) {
      m_hitFraction = fraction;
      normal = n;
      triangle = tri;
    }
    return fraction;
  }
};

// Everything in the broadphase whose bounds may meet lo..hi, for a query near `body` that leaves the
// body out: its static colliders from the body's kept region (exact bounds), the moving set's
// objects (their fattened leaves) and the resting bodies (exact bounds), never the body itself or
// a trigger riding on it. Appends to out; the order is not the broadphase's.
void near_objects(const WorldImpl& I, BodyState& body, const btVector3& lo, const btVector3& hi,
                  std::vector<btCollisionObject*>& out);
// The body's kept region of static colliders, brought up to date and grown to hold lo..hi first.
const BodyState::NearStatics& near_statics(const WorldImpl& I, BodyState& body, const btVector3& lo,
                                           const btVector3& hi);

// --- ground patches (ground_patch.cpp) -------------------------------------------------------------

// The static meshes' bounds, brought up to date first.
const std::vector<WorldImpl::MeshBounds>& static_mesh_bounds(const WorldImpl& I);
// Fills the patch with the static meshes' triangles around the ray box lo..hi (grown by how far
// the ray moved since the last cast); false when even the ray's own box holds too many.
// `meshes`, when given, names the only meshes that can reach that far (places in
// static_mesh_bounds, in its order; see near_statics).
bool gather_patch(const WorldImpl& I, GroundPatch& patch, LayerMask mask, const btVector3& lo,
                  const btVector3& hi, const Vec3& origin, const std::vector<int>* meshes = nullptr);
// How far past the ray's own box a patch may reach, m.
inline constexpr float kMaxPatchReach = 5.0f;
// Whether the patch still answers a ray with the box lo..hi.
bool patch_covers(const GroundPatch& patch, const WorldImpl& I, LayerMask mask, const btVector3& lo,
                  const btVector3& hi);
struct PatchHit {
  const ColliderState* mesh = nullptr;
  float fraction = 1.0f;
  int triangle = -1;
  btVector3 normal{0, 1, 0};
};
PatchHit ray_through_patch(const GroundPatch& patch, const btVector3& from, const btVector3& to, float fraction,
                           const btVector3& lo, const btVector3& hi);

}  // namespace engine::physics_detail
