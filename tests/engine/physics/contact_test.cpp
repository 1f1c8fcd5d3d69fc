// Trigger and collision callbacks, and the scene queries.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/queries.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/world.h"
#include "engine/platform/log.h"
#include "tests/support/rig_car.h"

using namespace engine;

namespace {

constexpr float kStep = 0.02f;

// Writes every callback it gets as "enter Name", "stay Name", "exit Name", "hit Name".
struct Recorder : Component {
  std::vector<std::string>* log = nullptr;
  std::vector<Collision> hits;
  void on_trigger_enter(Collider& c) override { log->push_back("enter " + c.object().name()); }
  void on_trigger_stay(Collider& c) override { log->push_back("stay " + c.object().name()); }
  void on_trigger_exit(Collider& c) override { log->push_back("exit " + c.object().name()); }
  void on_collision(const Collision& c) override {
    log->push_back("hit " + c.collider->object().name());
    hits.push_back(c);
  }
};

struct ContactTest : ::testing::Test {
  ContactTest() {
    set_log_quiet(true);
    test_support::make_flat_ground(e, 400.0f);
  }
  SceneObject& zone(const Vec3& at) {
    SceneObject& z = e.create_object("Zone");
    z.node().set_position(at);
    z.add_component<BoxCollider>(Vec3(4, 4, 4)).set_trigger(true);
    z.add_component<Recorder>().log = &zone_log;
    return z;
  }
  // A floating body with its collider on a child, as a car's body panels are.
  RigidBody& mover(const Vec3& at, const Vec3& v) {
    SceneObject& o = e.create_object("Mover");
    o.node().set_position(at);
    SceneObject& panel = e.create_object("Panel", &o);
    panel.add_component<SphereCollider>(0.5f);
    auto& rb = o.add_component<RigidBody>();
    rb.set_use_gravity(false);
    rb.set_velocity(v);
    o.add_component<Recorder>().log = &mover_log;
    return rb;
  }
  int count(const std::vector<std::string>& log, const std::string& s) {
    return int(std::count(log.begin(), log.end(), s));
  }
  Engine e;
  std::vector<std::string> zone_log, mover_log;
};

TEST_F(ContactTest, TriggerEnterStayExitInOrderOnBothSides) {
  zone(Vec3(0, 5, 0));
  mover(Vec3(-6, 5, 0), Vec3(5, 0, 0));  // through the 4 m zone at 5 m/s: inside for ~1 s
  for (int i = 0; i < 150; ++i) e.frame(kStep);
  // The child's collider "Panel" reports to the body's object; the zone sees the panel.
  ASSERT_FALSE(zone_log.empty());
  EXPECT_EQ(zone_log.front(), "enter Panel");
  EXPECT_EQ(zone_log.back(), "exit Panel");
  EXPECT_EQ(count(zone_log, "enter Panel"), 1);
  EXPECT_EQ(count(zone_log, "exit Panel"), 1);
  // Inside for (4 + 1) m / 5 m/s = 1 s = 50 steps, one stay per step but the entering one.
  EXPECT_NEAR(count(zone_log, "stay Panel"), 49, 3);
  EXPECT_EQ(mover_log.front(), "enter Zone");
  EXPECT_EQ(mover_log.back(), "exit Zone");
  EXPECT_EQ(count(mover_log, "stay Zone"), count(zone_log, "stay Panel"));
}

// The callbacks reach the components that answer them, beside others on the same object that
// answer only some or none: one that answers only stays, one that answers only enters and exits,
// and one that answers stays but comes while the mover is already inside.
TEST_F(ContactTest, EachCallbackReachesTheComponentsThatAnswerIt) {
  struct Stays : Component {
    int n = 0;
    void on_trigger_stay(Collider&) override { ++n; }
  };
  struct EntersAndExits : Component {
    int enters = 0, exits = 0;
    void on_trigger_enter(Collider&) override { ++enters; }
    void on_trigger_exit(Collider&) override { ++exits; }
  };
  zone(Vec3(0, 5, 0));
  RigidBody& rb = mover(Vec3(-6, 5, 0), Vec3(5, 0, 0));
  SceneObject& o = rb.object();
  o.add_component<Component>();  // answers nothing
  auto& stays = o.add_component<Stays>();
  auto& ends = o.add_component<EntersAndExits>();
  Stays* late = nullptr;
  for (int i = 0; i < 150; ++i) {
    e.frame(kStep);
    if (!late && stays.n == 10) late = &o.add_component<Stays>();
  }
  EXPECT_EQ(stays.n, count(mover_log, "stay Zone"));
  EXPECT_EQ(ends.enters, 1);
  EXPECT_EQ(ends.exits, 1);
  ASSERT_NE(late, nullptr);
  EXPECT_GT(late->n, 30) << "a component added while inside gets the stays from then on";
  EXPECT_LE(late->n, stays.n - 10);
}

TEST_F(ContactTest, TriggerSwitchedOffWhileSomethingIsInsideSendsOneExitAndThenSilence) {
  struct Case {
    const char* how;
    std::function<void(SceneObject&)> off;
  } cases[] = {
      {"deactivated", [](SceneObject& z) { z.set_active(false); }},
      {"collider disabled", [](SceneObject& z) { z.get_component<BoxCollider>()->set_enabled(false); }},
      {"destroyed", [this](SceneObject& z) { e.destroy(z); }},
  };
  for (const Case& c : cases) {
    mover_log.clear();
    zone_log.clear();
    SceneObject& z = zone(Vec3(0, 5, 0));
    Ref<SceneObject> zone_ref(z);
    RigidBody& m = mover(Vec3(0, 5, 0), Vec3(0));
    for (int i = 0; i < 5; ++i) e.frame(kStep);
    ASSERT_EQ(mover_log.front(), "enter Zone") << c.how;
    c.off(z);
    for (int i = 0; i < 5; ++i) e.frame(kStep);
    EXPECT_EQ(count(mover_log, "exit Zone"), 1) << c.how;
    EXPECT_EQ(mover_log.back(), "exit Zone") << c.how << ": nothing after the exit";
    e.destroy(m.object());
    if (zone_ref && !zone_ref->marked_for_destroy()) e.destroy(*zone_ref);
    e.frame(kStep);
  }
}

// Whether a trigger sees a body's part, shape against shape, where only the exact shapes tell:
// each "out" case has bounds that overlap the trigger's. Bullet's margin (0.04 m) counts as its
// own algorithms count it: boxes against boxes are the exact boxes; a box against a sphere is its
// core rounded by the margin; a hull carries the margin outside its points.
TEST_F(ContactTest, ATriggerSeesAPartOnlyWhereTheirShapesMeet) {
  enum class Shape { Box, Sphere, Capsule, Hull };
  struct Case {
    const char* what;
    Shape trigger;  // Box: a 4 m cube; Sphere: radius 2 m
    Shape part;     // Box: a 1 m cube; Sphere: radius 0.5; Capsule: radius 0.3, 2 m tall; Hull: 1 m cube of points
    Vec3 at;        // the part's centre, the trigger's at the origin
    float yaw;      // degrees, the part's turn about +Y
    bool inside;
    float trigger_yaw = 0;  // degrees, the trigger's turn about +Y
  };
  const float d45 = 2.0f + 0.6f;  // diagonal placements below
  const Case cases[] = {
      // Boxes: the part's face at 2.4 - 0.5 = 1.9 < 2 is in; at 2.6 - 0.5 = 2.1 is 0.1 m out.
      {"box face in", Shape::Box, Shape::Box, {2.4f, 0, 0}, 0, true},
      {"box face out", Shape::Box, Shape::Box, {2.6f, 0, 0}, 0, false},
      // Turned 45 degrees off the trigger's corner (2, 2): along the diagonal the part's face is
      // 0.6 * sqrt(2) - 0.5 = 0.35 m from the corner, though its bounds (+-0.707) reach 1.89.
      {"turned box off a corner", Shape::Box, Shape::Box, {d45, 0, d45}, 45, false},
      // Turned 45 degrees towards a face: its edge reaches 2.6 - 0.707 = 1.89 < 2.
      {"turned box edge in", Shape::Box, Shape::Box, {2.6f, 0, 0}, 45, true},
      // A sphere against the box face: 2.45 - 0.5 = 1.95 in; 2.55 - 0.5 = 2.05 out.
      {"sphere in", Shape::Box, Shape::Sphere, {2.45f, 0, 0}, 0, true},
      {"sphere out", Shape::Box, Shape::Sphere, {2.55f, 0, 0}, 0, false},
      // Off the corner (2, 0, 2) by 0.4 on x and z: 0.4 * sqrt(2) = 0.57 > 0.5 though the bounds meet.
      {"sphere off a corner", Shape::Box, Shape::Sphere, {2.4f, 0, 2.4f}, 0, false},
      // A sphere trigger of 2 m against the box part: the face at 2.45 - 0.5 = 1.95 < 2 is in; at
      // (1.8, 0, 1.8) the box's corner (1.3, 0, 1.3) is 1.84 m from the centre, in, and at
      // (2, 0, 2) its corner is 1.5 * sqrt(2) = 2.12 m away: out.
      {"box in a sphere", Shape::Sphere, Shape::Box, {2.45f, 0, 0}, 0, true},
      {"box corner in a sphere", Shape::Sphere, Shape::Box, {1.8f, 0, 1.8f}, 0, true},
      {"box corner out of a sphere", Shape::Sphere, Shape::Box, {2.0f, 0, 2.0f}, 0, false},
      // Spheres: 2 + 0.5 = 2.5 against centres 2.45 and 2.55 apart.
      {"spheres in", Shape::Sphere, Shape::Sphere, {2.45f, 0, 0}, 0, true},
      {"spheres out", Shape::Sphere, Shape::Sphere, {2.55f, 0, 0}, 0, false},
      // Capsules (GJK): the side at 2.25 - 0.3 = 1.95 in; at 2.35 - 0.3 = 2.05 out.
      {"capsule in", Shape::Box, Shape::Capsule, {2.25f, 0, 0}, 0, true},
      {"capsule out", Shape::Box, Shape::Capsule, {2.35f, 0, 0}, 0, false},
      // A hull of a 1 m cube's corners reaches its points plus the margin: 2.52 - 0.54 = 1.98 in;
      // 2.6 - 0.54 = 2.06 out.
      {"hull in", Shape::Box, Shape::Hull, {2.52f, 0, 0}, 0, true},
      {"hull out", Shape::Box, Shape::Hull, {2.6f, 0, 0}, 0, false},
      // Deep inside: the whole part in the volume.
      {"hull deep inside", Shape::Box, Shape::Hull, {0.3f, 0.2f, 0}, 30, true},
      {"box deep inside", Shape::Box, Shape::Box, {-0.5f, 0.5f, 0.8f}, 10, true},
      // The trigger turned 45 degrees: |x| + |z| <= 2 * sqrt(2) = 2.83 inside, its bounds +-2.83.
      // The part's bounds 1.7..2.7 on x and z lie inside the trigger's bounds, yet its nearest
      // corner (1.7, 1.7) sums to 3.4: out. At (1.2, 0, 1.2) that corner sums to 1.4: in.
      {"box in a turned trigger's bounds only", Shape::Box, Shape::Box, {2.2f, 0, 2.2f}, 0, false, 45},
      {"box in a turned trigger", Shape::Box, Shape::Box, {1.2f, 0, 1.2f}, 0, true, 45},
  };
  int n = 0;
  for (const Case& c : cases) {
    zone_log.clear();
    mover_log.clear();
    const Vec3 base(0, 20, 40.0f * float(++n));  // each case on its own, well apart
    SceneObject& z = e.create_object("Zone");
    z.node().set_position(base);
    z.node().set_rotation(angle_axis(c.trigger_yaw, Vec3(0, 1, 0)));
    if (c.trigger == Shape::Box) z.add_component<BoxCollider>(Vec3(4)).set_trigger(true);
    else z.add_component<SphereCollider>(2.0f).set_trigger(true);
    z.add_component<Recorder>().log = &zone_log;
    SceneObject& o = e.create_object("Mover");
    o.node().set_position(base + c.at);
    o.node().set_rotation(angle_axis(c.yaw, Vec3(0, 1, 0)));
    SceneObject& part = e.create_object("Panel", &o);
    switch (c.part) {
      case Shape::Box: part.add_component<BoxCollider>(Vec3(1)); break;
      case Shape::Sphere: part.add_component<SphereCollider>(0.5f); break;
      case Shape::Capsule: part.add_component<CapsuleCollider>(0.3f, 2.0f); break;
      case Shape::Hull: {
        std::vector<Vec3> corners;
        for (int i = 0; i < 8; ++i) corners.push_back(Vec3(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f));
        part.add_component<ConvexHullCollider>().set_points(corners);
        break;
      }
    }
    auto& rb = o.add_component<RigidBody>();
    rb.set_use_gravity(false);
    o.add_component<Recorder>().log = &mover_log;
    for (int i = 0; i < 3; ++i) e.frame(kStep);
    EXPECT_EQ(count(zone_log, "enter Panel"), c.inside ? 1 : 0) << c.what;
    EXPECT_EQ(count(mover_log, "enter Zone"), c.inside ? 1 : 0) << c.what;
    e.destroy(o);
    e.destroy(z);
    e.frame(kStep);
  }
}

// Each part of a body is its own visitor of a trigger; two triggers never report each other; a
// body that falls asleep inside a trigger is still inside it, step after step.
TEST_F(ContactTest, TriggerVisitorsArePartsNeverTriggersAndStayWhileAsleep) {
  zone(Vec3(0, 5, 0));  // 4 m cube: x in -2..2
  SceneObject& o = e.create_object("Mover");
  o.node().set_position(Vec3(1.5f, 5, 0));
  e.create_object("Front", &o).add_component<BoxCollider>(Vec3(1));  // x 1..2: in
  SceneObject& back = e.create_object("Back", &o);
  back.node().set_local_position(Vec3(2, 0, 0));  // x 3..4: out
  back.add_component<BoxCollider>(Vec3(1));
  SceneObject& sensor = e.create_object("Sensor", &o);  // a trigger riding on the body, in the zone
  sensor.add_component<BoxCollider>(Vec3(0.5f)).set_trigger(true);
  auto& rb = o.add_component<RigidBody>();
  rb.set_use_gravity(false);
  o.add_component<Recorder>().log = &mover_log;
  // Still, the body sleeps after Bullet's two seconds; run four.
  const int steps = 200;
  for (int i = 0; i < steps; ++i) e.frame(kStep);
  EXPECT_TRUE(rb.is_sleeping()) << "the body should have fallen asleep";
  EXPECT_EQ(count(zone_log, "enter Front"), 1);
  EXPECT_EQ(count(zone_log, "stay Front"), steps - 1);
  EXPECT_EQ(count(zone_log, "enter Back"), 0);
  EXPECT_EQ(count(zone_log, "enter Sensor"), 0);
  EXPECT_EQ(count(mover_log, "enter Zone"), 1);
  EXPECT_EQ(count(zone_log, "exit Front"), 0);
}

TEST_F(ContactTest, CollisionEnterGivesTheImpactSpeedAndNormal) {
  SceneObject& box = e.create_object("Box");
  box.node().set_position(Vec3(0, 5.5f, 0));
  box.add_component<BoxCollider>(Vec3(1));
  auto& rb = box.add_component<RigidBody>();
  rb.set_mass(20);
  auto& rec = box.add_component<Recorder>();
  rec.log = &mover_log;
  for (int i = 0; i < 80; ++i) e.frame(kStep);
  ASSERT_EQ(rec.hits.size(), 1u);  // one enter, however long it lies there
  const Collision& c = rec.hits[0];
  // Falling 5 m: v = sqrt(2 g h) = sqrt(2 * 9.81 * 5) = 9.9 m/s, within one step's gravity.
  EXPECT_NEAR(c.relative_velocity.y, -9.9f, 0.4f);
  EXPECT_NEAR(c.relative_velocity.x, 0.0f, 1e-3f);
  ASSERT_FALSE(c.contacts.empty());
  EXPECT_NEAR(c.contacts[0].normal.y, 1.0f, 1e-3f);  // from the ground towards the box
  EXPECT_EQ(c.contacts[0].this_collider, box.get_component<Collider>());
  EXPECT_EQ(c.object->name(), "Ground");
  EXPECT_EQ(c.rigidbody, nullptr);
  EXPECT_GT(c.impulse.y, 0.0f);
}

TEST_F(ContactTest, LayerMatrixSeparatesLayers) {
  PhysicsWorld::of(e).set_layers_collide(0, 5, false);
  // The layer set before the body joins the world, or after it has been falling for a while.
  for (bool later : {false, true}) {
    SceneObject& ghost = e.create_object("Ghost");
    if (!later) ghost.set_layer(5);
    ghost.node().set_position(Vec3(later ? 10.0f : 0.0f, 6, 0));
    ghost.add_component<BoxCollider>(Vec3(1));
    ghost.add_component<RigidBody>();
    for (int i = 0; i < 150; ++i) {
      if (i == 10) ghost.set_layer(5);
      e.frame(kStep);
    }
    EXPECT_LT(ghost.node().position().y, -1.0f)
        << "layer 5 must fall through the ground on layer 0" << (later ? " (set late)" : "");
  }
}

TEST_F(ContactTest, QueriesFindFirstAndAllHitsThroughTheMask) {
  // Three boxes on a line along +X at 5, 10 and 15 m; the middle one on layer 3, one a trigger.
  const char* names[] = {"A", "B", "C"};
  for (int i = 0; i < 3; ++i) {
    SceneObject& o = e.create_object(names[i]);
    o.node().set_position(Vec3(5.0f * (i + 1), 1, 0));
    if (i == 1) o.set_layer(3);
    auto& b = o.add_component<BoxCollider>(Vec3(1));
    if (i == 2) b.set_trigger(true);
  }
  e.frame(kStep);
  RaycastHit hit;
  ASSERT_TRUE(raycast(Vec3(0, 1, 0), Vec3(2, 0, 0), hit, 100));
  EXPECT_EQ(hit.collider->object().name(), "A");
  EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
  EXPECT_NEAR(hit.normal.x, -1.0f, 1e-3f);

  const auto all = raycast_all(Vec3(0, 1, 0), Vec3(1, 0, 0), 100, kAllLayers, QueryTriggers::Collide);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[1].collider->object().name(), "B");  // sorted by distance
  EXPECT_EQ(raycast_all(Vec3(0, 1, 0), Vec3(1, 0, 0), 100).size(), 2u);  // trigger ignored

  ASSERT_TRUE(raycast(Vec3(0, 1, 0), Vec3(1, 0, 0), hit, 100, layer_bit(3)));
  EXPECT_EQ(hit.collider->object().name(), "B");
  EXPECT_FALSE(raycast(Vec3(0, 1, 0), Vec3(1, 0, 0), 4.0f));  // too short

  // A sphere of 0.6 m passing 1 m beside the boxes' centres clips them (0.5 + 0.6 > 1).
  ASSERT_TRUE(sphere_cast(Vec3(0, 1, 1), 0.6f, Vec3(1, 0, 0), hit, 100));
  EXPECT_EQ(hit.collider->object().name(), "A");
  EXPECT_EQ(sphere_cast_all(Vec3(0, 1, 1), 0.6f, Vec3(1, 0, 0), 100).size(), 2u);
  EXPECT_FALSE(sphere_cast(Vec3(0, 1, 1.5f), 0.4f, Vec3(1, 0, 0), hit, 100));

  const auto near_b = overlap_sphere(Vec3(10, 1.5f, 0), 0.8f);
  ASSERT_EQ(near_b.size(), 1u);
  EXPECT_EQ(near_b[0]->object().name(), "B");
  EXPECT_TRUE(overlap_sphere(Vec3(10, 1.5f, 0), 0.8f, ~layer_bit(3)).empty());
  EXPECT_EQ(overlap_box(Vec3(10, 1, 0), Vec3(6, 0.4f, 0.4f), Quat(1, 0, 0, 0), kAllLayers,
                        QueryTriggers::Collide).size(), 3u);
  EXPECT_TRUE(check_sphere(Vec3(5, 1, 0), 0.1f));

  set_log_quiet(true);
  clear_log();
  EXPECT_FALSE(raycast(Vec3(0, 1, 0), Vec3(0, 0, 0), hit, 100));
  EXPECT_TRUE(log_contains("Physics query: origin and direction must be finite, the direction not zero "
                           "and the distance not negative", LogLevel::Error));
}

TEST_F(ContactTest, WheelRaysIgnoreTheirOwnCar) {
  auto car = test_support::make_rig_car(e, Vec3(0, 0, 0));
  for (int i = 0; i < 20; ++i) e.frame(kStep);
  // The mount is inside the chassis box; the ray must still reach the road below it.
  WheelHit hit;
  ASSERT_TRUE(car.wheels[0]->get_ground_hit(hit));
  EXPECT_EQ(hit.collider->object().name(), "Ground");
  EXPECT_NEAR(hit.point.y, 0.0f, 1e-3f);
}

}  // namespace

// A still collider costs a step nothing, yet game code may move it at any time: moved itself, by
// the object it hangs from, or by an object it was put under later, the next query meets it where
// it went.
TEST_F(ContactTest, AStillColliderMovedByGameCodeIsMetWhereItWent) {
  SceneObject& holder = e.create_object("Holder");
  SceneObject& other = e.create_object("OtherHolder");
  holder.node().set_position({0, 0, 50});
  other.node().set_position({0, 0, 50});
  SceneObject& post = e.create_object("Post", &holder);
  post.node().set_local_position({0, 1, 0});
  post.add_component<BoxCollider>(Vec3(1, 2, 1));
  auto post_at = [&](float x) {
    RaycastHit h;
    return raycast({x, 10, 50}, {0, -1, 0}, h, 20.0f) && h.collider && h.collider->object().name() == "Post";
  };
  struct Case {
    const char* what;
    std::function<void()> move;
    float x;
  };
  const Case cases[] = {
      {"the post itself", [&] { post.node().set_position({10, 1, 50}); }, 10},
      {"its holder", [&] { holder.node().set_position({-20, 0, 50}); }, -10},
      {"the holder it was put under", [&] {
         post.node().set_parent(&other.node());  // keeps its place
         for (int i = 0; i < 5; ++i) e.frame(kStep);
         other.node().set_position({30, 0, 50});
       }, 20},
  };
  float was = 0;
  EXPECT_TRUE(post_at(0));
  for (const Case& c : cases) {
    for (int i = 0; i < 5; ++i) e.frame(kStep);  // long still
    c.move();
    EXPECT_TRUE(post_at(c.x)) << c.what;
    EXPECT_FALSE(post_at(was)) << c.what;
    was = c.x;
  }
}

// Queries that leave a car out (its follow camera's sweep, its wheels' rays) look only at what the
// car keeps around it: whatever comes, goes, moves, sleeps or lies far off must still be met.
TEST_F(ContactTest, QueriesNearACarMeetWhatChangedAroundIt) {
  auto car = test_support::make_rig_car(e, Vec3(0, 0, 0));
  for (int i = 0; i < 20; ++i) e.frame(kStep);
  PhysicsWorld& w = PhysicsWorld::of(e);
  // The camera's sweep: from 1.5 m above the car 8 m back along -Z, a 0.3 m sphere.
  auto behind = [&](const Vec3& car_at) -> std::string {
    const auto hits = w.sphere_cast_all_ignoring(car_at + Vec3(0, 1.5f, 0), 0.3f, Vec3(0, 0, -1), 8.0f, kAllLayers,
                                                 car.body);
    return hits.empty() ? "" : hits.front().collider->object().name();
  };
  EXPECT_EQ(behind(Vec3(0)), "") << "nothing behind the car yet";

  // A wheel meets a plate laid under it after it gathered its ground (the car still awake).
  WheelHit hit;
  ASSERT_TRUE(car.wheels[0]->get_ground_hit(hit));
  SceneObject& plate = e.create_object("Plate");
  plate.node().set_position(Vec3(hit.point.x, 0.05f, hit.point.z));
  plate.add_component<BoxCollider>(Vec3(0.6f, 0.1f, 0.6f));
  e.frame(kStep);
  ASSERT_TRUE(car.wheels[0]->get_ground_hit(hit));
  EXPECT_EQ(hit.collider->object().name(), "Plate");
  EXPECT_NEAR(hit.point.y, 0.1f, 1e-3f);

  // A post put up behind the car after the car gathered its surroundings; moved away and back;
  // destroyed.
  SceneObject& post = e.create_object("Post");
  post.node().set_position(Vec3(0, 1, -5));
  post.add_component<BoxCollider>(Vec3(0.4f, 2, 0.4f));
  e.frame(kStep);
  EXPECT_EQ(behind(Vec3(0)), "Post") << "added";
  post.node().set_position(Vec3(6, 1, -5));
  e.frame(kStep);
  EXPECT_EQ(behind(Vec3(0)), "") << "moved aside";
  post.node().set_position(Vec3(0, 1, -3));
  e.frame(kStep);
  EXPECT_EQ(behind(Vec3(0)), "Post") << "moved back";
  e.destroy(post);
  e.frame(kStep);
  EXPECT_EQ(behind(Vec3(0)), "") << "destroyed";

  // A box dropped behind the car comes to rest and sleeps: the broadphase then files it with the
  // still things, and the sweep must meet it there as well as while it falls.
  SceneObject& crate = e.create_object("Crate");
  crate.node().set_position(Vec3(0, 2.0f, -4));
  crate.add_component<BoxCollider>(Vec3(1.2f, 3, 1.2f));
  auto& crate_body = crate.add_component<RigidBody>();
  e.frame(kStep);
  EXPECT_EQ(behind(Vec3(0)), "Crate") << "falling";
  for (int i = 0; i < 250; ++i) e.frame(kStep);
  ASSERT_TRUE(crate_body.is_sleeping());
  EXPECT_EQ(behind(Vec3(0)), "Crate") << "asleep";

  // Far off, past anything the car kept: a post there is met once the car is there.
  SceneObject& far_post = e.create_object("FarPost");
  far_post.node().set_position(Vec3(300, 1, 295));
  far_post.add_component<BoxCollider>(Vec3(0.4f, 2, 0.4f));
  car.root->node().set_position(Vec3(300, test_support::RigCar::kRideHeight, 300));
  e.frame(kStep);
  EXPECT_EQ(behind(Vec3(300, 0, 300)), "FarPost");
}

// A moving body's broadphase bounds are held some way ahead of it, so that it is not filed again
// every step. What it meets must not change: a post ahead, behind after it turns round, or beside
// its path is hit when the body reaches it and not a step before, and a wall it passes close by
// (inside the held bounds all along) is never hit at all.
TEST_F(ContactTest, AFastBodyMeetsWhatItReachesAndNothingItOnlyPasses) {
  struct Case {
    const char* what;
    Vec3 post;       // the post's centre (2 m high, 0.4 m square, on the ground)
    Vec3 v1, v2;     // the body's velocity for the first 20 steps, then after
    bool hit;
  };
  const Case cases[] = {
      {"ahead along +x", {20, 1, 0}, {15, 0, 0}, {15, 0, 0}, true},
      {"ahead along -z", {0, 1, -20}, {0, 0, -15}, {0, 0, -15}, true},
      {"ahead on a diagonal", {14, 1, 14}, {10, 0, 10}, {10, 0, 10}, true},
      {"behind, after it turns round", {-4, 1, 0}, {15, 0, 0}, {-25, 0, 0}, true},
      {"beside, after it turns off", {6, 1, 8}, {15, 0, 0}, {0, 0, 15}, true},
      {"passed 0.15 m off its side", {20, 1, 0.75f}, {15, 0, 0}, {15, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Engine w;
    set_log_quiet(true);
    test_support::make_flat_ground(w, 400.0f);
    SceneObject& post = w.create_object("Post");
    post.node().set_position(c.post);
    post.add_component<BoxCollider>(Vec3(0.4f, 2, 0.4f));
    std::vector<std::string> log;
    SceneObject& o = w.create_object("Mover");
    o.node().set_position({0, 1, 0});
    o.add_component<SphereCollider>(0.4f);
    auto& rb = o.add_component<RigidBody>();
    rb.set_use_gravity(false);
    rb.set_velocity(c.v1);
    auto& rec = o.add_component<Recorder>();
    rec.log = &log;
    int first = -1;
    float gap_at_hit = 0;
    for (int i = 0; i < 150 && first < 0; ++i) {
      if (i == 20) rb.set_velocity(c.v2);
      // The gap between the sphere and the post's box before this step, seen from above.
      const Vec3 p = rb.position();
      const float dx = std::max(0.0f, std::fabs(p.x - c.post.x) - 0.2f);
      const float dz = std::max(0.0f, std::fabs(p.z - c.post.z) - 0.2f);
      const float gap = std::sqrt(dx * dx + dz * dz) - 0.4f;
      w.frame(kStep);
      if (std::count(log.begin(), log.end(), "hit Post") > 0) {
        first = i;
        gap_at_hit = gap;
      }
    }
    if (!c.hit) {
      EXPECT_EQ(first, -1);
      continue;
    }
    ASSERT_GE(first, 0) << "never hit";
    // Hit in the step that closes the gap: the gap before it is at most one step of travel.
    const float travel = glm::length(first >= 20 ? c.v2 : c.v1) * kStep;
    EXPECT_LE(gap_at_hit, travel + 0.05f);
  }
}

// The broadphase's tree of still things is rebuilt once the static colliders have come and held
// still, and no longer mended leaf by leaf after that. Every post of a field of them is met where
// it stands after the rebuild, after some come, go and move later, and a body that fell asleep
// among them (filed with the still things) is still hit there.
TEST_F(ContactTest, AFieldOfPostsIsMetWhereEachStandsAfterTheStillTreeIsRebuilt) {
  std::vector<SceneObject*> posts;
  for (int i = 0; i < 20; ++i)
    for (int k = 0; k < 10; ++k) {
      SceneObject& p = e.create_object("Post" + std::to_string(i) + "_" + std::to_string(k));
      p.node().set_position({i * 6.0f, 1, 20 + k * 6.0f});
      p.add_component<BoxCollider>(Vec3(0.4f, 2, 0.4f));
      posts.push_back(&p);
    }
  auto met = [&](const Vec3& at) {
    RaycastHit h;
    return raycast(at + Vec3(0, 10, 0), {0, -1, 0}, h, 20.0f) && h.collider ? h.collider->object().name() : "";
  };
  for (int i = 0; i < 10; ++i) e.frame(kStep);
  for (SceneObject* p : posts) EXPECT_EQ(met(p->node().position()), p->name());

  // Later changes: one post moved, one destroyed, one added.
  posts[5]->node().set_position({-30, 1, -30});
  const Vec3 gone = posts[6]->node().position();
  e.destroy(*posts[6]);
  SceneObject& added = e.create_object("Added");
  added.node().set_position({200, 1, 200});
  added.add_component<BoxCollider>(Vec3(0.4f, 2, 0.4f));
  for (int i = 0; i < 10; ++i) e.frame(kStep);
  EXPECT_EQ(met({-30, 0, -30}), posts[5]->name());
  EXPECT_EQ(met(gone), "Ground") << "destroyed";
  EXPECT_EQ(met({200, 0, 200}), "Added");
  EXPECT_EQ(met(posts[7]->node().position()), posts[7]->name());

  // A crate dropped between the posts comes to rest and sleeps; a ball rolled at it hits it.
  SceneObject& crate = e.create_object("Crate");
  crate.node().set_position({3, 0.6f, 23});
  crate.add_component<BoxCollider>(Vec3(1, 1, 1));
  auto& crate_body = crate.add_component<RigidBody>();
  for (int i = 0; i < 300 && !crate_body.is_sleeping(); ++i) e.frame(kStep);
  ASSERT_TRUE(crate_body.is_sleeping());
  for (int i = 0; i < 10; ++i) e.frame(kStep);
  RigidBody& ball = mover({3, 0.6f, 17}, {0, 0, 8});
  ball.set_use_gravity(false);
  for (int i = 0; i < 100 && count(mover_log, "hit Crate") == 0; ++i) e.frame(kStep);
  EXPECT_EQ(count(mover_log, "hit Crate"), 1);
}
