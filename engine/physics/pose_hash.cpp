// The pose hash: every body's position and rotation as Bullet holds them, bit for bit, in the
// order its objects were created. Two runs that hash the same after N steps took the same steps.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "engine/physics/bridge.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/world.h"

namespace engine {

namespace {
// FNV-1a, 64 bits: simple, and every bit of the input moves the result.
constexpr std::uint64_t kFnvBasis = 14695981039346656037ull, kFnvPrime = 1099511628211ull;

void mix(std::uint64_t& h, const void* data, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * kFnvPrime;
}

void mix_float(std::uint64_t& h, float f) {
  if (f == 0.0f) f = 0.0f;  // -0 and +0 are the same pose
  std::uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  mix(h, &bits, sizeof bits);
}
}  // namespace

std::uint64_t PhysicsWorld::pose_hash() const {
  physics_detail::WorldImpl& I = *impl_;
  std::vector<const physics_detail::BodyState*> bodies;
  for (const physics_detail::BodyState* b : I.bodies)
    if (b->body && b->in_world) bodies.push_back(b);
  std::stable_sort(bodies.begin(), bodies.end(), [](const auto* a, const auto* b) {
    return a->owner->object().creation_order() < b->owner->object().creation_order();
  });
  std::uint64_t h = kFnvBasis;
  for (const physics_detail::BodyState* b : bodies) {
    const std::uint64_t order = b->owner->object().creation_order();
    mix(h, &order, sizeof order);
    const btTransform& t = b->body->getWorldTransform();
    const btQuaternion q = t.getRotation();
    for (float f : {float(t.getOrigin().x()), float(t.getOrigin().y()), float(t.getOrigin().z()), float(q.x()),
                    float(q.y()), float(q.z()), float(q.w())})
      mix_float(h, f);
  }
  return h;
}

std::uint64_t world_pose_hash() {
  Engine* e = Engine::current_or_null();
  const PhysicsWorld* w = e ? e->find_service<PhysicsWorld>() : nullptr;
  return w ? w->pose_hash() : kFnvBasis;
}

}  // namespace engine
