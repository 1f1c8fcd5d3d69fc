// Scene 2, the online world: the open world's city (content/levels/online_world.json) with its
// spawn point, the follow camera, the room overlay (state, player count, ping), the message shown
// while connecting or after a failure, the name field and the open world's pause (scenes/pause_panel.h), which here keeps time running.
// VKT_TandroManager joins "Room" and spawns the chosen car. The online sandbox holds TandroManager
// instead.

#include "scenes/online_world.h"

#include "engine/core/engine.h"
#include "engine/core/scenes.h"
#include "engine/physics/collider.h"
#include "engine/render/camera.h"
#include "engine/render/lighting.h"
#include "engine/render/renderer.h"
#include "online/color_sync.h"
#include "online/tandro_manager.h"
#include "scenes/dashboard_hud.h"
#include "engine/level/level.h"
#include "scenes/garage_cars.h"
#include "scenes/level_types.h"
#include "scenes/open_world.h"
#include "scenes/pause_panel.h"
#include "vkt/scene_kit.h"
#include "vehicle/car_controller.h"
#include "vehicle/car_recovery.h"
#include "vkt/car_camera.h"
#include "vkt/network_sync.h"
#include "vkt/scene_manager.h"
#include "world/mute_audi.h"
#include "world/open_level.h"
#include "world/pause_code.h"

using engine::Vec3;
namespace kit = scene_kit;

namespace {

engine::SceneObject* find_named(engine::SceneObject& root, const std::string& name) {
  if (root.name() == name) return &root;
  for (engine::Node* ch : root.node().children())
    if (auto* f = find_named(ch->object(), name)) return f;
  return nullptr;
}

// A car driven by this player (the local copies of vehicles 2..9).
engine::Template local_car(int n) {
  engine::Template t = garage_cars::car(n);
  if (!t) return t;
  return engine::Template{t.name, [build = t.build](engine::SceneObject& root) {
                            build(root);
                            if (auto* c = root.get_component<VKT_CarControllerV3>()) c->playercontrolled = true;
                          }};
}

// The city is content/levels/online_world.json, read and checked whole first: a refused level
// builds nothing of the scene (false; the game goes back to the menu).
bool sky_ground_and_spawn(engine::Engine& e, engine::SceneObject*& spawn_out) {
  register_game_level_types();
  engine::level::Level world = engine::level::Level::read("online_world.json");
  world.require("spawn", "marker");
  if (!world.ok()) {
    world.refuse(e);
    return false;
  }
  auto& L = e.lighting();
  L.sky = engine::Material::make("sky", {0.72f, 0.82f, 0.93f, 1}, engine::MaterialLook::Sky);
  L.sky->emission = {0.30f, 0.52f, 0.86f};
  L.fog = true;
  auto& sun = e.create_object("Sun");
  auto& l = sun.add_component<engine::Light>();
  l.intensity = 1.1f;
  l.shadows = true;
  sun.node().set_euler_angles({50, -35, 0});
  world.build(e);
  engine::SceneObject& spawn = *world.object("spawn");
  spawn.add_component<RecoveryPoint>();  // where a reset car goes back to
  spawn_out = &spawn;
  return true;
}

struct Common {
  bool ok = false;  // false: the level was refused and nothing else was built
  engine::SceneObject* spawn = nullptr;
  engine::SceneObject* ui = nullptr;
  engine::SceneObject* camera = nullptr;
  PauseCode* pause = nullptr;
};

// A join that failed or a connection that dropped opens the pause panel, so that its MENU is
// right under the message that says what happened.
class PauseOnFailure : public tandro::Behaviour {
 public:
  engine::Ref<PauseCode> pause;
  void on_join_room_failed(tandro::JoinFailure) override { open(); }
  void on_disconnected(tandro::DisconnectCause cause) override {
    if (cause != tandro::DisconnectCause::ByClient) open();
  }

 private:
  void open() {
    if (PauseCode* p = pause.get()) p->Paused();
  }
};

Common common(engine::Engine& e) {
  Common c;
  if (!sky_ground_and_spawn(e, c.spawn)) return c;
  c.ok = true;
  auto& manager = e.create_object("VKTSceneManager");
  manager.add_component<VKT_SceneManager>();
  auto& cam = e.create_object("Main Camera");
  cam.add_component<engine::Camera>().far_clip = 800.0f;
  cam.node().set_position({0, 6, -14});
  cam.node().look_at({0, 0, 0});
  cam.add_component<VKT_CarCamera>();
  c.camera = &cam;
  auto& flow = e.create_object("SceneFlow");
  auto& pause = flow.add_component<PauseCode>();
  // The room and the other players' cars go on while this player pauses: only the panel comes up
  // and the player's own car is held (a pause that stopped time would stop the sync too).
  pause.freezes = false;
  flow.add_component<MuteAudi>();
  auto& level = flow.add_component<OpenLevel>();
  auto& ui = kit::canvas("OnlineCanvas", 10);
  ui.add_component<engine::RectPlacement>().stretch();
  // The pause control where the open world has it.
  auto& options = kit::panel("OptionsButton", ui, {0, 0}, {30, 30}, {150, 90}, {0, 0, 0, 0});
  build_pause_panel(ui, options, pause, level);
  build_dashboard(ui);
  c.ui = &ui;
  c.pause = &pause;
  return c;
}

void build_online_pair(engine::Engine& e) {
  networked_car();
  Common c = common(e);
  if (!c.ok) return;
  auto& marker = e.create_object("NetworkCar");
  marker.node().set_position(c.spawn->node().position());
  auto& m = e.create_object("TandroManager").add_component<TandroManager>();
  m.NetworkCar = &marker;
}

}  // namespace

const engine::Template& networked_car() {
  static const engine::Template t = [] {
    const engine::Template base = garage_cars::car(1);
    engine::Template net{online::networked_car_template(), [build = base.build](engine::SceneObject& root) {
                           auto* view = root.get_component<tandro::NetView>();
                           const bool remote = view && !view->mine;
                           build(root);
                           if (auto* c = root.get_component<VKT_CarControllerV3>()) {
                             c->playercontrolled = !remote;
                             c->useFuelConsumption = false;
                           }
                           // Only the local player's car answers to "Player".
                           if (remote) root.set_tag("RemotePlayer");
                           auto& sync = root.add_component<VKT_NetworkSync>();
                           sync.set_enabled(false);
                           root.add_component<ActivateTandro>();
                           if (engine::SceneObject* body = find_named(root, "Body"))
                             if (body->get_component<engine::Renderer>()) body->add_component<ColorSync>();
                         }};
    tandro::Network::register_template(net);
    return net;
  }();
  return t;
}

void build_online_world(engine::Engine& e) {
  networked_car();
  Common c = common(e);
  if (!c.ok) return;
  engine::SceneObject& ui = *c.ui;
  auto& overlay = kit::panel("TandroOverlay", ui, {1, 0}, {-30, 30}, {520, 170}, kit::kPanel);
  auto& mgr_obj = e.create_object("VKT_TandroManager");
  auto& m = mgr_obj.add_component<VKT_TandroManager>();
  m.stateText = &kit::label("stateText", overlay, {0, 0}, {16, 10}, {490, 46}, "State: ", 30, engine::TextLabel::Align::Left);
  m.playerCountText =
      &kit::label("playerCountText", overlay, {0, 0}, {16, 60}, {490, 46}, "Total Player Count: ", 30, engine::TextLabel::Align::Left);
  m.pingText = &kit::label("pingText", overlay, {0, 0}, {16, 110}, {490, 46}, "Ping: ", 30, engine::TextLabel::Align::Left);
  // Above the pause panel, which a failure opens under it.
  m.messageText = &kit::label("messageText", ui, {0.5f, 0.5f}, {0, -230}, {1100, 70}, "", 36);
  m.messageText->bold = true;

  auto& name_panel = kit::panel("NamePanel", ui, {0, 1}, {30, -30}, {560, 84}, kit::kPanel);
  auto& field = e.create_object("playerName", &name_panel);
  field.add_component<engine::RectPlacement>().place({0, 0.5f}, {14, 0}, {330, 64});
  auto& input = field.add_component<engine::TextInput>();
  input.character_limit = static_cast<int>(tandro::kMaxNickname);
  input.placeholder = "YOUR NAME";
  m.playerName = &input;
  engine::Ref<VKT_TandroManager> mr(m);
  engine::Ref<engine::TextInput> ir(input);
  auto set_name = [mr, ir] {
    if (mr && ir) mr->SetPlayerName(ir->text());
  };
  input.add_end_edit_listener([mr](const std::string& t) { if (mr) mr->SetPlayerName(t); });
  kit::button("SetPlayerName", name_panel, {1, 0.5f}, {-14, 0}, {190, 64}, "SET NAME", kit::kBlue, set_name, 26);

  for (int n = 2; n <= 9; ++n) m.Vehicle[n] = local_car(n);
  m.SpawnCar = c.spawn;
  m.Camera = c.camera;
  mgr_obj.add_component<PauseOnFailure>().pause = c.pause;
}

void register_online_scenes() {
  engine::SceneRegistry::instance().add(kOnlinePairScene, "online-pair", &build_online_pair);
}
