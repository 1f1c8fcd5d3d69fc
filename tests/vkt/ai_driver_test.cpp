// The lane network as data and the AI driver that follows it through the car's own controller.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigid_body.h"
#include "engine/platform/log.h"
#include "scenes/living_world.h"
#include "vehicle/car_controller.h"
#include "vkt/ai_driver.h"
#include "vkt/lane_network.h"

namespace {

using engine::Vec3;
using nlohmann::json;

// A loop round a 100 x 80 m block, driven anticlockwise seen from above: four lanes that stop 10 m
// short of the corners, a junction at each corner.
json loop_doc() {
  return json::parse(R"({
    "junctions": [{"at": [100, 0], "radius_m": 10}, {"at": [100, 80], "radius_m": 10},
                  {"at": [0, 80], "radius_m": 10}, {"at": [0, 0], "radius_m": 10}],
    "lanes": [
      {"points": [[10, 0], [90, 0]], "speed_kmh": 50, "next": [1], "junction": 0},
      {"points": [[100, 10], [100, 70]], "speed_kmh": 50, "next": [2], "junction": 1},
      {"points": [[90, 80], [10, 80]], "speed_kmh": 50, "next": [3], "junction": 2},
      {"points": [[0, 70], [0, 10]], "speed_kmh": 50, "next": [0], "junction": 3}
    ]})");
}

TEST(LaneNetwork, ReadsLanesAndTellsWhichEntryIsWrong) {
  engine::Engine e;
  auto& net = e.create_object("Lanes").add_component<VKT_LaneNetwork>();
  std::string error;
  ASSERT_TRUE(net.Load(loop_doc(), error)) << error;
  ASSERT_EQ(net.lanes.size(), 4u);
  EXPECT_FLOAT_EQ(net.lanes[1].length(), 60.0f);
  // 25 m along lane 0 from (10, 0) heading +X is (35, 0); a point 3 m beside it projects there.
  const Vec3 p = net.PointAt(0, 25.0f);
  EXPECT_NEAR(p.x, 35.0f, 1e-4f);
  float off = 0;
  EXPECT_NEAR(net.Project(0, {35, 0, 3}, &off), 25.0f, 1e-4f);
  EXPECT_NEAR(off, 3.0f, 1e-4f);
  // Nearest by heading: at (100, 40) heading -Z no lane runs that way within 60 degrees.
  EXPECT_EQ(net.Nearest({100, 0, 40}, {0, 0, 1}, 60.0f), 1);
  EXPECT_EQ(net.Nearest({100, 0, 40}, {0, 0, -1}, 60.0f), 3);

  const struct {
    const char* change;  // a JSON patch of the good document
    const char* message;
  } bad[] = {
      {R"([{"op": "replace", "path": "/lanes/2/points", "value": [[1, 2]]}])", "lanes[2].points: expected at least two [x, z]"},
      {R"([{"op": "replace", "path": "/lanes/1/next", "value": [7]}])", "lanes[1].next: 7 is not a lane"},
      {R"([{"op": "replace", "path": "/lanes/0/junction", "value": 9}])", "lanes[0].junction: 9 is not a junction"},
      {R"([{"op": "replace", "path": "/lanes/3/speed_kmh", "value": 0}])", "lanes[3].speed_kmh: must be above 0"},
      {R"([{"op": "replace", "path": "/junctions/1/at", "value": "here"}])", "junctions[1].at: expected [x, z]"},
      {R"([{"op": "remove", "path": "/lanes"}])", "lanes: missing or not a list"},
  };
  for (const auto& c : bad) {
    const json doc = loop_doc().patch(json::parse(c.change));
    std::string err;
    EXPECT_FALSE(net.Load(doc, err)) << c.change;
    EXPECT_EQ(err, c.message);
    EXPECT_EQ(net.lanes.size(), 4u) << "a bad document leaves the network as it was";
  }
}

// One traffic car on the loop, on flat ground, its controller switched on by ActivateAICars.
struct Loop : ::testing::Test {
  engine::Engine e;
  VKT_LaneNetwork* net = nullptr;
  engine::SceneObject* car = nullptr;
  VKT_AIDriver* ai = nullptr;

  void SetUp() override {
    engine::set_log_quiet(true);
    engine::clear_log();
    auto& ground = e.create_object("Ground");
    ground.node().set_position({50, -0.5f, 40});
    ground.add_component<engine::BoxCollider>(Vec3{400, 1, 400});
    net = &e.create_object("Lanes").add_component<VKT_LaneNetwork>();
    std::string error;
    ASSERT_TRUE(net->Load(loop_doc(), error)) << error;
  }
  void add_car(Vec3 at = {20, 0.6f, 0}) {
    car = &e.spawn(living_world::traffic_car(1, 3, false), at, engine::euler(0, 90, 0));
    ai = car->get_component<VKT_AIDriver>();
  }
  void run(float seconds) {
    const int n = static_cast<int>(seconds / e.time().fixed_delta_time + 0.5f);
    for (int i = 0; i < n; ++i) e.frame(e.time().fixed_delta_time);
  }
  float speed() const { return car->get_component<VKT_CarControllerV3>()->speed; }
  float off_lane() const {
    float off = 0;
    net->Project(ai->crossing() ? (ai->lane() + 1) % 4 : ai->lane(), car->node().position(), &off);
    return off;
  }
};

// The car goes round the block on its own: it takes every corner, stays on its lane on the
// straights, slows for the corners, and never needs its stuck routine.
TEST_F(Loop, DrivesRoundTheBlockKeepingToItsLane) {
  add_car();
  run(0.1f);
  ASSERT_TRUE(car->get_component<VKT_CarControllerV3>()->enabled()) << "ActivateAICars switches it on";
  int lanes_seen = 0, last = ai->lane();
  float worst_straight = 0, top_straight = 0, top_corner = 0;
  for (int i = 0; i < 90 * 10; ++i) {  // 90 s
    run(0.1f);
    if (ai->lane() != last) ++lanes_seen, last = ai->lane();
    const float to_end = net->lanes[static_cast<std::size_t>(ai->lane())].length() - ai->along();
    if (!ai->crossing() && ai->along() > 15 && to_end > 15) {
      worst_straight = std::max(worst_straight, off_lane());
      top_straight = std::max(top_straight, speed());
    }
    if (ai->crossing()) top_corner = std::max(top_corner, speed());
    ASSERT_EQ(ai->mode(), VKT_AIDriver::Mode::Driving) << "at " << i / 10.0f << " s";
  }
  // 320 m of lanes and four corners a lap: at well under 50 km/h that is more than one lap.
  EXPECT_GE(lanes_seen, 5);
  EXPECT_LT(worst_straight, 1.5f);
  EXPECT_GT(top_straight, 35.0f);
  EXPECT_LT(top_corner, ai->turnSpeed + 8.0f);
  EXPECT_EQ(ai->resets(), 0);
}

// A car standing in the lane (the player's) is waited behind, not rammed, and, as it stays there,
// the car is set down past it once it has waited forceResetSeconds in the player's sight; a
// speed-limit zone is kept to.
TEST_F(Loop, WaitsBehindThePlayersCarAndKeepsToTheZoneLimit) {
  auto& player = e.create_object("PlayerCar");
  player.set_tag("Player");
  player.node().set_position({75, 0.8f, 0});
  player.add_component<engine::BoxCollider>(Vec3{1.8f, 1.4f, 4.2f});
  auto& body = player.add_component<engine::RigidBody>();
  body.set_mass(1400);
  add_car();
  run(20.0f);
  const float gap = player.node().position().x - car->node().position().x;
  EXPECT_LT(speed(), 1.0f);
  EXPECT_GT(gap, ai->minGap - 2.0f) << "it stopped short";
  EXPECT_LT(gap, ai->minGap + 6.0f) << "and not far back";
  EXPECT_NEAR(player.node().position().x, 75.0f, 0.05f) << "untouched";
  EXPECT_EQ(ai->resets(), 0) << "waited, not yet tidied away";

  // 20 s of waiting so far (from about 8 s on); 25 s in sight and it goes past, round the corner.
  run(20.0f);
  EXPECT_EQ(ai->resets(), 1);
  EXPECT_EQ(ai->lane(), 1);
  EXPECT_NEAR(player.node().position().x, 75.0f, 0.05f) << "still untouched";

  // The player drives off: the car follows on, through a 20 km/h zone on the lane after.
  engine::destroy(player);
  net->zones.push_back({{50, 0, 80}, 25.0f, 20.0f});
  float top_in_zone = 0;
  for (int i = 0; i < 300; ++i) {
    run(0.1f);
    const Vec3 p = car->node().position();
    if (glm::length(Vec3{p.x - 50, 0, p.z - 80}) < 15.0f) top_in_zone = std::max(top_in_zone, speed());
  }
  EXPECT_GT(top_in_zone, 8.0f) << "it went through the zone";
  EXPECT_LT(top_in_zone, 23.0f);
}

// A wall across the lane: the car finds itself stuck, backs off and tries again, and with nobody
// watching is set down past the wall at the start of the next lane.
TEST_F(Loop, BacksOffWhenStuckAndIsSetBackOnItsLaneOutOfSight) {
  auto& wall = e.create_object("Wall");
  wall.node().set_position({60, 1, 0});
  wall.add_component<engine::BoxCollider>(Vec3{1, 2, 12});
  add_car();
  bool reversed = false;
  for (int i = 0; i < 40 * 10 && ai->resets() == 0; ++i) {
    run(0.1f);
    reversed = reversed || ai->mode() == VKT_AIDriver::Mode::Reversing;
  }
  EXPECT_TRUE(reversed);
  ASSERT_GE(ai->resets(), 1);
  EXPECT_EQ(ai->lane(), 1);
  EXPECT_LT(off_lane(), 0.5f);
  EXPECT_GT(car->node().position().z, 5.0f) << "past the wall, round the corner";
}

}  // namespace
