// The open world is data: an entry moved in its level file shows up moved the next time the world
// loads, with the same game binary, and a broken entry sends the game back to the menu with none
// of the world (or of the online world, which shares its city) built. Each test works on its own copy of the content folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/platform/log.h"
#include "scenes/scene_list.h"

namespace fs = std::filesystem;

namespace {

class ContentCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::set_log_quiet(true);
    engine::clear_log();
    dir = fs::temp_directory_path() / ("dt_content_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::copy(fs::path(DT_SOURCE_DIR) / "content", dir, fs::copy_options::recursive);
    ::setenv("DRIVETOWN_CONTENT", dir.c_str(), 1);
    register_game_scenes();
  }
  void TearDown() override {
    ::unsetenv("DRIVETOWN_CONTENT");
    fs::remove_all(dir);
  }
  // Changes the entry with this id in content/levels/<file>.
  void edit(const std::string& file, const std::string& id, const std::function<void(nlohmann::json&)>& change) {
    const fs::path p = dir / "levels" / file;
    nlohmann::json j = nlohmann::json::parse(std::ifstream(p), nullptr, true, true);
    bool found = false;
    for (auto& entry : j["entries"])
      if (entry.value("id", "") == id) change(entry), found = true;
    ASSERT_TRUE(found) << id << " in " << file;
    std::ofstream(p) << j.dump(1);
  }
  fs::path dir;
};

TEST_F(ContentCopy, AFuelStationAndASpawnMovedInTheFileAreThereWhenTheWorldLoads) {
  edit("open_world_station.json", "fuel_station", [](nlohmann::json& e) { e["position"] = {-120, 2, 200}; });
  edit("open_world.json", "spawn", [](nlohmann::json& e) { e["position"] = {-120, 0.6, 160}; });
  engine::Engine e;
  ASSERT_TRUE(e.load_scene_now(0));  // the menu hands vehicle 1 to the world
  e.frame(1.0f / 60);
  ASSERT_TRUE(e.load_scene_now(1));
  for (int i = 0; i < 3; ++i) e.frame(1.0f / 60);
  engine::SceneObject* station = e.find("FuelStation");
  ASSERT_NE(station, nullptr);
  EXPECT_NEAR(glm::distance(station->node().position(), engine::Vec3(-120, 2, 200)), 0.0f, 1e-3f);
  ASSERT_NE(station->get_component<engine::BoxCollider>(), nullptr);
  engine::SceneObject* car = e.find_with_tag("Player");
  ASSERT_NE(car, nullptr);
  EXPECT_LT(glm::distance(car->node().position(), engine::Vec3(-120, 0.6f, 160)), 1.0f);
  // The moved station works where it now stands: the car rolled into it shows the refill panel.
  engine::SceneObject* panel = e.find_all("RefillPanel", true).front();
  EXPECT_FALSE(panel->active_self());
  car->node().set_position({-120, 0.6f, 200});
  for (int i = 0; i < 3; ++i) e.frame(1.0f / 60);
  EXPECT_TRUE(panel->active_self());
}

TEST_F(ContentCopy, ABrokenEntryLeavesTheWorldUnbuiltAndTheGameOnTheMenu) {
  edit("open_world_station.json", "pump_north", [](nlohmann::json& e) { e["size"] = {0.9, -1.8, 0.8}; });
  engine::Engine e;
  ASSERT_TRUE(e.load_scene_now(1));
  EXPECT_EQ(e.find("CanvasVKT"), nullptr);
  EXPECT_EQ(e.find("Ground"), nullptr);
  EXPECT_TRUE(e.objects().empty());
  e.frame(1.0f / 60);
  EXPECT_EQ(e.scene_index(), 0);
  EXPECT_TRUE(engine::log_contains(
      "levels/open_world_station.json: entry pump_north (box): \"size\" must be above 0 on every axis",
      engine::LogLevel::Error));
  EXPECT_TRUE(engine::log_contains("Level levels/open_world.json refused.", engine::LogLevel::Error));
}

// The online world drives in the same city: a fault in the city's file keeps the room from ever
// being joined (nothing of the scene is built, so nothing connects) and says which file is at fault.
TEST_F(ContentCopy, ABrokenCityEntryRefusesTheOnlineWorldBeforeItJoinsTheRoom) {
  edit("open_world_city.json", "MonumentColumn", [](nlohmann::json& e) { e["size"] = {3.2, -32, 3.2}; });
  engine::Engine e;
  ASSERT_TRUE(e.load_scene_now(2));
  EXPECT_TRUE(e.objects().empty());
  EXPECT_EQ(e.find("VKT_TandroManager"), nullptr);
  e.frame(1.0f / 60);
  EXPECT_EQ(e.scene_index(), 0);
  EXPECT_TRUE(engine::log_contains("levels/open_world_city.json: entry MonumentColumn (box): \"size\" must be above 0 on every axis", engine::LogLevel::Error));
  EXPECT_TRUE(engine::log_contains("Level levels/online_world.json refused.", engine::LogLevel::Error));
}

}  // namespace
