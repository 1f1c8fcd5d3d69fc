// Racing the best run: the first finish becomes the course's ghost; the next start shows it as a
// translucent, collider-free copy of the car on the recorded line and the HUD gives the gap at
// each checkpoint; a slower finish or a time-out leaves the kept run alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "activities/race_ghost.h"
#include "engine/render/renderer.h"
#include "mission_fixture.h"

namespace {

namespace fs = std::filesystem;
using mission_test::kFrame;
using mission_test::World;

struct RaceGhosts : World {
  fs::path dir = fs::temp_directory_path() / ("dt-race-ghost-" + std::to_string(getpid()));
  void SetUp() override {
    World::SetUp();
    fs::create_directories(dir);
    set_ghost_folder(dir.string());
    // Something to see: the ghost copies the car's looks.
    car_obj->add_component<engine::MeshHolder>(std::make_shared<engine::Mesh>());
    car_obj->add_component<engine::Renderer>().set_material(engine::Material::make("paint", {1, 0, 0, 1}));
  }
  void TearDown() override {
    set_ghost_folder("");
    fs::remove_all(dir);
  }
  void start(int n) {
    click("Race" + std::to_string(n) + "Accept");
    run(6.0f);  // the countdown, up to START
    car_obj->node().set_position({0, 0, 0});
  }
  // Drives the car up +Z at `mps` for `seconds`, passing the course's links at the given times.
  void drive(float mps, float seconds, std::vector<float> link_times, int n = 3) {
    const int frames = static_cast<int>(seconds / kFrame + 0.5f);
    std::size_t next = 0;
    for (int i = 1; i <= frames; ++i) {
      const float t = static_cast<float>(i) * kFrame;
      car_obj->node().set_position({0, 0, mps * t});
      e.frame(kFrame);
      if (next < link_times.size() && t >= link_times[next])
        pass(*courses[static_cast<std::size_t>(n - 1)].links[next++]);
    }
  }
  engine::SceneObject* ghost() {
    auto all = e.find_all("GhostCar", true);
    return all.empty() ? nullptr : all[0];
  }
  std::string ghost_file() const { return (dir / "race3.ghost").string(); }
};

TEST_F(RaceGhosts, TheFirstFinishDrivesAgainAndTheGapShowsAtEachCheckpoint) {
  start(3);
  EXPECT_EQ(ghost(), nullptr);  // nothing kept yet: no ghost on the first run
  drive(20.0f, 12.0f, {2.0f, 4.0f, 6.0f});
  pass(*courses[2].finish);
  ASSERT_TRUE(fs::exists(ghost_file()));
  GhostTrack kept;
  ASSERT_TRUE(load_ghost(ghost_file(), kept));
  EXPECT_EQ(kept.checkpoint_times.size(), 3u);
  EXPECT_NEAR(kept.finish_time, 12.0f, 0.05f);

  obj("Race3Finished")->set_active(false);
  start(3);
  engine::SceneObject* g = ghost();
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(g->active_self());
  EXPECT_EQ(g->get_component_in_children<engine::Collider>(true), nullptr);
  auto* look = g->get_component_in_children<engine::Renderer>(true);
  ASSERT_NE(look, nullptr);
  EXPECT_EQ(look->material()->look, engine::MaterialLook::Glass);
  EXPECT_FALSE(look->cast_shadows);
  // Slower this time: 16 m/s. At the first link (passed at 2.5 s against the ghost's 2.0 s) the
  // HUD shows half a second behind, in red.
  drive(16.0f, 2.5f, {2.5f});
  auto* gap = obj("GhostGap")->get_component<engine::TextLabel>();
  EXPECT_TRUE(gap->object().active_self());
  EXPECT_EQ(gap->text, "+0.50 s");
  EXPECT_GT(gap->color.r, gap->color.g);
  // Meanwhile the ghost has gone on at 20 m/s: 2.5 s from START it is about 50 m up the road.
  EXPECT_NEAR(g->node().position().z, 50.0f, 1.0f);
  run(activities::RaceGhost::kGapShownSeconds + 0.1f);
  EXPECT_FALSE(gap->object().active_self());
}

TEST_F(RaceGhosts, ASlowerFinishOrATimeOutKeepsTheBestRun) {
  start(3);
  drive(20.0f, 10.0f, {2.0f, 4.0f, 6.0f});
  pass(*courses[2].finish);
  GhostTrack best;
  ASSERT_TRUE(load_ghost(ghost_file(), best));
  obj("Race3Finished")->set_active(false);

  start(3);
  drive(10.0f, 20.0f, {4.0f, 8.0f, 12.0f});
  pass(*courses[2].finish);
  GhostTrack after;
  ASSERT_TRUE(load_ghost(ghost_file(), after));
  EXPECT_FLOAT_EQ(after.finish_time, best.finish_time);
  obj("Race3Finished")->set_active(false);

  start(3);
  run(72.0f);  // race 3's 70 s run out
  ASSERT_TRUE(active("Race3Failed"));
  ASSERT_TRUE(load_ghost(ghost_file(), after));
  EXPECT_FLOAT_EQ(after.finish_time, best.finish_time);
  EXPECT_FALSE(ghost()->active_self());
}

}  // namespace
