// The traffic recycler: far cars out of sight come back round the player; seen or near cars stay.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigid_body.h"
#include "engine/platform/log.h"
#include "engine/render/camera.h"
#include "scenes/living_world.h"
#include "vkt/ai_driver.h"
#include "vkt/lane_network.h"
#include "vkt/traffic_recycler.h"

namespace {

using engine::Vec3;

float flat_distance(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

// The player at the origin facing +Z with the camera 6 m behind it looking the same way. Three
// straight lanes 600 m long: north-bound beside the player (x 3.5), south-bound (x -3.5), and a
// north-bound one at x 40 hidden from the camera by a wall 10 m high at x 20 along z 0..300.
struct Street : ::testing::Test {
  engine::Engine e;
  engine::SceneObject* traffic = nullptr;
  engine::SceneObject* player = nullptr;
  VKT_TrafficRecycler* recycler = nullptr;
  VKT_LaneNetwork* net = nullptr;
  engine::RigidBody* body = nullptr;
  // The player's car driving north (the recycler brings no cars to a car that stands).
  void drive_north() { body->set_velocity({0, 0, 8}); }

  void SetUp() override {
    engine::set_log_quiet(true);
    auto& ground = e.create_object("Ground");
    ground.node().set_position({0, -0.5f, 0});
    ground.add_component<engine::BoxCollider>(Vec3{800, 1, 800});
    auto& wall = e.create_object("Wall");
    wall.node().set_position({20, 5, 150});
    wall.add_component<engine::BoxCollider>(Vec3{1, 10, 300});
    net = &e.create_object("Lanes").add_component<VKT_LaneNetwork>();
    std::string error;
    ASSERT_TRUE(net->Load(nlohmann::json::parse(R"({"lanes": [
        {"points": [[3.5, -300], [3.5, 300]]},
        {"points": [[-3.5, 300], [-3.5, -300]]},
        {"points": [[40, -300], [40, 300]]}]})"),
                          error))
        << error;
    player = &e.create_object("PlayerCar");
    player->set_tag("Player");
    player->node().set_position({0, 0.1f, 0});
    player->add_component<engine::BoxCollider>(Vec3{1.8f, 1.4f, 4.2f}).set_center({0, 0.7f, 0});
    body = &player->add_component<engine::RigidBody>();
    body->set_use_gravity(false);
    auto& cam = e.create_object("Camera");
    cam.node().set_position({0, 2, -6});
    cam.add_component<engine::Camera>();
    traffic = &e.create_object("Traffic");
    recycler = &traffic->add_component<VKT_TrafficRecycler>();
    recycler->interval = 1e9f;  // passes only when the test asks (or the switch test sets it)
    // A street 600 m long: far is past 220 m, near is 70..160 m.
    recycler->farDistance = 220.0f;
    recycler->nearMin = 70.0f;
    recycler->nearMax = 160.0f;
  }
  engine::SceneObject& car_at(Vec3 at, float yaw) {
    return e.spawn(living_world::traffic_car(1, 3, false), at + Vec3{0, 0.6f, 0}, engine::euler(0, yaw, 0), traffic);
  }
  void run(int frames) {
    for (int i = 0; i < frames; ++i) e.frame(1.0f / 50.0f);
  }
};

TEST_F(Street, FarUnseenCarsComeNearOutOfSightSeenOrNearOnesStay) {
  const struct {
    const char* what;
    Vec3 at;
    float yaw;
    bool moves;
  } cases[] = {
      {"far behind the camera", {-3.5f, 0, -280}, 180, true},
      {"far ahead, in plain view", {3.5f, 0, 280}, 0, false},
      {"near, behind the camera", {-3.5f, 0, -120}, 180, false},
      {"far ahead, behind the wall", {40, 0, 250}, 0, true},
  };
  std::vector<engine::SceneObject*> cars;
  for (const auto& c : cases) cars.push_back(&car_at(c.at, c.yaw));
  run(2);  // the drivers take their lanes

  for (int pass = 0; pass < 4; ++pass) {
    drive_north();
    recycler->Recycle();
    run(1);  // the lanes' snapshot of the cars sees the new places
  }
  EXPECT_EQ(recycler->moves(), 2);
  const VKT_TrafficRecycler::View view = VKT_TrafficRecycler::CurrentView(0.0f);
  for (std::size_t i = 0; i < cars.size(); ++i) {
    const Vec3 p = cars[i]->node().position();
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(cars[i]->get_component<VKT_AIDriver>()->placed() > 0, cases[i].moves);
    if (!cases[i].moves) {
      EXPECT_LT(flat_distance(p, cases[i].at), 5.0f) << "left where it drives";
      continue;
    }
    const float d = flat_distance(p, player->node().position());
    EXPECT_GE(d, recycler->nearMin - 1.0f);
    EXPECT_LE(d, recycler->nearMax + 1.0f);
    // Ahead of the player rather than behind, on the lane the wall hides, facing along it.
    EXPECT_GT(p.z, 0.0f);
    EXPECT_NEAR(p.x, 40.0f, 0.5f);
    EXPECT_GT(cars[i]->node().forward().z, 0.99f);
    EXPECT_FALSE(VKT_TrafficRecycler::Sees(view, p + Vec3{0, 0.5f, 0}, cars[i], player));
    for (std::size_t j = 0; j < cars.size(); ++j)
      if (j != i) {
        EXPECT_GE(flat_distance(p, cars[j]->node().position()), recycler->clearance - 1.0f);
      }
  }
}

// With the traffic switched off (a race switches the AICars root off) nothing is moved, nor while
// the player's car stands; once the traffic is back on and the player drives, the far unseen car
// is moved.
TEST_F(Street, NothingMovesWhileTheTrafficIsSwitchedOffOrThePlayerStands) {
  engine::SceneObject& far = car_at({-3.5f, 0, -280}, 180);
  run(2);
  recycler->interval = 0.5f;
  traffic->set_active(false);
  drive_north();
  run(100);  // 2 s
  EXPECT_EQ(recycler->moves(), 0) << "switched off";
  traffic->set_active(true);
  body->set_velocity({0, 0, 0});
  run(100);
  EXPECT_EQ(recycler->moves(), 0) << "the player's car stands";
  drive_north();
  run(100);
  EXPECT_EQ(recycler->moves(), 1);
  EXPECT_LT(flat_distance(far.node().position(), player->node().position()), recycler->nearMax + 1.0f);
}

}  // namespace
