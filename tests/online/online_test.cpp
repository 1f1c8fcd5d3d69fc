// The online world in the real scenes against a room server on loopback. The game under test is
// one player; the others are bare room-service clients that speak the same object and state
// layout as the game's car (network sync, then the body colour).

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/render/renderer.h"
#include "garage/select_car_final.h"
#include "online/color_sync.h"
#include "online/tandro_manager.h"
#include "scenes/garage_cars.h"
#include "scenes/online_world.h"
#include "scenes/scene_list.h"
#include "services/tandro/network.h"
#include "services/tandro/server.h"
#include "tests/services/tandro/loopback.h"

namespace {

using tandro_test::Bot;

// A car state as the game's car writes it: pose, velocities, inputs, gear, revs, lamps, colour.
std::vector<std::uint8_t> car_state(engine::Vec3 pos, engine::Vec3 rgb) {
  tandro::Writer w;
  for (float f : {pos.x, pos.y, pos.z, 0.f, 0.f, 0.f, 1.f}) w.f32(f);  // position, rotation x y z w
  for (int i = 0; i < 6; ++i) w.f32(0);                                  // velocity, angular velocity
  for (int i = 0; i < 4; ++i) w.f32(0);                                  // gas, brake, steer, handbrake
  w.u32(1);                                                              // gear
  w.f32(1200);                                                           // rpm
  w.u8(0);
  w.u8(0);  // lamps
  for (float f : {rgb.x, rgb.y, rgb.z}) w.f32(f);
  return w.data();
}

class OnlineWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    tandro::ServerConfig cfg;
    cfg.port = 0;
    cfg.log_level = tandro::LogLevel::Error;
    std::string err;
    ASSERT_TRUE(server_.start(cfg, err)) << err;
    auto& s = tandro::network_settings();
    s.server_host = "127.0.0.1";
    s.server_port = server_.port();
    register_game_scenes();
  }
  void TearDown() override { tandro::network_settings().server_host.clear(); }

  // The carrier that the showroom leaves behind, with vehicle n chosen.
  void choose(int n) {
    auto& carrier = game_.create_object("SelectCarFinal");
    carrier.set_tag("SelectCarFinal");
    carrier.add_component<SelectCarFinal>().SelectCarFinalInt = n;
    game_.keep_across_loads(carrier);
  }
  void connect(Bot& b, const std::string& version, const char* nick) {
    tandro::ClientOptions o;
    o.game_version = version;
    o.nickname = nick;
    ASSERT_TRUE(b.client.connect("127.0.0.1", server_.port(), o));
    ASSERT_TRUE(run({&b}, [&] { return b.lobby; }));
  }
  void enter(Bot& b, int max_players) {
    b.client.join_or_create("Room", max_players);
    ASSERT_TRUE(run({&b}, [&] { return b.client.in_room(); }));
  }
  // Frames of the game and polls of the bots until done() or the time is up (wall clock).
  bool run(std::vector<Bot*> bots, const std::function<bool()>& done, double seconds = 5.0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      if (game_.scene_index() >= 0) game_.frame(1.0f / 60);
      for (Bot* b : bots) b->client.poll();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  tandro::Network& net() { return game_.service<tandro::Network>(); }
  VKT_TandroManager* manager() { return game_.find_component<VKT_TandroManager>(); }
  std::vector<engine::SceneObject*> remotes() { return game_.find_all_with_tag("RemotePlayer"); }

  tandro::ServerThread server_;
  engine::Engine game_;
};

TEST_F(OnlineWorld, Vehicle1IsSeenByOthersInItsPaintAndTheirCarsInTheirs) {
  const std::string version = VKT_TandroManager::GameVersion();
  // Orange in the garage, at half opacity: the others see it orange and opaque.
  garage_cars::materials(1).body->color = {1.0f, 0.5f, 0.0f, 0.5f};
  Bot early;
  connect(early, version, "Early");
  enter(early, 5);
  const std::uint32_t early_car = early.client.spawn(online::networked_car_template(), {6, 0.6f, 0}, {0, 0, 0, 1}, 0);
  auto s = car_state({6, 0.6f, 0}, {0.2f, 0.4f, 0.9f});
  early.client.send_state(early_car, s.data(), s.size());

  choose(1);
  ASSERT_TRUE(game_.load_scene_now(2));
  ASSERT_TRUE(run({&early}, [&] { return net().in_room() && manager()->spawned && !remotes().empty(); }))
      << net().state_text();

  // The late joiner (the game) sees the car that was already there, in its owner's paint.
  engine::SceneObject* remote = remotes().front();
  auto* sync = remote->get_component_in_children<ColorSync>();
  ASSERT_NE(sync, nullptr);
  ASSERT_TRUE(run({&early}, [&] { return sync->SyncColor() == engine::Vec4(0.2f, 0.4f, 0.9f, 1.0f); }));
  EXPECT_EQ(sync->get_component<engine::Renderer>()->material()->color, engine::Vec4(0.2f, 0.4f, 0.9f, 1.0f));
  // ... without repainting our own car of the same vehicle.
  EXPECT_EQ(garage_cars::materials(1).body->color, engine::Vec4(1.0f, 0.5f, 0.0f, 0.5f));
  EXPECT_NEAR(remote->node().position().x, 6.0f, 0.01f);
  EXPECT_EQ(game_.find_with_tag("Player"), manager()->spawned.get());
  // The second in the room stands 4 m to the side of the spawn point, not on the first one's car.
  const engine::Vec3 spawn = game_.find("SpawnCar")->node().position();
  EXPECT_NEAR(glm::distance(manager()->spawned->node().position(), spawn + engine::Vec3{4, 0, 0}), 0.0f, 0.5f);

  // Our car reaches the early player as the vehicle-1 template, its colour orange (alpha not sent).
  ASSERT_TRUE(run({&early}, [&] { return !early.remote.empty() && !early.last_state.empty(); }));
  EXPECT_EQ(early.remote.begin()->second.templ, online::networked_car_template());
  auto colour_of = [&](const std::vector<std::uint8_t>& st) {
    tandro::Reader r(st.data() + st.size() - 12, 12);
    return engine::Vec3{r.f32(), r.f32(), r.f32()};
  };
  EXPECT_EQ(colour_of(early.last_state.begin()->second), engine::Vec3(1.0f, 0.5f, 0.0f));

  // A change of paint goes out with the next update.
  garage_cars::materials(1).body->color = {0.1f, 0.8f, 0.2f, 1.0f};
  ASSERT_TRUE(run({&early}, [&] { return colour_of(early.last_state.begin()->second) == engine::Vec3(0.1f, 0.8f, 0.2f); }, 1.0));
  s = car_state({6, 0.6f, 0}, {0.9f, 0.1f, 0.1f});
  early.client.send_state(early_car, s.data(), s.size());
  ASSERT_TRUE(run({&early}, [&] { return sync->SyncColor() == engine::Vec4(0.9f, 0.1f, 0.1f, 1.0f); }, 1.0));

  // The overlay.
  EXPECT_EQ(manager()->playerCountText->text, "Total Player Count: 2");
  EXPECT_EQ(manager()->stateText->text, "State: Joined");
  EXPECT_EQ(manager()->messageText->text, "");

  // The early player leaves: its car goes.
  early.client.disconnect();
  ASSERT_TRUE(run({}, [&] { return remotes().empty(); }));
  EXPECT_EQ(manager()->playerCountText->text, "Total Player Count: 1");
}

TEST_F(OnlineWorld, OnlyVehicle1IsNetworkedAndVehiclesPast9GetNoCar) {
  const std::string version = VKT_TandroManager::GameVersion();
  struct Case {
    int vehicle;
    bool local_car, seen_by_others;
  };
  for (const Case c : {Case{1, true, true}, Case{4, true, false}, Case{12, false, false}}) {
    SCOPED_TRACE(c.vehicle);
    Bot watcher;
    connect(watcher, version, "Watcher");
    enter(watcher, 5);
    for (auto* o : game_.find_all_with_tag("SelectCarFinal")) game_.destroy(*o);
    game_.frame(1.0f / 60);
    choose(c.vehicle);
    ASSERT_TRUE(game_.load_scene_now(2));
    ASSERT_TRUE(run({&watcher}, [&] { return net().in_room() && watcher.client.player_count() == 2; }));
    run({&watcher}, [] { return false; }, 0.5);
    EXPECT_EQ(manager()->spawned.get() != nullptr, c.local_car);
    EXPECT_EQ(!watcher.remote.empty(), c.seen_by_others);
    ASSERT_TRUE(game_.load_scene_now(0));  // leaving the online world leaves the room
    ASSERT_TRUE(run({&watcher}, [&] { return watcher.client.player_count() == 1; }));
  }
}

TEST_F(OnlineWorld, TheTwoPlayerRoomTakesTheSecondPlayerButNotTheThird) {
  Bot first, second;
  connect(first, TandroManager::kGameVersion, "First");
  enter(first, 2);
  ASSERT_TRUE(game_.load_scene_now(kOnlinePairScene));
  ASSERT_TRUE(run({&first}, [&] { return !first.remote.empty(); })) << net().state_text();
  EXPECT_EQ(first.client.player_count(), 2);
  EXPECT_NE(game_.find_with_tag("Player"), nullptr);

  // Now the game comes third: refused, no car.
  ASSERT_TRUE(game_.load_scene_now(0));
  connect(second, TandroManager::kGameVersion, "Second");
  enter(second, 2);
  ASSERT_TRUE(game_.load_scene_now(kOnlinePairScene));
  ASSERT_TRUE(run({&first, &second}, [&] { return net().connected() && !net().in_room() &&
                                                   net().client().state() == tandro::ClientState::InLobby; }));
  run({&first, &second}, [] { return false; }, 0.3);
  EXPECT_EQ(game_.find_with_tag("Player"), nullptr);
  EXPECT_EQ(first.client.player_count(), 2);
}

TEST_F(OnlineWorld, AFullRoomOrNoServerIsSaidWithTheWayBackToTheMenu) {
  const std::string version = VKT_TandroManager::GameVersion();
  std::vector<std::unique_ptr<Bot>> crowd;
  for (int i = 0; i < 5; ++i) {
    crowd.push_back(std::make_unique<Bot>());
    connect(*crowd.back(), version, "Crowd");
    enter(*crowd.back(), 5);
  }
  choose(1);
  ASSERT_TRUE(game_.load_scene_now(2));
  std::vector<Bot*> bots;
  for (auto& b : crowd) bots.push_back(b.get());
  ASSERT_TRUE(run(bots, [&] { return manager()->messageText->text.find("full") != std::string::npos; }))
      << manager()->messageText->text;
  EXPECT_EQ(manager()->spawned.get(), nullptr);
  EXPECT_NE(game_.find("BackMainMenu"), nullptr);

  // No server at all: the state turns red and the message says so.
  ASSERT_TRUE(game_.load_scene_now(0));
  tandro::network_settings().server_port = 9;  // nobody answers there
  ASSERT_TRUE(game_.load_scene_now(2));
  ASSERT_TRUE(run({}, [&] { return manager()->messageText->text.find("No server") != std::string::npos; }, 8.0))
      << manager()->messageText->text;
  EXPECT_EQ(manager()->stateText->color, engine::Vec4(1, 0.15f, 0.15f, 1));
}

}  // namespace
