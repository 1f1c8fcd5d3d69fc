#pragma once
// The two online managers of scene 2 (the scene holds one; a sandbox holds the other) and the
// overlay that says where the connection stands.
//
// Online states (the service's, shown by the overlay):
//   not connected -> connecting (start of the scene) -> in the default lobby -> joining the room
//   -> in the room (car spawned). Leaving the scene leaves the room and disconnects.

#include <array>
#include <string>

#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/core/template.h"
#include "engine/ui/widgets.h"
#include "services/tandro/network.h"

// What the online managers name: the shared room, and the networked car's template, named after
// vehicle 1 (content/vehicles.json).
namespace online {
inline constexpr const char* kRoomName = "Room";
// The name of vehicle 1, the one car that is spawned over the network.
const std::string& networked_car_template();
// The text the player reads while connecting or after a failure ("" when in the room).
std::string status_message(const tandro::Network& net, bool tried, tandro::JoinFailure last_failure, bool failed,
                           tandro::DisconnectCause cause);
}  // namespace online

// Two players; always the networked car, at the position of `NetworkCar`, unrotated.
class TandroManager : public tandro::Behaviour {
 public:
  engine::Ref<engine::SceneObject> NetworkCar;  // only its position is used, as the spawn point
  static constexpr const char* kGameVersion = "1.0";
  static constexpr int kMaxPlayers = 2;

  void on_start() override;
  void on_joined_lobby() override;
  void on_joined_room() override;
};

// Five players; the car by the vehicle chosen in the showroom: 1 networked and driven, 2..9 a
// plain local copy, any other none.
class VKT_TandroManager : public tandro::Behaviour {
 public:
  engine::Ref<engine::SceneObject> chat;            // not used by its code
  engine::Ref<engine::TextInput> playerName;        // the scene binds it to SetPlayerName
  int loadcarselected = 0;                          // read from the carrier at start
  engine::Ref<engine::SceneObject> SelectCarFinal;  // the carrier (tag "SelectCarFinal")
  std::array<engine::Template, 10> Vehicle;         // Vehicle[2] .. Vehicle[9]; Vehicle[1] unused
  engine::Ref<engine::SceneObject> SpawnCar;        // position and rotation of the spawn
  engine::Ref<engine::SceneObject> Camera;          // not used by its code
  // The overlay and the message (objects named after the fields).
  engine::Ref<engine::TextLabel> stateText, playerCountText, pingText, messageText;
  static constexpr int kMaxPlayers = 5;

  void on_start() override;
  void on_frame() override;  // the overlay, before the interface pass
  void on_joined_lobby() override;
  void on_join_random_failed() override;
  void on_join_room_failed(tandro::JoinFailure reason) override;
  void on_disconnected(tandro::DisconnectCause cause) override;
  void on_joined_room() override;
  bool ConnectToServer();
  void SetPlayerName(const std::string& name);
  static std::string GameVersion();  // "VKT" + the package's version text

  // What the player was given (for tests and scenarios).
  engine::Ref<engine::SceneObject> spawned;

 private:
  bool tried_ = false, failed_ = false;
  tandro::JoinFailure failure_ = tandro::JoinFailure::Full;
  tandro::DisconnectCause cause_ = tandro::DisconnectCause::ByClient;
};
