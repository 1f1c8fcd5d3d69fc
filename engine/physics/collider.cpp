// Colliders: their sizes, and the Bullet shapes made from them.

#include "engine/physics/collider.h"

#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/platform/log.h"
#include "engine/physics/bridge.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/world.h"
#include "engine/render/mesh.h"

namespace engine {

using namespace physics_detail;

namespace {
// Setters refuse bad values with a log line and keep the old ones; a value they take is stored and
// passed on through shape_changed(). That call flags the shared ColliderState for attaching again
// and tells the PhysicsWorld once the collider is registered. The enable, disable and destroy
// hooks add the collider to that world or remove it. build_shape() turns the stored sizes and a
// node scale into a Bullet shape, a volume and a valid flag, all written to the same state.
bool positive(float v) { return std::isfinite(v) && v > 0.0f; }
bool positive(const Vec3& v) { return positive(v.x) && positive(v.y) && positive(v.z); }
}  // namespace

Collider::Collider(Kind k) : state_(std::make_unique<ColliderState>()), kind_(k) {
  state_->owner = this;
}
Collider::~Collider() {
  // Derived members are already gone when this base destructor runs, so only the state is handed
  // over, not the collider.
  if (state_->registered) forget_collider(*state_);
}

void Collider::set_trigger(bool t) {
  if (t == trigger_) return;
  trigger_ = t;
  shape_changed();
}
void Collider::set_center(const Vec3& c) {
  if (!finite(c)) {
    log_error("Collider: centre must be finite");
    return;
  }
  center_ = c;
  shape_changed();
}
void Collider::set_material(const PhysicsMaterial& m) {
  if (!std::isfinite(m.friction) || !std::isfinite(m.bounciness) || m.friction < 0.0f) {
    log_error("Collider: friction must be finite and not negative");
    return;
  }
  material_ = m;
  shape_changed();
}

// Walks from the collider's own object up to the root. A body that is not in the world is passed
// over, so one higher up can be returned instead.
RigidBody* Collider::attached_rigidbody() const {
  for (const SceneObject* o = &object(); o; o = o->parent())
    if (auto* rb = o->get_component<RigidBody>())
      if (rb->state()->in_world) return rb;
  return nullptr;
}

SceneObject& Collider::owner_object() const {
  // The body recorded in the state wins over the hierarchy walk, which serves only while none is
  // recorded.
  if (state_->body) return state_->body->owner->object();
  if (RigidBody* rb = attached_rigidbody()) return rb->object();
  return object();
}

void Collider::shape_changed() {
  state_->needs_attach = true;
  // The sized constructors get here through their setters while the collider is still being built,
  // so object() may be used only once registered is set. The flag above is kept either way.
  if (state_->registered) collider_changed(PhysicsWorld::of(object().engine()), *this);
}

void Collider::on_enable() { add_collider(PhysicsWorld::of(object().engine()), *this); }
void Collider::on_disable() { remove_collider(PhysicsWorld::of(object().engine()), *this); }
void Collider::on_destroy() {
  // Looks the world up with find_service and does nothing when there is none.
  if (auto* w = object().engine().find_service<PhysicsWorld>()) remove_collider(*w, *this);
}

void BoxCollider::set_size(const Vec3& s) {
  if (!positive(s)) {
    log_error("BoxCollider: size must be positive and finite");
    return;
  }
  size_ = s;
  shape_changed();
}
void SphereCollider::set_radius(float r) {
  if (!positive(r)) {
    log_error("SphereCollider: radius must be positive and finite");
    return;
  }
  radius_ = r;
  shape_changed();
}
void CapsuleCollider::set_radius(float r) {
  if (!positive(r)) {
    log_error("CapsuleCollider: radius must be positive and finite");
    return;
  }
  radius_ = r;
  shape_changed();
}
void CapsuleCollider::set_height(float h) {
  if (!positive(h)) {
    log_error("CapsuleCollider: height must be positive and finite");
    return;
  }
  height_ = h;
  shape_changed();
}
void CapsuleCollider::set_direction(int axis) {
  // build_shape() uses this value to index the scale vector, so it must stay within 0..2.
  if (axis < 0 || axis > 2) {
    log_error("CapsuleCollider: direction must be 0, 1 or 2");
    return;
  }
  direction_ = axis;
  shape_changed();
}

void MeshCollider::set_mesh(const Mesh& mesh) { set_triangles(mesh.vertices, mesh.indices); }
// Nothing is checked here: build_shape() drops bad indices and vertices, and triangle_count()
// still counts the raw list.
void MeshCollider::set_triangles(std::vector<Vec3> vertices, std::vector<std::uint32_t> indices) {
  vertices_ = std::move(vertices);
  indices_ = std::move(indices);
  shape_changed();
}
void ConvexHullCollider::set_points(std::vector<Vec3> points) {
  points_ = std::move(points);
  shape_changed();
}
void ConvexHullCollider::set_mesh(const Mesh& mesh) { set_points(mesh.vertices); }

namespace physics_detail {

// Shapes bake the node's scale in: Bullet's local scaling on compound children and meshes is
// possible but easy to get wrong with non-uniform scale under rotation, and scales rarely change.
bool build_shape(ColliderState& s, const Collider& c, const Vec3& scale_in) {
  // Box, sphere and capsule need positive sizes, so they use the magnitude; mesh and hull points
  // use the signed scale_in and keep any mirroring.
  const Vec3 scale = glm::abs(scale_in);
  // The shape goes before mesh_data because a mesh shape points into that array, which in turn
  // points into the state's vertex and index vectors.
  s.shape.reset();
  s.mesh_data.reset();
  s.valid = true;
  s.shape_scale = scale_in;
  const float min_scale = std::min(scale.x, std::min(scale.y, scale.z));
  // Written as a negated comparison so that a NaN minimum fails too; finite() catches infinity.
  if (!(min_scale > 1e-6f) || !finite(scale)) {
    log_error("Collider: object scale is zero or not finite; the collider is ignored");
    s.valid = false;
    return false;
  }
  switch (c.kind()) {
    case Collider::Kind::Box: {
      // Bullet takes half extents: size (2, 1, 4) at scale (1, 3, 1) gives h = (1, 1.5, 2) and a
      // volume of 24.
      const Vec3 h = static_cast<const BoxCollider&>(c).size() * scale * 0.5f;
      s.shape = std::make_unique<btBoxShape>(bt(h));
      s.volume = 8.0f * h.x * h.y * h.z;
      break;
    }
    case Collider::Kind::Sphere: {
      // A sphere cannot stretch, so the largest axis scale counts: radius 0.5 at scale (1, 2, 3)
      // becomes 1.5.
      const float r = static_cast<const SphereCollider&>(c).radius() *
                      std::max(scale.x, std::max(scale.y, scale.z));
      s.shape = std::make_unique<btSphereShape>(r);
      s.volume = 4.18879f * r * r * r;
      break;
    }
    case Collider::Kind::Capsule: {
      const auto& cap = static_cast<const CapsuleCollider&>(c);
      const int ax = cap.direction();
      const float along = scale[ax];
      const float across = std::max(scale[(ax + 1) % 3], scale[(ax + 2) % 3]);
      const float r = cap.radius() * across;
      // Bullet wants the height without the caps. Radius 0.5, height 2, axis 1 at scale (1, 2, 3)
      // gives r = 1.5 and cyl = 4 - 3 = 1. When the caps use up the whole height, cyl is 0 and the
      // shape is a sphere.
      const float cyl = std::max(0.0f, cap.height() * along - 2.0f * r);
      if (ax == 0) s.shape = std::make_unique<btCapsuleShapeX>(r, cyl);
      else if (ax == 1) s.shape = std::make_unique<btCapsuleShape>(r, cyl);
      else s.shape = std::make_unique<btCapsuleShapeZ>(r, cyl);
      s.volume = 4.18879f * r * r * r + kPi * r * r * cyl;
      break;
    }
    case Collider::Kind::Mesh: {
      const auto& m = static_cast<const MeshCollider&>(c);
      const auto& v = m.vertices();
      const auto& idx = m.indices();
      s.mesh_vertices.clear();
      s.mesh_indices.clear();
      s.mesh_vertices.reserve(v.size() * 3);
      bool bad_vertex = false;
      for (const Vec3& p : v) {
        if (!finite(p)) bad_vertex = true;
        // Even a non-finite vertex is pushed, so that the caller's indices still match; the loop
        // below drops the triangles that use it.
        s.mesh_vertices.push_back(p.x * scale_in.x);
        s.mesh_vertices.push_back(p.y * scale_in.y);
        s.mesh_vertices.push_back(p.z * scale_in.z);
      }
      std::size_t dropped = 0;
      // One or two leftover indices are ignored without counting as dropped: 7 indices give 2
      // triangles.
      for (std::size_t t = 0; t + 2 < idx.size(); t += 3) {
        const std::uint32_t a = idx[t], b = idx[t + 1], d = idx[t + 2];
        // The range tests must come first, since they guard the reads of v[a], v[b] and v[d].
        if (a >= v.size() || b >= v.size() || d >= v.size() || !finite(v[a]) || !finite(v[b]) ||
            !finite(v[d])) {
          ++dropped;
          continue;
        }
        const Vec3 pa = v[a] * scale_in, pb = v[b] * scale_in, pc = v[d] * scale_in;
        if (glm::length(glm::cross(pb - pa, pc - pa)) < 1e-10f) {  // zero area
          ++dropped;
          continue;
        }
        s.mesh_indices.push_back(int(a));
        s.mesh_indices.push_back(int(b));
        s.mesh_indices.push_back(int(d));
      }
      if (bad_vertex || dropped > 0)
        log_error("MeshCollider: dropped degenerate or invalid triangles");
      if (s.mesh_indices.empty()) {
        log_error("MeshCollider: the mesh has no usable triangles; it collides with nothing");
        s.valid = false;
        return false;
      }
      // The array copies nothing: it keeps pointers into the state's vectors, which must stay
      // unchanged while the shape lives. Strides are in bytes.
      auto* arr = new btTriangleIndexVertexArray(
          int(s.mesh_indices.size() / 3), s.mesh_indices.data(), 3 * int(sizeof(int)),
          int(v.size()), s.mesh_vertices.data(), 3 * int(sizeof(btScalar)));
      s.mesh_data.reset(arr);
      s.shape = std::make_unique<btBvhTriangleMeshShape>(arr, true, true);
      s.volume = 0.0f;
      break;
    }
    case Collider::Kind::ConvexHull: {
      const auto& pts = static_cast<const ConvexHullCollider&>(c).points();
      auto hull = std::make_unique<btConvexHullShape>();
      // Inverted bounds, so the first usable point sets both ends.
      Vec3 lo(1e30f), hi(-1e30f);
      int n = 0;
      for (const Vec3& p : pts) {
        if (!finite(p)) continue;
        const Vec3 q = p * scale_in;
        // Passing false puts off the bounds update until recalcLocalAabb() below, once all points
        // are in.
        hull->addPoint(bt(q), false);
        lo = glm::min(lo, q);
        hi = glm::max(hi, q);
        ++n;
      }
      // Flat or too small a cloud gives a hull with no volume: fall back to its bounding box.
      const Vec3 ext = hi - lo;
      const bool flat = n < 4 || !(ext.x > 1e-4f && ext.y > 1e-4f && ext.z > 1e-4f);
      if (flat) {
        log_error("ConvexHullCollider: fewer than four points span a volume; using their box");
        // The floor of 0.01 keeps a flat box solid: an extent of (4, 0, 2) gives h = (2, 0.01, 1).
        // With no usable points it is a unit cube.
        Vec3 h = n > 0 ? glm::max(ext * 0.5f, Vec3(0.01f)) : Vec3(0.5f);
        s.shape = std::make_unique<btBoxShape>(bt(h));
        s.volume = 8.0f * h.x * h.y * h.z;
        break;
      }
      hull->recalcLocalAabb();
      hull->optimizeConvexHull();
      s.shape = std::move(hull);
      // An estimate from the bounding box, not the hull's real volume: an extent of (2, 1, 4)
      // gives 4.8.
      s.volume = ext.x * ext.y * ext.z * 0.6f;
      break;
    }
  }
  return true;
}

}  // namespace physics_detail
}  // namespace engine
