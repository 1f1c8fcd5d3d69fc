/*
 * Takes the player from connecting to a car in the shared room: start connects, the lobby callback
 * asks for the room, and the joined callback spawns. VKT_TandroManager also keeps the chosen
 * vehicle number, the last join failure and the last disconnect cause, and turns them with the
 * network's state into overlay text each frame. Both managers work through the current engine's
 * one network service and share the spawn offset.
 */
#include "online/tandro_manager.h"

#include "engine/core/engine.h"
#include "engine/platform/content.h"
#include "engine/platform/log.h"
#include "garage/select_car_final.h"
#include "vkt/car_camera.h"
#include "vkt/car_state.h"
#include "vkt/scene_manager.h"
#include "vkt/settings.h"

namespace online {

// Worked out on the first call and kept for the rest of the run. An unreadable file, or one
// without vehicle 1, gives "Vehicle1"; an entry's "object" is preferred to its "name".
const std::string& networked_car_template() {
  static const std::string name = [] {
    // Vehicle 1's name as the garage shows it: the template the world spawns for it.
    nlohmann::json j;
    std::string err;
    if (engine::load_content_json("vehicles.json", j, err))
      for (const auto& v : j.value("vehicles", nlohmann::json::array()))
        if (v.value("number", 0) == 1) return v.value("object", v.value("name", std::string("Vehicle1")));
    return std::string("Vehicle1");
  }();
  return name;
}

// The order of the tests decides the text: being in the room hides everything, a failed join
// outranks the connection state, and the cause is read only once the client is down after an
// attempt.
std::string status_message(const tandro::Network& net, bool tried, tandro::JoinFailure last_failure, bool failed,
                           tandro::DisconnectCause cause) {
  if (net.in_room()) return "";
  if (failed) {
    switch (last_failure) {
      case tandro::JoinFailure::Full: return "The room is full. Try again later or go back to the menu.";
      case tandro::JoinFailure::TooManyRooms: return "The server has no room left. Go back to the menu.";
      default: return "Could not join the room. Go back to the menu.";
    }
  }
  if (net.connected() || net.client().state() != tandro::ClientState::Disconnected)
    return "Connecting to the online room...";
  if (!tried) return "";
  switch (cause) {
    case tandro::DisconnectCause::ConnectFailed: return "No server answered at " + net.server_text() + ".";
    case tandro::DisconnectCause::VersionRefused: return "The server runs another version of the game.";
    case tandro::DisconnectCause::Refused: return "The server is full.";
    default: return "Disconnected from the server.";
  }
}

}  // namespace online

namespace {
tandro::Network& net() { return engine::Engine::current().service<tandro::Network>(); }

// Players who join one after another all spawn at the same point: each stands 4 m further to the
// side of it, by its place in the room's join order, so that no car is spawned into another.
engine::Vec3 spawn_slot(const engine::Vec3& at, const engine::Quat& rot) {
  const auto& players = net().client().players();
  int slot = 0;
  for (std::size_t i = 0; i < players.size(); ++i)
    if (players[i].id == net().client().player_id()) slot = static_cast<int>(i);
  // The third player in the list has slot 2 and stands 8 m along the spawn's own x axis. A player
  // not found in the list gets slot 0, the spawn point itself.
  return at + rot * engine::Vec3{4.0f * static_cast<float>(slot), 0, 0};
}
}  // namespace

// --- TandroManager ---
void TandroManager::on_start() { net().connect(kGameVersion); }
void TandroManager::on_joined_lobby() { net().join_or_create(online::kRoomName, kMaxPlayers); }
void TandroManager::on_joined_room() {
  const engine::Vec3 at = NetworkCar ? NetworkCar->node().position() : engine::Vec3{0, 0, 0};
  const engine::Quat none{1, 0, 0, 0};
  net().instantiate(online::networked_car_template(), spawn_slot(at, none), none, 0);
}

// --- VKT_TandroManager ---
std::string VKT_TandroManager::GameVersion() { return "VKT" + VKTSettings::Instance().version; }

void VKT_TandroManager::on_start() {
  ConnectToServer();
  SelectCarFinal = engine::find_with_tag("SelectCarFinal");
  // Without a carrier the number keeps its earlier value; its default, 0, spawns no car.
  if (SelectCarFinal)
    if (auto* c = SelectCarFinal->get_component<::SelectCarFinal>()) loadcarselected = c->SelectCarFinalInt;
}

bool VKT_TandroManager::ConnectToServer() {
  engine::log_info("Connecting To Tandro Server");
  tried_ = true;
  // Clears an earlier join failure, which would otherwise keep hiding the connection's progress in
  // status_message.
  failed_ = false;
  if (!net().connected()) net().connect(GameVersion());
  return net().connected();
}

void VKT_TandroManager::SetPlayerName(const std::string& name) { net().set_nickname(name); }

void VKT_TandroManager::on_joined_lobby() {
  engine::log_info("JoinedLobby");
  net().join_or_create(online::kRoomName, kMaxPlayers);
}

void VKT_TandroManager::on_join_random_failed() {
  engine::log_info("Joining to random room has failed!, Creating new room...");
  net().create_room();
}

void VKT_TandroManager::on_join_room_failed(tandro::JoinFailure reason) {
  // Stays set until the next ConnectToServer, so the message outlasts the frame of the failure.
  failed_ = true;
  failure_ = reason;
}

void VKT_TandroManager::on_disconnected(tandro::DisconnectCause cause) { cause_ = cause; }

void VKT_TandroManager::on_joined_room() {
  engine::log_info("Joined Room");
  engine::log_info("JoinedRoom");
  engine::SceneObject* at = SpawnCar.get();
  const engine::Quat rot = at ? at->node().rotation() : engine::Quat{1, 0, 0, 0};
  const engine::Vec3 pos = spawn_slot(at ? at->node().position() : engine::Vec3{0, 0, 0}, rot);
  // Only this branch goes through the network service, registers the car with the scene manager
  // and hands over control. The range test below also keeps the index inside the ten-element
  // Vehicle array.
  if (loadcarselected == 1) {
    engine::SceneObject* car = net().instantiate(online::networked_car_template(), pos, rot, 0);
    if (!car) return;
    spawned = car;
    if (auto* c = car->get_component<VKT_CarState>()) {
      if (VKT_SceneManager* m = VKT_SceneManager::Instance()) m->RegisterPlayer(c, true);
      c->SetCanControl(true);
    }
    if (auto* cam = engine::find_component<VKT_CarCamera>()) cam->SetTarget(car);
  } else if (loadcarselected >= 2 && loadcarselected <= 9) {
    if (Vehicle[loadcarselected]) {
      engine::SceneObject& car = engine::spawn(Vehicle[loadcarselected], pos, rot);
      spawned = &car;
    }
  }
}

void VKT_TandroManager::on_frame() {
  tandro::Network& n = net();
  const bool up = n.connected();
  if (stateText) {
    stateText->text = std::string("State: ") + n.state_text();
    stateText->color = up ? engine::Vec4{1, 1, 1, 1} : engine::Vec4{1, 0.15f, 0.15f, 1};
  }
  if (playerCountText) playerCountText->text = "Total Player Count: " + std::to_string(n.player_count());
  if (pingText) pingText->text = "Ping: " + std::to_string(n.ping_ms());
  if (messageText) {
    messageText->text = online::status_message(n, tried_, failure_, failed_, cause_);
  }
}
