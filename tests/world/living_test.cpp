// Day and night, the components that switch things on at the start, recovery and the trailer hitch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <tuple>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/level/level.h"
#include "engine/physics/collider.h"
#include "engine/physics/joint.h"
#include "engine/physics/rigid_body.h"
#include "engine/platform/content.h"
#include "engine/platform/log.h"
#include "engine/render/mesh.h"
#include "engine/render/lighting.h"
#include "engine/ui/widgets.h"
#include "vkt/scene_kit.h"
#include "scenes/car_factory.h"
#include "scenes/level_types.h"
#include "scenes/living_world.h"
#include "scenes/scene_list.h"
#include "vehicle/car_controller.h"
#include "vkt/car_camera.h"
#include "vkt/lane_network.h"
#include "vkt/scene_manager.h"
#include "vkt/trailer.h"
#include "vkt/wheel_collider.h"
#include "world/night_mode.h"
#include "world/recovery.h"
#include "world/toggles.h"
#include "world/trailer_hitch.h"

namespace {

using engine::Vec3;

void run(engine::Engine& e, float seconds) {
  const int n = static_cast<int>(seconds / e.time().fixed_delta_time + 0.5f);
  for (int i = 0; i < n; ++i) e.frame(e.time().fixed_delta_time);
}

// The open world with the player's car, entered from the menu (which leaves the carrier holding
// vehicle 1) as the game does.
void enter_world(engine::Engine& e) {
  register_game_scenes();
  ASSERT_TRUE(e.load_scene_now(0));
  e.frame(1.0f / 60);
  ASSERT_TRUE(e.load_scene_now(1));
}

// Scene 1 after its first frame (by day), with its NightMode.
NightMode* world_by_day(engine::Engine& e) {
  register_game_scenes();
  engine::set_log_quiet(true);
  if (!e.load_scene_now(1)) return nullptr;
  e.frame(1.0f / 60);
  return e.find_component<NightMode>();
}

int rigs(engine::Engine& e, const char* name) { return static_cast<int>(e.find_all(name).size()); }

// Scene 1 enters by day with its own ambient; night, night, day leaves exactly one rig, a day rig,
// and ambient 1; at night the sky has stars and the lamps glow.
TEST(NightModeTest, TheWorldStartsByDayAndEachSwitchReplacesTheOneRig) {
  register_game_scenes();
  engine::set_log_quiet(true);
  engine::Engine e;
  ASSERT_TRUE(e.load_scene_now(1));
  const float own_ambient = e.lighting().ambient_intensity;
  e.frame(1.0f / 60);
  auto* nm = e.find_component<NightMode>();
  ASSERT_NE(nm, nullptr);
  EXPECT_EQ(rigs(e, "LightDay"), 1);
  EXPECT_EQ(rigs(e, "LightNight"), 0);
  EXPECT_EQ(e.lighting().sky, nm->SkyDay);
  EXPECT_FLOAT_EQ(e.lighting().ambient_intensity, own_ambient);

  nm->SetNight();
  e.frame(1.0f / 60);
  EXPECT_EQ(rigs(e, "LightDay") + rigs(e, "LightNight"), 1);
  EXPECT_EQ(e.lighting().sky, nm->SkyNight);
  EXPECT_GT(e.lighting().sky->stars, 0.0f);
  EXPECT_FLOAT_EQ(e.lighting().ambient_intensity, 0.3f);
  engine::SceneObject* first_night = nm->rig();
  nm->SetNight();
  e.frame(1.0f / 60);
  EXPECT_EQ(rigs(e, "LightNight"), 1);
  EXPECT_NE(nm->rig(), first_night) << "night twice gives a fresh night rig";
  nm->SetDay();
  e.frame(1.0f / 60);
  EXPECT_EQ(rigs(e, "LightDay"), 1);
  EXPECT_EQ(rigs(e, "LightNight"), 0);
  EXPECT_FLOAT_EQ(e.lighting().ambient_intensity, 1.0f);

  // Back in the world after a night: day again.
  nm->SetNight();
  ASSERT_TRUE(e.load_scene_now(1));
  e.frame(1.0f / 60);
  EXPECT_EQ(rigs(e, "LightDay"), 1);
  EXPECT_EQ(rigs(e, "LightNight"), 0);
}

// The player's low beams come on at nightfall and go off at daybreak; the headlamp key's choice
// in between is the player's own until the next switch.
TEST(NightModeTest, ThePlayersLowBeamsFollowNightfallAndDaybreak) {
  engine::Engine e;
  NightMode* nm = world_by_day(e);
  ASSERT_NE(nm, nullptr);
  ASSERT_NE(VKT_SceneManager::Instance(), nullptr);
  VKT_CarState* car = VKT_SceneManager::Instance()->activePlayerVehicle.get();
  ASSERT_NE(car, nullptr);
  EXPECT_FALSE(car->lowBeamHeadLightsOn) << "by day";
  nm->SetNight();
  e.frame(1.0f / 60);
  EXPECT_TRUE(car->lowBeamHeadLightsOn);
  car->lowBeamHeadLightsOn = false;  // the player switches them off
  e.frame(1.0f / 60);
  EXPECT_FALSE(car->lowBeamHeadLightsOn);
  nm->SetNight();
  EXPECT_TRUE(car->lowBeamHeadLightsOn);
  nm->SetDay();
  EXPECT_FALSE(car->lowBeamHeadLightsOn);
}

// The HUD lights the control of the mode that is on, whichever way the mode changed: by day DAY,
// after the NIGHT control NIGHT, and DAY again after a switch made without the HUD.
TEST(NightModeTest, TheHudLightsTheControlOfTheModeThatIsOn) {
  engine::Engine e;
  NightMode* nm = world_by_day(e);
  engine::SceneObject* night = e.find("SetNight");
  engine::SceneObject* day = e.find("SetDay");
  ASSERT_TRUE(nm && night && day);
  auto lit = [](engine::SceneObject* o) {
    return o->get_component<engine::Image>()->color == scene_kit::kBlue &&
           o->get_component<engine::Button>()->color == scene_kit::kBlue;
  };
  EXPECT_TRUE(lit(day));
  EXPECT_FALSE(lit(night));
  night->get_component<engine::Button>()->click();
  EXPECT_TRUE(nm->night());
  EXPECT_TRUE(lit(night));
  EXPECT_FALSE(lit(day));
  nm->SetDay();
  EXPECT_TRUE(lit(day));
  EXPECT_FALSE(lit(night));
}

// Outside scene 1 nothing happens at the start: the scene keeps its own sky until a switch,
// which then simply spawns the rig asked for.
TEST(NightModeTest, AnotherSceneKeepsItsOwnLightingUntilSwitched) {
  engine::Engine e;
  auto own_sky = engine::Material::make("own", {1, 1, 1, 1}, engine::MaterialLook::Sky);
  e.lighting().sky = own_sky;
  e.lighting().ambient_intensity = 0.7f;
  auto& nm = e.create_object("NightMode").add_component<NightMode>();
  nm.SkyDay = engine::Material::make("day", {1, 1, 1, 1}, engine::MaterialLook::Sky);
  nm.SkyNight = engine::Material::make("night", {0, 0, 0, 1}, engine::MaterialLook::Sky);
  nm.LightDay = {"Day", [](engine::SceneObject&) {}};
  nm.LightNight = {"Night", [](engine::SceneObject&) {}};
  run(e, 1.0f);
  EXPECT_EQ(e.lighting().sky, own_sky);
  EXPECT_FLOAT_EQ(e.lighting().ambient_intensity, 0.7f);
  EXPECT_EQ(rigs(e, "Day") + rigs(e, "Night"), 0);
  nm.SetNight();
  e.frame(1.0f / 60);
  EXPECT_EQ(rigs(e, "Night"), 1);
  EXPECT_FLOAT_EQ(e.lighting().ambient_intensity, 0.3f);
}

// The follow camera leaves its menu view two seconds of game time after the start, not at once.
TEST(ToggleTest, TheCameraLeavesItsMenuViewAfterTwoSeconds) {
  engine::Engine e;
  auto& cam = e.create_object("Cam");
  auto& follow = cam.add_component<VKT_CarCamera>();
  follow.MenuCam = true;
  cam.add_component<Titi_Deactivatebool>().Cam = &cam;
  run(e, 1.9f);
  EXPECT_TRUE(follow.MenuCam);
  run(e, 0.2f);
  EXPECT_FALSE(follow.MenuCam);
}

// Both switches enable the controller of their own car once, at its start; switching the car off
// and on again later leaves the controller as it was.
TEST(ToggleTest, ActivateAICarsAndSelfActivateEnableTheirCarOnceAtTheStart) {
  engine::set_log_quiet(true);
  for (bool self : {false, true}) {
    engine::Engine e;
    engine::SceneObject& car = e.spawn(living_world::traffic_car(1, 1, self), {0, 0.6f, 0}, engine::Quat{1, 0, 0, 0});
    auto* c = car.get_component<VKT_CarControllerV3>();
    EXPECT_FALSE(c->enabled()) << "placed with its controller off";
    e.frame(1.0f / 60);
    EXPECT_TRUE(c->enabled()) << (self ? "SelfActivate" : "ActivateAICars");
    c->set_enabled(false);
    car.set_active(false);
    e.frame(1.0f / 60);
    car.set_active(true);
    e.frame(1.0f / 60);
    EXPECT_FALSE(c->enabled()) << "not run again on reactivation";
  }
}

// In scene 1 the player's car is idle for its first second, then drives in first gear; elsewhere
// the component never switches the controller off.
TEST(RecoveryTest, TheCarIsIdleForItsFirstSecondInTheWorldOnly) {
  register_game_scenes();
  engine::set_log_quiet(true);
  engine::Engine e;
  enter_world(e);
  ASSERT_NE(e.find_with_tag("Player"), nullptr);
  e.frame(1.0f / 60);
  auto* car = e.find_with_tag("Player")->get_component<VKT_CarControllerV3>();
  ASSERT_NE(car->get_component<ResetCarController>(), nullptr);
  EXPECT_FALSE(car->enabled());
  run(e, 0.8f);
  EXPECT_FALSE(car->enabled());
  run(e, 0.3f);
  EXPECT_TRUE(car->enabled());
  EXPECT_EQ(car->currentGear, 0);

}

TEST(RecoveryTest, OutsideTheWorldTheControllerIsNeverSwitchedOff) {
  engine::set_log_quiet(true);
  engine::Engine other;  // no scene loaded: not the open world
  engine::SceneObject& c2 = other.spawn(vehicle_template(1), {0, 0.6f, 0}, engine::Quat{1, 0, 0, 0});
  c2.add_component<ResetCarController>();
  for (int i = 0; i < 90; ++i) {
    other.frame(1.0f / 60);
    ASSERT_TRUE(c2.get_component<VKT_CarControllerV3>()->enabled()) << "frame " << i;
  }
}

TEST(RecoveryTest, RepairAsksTheActivePlayerVehicleOrSaysItIsMissing) {
  engine::set_log_quiet(true);
  {
    engine::Engine e;
    engine::clear_log();
    auto& r = e.create_object("Repair").add_component<RepairCar>();
    r.RepairTheCar();
    EXPECT_TRUE(engine::log_contains("Vehicle is missing!", engine::LogLevel::Error));
  }
  engine::Engine e;
  enter_world(e);
  run(e, 1.5f);
  engine::clear_log();
  auto* car = e.find_with_tag("Player")->get_component<VKT_CarControllerV3>();
  e.find_component<RepairCar>()->RepairTheCar();
  EXPECT_TRUE(car->repairNow);
  EXPECT_FALSE(engine::log_contains("Vehicle is missing!"));
}

// A small yard: flat ground, the game's trailer, a camera, and a plain box car with a hook that the
// test moves by hand.
struct YardScene {
  engine::Engine e;
  engine::SceneObject* car = nullptr;
  engine::SceneObject* hook = nullptr;
  VKT_CarCamera* cam = nullptr;
  Titi_AttachCarTrailer* hitch = nullptr;
  engine::ConfigurableJoint* joint = nullptr;
  VKT_Trailer* trailer = nullptr;

  YardScene() {
    engine::set_log_quiet(true);
    engine::clear_log();
    auto& ground = e.create_object("Ground");
    ground.node().set_position({0, -0.5f, 0});
    ground.add_component<engine::BoxCollider>(Vec3{200, 1, 200});
    auto& c = e.create_object("Main Camera");
    c.set_tag("Camera");
    cam = &c.add_component<VKT_CarCamera>();
    living_world::build_trailer(nlohmann::json::parse(R"({"at": [0, 0], "yaw_deg": 0})"));
    hitch = e.find_component<Titi_AttachCarTrailer>();
    joint = e.find_with_tag("Trailer")->get_component<engine::ConfigurableJoint>();
    trailer = e.find_with_tag("Trailer")->get_component<VKT_Trailer>();
    car = &e.create_object("Car");
    car->set_tag("Player");
    car->node().set_position({0, 0.7f, 12});
    car->add_component<engine::BoxCollider>(Vec3{1.8f, 1.0f, 4.2f});
    car->add_component<engine::RigidBody>().set_mass(1400);
    hook = &e.create_object("Hook", car);
    hook->set_tag("Hook");
    hook->node().set_local_position({0, -0.25f, -2.2f});
    hook->add_component<engine::SphereCollider>(0.08f);
    run(e, 0.5f);
  }
  // Puts the car where its hook is at the hitch trigger's centre (or `ahead` metres further on).
  void hook_to_hitch(float ahead = 0.0f) {
    const Vec3 h = e.find("TrailerHitch")->node().position();
    car->node().set_position({h.x, 0.7f, h.z + 2.2f + ahead});
    run(e, 0.1f);
  }
  int attached_lines() const {
    int n = 0;
    for (const auto& l : engine::log_lines()) n += l.text == "Trailer is attached";
    return n;
  }
};

struct Yard : ::testing::Test, YardScene {};

// In and out: hitched once, still hitched after the hook has gone, the camera at 7 m and 1 m.
TEST_F(Yard, TheHookDrivenInAndOutHitchesOnceAndTheCameraTakesTheTrailerFraming) {
  EXPECT_FALSE(trailer->enabled());
  EXPECT_EQ(joint->connected_body(), nullptr);
  hook_to_hitch();
  ASSERT_TRUE(hitch->hitched());
  EXPECT_EQ(attached_lines(), 1);
  EXPECT_EQ(joint->connected_body(), car->get_component<engine::RigidBody>());
  EXPECT_TRUE(trailer->enabled());
  EXPECT_EQ(hitch->object().parent(), car) << "the hitch rides with the car";
  int wheels_on = 0;
  for (auto* w : e.find_with_tag("Trailer")->get_components_in_children<VKT_WheelCollider>(true)) wheels_on += w->enabled();
  EXPECT_EQ(wheels_on, 4);

  // Pull away: the trailer comes along, the camera frames it.
  car->get_component<engine::RigidBody>()->set_velocity({0, 0, 4});
  run(e, 1.0f);
  EXPECT_TRUE(cam->noTrailer);
  EXPECT_FLOAT_EQ(cam->followDistance(), 7.0f);
  EXPECT_FLOAT_EQ(cam->followHeight(), 1.0f);
  EXPECT_EQ(joint->connected_body(), car->get_component<engine::RigidBody>());
  EXPECT_GT(e.find_with_tag("Trailer")->node().position().z, 1.0f) << "towed";

  // The hook entering again connects nothing new.
  hook_to_hitch();
  hook_to_hitch(3.0f);
  hook_to_hitch();
  EXPECT_EQ(attached_lines(), 1);
}

// Only a hook counts. While a hook stays in the trigger the camera keeps the car's own framing and
// when it leaves the camera frames the trailer (here the trailer is not there to hitch, so the
// hitch stays where it stands and the hook can come and go).
TEST_F(Yard, OnlyAHookCountsAndAStayingHookClearsTheTrailerFraming) {
  hook->set_tag("Untagged");
  cam->noTrailer = true;
  hook_to_hitch();
  run(e, 0.2f);
  EXPECT_FALSE(hitch->hitched());
  EXPECT_TRUE(cam->noTrailer);
  EXPECT_FALSE(engine::log_contains("Trailer hitch: no active object tagged \"Trailer\""));
  hook_to_hitch(5.0f);
  hook->set_tag("Hook");
  e.find_with_tag("Trailer")->set_tag("Parked");
  hook_to_hitch();
  run(e, 0.2f);
  EXPECT_FALSE(hitch->hitched());
  EXPECT_FALSE(cam->noTrailer) << "cleared while the hook stays";
  hook_to_hitch(5.0f);
  EXPECT_TRUE(cam->noTrailer) << "set when it leaves";
}

// What the hitch needs, missing one at a time: it says what is missing and hitches nothing.
TEST(YardTest, AHitchWithSomethingMissingSaysWhatAndHitchesNothing) {
  const struct {
    const char* what;
    std::function<void(YardScene&)> take_away;
    const char* message;
  } cases[] = {
      {"a wheel", [](YardScene& y) { y.e.find("TrailerWheel3")->set_active(false); },
       "Trailer hitch: 3 active objects tagged \"TrailerWheelCollider\", 4 needed"},
      {"the trailer", [](YardScene& y) { y.e.find_with_tag("Trailer")->set_tag("Untagged"); },
       "Trailer hitch: no active object tagged \"Trailer\""},
      {"the player car", [](YardScene& y) { y.car->set_tag("Untagged"); }, "Trailer hitch: no active object tagged \"Player\""},
  };
  for (const auto& c : cases) {
    YardScene y;
    c.take_away(y);
    y.hook_to_hitch();
    EXPECT_TRUE(engine::log_contains(c.message, engine::LogLevel::Error)) << c.what;
    EXPECT_FALSE(y.hitch->hitched()) << c.what;
    EXPECT_EQ(y.joint->connected_body(), nullptr) << c.what;
    EXPECT_FALSE(y.trailer->enabled()) << c.what;
    EXPECT_EQ(y.attached_lines(), 0) << c.what;
  }
}

}  // namespace

namespace {

// The living city as level entries: lanes and junctions named by id become the network's indices,
// speed zones join it, and the traffic entry puts its cars on those lanes under its own object.
TEST(LivingLevelTest, LaneEntriesBecomeTheNetworkAndTrafficDrivesIt) {
  engine::set_log_quiet(true);
  register_game_level_types();
  const char* text = R"({
    "format": 1,
    "entries": [
      {"type": "box", "position": [50, -0.5, 40], "size": [400, 1, 400], "material": "ground", "solid": true, "merge": false},
      {"type": "junction", "id": "c1", "at": [100, 0]},
      {"type": "junction", "id": "c0", "at": [0, 0], "radius": 12},
      {"type": "lane", "id": "north", "points": [[100, 10], [100, 70]], "next": ["south"], "junction": "c1"},
      {"type": "lane", "id": "south", "points": [[90, 80], [10, 80]], "speed_kmh": 30, "next": ["north"], "junction": "c0"},
      {"type": "speed_zone", "at": [50, 80], "radius": 20, "limit_kmh": 20},
      {"type": "object", "id": "roots", "name": "AICars", "tag": "AICars"},
      {"type": "traffic", "id": "cars", "name": "Traffic", "parent": "roots", "count": 2, "first_vehicle": 3, "last_vehicle": 3}
    ],
    "materials": {"ground": {"colour": [0.3, 0.5, 0.3]}}
  })";
  engine::Engine e;
  engine::level::Level level = engine::level::Level::parse("living_test.json", text);
  ASSERT_TRUE(level.ok()) << (level.errors().empty() ? "" : level.errors().front());
  ASSERT_TRUE(level.build(e));
  auto* net = e.find_component<VKT_LaneNetwork>();
  ASSERT_NE(net, nullptr);
  ASSERT_EQ(net->lanes.size(), 2u);
  EXPECT_EQ(net->lanes[0].next, std::vector<int>{1});
  EXPECT_EQ(net->lanes[1].next, std::vector<int>{0});
  EXPECT_EQ(net->lanes[0].junction, 0) << "c1 is the first junction entry";
  EXPECT_EQ(net->lanes[1].junction, 1);
  EXPECT_FLOAT_EQ(net->junctions[1].radius, 12.0f);
  EXPECT_FLOAT_EQ(net->lanes[1].speed_kmh, 30.0f);
  EXPECT_FLOAT_EQ(net->ZoneLimit({50, 0, 80}, 30.0f), 20.0f);
  const auto cars = e.find_all_with_tag("AICar");
  ASSERT_EQ(cars.size(), 2u);
  for (engine::SceneObject* c : cars) EXPECT_EQ(c->parent(), level.object("cars"));

  // A lane naming a lane that is not there refuses the level whole.
  engine::level::Level broken = engine::level::Level::parse(
      "living_broken.json", R"({"format": 1, "entries": [
        {"type": "lane", "id": "a", "points": [[0, 0], [10, 0]], "next": ["b"]}]})");
  EXPECT_FALSE(broken.ok());
}

}  // namespace

namespace {

// The night's lit windows on the city's real blocks: there are some (the blocks are "building"
// entries that the windows read), every pane lies whole on a wall of a block and on the grid the
// facade look draws its windows on by day (centred on a multiple of 3 m along the wall, 2.2 m +
// whole storeys of 3.2 m up), and the panes are not all one colour.
TEST(NightModeTest, TheLitWindowsSitOnTheDaysWindowGridOfTheCitysBlocks) {
  nlohmann::json city;
  std::string error;
  ASSERT_TRUE(engine::load_content_json("levels/open_world_city.json", city, error)) << error;
  struct Wall {
    float x0, x1, z0, z1, h;
  };
  std::vector<Wall> blocks;
  for (const auto& e : city["entries"])
    if (e.value("type", "") == "building") {
      const float x = e["at"][0], z = e["at"][1], w = e["footprint"][0], d = e["footprint"][1];
      blocks.push_back({x - w / 2, x + w / 2, z - d / 2, z + d / 2, e["height"]});
    }
  ASSERT_GT(blocks.size(), 100u);
  auto mesh = living_world::lit_window_mesh({"levels/open_world_city.json"}, 0.4f);
  ASSERT_GT(mesh->vertices.size(), 4000u);
  ASSERT_EQ(mesh->colors.size(), mesh->vertices.size());
  std::set<std::tuple<float, float, float>> tints;
  auto on_grid = [](float v, float step, float first) {
    const float k = (v - first) / step;
    return std::fabs(k - std::round(k)) < 1e-3f;
  };
  for (std::size_t q = 0; q + 3 < mesh->vertices.size(); q += 4) {
    const engine::Vec3 lo = glm::min(mesh->vertices[q], mesh->vertices[q + 2]);
    const engine::Vec3 hi = glm::max(mesh->vertices[q], mesh->vertices[q + 2]);
    const engine::Vec3 c = (lo + hi) * 0.5f;
    const bool along_x = hi.x - lo.x > hi.z - lo.z;  // a pane on a wall facing +-z
    ASSERT_TRUE(on_grid(along_x ? c.x : c.z, 3.0f, 0.0f)) << c.x << " " << c.z;
    ASSERT_TRUE(on_grid(c.y, 3.2f, 2.2f)) << c.y;
    const bool whole = std::any_of(blocks.begin(), blocks.end(), [&](const Wall& b) {
      return lo.x >= b.x0 - 0.05f && hi.x <= b.x1 + 0.05f && lo.z >= b.z0 - 0.05f && hi.z <= b.z1 + 0.05f &&
             hi.y <= b.h;
    });
    ASSERT_TRUE(whole) << "a pane off its wall at " << c.x << " " << c.y << " " << c.z;
    const engine::Vec4 t = mesh->colors[q];
    tints.insert({t.x, t.y, t.z});
  }
  EXPECT_GE(tints.size(), 4u);
}

}  // namespace
