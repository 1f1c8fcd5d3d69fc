// The five races on the player car: offers, the countdown, the clock, the course, the finish and
// the time-out, from the per-race table.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/physics/rigid_body.h"
#include "mission_fixture.h"

namespace {

using mission_test::World;

struct Races : World {
  engine::Collider* icon[6]{};
  void SetUp() override {
    World::SetUp();
    for (int n = 1; n <= 5; ++n) {
      auto& c = obj("Race" + std::to_string(n) + "Icon")->add_component<engine::BoxCollider>(engine::Vec3{4, 4, 4});
      c.set_trigger(true);
      icon[n] = &c;
    }
  }
  // Accept race n and run its countdown up to "START".
  void start(int n) {
    click("Race" + std::to_string(n) + "Accept");
    run(6.0f + mission_test::kFrame);
  }
};

TEST_F(Races, RaceOneFromOfferToPaidFinish) {
  obj("Race1Start")->node().set_position({100, 0, 50});
  obj("Race1Start")->node().set_euler_angles({0, 90, 0});
  // The offer: panel and a 2-s handbrake.
  enter(*icon[1]);
  EXPECT_TRUE(active("Race1Panel"));
  EXPECT_TRUE(handbrake());
  run(2.1f);
  EXPECT_FALSE(handbrake());

  // The countdown: a camera and a number every 2 s, the HUD away, the car on the start point.
  click("Race1Accept");
  EXPECT_EQ(car_obj->node().position().x, 100);
  EXPECT_NEAR(car_obj->node().euler_angles().y, 90, 0.01);
  EXPECT_TRUE(handbrake());
  EXPECT_FALSE(active("Dashboard"));
  const std::vector<std::pair<std::string, std::string>> steps = {
      {"Cam1Race1", "3"}, {"Cam2Race1", "2"}, {"Cam3Race1", "1"}};
  for (const auto& [cam, number] : steps) {
    e.frame(mission_test::kFrame);
    EXPECT_EQ(text_of("StartCounter"), number);
    for (const char* c : {"Cam1Race1", "Cam2Race1", "Cam3Race1"}) EXPECT_EQ(active(c), cam == c) << number << c;
    EXPECT_EQ(car->inmission, 0);
    EXPECT_TRUE(car->stop);
    run(2.0f - mission_test::kFrame);
  }
  // START: the clock from 45 s, the course on, the traffic off, the HUD back.
  e.frame(mission_test::kFrame);
  EXPECT_EQ(text_of("StartCounter"), "START");
  EXPECT_EQ(text_of("timeleft"), "Time left: 0:44");
  EXPECT_EQ(car->inmission, 1);
  EXPECT_TRUE(active("Dashboard"));
  EXPECT_TRUE(active("Race1Triggers"));
  EXPECT_FALSE(active("Race1Icon"));
  EXPECT_FALSE(active("AICars"));
  EXPECT_FALSE(active("DriftIcon"));
  EXPECT_FALSE(handbrake());
  run(2.0f);
  EXPECT_EQ(text_of("StartCounter"), "");

  // The links in order: only the next one is out at any time.
  auto& c = courses[0];
  for (int k = 0; k < 3; ++k) {
    for (int j = 0; j < 3; ++j) EXPECT_EQ(c.links[j]->active_self(), j == k) << "at link " << k;
    pass(*c.links[k]);
  }
  EXPECT_TRUE(c.finish->active_self());

  const int before = money->Cash;
  pass(*c.finish);
  EXPECT_EQ(money->Cash, before + 2000);
  EXPECT_EQ(prefs.get_int("Cash"), before + 2000);
  EXPECT_TRUE(active("Race1Finished"));
  EXPECT_EQ(text_of("timeleft"), "");
  EXPECT_TRUE(car->stop);
  EXPECT_EQ(car->inmission, 0);
  EXPECT_TRUE(active("AICars"));
  EXPECT_TRUE(active("Race1Icon"));
  EXPECT_FALSE(active("Race1Triggers"));
  EXPECT_TRUE(c.links[0]->active_self());  // the course is back at its start
  // The finished race's time-out never comes.
  run(50.0f);
  EXPECT_FALSE(active("Race1Failed"));
  EXPECT_EQ(money->Cash, before + 2000);
}

// Per race: the time-out 2 s after the clock reads 0, the icons hidden while racing, the traffic
// switch, and which reset component each path uses (race 5: the 110-link reset on the finish, the
// 11-link one on the time-out).
struct RaceCase {
  int n;
  float limit;
  int reward;
  std::vector<int> hidden;  // other races' icons hidden while racing
  bool traffic;             // AICars switched off
  bool finish_110, timeout_110;
};

// A standing start: a car driven into the offer and accepted on the move is put on the start
// point at rest (no speed, no spin, first gear) and held there (not the driver's) until START,
// or it would roll over the line and away while the cameras count down.
TEST_F(Races, TheCarIsAtRestOnTheStartPointWhateverSpeedItCameWith) {
  auto& body = car_obj->add_component<engine::RigidBody>();
  body.set_mass(1200);
  obj("Race2Start")->node().set_position({-440, 0.6f, 0});
  obj("Race2Start")->node().set_euler_angles({0, -90, 0});
  e.frame(mission_test::kFrame);
  enter(*icon[2]);
  body.set_velocity({0, 0, 16.0f});  // 58 km/h into the offer
  body.set_angular_velocity({0, 0.8f, 0});
  car->currentGear = 2;
  click("Race2Accept");
  EXPECT_EQ(car_obj->node().position(), engine::Vec3(-440, 0.6f, 0));
  EXPECT_EQ(body.velocity(), engine::Vec3(0, 0, 0));
  EXPECT_EQ(body.angular_velocity(), engine::Vec3(0, 0, 0));
  EXPECT_EQ(car->currentGear, 0);
  run(4.0f);
  EXPECT_FALSE(car->canControl) << "held through the countdown, when the icon's handbrake is long off";
  EXPECT_FALSE(handbrake());
  run(2.0f + mission_test::kFrame);
  EXPECT_EQ(text_of("StartCounter"), "START");
  EXPECT_TRUE(car->canControl);
}

TEST_F(Races, EachRaceByItsRow) {
  const RaceCase cases[] = {{1, 45, 2000, {}, true, false, false},
                            {2, 100, 2200, {}, false, false, false},
                            {3, 70, 3000, {}, false, false, false},
                            {4, 360, 7000, {1, 2, 3}, false, true, true},
                            {5, 70, 2200, {1, 2, 3, 4}, false, true, false}};
  for (const RaceCase& rc : cases) {
    SCOPED_TRACE("race " + std::to_string(rc.n));
    auto& c = courses[static_cast<std::size_t>(rc.n - 1)];
    auto dirty = [&] {  // every link the resets know switched on
      for (auto* o : {c.links[1], c.reset11_extra[0], c.reset11_extra[1], c.reset110_extra[0], c.reset110_extra[1]})
        o->set_active(true);
    };
    auto used_110 = [&] { return !c.reset110_extra[0]->active_self() && !c.reset110_extra[1]->active_self(); };
    auto used_11 = [&] { return !c.reset11_extra[0]->active_self() && !c.reset11_extra[1]->active_self(); };

    // Finish path.
    start(rc.n);
    for (int k = 1; k <= 5; ++k)
      if (k != rc.n) {
        const bool hidden = std::find(rc.hidden.begin(), rc.hidden.end(), k) != rc.hidden.end();
        EXPECT_EQ(active("Race" + std::to_string(k) + "Icon"), !hidden) << "icon " << k;
      }
    EXPECT_EQ(active("AICars"), !rc.traffic);
    dirty();
    const int before = money->Cash;
    pass(*c.finish);
    EXPECT_EQ(money->Cash - before, rc.reward);
    for (int k = 1; k <= 5; ++k) EXPECT_TRUE(active("Race" + std::to_string(k) + "Icon")) << "icon " << k;
    EXPECT_TRUE(active("AICars"));
    EXPECT_TRUE(rc.finish_110 ? used_110() && !used_11() : used_11() && !used_110());
    EXPECT_TRUE(c.links[0]->active_self());

    // Time-out path: the clock reaches 0:0, then 0:-1, the failed panel 2 s after 0.
    obj("Race" + std::to_string(rc.n) + "Finished")->set_active(false);
    start(rc.n);
    dirty();
    run(rc.limit - 0.5f);  // 1.5 s past START's 2 s: the clock reads 0:1 .. 0:0
    EXPECT_EQ(text_of("timeleft"), "Time left: 0:0");
    run(1.7f);
    EXPECT_EQ(text_of("timeleft"), "Time left: 0:-1");
    EXPECT_FALSE(active("Race" + std::to_string(rc.n) + "Failed"));
    run(0.9f);  // 2 s + limit after START
    EXPECT_TRUE(active("Race" + std::to_string(rc.n) + "Failed"));
    EXPECT_EQ(car->inmission, 0);
    EXPECT_EQ(text_of("timeleft"), "");
    EXPECT_EQ(money->Cash - before, rc.reward);  // nothing paid
    for (int k = 1; k <= 5; ++k) EXPECT_TRUE(active("Race" + std::to_string(k) + "Icon")) << "icon " << k;
    EXPECT_TRUE(active("AICars"));
    EXPECT_FALSE(active("Race" + std::to_string(rc.n) + "Triggers"));
    EXPECT_TRUE(rc.timeout_110 ? used_110() && !used_11() : used_11() && !used_110());
    obj("Race" + std::to_string(rc.n) + "Failed")->set_active(false);
  }
}

// The best time is the shortest finish: a slower second run keeps it, and the offer shows it.
TEST_F(Races, TheBestTimeIsKeptAndShown) {
  auto& best = e.create_object("Race2Best", obj("Race2Panel"));
  best.add_component<engine::TextLabel>();
  start(2);
  run(38.4f);  // the clock started at 100 at START: 100 - 38.4 = 61.6 left
  pass(*courses[1].finish);
  EXPECT_NEAR(prefs.get_float("race2best"), 38.4f, 0.05f);
  EXPECT_EQ(best.get_component<engine::TextLabel>()->text, "Best: 0:38.4");
  start(2);
  run(70.0f);
  pass(*courses[1].finish);
  EXPECT_NEAR(prefs.get_float("race2best"), 38.4f, 0.05f);
}

TEST_F(Races, OffersWaitForTheMissionToEnd) {
  start(2);
  // Racing: another race's icon shows nothing and leaves the handbrake alone; leaving keeps state.
  enter(*icon[3]);
  EXPECT_FALSE(active("Race3Panel"));
  EXPECT_FALSE(handbrake());
  obj("Race3Panel")->set_active(true);
  exit(*icon[3]);
  EXPECT_TRUE(active("Race3Panel"));
  obj("Race3Panel")->set_active(false);
  // Free again: leaving an icon hides its panel and frees the handbrake at once.
  pass(*courses[1].finish);
  enter(*icon[3]);
  EXPECT_TRUE(handbrake());
  exit(*icon[3]);
  EXPECT_FALSE(active("Race3Panel"));
  EXPECT_FALSE(handbrake());
}

// A second press while the countdown runs starts nothing: a second sequence would be left running
// after the finish and fail the next run of the race at its own time-out.
TEST_F(Races, ASecondAcceptDuringTheCountdownIsIgnored) {
  click("Race3Accept");  // START at 6 s, time-out check at 78 s
  run(3.0f);
  click("Race3Accept");  // would be START at 9 s, time-out check at 81 s
  run(6.5f);
  pass(*courses[2].finish);
  EXPECT_TRUE(active("Race3Finished"));
  const int paid = money->Cash;
  // Accepted again at once: it keeps its clock for its full 70 s.
  start(3);
  run(70.0f);  // past 78 s and 81 s, before this run's own time-out at 87.6 s
  EXPECT_FALSE(active("Race3Failed"));
  EXPECT_EQ(car->inmission, 1);
  EXPECT_FALSE(car->stop);
  pass(*courses[2].finish);
  EXPECT_EQ(money->Cash, paid + 3000);
}

TEST_F(Races, AClosingLinkHandsOverToTheFirstAndToNext) {
  auto& c = courses[0];
  auto& link = *c.links[2]->get_component<Race1CheckPoints>();
  link.finish = true;
  link.Check1 = c.links[0];
  c.links[2]->set_active(true);
  c.links[0]->set_active(false);
  pass(*c.links[2]);
  EXPECT_FALSE(c.links[2]->active_self());
  EXPECT_TRUE(c.links[0]->active_self());
  EXPECT_TRUE(c.finish->active_self());
  // Another object passing changes nothing.
  auto& other = e.create_object("AICar").add_component<engine::BoxCollider>(engine::Vec3{1, 1, 1});
  c.links[0]->get_component<Race1CheckPoints>()->on_trigger_enter(other);
  EXPECT_TRUE(c.links[0]->active_self());
}

TEST_F(Races, ACarNotDrivenByThePlayerIgnoresEveryTrigger) {
  car->playercontrolled = false;
  enter(*icon[1]);
  car->speed = 100;
  const int before = money->Cash;
  enter(trigger("Speed80"));
  EXPECT_FALSE(active("Race1Panel"));
  EXPECT_FALSE(handbrake());
  EXPECT_EQ(money->Cash, before);
}

}  // namespace
