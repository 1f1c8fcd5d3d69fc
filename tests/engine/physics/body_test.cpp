// Rigid bodies on their colliders: resting, pushing, fast bodies, and bad input.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include <functional>

#include "engine/physics/collider.h"
#include "engine/physics/joint.h"
#include "engine/physics/queries.h"
#include "engine/physics/wheel.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/world.h"
#include "engine/platform/log.h"
#include "tests/support/rig_car.h"

using namespace engine;

namespace {

constexpr float kStep = 0.02f;

struct BodyTest : ::testing::Test {
  BodyTest() {
    set_log_quiet(true);
    clear_log();
    test_support::make_flat_ground(e, 4000.0f);
  }
  void run(float s) {
    for (int i = 0; i < int(std::lround(s / kStep)); ++i) e.frame(kStep);
  }
  RigidBody& box(const Vec3& at, const Vec3& size = Vec3(1), float mass = 10.0f) {
    SceneObject& o = e.create_object("Box");
    o.node().set_position(at);
    o.add_component<BoxCollider>(size);
    auto& rb = o.add_component<RigidBody>();
    rb.set_mass(mass);
    return rb;
  }
  Engine e;
};

TEST_F(BodyTest, DroppedBoxComesToRestWithoutJitter) {
  RigidBody& rb = box(Vec3(0, 3, 0));
  run(3.0f);
  // A 1 m cube rests with its centre 0.5 m above the ground top (y = 0).
  const Vec3 rest = rb.object().node().position();
  EXPECT_NEAR(rest.y, 0.5f, 0.02f);
  float worst = 0;
  for (int i = 0; i < 100; ++i) {
    e.frame(kStep);
    worst = std::max(worst, glm::length(rb.object().node().position() - rest));
  }
  EXPECT_LT(worst, 0.001f) << "the resting box moved " << worst << " m";
  EXPECT_LT(glm::length(rb.velocity()), 0.01f);
}

TEST_F(BodyTest, KinematicBodyPushesButIsNotPushed) {
  RigidBody& pusher = box(Vec3(-3, 0.5f, 0), Vec3(1), 1.0f);
  pusher.set_kinematic(true);
  RigidBody& crate = box(Vec3(0, 0.5f, 0), Vec3(1), 500.0f);
  run(0.5f);
  // The pusher moves +X at 2 m/s through where the heavy crate stands.
  for (int i = 0; i < 150; ++i) {
    pusher.move_position(Vec3(-3 + 2.0f * kStep * float(i + 1), 0.5f, 0));
    e.frame(kStep);
  }
  const float pusher_x = pusher.object().node().position().x;
  EXPECT_NEAR(pusher_x, -3 + 2.0f * kStep * 150, 1e-3f);  // exactly where it was sent
  EXPECT_GT(crate.object().node().position().x, pusher_x + 0.9f);  // the crate went ahead of it
  EXPECT_NEAR(pusher.object().node().position().y, 0.5f, 1e-4f);  // and nothing moved it
}

TEST_F(BodyTest, BodyAt250KmhDoesNotPassThroughAThinWall) {
  SceneObject& wall = e.create_object("Wall");
  wall.node().set_position(Vec3(0, 2, 20));
  wall.add_component<BoxCollider>(Vec3(10, 4, 0.3f));
  RigidBody& car = box(Vec3(0, 1, 0), Vec3(1.8f, 1.2f, 4.2f), 1400.0f);
  car.set_use_gravity(false);
  car.set_velocity(Vec3(0, 0, 250.0f / 3.6f));  // 1.39 m per step, more than four walls deep
  run(1.0f);
  // The car's front (z + 2.1) stays in front of the wall's near face (z = 19.85).
  EXPECT_LT(car.object().node().position().z + 2.1f, 19.85f + 0.1f);
}

TEST_F(BodyTest, ForceModesChangeVelocityAsDocumented) {
  // One step of 0.02 s on a 4 kg body, no gravity: dv for each mode of the vector (8, 0, 0).
  struct Case {
    ForceMode mode;
    float dv;
  } cases[] = {
      {ForceMode::Force, 8.0f / 4.0f * kStep},  // F / m * dt
      {ForceMode::Acceleration, 8.0f * kStep},  // a * dt
      {ForceMode::Impulse, 8.0f / 4.0f},        // J / m
      {ForceMode::VelocityChange, 8.0f},
  };
  for (const Case& c : cases) {
    RigidBody& rb = box(Vec3(0, 20, 0), Vec3(1), 4.0f);
    rb.set_use_gravity(false);
    e.frame(kStep);
    rb.add_force(Vec3(8, 0, 0), c.mode);
    e.frame(kStep);
    EXPECT_NEAR(rb.velocity().x, c.dv, 1e-4f) << int(c.mode);
    e.destroy(rb.object());
    e.frame(kStep);
  }
}

TEST_F(BodyTest, PointVelocityAndCentreOfMass) {
  RigidBody& rb = box(Vec3(0, 20, 0), Vec3(2, 1, 1), 10.0f);
  rb.set_use_gravity(false);
  rb.set_center_of_mass(Vec3(0.5f, 0, 0));
  e.frame(kStep);
  EXPECT_NEAR(rb.world_center_of_mass().x, 0.5f, 1e-4f);
  rb.set_angular_velocity(Vec3(0, 1, 0));  // 1 rad/s about +Y through the centre of mass
  // v = w x r: a point 1 m in +X of the centre of mass moves along -Z at 1 m/s.
  const Vec3 v = rb.point_velocity(Vec3(1.5f, 20, 0));
  EXPECT_NEAR(v.z, -1.0f, 1e-4f);
  // A force at the centre of mass does not turn the body; the same force off it does.
  rb.set_angular_velocity(Vec3(0));
  rb.add_force_at_position(Vec3(0, 0, 100), rb.world_center_of_mass(), ForceMode::Impulse);
  EXPECT_NEAR(glm::length(rb.angular_velocity()), 0.0f, 1e-5f);
  rb.add_force_at_position(Vec3(0, 0, 100), rb.world_center_of_mass() + Vec3(1, 0, 0), ForceMode::Impulse);
  EXPECT_GT(glm::length(rb.angular_velocity()), 0.1f);
}

TEST_F(BodyTest, MovingABodyKeepsItsVelocity) {
  RigidBody& rb = box(Vec3(0, 20, 0));
  rb.set_use_gravity(false);
  rb.set_velocity(Vec3(3, 0, 0));
  e.frame(kStep);
  rb.move_position(Vec3(50, 20, 0));
  rb.move_rotation(euler(0, 90, 0));
  e.frame(kStep);
  EXPECT_NEAR(rb.object().node().position().x, 50 + 3 * kStep, 1e-3f);
  EXPECT_NEAR(rb.velocity().x, 3.0f, 1e-4f);
  EXPECT_NEAR(glm::dot(rb.object().node().forward(), kRight), 1.0f, 1e-3f);
}

// A ray cast between two steps brings the world up to date; a body whose node is moved after it
// must still be where it was put after the next step, not back where the ray saw it.
TEST_F(BodyTest, ABodyMovedAfterAQueryStaysMoved) {
  for (bool kinematic : {false, true}) {
    RigidBody& rb = box(Vec3(0, 20, 0));
    rb.set_use_gravity(false);
    rb.set_kinematic(kinematic);
    e.frame(kStep);
    EXPECT_TRUE(raycast(Vec3(0, 30, 0), Vec3(0, -1, 0), 20.0f));
    rb.object().node().set_position(Vec3(40, 20, 0));
    e.frame(kStep);
    EXPECT_NEAR(rb.object().node().position().x, 40.0f, 1e-3f) << (kinematic ? "kinematic" : "dynamic");
    EXPECT_TRUE(raycast(Vec3(40, 30, 0), Vec3(0, -1, 0), 20.0f));
    e.destroy(rb.object());
    e.frame(kStep);
  }
}

// Whatever moves a body's node, or a collider's node on a body, the world meets the collider where
// its node now is: a component moving a body after a query has brought the world up to date within
// the same step, a plain parent carrying a body, a body whose node hangs below another moving body
// (the lower one added first), a body put under a parent that then moves, and a collider moved on
// its body.
TEST_F(BodyTest, ColliderIsMetWhereItsNodeWentWhateverMovedIt) {
  struct MoveAfterQuery : Component {
    Node* target = nullptr;
    Vec3 to{0};
    void on_physics_step() override {
      raycast(Vec3(0, 50, 0), Vec3(0, -1, 0), 10.0f);
      if (target) target->set_position(to);
      target = nullptr;
    }
  };
  struct Case {
    const char* name;
    // Builds the scene and returns the collider to look for; `act` runs before each frame.
    std::function<Collider&(std::function<void()>& act)> make;
  };
  auto floating = [&](SceneObject& o) -> RigidBody& {
    auto& rb = o.add_component<RigidBody>();
    rb.set_use_gravity(false);
    return rb;
  };
  const Case cases[] = {
      {"moved by a component after a query in the same step",
       [&](std::function<void()>& act) -> Collider& {
         SceneObject& o = e.create_object("Body");
         o.node().set_position(Vec3(0, 10, 0));
         Collider& c = o.add_component<BoxCollider>(Vec3(1));
         floating(o);
         auto& mover = e.create_object("Mover").add_component<MoveAfterQuery>();
         int frame = 0;
         act = [&mover, &o, frame]() mutable {
           if (++frame % 3 == 0) {
             mover.target = &o.node();
             mover.to = Vec3(float(frame) * 5.0f, 10, 0);
           }
         };
         return c;
       }},
      {"carried by a plain parent",
       [&](std::function<void()>& act) -> Collider& {
         SceneObject& parent = e.create_object("Parent");
         SceneObject& o = e.create_object("Body", &parent);
         o.node().set_local_position(Vec3(0, 10, 0));
         Collider& c = o.add_component<BoxCollider>(Vec3(1));
         floating(o);
         act = [&parent] { parent.node().translate(Vec3(7, 0, 0)); };
         return c;
       }},
      {"put under a parent that moves from then on",
       [&](std::function<void()>& act) -> Collider& {
         SceneObject& parent = e.create_object("Parent");
         SceneObject& o = e.create_object("Body");
         o.node().set_position(Vec3(0, 10, 0));
         Collider& c = o.add_component<BoxCollider>(Vec3(1));
         floating(o);
         int frame = 0;
         act = [&parent, &o, frame]() mutable {
           if (++frame == 3) o.node().set_parent(&parent.node(), true);
           if (frame > 3) parent.node().translate(Vec3(0, 0, 6));
         };
         return c;
       }},
      {"below another moving body",
       [&](std::function<void()>& act) -> Collider& {
         SceneObject& outer = e.create_object("Outer");
         outer.node().set_position(Vec3(0, 3, 0));
         SceneObject& inner = e.create_object("Inner", &outer);
         inner.node().set_local_position(Vec3(0, 10, 0));
         Collider& c = inner.add_component<BoxCollider>(Vec3(1));
         floating(inner);
         outer.add_component<BoxCollider>(Vec3(1));
         floating(outer).set_velocity(Vec3(20, 0, 0));
         act = [] {};
         return c;
       }},
      {"moved on its body",
       [&](std::function<void()>& act) -> Collider& {
         SceneObject& o = e.create_object("Body");
         o.node().set_position(Vec3(0, 10, 0));
         o.add_component<BoxCollider>(Vec3(1));
         SceneObject& part = e.create_object("Part", &o);
         part.node().set_local_position(Vec3(0, 0, 3));
         Collider& c = part.add_component<BoxCollider>(Vec3(1));
         floating(o);
         int frame = 0;
         act = [&part, frame]() mutable {
           if (++frame % 4 == 0) part.node().set_local_position(Vec3(float(frame % 8 == 0 ? 0 : 4), 0, 3));
         };
         return c;
       }},
  };
  for (const Case& k : cases) {
    std::function<void()> act;
    Collider& c = k.make(act);
    for (int i = 0; i < 12; ++i) {
      act();
      e.frame(kStep);
      const Vec3 at = c.object().node().position();
      RaycastHit hit;
      ASSERT_TRUE(raycast(at + Vec3(0, 3, 0), Vec3(0, -1, 0), hit, 3.0f)) << k.name << ", frame " << i;
      EXPECT_EQ(hit.collider, &c) << k.name << ", frame " << i;
      EXPECT_NEAR(hit.point.y, at.y + 0.5f, 0.05f) << k.name << ", frame " << i;
      const RigidBody& rb = *c.attached_rigidbody();
      EXPECT_LT(glm::length(rb.position() - rb.object().node().position()), 1e-3f) << k.name << ", frame " << i;
    }
    SceneObject* root = &c.object();
    while (root->parent()) root = root->parent();
    engine::destroy(*root);
    e.frame(kStep);
  }
}

TEST_F(BodyTest, BadInputIsRefusedWithAMessage) {
  RigidBody& rb = box(Vec3(0, 0.5f, 0));
  run(0.2f);
  struct Case {
    const char* what;
    std::function<void()> act;
    const char* message;
  } cases[] = {
      {"zero mass", [&] { rb.set_mass(0); }, "RigidBody: mass must be positive and finite; kept 10.000000"},
      {"NaN force", [&] { rb.add_force(Vec3(std::nanf(""), 0, 0)); }, "RigidBody: force is not finite; ignored"},
      {"infinite velocity", [&] { rb.set_velocity(Vec3(INFINITY)); }, "RigidBody: velocity is not finite; ignored"},
  };
  for (const Case& c : cases) {
    clear_log();
    c.act();
    EXPECT_TRUE(log_contains(c.message, LogLevel::Error)) << c.what;
  }
  run(0.2f);
  EXPECT_FLOAT_EQ(rb.mass(), 10.0f);
  EXPECT_TRUE(std::isfinite(rb.object().node().position().x));
}

TEST_F(BodyTest, DegenerateShapesAreReportedAndHarmless) {
  clear_log();
  SceneObject& flat = e.create_object("Flat");
  auto& mesh = flat.add_component<MeshCollider>();
  // Two triangles with zero area and an index out of range.
  mesh.set_triangles({Vec3(0), Vec3(1, 0, 0), Vec3(2, 0, 0)}, {0, 1, 2, 0, 0, 1, 0, 1, 7});
  SceneObject& hull_obj = e.create_object("Hull");
  hull_obj.node().set_position(Vec3(5, 3, 0));
  hull_obj.add_component<ConvexHullCollider>().set_points({Vec3(0), Vec3(1, 0, 0)});
  hull_obj.add_component<RigidBody>();
  SceneObject& moving_mesh = e.create_object("MovingMesh");
  moving_mesh.node().set_position(Vec3(-5, 3, 0));
  moving_mesh.add_component<MeshCollider>().set_triangles({Vec3(0), Vec3(1, 0, 0), Vec3(0, 0, 1)}, {0, 1, 2});
  moving_mesh.add_component<RigidBody>();
  run(1.0f);
  EXPECT_TRUE(log_contains("MeshCollider: the mesh has no usable triangles; it collides with nothing", LogLevel::Error));
  EXPECT_TRUE(log_contains("ConvexHullCollider: fewer than four points span a volume; using their box", LogLevel::Error));
  EXPECT_TRUE(log_contains("MeshCollider: a triangle mesh cannot be part of a dynamic rigid body; use a "
                           "ConvexHullCollider. The collider is ignored.", LogLevel::Error));
  // The hull fell back to a box and lies on the ground.
  EXPECT_NEAR(hull_obj.node().position().y, 0.01f, 0.05f);
}

TEST_F(BodyTest, TrailerFollowsTheCarAt120Kmh) {
  auto car = test_support::make_rig_car(e, Vec3(0, 0, 0));
  // The trailer: 1000 kg box on two wheels, hitched 2.6 m behind the car's origin.
  SceneObject& trailer = e.create_object("Trailer");
  trailer.node().set_position(Vec3(0, test_support::RigCar::kRideHeight, -5.6f));
  trailer.add_component<BoxCollider>(Vec3(1.8f, 0.8f, 3.5f)).set_center(Vec3(0, 0.2f, 0));
  auto& trb = trailer.add_component<RigidBody>();
  trb.set_mass(1000.0f);
  trb.set_center_of_mass(Vec3(0, -0.1f, 0));
  for (float x : {-0.8f, 0.8f}) {
    SceneObject& w = e.create_object("TrailerWheel", &trailer);
    w.node().set_local_position(Vec3(x, test_support::RigCar::kMountY, -0.3f));
    auto& pw = w.add_component<PhysicsWheel>();
    pw.radius = test_support::RigCar::kRadius;
    pw.suspension_distance = test_support::RigCar::kTravel;
    pw.suspension_spring = {40000.0f, 4000.0f, 0.5f};
  }
  auto& hitch = trailer.add_component<ConfigurableJoint>();
  hitch.set_anchor(Vec3(0, 0, 3.0f));  // trailer front + drawbar: 2.6 m behind the car origin
  hitch.set_swing_limit(70.0f);
  e.frame(kStep);
  hitch.set_connected_body(car.body);  // hitched at run time
  run(1.0f);
  float worst_gap = 0;
  for (int i = 0; i < 1500 && car.forward_kmh() < 120.0f; ++i) {
    car.drive(1200.0f, 0.0f, 0.0f);
    e.frame(kStep);
  }
  ASSERT_GE(car.forward_kmh(), 120.0f);
  for (int i = 0; i < 250; ++i) {  // 5 s holding 120 km/h with a gentle weave
    car.drive(car.forward_kmh() < 120.0f ? 900.0f : 0.0f, 0.0f, 0.5f * std::sin(i * 0.05f));
    e.frame(kStep);
    const Vec3 a = trailer.node().transform_point(hitch.anchor());
    const Vec3 b = car.root->node().transform_point(hitch.connected_anchor());
    worst_gap = std::max(worst_gap, glm::length(a - b));
  }
  EXPECT_LT(worst_gap, 0.05f);
  std::printf("hitch gap at 120 km/h: %.4f m, trailer %.1f km/h\n", worst_gap, trb.velocity().z * 3.6f);
  EXPECT_GT(trb.velocity().z * 3.6f, 110.0f);  // the trailer keeps up
  EXPECT_NEAR(glm::dot(trailer.node().up(), kUp), 1.0f, 0.05f);  // upright
}

}  // namespace

// A car body is usually a rigid body on the root with its box colliders on children, added in
// either order: the mass properties must come from those children, and such a body at rest on
// the ground must stay at rest.
TEST_F(BodyTest, ChildCollidersGiveTheBodyItsInertiaAndItRests) {
  for (bool colliders_first : {true, false}) {
    SceneObject& car = e.create_object("Car");
    car.node().set_position(Vec3(colliders_first ? 0.0f : 20.0f, 0.8f, 0));
    auto add_parts = [&] {
      SceneObject& lower = e.create_object("Lower", &car);
      lower.add_component<BoxCollider>(Vec3(2, 0.6f, 4.4f));
      SceneObject& cabin = e.create_object("Cabin", &car);
      cabin.node().set_local_position(Vec3(0, 0.55f, -0.2f));
      cabin.add_component<BoxCollider>(Vec3(1.8f, 0.5f, 2.2f));
    };
    if (colliders_first) add_parts();
    auto& rb = car.add_component<RigidBody>();
    rb.set_mass(1250.0f);
    if (!colliders_first) add_parts();
    run(2.0f);
    // A 2 x 0.6 x 4.4 m box of 1250 kg alone has about m(w^2 + l^2)/12 = 2433 kg m^2 about its
    // vertical axis; the cabin adds a little. Unit moments would mean the children were ignored.
    const Vec3 inertia = rb.inertia_tensor();
    EXPECT_GT(inertia.y, 1500.0f) << (colliders_first ? "colliders first" : "body first");
    EXPECT_GT(inertia.x, 300.0f);
    const float y0 = car.node().position().y;
    run(2.0f);
    EXPECT_NEAR(car.node().position().y, y0, 0.01f) << "the resting body moved";
    EXPECT_LT(glm::length(rb.velocity()), 0.05f);
  }
}

namespace {

// A joint with limits and no connected body holds its anchor where it was in the world, wherever
// its body stands (not at the anchor's local coordinates read as world ones).
TEST_F(BodyTest, ALimitedJointWithoutABodyHoldsItsAnchorInPlace) {
  for (const Vec3 at : {Vec3(0, 2, 0), Vec3(60, 2, -25)}) {
    RigidBody& b = box(at, Vec3(1, 0.4f, 3), 200.0f);
    auto& j = b.object().add_component<ConfigurableJoint>();
    j.set_anchor(Vec3(0, 0, 2.0f));
    j.set_swing_limit(60.0f);
    const Vec3 anchor = b.object().node().transform_point(j.anchor());
    run(2.0f);
    const Vec3 now = b.object().node().transform_point(j.anchor());
    EXPECT_LT(glm::length(now - anchor), 0.05f) << "body at " << at.x << ", " << at.z;
    engine::destroy(b.object());
    run(0.1f);
  }
}

// A static trigger moved under a rigid body rides with it from then on: it leaves the colliders it
// was touching and meets what the body meets.
TEST_F(BodyTest, ATriggerMovedUnderABodyRidesWithIt) {
  struct Counter : Component {
    int enters = 0, exits = 0;
    void on_trigger_enter(Collider&) override { ++enters; }
    void on_trigger_exit(Collider&) override { ++exits; }
  };
  RigidBody& mover = box(Vec3(0, 0.5f, 0), Vec3(1, 1, 1), 50.0f);
  SceneObject& trig = e.create_object("Trigger");
  trig.node().set_position(Vec3(0, 0.5f, 0));
  trig.add_component<BoxCollider>(Vec3(2, 2, 2)).set_trigger(true);
  auto& count = trig.add_component<Counter>();
  run(0.1f);
  ASSERT_EQ(count.enters, 1);
  trig.node().set_parent(&mover.object().node(), true);
  run(0.1f);
  EXPECT_EQ(count.exits, 1) << "a body and the trigger riding on it never meet";
  mover.set_velocity(Vec3(3, 0, 0));
  run(1.0f);
  EXPECT_NEAR(trig.node().position().x, mover.object().node().position().x, 1e-3f);
  EXPECT_EQ(count.enters, 1);
}

}  // namespace
