// The scene-flow components on the real scenes: the listener volume by scene, the HUD switch and
// the links' addresses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/mixer.h"
#include "engine/core/engine.h"
#include "engine/platform/open_url.h"
#include "scenes/garage_cars.h"
#include "scenes/scene_list.h"
#include "garage/select_car_final.h"
#include "world/hide_canvas.h"
#include "world/links.h"
#include "vehicle/car_controller.h"
#include "vkt/dashboard.h"
#include "vkt/mobile_controls.h"
#include "vkt/settings.h"
#include "engine/ui/widgets.h"
#include "tests/support/ui_layout.h"

namespace {

TEST(SceneFlow, TheMenuIsSilentAndTheWorldsAreNot) {
  register_game_scenes();
  engine::Engine e;
  for (int scene : {0, 1, 0, 2}) {
    ASSERT_TRUE(e.load_scene_now(scene));
    e.frame(1.0f / 60);
    EXPECT_FLOAT_EQ(engine::listener_volume(), scene == 0 ? 0.0f : 1.0f) << "scene " << scene;
  }
}

// The open world started directly (`--scene 1` on a fresh save) spawns vehicle 1, as the menu
// would have; a later visit to the menu keeps one carrier, and the world then spawns the choice.
TEST(SceneFlow, AWorldStartedDirectlySpawnsVehicleOne) {
  register_game_scenes();
  engine::Engine e;
  ASSERT_TRUE(e.load_scene_now(1));
  e.frame(1.0f / 60);
  ASSERT_EQ(e.find_all_with_tag("Player").size(), 1u);
  auto* car = e.find_with_tag("Player")->get_component<VKT_CarControllerV3>();
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(e.find_with_tag("Player")->name(), garage_cars::car(1).name);
  ASSERT_TRUE(e.load_scene_now(0));
  e.frame(1.0f / 60);
  EXPECT_EQ(e.find_all_with_tag("SelectCarFinal").size(), 1u);
  e.find_component<SelectCarFinal>()->SelectCarFinalInt = 5;
  ASSERT_TRUE(e.load_scene_now(1));
  e.frame(1.0f / 60);
  ASSERT_EQ(e.find_all_with_tag("Player").size(), 1u);
  EXPECT_EQ(e.find_with_tag("Player")->name(), garage_cars::car(5).name);
}

// The fuel panels show while the player drives on: neither covers a control of the HUD's top row
// or the cash display, and they do not cover each other (a car out of fuel that rolls into the
// station shows both).
TEST(SceneFlow, TheFuelPanelsLeaveTheHudControlsUncovered) {
  register_game_scenes();
  engine::Engine e;
  ASSERT_TRUE(e.load_scene_now(1));
  e.frame(1.0f / 60);
  using ui_layout::overlap;
  using ui_layout::rect_of;
  for (const char* panel : {"RefillPanel", "NoFuelPanel"})
    for (const char* control : {"Pause", "SetNight", "SetDay", "RepairTheCar", "CashPanel"})
      EXPECT_FALSE(overlap(rect_of(e, panel), rect_of(e, control))) << panel << " covers " << control;
  EXPECT_FALSE(overlap(rect_of(e, "RefillPanel"), rect_of(e, "NoFuelPanel")));
}

// The HUD switch on a canvas of its own: the three tagged objects, and the package's controls and
// dashboard display on the canvas itself. A dashboard on another object is not the canvas's and
// stays as it is.
TEST(SceneFlow, TheHudSwitchActsOnTheTaggedObjectsAndTheCanvasComponents) {
  engine::Engine e;
  auto& canvas = e.create_object("CanvasVKT");
  canvas.add_component<engine::Canvas>();
  canvas.add_component<engine::RectPlacement>().stretch();
  auto& controls = canvas.add_component<VKT_MobileControls>();
  auto& display = canvas.add_component<VKT_Dashboard>();
  std::vector<engine::SceneObject*> parts;
  for (const char* tag : {"OptionsButton", "Dashboard", "ControllerBut"}) {
    auto& o = e.create_object(tag, &canvas);
    o.set_tag(tag);
    parts.push_back(&o);
  }
  auto& other = e.create_object("SpareDashboard", &canvas);
  auto& other_display = other.add_component<VKT_Dashboard>();
  auto& h = canvas.add_component<HideCanvas>();
  e.frame(1.0f / 60);  // on_start finds the tagged objects
  ASSERT_EQ(h.dashboard(), parts[1]);

  h.HideTheCanvas();
  for (auto* o : parts) EXPECT_FALSE(o->active_self()) << o->name();
  EXPECT_FALSE(controls.enabled());
  EXPECT_FALSE(display.enabled());
  EXPECT_TRUE(other_display.enabled());
  EXPECT_TRUE(other.active_self());

  h.ShowCanvas();
  for (auto* o : parts) EXPECT_TRUE(o->active_self()) << o->name();
  EXPECT_TRUE(controls.enabled());
  EXPECT_TRUE(display.enabled());
}

// On the open world: the switch sits on the HUD canvas with the package's components, hiding
// takes the dashboard's readings off the screen, and hiding twice then showing once shows it all.
TEST(SceneFlow, HidingTwiceAndShowingOnceLeavesTheHudShown) {
  register_game_scenes();
  engine::Engine e;
  ASSERT_TRUE(e.load_scene_now(1));
  e.frame(1.0f / 60);
  engine::SceneObject* canvas = e.find_with_tag("CanvasVKT");
  ASSERT_NE(canvas, nullptr);
  HideCanvas* h = canvas->get_component<HideCanvas>();
  auto* controls = canvas->get_component<VKT_MobileControls>();
  auto* display = canvas->get_component<VKT_Dashboard>();
  ASSERT_NE(h, nullptr);
  ASSERT_NE(controls, nullptr);
  ASSERT_NE(display, nullptr);
  ASSERT_NE(display->speedText, nullptr);
  EXPECT_TRUE(display->speedText->object().active_in_hierarchy());

  h->HideTheCanvas();
  EXPECT_EQ(e.find_with_tag("Dashboard"), nullptr);
  EXPECT_FALSE(controls->enabled());
  EXPECT_FALSE(display->enabled());
  EXPECT_FALSE(display->speedText->object().active_in_hierarchy()) << "the readings stay on screen";
  h->HideTheCanvas();
  h->ShowCanvas();
  for (const char* tag : {"OptionsButton", "Dashboard", "ControllerBut"}) EXPECT_NE(e.find_with_tag(tag), nullptr) << tag;
  EXPECT_TRUE(controls->enabled());
  EXPECT_TRUE(display->enabled());
  EXPECT_TRUE(display->speedText->object().active_in_hierarchy());
}

// On a desktop the on-screen pedals stay hidden frame after frame and write nothing; asked for
// (the "touchcontrols" setting) they show at the next frame and, with the mobile controller, drive.
TEST(SceneFlow, HiddenOnScreenPedalsComeBackWhenAskedFor) {
  register_game_scenes();
  engine::Engine e;
  ASSERT_TRUE(e.load_scene_now(1));
  for (int i = 0; i < 90; ++i) e.frame(1.0f / 60);  // the car's first second is idle
  auto* controls = e.find_with_tag("CanvasVKT")->get_component<VKT_MobileControls>();
  ASSERT_NE(controls, nullptr);
  engine::Button* gas = controls->gasButton.get();
  ASSERT_NE(gas, nullptr);
  EXPECT_FALSE(controls->shown());
  EXPECT_FALSE(gas->object().active_self());
  auto* car = e.find_with_tag("Player")->get_component<VKT_CarControllerV3>();
  ASSERT_NE(car, nullptr);

  e.prefs().set_int("touchcontrols", 1);
  e.frame(1.0f / 60);
  EXPECT_TRUE(controls->shown());
  EXPECT_TRUE(gas->object().active_self());
  const auto saved = VKTSettings::Instance().controllerType;
  VKTSettings::Instance().controllerType = VKTSettings::ControllerType::Mobile;
  gas->pressed = true;
  for (int i = 0; i < 30; ++i) e.frame(1.0f / 60);
  EXPECT_GT(car->gasInput, 0.9f);
  VKTSettings::Instance().controllerType = saved;
  gas->pressed = false;
  e.prefs().set_int("touchcontrols", 0);
}

// The world's car is the player's: it wires the HUD, starting in grip with the drift button
// shown, and the dashboard reads it.
TEST(SceneFlow, TheWorldCarStartsWithTheDriftButtonShown) {
  register_game_scenes();
  engine::Engine e;
  ASSERT_TRUE(e.load_scene_now(0));  // the menu leaves the carrier with vehicle 1
  e.frame(1.0f / 60);
  ASSERT_TRUE(e.load_scene_now(1));
  for (int i = 0; i < 3; ++i) e.frame(1.0f / 60);
  engine::SceneObject* car = e.find_with_tag("Player");
  ASSERT_NE(car, nullptr);
  auto* c = car->get_component<VKT_CarControllerV3>();
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->playercontrolled);
  engine::SceneObject* drift = e.find("DriftMode");
  ASSERT_NE(drift, nullptr);
  EXPECT_EQ(e.find("GripMode"), nullptr) << "the grip button shows at start";
  drift->get_component<engine::Button>()->click();
  EXPECT_FALSE(c->TCS);
  EXPECT_FALSE(drift->active_self());
  engine::SceneObject* grip = e.find("GripMode");
  ASSERT_NE(grip, nullptr);
  grip->get_component<engine::Button>()->click();
  EXPECT_TRUE(c->TCS);
  EXPECT_TRUE(drift->active_self());
  EXPECT_FALSE(grip->active_self());
  auto* display = e.find_with_tag("CanvasVKT")->get_component<VKT_Dashboard>();
  EXPECT_EQ(display->car.get(), static_cast<VKT_CarState*>(c));
}

TEST(SceneFlow, LinksOpenTheirSettingsAddressesOnly) {
  register_game_scenes();
  std::vector<std::string> opened;
  engine::set_url_opener([&](const std::string& u) { opened.push_back(u); });
  engine::Engine e;
  ASSERT_TRUE(e.load_scene_now(0));
  Links* l = e.find_component<Links>();
  ASSERT_NE(l, nullptr);
  l->YTBLink();
  l->PrivacyPolicy();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].rfind("https://", 0), 0u);
}

}  // namespace

namespace {
TEST(SceneFlow, AHostileAddressIsRefused) {
  std::vector<std::string> opened;
  engine::set_url_opener([&](const std::string& u) { opened.push_back(u); });
  engine::Engine e;
  auto& o = e.create_object("Links");
  o.set_active(false);
  Links& l = o.add_component<Links>();
  l.social = "file:///etc/passwd; rm -rf ~";
  l.FBLink();
  EXPECT_TRUE(opened.empty());
}
}  // namespace
