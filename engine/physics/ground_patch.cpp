// Ground patches: gathering the static meshes' triangles around a wheel's ray, checking that a
// patch still covers the next ray, and casting through it.

#include "engine/physics/ground_patch.h"

#include <algorithm>

#include "engine/physics/bridge.h"

namespace engine::physics_detail {

namespace {

// Tree walks that would gather more than this for a patch fall back to a smaller box.
constexpr std::size_t kMaxPatchTriangles = 256;

// The box of `lo`..`hi` (world) in the space of `t`: the bounds of its eight corners.
void local_box(const btTransform& t, const btVector3& lo, const btVector3& hi, btVector3& llo,
               btVector3& lhi) {
  const btTransform inv = t.inverse();
  llo = lhi = inv * lo;
  for (int k = 1; k < 8; ++k) {
    const btVector3 corner((k & 1) ? hi.x() : lo.x(), (k & 2) ? hi.y() : lo.y(), (k & 4) ? hi.z() : lo.z());
    const btVector3 p = inv * corner;
    llo.setMin(p);
    lhi.setMax(p);
  }
}

// Collects a mesh's triangles (in world space) for a patch.
struct PatchGather : btTriangleCallback {
  GroundPatch* patch = nullptr;
  const ColliderState* mesh = nullptr;
  btTransform to_world;
  bool overflow = false;
  void processTriangle(btVector3* v, int, int index) override {
    if (patch->triangles.size() >= kMaxPatchTriangles) {
      overflow = true;
      return;
    }
    GroundPatch::Triangle t;
    t.a = vec(to_world * v[0]);
    t.b = vec(to_world * v[1]);
    t.c = vec(to_world * v[2]);
    t.mesh = mesh;
    t.index = index;
    patch->triangles.push_back(t);
    patch->bounds.push_back({glm::min(t.a, glm::min(t.b, t.c)), glm::max(t.a, glm::max(t.b, t.c))});
  }
};

}  // namespace

const std::vector<WorldImpl::MeshBounds>& static_mesh_bounds(const WorldImpl& I) {
  if (I.mesh_bounds_version != I.static_mesh_version) {
    I.mesh_bounds.clear();
    for (ColliderState* m : I.static_meshes)
      if (const btBroadphaseProxy* p = m->object->getBroadphaseHandle())
        I.mesh_bounds.push_back({p->m_aabbMin, p->m_aabbMax, m, m->layer});
    I.mesh_bounds_version = I.static_mesh_version;
  }
  return I.mesh_bounds;
}

// Fills the patch with the static meshes' triangles around the ray box lo..hi; false when even
// the ray's own box holds too many for a patch.
bool gather_patch(const WorldImpl& I, GroundPatch& patch, LayerMask mask, const btVector3& lo,
                  const btVector3& hi, const Vec3& origin, const std::vector<int>* near) {
  // Grown by how far the ray moved since the last cast, so that a car keeps its patch for a few
  // steps at any speed.
  const float moved = patch.version ? glm::length(origin - patch.last_origin) : 0.0f;
  float reach = std::min(std::clamp(0.25f + 4.0f * moved, 0.25f, kMaxPatchReach), patch.reach > 0 ? patch.reach * 2.0f : kMaxPatchReach);
  const std::vector<WorldImpl::MeshBounds>& meshes = static_mesh_bounds(I);
  for (;;) {
    patch.triangles.clear();
    patch.bounds.clear();
    const btVector3 grow(reach, reach, reach);
    const btVector3 blo = lo - grow, bhi = hi + grow;
    bool overflow = false;
    const std::size_t count = near ? near->size() : meshes.size();
    for (std::size_t k = 0; k < count; ++k) {
      const WorldImpl::MeshBounds& b = meshes[near ? std::size_t((*near)[k]) : k];
      if (!((mask >> b.layer) & 1u) || !overlaps(b.lo, b.hi, blo, bhi)) continue;
      ColliderState* m = b.mesh;
      const btCollisionObject* o = m->object.get();
      PatchGather g;
      g.patch = &patch;
      g.mesh = m;
      g.to_world = o->getWorldTransform();
      btVector3 llo, lhi;
      local_box(g.to_world, blo, bhi, llo, lhi);
      static_cast<btBvhTriangleMeshShape*>(m->shape.get())->processAllTriangles(&g, llo, lhi);
      if (g.overflow) {
        overflow = true;
        break;
      }
    }
    if (!overflow) {
      patch.lo = vec(blo);
      patch.hi = vec(bhi);
      patch.version = I.static_mesh_version;
      patch.mask = mask;
      patch.reach = reach;
      return true;
    }
    if (reach == 0.0f) break;
    reach = reach < 0.1f ? 0.0f : reach * 0.25f;
  }
  patch.triangles.clear();
  patch.bounds.clear();
  patch.version = 0;
  patch.reach = 0.0f;
  return false;
}

bool patch_covers(const GroundPatch& patch, const WorldImpl& I, LayerMask mask, const btVector3& lo,
                  const btVector3& hi) {
  return patch.version == I.static_mesh_version && patch.mask == mask && inside(lo, hi, bt(patch.lo), bt(patch.hi));
}

// The nearest of the patch's triangles along the ray from..to that is nearer than `fraction` of
// it; mesh is nullptr when there is none.
PatchHit ray_through_patch(const GroundPatch& patch, const btVector3& from, const btVector3& to, float fraction,
                           const btVector3& lo, const btVector3& hi) {
  MeshRay ray(from, to);
  ray.m_hitFraction = fraction;
  const ColliderState* best = nullptr;
  const std::size_t count = patch.bounds.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (!overlaps(bt(patch.bounds[i].lo), bt(patch.bounds[i].hi), lo, hi)) continue;
    const GroundPatch::Triangle& t = patch.triangles[i];
    btVector3 v[3] = {bt(t.a), bt(t.b), bt(t.c)};
    const float before = ray.m_hitFraction;
    ray.processTriangle(v, 0, t.index);
    if (ray.m_hitFraction < before) best = static_cast<const ColliderState*>(t.mesh);
  }
  PatchHit h;
  if (!best || ray.m_hitFraction >= fraction) return h;
  h.mesh = best;
  h.fraction = ray.m_hitFraction;
  h.triangle = ray.triangle;
  h.normal = ray.normal;
  return h;
}

}  // namespace engine::physics_detail
