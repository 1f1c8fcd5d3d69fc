// Scene loads: at the end of the frame, by build index, keeping the objects kept across loads.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/scenes.h"

using namespace engine;

namespace {
struct Counter : Behaviour {
  // Static, so the count can be read after the component itself is gone.
  static inline int destroyed = 0;
  void on_destroy() override { ++destroyed; }
};

class Scenes : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registry is shared by all tests of the process, and so is the counter, which is set back
    // here for each test.
    auto& reg = SceneRegistry::instance();
    reg.add(900, "test-a", [](Engine& e) { e.create_object("FromA").add_component<Counter>(); });
    reg.add(901, "test-b", [](Engine& e) { e.create_object("FromB"); });
    Counter::destroyed = 0;
  }
  Engine e;
};
}  // namespace

TEST_F(Scenes, LoadHappensAtTheEndOfTheFrameAndKeepsKeptObjects) {
  ASSERT_TRUE(e.load_scene_now(900));
  EXPECT_EQ(e.scene_index(), 900);
  auto& carrier = e.create_object("Carrier");
  auto& child = e.create_object("CarrierChild", &carrier);
  e.keep_across_loads(carrier);
  // Only the parent was marked to be kept; this handle shows that its child stays with it.
  Ref<SceneObject> kept = &child;

  e.load_scene(901);
  EXPECT_EQ(e.scene_index(), 900);  // not yet
  EXPECT_NE(e.find("FromA"), nullptr);
  e.frame(1.0f / 60);
  EXPECT_EQ(e.scene_index(), 901);
  EXPECT_EQ(e.find("FromA"), nullptr);
  EXPECT_NE(e.find("FromB"), nullptr);
  // The one Counter sat on FromA, which the load of 901 took down.
  EXPECT_EQ(Counter::destroyed, 1);
  EXPECT_TRUE(kept);
  EXPECT_EQ(kept->scene_index(), -1);
  EXPECT_EQ(e.find("Carrier"), &carrier);
}

TEST_F(Scenes, UnknownSceneIsRefusedAndNothingIsUnloaded) {
  ASSERT_TRUE(e.load_scene_now(900));
  // The index is refused before the loaded scene is touched, so FromA is still found.
  EXPECT_FALSE(e.load_scene_now(12345));
  EXPECT_EQ(e.scene_index(), 900);
  EXPECT_NE(e.find("FromA"), nullptr);
}
