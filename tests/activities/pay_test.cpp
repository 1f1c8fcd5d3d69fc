// Speed triggers and cameras, speed-limit signs, the drift quest and the coins.
#include <gtest/gtest.h>

#include <string>

#include "activities/coins.h"
#include "activities/drift_quest.h"
#include "activities/speed_cameras.h"
#include "engine/render/renderer.h"
#include "mission_fixture.h"

namespace {

using mission_test::World;

// In-car triggers read by the car, and cameras by their flags, at one speed per row. `shown` is the
// pop-up's text ("" none), `notice` the too-slow notice.
struct SpeedCase {
  const char* what;  // a trigger tag, or camera flags joined by '+'
  float kmh;
  int paid;
  const char* shown;
  bool notice;
};

TEST_F(World, SpeedTriggersAndCamerasPayByTheirBands) {
  const SpeedCase car_cases[] = {
      {"Speed80", 100, 250, "+500$", false},   {"Speed80", 120, 0, "", false},      // 120 is in no band
      {"Speed80", 79.9f, 0, "", true},         {"Speed80", 299, 4500, "+9000$", false},
      {"Speed80", 300, 0, "", false},          {"Speed120", 150, 0, "", false},
      {"Speed120", 151, 1000, "+2000$", false}, {"Speed140", 171, 1500, "+3000$", false},
      {"Speed200", 210, 2000, "+4000$", false}, {"Speed200", 199, 0, "", true},
      {"SpeedLimit50", 100, 0, "", false}};
  for (const SpeedCase& c : car_cases) {
    SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(c.kmh));
    run(2.5f);  // earlier pop-ups gone
    car->speed = c.kmh;
    const int before = money->Cash;
    enter(trigger(c.what));
    EXPECT_EQ(money->Cash - before, c.paid);
    EXPECT_EQ(active("CameraSpeedText"), *c.shown != 0);
    if (*c.shown) {
      EXPECT_EQ(text_of("CameraSpeedText"), c.shown);
    }
    EXPECT_EQ(active("Notenoughspdtext"), c.notice);
    EXPECT_EQ(active("FlashScreenWhite"), c.paid > 0 || c.notice);
  }
  const SpeedCase camera_cases[] = {
      {"speed80", 100, 250, "+250$", false},
      // speed120 first (250, "+250$"), then speed80 (500, "+500$"): both pay, the last text stays.
      {"speed80+speed120", 130, 750, "+500$", false},
      {"speed140", 100, 0, "", true},
      {"speed200", 260, 3000, "+3000$", false},
      {"speed80+speed120+speed140+speed200", 300, 0, "", false}};
  for (const SpeedCase& c : camera_cases) {
    SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(c.kmh));
    auto& cam_obj = e.create_object("SpeedCamera");
    auto& cam = cam_obj.add_component<SpeedCameras>();
    cam.CanvasVKT = canvas;
    auto& flash = e.create_object("CamFlash");
    auto& pop = e.create_object("CamText");
    pop.add_component<engine::TextLabel>();
    auto& slow = e.create_object("CamSlow");
    cam.FlashScreenWhite = flash;
    cam.CameraSpeedText = pop;
    cam.Notenoughspeedtext = slow;
    const std::string flags = c.what;
    cam.speed80 = flags.find("speed80") != std::string::npos;
    cam.speed120 = flags.find("speed120") != std::string::npos;
    cam.speed140 = flags.find("speed140") != std::string::npos;
    cam.speed200 = flags.find("speed200") != std::string::npos;
    e.frame(mission_test::kFrame);  // start: finds the car, hides its pop-ups
    EXPECT_FALSE(pop.active_self());
    car->speed = c.kmh;
    const int before = money->Cash;
    cam.on_trigger_enter(*car_collider);
    EXPECT_EQ(money->Cash - before, c.paid);
    EXPECT_EQ(pop.active_self(), *c.shown != 0);
    if (*c.shown) {
      EXPECT_EQ(pop.get_component<engine::TextLabel>()->text, c.shown);
    }
    EXPECT_EQ(slow.active_self(), c.notice);
    // Objects not tagged "Player" are ignored.
    auto& other = e.create_object("AICar").add_component<engine::BoxCollider>(engine::Vec3{1, 1, 1});
    cam.on_trigger_enter(other);
    EXPECT_EQ(money->Cash - before, c.paid);
    e.destroy(cam_obj);
  }
}

TEST_F(World, PopUpsHideOnTheirOwnTimes) {
  car->speed = 100;
  enter(trigger("Speed80"));
  run(0.5f);
  EXPECT_FALSE(active("FlashScreenWhite"));  // 0.4 s
  EXPECT_TRUE(active("CameraSpeedText"));
  run(1.0f);
  car->speed = 130;
  enter(trigger("Speed80"));  // a second pay-out 1.5 s later: its text at once ...
  EXPECT_EQ(text_of("CameraSpeedText"), "+1000$");
  run(0.6f);  // ... cut short by the first routine at 2 s
  EXPECT_FALSE(active("CameraSpeedText"));
}

// The engine reports the trigger once per collider of the car (body, cabin): one pass pays once,
// and the next pass, after the last collider has left, pays again.
TEST_F(World, OnePassPaysOnceWhateverTheCarsColliders) {
  car->speed = 100;
  auto& gantry = trigger("Speed80");
  const int before = money->Cash;
  enter(gantry);
  enter(gantry);
  EXPECT_EQ(money->Cash - before, 250);
  exit(gantry);
  enter(gantry);  // one collider is still inside: the same pass
  EXPECT_EQ(money->Cash - before, 250);
  exit(gantry);
  exit(gantry);
  enter(gantry);
  EXPECT_EQ(money->Cash - before, 500);
}

TEST_F(World, TheSpeedLimitSignIsTheLastZoneEntered) {
  auto& gps = car_obj->add_component<GPSTriggers>();
  engine::SceneObject* signs[4];
  const char* names[] = {"Sign50", "Sign70", "Sign80", "SignNone"};
  for (int i = 0; i < 4; ++i) signs[i] = &e.create_object(names[i]);
  gps.Speed50 = signs[0];
  gps.Speed70 = signs[1];
  gps.Speed80 = signs[2];
  gps.NoSpeedLimit = signs[3];
  const char* zones[] = {"SpeedLimit70", "NoSpeedLimit", "SpeedLimit50", "SpeedLimit80"};
  const int shown[] = {1, 3, 0, 2};
  for (int z = 0; z < 4; ++z) {
    gps.on_trigger_enter(trigger(zones[z]));
    for (int s = 0; s < 4; ++s) EXPECT_EQ(signs[s]->active_self(), s == shown[z]) << zones[z] << " " << names[s];
  }
  gps.on_trigger_enter(trigger("Speed80"));  // another tag: no change
  EXPECT_TRUE(signs[2]->active_self());
}

// The car's quest: the gate opens for 120 s with the clock, then everything is back.
TEST_F(World, TheDriftQuestOpensThePayGateForTwoMinutes) {
  auto& icon_c = obj("DriftIcon")->add_component<engine::BoxCollider>(engine::Vec3{4, 4, 4});
  icon_c.set_trigger(true);
  enter(icon_c);
  EXPECT_TRUE(active("DriftPanel"));
  EXPECT_TRUE(handbrake());
  click("driftaccept");
  EXPECT_FALSE(car->notdriftmode);
  EXPECT_EQ(car->inmission, 1);
  EXPECT_FALSE(active("DriftPanel"));
  EXPECT_FALSE(active("DriftIcon"));
  EXPECT_FALSE(active("Race1Icon"));
  EXPECT_TRUE(active("Race2Icon"));
  e.frame(mission_test::kFrame);
  EXPECT_EQ(text_of("timeleft"), "Time left: 1:59");
  // A race offer during the quest shows nothing.
  auto& r2 = obj("Race2Icon")->add_component<engine::BoxCollider>(engine::Vec3{4, 4, 4});
  r2.set_trigger(true);
  enter(r2);
  EXPECT_FALSE(active("Race2Panel"));
  run(119.9f);
  EXPECT_FALSE(car->notdriftmode);
  run(0.2f);
  EXPECT_TRUE(car->notdriftmode);
  EXPECT_EQ(car->inmission, 0);
  EXPECT_TRUE(car->stop);
  EXPECT_EQ(text_of("timeleft"), "");
  EXPECT_TRUE(active("DriftIcon"));
  EXPECT_TRUE(active("Race1Icon"));
}

// The marker's quest switches the same gate as the car's: the one that ends first closes it.
TEST_F(World, TheMarkerAndTheCarShareOnePayGate) {
  auto& marker_obj = e.create_object("DriftQuestMarker");
  marker_obj.add_component<engine::Renderer>();
  auto& marker = marker_obj.add_component<DriftQuest>();
  auto& panel = e.create_object("MarkerPanel");
  auto& clock_obj = e.create_object("MarkerClock");
  marker.DriftQuestPanel = panel;
  marker.timertext = clock_obj.add_component<engine::TextLabel>();
  marker.timeleft = 30;  // the scene's first limit
  e.frame(mission_test::kFrame);
  marker.on_trigger_enter(*car_collider);
  EXPECT_TRUE(panel.active_self());
  EXPECT_FALSE(handbrake());
  marker.AcceptQuest();
  EXPECT_FALSE(panel.active_self());
  EXPECT_FALSE(car->notdriftmode);
  EXPECT_EQ(car->inmission, 0);  // the car's block is untouched
  EXPECT_FALSE(marker_obj.get_component<engine::Renderer>()->enabled());
  run(60.0f);
  click("driftaccept");  // the car's quest, ending 120 s from now
  run(60.5f);            // the marker's ends (120 s after its accept): the gate closes for both
  EXPECT_TRUE(car->notdriftmode);
  EXPECT_EQ(car->inmission, 1);
  EXPECT_FLOAT_EQ(marker.timeleft, 120.0f);
  EXPECT_EQ(clock_obj.get_component<engine::TextLabel>()->text, "");
}

// The marker has nothing to do between quests; each accept starts its clock again, the second
// from the 120 s the first one left.
TEST_F(World, TheMarkersClockCountsFromEachAccept) {
  auto& marker_obj = e.create_object("DriftQuestMarker");
  auto& marker = marker_obj.add_component<DriftQuest>();
  auto& clock = e.create_object("MarkerClock").add_component<engine::TextLabel>();
  marker.timertext = clock;
  marker.timeleft = 30;
  run(5.0f);
  EXPECT_FLOAT_EQ(marker.timeleft, 30.0f);
  EXPECT_EQ(clock.text, "");
  marker.AcceptQuest();
  run(10.5f);  // 30 - 10.5 = 19.5 s
  EXPECT_NEAR(marker.timeleft, 19.5f, 0.01f);
  EXPECT_EQ(clock.text, "Time left: 0:19");
  run(110.0f);  // 120.5 s after the accept: over
  EXPECT_FLOAT_EQ(marker.timeleft, 120.0f);
  EXPECT_EQ(clock.text, "");
  EXPECT_TRUE(car->notdriftmode);
  run(5.0f);
  marker.AcceptQuest();
  run(61.5f);  // 120 - 61.5 = 58.5 s
  EXPECT_NEAR(marker.timeleft, 58.5f, 0.05f);
  EXPECT_EQ(clock.text, "Time left: 0:58");
  EXPECT_FALSE(car->notdriftmode);
}

TEST_F(World, AcceptQuestsDoesNothingWhileAMissionRuns) {
  auto& b = e.create_object("AcceptQuests").add_component<AcceptQuests>();
  click("Race1Accept");
  run(6.1f);
  const float clock = car->timeleft;
  b.TaskOnClick();
  EXPECT_TRUE(car->notdriftmode);
  EXPECT_FLOAT_EQ(car->timeleft, clock);
  pass(*courses[0].finish);
  b.TaskOnClick();  // free again: the quest starts
  EXPECT_FALSE(car->notdriftmode);
  EXPECT_FLOAT_EQ(car->timeleft, 120.0f);
}

// Coin 7 collected: hidden, paid, stored; a second visit (a new scene on the same store) shows
// the other 29 and not coin 7; a stored 2 is not "collected".
TEST(Coins, ACollectedCoinStaysGoneAcrossVisits) {
  engine::set_log_quiet(true);
  engine::MemoryPreferences prefs;
  prefs.set_int("coin12", 2);
  auto visit = [&](bool collect7) {
    engine::Engine e;
    e.set_prefs(&prefs);
    auto& canvas = e.create_object("CanvasVKT");
    canvas.set_tag("CanvasVKT");
    auto& money = canvas.add_component<Money>();
    auto& pop = e.create_object("AddCoinsText");
    pop.set_tag("AddCoinsText");
    std::vector<engine::SceneObject*> coins;
    for (int n = 1; n <= 30; ++n) {
      auto& c = e.create_object("coin" + std::to_string(n));
      c.set_tag("coin" + std::to_string(n));
      c.add_component<engine::BoxCollider>(engine::Vec3{2, 2, 2}).set_trigger(true);
      coins.push_back(&c);
    }
    auto& car = e.create_object("Car");
    car.set_tag("Player");
    auto& collector = car.add_component<Coins>();
    e.frame(mission_test::kFrame);
    EXPECT_FALSE(pop.active_self());
    if (collect7) {
      const int before = money.Cash;
      collector.on_trigger_enter(*coins[6]->get_component<engine::Collider>());
      EXPECT_EQ(money.Cash - before, 300);
      EXPECT_TRUE(pop.active_self());
      EXPECT_EQ(prefs.get_int("coin7"), 1);
      EXPECT_EQ(collector.coin[6], 1);
    }
    int shown = 0;
    for (auto* c : coins) shown += c->active_self();
    EXPECT_FALSE(coins[6]->active_self());
    EXPECT_TRUE(coins[11]->active_self());
    return shown;
  };
  EXPECT_EQ(visit(true), 29);
  EXPECT_EQ(visit(false), 29);
}

TEST(Clock, MinutesAndSecondsTruncatedTowardZero) {
  // 65.3 s = 1 min 5.3 s; -1.2 s: 0 whole minutes, -1 whole seconds (the remainder keeps the sign).
  const std::pair<float, const char*> cases[] = {
      {65.3f, "Time left: 1:5"}, {45, "Time left: 0:45"}, {44.99f, "Time left: 0:44"},
      {0.5f, "Time left: 0:0"},  {-0.5f, "Time left: 0:0"}, {-1.2f, "Time left: 0:-1"}, {119.98f, "Time left: 1:59"}};
  for (auto [s, text] : cases) EXPECT_EQ(mission_clock_text(s), text) << s;
}

}  // namespace
