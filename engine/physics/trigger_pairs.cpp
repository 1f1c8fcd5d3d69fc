// Trigger pairs: whether a trigger volume and what it meets touch, answered without contact points.
//
// A trigger only needs a yes or no per collider it meets, each step. Bullet's narrowphase would
// build a contact manifold for it like for any other pair: for a car parked in a 22 m fuel-station
// box that is a penetration depth search (EPA) or a box-box clipping per part of the car, every
// step, for points nobody pushes apart. Here the broadphase pair of a convex trigger and convex
// shapes is answered by an overlap test instead, with the same meaning of "touching" as the
// contact points had (closer than kTouching, Bullet's margins counted as its own algorithms count
// them):
//   box against box      the exact boxes (as Bullet's box-box test: no rounding by the margin);
//   sphere against sphere the spheres' distance;
//   sphere against box   the box's core rounded by its margin, as Bullet's sphere-box test;
//   anything else convex GJK distance between the cores less both margins, as Bullet's
//                        convex-convex algorithm (GJK); overlapping cores are touching, with no
//                        penetration depth asked for.
// A trigger that is a triangle mesh, or meets one (a riding trigger on the road mesh, a kinematic
// body's mesh part), keeps Bullet's own algorithms and its contact points.
//
// Like a manifold of a pair Bullet leaves alone (both sides asleep), the answer of the last test is
// kept and reported again while neither side is awake.

#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include <cmath>

#include "engine/physics/bridge.h"

namespace engine::physics_detail {

namespace {


// The pair's answer, kept with the pair (Bullet frees it with the pair, as it frees its own
// algorithms).
struct TriggerOverlap : btCollisionAlgorithm {
  explicit TriggerOverlap(const btCollisionAlgorithmConstructionInfo& ci) : btCollisionAlgorithm(ci) {}
  void processCollision(const btCollisionObjectWrapper*, const btCollisionObjectWrapper*, const btDispatcherInfo&,
                        btManifoldResult*) override {}
  btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                 btManifoldResult*) override {
    return 1.0f;
  }
  void getAllContactManifolds(btManifoldArray&) override {}
  std::vector<int> touching;  // the other side's compound children (-1: its only shape) in the trigger
};

enum class Handling {
  Bullet,   // Bullet's algorithms and contact points
  Nothing,  // nothing that could be reported (a body with no colliders)
  Overlap,  // the overlap tests of this file
};

Handling handling(const btCollisionObject* trigger, const btCollisionObject* other) {
  if (!trigger->getCollisionShape()->isConvex()) return Handling::Bullet;
  const btCollisionShape* s = other->getCollisionShape();
  if (other->getUserIndex() == kBodyObject) {
    // A body without colliders carries a stand-in sphere for its inertia that reports to no one.
    if (static_cast<const BodyState*>(other->getUserPointer())->parts.empty()) return Handling::Nothing;
    if (s->getShapeType() != COMPOUND_SHAPE_PROXYTYPE) return Handling::Bullet;
    const auto* compound = static_cast<const btCompoundShape*>(s);
    for (int i = 0; i < compound->getNumChildShapes(); ++i)
      if (!compound->getChildShape(i)->isConvex()) return Handling::Bullet;
    return Handling::Overlap;
  }
  if (other->getUserIndex() == kColliderObject) return s->isConvex() ? Handling::Overlap : Handling::Bullet;
  return Handling::Bullet;
}

bool boxes_overlap(const btBoxShape& a, const btTransform& ta, const btBoxShape& b, const btTransform& tb) {
  // Separating axes: the 3 + 3 face normals and the 9 edge-edge crosses, in a's frame. The small
  // term added to |R| keeps near-parallel edges (whose cross is almost zero) from reading as a
  // separating axis through rounding.
  const btVector3 ha = a.getHalfExtentsWithMargin(), hb = b.getHalfExtentsWithMargin();
  const btMatrix3x3 r = ta.getBasis().transposeTimes(tb.getBasis());  // r[i][j] = a_i . b_j
  const btVector3 t = ta.getBasis().transpose() * (tb.getOrigin() - ta.getOrigin());
  float ar[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) ar[i][j] = std::fabs(r[i][j]) + 1e-6f;
  for (int i = 0; i < 3; ++i)
    if (std::fabs(t[i]) > ha[i] + hb[0] * ar[i][0] + hb[1] * ar[i][1] + hb[2] * ar[i][2]) return false;
  for (int j = 0; j < 3; ++j) {
    const float d = t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j];
    if (std::fabs(d) > hb[j] + ha[0] * ar[0][j] + ha[1] * ar[1][j] + ha[2] * ar[2][j]) return false;
  }
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      const float ra = ha[i1] * ar[i2][j] + ha[i2] * ar[i1][j];
      const float rb = hb[j1] * ar[i][j2] + hb[j2] * ar[i][j1];
      if (std::fabs(t[i2] * r[i1][j] - t[i1] * r[i2][j]) > ra + rb) return false;
    }
  }
  return true;
}

bool sphere_touches_box(const btSphereShape& s, const btTransform& ts, const btBoxShape& b, const btTransform& tb) {
  const btVector3 p = tb.invXform(ts.getOrigin());
  const btVector3& core = b.getHalfExtentsWithoutMargin();
  btVector3 q = p;
  q.setMax(-core);
  q.setMin(core);
  const float reach = s.getRadius() + b.getMargin() + kTouching;
  return (p - q).length2() <= reach * reach;
}

bool convex_touching(const btConvexShape* a, const btTransform& ta, const btConvexShape* b, const btTransform& tb) {
  const int ka = a->getShapeType(), kb = b->getShapeType();
  if (ka == BOX_SHAPE_PROXYTYPE && kb == BOX_SHAPE_PROXYTYPE)
    return boxes_overlap(*static_cast<const btBoxShape*>(a), ta, *static_cast<const btBoxShape*>(b), tb);
  if (ka == SPHERE_SHAPE_PROXYTYPE && kb == SPHERE_SHAPE_PROXYTYPE) {
    const float reach = static_cast<const btSphereShape*>(a)->getRadius() + static_cast<const btSphereShape*>(b)->getRadius();
    return (ta.getOrigin() - tb.getOrigin()).length2() <= reach * reach;
  }
  if (ka == SPHERE_SHAPE_PROXYTYPE && kb == BOX_SHAPE_PROXYTYPE)
    return sphere_touches_box(*static_cast<const btSphereShape*>(a), ta, *static_cast<const btBoxShape*>(b), tb);
  if (ka == BOX_SHAPE_PROXYTYPE && kb == SPHERE_SHAPE_PROXYTYPE)
    return sphere_touches_box(*static_cast<const btSphereShape*>(b), tb, *static_cast<const btBoxShape*>(a), ta);
  btGjkEpaSolver2::sResults r;
  const btVector3 guess = tb.getOrigin() - ta.getOrigin();
  // false: the cores overlap (or GJK could not tell, which happens only for shapes touching).
  if (!btGjkEpaSolver2::Distance(a, ta, b, tb, guess.fuzzyZero() ? btVector3(1, 0, 0) : guess, r)) return true;
  return r.distance - a->getMargin() - b->getMargin() <= kTouching;
}

// The other side's parts that touch the trigger now.
void test_overlap(const btCollisionObject* trigger, const btCollisionObject* other, std::vector<int>& out) {
  out.clear();
  const auto* ts = static_cast<const btConvexShape*>(trigger->getCollisionShape());
  const btTransform& tt = trigger->getWorldTransform();
  btVector3 blo, bhi;
  ts->getAabb(tt, blo, bhi);
  const btVector3 reach(kTouching, kTouching, kTouching);
  const btVector3 tlo = blo - reach, thi = bhi + reach;
  // An unturned box trigger is its own bounds: a shape whose bounds lie inside them is inside it
  // (a car parked in the fuel station), no test needed.
  const bool box_bounds = ts->getShapeType() == BOX_SHAPE_PROXYTYPE && tt.getBasis() == btMatrix3x3::getIdentity();
  const auto touching = [&](const btConvexShape* shape, const btTransform& t) {
    btVector3 lo, hi;
    shape->getAabb(t, lo, hi);
    if (!overlaps(lo, hi, tlo, thi)) return false;
    if (box_bounds && inside(lo, hi, blo, bhi)) return true;
    return convex_touching(ts, tt, shape, t);
  };
  const btCollisionShape* s = other->getCollisionShape();
  if (s->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
    const auto* compound = static_cast<const btCompoundShape*>(s);
    for (int i = 0; i < compound->getNumChildShapes(); ++i)
      if (touching(static_cast<const btConvexShape*>(compound->getChildShape(i)),
                   other->getWorldTransform() * compound->getChildTransform(i)))
        out.push_back(i);
    return;
  }
  if (touching(static_cast<const btConvexShape*>(s), other->getWorldTransform())) out.push_back(-1);
}

void near_callback(btBroadphasePair& pair, btCollisionDispatcher& d, const btDispatcherInfo& info) {
  const auto* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
  const auto* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
  const bool ta = is_trigger_object(a), tb = is_trigger_object(b);
  if (!ta && !tb) {
    btCollisionDispatcher::defaultNearCallback(pair, d, info);
    return;
  }
  if (ta && tb) return;  // two triggers never meet (the broadphase filter keeps them apart anyway)
  const btCollisionObject* trigger = ta ? a : b;
  const btCollisionObject* other = ta ? b : a;
  switch (handling(trigger, other)) {
    case Handling::Bullet: btCollisionDispatcher::defaultNearCallback(pair, d, info); return;
    case Handling::Nothing: return;
    case Handling::Overlap: break;
  }
  auto& dispatcher = static_cast<Dispatcher&>(d);
  if (!pair.m_algorithm) {
    btCollisionAlgorithmConstructionInfo ci(&d, -1);
    pair.m_algorithm = new (d.allocateCollisionAlgorithm(sizeof(TriggerOverlap))) TriggerOverlap(ci);
  }
  auto* overlap = static_cast<TriggerOverlap*>(pair.m_algorithm);
  if (d.needsCollision(trigger, other)) test_overlap(trigger, other, overlap->touching);
  for (int child : overlap->touching) dispatcher.impl->trigger_touches.push_back({trigger, other, child});
}

}  // namespace

Dispatcher::Dispatcher(btCollisionConfiguration* config, WorldImpl* world) : btCollisionDispatcher(config), impl(world) {
  setNearCallback(&near_callback);
}

}  // namespace engine::physics_detail
