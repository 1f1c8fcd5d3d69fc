#pragma once
// The room service inside the engine: one Network per engine (engine.service<tandro::Network>())
// owns the client, polls it in phase 3 of every frame (so every callback and every state read runs
// on the main thread, between frames), streams the owned objects' states at send_rate_hz, and
// spawns and removes the remote copies of networked objects.
//
// Game components take part by deriving from tandro::Behaviour: its callbacks are called on every
// active one, and on a networked object its on_serialize() writes the owner's state (in component
// order) and reads it, in the same order, on the remote copies.
//
// Where the server is: NetworkSettings (the game fills them from content/settings.json and its
// flags). With no server host set, the first connect starts the same server inside this process
// (loopback only, or every interface with host_online), or, when that port is taken on this
// machine, joins the game that already hosts there.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/engine.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/template.h"
#include "services/tandro/client.h"
#include "services/tandro/wire.h"

namespace tandro {

struct NetworkSettings {
  std::string app = "drivetown";    // the application identity of the handshake
  std::string server_host;          // empty: the embedded server
  std::uint16_t server_port = 42420;
  bool host_online = false;         // the embedded server listens on every interface
  double send_rate_hz = 30.0;       // states per second of each owned object
  std::string nickname = "Player";
};
// Process-wide; read at connect().
NetworkSettings& network_settings();
// Parses "HOST:PORT" (or "HOST", port unchanged). False on a malformed text.
bool parse_server_address(const std::string& text, std::string& host, std::uint16_t& port);

// One object's state being written (by its owner) or read (on a remote copy). Reads past the end
// or of non-finite numbers fail the stream and leave the value as it was.
class Stream {
 public:
  explicit Stream(Writer& w) : writer_(&w) {}
  Stream(const std::uint8_t* p, std::size_t n) : reader_(Reader(p, n)) {}
  bool is_writing() const { return writer_ != nullptr; }
  bool ok() const { return !reader_ || reader_->ok(); }
  void serialize(float& v);
  void serialize(int& v);  // 32-bit
  void serialize(bool& v);
  void serialize(engine::Vec3& v);
  void serialize(engine::Quat& q);

 private:
  Writer* writer_ = nullptr;
  std::optional<Reader> reader_;
};

// The identity of a networked object, on its root: added by Network when it spawns one.
class NetView : public engine::Component {
 public:
  std::uint32_t id = 0;
  std::uint16_t owner = 0;
  bool mine = false;
  std::string templ;
};

class Behaviour : public engine::Behaviour {
 public:
  virtual void on_joined_lobby() {}
  virtual void on_joined_room() {}
  virtual void on_join_random_failed() {}
  virtual void on_join_room_failed(JoinFailure /*reason*/) {}
  virtual void on_left_room() {}
  virtual void on_disconnected(DisconnectCause /*cause*/) {}
  // Owner: write the state; remote copy: read it, in the same order.
  virtual void on_serialize(Stream& /*stream*/) {}
  // The NetView of this object or its nearest networked parent (nullptr: not networked).
  NetView* net_view() const;
  // True for the owner's copy, and for objects that are not networked at all.
  bool is_mine() const;
};

class Network : public engine::System, private ClientListener {
 public:
  explicit Network(engine::Engine& e);
  ~Network() override;

  // Templates that can be spawned over the network, by name (process-wide).
  static void register_template(const engine::Template& t);
  static const engine::Template* find_template(const std::string& name);

  // Connects with this game version unless already connected or connecting; false when the
  // server address does not resolve or no socket can be made (the state stays Disconnected).
  bool connect(const std::string& game_version);
  void disconnect();
  void join_or_create(const std::string& room, int max_players) { client_.join_or_create(room, max_players); }
  void create_room(int max_players = 0) { client_.create_room(max_players); }
  void join_random() { client_.join_random(); }
  void leave_room() { client_.leave_room(); }
  void set_nickname(const std::string& name);
  // Spawns a networked copy of a registered template, owned by us, and announces it; nullptr when
  // not in a room, the template is unknown or our object cap is reached.
  engine::SceneObject* instantiate(const std::string& templ, const engine::Vec3& position, const engine::Quat& rotation,
                                   std::uint8_t group);

  bool connected() const { return client_.connected(); }
  bool in_room() const { return client_.in_room(); }
  const char* state_text() const { return client_.state_text(); }
  int player_count() const { return client_.player_count(); }
  int ping_ms() const { return client_.round_trip_ms(); }
  std::string nickname_of(std::uint16_t player) const;
  Client& client() { return client_; }
  const Client& client() const { return client_; }
  // Where the last connect went (host:port), for messages.
  const std::string& server_text() const { return server_text_; }

  void frame_input() override;
  void scene_unloading() override;

 private:
  template <class F> void each_behaviour(F f);
  void send_states();
  void on_joined_lobby() override;
  void on_joined_room() override;
  void on_join_failed(JoinFailure reason, bool random) override;
  void on_left_room() override;
  void on_disconnected(DisconnectCause cause) override;
  void on_spawned(const Spawned& s) override;
  void on_destroyed(std::uint32_t id) override;
  void on_state(std::uint32_t id, const std::uint8_t* data, std::size_t n) override;

  engine::Engine& engine_;
  Client client_;
  std::map<std::uint32_t, engine::Ref<NetView>> views_;
  double next_send_ = 0.0;
  std::string server_text_;
  Writer scratch_;
};

}  // namespace tandro
