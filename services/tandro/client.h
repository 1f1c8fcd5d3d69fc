#pragma once
// The Tandro client: one connection to a room server, driven by poll() from the thread that owns
// it (the game's main thread, between frames). Every callback and every received state is handed
// over inside poll(), never from elsewhere.
//
// Client states, in order (state_text() gives the names):
//
//   Disconnected --connect()--> Connecting --ENet up--> Authenticating --Welcome--> InLobby
//   InLobby --join_or_create/create_room/join_random--> Joining --Joined--> InRoom
//   Joining --JoinFailed--> InLobby          InRoom --leave_room()--> Leaving --Left--> InLobby
//   any --disconnect(), a refusal, a lost connection or a bad message from the server--> Disconnected

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "services/tandro/protocol.h"

namespace tandro {

enum class ClientState { Disconnected, Connecting, Authenticating, InLobby, Joining, InRoom, Leaving };
const char* state_name(ClientState s);

// Why a connection ended.
enum class DisconnectCause { ByClient, ConnectFailed, Refused, VersionRefused, LostConnection, BadServerMessage };

class ClientListener {
 public:
  virtual ~ClientListener() = default;
  virtual void on_joined_lobby() {}
  virtual void on_joined_room() {}
  virtual void on_join_failed(JoinFailure /*reason*/, bool /*random*/) {}
  virtual void on_left_room() {}
  virtual void on_disconnected(DisconnectCause /*cause*/) {}
  virtual void on_player_joined(const PlayerInfo& /*p*/) {}
  virtual void on_player_left(std::uint16_t /*id*/) {}
  virtual void on_nickname(const PlayerInfo& /*p*/) {}
  // A remote object appeared (spawned by another player, or already there when we joined).
  virtual void on_spawned(const Spawned& /*s*/) {}
  // A remote object went (destroyed by its owner, or its owner left or timed out).
  virtual void on_destroyed(std::uint32_t /*id*/) {}
  // A newer state of a remote object; older and repeated ones are not handed on.
  virtual void on_state(std::uint32_t /*id*/, const std::uint8_t* /*data*/, std::size_t /*n*/) {}
};

struct ClientOptions {
  std::string app = "drivetown";
  std::string game_version = "1.0";
  std::string nickname = "Player";
  std::uint32_t connect_timeout_ms = 4000;
  std::uint32_t timeout_ms = 5000;
};

class Client {
 public:
  Client();
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  void set_listener(ClientListener* l);
  // Starts connecting; false (and Disconnected) when the host name does not resolve or ENet
  // cannot make a socket.
  bool connect(const std::string& host, std::uint16_t port, const ClientOptions& options);
  void disconnect();
  // Sends what is queued, receives what has arrived and calls the listener. Never blocks.
  void poll();

  // Room operations (ignored unless in the lobby or, for leave_room, in a room).
  void join_or_create(const std::string& room, int max_players);
  void create_room(int max_players);  // 0: the server's default size
  void join_random();
  void leave_room();
  void set_nickname(const std::string& nickname);

  // A new object of ours in the room; its id (0 when not in a room or the cap is reached).
  std::uint32_t spawn(const std::string& templ, const Vec3f& position, const Quatf& rotation, std::uint8_t group);
  void destroy(std::uint32_t id);
  // The object's newest state, unreliable and sequenced. At most kMaxState bytes.
  void send_state(std::uint32_t id, const std::uint8_t* data, std::size_t n);

  ClientState state() const;
  const char* state_text() const { return state_name(state()); }
  bool connected() const;  // in the lobby or past it
  bool in_room() const { return state() == ClientState::InRoom; }
  std::uint16_t player_id() const;
  const std::string& room_name() const;
  int max_players() const;
  const std::vector<PlayerInfo>& players() const;  // the room's, us included
  int player_count() const;
  int round_trip_ms() const;
  const std::string& nickname() const;
  DisconnectCause last_cause() const;
  int max_objects = 4;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tandro
