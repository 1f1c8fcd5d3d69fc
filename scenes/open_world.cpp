// Scene 1: the first open world. A green plain with a grid of roads and city blocks, the spawn
// point, the chosen car (LoadCarSelected), its tuning (LoadStats) and plates (NumberPlate), and
// the HUD canvas "CanvasVKT" with the wallet, the HUD switch, the dashboard, the on-screen
// controls and the pause controls. The activities' objects that the player car looks up by tag
// at its creation stand here as placeholders until the activities fill them.

#include "scenes/open_world.h"

#include <string>

#include "economy/money.h"
#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/render/camera.h"
#include "engine/render/lighting.h"
#include "garage/load_car_selected.h"
#include "garage/load_stats.h"
#include "garage/number_plate.h"
#include "scenes/garage_cars.h"
#include "scenes/scene_kit.h"
#include "vehicle/car_controller.h"
#include "vkt/car_camera.h"
#include "vkt/dashboard.h"
#include "vkt/mobile_controls.h"
#include "vkt/scene_manager.h"
#include "world/hide_canvas.h"
#include "world/mute_audi.h"
#include "world/open_level.h"
#include "world/pause_code.h"

using engine::Vec2;
using engine::Vec3;
using engine::Vec4;
namespace kit = scene_kit;

namespace {

// Points the follow camera at the player's car when nothing else has (a car without a controller
// never announces itself to the scene manager).
class FollowPlayer : public engine::Behaviour {
 public:
  void on_frame() override {
    auto* cam = get_component<VKT_CarCamera>();
    if (!cam || cam->target) return;
    if (engine::SceneObject* p = engine::find_with_tag("Player")) cam->SetTarget(p);
  }
};

// Moves the dashboard display's widgets under `target` once the display has made them (it makes
// them under its own object, the canvas), so that the HUD's "Dashboard" object is what shows
// them and deactivating it hides them.
class DashboardUnder : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> target;
  void on_create() override {
    auto* dash = get_component<VKT_Dashboard>();
    engine::SceneObject* to = target.get();
    if (!dash || !to || !dash->speedText) return;
    engine::SceneObject* root = &dash->speedText->object();
    while (root->parent() && root->parent() != &object()) root = root->parent();
    if (root->parent() == &object()) root->node().set_parent(&to->node(), false);
  }
};

// Gives the dashboard display the player's car to read, once the car exists.
class DashboardFollowsPlayer : public engine::Behaviour {
 public:
  void on_frame() override {
    auto* dash = get_component<VKT_Dashboard>();
    if (!dash || dash->car) return;
    if (engine::SceneObject* p = engine::find_with_tag("Player"))
      if (auto* c = p->get_component<VKT_CarControllerV3>()) dash->car = c;
  }
};

// The world's car templates: the showroom's, driven by the player (the car wires itself to the
// HUD at its creation only when it is the player's).
engine::Template players_car(int n) {
  engine::Template t = garage_cars::car(n);
  if (!t) return t;
  return engine::Template{t.name, [build = t.build](engine::SceneObject& root) {
    build(root);
    if (auto* c = root.get_component<VKT_CarControllerV3>()) c->playercontrolled = true;
  }};
}

void sky_and_sun(engine::Engine& e) {
  auto& L = e.lighting();
  L.sky = engine::Material::make("sky", {0.72f, 0.82f, 0.93f, 1}, engine::MaterialLook::Sky);
  L.sky->emission = {0.30f, 0.52f, 0.86f};
  L.fog = true;
  L.ambient_intensity = 1.0f;
  auto& sun = e.create_object("Sun");
  auto& l = sun.add_component<engine::Light>();
  l.intensity = 1.1f;
  l.shadows = true;
  sun.node().set_euler_angles({50, -35, 0});
}

void ground(engine::SceneObject*& spawn_out, float half) {
  auto grass = engine::Material::make("grass", {0.33f, 0.55f, 0.27f, 1});
  auto& g = kit::box("Ground", nullptr, {0, -0.5f, 0}, {half * 2, 1, half * 2}, grass);
  g.add_component<engine::BoxCollider>(Vec3{1, 1, 1});
  auto& spawn = engine::create_object("SpawnCar");
  spawn.node().set_position({40, 0.6f, 0});  // on the north-south road east of the centre block
  spawn_out = &spawn;
}

void city(float half) {
  auto asphalt = engine::Material::make("asphalt", {0.16f, 0.17f, 0.19f, 1});
  auto line = engine::Material::make("road line", {0.95f, 0.95f, 0.9f, 1});
  auto pavement = engine::Material::make("pavement", {0.62f, 0.62f, 0.6f, 1});
  const Vec4 block_colours[] = {{0.80f, 0.74f, 0.62f, 1}, {0.55f, 0.62f, 0.72f, 1}, {0.78f, 0.50f, 0.42f, 1},
                                {0.66f, 0.68f, 0.70f, 1}, {0.90f, 0.86f, 0.78f, 1}};
  std::shared_ptr<engine::Material> blocks[5];
  for (int i = 0; i < 5; ++i) blocks[i] = engine::Material::make("building", block_colours[i]);
  auto& roads = engine::create_object("Roads");
  const float spacing = 80.0f;
  for (float c = -half + 40; c <= half - 40; c += spacing) {
    kit::box("RoadX", &roads, {0, 0.01f, c}, {half * 2, 0.02f, 12}, asphalt);
    kit::box("RoadZ", &roads, {c, 0.012f, 0}, {12, 0.02f, half * 2}, asphalt);
    for (float d = -half; d < half; d += 8) {
      kit::box("LineX", &roads, {d, 0.025f, c}, {3.5f, 0.01f, 0.25f}, line);
      kit::box("LineZ", &roads, {c, 0.026f, d}, {0.25f, 0.01f, 3.5f}, line);
    }
  }
  auto& town = engine::create_object("Blocks");
  int k = 0;
  for (float x = -half + 80; x < half - 40; x += spacing)
    for (float z = -half + 80; z < half - 40; z += spacing) {
      const Vec3 centre{x, 0, z};
      kit::box("Pavement", &town, centre + Vec3{0, 0.08f, 0}, {64, 0.16f, 64}, pavement);
      for (int q = 0; q < 4; ++q) {
        const float h = 8.0f + static_cast<float>((k * 37 + q * 11) % 28);
        const Vec3 at = centre + Vec3{(q % 2 ? 15.0f : -15.0f), h * 0.5f, (q / 2 ? 15.0f : -15.0f)};
        auto& b = kit::box("Building", &town, at, {24, h, 24}, blocks[(k + q) % 5]);
        b.add_component<engine::BoxCollider>(Vec3{1, 1, 1});
      }
      ++k;
    }
}

// Objects the player car finds by tag when it is created.
void activity_placeholders(engine::SceneObject& hud) {
  auto tagged = [](const std::string& tag, engine::SceneObject* parent) -> engine::SceneObject& {
    auto& o = engine::create_object(tag, parent);
    o.set_tag(tag);
    return o;
  };
  auto tagged_button = [](const std::string& tag, engine::SceneObject& parent) -> engine::SceneObject& {
    auto& o = engine::create_object(tag, &parent);
    o.set_tag(tag);
    o.add_component<engine::RectPlacement>().place({0.5f, 0.5f}, {0, 0}, {10, 10});
    o.add_component<engine::Button>().interactable = false;
    return o;
  };
  auto& world = engine::create_object("Activities");
  tagged("DriftIcon", &world);
  tagged("AICars", &world);
  for (int n = 1; n <= 5; ++n) {
    const std::string N = std::to_string(n);
    tagged("Race" + N + "Icon", &world);
    tagged("Race" + N + "Triggers", &world);
    for (const char* c : {"Cam1Race", "Cam2Race", "Cam3Race"}) tagged(c + N, &world);
    auto& p = tagged("Race" + N + "Panel", &hud);
    tagged_button("Race" + N + "Accept", p);
    tagged("Race" + N + "Finished", &hud);
    tagged("Race" + N + "Start", &hud);
    tagged("Race" + N + "Failed", &hud);
  }
  for (const char* t : {"timeleft", "FlashScreenWhite", "CameraSpeedText", "Notenoughspdtext", "StartCounter",
                        "NoFuelPanel", "RefilPaid", "RefillAD", "RefillPanel"})
    tagged(t, &hud);
  auto& dp = tagged("DriftPanel", &hud);
  tagged_button("driftaccept", dp);
  tagged_button("refillbut", hud);
}

}  // namespace

void build_open_world(engine::Engine& e) {
  sky_and_sun(e);
  engine::SceneObject* spawn = nullptr;
  ground(spawn, 400.0f);
  city(400.0f);

  auto& manager = e.create_object("VKTSceneManager");
  manager.add_component<VKT_SceneManager>();
  auto& cam = e.create_object("Main Camera");
  cam.add_component<engine::Camera>().far_clip = 1200.0f;
  cam.node().set_position({0, 4, -9});
  cam.add_component<VKT_CarCamera>();
  cam.add_component<FollowPlayer>();

  // The HUD canvas comes before the car: the car wires itself to the HUD at its creation.
  auto& hud = kit::canvas("CanvasVKT", 10);
  hud.set_tag("CanvasVKT");
  auto& money = hud.add_component<Money>();
  auto& cash_panel = kit::panel("CashPanel", hud, {1, 0}, {-30, 30}, {360, 80}, kit::kPanel);
  auto& cash_text = kit::label("Cashtext", cash_panel, {0.5f, 0.5f}, {0, 0}, {320, 66}, "0 $", 44,
                               engine::TextLabel::Align::Right);
  cash_text.color = kit::kAccent;
  cash_text.bold = true;
  money.Cashtext = &cash_text;

  // Options (with the pause control), dashboard and on-screen controls: the three HUD parts that
  // cut-scenes hide. The package's components that drive them sit on the canvas itself, where
  // HideCanvas switches them off; the widgets they work on live under the three tagged objects.
  hud.add_component<engine::RectPlacement>().stretch();  // the canvas spans the screen
  auto& options = kit::panel("OptionsButton", hud, {0, 0}, {30, 30}, {150, 90}, {0, 0, 0, 0});
  options.set_tag("OptionsButton");
  auto& dash_obj = engine::create_object("Dashboard", &hud);
  dash_obj.set_tag("Dashboard");
  dash_obj.add_component<engine::RectPlacement>().place({0.5f, 1}, {0, -30}, {420, 250});
  hud.add_component<VKT_Dashboard>();
  hud.add_component<DashboardUnder>().target = &dash_obj;
  hud.add_component<DashboardFollowsPlayer>();
  auto& controls = engine::create_object("ControllerBut", &hud);
  controls.set_tag("ControllerBut");
  controls.add_component<engine::RectPlacement>().stretch();
  auto& mobile = hud.add_component<VKT_MobileControls>();
  auto pedal = [&](const char* name, Vec2 anchor, Vec2 offset, Vec2 size, const char* caption, float font) {
    auto& b = kit::button(name, controls, anchor, offset, size, caption, {0.1f, 0.12f, 0.16f, 0.6f}, nullptr, font);
    return engine::Ref<engine::Button>(b);
  };
  mobile.leftButton = pedal("SteerLeft", {0, 1}, {40, -40}, {170, 170}, "<", 64);
  mobile.rightButton = pedal("SteerRight", {0, 1}, {230, -40}, {170, 170}, ">", 64);
  mobile.brakeButton = pedal("BrakePedal", {1, 1}, {-230, -40}, {170, 200}, "BRAKE", 34);
  mobile.gasButton = pedal("GasPedal", {1, 1}, {-40, -40}, {170, 240}, "GAS", 40);
  mobile.handbrakeButton = pedal("HandbrakePedal", {1, 1}, {-420, -40}, {170, 120}, "HB", 36);
  // The handling switch under the cash: the car shows one of the two at a time (drift first).
  auto& drift = kit::button("DriftMode", hud, {1, 0}, {-30, 126}, {220, 70}, "DRIFT", kit::kAccent, nullptr, 32);
  drift.object().set_tag("DriftMode");
  auto& grip = kit::button("GripMode", hud, {1, 0}, {-30, 126}, {220, 70}, "GRIP", kit::kBlue, nullptr, 32);
  grip.object().set_tag("GripMode");
  auto& handbrake_tag = engine::create_object("Handbrakebutton", &controls);
  handbrake_tag.set_tag("Handbrakebutton");

  hud.add_component<HideCanvas>();
  activity_placeholders(hud);
  hud.get_component<VKT_Dashboard>()->NoFuelPanel = engine::find_with_tag("NoFuelPanel");

  // Pause: the pause control on the options, and a panel with resume and back to the menu.
  auto& flow = e.create_object("SceneFlow");
  auto& pause = flow.add_component<PauseCode>();
  flow.add_component<MuteAudi>();
  engine::Ref<PauseCode> pr(pause);
  auto& pause_panel = kit::panel("PausePanel", hud, {0.5f, 0.5f}, {0, 0}, {620, 360}, {0.05f, 0.06f, 0.09f, 0.92f});
  kit::label("PausedText", pause_panel, {0.5f, 0}, {0, 30}, {560, 70}, "PAUSED", 56).bold = true;
  engine::Ref<engine::SceneObject> ppr(pause_panel);
  kit::button("Pause", options, {0.5f, 0.5f}, {0, 0}, {150, 90}, "II", kit::kNeutral, [pr, ppr] {
    if (pr) pr->Paused();
    if (ppr) ppr->set_active(true);
  }, 46);
  kit::button("Resume", pause_panel, {0.5f, 1}, {-150, -40}, {260, 90}, "RESUME", kit::kGo, [pr, ppr] {
    if (pr) pr->Resume();
    if (ppr) ppr->set_active(false);
  }, 34);
  pause_panel.set_active(false);

  // The chosen car, then the components that look for it.
  auto& loader_obj = e.create_object("CarLoader");
  auto& loader = loader_obj.add_component<LoadCarSelected>();
  for (int n = 1; n <= 15; ++n) loader.Vehicle[n] = players_car(n);
  loader.SpawnCar = spawn;
  auto& tuning = e.create_object("TuningLoader");
  tuning.add_component<LoadStats>();
  auto& plates = e.create_object("NumberPlate");
  plates.add_component<NumberPlate>();
  auto& level = flow.add_component<OpenLevel>();
  engine::Ref<OpenLevel> lr(level);
  kit::button("BackMainMenu", pause_panel, {0.5f, 1}, {150, -40}, {260, 90}, "MENU", kit::kDanger,
              [lr] { if (lr) lr->BackMainMenu(); }, 34);
}

void build_online_world(engine::Engine& e) {
  sky_and_sun(e);
  engine::SceneObject* spawn = nullptr;
  ground(spawn, 200.0f);
  auto& cam = e.create_object("Main Camera");
  cam.add_component<engine::Camera>();
  cam.node().set_position({0, 6, -14});
  cam.node().look_at({0, 0, 0});
  auto& flow = e.create_object("SceneFlow");
  flow.add_component<PauseCode>();
  flow.add_component<MuteAudi>();
  auto& level = flow.add_component<OpenLevel>();
  engine::Ref<OpenLevel> lr(level);
  auto& ui = kit::canvas("OnlineCanvas");
  kit::label("RoomText", ui, {0.5f, 0}, {0, 40}, {900, 70}, "ONLINE ROOM", 48).bold = true;
  kit::button("BackMainMenu", ui, {0, 0}, {30, 30}, {240, 80}, "MENU", kit::kDanger,
              [lr] { if (lr) lr->BackMainMenu(); }, 32);
}
