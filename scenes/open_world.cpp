// Scene 1: the first open world. A green plain with a grid of roads and city blocks, the spawn
// point, the chosen car (LoadCarSelected), its tuning (LoadStats) and plates (NumberPlate), and
// the HUD canvas "CanvasVKT" with the wallet, the HUD switch, the dashboard, the on-screen
// controls and the pause controls. The activities' objects that the player car looks up by tag
// at its creation stand here as placeholders until the activities fill them.

#include "scenes/open_world.h"

#include <string>
#include <tuple>

#include "economy/fuel_station.h"
#include "economy/money.h"
#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/render/camera.h"
#include "engine/render/lighting.h"
#include "engine/render/particles.h"
#include "garage/load_car_selected.h"
#include "garage/load_stats.h"
#include "garage/number_plate.h"
#include "garage/select_car_final.h"
#include "scenes/garage_cars.h"
#include "scenes/scene_kit.h"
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

using engine::Vec2;
using engine::Vec3;
using engine::Vec4;
namespace kit = scene_kit;

namespace {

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
    if (auto* c = root.get_component<VKT_CarControllerV3>()) {
      c->playercontrolled = true;
      // The world's cars burn fuel (at the controller's rate, 0.07 l/s at 7000 rpm): a long
      // drive empties the tank and the station or the no-fuel panel fills it again.
      c->useFuelConsumption = true;
    }
    // Off the edge or on its roof, the car is put back on the road.
    root.add_component<CarRecovery>();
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
  spawn.add_component<RecoveryPoint>();
  // In the northbound lane of the north-south road east of the centre block, the fuel station
  // 53 m ahead on the right.
  spawn.node().set_position({43, 0.6f, 0});
  spawn_out = &spawn;
}

// A rectangle of the ground seen from above, x0..x1 by z0..z1 (metres).
struct Lot {
  float x0, x1, z0, z1;
  bool overlaps(Vec3 centre, float half_x, float half_z) const {
    return centre.x + half_x > x0 && centre.x - half_x < x1 && centre.z + half_z > z0 && centre.z - half_z < z1;
  }
};

// The fuel station's lot: the south-west corner of the block north-east of the spawn, by the
// north-south road the car starts on, 53 m ahead of it. No building stands there.
constexpr Lot kStationLot{48, 78, 52, 78};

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
        if (kStationLot.overlaps(at, 12, 12)) continue;
        auto& b = kit::box("Building", &town, at, {24, h, 24}, blocks[(k + q) % 5]);
        b.add_component<engine::BoxCollider>(Vec3{1, 1, 1});
      }
      ++k;
    }
}

// The fuel station on its lot by the road: a concrete forecourt, a pump island with two pumps
// under a canopy on two pillars, a kiosk behind, and a "FUEL" sign facing the traffic from the
// spawn. The trigger volume "FuelStation" takes in the forecourt and the road's kerb lane in front
// of it (x 40..62), so a car pulling over by the pumps is in the station; driving in shows
// `refill_panel`, driving out hides it.
void fuel_station(engine::SceneObject& refill_panel) {
  const Lot& lot = kStationLot;
  auto concrete = engine::Material::make("forecourt", {0.74f, 0.74f, 0.71f, 1});
  auto white = engine::Material::make("canopy", {0.94f, 0.94f, 0.92f, 1});
  auto brand = engine::Material::make("station red", {0.82f, 0.12f, 0.10f, 1});
  auto dark = engine::Material::make("pump display", {0.08f, 0.09f, 0.11f, 1});
  auto glass = engine::Material::make("kiosk glass", {0.45f, 0.62f, 0.72f, 1});
  const float mid_z = (lot.z0 + lot.z1) * 0.5f;  // 65
  auto solid = [](engine::SceneObject& o) { o.add_component<engine::BoxCollider>(Vec3{1, 1, 1}); };

  auto& station = engine::create_object("Station");
  // Drawn just above the block's pavement (top 0.16 m); like the roads and pavements it carries
  // no collider, so the wheels roll on over the ground.
  kit::box("Forecourt", &station, {(lot.x0 - 2 + lot.x1) * 0.5f, 0.175f, mid_z},
           {lot.x1 - lot.x0 + 2, 0.03f, lot.z1 - lot.z0}, concrete);
  // The pump island by the kerb, the pumps on it, the canopy over it and the kerb lane.
  const float island_x = 51.0f;
  solid(kit::box("PumpIsland", &station, {island_x, 0.2f, mid_z}, {1.8f, 0.4f, 12}, concrete));
  for (float dz : {-3.0f, 3.0f}) {
    auto& pump = kit::box("Pump", &station, {island_x, 1.3f, mid_z + dz}, {0.9f, 1.8f, 0.8f}, brand);
    solid(pump);
    for (float side : {-1.0f, 1.0f})
      kit::box("PumpDisplay", &pump, {side * 0.51f, 0.18f, 0}, {0.02f, 0.3f, 0.6f}, dark);
  }
  for (float dz : {-7.0f, 7.0f})
    solid(kit::box("CanopyPillar", &station, {island_x, 2.6f, mid_z + dz}, {0.5f, 4.8f, 0.5f}, white));
  kit::box("Canopy", &station, {island_x, 5.25f, mid_z}, {14, 0.5f, 20}, white);
  kit::box("CanopyTrim", &station, {island_x, 4.85f, mid_z}, {14.2f, 0.3f, 20.2f}, brand);
  auto& kiosk = kit::box("Kiosk", &station, {lot.x1 - 6, 2, mid_z}, {8, 4, 12}, white);
  solid(kiosk);
  kit::box("KioskWindow", &station, {lot.x1 - 10.02f, 1.9f, mid_z}, {0.05f, 1.8f, 9}, glass);
  kit::box("KioskRoof", &station, {lot.x1 - 6, 4.1f, mid_z}, {8.4f, 0.25f, 12.4f}, brand);
  // The sign at the lot's south corner by the kerb, its face to the cars coming from the spawn.
  auto& sign = kit::box("SignPole", &station, {lot.x0 + 0.6f, 2.5f, lot.z0 + 0.6f}, {0.3f, 5, 0.3f}, white);
  solid(sign);
  kit::box("SignBoard", &station, {lot.x0 + 0.6f, 5.4f, lot.z0 + 0.6f}, {2.6f, 1.2f, 0.2f}, brand);
  for (auto [name, at, yaw] : {std::tuple{"SignText", Vec3{lot.x0 + 0.6f, 5.25f, lot.z0 + 0.48f}, 180.0f},
                               std::tuple{"CanopyText", Vec3{island_x - 7.12f, 5.1f, mid_z}, -90.0f}}) {
    auto& t = engine::create_object(name, &station);
    t.node().set_position(at);
    t.node().set_euler_angles({0, yaw, 0});
    auto& text = t.add_component<engine::Text3D>();
    text.text = "FUEL";
    text.color = {1, 1, 1, 1};
    text.character_size = 0.8f;
  }

  auto& trigger = engine::create_object("FuelStation", &station);
  trigger.node().set_position({(40 + 62) * 0.5f, 2, mid_z});
  trigger.add_component<engine::BoxCollider>(Vec3{62 - 40, 4, lot.z1 - lot.z0 - 4}).set_trigger(true);
  trigger.add_component<VKT_FuelStation>().RefillPanel = &refill_panel;
}

// The two fuel panels of the HUD, named after the car's fields and tagged as the car looks them
// up (the paid refill's tag is spelt "RefilPaid"). The car binds the three controls and hides both
// panels when it is created; the dashboard shows the no-fuel panel below 1 litre, the station
// shows the refill panel.
//   NoFuelPanel  screen centre: RefillPaid (1,000 $) and RefillAD (a rewarded video)
//   RefillPanel  top centre, clear of the no-fuel panel: refillbut (free, at the station)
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

  auto& refill = kit::panel("RefillPanel", hud, {0.5f, 0}, {0, 40}, {600, 230}, kit::kPanel);
  refill.set_tag("RefillPanel");
  kit::label("RefillTitle", refill, {0.5f, 0}, {0, 18}, {560, 60}, "FUEL STATION", 44).bold = true;
  kit::button("refillbut", refill, {0.5f, 1}, {0, -24}, {420, 110}, "FILL UP - FREE", kit::kGo, nullptr, 36)
      .object()
      .set_tag("refillbut");
  p.refill = &refill;
  return p;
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
  for (const char* t : {"timeleft", "FlashScreenWhite", "CameraSpeedText", "Notenoughspdtext", "StartCounter"})
    tagged(t, &hud);
  auto& dp = tagged("DriftPanel", &hud);
  tagged_button("driftaccept", dp);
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
  cam.add_component<VKT_CarCamera>();  // the scene manager points it at the player's car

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
  hud.add_component<VKT_Dashboard>().widgetRoot = &dash_obj;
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
  const FuelPanels fuel = fuel_panels(hud);
  hud.get_component<VKT_Dashboard>()->NoFuelPanel = fuel.no_fuel;
  fuel_station(*fuel.refill);

  // Pause: the pause control on the options, and a panel with resume and back to the menu.
  auto& flow = e.create_object("SceneFlow");
  auto& pause = flow.add_component<PauseCode>();
  flow.add_component<MuteAudi>();
  engine::Ref<PauseCode> pr(pause);
  auto& pause_panel = kit::panel("PausePanel", hud, {0.5f, 0.5f}, {0, 0}, {620, 360}, {0.05f, 0.06f, 0.09f, 0.92f});
  kit::label("PausedText", pause_panel, {0.5f, 0}, {0, 30}, {560, 70}, "PAUSED", 56).bold = true;
  pause.pausePanel = pause_panel;
  kit::button("Pause", options, {0.5f, 0.5f}, {0, 0}, {150, 90}, "II", kit::kNeutral, [pr] {
    if (pr) pr->Paused();
  }, 46);
  kit::button("Resume", pause_panel, {0.5f, 1}, {-150, -40}, {260, 90}, "RESUME", kit::kGo, [pr] {
    if (pr) pr->Resume();
  }, 34);
  pause_panel.set_active(false);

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
