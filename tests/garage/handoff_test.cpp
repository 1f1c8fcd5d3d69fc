// The carrier across loads, the world's spawn, the tuning toggle and the turntable.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/scenes.h"
#include "garage/load_car_selected.h"
#include "garage/rotate.h"
#include "garage/select_car.h"
#include "garage/select_car_final.h"
#include "garage/tuning_panel.h"

namespace {

engine::Template car(int n) {
  return {"Car" + std::to_string(n), [](engine::SceneObject& r) { r.set_tag("Player"); }};
}

// Two tiny scenes: 90 a menu with a carrier starting at 1 and a SelectCar; 91 a world.
struct Scenes {
  Scenes() {
    auto& reg = engine::SceneRegistry::instance();
    reg.add(90, "test-menu", [](engine::Engine& e) {
      auto& c = e.create_object("Carrier");
      c.set_tag("SelectCarFinal");
      c.add_component<SelectCarFinal>().SelectCarFinalInt = 1;
      e.create_object("Menu").add_component<SelectCar>();
    });
    reg.add(91, "test-world", [](engine::Engine& e) {
      auto& spawn = e.create_object("SpawnCar");
      auto& l = e.create_object("Loader").add_component<LoadCarSelected>();
      for (int n = 1; n <= 15; ++n) l.Vehicle[n] = car(n);
      l.SpawnCar = &spawn;
    });
  }
};

TEST(Handoff, TheFirstCarrierKeepsTheChoiceAcrossVisits) {
  Scenes scenes;
  engine::Engine e;
  ASSERT_TRUE(e.load_scene_now(90));
  e.frame(1.0f / 60);
  e.find_component<SelectCar>()->SelectVehicle7();
  e.find_component<SelectCar>()->SelectVehicle(3);
  e.find_component<SelectCar>()->SelectVehicle7();  // the last choice counts
  ASSERT_TRUE(e.load_scene_now(91));
  e.frame(1.0f / 60);
  ASSERT_NE(e.find("Car7"), nullptr);
  // Back in the menu: the menu's new carrier (starting at 1) removes itself.
  ASSERT_TRUE(e.load_scene_now(90));
  e.frame(1.0f / 60);
  EXPECT_EQ(e.find_all_with_tag("SelectCarFinal").size(), 1u);
  EXPECT_EQ(e.find_component<SelectCarFinal>()->SelectCarFinalInt, 7);
  ASSERT_TRUE(e.load_scene_now(91));
  e.frame(1.0f / 60);
  EXPECT_NE(e.find("Car7"), nullptr);
  EXPECT_EQ(e.find_all_with_tag("Player").size(), 1u);
}

TEST(Handoff, ANumberOutsideTheRangeSpawnsNothing) {
  Scenes scenes;
  for (int n : {0, 16, -1}) {
    engine::Engine e;
    ASSERT_TRUE(e.load_scene_now(90));
    e.find_component<SelectCarFinal>()->SelectCarFinalInt = n;
    ASSERT_TRUE(e.load_scene_now(91));
    e.frame(1.0f / 60);
    EXPECT_TRUE(e.find_all_with_tag("Player").empty()) << n;
  }
  engine::Engine e;  // no carrier at all
  ASSERT_TRUE(e.load_scene_now(91));
  EXPECT_TRUE(e.find_all_with_tag("Player").empty());
}

TEST(TuningToggle, TrustsItsOwnFlag) {
  engine::Engine e;
  auto& panel = e.create_object("TuningPanel1");
  panel.set_active(false);
  auto& t = e.create_object("Toggle").add_component<TuningPanel>();
  t.TuningPanell = &panel;
  t.SetPanel();
  EXPECT_TRUE(panel.active_self());
  panel.set_active(false);  // the showroom leaves the vehicle behind the toggle's back
  t.SetPanel();             // closes the already closed panel
  EXPECT_FALSE(panel.active_self());
  t.SetPanel();
  EXPECT_TRUE(panel.active_self());
}

TEST(Turntable, ADefaultRotateTurnsAFullCircleInOneHundredFrames) {
  engine::Engine e;
  auto& o = e.create_object("Stand");
  o.add_component<Rotate>();
  // 0.02 x 180 = 3.6 degrees a frame; after 50 frames 180 degrees, after 100 a full turn.
  for (int i = 0; i < 50; ++i) e.frame(1.0f / 60);
  EXPECT_NEAR(std::fabs(glm::dot(o.node().forward(), engine::kForward)), 1.0f, 1e-3f);
  EXPECT_LT(glm::dot(o.node().forward(), engine::kForward), 0.0f);
  for (int i = 0; i < 50; ++i) e.frame(1.0f / 60);
  EXPECT_NEAR(glm::dot(o.node().forward(), engine::kForward), 1.0f, 1e-3f);
}

}  // namespace
