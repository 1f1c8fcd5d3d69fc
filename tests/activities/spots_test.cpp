// Scenery spots, jumps, the info point and the circuit race.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "activities/circuit_race.h"
#include "activities/minimap.h"
#include "activities/race_arrow.h"
#include "activities/scenery.h"
#include "engine/physics/rigid_body.h"
#include "mission_fixture.h"
#include "vkt/car_camera.h"

namespace {

using mission_test::World;

struct Spots : World {
  // A 200 x 100 px map of the 200 x 100 m square around the origin, on `panel`.
  Minimap& minimap(engine::SceneObject& panel) {
    auto& map = panel.add_component<Minimap>();
    map.world_min = {-100, -50};
    map.world_max = {100, 50};
    map.size_px = {200, 100};
    return map;
  }
  engine::SceneObject& map_widget(engine::SceneObject& panel, const std::string& name) {
    auto& d = e.create_object(name, &panel);
    d.add_component<engine::RectPlacement>();
    return d;
  }
  engine::SceneObject& make(const std::string& name, bool with_text = false) {
    auto& o = e.create_object(name);
    if (with_text) o.add_component<engine::TextLabel>();
    return o;
  }
  template <class Spot>
  Spot& spot(const std::string& prefix) {
    auto& o = make(prefix + "Scenery");
    auto& s = o.template add_component<Spot>();
    s.CanvasVKT = canvas;
    s.CameraVKT = &make("CameraVKT");
    s.RewardText = &make(prefix + "RewardText");
    for (int i = 0; i < 3; ++i) s.Cams[static_cast<std::size_t>(i)] = &make("Cam" + std::to_string(i + 1) + prefix);
    s.FlashScreen = &make("FlashScreen");
    s.Viewpoint = &make(prefix + "Viewpoint");
    s.Viewpoint->node().set_position({-300, 2, 40});
    s.Panel = &make(prefix + "Panel");
    s.Textplus1000 = &make("Textplus1000");
    s.Caption = &make(prefix + "Caption");
    for (auto* r : {&s.Cams[0], &s.Cams[1], &s.Cams[2], &s.Caption, &s.Textplus1000}) (*r)->set_active(false);
    return s;
  }
};

TEST_F(Spots, EachSpotPaysItsFirstViewOnce) {
  prefs.set_int("wiensceneryint", 3);  // the second spot was seen in an earlier visit
  auto& bud = spot<BudapestScenery>("Bud");
  auto& wien = spot<WienScenery>("Wien");
  e.frame(mission_test::kFrame);
  EXPECT_TRUE(bud.RewardText->active_self());
  EXPECT_FALSE(wien.RewardText->active_self());

  const int before = money->Cash;
  bud.BudapestSceneryShow();
  EXPECT_EQ(money->Cash - before, 1000);
  EXPECT_EQ(car_obj->node().position().x, -300);
  EXPECT_TRUE(bud.Textplus1000->active_self());
  EXPECT_FALSE(active("Dashboard"));
  // The fly-by: flash 1 s, then the three cameras 3 s each with the caption, the HUD back at 10 s.
  const std::pair<float, int> timeline[] = {{0.5f, -1}, {1.0f, 0}, {3.0f, 1}, {3.0f, 2}};
  for (auto [wait, cam] : timeline) {
    run(wait);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bud.Cams[static_cast<std::size_t>(i)]->active_self(), i == cam);
    EXPECT_EQ(bud.CameraVKT->active_self(), cam < 0);
    EXPECT_EQ(bud.Caption->active_self(), cam >= 0);
  }
  run(2.6f);
  EXPECT_TRUE(bud.CameraVKT->active_self());
  EXPECT_TRUE(active("Dashboard"));
  EXPECT_FALSE(bud.Caption->active_self());
  EXPECT_FALSE(bud.Textplus1000->active_self());
  EXPECT_TRUE(bud.RewardText->active_self());  // until the next start-up
  // Second view of the same spot, first of the other (already seen): nothing paid, both counted.
  bud.BudapestSceneryShow();
  wien.WienSceneryShow();
  EXPECT_EQ(money->Cash - before, 1000);
  EXPECT_EQ(prefs.get_int("budsceneryint"), 2);
  EXPECT_EQ(prefs.get_int("wiensceneryint"), 4);
}

TEST_F(Spots, OfferTriggersShowTheirPanelWhileAnythingIsInside) {
  auto& offer_obj = make("ViewSceneryBudapest");
  auto& offer = offer_obj.add_component<ViewSceneryBudapest>();
  auto& panel = make("SceneryBudapestPanel");
  panel.set_active(false);
  offer.Panel = panel;
  auto& ai = e.create_object("AICar").add_component<engine::BoxCollider>(engine::Vec3{1, 1, 1});
  offer.on_trigger_stay(ai);
  EXPECT_TRUE(panel.active_self());
  offer.on_trigger_exit(ai);
  EXPECT_FALSE(panel.active_self());
}

TEST_F(Spots, JumpsPayEveryPass) {
  auto& jump = make("Jump1").add_component<Jumps>();
  jump.CanvasVKT = canvas;
  jump.Textplus100 = &make("Textplus100");
  // The car's second collider (its cabin) entering on the same pass pays nothing more.
  auto& cabin = car_obj->add_component<engine::BoxCollider>(engine::Vec3{1, 1, 1});
  const int before = money->Cash;
  jump.on_trigger_enter(*car_collider);
  jump.on_trigger_enter(cabin);
  EXPECT_EQ(money->Cash - before, 100);
  jump.on_trigger_exit(*car_collider);
  jump.on_trigger_exit(cabin);
  run(0.5f);
  jump.on_trigger_enter(*car_collider);  // the next pass, 0.5 s later, pays again
  EXPECT_EQ(money->Cash - before, 200);
  auto& ai = e.create_object("AICar").add_component<engine::BoxCollider>(engine::Vec3{1, 1, 1});
  jump.on_trigger_enter(ai);
  EXPECT_EQ(money->Cash - before, 200);
  run(1.6f);  // the first pop-up's 2 s hide it, also for the second pass
  EXPECT_FALSE(jump.Textplus100->active_self());
}

// Five visits show panels 1..5 and the sixth panel 1; a restart after two visits shows panel 3.
TEST(InfoPoint, TheCycleCarriesOnAcrossARestart) {
  engine::set_log_quiet(true);
  engine::MemoryPreferences prefs;
  auto visit = [&](int entries) {
    engine::Engine e;
    e.set_prefs(&prefs);
    auto& point = e.create_object("InfoPoint").add_component<Info>();
    for (int i = 0; i < 5; ++i) {
      auto& p = e.create_object("InfoPanel" + std::to_string(i + 1));
      p.set_active(false);
      point.InfoPanel[static_cast<std::size_t>(i)] = p;
    }
    auto& car = e.create_object("Car");
    car.set_tag("Player");
    auto& body = car.add_component<engine::BoxCollider>(engine::Vec3{1, 1, 1});
    std::string shown;
    for (int k = 0; k < entries; ++k) {
      point.on_trigger_enter(body);
      point.on_trigger_exit(body);
      for (int i = 0; i < 5; ++i)
        if (point.InfoPanel[static_cast<std::size_t>(i)]->active_self()) shown += std::to_string(i + 1);
      for (auto& p : point.InfoPanel) p->set_active(false);  // the player closes it
      for (int f = 0; f < 150; ++f) e.frame(1.0f / 60);
    }
    return shown;
  };
  EXPECT_EQ(visit(6), "123451");
  EXPECT_EQ(prefs.get_int("infopanel"), 1);
  prefs.set_int("infopanel", 0);
  EXPECT_EQ(visit(2), "12");
  EXPECT_EQ(visit(1), "3");
}

struct Circuit : Spots {
  QuestCircuitRace1* quest = nullptr;
  Timer* timer = nullptr;
  engine::TextLabel* display = nullptr;
  std::array<engine::SceneObject*, 3> gates{};
  engine::SceneObject* barrier = nullptr;
  void SetUp() override {
    Spots::SetUp();
    auto& q = make("QuestCircuitRace1");
    quest = &q.add_component<QuestCircuitRace1>();
    quest->CanvasVKT = canvas;
    quest->CameraVKT = &make("CameraVKT");
    quest->Cam1CircuitRace1 = &make("Cam1CircuitRace1");
    quest->Cam2CircuitRace1 = &make("Cam2CircuitRace1");
    quest->Cam3CircuitRace1 = &make("Cam3CircuitRace1");
    quest->FlashScreen = &make("FlashScreen");
    quest->TransformCircuitRace1 = &make("TransformCircuitRace1");
    quest->CircuitRace1Panel = &make("CircuitRace1Panel");
    quest->CircuitText = &make("CircuitText", true);
    quest->CircuitRace1TimerText = &make("CircuitRace1TimerText");
    auto& course = make("RaceCircuit1");
    quest->RaceCircuit1 = course;
    barrier = &make("AcessDenied");
    for (int k = 0; k < 3; ++k) {
      auto& g = e.create_object("CircuitGate" + std::to_string(k + 1), &course);
      auto& cp = g.add_component<Checkpoints>();
      cp.CanvasVKT = canvas;
      cp.acessdenied = k == 0;
      cp.AcessDenied = barrier;
      cp.lastcheckpoint = k == 2;
      gates[static_cast<std::size_t>(k)] = &g;
    }
    course.set_active(false);
    timer = &canvas->add_component<Timer>();
    timer->set_enabled(false);
    timer->CircuitRace1Timer = 60;
    display = &make("SecondsLeftCircuitRace1").add_component<engine::TextLabel>();
    timer->SecondsLeftCircuitRace1 = display;
    e.frame(mission_test::kFrame);
  }
  std::string circuit_text() { return quest->CircuitText->get_component<engine::TextLabel>()->text; }
};

TEST_F(Circuit, CountdownThenTwoDecimalsDownToZero) {
  quest->StartCircuitRace();
  EXPECT_FALSE(active("Dashboard"));
  const std::pair<float, const char*> texts[] = {{1.1f, "3"}, {3.0f, "2"}, {3.0f, "1"}, {3.0f, "START"}};
  for (auto [wait, text] : texts) {
    run(wait);
    EXPECT_EQ(circuit_text(), text);
  }
  EXPECT_TRUE(quest->RaceCircuit1->active_self());
  EXPECT_FALSE(timer->enabled());
  run(1.0f);  // 11 s after the start: the countdown runs
  EXPECT_TRUE(timer->enabled());
  EXPECT_FALSE(quest->CircuitText->active_self());
  run(0.5f);  // 11.6 s after the start, 0.6 s of counting: 60 - 0.6 = 59.4
  EXPECT_NEAR(std::stof(display->text), 59.4f, 0.03f);
  EXPECT_EQ(display->text.size(), 5u);  // "59.40": two decimals
  run(60.0f);
  EXPECT_EQ(display->text, "0.00");
  EXPECT_FALSE(timer->canCount);
  // The mission block is untouched throughout.
  EXPECT_EQ(car->inmission, 0);
}

// A standing start, as the races': the car comes to the circuit's start at rest, whatever speed
// it came in with, and is held there until START.
TEST_F(Circuit, TheCarWaitsAtRestOnTheStartUntilStart) {
  auto& body = car_obj->add_component<engine::RigidBody>();
  body.set_mass(1200);
  e.frame(mission_test::kFrame);
  body.set_velocity({0, 0, 16.0f});
  body.set_angular_velocity({0, 0.8f, 0});
  quest->StartCircuitRace();
  EXPECT_EQ(body.velocity(), engine::Vec3(0, 0, 0));
  EXPECT_EQ(body.angular_velocity(), engine::Vec3(0, 0, 0));
  run(9.5f);
  EXPECT_EQ(circuit_text(), "1");
  EXPECT_FALSE(car->canControl);
  run(0.6f);
  EXPECT_EQ(circuit_text(), "START");
  EXPECT_TRUE(car->canControl);
}

// A countdown cut short (its object switched off) gives the car back: the hold ends with it.
TEST_F(Circuit, ACountdownCutShortGivesTheCarBack) {
  quest->StartCircuitRace();
  run(3.0f);
  EXPECT_FALSE(car->canControl);
  quest->object().set_active(false);
  EXPECT_TRUE(car->canControl);
}

TEST_F(Circuit, TheLastGateFreezesTheClockAndARestartRunsAFreshRace) {
  quest->StartCircuitRace();
  run(11.1f + 10.0f);
  auto& ai = e.create_object("AICar").add_component<engine::BoxCollider>(engine::Vec3{1, 1, 1});
  for (auto* g : gates) g->get_component<Checkpoints>()->on_trigger_enter(ai);  // any object counts
  for (auto* g : gates) EXPECT_FALSE(g->active_self());
  EXPECT_FALSE(barrier->active_self());
  EXPECT_FALSE(timer->enabled());
  const std::string frozen = display->text;
  run(5.0f);
  EXPECT_EQ(display->text, frozen);
  // Started again: the gates and the barrier are back and the clock counts from the limit.
  quest->StartCircuitRace();
  quest->StartCircuitRace();  // a press during the countdown is ignored
  for (auto* g : gates) EXPECT_TRUE(g->active_self());
  EXPECT_TRUE(barrier->active_self());
  run(11.6f);  // 0.6 s of counting from the limit again
  EXPECT_NEAR(std::stof(display->text), 59.4f, 0.03f);
}

}  // namespace

namespace {

// The map is north up: the south-west corner at the panel's bottom left, the north-east corner
// at its top right. A dot shows only while its object is out; the next checkpoint is the active
// link of the course that is out.
TEST_F(Spots, TheMinimapPlacesTheCarTheIconsAndTheNextCheckpoint) {
  auto& panel = make("Minimap");
  Minimap& map = minimap(panel);
  auto widget = [&](const std::string& name) -> engine::SceneObject& { return map_widget(panel, name); };
  auto& icon_dot = widget("MapRace1Icon");
  map.markers.push_back({obj("Race1Icon"), icon_dot});
  obj("Race1Icon")->node().set_position({100, 0, 50});  // the north-east corner
  map.player_dot = widget("MapPlayer");
  map.nose_dot = widget("MapPlayerHeading");
  map.checkpoint_dot = widget("MapNextCheckpoint");
  map.sources.courses.push_back(obj("Race1Triggers"));
  car_obj->node().set_position({-100, 0.5f, -50});  // the south-west corner
  e.frame(mission_test::kFrame);
  auto at = [](engine::SceneObject& d) { return d.get_component<engine::RectPlacement>()->position; };
  EXPECT_EQ(at(*map.player_dot), (engine::Vec2{0, 100}));
  EXPECT_EQ(at(icon_dot), (engine::Vec2{200, 0}));
  EXPECT_FALSE(map.checkpoint_dot->active_self());  // no course out
  click("Race1Accept");
  run(6.0f + mission_test::kFrame);
  EXPECT_FALSE(icon_dot.active_self());  // the race's icon is away while it runs
  courses[0].links[0]->node().set_position({0, 0, 0});
  e.frame(mission_test::kFrame);
  EXPECT_TRUE(map.checkpoint_dot->active_self());
  EXPECT_EQ(at(*map.checkpoint_dot), (engine::Vec2{100, 50}));
}

// Once it runs, the map is told about its icons rather than asking each of them every frame: an
// icon switched off (itself or above it), back on, moved (itself or above it) or destroyed, and a
// marker added later, each show on the map by the frame after.
TEST_F(Spots, TheMinimapFollowsItsIconsOnceItRuns) {
  auto& panel = make("Minimap");
  Minimap& map = minimap(panel);
  auto widget = [&](const std::string& name) -> engine::SceneObject& { return map_widget(panel, name); };
  auto at = [](engine::SceneObject& d) { return d.get_component<engine::RectPlacement>()->position; };
  auto& group = make("IconGroup");
  auto& icon = e.create_object("Icon", &group);
  auto& dot = widget("MapIcon");
  map.markers.push_back({icon, dot});
  e.frame(mission_test::kFrame);
  // u = (x + 100) / 200 of 200 px, v = (50 - z) / 100 of 100 px: the origin is the centre.
  EXPECT_TRUE(dot.active_self());
  EXPECT_EQ(at(dot), (engine::Vec2{100, 50}));
  struct Step {
    const char* what;
    std::function<void()> act;
    bool shown;
    engine::Vec2 where;  // when shown
  };
  const Step steps[] = {
      {"switched off", [&] { icon.set_active(false); }, false, {}},
      {"back on", [&] { icon.set_active(true); }, true, {100, 50}},
      {"its group switched off", [&] { group.set_active(false); }, false, {}},
      {"its group back on", [&] { group.set_active(true); }, true, {100, 50}},
      // (50, 25): u = 150 / 200, v = 25 / 100.
      {"moved", [&] { icon.node().set_position({50, 0, 25}); }, true, {150, 25}},
      // The group 50 m west takes the icon to (0, 25): u = 100 / 200.
      {"its group moved", [&] { group.node().set_position({-50, 0, 0}); }, true, {100, 25}},
      {"switched off and moved", [&] {
         icon.set_active(false);
         icon.node().set_position({100, 0, 50});
       }, false, {}},
      // The north-east corner.
      {"back on where it was moved to", [&] { icon.set_active(true); }, true, {200, 0}},
      {"destroyed", [&] { e.destroy(icon); }, false, {}},
  };
  for (const Step& s : steps) {
    s.act();
    // Two frames: a destroyed object goes at the end of the frame it was destroyed in.
    e.frame(mission_test::kFrame);
    e.frame(mission_test::kFrame);
    EXPECT_EQ(dot.active_self(), s.shown) << s.what;
    if (s.shown) {
      EXPECT_EQ(at(dot), s.where) << s.what;
    }
  }
  // A marker added while the map runs.
  auto& late = make("LateIcon");
  late.node().set_position({-100, 0, -50});  // the south-west corner
  auto& late_dot = widget("MapLateIcon");
  map.markers.push_back({late, late_dot});
  e.frame(mission_test::kFrame);
  EXPECT_TRUE(late_dot.active_self());
  EXPECT_EQ(at(late_dot), (engine::Vec2{0, 100}));
  late.set_active(false);
  e.frame(mission_test::kFrame);
  EXPECT_FALSE(late_dot.active_self());
}

// The distance to the next checkpoint, in whole metres, follows the car; no course out, no text.
TEST_F(Spots, TheMinimapsNextTextFollowsTheCar) {
  auto& map = make("Minimap").add_component<Minimap>();
  auto& next = make("MapNextText", true);
  map.next_text = next;
  map.sources.courses.push_back(obj("Race1Triggers"));
  e.frame(mission_test::kFrame);
  EXPECT_FALSE(next.active_self());
  click("Race1Accept");
  run(6.0f + mission_test::kFrame);
  courses[0].links[0]->node().set_position({0, 7, 0});
  auto label = [&] { return next.get_component<engine::TextLabel>()->text; };
  // Across the ground only: 30 m, then 30.4 m (still 30), then 30.6 m (31), then 3-4-5: 50 m.
  const std::pair<engine::Vec3, const char*> legs[] = {{{0, 0.5f, -30}, "NEXT 30 m"},
                                                       {{0, 0.5f, -30.4f}, "NEXT 30 m"},
                                                       {{0, 0.5f, 30.6f}, "NEXT 31 m"},
                                                       {{30, 0.5f, 40}, "NEXT 50 m"},
                                                       {{0, 0.5f, -30}, "NEXT 30 m"}};
  for (const auto& [where, text] : legs) {
    car_obj->node().set_position(where);
    e.frame(mission_test::kFrame);
    EXPECT_TRUE(next.active_self());
    EXPECT_EQ(label(), text) << where.x << " " << where.z;
  }
  pass_course(1);
  pass(*courses[0].finish);
  e.frame(mission_test::kFrame);
  EXPECT_FALSE(next.active_self());
}

}  // namespace

namespace {

// The arrow over the car: away before the race, toward each link in turn while racing (turned
// about the vertical, whatever the car's heading), away again once the finish is passed.
TEST_F(Spots, TheRaceArrowPointsAtTheNextLinkWhileTheRaceRuns) {
  auto& holder = make("RaceArrow");
  auto& arrow = holder.add_component<RaceArrow>();
  auto& shape = make("RaceArrowShape");
  arrow.arrow = shape;
  for (auto& c : courses) arrow.sources.courses.push_back(c.root);
  mission_test::Course& c = courses[0];
  c.links[0]->node().set_position({0, 0, 100});    // north
  c.links[1]->node().set_position({100, 0, 0});    // east
  c.links[2]->node().set_position({0, 0, -100});   // south
  c.finish->node().set_position({-100, 0, 0});     // west
  c.finish->set_active(false);                     // as a course holds it until its last link
  car_obj->node().set_position_and_rotation({0, 0.5f, 0}, engine::euler(0, 45, 0));
  e.frame(mission_test::kFrame);
  EXPECT_FALSE(shape.active_self());
  click("Race1Accept");
  run(6.0f + mission_test::kFrame);
  const std::pair<engine::SceneObject*, float> legs[] = {{c.links[0], 0}, {c.links[1], 90}, {c.links[2], 180}, {c.finish, -90}};
  for (auto [next, yaw] : legs) {
    e.frame(mission_test::kFrame);
    ASSERT_TRUE(shape.active_self());
    EXPECT_EQ(arrow.target(), next) << (arrow.target() ? arrow.target()->name() : "none");
    // Seen from above, from over the car toward the link (the arrow rides a metre ahead of the car).
    const engine::Vec3 at = shape.node().position(), to = next->node().position() - at;
    EXPECT_GT(at.y, car_obj->node().position().y + 1.5f);
    EXPECT_NEAR(engine::delta_angle(shape.node().euler_angles().y, std::atan2(to.x, to.z) * engine::kRad2Deg), 0, 0.5f);
    EXPECT_NEAR(engine::delta_angle(shape.node().euler_angles().y, yaw), 0, 2.0f);
    pass(*next);
  }
  e.frame(mission_test::kFrame);
  EXPECT_FALSE(shape.active_self());
  EXPECT_EQ(arrow.target(), nullptr);
}

// The next checkpoint follows the courses as they come out and go away, whether a course was
// out before the first look (inside a scene build too), switched off or on later, destroyed, or
// added to the sources later.
TEST_F(Spots, TheNextCheckpointFollowsTheCoursesOutInTheWorld) {
  mission_test::Course& a = courses[0];
  mission_test::Course& b = courses[1];
  for (auto& c : courses) c.finish->set_active(false);  // as a course holds it until its last link
  a.root->set_active(true);
  b.root->set_active(false);
  CheckpointSources sources;
  sources.courses = {a.root, b.root};
  {
    engine::Engine::BuildScope scope(e);  // a first look while the scene is being built
    EXPECT_EQ(sources.next(), a.links[0]);
  }
  const CheckpointSources copy = sources;  // copies share what the watchers count
  struct Step {
    const char* what;
    std::function<void()> act;
    engine::SceneObject* next;
  };
  const Step steps[] = {
      {"first course away", [&] { a.root->set_active(false); }, nullptr},
      {"second course out", [&] { b.root->set_active(true); }, b.links[0]},
      {"both out: the first course's link", [&] { a.root->set_active(true); }, a.links[0]},
      {"first course's link passed", [&] {
         a.links[0]->set_active(false);
         a.links[1]->set_active(true);
       }, a.links[1]},
      {"first course away again", [&] { a.root->set_active(false); }, b.links[0]},
      {"second course destroyed", [&] { e.destroy(*b.root); }, nullptr},
      {"a third course added, out", [&] {
         courses[2].root->set_active(true);
         sources.courses.push_back(courses[2].root);
       }, courses[2].links[0]},
  };
  for (const Step& s : steps) {
    s.act();
    e.frame(mission_test::kFrame);  // a destroyed object goes at the end of the frame
    EXPECT_EQ(sources.next(), s.next) << s.what;
    if (sources.courses.size() == copy.courses.size()) {
      EXPECT_EQ(copy.next(), s.next) << s.what << " (copy)";
    }
  }
}

// Where the arrow rides, seen from the follow camera's eye: over the roof (the car's reference
// height 1.45 m, as the camera measures a car it does not follow yet), and, where the eye leaves
// room, every point of it at least 2 degrees under the eye line, so that a gate far down the
// road (it stands on the horizon) is not hidden; with the eye too low for both, over the roof.
// Its width, seen from the usual chase eye, is a few degrees of the view, not a tenth of it.
TEST_F(Spots, TheRaceArrowRidesOverTheRoofAndUnderTheEyeLine) {
  auto& arrow = make("RaceArrow").add_component<RaceArrow>();
  auto& shape = make("RaceArrowShape");
  arrow.arrow = shape;
  for (auto& c : courses) arrow.sources.courses.push_back(c.root);
  auto& cam_obj = make("FollowCamera");
  auto& cam = cam_obj.add_component<VKT_CarCamera>();  // no target: it stays where it is put
  arrow.camera = cam;
  courses[0].links[0]->node().set_position({0, 0, 250});  // a gate straight down the road
  obj("Race1Start")->node().set_position({0, 0.5f, 0});  // the race puts the car there
  click("Race1Accept");
  run(6.0f + mission_test::kFrame);
  ASSERT_EQ(car_obj->node().position(), engine::Vec3(0, 0.5f, 0));
  const float roof = 0.5f + 1.45f;
  const auto mesh = race_arrow_mesh();
  struct Case {
    const char* view;
    engine::Vec3 eye;     // the camera's place; the car is at the origin, 0.5 m up, facing +z
    bool under_eye_line;  // room for the arrow between the roof and the eye line
  };
  const Case cases[] = {
      {"chase", {0, 0.5f + 2.2f, -6.5f}, true},
      {"far chase", {0, 0.5f + 3.3f, -10.4f}, true},
      {"close chase, scaled 0.7", {0, 0.5f + 1.54f, -4.55f}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view);
    cam_obj.node().set_position(c.eye);
    e.frame(mission_test::kFrame);
    ASSERT_TRUE(shape.active_self());
    float lowest = 1e9f, steepest = -90.0f, left = 90.0f, right = -90.0f;
    for (const engine::Vec3& v : mesh->vertices) {
      const engine::Vec3 p = shape.node().transform_point(v);
      lowest = std::min(lowest, p.y);
      const float across = std::hypot(p.x - c.eye.x, p.z - c.eye.z);
      steepest = std::max(steepest, std::atan2(p.y - c.eye.y, across) * engine::kRad2Deg);
      const float side = std::atan2(p.x - c.eye.x, p.z - c.eye.z) * engine::kRad2Deg;
      left = std::min(left, side);
      right = std::max(right, side);
    }
    EXPECT_GT(lowest, roof) << "the arrow is over the roof, not in it";
    if (c.under_eye_line) {
      EXPECT_LE(steepest, -2.0f + 0.01f) << "its highest point, degrees from the eye line";
    }
    if (c.eye.z == -6.5f) {
      EXPECT_LT(right - left, 7.0f) << "its width in degrees from the chase eye";
    }
  }
}

// The circuit's next gate while its clock counts: not in the countdown, not once it timed out.
TEST_F(Circuit, TheRaceArrowPointsAtTheNextGateWhileTheClockCounts) {
  auto& arrow = make("RaceArrow").add_component<RaceArrow>();
  auto& shape = make("RaceArrowShape");
  arrow.arrow = shape;
  arrow.sources.circuit = quest->RaceCircuit1;
  arrow.sources.circuit_clock = timer;
  quest->StartCircuitRace();
  run(10.5f);
  EXPECT_FALSE(shape.active_self());  // the countdown
  run(1.0f);
  EXPECT_EQ(arrow.target(), gates[0]);
  gates[0]->get_component<Checkpoints>()->on_trigger_enter(*car_collider);
  e.frame(mission_test::kFrame);
  EXPECT_EQ(arrow.target(), gates[1]);
  EXPECT_TRUE(shape.active_self());
  run(61.0f);
  EXPECT_FALSE(shape.active_self());  // timed out
}

}  // namespace
