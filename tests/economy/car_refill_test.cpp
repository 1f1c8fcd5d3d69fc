// The fuel refills of the player's car, through the HUD controls the controller binds, and the
// fuel station's panel.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "economy/fuel_station.h"
#include "economy/money.h"
#include "economy/no_fuel_panel.h"
#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigid_body.h"
#include "engine/platform/log.h"
#include "engine/ui/widgets.h"
#include "services/ads/rewarded_videos.h"
#include "vehicle/car_controller.h"
#include "vkt/dashboard.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// The open world's HUD as far as the refills see it, and a player car created after it (the
// controller looks the HUD up when it is created).
class RefillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::set_log_quiet(true);
    engine::clear_log();
    e_.set_prefs(&prefs_);
    engine::SceneObject& canvas = tagged("HUD", "CanvasVKT", nullptr);
    money_ = &canvas.add_component<Money>();
    no_fuel_ = &tagged("NoFuelPanel", "NoFuelPanel", &canvas);
    paid_ = button(tagged("RefillPaidBut", "RefilPaid", no_fuel_));
    ad_ = button(tagged("RefillADBut", "RefillAD", no_fuel_));
    refill_panel_ = &tagged("RefillPanel", "RefillPanel", &canvas);
    free_ = button(tagged("RefillBut", "refillbut", refill_panel_));

    {
      // As a template spawns it: fields first, creation when the build ends.
      engine::Engine::BuildScope build(e_);
      engine::SceneObject& car = e_.create_object("Car");
      car.set_tag("Player");
      car.add_component<engine::RigidBody>().set_kinematic(true);
      car.add_component<engine::BoxCollider>(engine::Vec3{2, 1.5f, 4});
      car_ = &car.add_component<VKT_CarControllerV3>();
      car_->playercontrolled = true;
    }
    money_->Cash = 500;
    frames(1);
    hidden_at_creation_ = !no_fuel_->active_self() && !refill_panel_->active_self();
    car_->StartEngine(true);
    car_->fuelTank = 0.5f;
    no_fuel_->set_active(true);
    refill_panel_->set_active(true);
  }
  engine::SceneObject& tagged(const char* name, const char* tag, engine::SceneObject* parent) {
    engine::SceneObject& o = e_.create_object(name, parent);
    o.set_tag(tag);
    return o;
  }
  static engine::Button* button(engine::SceneObject& o) { return &o.add_component<engine::Button>(); }
  void frames(int n, float dt = kFrame) {
    for (int i = 0; i < n; ++i) e_.frame(dt);
  }
  // Runs frames until `seconds` of game time have passed since `from`.
  void until(double from, double seconds) {
    while (e_.time().time < from + seconds - 1e-6) e_.frame(kFrame);
  }

  engine::MemoryPreferences prefs_;
  engine::Engine e_;
  Money* money_ = nullptr;
  engine::SceneObject* no_fuel_ = nullptr;
  engine::SceneObject* refill_panel_ = nullptr;
  engine::Button* paid_ = nullptr;
  engine::Button* ad_ = nullptr;
  engine::Button* free_ = nullptr;
  VKT_CarControllerV3* car_ = nullptr;
  bool hidden_at_creation_ = false;
};

TEST_F(RefillTest, CreatingThePlayerCarBindsTheControlsAndHidesBothPanels) {
  EXPECT_TRUE(hidden_at_creation_);
  EXPECT_EQ(car_->NoFuelPanel.get(), no_fuel_);
  EXPECT_EQ(car_->RefillPanel.get(), refill_panel_);
  for (engine::Button* b : {paid_, ad_, free_}) EXPECT_EQ(b->listener_count(), 1u);
}

TEST_F(RefillTest, APaidRefillFillsTheTankChargesAndRestartsTheEngineASecondLater) {
  paid_->click();
  EXPECT_EQ(car_->fuelTank, car_->fuelTankCapacity);
  EXPECT_FALSE(no_fuel_->active_self());
  EXPECT_FALSE(refill_panel_->active_self());
  EXPECT_EQ(money_->Cash, -500);  // 500 - 1000: never refused
  EXPECT_EQ(prefs_.get_int("Cash", 12345), -500);
  frames(1);
  money_->Add300();  // the next coin
  frames(1);
  EXPECT_EQ(money_->Cash, -200);
  const double t = e_.time().time;
  EXPECT_TRUE(car_->engineRunning);
  until(t, 1.0);
  EXPECT_FALSE(car_->engineRunning) << "the engine-start routine stops the engine first";
  until(t, 2.05);
  EXPECT_TRUE(car_->engineRunning);
}

TEST_F(RefillTest, TwoPaidRefillsChargeTwiceAndRestartTheEngineTwice) {
  int stops = 0;
  bool was = car_->engineRunning;
  auto watch = [&] {
    if (was && !car_->engineRunning) ++stops;
    was = car_->engineRunning;
  };
  paid_->click();
  for (int i = 0; i < 90; ++i) {  // 1.5 s
    frames(1);
    watch();
  }
  paid_->click();
  for (int i = 0; i < 240; ++i) {
    frames(1);
    watch();
  }
  EXPECT_EQ(money_->Cash, 500 - 2000);
  EXPECT_EQ(prefs_.get_int("Cash", 12345), -1500);
  EXPECT_EQ(stops, 2);
  EXPECT_TRUE(car_->engineRunning);
}

TEST_F(RefillTest, TheFreeRefillChargesNothing) {
  free_->click();
  EXPECT_EQ(car_->fuelTank, car_->fuelTankCapacity);
  EXPECT_FALSE(no_fuel_->active_self());
  EXPECT_FALSE(refill_panel_->active_self());
  frames(3);
  EXPECT_EQ(money_->Cash, 500);
  EXPECT_EQ(prefs_.get_int("Cash", 12345), 12345);
}

TEST_F(RefillTest, ARefillFillsTheTankToItsCapacityAtAnyFrameRate) {
  // The old top-up poured 10000 l/s for one frame: at 240 fps that is 41.7 l, short of 62 l;
  // with consumption off nothing clamped 0.5 + 166.7 l at 60 fps.
  for (const bool consumption : {false, true})
    for (const float fps : {30.0f, 60.0f, 240.0f, 1000.0f}) {
      car_->useFuelConsumption = consumption;
      car_->fuelTank = 0.5f;
      frames(2, 1.0f / fps);
      free_->click();
      EXPECT_EQ(car_->fuelTank, car_->fuelTankCapacity) << fps << " fps, consumption " << consumption;
      frames(1, 1.0f / fps);
      EXPECT_LE(car_->fuelTank, car_->fuelTankCapacity) << fps << " fps, consumption " << consumption;
    }
}

TEST_F(RefillTest, RaceFoursDelayedRefillComesAtTwoMinutesAndRestartsTheEngineASecondLater) {
  const double t = e_.time().time;
  car_->start_routine(car_->fillafter2());
  until(t, 119.9);
  EXPECT_EQ(car_->fuelTank, 0.5f);
  EXPECT_TRUE(no_fuel_->active_self());
  EXPECT_TRUE(refill_panel_->active_self());
  until(t, 120.0);
  EXPECT_EQ(car_->fuelTank, car_->fuelTankCapacity);
  EXPECT_FALSE(no_fuel_->active_self());
  EXPECT_FALSE(refill_panel_->active_self());
  EXPECT_TRUE(car_->engineRunning);
  until(t, 120.9);
  EXPECT_TRUE(car_->engineRunning);
  until(t, 121.0);
  EXPECT_FALSE(car_->engineRunning);
  until(t, 122.05);
  EXPECT_TRUE(car_->engineRunning);
}

TEST_F(RefillTest, AWatchedFuelVideoRefillsAndLeavesTheStationPanelAlone) {
  ads::test_mode_service().set_next_outcome(ads::Outcome::Finished);
  ad_->click();
  EXPECT_EQ(car_->fuelTank, 0.5f) << "nothing before the video has closed";
  frames(1);
  EXPECT_TRUE(engine::log_contains("The ad was successfully shown.", engine::LogLevel::Info));
  EXPECT_EQ(car_->fuelTank, car_->fuelTankCapacity);
  EXPECT_FALSE(no_fuel_->active_self());
  EXPECT_TRUE(refill_panel_->active_self());
  EXPECT_FALSE(car_->engineRunning) << "the engine start begins at once";
  EXPECT_EQ(money_->Cash, 500);
}

TEST_F(RefillTest, AFailedOrSkippedOrMissingFuelVideoOnlyLogs) {
  struct Case {
    ads::Outcome outcome;
    std::size_t lines;
  };
  for (const Case c : {Case{ads::Outcome::Failed, 1}, Case{ads::Outcome::Skipped, 1}, Case{ads::Outcome::Unready, 0}}) {
    engine::clear_log();
    ads::test_mode_service().set_next_outcome(c.outcome);
    ad_->click();
    frames(2);
    EXPECT_EQ(car_->fuelTank, 0.5f);
    EXPECT_TRUE(no_fuel_->active_self());
    EXPECT_TRUE(car_->engineRunning);
    EXPECT_EQ(engine::log_lines().size(), c.lines);
  }
  EXPECT_EQ(ads::test_mode_service().video_object(), nullptr);
}

TEST_F(RefillTest, ControlsOfADestroyedCarDoNothing) {
  e_.destroy(car_->object());
  frames(1);
  paid_->click();
  free_->click();
  frames(2);
  EXPECT_EQ(money_->Cash, 500);
}

// The HUD's dashboard display is what opens the no-fuel panel, with the paid and video refills on
// it: without it an empty tank leaves the player no way to buy fuel away from a station.
TEST_F(RefillTest, TheDashboardShowsTheNoFuelPanelBelowOneLitreOfTheActivePlayerCar) {
  auto& dash = no_fuel_->parent()->add_component<VKT_Dashboard>();
  dash.car = car_;
  dash.NoFuelPanel = no_fuel_;
  free_->click();  // full tank, both panels hidden
  frames(2);
  EXPECT_FALSE(no_fuel_->active_self()) << "shown with a full tank";

  car_->fuelTank = 1.0f;
  frames(1);
  EXPECT_FALSE(no_fuel_->active_self()) << "one litre is not below one litre";
  car_->fuelTank = 0.99f;
  frames(1);
  EXPECT_TRUE(no_fuel_->active_self());
  EXPECT_GT(car_->fuelTank, 0.0f);  // the car still has fuel: shown ahead of the empty tank

  // The dashboard never hides it; a refill does, and a tank below one litre opens it again.
  car_->fuelTank = 40.0f;
  frames(1);
  EXPECT_TRUE(no_fuel_->active_self());
  free_->click();
  frames(1);
  EXPECT_FALSE(no_fuel_->active_self());

  // With the HUD switched off, or the car switched off, the rule does not run.
  car_->fuelTank = 0.2f;
  dash.set_enabled(false);
  frames(2);
  EXPECT_FALSE(no_fuel_->active_self()) << "a disabled dashboard opened the panel";
  dash.set_enabled(true);
  car_->object().set_active(false);
  frames(2);
  EXPECT_FALSE(no_fuel_->active_self()) << "an inactive car opened the panel";
  car_->object().set_active(true);
  frames(1);
  EXPECT_TRUE(no_fuel_->active_self());
}

TEST(NoFuelPanel, ShowsBelowOneLitreAndNeverHides) {
  engine::Engine e;
  engine::SceneObject& panel = e.create_object("NoFuelPanel");
  panel.set_active(false);
  UpdateNoFuelPanel(&panel, 1.0f);
  EXPECT_FALSE(panel.active_self());
  UpdateNoFuelPanel(&panel, 0.99f);
  EXPECT_TRUE(panel.active_self());
  UpdateNoFuelPanel(&panel, 62.0f);
  EXPECT_TRUE(panel.active_self());
  UpdateNoFuelPanel(nullptr, 0.0f);
}

TEST(FuelStation, ShowsAndHidesTheRefillPanelOnlyForThePlayer) {
  engine::set_log_quiet(true);
  engine::Engine e;
  engine::SceneObject& panel = e.create_object("RefillPanel");
  panel.set_active(false);
  engine::SceneObject& station = e.create_object("FuelStation");
  station.add_component<engine::BoxCollider>(engine::Vec3{10, 4, 10}).set_trigger(true);
  station.add_component<VKT_FuelStation>().RefillPanel = &panel;

  // Two bodies drive through the station: an AI car (untagged) first, then the player.
  auto make_car = [&](const char* name, const char* tag, float x) -> engine::RigidBody& {
    engine::SceneObject& car = e.create_object(name);
    car.set_tag(tag);
    car.node().set_position({x, 0, 0});
    auto& body = car.add_component<engine::RigidBody>();
    body.set_kinematic(true);
    car.add_component<engine::BoxCollider>(engine::Vec3{2, 1.5f, 4});
    return body;
  };
  engine::RigidBody& ai = make_car("AICar", "Untagged", -40.0f);
  engine::RigidBody& player = make_car("PlayerCar", "Player", 40.0f);
  e.frame(0.02f);

  ai.move_position({0, 0, 0});
  for (int i = 0; i < 5; ++i) e.frame(0.02f);
  EXPECT_FALSE(panel.active_self()) << "an AI car opened the panel";
  player.move_position({1, 0, 0});
  for (int i = 0; i < 5; ++i) e.frame(0.02f);
  EXPECT_TRUE(panel.active_self());
  ai.move_position({-40, 0, 0});
  for (int i = 0; i < 5; ++i) e.frame(0.02f);
  EXPECT_TRUE(panel.active_self()) << "the AI car leaving closed the player's panel";
  player.move_position({40, 0, 0});
  for (int i = 0; i < 5; ++i) e.frame(0.02f);
  EXPECT_FALSE(panel.active_self());
}

}  // namespace
