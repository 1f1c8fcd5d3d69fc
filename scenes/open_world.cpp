// Scene 1: the open world. Its world is content/levels/open_world.json (a green plain with the
// city of two districts, the fuel station, the spawn point and the camera, and the activities of
// open_world_activities.json: races, cameras, coins, scenery, jumps, info, the circuit, which
// build their HUD parts on the canvas made here first, before the car that finds them); here are the chosen car (LoadCarSelected), its tuning
// (LoadStats) and plates (NumberPlate), and the HUD canvas "CanvasVKT" with the wallet, the HUD
// switch, the dashboard, the on-screen controls and the pause (scenes/pause_panel.h).

#include "scenes/open_world.h"

#include <string>

#include "activities/coins.h"
#include "activities/scenery.h"
#include "activities/speed_cameras.h"
#include "economy/money.h"
#include "engine/core/engine.h"
#include "engine/level/level.h"
#include "engine/physics/collider.h"
#include "engine/render/camera.h"
#include "engine/render/lighting.h"
#include "engine/render/particles.h"
#include "garage/load_car_selected.h"
#include "garage/load_stats.h"
#include "garage/number_plate.h"
#include "garage/select_car_final.h"
#include "scenes/car_factory.h"
#include "scenes/dashboard_hud.h"
#include "scenes/garage_cars.h"
#include "scenes/living_world.h"
#include "scenes/level_types.h"
#include "scenes/pause_panel.h"
#include "vkt/scene_kit.h"
#include "vehicle/car_controller.h"
#include "vehicle/car_recovery.h"
#include "vkt/car_camera.h"
#include "vkt/dashboard.h"
#include "vkt/mobile_controls.h"
#include "vkt/scene_manager.h"
#include "world/hide_canvas.h"
#include "world/mute_audi.h"
#include "world/open_level.h"
#include "world/pause_code.h"
#include "world/recovery.h"
#include "world/toggles.h"

using engine::Vec2;
using engine::Vec3;
using engine::Vec4;
namespace kit = scene_kit;

namespace {

// The world's car templates: the showroom's, driven by the player (the car wires itself to the
// HUD at its creation only when it is the player's).
engine::Template players_car(int n) {
  engine::Template t = garage_cars::car(n);
  if (!t) return t;
  return engine::Template{t.name, [build = t.build](engine::SceneObject& root) {
    build(root);
    if (auto* c = root.get_component<VKT_CarControllerV3>()) {
      c->playercontrolled = true;
      // The world's cars burn fuel (at the controller's rate, 0.07 l/s at 7000 rpm): a long
      // drive empties the tank and the station or the no-fuel panel fills it again.
      c->useFuelConsumption = true;
      // Idle for its first second in the world, then on its way.
      root.add_component<ResetCarController>();
    }
    // The activities the car carries through the world: coins, the speed-limit signs it shows,
    // the scenery offer it reads.
    root.add_component<Coins>();
    auto& gps = root.add_component<GPSTriggers>();
    auto sign = [](const char* name) -> engine::SceneObject* {
      auto all = engine::Engine::current().find_all(name, true);
      return all.empty() ? nullptr : all.front();
    };
    gps.Speed50 = sign("SignSpeed50");
    gps.Speed70 = sign("SignSpeed70");
    gps.Speed80 = sign("SignSpeed80");
    gps.NoSpeedLimit = sign("SignNoSpeedLimit");
    root.add_component<Triggers>();
    // Off the edge or on its roof, the car is put back on the road.
    root.add_component<CarRecovery>();
  }};
}

// The two fuel panels of the HUD, named after the car's fields and tagged as the car looks them
// up (the paid refill's tag is spelt "RefilPaid"). The car binds the three controls and hides both
// panels when it is created; the dashboard shows the no-fuel panel below 1 litre, the station
// shows the refill panel.
//   NoFuelPanel  screen centre: RefillPaid (1,000 $) and RefillAD (a rewarded video)
//   RefillPanel  top centre, clear of the no-fuel panel and narrow enough to leave the top row's
//                controls (pause, night, day, repair) and the cash display uncovered: refillbut
//                (free, at the station)
struct FuelPanels {
  engine::SceneObject* no_fuel = nullptr;
  engine::SceneObject* refill = nullptr;
};

FuelPanels fuel_panels(engine::SceneObject& hud) {
  FuelPanels p;
  auto& no_fuel = kit::panel("NoFuelPanel", hud, {0.5f, 0.5f}, {0, -40}, {820, 340}, kit::kPanel);
  no_fuel.set_tag("NoFuelPanel");
  kit::label("NoFuelTitle", no_fuel, {0.5f, 0}, {0, 24}, {760, 70}, "OUT OF FUEL", 54).bold = true;
  kit::label("NoFuelHint", no_fuel, {0.5f, 0}, {0, 96}, {760, 50}, "Fill the tank to drive on", 32).color =
      {0.8f, 0.82f, 0.86f, 1};
  // Dark print on the yellow of money, as on the cash display.
  auto& paid = kit::button("RefillPaid", no_fuel, {0, 1}, {30, -30}, {370, 120}, "", kit::kAccent, nullptr).object();
  paid.set_tag("RefilPaid");
  auto& price = kit::label("RefillPaidText", paid, {0.5f, 0.5f}, {0, 0}, {370, 120}, "REFILL 1,000 $", 34);
  price.bold = true;
  price.color = {0.08f, 0.08f, 0.1f, 1};
  kit::button("RefillAD", no_fuel, {1, 1}, {-30, -30}, {370, 120}, "WATCH VIDEO TO REFILL", kit::kBlue, nullptr, 28)
      .object()
      .set_tag("RefillAD");
  p.no_fuel = &no_fuel;

  auto& refill = kit::panel("RefillPanel", hud, {0.5f, 0}, {0, 40}, {480, 230}, kit::kPanel);
  refill.set_tag("RefillPanel");
  kit::label("RefillTitle", refill, {0.5f, 0}, {0, 18}, {440, 60}, "FUEL STATION", 44).bold = true;
  kit::button("refillbut", refill, {0.5f, 1}, {0, -24}, {420, 110}, "FILL UP - FREE", kit::kGo, nullptr, 36)
      .object()
      .set_tag("refillbut");
  p.refill = &refill;
  return p;
}

}  // namespace

void build_open_world(engine::Engine& e) {
  // The world itself is data: sky, sun, ground, roads, blocks, the fuel station, the spawn point
  // and the camera. Read and checked whole first: a refused level builds nothing of the scene.
  register_game_level_types();
  engine::level::Level world = engine::level::Level::read("open_world.json");
  world.require("spawn", "marker");
  world.require("camera", "camera");
  if (!world.ok()) return world.refuse(e);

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
  build_dashboard(hud);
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
  // The handling switch under the cash: the car shows one of the two at a time. Each names the
  // mode that is on, in that mode's colour, and what a tap turns it to: "DriftMode" (the control
  // that turns drift on) shows while grip is on.
  auto mode_switch = [&](const char* name, const char* on, const char* tap, Vec4 colour) -> engine::Button& {
    auto& b = kit::button(name, hud, {1, 0}, {-30, 126}, {220, 72}, "", colour, nullptr);
    b.object().set_tag(name);
    kit::label(std::string(name) + "Text", b.object(), {0.5f, 0.5f}, {0, -10}, {220, 40}, on, 30).bold = true;
    kit::label(std::string(name) + "Hint", b.object(), {0.5f, 0.5f}, {0, 19}, {220, 26}, tap, 20);
    return b;
  };
  mode_switch("DriftMode", "GRIP ON", "tap: DRIFT", kit::kBlue);
  mode_switch("GripMode", "DRIFT ON", "tap: GRIP", kit::kAccent);
  // The races and the drift offer hold the handbrake through the pedal itself.
  mobile.handbrakeButton->object().set_tag("Handbrakebutton");

  hud.add_component<HideCanvas>();
  // The level's fuel station shows the refill panel; it finds it by name once the HUD is built.
  const FuelPanels fuel = fuel_panels(hud);
  hud.get_component<VKT_Dashboard>()->NoFuelPanel = fuel.no_fuel;

  world.build(e);
  engine::SceneObject* spawn = world.object("spawn");
  spawn->add_component<RecoveryPoint>();  // where a car off the world is put back
  auto& manager = e.create_object("VKTSceneManager");
  manager.add_component<VKT_SceneManager>();
  world.object("camera")->add_component<VKT_CarCamera>();  // the scene manager points it at the player's car
  // The follow camera circles the car for two seconds before it follows it.
  engine::SceneObject& cam = *world.object("camera");
  cam.set_tag("Camera");
  cam.get_component<VKT_CarCamera>()->MenuCam = true;
  cam.add_component<Titi_Deactivatebool>().Cam = &cam;
  // Day and night and repair: the level's NightMode and RepairCar, bound to the HUD's controls.
  living_world::add_hud_controls(hud);

  // The scene's flow: the pause (its panel comes last, over the rest of the HUD) and the sound.
  auto& flow = e.create_object("SceneFlow");
  auto& pause = flow.add_component<PauseCode>();
  flow.add_component<MuteAudi>();

  // A world started directly (not from the menu) has no carrier yet: it gets the one the menu
  // would have made, holding vehicle 1, so that it spawns what the menu would have spawned.
  if (!e.find_with_tag("SelectCarFinal")) {
    auto& carrier = e.create_object("SelectCarFinal");
    carrier.set_tag("SelectCarFinal");
    carrier.add_component<SelectCarFinal>().SelectCarFinalInt = 1;
  }

  // The chosen car, then the components that look for it.
  auto& loader_obj = e.create_object("CarLoader");
  auto& loader = loader_obj.add_component<LoadCarSelected>();
  for (int n = 1; n <= 15; ++n) loader.Vehicle[n] = players_car(n);
  loader.SpawnCar = spawn;
  auto& tuning = e.create_object("TuningLoader");
  tuning.add_component<LoadStats>();
  auto& plates = e.create_object("NumberPlate");
  plates.add_component<NumberPlate>();
  // The way back to the menu finds the car spawned above; the pause panel holds it.
  auto& level = flow.add_component<OpenLevel>();
  build_pause_panel(hud, options, pause, level);
}
